#include "effects_fixture.h"
#include "physics/collision_fixture.h"
#include "platform/draw_recorder.h"
#include "render/decals.h"
#include "render/poly_buckets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int DECAL_PAGE = 315;
constexpr uint32_t GREY = 0x80808080u;

// One drawn or queued piece: its vertices taken back to world space through the test view
// (a camera at the origin looking along +z).
struct Piece
{
    std::vector<Vector> world;
    std::vector<TLVertex> screen;
};

Vector WorldOf(const TLVertex& v)
{
    const RenderSettingsRecord& r = RenderSettings;
    float z = 1.0f / v.rhw;
    return {(v.x - r.ScreenCentreX) * z / r.ProjectionScaleX,
            (v.y - r.ScreenCentreY) * z / r.ProjectionScaleY, z};
}

std::vector<Piece> DrawnPieces()
{
    std::vector<Piece> pieces;
    for (const DrawRecord& r : LoggedDraws())
    {
        EXPECT_EQ(r.args[DRAW_ARG_TYPE], DRAW_PRIM_TRIANGLE_FAN);
        Piece p;
        for (int i = 0; i < r.args[DRAW_ARG_VERTICES]; ++i)
        {
            p.screen.push_back(r.Vertices()[i]);
            p.world.push_back(WorldOf(r.Vertices()[i]));
        }
        pieces.push_back(p);
    }
    return pieces;
}

class DecalTest : public WorldCollisionTest
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        WorldCollisionTest::SetUp();
        saved.Keep(DisplayState);
        saved.Keep(RenderSettings);
        OpenTestDisplay(640, 480);
    }

    // Later tests draw on the real device.
    void TearDown() override
    {
        DrawUseBackend(DRAW_BACKEND_GL);
        WorldCollisionTest::TearDown();
    }

    // A square decal of side 2 x half centred at (x, z), its corners at height y.
    void Draw(float x, float z, float half, float y, int semiMode = SEMI_NOW,
              float heightLimit = 0.0f, float* bounds = nullptr)
    {
        const Vector corners[4] = {
            {x - half, y, z - half}, {x + half, y, z - half}, {x + half, y, z + half}, {x - half, y, z + half}};
        DrawProjectedDecal(corners, 0.5f, 0.25f, 0.25f, 0.125f, GREY, -2.0f, heightLimit, semiMode,
                           DECAL_PAGE, bounds);
    }
};

// The plane of a floor over [x0, x1] x [z0, z1] rising from height y0 at x0 to y1 at x1.
CollisionPoly Slope(float x0, float x1, float z0, float z1, float y0, float y1)
{
    Vector c[4] = {{x0, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y0, z1}};
    Vector up = {0, -1, 0};
    CollisionPoly p;
    EXPECT_TRUE(MakeFacingCollisionPoly(c, 4, &up, 0, 0, &p));
    return p;
}
} // namespace

TEST_F(DecalTest, FlatRoadTakesTheWholeQuad)
{
    ASSERT_EQ(LoadWorld({FloorQuad(-512, 512, 512, 1536, 0.0f)}), COLLISION_FILE_OK);
    float bounds[6];
    Draw(0, 1000, 20, -2.0f, SEMI_NOW, 0.0f, bounds);
    std::vector<Piece> pieces = DrawnPieces();
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].world.size(), 4u);
    const float u[4] = {0.5f, 0.75f, 0.75f, 0.5f}, v[4] = {0.25f, 0.25f, 0.375f, 0.375f};
    const float x[4] = {-20, 20, 20, -20}, z[4] = {980, 980, 1020, 1020};
    for (int i = 0; i < 4; ++i)
    {
        const TLVertex& s = pieces[0].screen[i];
        EXPECT_FLOAT_EQ(s.u, u[i]);
        EXPECT_FLOAT_EQ(s.v, v[i]);
        // Dropped onto the road and lifted 2 units; level with the corners, so unshaded.
        EXPECT_NEAR(pieces[0].world[i].x, x[i], 0.01f);
        EXPECT_NEAR(pieces[0].world[i].y, -2.0f, 0.01f);
        EXPECT_NEAR(pieces[0].world[i].z, z[i], 0.01f);
        EXPECT_EQ(s.diffuse, GREY);
        EXPECT_EQ(s.specular >> 24, 0xFFu) << "no fog";
    }
    // The bounds hold the piece before the lift.
    const float expected[6] = {-20, 20, 0, 0, 980, 1020};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(bounds[i], expected[i], 0.01f) << i;
    }
}

TEST_F(DecalTest, PiecesAreCutAtPolygonEdges)
{
    // Two road polygons meeting at x = 5 under the decal.
    ASSERT_EQ(LoadWorld({FloorQuad(-512, 5, 512, 1536, 0.0f), FloorQuad(5, 512, 512, 1536, 0.0f)}),
              COLLISION_FILE_OK);
    Draw(0, 1000, 20, -2.0f);
    std::vector<Piece> pieces = DrawnPieces();
    ASSERT_EQ(pieces.size(), 2u);
    float area = 0.0f;
    for (const Piece& p : pieces)
    {
        ASSERT_EQ(p.world.size(), 4u);
        float xMin = 1e9f, xMax = -1e9f;
        for (size_t i = 0; i < p.world.size(); ++i)
        {
            xMin = std::fmin(xMin, p.world[i].x);
            xMax = std::fmax(xMax, p.world[i].x);
            // The texture stays fixed to the corners' x and z across the cut.
            EXPECT_NEAR(p.screen[i].u, 0.5f + (p.world[i].x + 20) / 40 * 0.25f, 1e-4f);
        }
        EXPECT_TRUE((std::fabs(xMin + 20) < 0.01f && std::fabs(xMax - 5) < 0.01f) ||
                    (std::fabs(xMin - 5) < 0.01f && std::fabs(xMax - 20) < 0.01f));
        area += (xMax - xMin) * 40;
    }
    EXPECT_NEAR(area, 40 * 40, 1.0f);
}

// A road square with nothing past it: a decal laid across any one of its four sides stops at that
// side instead of hanging in the air beyond the road.
TEST_F(DecalTest, ADecalStopsAtEachSideOfARoadQuad)
{
    const struct Case
    {
        const char* side;
        float x, z;           // the decal's centre, on the side's midpoint
        float expected[6];    // the piece's box: x, y and z ranges
    } cases[] = {
        {"x = 100", 100, 1000, {70, 100, 0, 0, 970, 1030}},
        {"x = -100", -100, 1000, {-100, -70, 0, 0, 970, 1030}},
        {"z = 900", 0, 900, {-30, 30, 0, 0, 900, 930}},
        {"z = 1100", 0, 1100, {-30, 30, 0, 0, 1070, 1100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.side);
        ASSERT_EQ(LoadWorld({FloorQuad(-100, 100, 900, 1100, 0.0f)}), COLLISION_FILE_OK);
        DrawRecorderClearLog();
        float bounds[6];
        Draw(c.x, c.z, 30, -2.0f, SEMI_NOW, 0.0f, bounds);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_NEAR(bounds[i], c.expected[i], 0.01f) << i;
        }
        std::vector<Piece> pieces = DrawnPieces();
        ASSERT_EQ(pieces.size(), 1u);
        for (const Vector& w : pieces[0].world)
        {
            EXPECT_GE(w.x, -100.01f);
            EXPECT_LE(w.x, 100.01f);
            EXPECT_GE(w.z, 899.99f);
            EXPECT_LE(w.z, 1100.01f);
        }
        FreeWorldCollision();
    }
}

TEST_F(DecalTest, KerbBendsTheDecalOverItsSlope)
{
    // Road at 0 up to x = 0, a kerb rising 6 units to x = 10, its flat top beyond.
    ASSERT_EQ(LoadWorld({FloorQuad(-512, 0, 512, 1536, 0.0f), Slope(0, 10, 512, 1536, 0.0f, -6.0f),
                         FloorQuad(10, 512, 512, 1536, -6.0f)}),
              COLLISION_FILE_OK);
    Draw(0, 1000, 20, -8.0f);
    std::vector<Piece> pieces = DrawnPieces();
    ASSERT_EQ(pieces.size(), 3u);
    for (const Piece& p : pieces)
    {
        for (const Vector& w : p.world)
        {
            // Every vertex lies 2 units above the surface under it.
            float surface = w.x <= 0.0f ? 0.0f : (w.x >= 10.0f ? -6.0f : -0.6f * w.x);
            EXPECT_NEAR(w.y, surface - 2.0f, 0.02f) << w.x;
        }
    }
}

TEST_F(DecalTest, BridgeDeckCoversTheFloorBelow)
{
    // A floor 300 units below a bridge deck; the decal's corners are just above the deck.
    ASSERT_EQ(LoadWorld({FloorQuad(-512, 512, 512, 1536, 300.0f), FloorQuad(-100, 100, 900, 1100, 0.0f)}),
              COLLISION_FILE_OK);
    Draw(0, 1000, 20, -10.0f);
    std::vector<Piece> pieces = DrawnPieces();
    ASSERT_EQ(pieces.size(), 1u);
    for (const Vector& w : pieces[0].world)
    {
        EXPECT_NEAR(w.y, -2.0f, 0.01f) << "on the deck";
    }
    // Off the deck's edge, the floor below takes the decal and fades with its depth.
    DrawRecorderClearLog();
    Draw(300, 1000, 20, -10.0f);
    pieces = DrawnPieces();
    ASSERT_EQ(pieces.size(), 1u);
    // 308 units below the corners: 100 - 61.6 rounds to 38 percent.
    const uint32_t c = ((0x80 + 1) * 38) / 100;
    EXPECT_EQ(pieces[0].screen[0].diffuse, c | c << 8 | c << 16 | c << 24);
}

TEST_F(DecalTest, WhatTakesNoDecal)
{
    // A steep wall (normal y -0.05), a floor above the corners, a floor below the height limit.
    Vector wall[4] = {{-50, -100, 1000}, {50, -100, 1000}, {50, 100, 990}, {-50, 100, 990}};
    Vector side = {0, -0.05f, -1};
    CollisionPoly w;
    ASSERT_TRUE(MakeFacingCollisionPoly(wall, 4, &side, 0, 0, &w));
    ASSERT_LT(w.FacePlane.b, 0.0f);
    ASSERT_GT(w.FacePlane.b, -0.1f);
    ASSERT_EQ(LoadWorld({w, FloorQuad(-512, 512, 512, 1536, -50.0f), FloorQuad(-512, 512, 512, 1536, 400.0f)}),
              COLLISION_FILE_OK);
    float bounds[6];
    // Corners at 0: below the floor at -50 (all beneath its plane), the wall too steep, and the
    // floor at 400 beyond a height limit of 256.
    Draw(0, 1000, 20, 0.0f, SEMI_NOW, 256.0f, bounds);
    EXPECT_TRUE(DrawnPieces().empty());
    EXPECT_FLOAT_EQ(bounds[0], 1000000.0f);
    EXPECT_FLOAT_EQ(bounds[1], -1000000.0f);
    // Without the limit the floor at 400 takes it.
    Draw(0, 1000, 20, 0.0f);
    EXPECT_EQ(DrawnPieces().size(), 1u);
    // Outside the grid nothing at all.
    DrawRecorderClearLog();
    Draw(5000, 1000, 20, 0.0f, SEMI_NOW, 0.0f, bounds);
    EXPECT_TRUE(DrawnPieces().empty());
    EXPECT_FLOAT_EQ(bounds[2], 1000000.0f);
}

TEST_F(DecalTest, SteepSurfacesTakeNoDecal)
{
    // Slopes across the decal, rising along z, of normal y -0.05 (a wall) and -0.2 (a steep
    // ramp): only the ramp takes it.
    struct Case
    {
        float rise; // over 100 units of z
        float half; // small enough that no piece ends 64 units above the corners
        bool drawn;
    };
    const Case cases[] = {{-1998.0f, 1.0f, false}, {-490.0f, 5.0f, true}};
    for (const Case& c : cases)
    {
        Vector corners[4] = {{-50, 0, 950}, {50, 0, 950}, {50, c.rise, 1050}, {-50, c.rise, 1050}};
        Vector up = {0, -1, 0};
        CollisionPoly p;
        ASSERT_TRUE(MakeFacingCollisionPoly(corners, 4, &up, 0, 0, &p));
        ASSERT_EQ(LoadWorld({p}), COLLISION_FILE_OK);
        DrawRecorderClearLog();
        Draw(0, 1000, c.half, c.rise / 2 - 10.0f);
        EXPECT_EQ(!DrawnPieces().empty(), c.drawn) << p.FacePlane.b;
    }
}

TEST_F(DecalTest, QueuedPiecesGoToTheSortedListAsTriangles)
{
    ASSERT_EQ(LoadWorld({FloorQuad(-512, 5, 512, 1536, 0.0f), FloorQuad(5, 512, 512, 1536, 0.0f)}),
              COLLISION_FILE_OK);
    ResetSortedPolys();
    Draw(0, 1000, 20, -2.0f, SEMI_SUB);
    EXPECT_TRUE(LoggedDraws().empty());
    ASSERT_EQ(SortedPolyList.count, 4) << "two quads, two triangles each";
    for (int i = 0; i < SortedPolyList.count; ++i)
    {
        const SortedPoly& e = SortedPolyList.entries[i];
        EXPECT_EQ(e.vertexCount, 3);
        EXPECT_EQ(e.texturePage, DECAL_PAGE);
        EXPECT_EQ(e.fog, 0);
        EXPECT_EQ(e.semiMode, SEMI_SUB);
        EXPECT_EQ(e.flags, 8);
        EXPECT_FLOAT_EQ(e.depthBias, -256.0f);
    }
    // A full list drops the rest without harm.
    SortedPolyList.count = SORTED_POLY_COUNT - 1;
    Draw(0, 1000, 20, -2.0f, SEMI_ADD);
    EXPECT_EQ(SortedPolyList.count, SORTED_POLY_COUNT);
    ResetSortedPolys();
}

TEST_F(DecalTest, ClipperStaysInsideItsListsWhateverTheShapes)
{
    // Odd quads (bow-ties, spikes, slivers) over odd polygons; under AddressSanitizer any write
    // past the working lists would show, and no piece may exceed 8 corners.
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int round = 0; round < 40; ++round)
    {
        std::vector<CollisionPoly> polys;
        for (int i = 0; i < 6; ++i)
        {
            Vector c[4];
            for (Vector& v : c)
            {
                v = {next(-60, 60), next(-20, 20), next(940, 1060)};
            }
            Vector up = {0, -1, 0};
            CollisionPoly p;
            if (MakeFacingCollisionPoly(c, 3 + (i & 1), &up, 0, 0, &p) && p.FacePlane.b < -0.1f)
            {
                polys.push_back(p);
            }
        }
        polys.push_back(FloorQuad(-512, 512, 512, 1536, 30.0f));
        ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
        for (int k = 0; k < 20; ++k)
        {
            Vector corners[4];
            for (Vector& v : corners)
            {
                v = {next(-50, 50), next(-40, -20), next(950, 1050)};
            }
            DrawRecorderClearLog();
            DrawProjectedDecal(corners, 0, 0, 1, 1, GREY, -2.0f, 0.0f, SEMI_NOW, DECAL_PAGE, nullptr);
            for (const DrawRecord& r : LoggedDraws())
            {
                EXPECT_GE(r.args[DRAW_ARG_VERTICES], 3);
                EXPECT_LE(r.args[DRAW_ARG_VERTICES], DECAL_MAX_PIECE_VERTICES);
            }
        }
    }
}
