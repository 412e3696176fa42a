// The see-through car pass, the homing-weapon marker, the aerial's segments and trail and the
// line quads the trail goes out as, on the recorder.
#include "render/car_drawing.h"

#include "cars/car.h"
#include "objects/objects.h"
#include "race/ghost_car.h"
#include "race/players.h"
#include "race/race_frame.h"
#include "render/effects_fixture.h"
#include "render/line_quads.h"
#include "render/model_drawing.h"
#include "render/texture_pages.h"
#include "render/view_transform.h"
#include "scene/models.h"
#include "scene/visiboxes.h"
#include "shell/settings.h"
#include "tools/databuild/model_files.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Runs the car, marker and aerial drawing on a short list of box-bodied players and inspects the
// place where each puts its output. Models queue vertices in the polygon buckets, the target
// marker goes to the sorted polygon list, and the aerial's trail goes to the line quad buffer,
// which reaches the recorder only when the line quads are drawn. The see-through pass sends its
// own queue before it returns, so its result is read from the recorder, while the plain car pass
// leaves its vertices in the buckets. A test therefore has to empty the store it reads before the
// call it checks.
constexpr int PLAYERS = 4;

// Box-bodied cars up and to the right of an eye at the origin that looks along z, so that a
// side of the box shows its whole length; the players are the active list in table order.
class CarPassTest : public EffectsTest
{
protected:
    SavedGlobals saved;
    Model box[CAR_MODEL_LEVELS] = {};
    // One set of models serves all the cars, so a test that wants cars to differ must give them
    // models of their own.
    CarModels models = {};
    GameObject bodies[PLAYERS] = {};
    Player players[PLAYERS] = {};

    void SetUp() override
    {
        // These are kept before the base set-up and the lines below write to them, so that the
        // values from before the test are the ones held.
        saved.Keep(ActivePlayerList);
        saved.Keep(LocalPlayer);
        saved.Keep(GhostCarShown);
        saved.Keep(ModelDrawState);
        saved.Keep(TranslucentWaveOffset);
        saved.Keep(PhysicsStepCount);
        saved.Keep(LineQuadBuffer);
        saved.Keep(RenderOptions);
        saved.Keep(DepthViewMatrix);
        saved.Keep(DepthViewPosition);
        saved.Keep(HiddenCubeBoxCount);
        saved.Keep(HiddenVisiMask);
        saved.Keep(FrustumPlanes);
        EffectsTest::SetUp();
        // No level's hiding boxes and no side planes, only the depth range: a race run before
        // leaves those of its last camera, which cull these cars.
        HiddenCubeBoxCount = 0;
        HiddenVisiMask = 0;
        for (Plane& plane : FrustumPlanes)
        {
            plane = Plane{};
        }
        SetIdentityMatrix(&DepthViewMatrix);
        DepthViewPosition = {0.0f, 0.0f, 0.0f};
        RenderOptions.FogOn = 0;
        ModelDrawState = ModelDrawStateRecord{};
        ModelDrawState.ModelScale = 1.0f;
        GhostCarShown = 0;
        LocalPlayer = nullptr;
        // Empties both queues, so that the vertex and entry counts in the tests begin at zero.
        InitPolyBuckets();
        ResetSortedPolys();
        MeshStyle style;
        // The box is fully opaque, so any alpha below 255 in the log was put there by the pass.
        style.colour = 0xFF406080;
        // A failed assertion inside the helper returns from the helper only; this wrapper makes it
        // end the set-up as well.
        ASSERT_NO_FATAL_FAILURE(LoadBox(box, style, 0, 0));
        models.BodyModel = box;
        for (int i = 0; i < PLAYERS; ++i)
        {
            Player& p = players[i];
            SetIdentityMatrix(&bodies[i].Body.Rotation);
            // Depths are 400, 600, 800 and 1000. Negative y is up, so the cars stand above and to
            // the right of the line of sight.
            bodies[i].Body.Position = {150.0f, -100.0f, 400.0f + 200.0f * i};
            // The marker finds the targeted player's car through the body's owner, and a body
            // without one shows no marker.
            bodies[i].Owner = &p;
            p.Type = PLAYER_TYPE_COMPUTER;
            p.CarBody = &bodies[i];
            p.Car.Body = &bodies[i];
            p.Car.Models = &models;
            p.Car.Scale = 1.0f;
            // See-through is the default here; tests of the plain pass switch their cars to the
            // normal mode.
            p.Car.DrawMode = CAR_DRAW_TRANSLUCENT;
            // No part matrices are worked out in these tests, so the place where the body model is
            // drawn is set by hand.
            p.Car.BodyModelPosition = bodies[i].Body.Position;
            p.Next = i + 1 < PLAYERS ? &players[i + 1] : nullptr;
        }
        ActivePlayerList = &players[0];
    }

    // A box 40 units across, one level, loaded with the texture value and mode.
    static void LoadBox(Model* out, const MeshStyle& style, int32_t textureValue, int mode)
    {
        // The box goes through the model file encoder and the real loader, so its vertices, page
        // and mode are set up the way a loaded model's are.
        MeshModel mesh;
        mesh.levels.resize(1);
        AddMeshBox(&mesh.levels[0], PlaceAt({0, 0, 0}), {20, 20, 20}, style);
        std::vector<uint8_t> bytes = EncodeModelFile(mesh);
        ASSERT_EQ(LoadModelFromMemory(bytes.data(), bytes.size(), "box.m", out, textureValue, 1,
                                      mode, 100),
                  1);
    }

    void TearDown() override
    {
        // Frees the box loaded in the set-up and empties the queues, leaving no vertices behind
        // for the next test.
        FreeModel(box, 1);
        InitPolyBuckets();
        ResetSortedPolys();
        SetFogEnable(0);
        EffectsTest::TearDown();
    }

    // Alpha of the nearest and of the farthest vertex the pass sent, from the recorder.
    static std::pair<int, int> RearAndFrontAlpha()
    {
        // The starting values let the first vertex win both comparisons. If no textured vertex was
        // sent both alphas stay at -1, which callers can tell from a transparent car's 0.
        float nearest = 1e9f, farthest = -1e9f;
        int rear = -1, front = -1;
        for (const DrawRecord& r : DrawRecorderLog())
        {
            if ((r.call != DRAW_CALL_DRAW_PRIMITIVE && r.call != DRAW_CALL_DRAW_INDEXED_PRIMITIVE) ||
                r.args[1] != DRAW_VERTEX_TEXTURED)
            {
                continue;
            }
            for (int i = 0; i < r.args[2]; ++i)
            {
                const TLVertex& v = r.Vertices()[i];
                // The reciprocal of rhw gives back the view depth. The cars are unturned and seen
                // from behind, so the nearest vertex belongs to the rear and the farthest to the
                // front.
                const float depth = 1.0f / v.rhw;
                const int alpha = static_cast<int>(v.diffuse >> 24);
                if (depth < nearest)
                {
                    nearest = depth;
                    rear = alpha;
                }
                if (depth > farthest)
                {
                    farthest = depth;
                    front = alpha;
                }
            }
        }
        return {rear, front};
    }
};

TEST_F(CarPassTest, OnlySeeThroughCarsGoThroughTheTranslucentPass)
{
    // Both conditions must hold: the draw mode has to be translucent and the player has to be
    // present. A ghost needs GhostCarShown as well, and an empty player slot is passed over even
    // in translucent mode.
    const struct
    {
        int32_t type, drawMode, ghostShown;
        bool drawn;
    } cases[] = {
        {PLAYER_TYPE_COMPUTER, CAR_DRAW_TRANSLUCENT, 0, true},
        {PLAYER_TYPE_COMPUTER, CAR_DRAW_NORMAL, 0, false},
        {PLAYER_TYPE_NONE, CAR_DRAW_TRANSLUCENT, 0, false},
        {PLAYER_TYPE_GHOST, CAR_DRAW_TRANSLUCENT, 0, false},
        {PLAYER_TYPE_GHOST, CAR_DRAW_TRANSLUCENT, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.drawMode
                                        << " ghost shown " << c.ghostShown);
        // Only the first player changes from case to case; the others remain see-through computer
        // cars, so skipping the first must not end the walk down the list.
        players[0].Type = c.type;
        players[0].Car.DrawMode = c.drawMode;
        players[0].Car.Drawn = 0;
        GhostCarShown = c.ghostShown;
        DrawRecorderClearLog();
        DrawTranslucentCars();
        EXPECT_EQ(players[0].Car.Drawn != 0, c.drawn);
        EXPECT_TRUE(players[1].Car.Drawn) << "the next car is drawn whatever the first is";
        // What the models queued is sent before the pass ends.
        EXPECT_EQ(TexPolyBuckets[BucketVariant(0, 0)][MODEL_UNTEXTURED_PAGE].vertexCount, 0);
    }
}

TEST_F(CarPassTest, CarsThatShareTheirModelsDrawThemOnTheirOwnPages)
{
    MeshStyle style;
    style.page = 0;
    Model shared[CAR_MODEL_LEVELS] = {};
    ASSERT_NO_FATAL_FAILURE(LoadBox(shared, style, TPAGE_CAR, MODEL_TEXTURE_SET));
    // The polygons are loaded carrying the page TPAGE_CAR, the same for both cars since they share
    // the one model.
    CarModels own[2] = {models, models};
    for (int i = 0; i < 2; ++i)
    {
        own[i].BodyModel = shared;
        // PolyPage names the page the shared polygons carry and OwnPage the one to put in its
        // place, here TPAGE_CAR + 1 for the first car and TPAGE_CAR + 2 for the second.
        own[i].PolyPage = TPAGE_CAR;
        own[i].OwnPage = static_cast<int16_t>(TPAGE_CAR + 1 + i);
        players[i].Car.Models = &own[i];
        players[i].Car.DrawMode = CAR_DRAW_NORMAL;
    }
    // Cuts the list to the two cars that have pages of their own; the other two would draw the
    // fixture's box.
    players[1].Next = nullptr;
    DrawCars();
    auto queued = [](int page)
    {
        int n = 0;
        // A page has one bucket for each variant, so the sum finds the vertices whichever variant
        // the model was queued under.
        for (int v = 0; v < BUCKET_VARIANTS; ++v)
        {
            n += TexPolyBuckets[v][page].vertexCount;
        }
        return n;
    };
    EXPECT_EQ(queued(TPAGE_CAR), 0) << "no car draws on the page the polygons carry";
    EXPECT_GT(queued(TPAGE_CAR + 1), 0);
    // Both cars queue the same box, so equal counts show that neither car's polygons ended up on
    // the other's page.
    EXPECT_EQ(queued(TPAGE_CAR + 2), queued(TPAGE_CAR + 1));
    // Equal pages mean that nothing is exchanged. If the last car's pair stayed set, models drawn
    // afterwards on TPAGE_CAR would come out on that car's page.
    EXPECT_EQ(ModelDrawState.PageFrom, ModelDrawState.PageTo) << "later models keep their pages";
    // This model belongs to the test, and the fixture's tear-down frees only its own box.
    FreeModel(shared, 1);
}

TEST_F(CarPassTest, APutBackCarDissolvesFromBehindItsCentreAndGrowsBack)
{
    ActivePlayerList = &players[0];
    // With a single car in the list, the nearest and farthest vertices in the log are both sure to
    // be from it.
    players[0].Next = nullptr;
    const struct
    {
        float t;
        int rearAtLeast, rearAtMost, frontAtMost;
    } cases[] = {
        {2.0f, 255, 255, 255},  // just asked: whole
        {1.5f, 1, 254, 0},      // the rear goes first
        {1.0f, 0, 0, 0},        // gone as it is moved
        {0.5f, 1, 254, 254},    // back from the rear
        {0.001f, 250, 255, 255} // whole again
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.t);
        // The timer runs down from 2 to 0, with the car moved at 1, so the cases follow the order
        // in which a player would see them.
        players[0].Car.RepositionTimer = c.t;
        DrawRecorderClearLog();
        DrawTranslucentCars();
        const auto [rear, front] = RearAndFrontAlpha();
        // Even at 1, where alpha is 0 throughout, the car still sends its vertices, so -1 would
        // mean that it was left out of the pass.
        ASSERT_GE(rear, 0) << "the car was drawn";
        EXPECT_GE(rear, c.rearAtLeast);
        EXPECT_LE(rear, c.rearAtMost);
        EXPECT_LE(front, c.frontAtMost);
        EXPECT_LE(front, rear);
    }
}

TEST_F(CarPassTest, ASpectatorShowsABandThatSlidesAlongTheCar)
{
    ActivePlayerList = &players[0];
    players[0].Next = nullptr;
    // At zero the car is not being put back, and its alpha comes from the wave instead of the
    // dissolve.
    players[0].Car.RepositionTimer = 0.0f;
    // The box reaches only 20 either way from its centre, so an offset of 100 lies well beyond its
    // front and the alpha should rise towards that end.
    TranslucentWaveOffset = 100.0f;
    DrawRecorderClearLog();
    DrawTranslucentCars();
    auto [rear, front] = RearAndFrontAlpha();
    EXPECT_GT(front, rear) << "the band is ahead of the centre";
    TranslucentWaveOffset = -100.0f;
    DrawRecorderClearLog();
    DrawTranslucentCars();
    std::tie(rear, front) = RearAndFrontAlpha();
    EXPECT_GT(rear, front) << "the band is behind the centre";
}

TEST_F(CarPassTest, TheTargetMarkerBlinksClosesInAndTakesTheHoldersColour)
{
    // Up to 0.5 s the marker closes in and brightens evenly. The half size is 30 + 120 * (0.5 -
    // dwell), so 0.25 gives 60 and 0.05 gives 84. The colour channel is 255 * dwell / 0.5 cut to a
    // whole number, so 0.05 gives 25, or 0x19, and 0.25 gives 0x7F. From 0.5 on both stay at their
    // final values.
    const struct
    {
        float dwell;
        bool local;
        bool shown;
        float halfSize;
        uint32_t rgb;
    } cases[] = {
        {0.05f, true, true, 84.0f, 0x001900}, // blinking on, far out, dim
        {0.15f, true, false, 0.0f, 0},        // blinking off
        {0.25f, false, true, 60.0f, 0x7F0000},
        {0.5f, true, true, 30.0f, 0x00FF00}, // locked: full size and colour
        {2.0f, false, true, 30.0f, 0xFF0000},
    };
    Player& holder = players[0];
    const Vector at = bodies[2].Body.Position;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dwell);
        holder.HomingTarget = &bodies[2];
        holder.TargetDwellTime = c.dwell;
        // The marker is green when its holder is the local player and red for anyone else.
        LocalPlayer = c.local ? &holder : &players[1];
        ResetSortedPolys();
        DrawTargetMarker(&holder);
        ASSERT_EQ(SortedPolyList.count, c.shown ? 1 : 0);
        if (!c.shown)
        {
            continue;
        }
        const SortedPoly& s = SortedPolyList.entries[0];
        EXPECT_EQ(s.texturePage, TPAGE_FX1);
        EXPECT_EQ(s.semiMode, SEMI_ADD);
        EXPECT_EQ(s.vertices[0].diffuse & 0xFFFFFF, c.rgb);
        // The quad is centred on the target's car; its corners lie at the half size turned.
        float cx = 0.0f, cy = 0.0f;
        // The mean of the four corners is the centre however the quad is turned.
        for (const TLVertex& v : s.vertices)
        {
            cx += v.x / 4.0f;
            cy += v.y / 4.0f;
        }
        // Pixels per world unit at the target's depth of 800, used both to project the centre and
        // to convert the half size.
        const float scale = RenderSettings.ProjectionScaleX / at.z;
        EXPECT_NEAR(cx, RenderSettings.ScreenCentreX + at.x * scale, 2.0f);
        EXPECT_NEAR(cy, RenderSettings.ScreenCentreY + at.y * scale, 2.0f);
        // The distance from centre to corner is half the diagonal, the half size times the root of
        // 2, and turning does not change it, so the marker's angle need not be known.
        const float corner = std::hypot(s.vertices[0].x - cx, s.vertices[0].y - cy);
        EXPECT_NEAR(corner, c.halfSize * std::sqrt(2.0f) * scale, 0.05f * corner);
    }
    // A target that belongs to no player shows nothing.
    GameObject loose = {};
    // This body has no owner. The dwell time of 1 is past the lock, so the missing marker cannot
    // be put down to the blinking.
    holder.HomingTarget = &loose;
    holder.TargetDwellTime = 1.0f;
    ResetSortedPolys();
    DrawTargetMarker(&holder);
    EXPECT_EQ(SortedPolyList.count, 0);
}

// An aerial standing straight up, 10 units a section, on the first car.
class AerialDrawingTest : public CarPassTest
{
protected:
    Aerial& aerial = players[0].Car.Aerial;

    void Stand(float x)
    {
        for (int k = 0; k < AERIAL_SECTION_COUNT; ++k)
        {
            // Sections rise by 10 units each, as smaller y is higher, and x is the only thing that
            // differs between frames.
            aerial.Sections[k].Position = {x, -100.0f - 10.0f * k, 400.0f};
        }
    }

    // Fractions of the way from each drawn point back to the last frame's, along x.
    std::vector<float> TrailingEdge(float moved) const
    {
        // Four quads join five points. In a quad, points 0 and 1 lie on the aerial and points 3
        // and 2 opposite them on the trailing edge, so the first quad gives two fractions and the
        // others add only their far end.
        std::vector<float> f;
        for (int i = 0; i < LineQuadBuffer.Count; ++i)
        {
            const LineQuad& q = LineQuadBuffer.Quads[i];
            if (i == 0)
            {
                f.push_back((q.Points[0].x - q.Points[3].x) / moved);
            }
            f.push_back((q.Points[1].x - q.Points[2].x) / moved);
        }
        return f;
    }
};

TEST_F(AerialDrawingTest, TheTrailReachesBackByTheShareOfTheFrameTheStepsCovered)
{
    // Point k, counted from the foot, trails by (0.8 + 0.4 * k) / steps of the distance moved:
    // with 10 steps the foot gets 0.08 and the tip 2.4 / 10 = 0.24. With one step the fraction can
    // exceed 1, reaching past the last frame's position. No steps must give zero, not a division
    // by zero.
    const struct
    {
        uint32_t steps;
        std::vector<float> edge;
    } cases[] = {
        {10, {0.08f, 0.12f, 0.16f, 0.2f, 0.24f}},
        {1, {0.8f, 1.2f, 1.6f, 2.0f, 2.4f}},
        {0, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.steps);
        // Puts the car back to not yet drawn, so each case begins without a previous frame to
        // trail from.
        aerial.TrailValid = 0;
        players[0].Car.Drawn = 0;
        Stand(0.0f);
        UpdateCarAerialPoints(&players[0].Car, 0);
        ResetLineQuads();
        // With no models passed, only the trail can be drawn.
        DrawCarAerial(&aerial, nullptr, nullptr, 0);
        EXPECT_EQ(LineQuadBuffer.Count, 0) << "no trail the first frame the aerial is drawn";

        // Once the car counts as drawn, the next update keeps the old points as the start of the
        // trail.
        players[0].Car.Drawn = 1;
        Stand(10.0f);
        UpdateCarAerialPoints(&players[0].Car, 0);
        PhysicsStepCount = c.steps;
        ResetLineQuads();
        DrawCarAerial(&aerial, nullptr, nullptr, 0);
        ASSERT_EQ(LineQuadBuffer.Count, 4);
        const std::vector<float> edge = TrailingEdge(10.0f);
        for (size_t i = 0; i < edge.size(); ++i)
        {
            EXPECT_NEAR(edge[i], c.edge[i], 1e-5f) << "point " << i;
        }
        // Black, from alpha 32 on the aerial to none; the tip's edge is red.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(LineQuadBuffer.Quads[i].ColourA, 0u);
            // Only the far edge of the last quad, at the tip, is red, so the colour blends in over
            // the top section.
            EXPECT_EQ(LineQuadBuffer.Quads[i].ColourB, i == 3 ? 0x00800000u : 0u);
        }
    }
}

TEST_F(AerialDrawingTest, PausedTheTrailStaysAndAShortSegmentIsLeftOut)
{
    players[0].Car.Drawn = 1;
    Stand(0.0f);
    UpdateCarAerialPoints(&players[0].Car, 0);
    Stand(10.0f);
    UpdateCarAerialPoints(&players[0].Car, 0);
    // A paused update must not move the current points into the previous ones. If it did, both
    // would be at x 10 and the trail would shrink to nothing while the game stands still.
    UpdateCarAerialPoints(&players[0].Car, 1);
    EXPECT_EQ(aerial.PreviousPoints[4].x, 0.0f) << "the paused frame keeps the trail's start";
    EXPECT_EQ(aerial.Points[4].x, 10.0f);

    // Each of the four segments is a box stretched along it; sections at one point draw none.
    PolyBucket& bucket = TexPolyBuckets[BucketVariant(0, 0)][MODEL_UNTEXTURED_PAGE];
    InitPolyBuckets();
    DrawCarAerial(&aerial, box, box, 0);
    EXPECT_GT(bucket.vertexCount, 0);
    const int straight = bucket.vertexCount;
    // Puts every section at the same point, so each segment has no length and no direction to
    // stretch a box along.
    for (PointMass& s : aerial.Sections)
    {
        s.Position = {10.0f, -100.0f, 400.0f};
    }
    UpdateCarAerialPoints(&players[0].Car, 0);
    InitPolyBuckets();
    DrawCarAerial(&aerial, box, box, 0);
    EXPECT_EQ(bucket.vertexCount, 0) << "after " << straight << " for a straight aerial";
}

TEST_F(CarPassTest, LineQuadsFadeFromTheirFirstEdgeAndStopAtTheBufferSize)
{
    ResetLineQuads();
    const Vector p[4] = {{0, 0, 200}, {10, 0, 200}, {10, 10, 200}, {0, 10, 200}};
    // Five more than the buffer holds; the extra ones must be dropped without writing past the
    // end.
    for (int i = 0; i < LINE_QUAD_COUNT + 5; ++i)
    {
        AddLineQuad(&p[0], &p[1], &p[2], &p[3], 0x000010, 0x800000);
    }
    EXPECT_EQ(LineQuadBuffer.Count, LINE_QUAD_COUNT);
    DrawRecorderClearLog();
    DrawLineQuads();
    int quads = 0;
    for (const DrawRecord& r : DrawRecorderLog())
    {
        if (r.call != DRAW_CALL_DRAW_PRIMITIVE)
        {
            continue;
        }
        ++quads;
        const DrawColourVertex* v = r.ColourVertices();
        ASSERT_EQ(r.args[2], 4);
        // The first colour belongs to corners 0 and 3 and the second to 1 and 2. Alpha is 0x20, or
        // 32, along the edge from corner 0 to 1 and zero along the opposite one, whatever the
        // colours are.
        EXPECT_EQ(v[0].diffuse, 0x20000010u);
        EXPECT_EQ(v[1].diffuse, 0x20800000u);
        EXPECT_EQ(v[2].diffuse, 0x00800000u);
        EXPECT_EQ(v[3].diffuse, 0x00000010u);
    }
    EXPECT_EQ(quads, LINE_QUAD_COUNT);
    EXPECT_EQ(RenderStateCache.AlphaMode, ALPHA_MODE_OFF) << "later drawing is opaque again";
    EXPECT_EQ(RenderStateCache.ZWrite, 1);
    ResetLineQuads();
    DrawRecorderClearLog();
    DrawLineQuads();
    // With nothing queued there must be no calls at all, not even changes of render state.
    EXPECT_TRUE(DrawRecorderLog().empty());
}
} // namespace
