// The world drawer on the recorder device: which cubes a pass draws, which submitter and bucket
// each polygon takes, the fogged phase, the mirror pass and texture animations.
#include "../render/effects_fixture.h"
#include "race/race_clock.h"
#include "scene/lights.h"
#include "scene/world_drawing.h"
#include "shell/program_entry.h"
#include "support/saved_globals.h"
#include "world_fixture.h"

namespace
{
constexpr int PAGE = 4;

class WorldDrawingTest : public WorldTest
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        WorldTest::SetUp();
        saved.Keep(HiddenVisiMask);
        saved.Keep(FrameTime);
        saved.Keep(ConsumerMode);
        saved.Keep(LightTable);
        saved.Keep(WorldLightList);
        saved.Keep(DisplayState);
        OpenTestDisplay(640, 480);
        RenderSettings.EnvFlag = 0;
        RenderSettings.LightFlag = 1;
        ClearLightFlags();
        UpdateLights();
        InitPolyBuckets();
        ResetSortedPolys();
        Look({0, 0, 0});
    }

    void TearDown() override
    {
        InitPolyBuckets();
        ResetSortedPolys();
        SetTestView(640, 480);
        saved.Restore();
        DrawUseBackend(DRAW_BACKEND_GL);
        WorldTest::TearDown();
    }

    static void Look(const Vector& eye)
    {
        Matrix m;
        SetIdentityMatrix(&m);
        SetViewport(0, 0, 640, 480, 512);
        SetCameraView(&m, &eye, 0.0f);
        HiddenVisiMask = 0;
    }

    static int BucketVertices(int page, int fog, int clipped)
    {
        return TexPolyBuckets[BucketVariant(fog, clipped)][page].vertexCount;
    }
};

// A cube holding one square of the given half size facing the camera (which looks along +z).
WorldFileCube Square(Vector c, float half, int16_t flags = POLY_QUAD, int16_t page = PAGE)
{
    WorldFileCube cube{};
    cube.centre = c;
    cube.radius = half * 1.5f;
    const float b[6] = {c.x - half, c.x + half, c.y - half, c.y + half, c.z - 1, c.z + 1};
    std::copy(b, b + 6, cube.bounds);
    cube.vertices = {{{c.x - half, c.y - half, c.z}, {0, 0, -1}},
                     {{c.x + half, c.y - half, c.z}, {0, 0, -1}},
                     {{c.x + half, c.y + half, c.z}, {0, 0, -1}},
                     {{c.x - half, c.y + half, c.z}, {0, 0, -1}}};
    cube.polys.push_back(MakePoly(flags, page, {0, 1, 2, 3}, 0xFF808080u));
    return cube;
}

WorldFileData WorldOf(std::vector<WorldFileCube> cubes, std::vector<std::vector<int32_t>> bigs)
{
    WorldFileData w{};
    w.cubes = std::move(cubes);
    for (const auto& members : bigs)
    {
        w.bigCubes.push_back({{0, 0, 0}, 1e6f, members});
    }
    return w;
}
} // namespace

TEST_F(WorldDrawingTest, CubesOutOfViewOrHiddenAreNotDrawnAndSharedOnesOnce)
{
    ASSERT_EQ(Load(WorldOf({Square({0, 0, 1000}, 50),      // ahead
                            Square({0, 0, -1000}, 50),     // behind
                            Square({-5000, 0, 1000}, 50),  // far to the left
                            Square({0, 0, 2000}, 50),      // hidden by its mask
                            Square({0, 0, 90000}, 50)},    // past the far clip
                           {{0, 1, 2, 3, 4}, {0, 3}})),
              1);
    WorldCubes[3].visiMask = 0x4;
    HiddenVisiMask = 0x4;
    DrawWorld();
    ASSERT_EQ(VisibleCubeCount, 1);
    EXPECT_EQ(VisibleCubeList[0], &WorldCubes[0]);
    EXPECT_EQ(WorldCubes[0].clipFlags, 0);
    EXPECT_EQ(BucketVertices(PAGE, 0, 0), 4);
    // Without the mask the hidden cube is drawn too, farther, so second.
    HiddenVisiMask = 0;
    InitPolyBuckets();
    DrawWorld();
    ASSERT_EQ(VisibleCubeCount, 2);
    EXPECT_EQ(VisibleCubeList[1], &WorldCubes[3]);
    EXPECT_EQ(BucketVertices(PAGE, 0, 0), 8);
    // A polygon's own mask hides it within a drawn cube.
    WorldCubes[0].mesh.polys[0].visiMask = 0x8;
    HiddenVisiMask = 0x8;
    InitPolyBuckets();
    DrawWorld();
    EXPECT_EQ(BucketVertices(PAGE, 0, 0), 4);
}

TEST_F(WorldDrawingTest, BigCubesOutOfViewSkipTheirCubes)
{
    WorldFileData w = WorldOf({Square({0, 0, 1000}, 50), Square({0, 0, 1200}, 50)}, {});
    w.bigCubes.push_back({{0, 0, 1000}, 100, {0}});
    w.bigCubes.push_back({{0, 0, -3000}, 100, {1}}); // behind, though its cube is ahead
    ASSERT_EQ(Load(w), 1);
    ConsumerMode = 0;
    WorldTriangleCount = 0;
    DrawWorld();
    EXPECT_EQ(WorldBigCubesDrawn, 1);
    EXPECT_EQ(VisibleCubeCount, 1);
    EXPECT_EQ(WorldTriangleCount, 2);
}

TEST_F(WorldDrawingTest, NearAndEdgeCubesTakeTheClippingSubmitters)
{
    ASSERT_EQ(Load(WorldOf({Square({0, 0, 1000}, 50),   // wholly on screen
                            Square({600, 0, 1000}, 100), // across the right edge
                            Square({0, 0, 40}, 60),      // across the near plane
                            Square({2000, 0, 1000}, 60, POLY_QUAD, 5)}, // off screen, in view sphere
                           {{0, 1, 2, 3}})),
              1);
    // The cube off to the right has a sphere reaching into view but its square off screen.
    WorldCubes[3].radius = 1700;
    DrawWorld();
    EXPECT_EQ(WorldCubes[0].clipFlags, 0);
    EXPECT_EQ(WorldCubes[1].clipFlags, CUBE_CLIP);
    EXPECT_NE(WorldCubes[2].clipFlags & CUBE_NEAR, 0);
    EXPECT_NE(WorldCubes[3].clipFlags & CUBE_CLIP, 0);
    // Inside: the unclipped bucket; across an edge or the near plane: the clipped one; wholly
    // off screen: rejected by its outcodes.
    EXPECT_EQ(BucketVertices(PAGE, 0, 0), 4);
    EXPECT_EQ(BucketVertices(PAGE, 0, 1), 8);
    EXPECT_EQ(BucketVertices(5, 0, 0) + BucketVertices(5, 0, 1), 0);
    // A square wholly behind the near plane, in a near cube, is not drawn.
    InitPolyBuckets();
    FreeWorld();
    ASSERT_EQ(Load(WorldOf({Square({0, 0, 10}, 8)}, {{0}})), 1);
    WorldCubes[0].radius = 40;
    DrawWorld();
    EXPECT_NE(WorldCubes[0].clipFlags & CUBE_NEAR, 0);
    EXPECT_EQ(BucketVertices(PAGE, 0, 1) + BucketVertices(PAGE, 0, 0), 0);
}

TEST_F(WorldDrawingTest, BackFacesAreSkippedUnlessDoubleSided)
{
    WorldFileCube back = Square({0, 0, 1000}, 50);
    std::swap(back.polys[0].index[1], back.polys[0].index[3]);
    WorldFileCube both = Square({0, 0, 1100}, 50, POLY_QUAD | POLY_DOUBLE, 6);
    std::swap(both.polys[0].index[1], both.polys[0].index[3]);
    ASSERT_EQ(Load(WorldOf({back, both}, {{0, 1}})), 1);
    DrawWorld();
    EXPECT_EQ(BucketVertices(PAGE, 0, 0), 0);
    EXPECT_EQ(BucketVertices(6, 0, 0), 4);
}

TEST_F(WorldDrawingTest, CubesPastTheFogStartAreDrawnFogged)
{
    ASSERT_EQ(Load(WorldOf({Square({0, 0, 3000}, 50), Square({0, 0, 800}, 50)}, {{0, 1}})), 1);
    SetFogParams(2000.0f, 0.0f, 0.0f);
    DrawRecorderClearLog();
    DrawWorld();
    EXPECT_EQ(VisibleCubeList[0], &WorldCubes[1]); // near to far
    EXPECT_EQ(BucketVertices(PAGE, 0, 0), 4);
    EXPECT_EQ(BucketVertices(PAGE, 1, 0), 4);
    // The fogged vertices carry their fog factor: (far - depth) x 256 / (far - start).
    const TLVertex& v = TexPolyBuckets[BucketVariant(1, 0)][PAGE].vertices[0];
    EXPECT_EQ(v.specular >> 24, static_cast<uint32_t>(std::nearbyint((10000.0f - 3000.0f) * 256.0f / 8000.0f)));
    // Fog on for the far phase and off again at the end, through the cache.
    int fogChanges = 0;
    for (const DrawRecord& r : DrawRecorderLog())
    {
        fogChanges += r.call == DRAW_CALL_SET_RENDER_STATE && r.args[0] == DRAW_RS_FOG_ENABLE;
    }
    EXPECT_EQ(fogChanges, 2);
    EXPECT_EQ(RenderStateCache.FogEnable, 0);
    // Translucent polygons go to the sorted list with the phase's fog, additive ones added.
    InitPolyBuckets();
    ResetSortedPolys();
    WorldCubes[0].mesh.polys[0].flags |= POLY_SEMI | POLY_ADDITIVE;
    WorldCubes[1].mesh.polys[0].flags |= POLY_SEMI;
    DrawWorld();
    ASSERT_EQ(SortedPolyList.count, 2);
    EXPECT_EQ(SortedPolyList.entries[0].fog, 0);
    EXPECT_EQ(SortedPolyList.entries[0].semiMode, SEMI_ALPHA);
    EXPECT_EQ(SortedPolyList.entries[1].fog, 1);
    EXPECT_EQ(SortedPolyList.entries[1].semiMode, SEMI_ADD);
    EXPECT_EQ(BucketVertices(PAGE, 0, 0) + BucketVertices(PAGE, 1, 0), 0);
}

TEST_F(WorldDrawingTest, MirrorPolygonsAreDrawnOnlyWithReflectionsOn)
{
    // A wall standing on a floor at y = 0; the camera above the floor looks along +z.
    WorldFileCube cube = Square({0, -60, 1000}, 50);
    cube.bounds[3] = 0;
    ASSERT_EQ(Load(WorldOf({cube}, {{0}})), 1);
    std::vector<uint8_t> rim = EncodeMirrorFile({{-500, 500, 0, 0, 0, 2000, 0}});
    ASSERT_EQ(LoadMirrorPlanesFromMemory(rim.data(), rim.size(), "test.rim"), 1);
    BuildMirrorPolys();
    ASSERT_EQ(WorldCubes[0].mesh.mirrorPolyCount, 1);
    Look({0, -100, 0});
    SetFogParams(9000.0f, 0.0f, 0.0f);
    DrawWorld();
    // The wall unfogged, its reflection in the fogged set.
    EXPECT_EQ(BucketVertices(PAGE, 0, 0), 4);
    EXPECT_EQ(BucketVertices(PAGE, 1, 0) + BucketVertices(PAGE, 1, 1), 4);
    RenderSettings.MirrorFlag = 0;
    InitPolyBuckets();
    DrawWorld();
    EXPECT_EQ(BucketVertices(PAGE, 1, 0) + BucketVertices(PAGE, 1, 1), 0);
    // A camera below the floor sees no reflection.
    RenderSettings.MirrorFlag = 1;
    InitPolyBuckets();
    Look({0, 100, 0});
    DrawWorld();
    EXPECT_EQ(BucketVertices(PAGE, 1, 0) + BucketVertices(PAGE, 1, 1), 0);
}

TEST_F(WorldDrawingTest, AnimatedTexturesChangePageOnTheirFrameTimes)
{
    WorldFileCube cube = Square({0, 0, 1000}, 50, POLY_QUAD | POLY_TEXANIM, 0);
    WorldFileData w = WorldOf({cube}, {{0}});
    w.writeAnimCount = true;
    WorldFileFrame a{}, b{};
    a.page = 3;
    a.duration = 0.1f;
    b.page = 7;
    b.duration = 0.05f;
    b.u[0] = 0.5f;
    w.anims.push_back({a, b});
    ASSERT_EQ(Load(w), 1);
    const struct
    {
        float frameTime;
        int page;
    } steps[] = {{0.0f, 3}, {0.06f, 3}, {0.06f, 7}, {0.0f, 7}, {0.2f, 3}, {0.2f, 7}};
    for (const auto& s : steps)
    {
        FrameTime = s.frameTime;
        UpdateTextureAnims();
        InitPolyBuckets();
        DrawWorld();
        EXPECT_EQ(BucketVertices(s.page, 0, 0), 4) << s.frameTime;
        EXPECT_EQ(WorldCubes[0].mesh.polys[0].page, s.page);
    }
    EXPECT_EQ(WorldCubes[0].mesh.polys[0].u[0], 0.5f);
}

TEST_F(WorldDrawingTest, LiveLightsAreAddedToTheCornerColours)
{
    ASSERT_EQ(Load(WorldOf({Square({0, 0, 1000}, 50)}, {{0}})), 1);
    Light* l = AllocLight();
    *l = Light{};
    l->x = -50;
    l->y = -50;
    l->z = 1000;
    l->reach = 1000;
    l->r = 256;
    l->b = -512;
    l->type = LIGHT_TYPE_OMNI;
    l->flags = LIGHT_FLAG_WORLD | LIGHT_FLAG_FLICKER;
    UpdateLights();
    DrawWorld();
    EXPECT_EQ(WorldCubes[0].lightsApplied, 1);
    const TLVertex& v = TexPolyBuckets[BucketVariant(0, 0)][PAGE].vertices[0];
    EXPECT_EQ(v.diffuse, 0xFFFF8000u); // 0x80 + 256 clamped, 0x80 - 512 clamped, alpha kept
}

// Env-mapped corners take their map coordinates from how the surface turns against the line from
// the eye: a surface facing the eye shows the map's centre wherever it stands, one turned right
// shows its right edge, one turned down its bottom edge.
TEST_F(WorldDrawingTest, EnvMapCoordinatesFollowTheSurfaceAgainstTheEye)
{
    RenderSettings.EnvFlag = 1;
    const float s = 0.9578263f, t = 0.2873479f; // the line from the eye to (300, 0, 1000)
    const struct Case
    {
        const char* what;
        Vector centre;
        Vector normal;
        float u, v;
    } cases[] = {
        {"facing the eye straight ahead", {0, 0, 1000}, {0, 0, -1}, 0.5f, 0.5f},
        {"facing the eye from off to the right", {300, 0, 1000}, {-t, 0, -s}, 0.5f, 0.5f},
        {"turned right", {0, 0, 1000}, {1, 0, 0}, 1.0f, 0.5f},
        {"turned left", {0, 0, 1000}, {-1, 0, 0}, 0.0f, 0.5f},
        {"turned down", {0, 0, 1000}, {0, 1, 0}, 0.5f, 1.0f},
        {"turned up", {0, 0, 1000}, {0, -1, 0}, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WorldFileCube cube = Square(c.centre, 20, POLY_QUAD | POLY_ENV | POLY_DOUBLE);
        for (WorldFileVertex& v : cube.vertices)
        {
            v.normal = c.normal;
        }
        WorldFileData world = WorldOf({cube}, {{0}});
        world.writeAnimCount = true;
        world.envColours = {0xFF404040u};
        ASSERT_EQ(Load(world), 1);
        InitPolyBuckets();
        DrawWorld();
        const EnvPolyBucket& env = EnvPolyBuckets[BucketVariant(0, 0)];
        ASSERT_EQ(env.vertexCount, 4);
        for (int k = 0; k < 4; ++k)
        {
            // The corners lie 20 off the centre: the line to them turns by up to 0.02.
            EXPECT_NEAR(env.vertices[k].u, c.u, 0.02f) << k;
            EXPECT_NEAR(env.vertices[k].v, c.v, 0.02f) << k;
            EXPECT_EQ(env.vertices[k].diffuse, 0xFF404040u) << k;
        }
        FreeWorld();
    }
}

// A cube reaching past the far plane is clipped: of its road running away from the eye, the
// square before the far plane is drawn whole, the floor across it clipped, the square past it
// dropped.
TEST_F(WorldDrawingTest, CubesCrossingTheFarPlaneAreClipped)
{
    // Far is 10000.
    WorldFileCube cube = Square({0, 0, 9000}, 50);
    WorldFileCube beyond = Square({0, 0, 10500}, 50);
    for (const WorldFileVertex& v : beyond.vertices)
    {
        cube.vertices.push_back(v);
    }
    cube.polys.push_back(MakePoly(POLY_QUAD, PAGE, {4, 5, 6, 7}, 0xFF808080u));
    const Vector floor[4] = {{-50, 50, 9500}, {50, 50, 9500}, {50, 50, 10500}, {-50, 50, 10500}};
    for (const Vector& p : floor)
    {
        cube.vertices.push_back({p, {0, -1, 0}});
    }
    cube.polys.push_back(MakePoly(POLY_QUAD | POLY_DOUBLE, PAGE, {8, 9, 10, 11}, 0xFF808080u));
    cube.centre = {0, 0, 9750};
    cube.radius = 800;
    cube.bounds[3] = 50;
    cube.bounds[4] = 9000;
    cube.bounds[5] = 10500;
    ASSERT_EQ(Load(WorldOf({cube}, {{0}})), 1);
    DrawWorld();
    ASSERT_EQ(VisibleCubeCount, 1);
    EXPECT_EQ(WorldCubes[0].clipFlags, CUBE_CLIP);
    EXPECT_EQ(BucketVertices(PAGE, 0, 0), 4) << "the square before the far plane";
    EXPECT_EQ(BucketVertices(PAGE, 0, 1), 4) << "the floor across it";
}
