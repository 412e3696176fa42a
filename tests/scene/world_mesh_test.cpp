// The world mesh loader: builder output and hand-made files in, the prepared records out.
#include "scene/world_fixture.h"

#include "level/level_list.h"
#include "support/builder_data.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
// Feeds the world loader encoded worlds, byte-edited files and the builder's own levels, then
// checks the global records it leaves. Most tests describe a one-cube world, call Load and compare
// polygons and vertices with values worked out by hand. Mirror tests need two more steps after
// loading: the mirror planes are read, then BuildMirrorPolys combines them with the loaded cubes.
// Polygons hold vertex pointers into their cube's mesh, so those pointers are good only until the
// world is freed or loaded again.
const WorldVertex* Vertex(const WorldPoly& p, int k)
{
    return static_cast<const WorldVertex*>(p.vertex[k]);
}

// Turns a corner pointer back into an index by subtracting the start of the cube's vertex array.
// The polygon has to belong to that same cube, and reflected polygons cannot be passed, since
// their corners are MirrorVertex records.
int VertexIndex(const WorldCube& cube, const WorldPoly& p, int k)
{
    return static_cast<int>(Vertex(p, k) - cube.mesh.vertices);
}

// A level's files carry the name of their directory, as in levels\X\X.w; the extension is passed
// with its dot.
std::string LevelFile(int level, const char* extension)
{
    std::string dir = LevelInfoTable[level].Directory;
    return "levels\\" + dir + "\\" + dir + extension;
}
} // namespace

TEST_F(WorldTest, EveryBuiltInLevelLoadsAsTheBuilderWroteIt)
{
    ASSERT_FALSE(BuilderDataRoot().empty());
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    // At 100 percent the stored colours pass through unchanged, so they can be compared with the
    // builder's values below.
    LevelSettings.WorldRgbPer = 100;
    int shinyLevels = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        LevelGeometry geometry;
        ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &geometry), 1);
        std::vector<LevelSurface> surfaces;
        DeriveLevelSurfaces(geometry, 0, &surfaces);
        // The expected world is derived again in memory from the level design, so the file on disk
        // is checked against its source and not against itself.
        WorldFileData expected = BuildWorldFileData(surfaces);

        ASSERT_EQ(LoadWorld(LevelFile(level, ".w").c_str()), 1);
        InitVisiboxes();
        LoadVisiboxes(LevelFile(level, ".vis").c_str());
        BuildVisiboxes();
        // A result of 0 is no failure here: a level may have no mirrors, and the box count below
        // still has to be zero.
        int hasMirrors = LoadMirrorPlanes(LevelFile(level, ".rim").c_str());
        // Needs both the loaded cubes and the mirror zones, so it comes after the two loads.
        BuildMirrorPolys();
        EXPECT_EQ(NewBoxes(), 0);

        ASSERT_EQ(WorldCubeCount, static_cast<int>(expected.cubes.size()));
        ASSERT_EQ(WorldBigCubeCount, static_cast<int>(expected.bigCubes.size()));
        EXPECT_EQ(TextureAnimCount, 0);
        int mirrorPolys = 0;
        for (int c = 0; c < WorldCubeCount; ++c)
        {
            const WorldCube& cube = WorldCubes[c];
            const WorldMesh& m = cube.mesh;
            ASSERT_EQ(m.polyCount, static_cast<int>(expected.cubes[c].polys.size()));
            ASSERT_EQ(m.vertexCount, static_cast<int>(expected.cubes[c].vertices.size()));
            EXPECT_EQ(m.texturedQuads + m.texturedTris, m.polyCount);
            EXPECT_EQ(m.untexturedQuads + m.untexturedTris, 0);
            for (int i = 0; i < m.polyCount; ++i)
            {
                const WorldPoly& p = m.polys[i];
                // Quads come before triangles in the held list, so the index alone tells the
                // shape.
                EXPECT_EQ((p.flags & POLY_QUAD) != 0, i < m.texturedQuads);
                EXPECT_GE(p.page, 0);
                EXPECT_LT(p.page, 10);
                for (int k = 0; k < ((p.flags & POLY_QUAD) ? 4 : 3); ++k)
                {
                    int index = VertexIndex(cube, p, k);
                    ASSERT_GE(index, 0);
                    ASSERT_LT(index, m.vertexCount);
                    // Drawn from above, a floor's plane faces down, away from the viewer.
                }
                // A mirror floor's alpha is the level's mirror mix.
                uint32_t colour = expected.cubes[c].polys[i].colour[0];
                if (p.flags & POLY_MIRROR)
                {
                    colour |= MirrorParams.MirrorAlpha;
                }
                // Compares by index, which works only while the builder writes its quads first;
                // otherwise the loader's sorting would shift the held polygons against the
                // expected ones.
                EXPECT_EQ(p.colour[0], colour);
            }
            mirrorPolys += m.mirrorPolyCount;
            if (m.mirrorPolyCount)
            {
                // A cube with nothing to reflect keeps NO_MIRROR_HEIGHT, so one with reflected
                // polygons has to hold a greater value.
                EXPECT_GT(cube.highestMirror, NO_MIRROR_HEIGHT);
            }
        }
        if (hasMirrors)
        {
            ++shinyLevels;
            EXPECT_GT(MirrorZoneCount, 0);
            EXPECT_GT(mirrorPolys, 0);
        }
        // Both sets are dropped before the next level, so its counts include nothing left from
        // this one.
        FreeWorld();
        FreeMirrorPlanes();
    }
    // Keeps the mirror checks from passing unrun: if every mirror load returned 0, the branch
    // above would never be entered.
    EXPECT_GE(shinyLevels, 4);
}

TEST_F(WorldTest, QuadsComeFirstInFileOrder)
{
    // Stored triangle, quad, triangle, quad: held quad, quad, triangle, triangle.
    WorldFileData world = OneCubeWorld(
        {MakePoly(0, 1, {0, 1, 2}, 0xFF000010), MakePoly(POLY_QUAD, 2, {0, 1, 2, 3}, 0xFF000020),
         MakePoly(0, 3, {1, 2, 4}, 0xFF000030), MakePoly(POLY_QUAD, 4, {3, 2, 1, 0}, 0xFF000040)});
    ASSERT_EQ(Load(world), 1);
    const WorldMesh& m = WorldCubes[0].mesh;
    ASSERT_EQ(m.polyCount, 4);
    // The page numbers 1 to 4 act as tags for the stored order, so they show where each polygon
    // went.
    const int16_t pages[4] = {2, 4, 1, 3};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m.polys[i].page, pages[i]) << i;
    }
    EXPECT_EQ(m.texturedQuads, 2);
    EXPECT_EQ(m.texturedTris, 2);
    // The second held quad was stored as 3, 2, 1, 0; its first corner is still vertex 3, so
    // sorting moves whole polygons and leaves their corners alone.
    EXPECT_EQ(VertexIndex(WorldCubes[0], m.polys[1], 0), 3);
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(WorldTest, AMirroredTrackHoldsPolygonsReversedWithTheSamePlane)
{
    WorldFileData world = OneCubeWorld(
        {MakePoly(POLY_QUAD, 1, {0, 1, 2, 3}, 0xFF102030), MakePoly(0, 2, {0, 1, 4}, 0xFF405060)});
    world.writeAnimCount = true;
    world.anims.push_back({{5, 0.5f, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}}});
    ASSERT_EQ(Load(world), 1);
    // Copied by value because FreeWorld discards the records. The vertex pointers in the copies
    // are dead after that, so only colours, coordinates and planes are compared.
    WorldPoly quad = WorldCubes[0].mesh.polys[0], tri = WorldCubes[0].mesh.polys[1];
    float frameU = TextureAnimTable[0].frames[0].u[0];
    FreeWorld();

    CurrentGame.Mirrored = 1;
    ASSERT_EQ(Load(world), 1);
    const WorldCube& cube = WorldCubes[0];
    const WorldPoly& mq = cube.mesh.polys[0];
    const WorldPoly& mt = cube.mesh.polys[1];
    for (int k = 0; k < 4; ++k)
    {
        // Corner k comes from corner 3 - k, so 0, 1, 2, 3 is held as 3, 2, 1, 0. Colours and
        // texture coordinates have to move with their corners, or the texture would be turned on
        // the polygon.
        EXPECT_EQ(VertexIndex(cube, mq, k), 3 - k);
        EXPECT_EQ(mq.colour[k], quad.colour[3 - k]);
        EXPECT_EQ(mq.u[k], quad.u[3 - k]);
        EXPECT_EQ(mq.v[k], quad.v[3 - k]);
    }
    // A triangle is reversed over three corners only: 0, 1, 4 becomes 4, 1, 0, and its colours
    // follow 2 - k.
    const int reversedTriangle[3] = {4, 1, 0};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(VertexIndex(cube, mt, k), reversedTriangle[k]);
        EXPECT_EQ(mt.colour[k], tri.colour[2 - k]);
    }
    // Worked out by the same rule from the reversed corners, a plane would come out negated; equal
    // planes show that the reversal does not reach them.
    for (const auto& [a, b] : {std::pair{mq.plane, quad.plane}, std::pair{mt.plane, tri.plane}})
    {
        EXPECT_FLOAT_EQ(a.a, b.a);
        EXPECT_FLOAT_EQ(a.b, b.b);
        EXPECT_FLOAT_EQ(a.c, b.c);
        EXPECT_FLOAT_EQ(a.d, b.d);
    }
    // The stored quad 0, 1, 2, 3 runs clockwise seen from above: its plane faces down.
    EXPECT_NEAR(quad.plane.b, 1.0f, 1e-6f);
    // Animation frames are reversed as well, or an animated polygon would lose its match with its
    // corners: u of 0.1, 0.2, 0.3, 0.4 now starts at 0.4.
    EXPECT_EQ(TextureAnimTable[0].frames[0].u[0], 0.4f);
    EXPECT_EQ(frameU, 0.1f);
}

TEST_F(WorldTest, BrightnessGreyScaleAndMirrorAlphaChangeTheColours)
{
    struct Case
    {
        int percent;
        int oldFilm;
        int16_t flags;
        uint32_t stored;
        uint32_t held;
    };
    // At 50 percent 0xFF gives 256 x 50 / 100 = 128 (0x80) and 0x01 gives 2 x 50 / 100 = 1. At 200
    // percent 0xC8 gives 201 x 2 = 402 (0x192), held as 0x92. At 100 percent 0x7F stays 0x7F, so
    // the + 1 is not applied there. Old film turns 128, 64, 32 into 79 in each channel, above
    // their plain average of about 75, and clears the alpha; scaling keeps the alpha. A mirror
    // polygon gets the fixture's 0xBF alpha.
    const Case cases[] = {
        {100, 0, 0, 0x80FF7F01u, 0x80FF7F01u},
        {50, 0, 0, 0x80FF7F01u, 0x80804001u},
        // (c + 1) x p / 100 keeps its low 8 bits.
        {200, 0, 0, 0x11C86400u, 0x1192CA02u},
        {100, 1, 0, 0xFF804020u, 0x004F4F4Fu},
        {100, 0, POLY_MIRROR, 0x00102030u, 0xBF102030u},
    };
    for (const Case& c : cases)
    {
        LevelSettings.WorldRgbPer = c.percent;
        RenderSettings.OldFilmMode = c.oldFilm;
        WorldFilePoly p = MakePoly(c.flags, 1, {0, 1, 2}, 0);
        for (uint32_t& colour : p.colour)
        {
            colour = c.stored;
        }
        // Each pass loads over the world of the pass before, so the loader has to replace a world
        // that was not freed.
        ASSERT_EQ(Load(OneCubeWorld({p})), 1);
        EXPECT_EQ(WorldCubes[0].mesh.polys[0].colour[0], c.held)
            << c.percent << " " << c.oldFilm << " " << c.flags;
    }
}

TEST_F(WorldTest, UntexturedPolygonsUseTheEffectsPagePatch)
{
    ASSERT_EQ(Load(OneCubeWorld({MakePoly(POLY_QUAD, -1, {0, 1, 2, 3}, 0xFF000000)})), 1);
    const WorldMesh& m = WorldCubes[0].mesh;
    EXPECT_EQ(m.polys[0].page, WORLD_UNTEXTURED_PAGE);
    // The patch makes it a textured polygon, so it is counted with the textured quads and the
    // untextured count stays zero.
    EXPECT_EQ(m.texturedQuads, 1);
    EXPECT_EQ(m.untexturedQuads, 0);
    const float u[4] = {0.859375f, 0.890625f, 0.890625f, 0.859375f};
    // These are 156/256, 156.5/256 and 164.5/256. Such fractions are exact in a float, so the
    // comparison needs no tolerance. The first corner's v is half a 256th less than the second's.
    const float v[4] = {0.609375f, 0.611328125f, 0.642578125f, 0.642578125f};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(m.polys[0].u[k], u[k]);
        EXPECT_EQ(m.polys[0].v[k], v[k]);
    }
}

TEST_F(WorldTest, SharedEnvironmentVerticesTakeTheLaterColourAndAreListedOnce)
{
    // The triangle is stored first but sorted after the quad; the colours follow the held order.
    WorldFileData world = OneCubeWorld({MakePoly(POLY_ENV, 1, {0, 1, 4}, 0xFF000000),
                                        MakePoly(POLY_QUAD | POLY_ENV, 1, {0, 1, 2, 3}, 0xFF0),
                                        MakePoly(POLY_QUAD, 1, {0, 1, 2, 3}, 0xFF0)});
    // Environment colours come after the animations in the file, so the animation count has to be
    // written even though it is zero.
    world.writeAnimCount = true;
    world.envColours = {0x11111111u, 0x22222222u};
    ASSERT_EQ(Load(world), 1);
    const WorldMesh& m = WorldCubes[0].mesh;
    // The quad has four corners and the triangle three, but they share vertices 0 and 1, so five
    // are listed and not seven.
    EXPECT_EQ(m.envVertexCount, 5);
    // The quad is held first and gives 0x11111111 to vertices 0 to 3; the triangle then overwrites
    // 0 and 1 and sets 4. The plain quad between them uses up no colour.
    const uint32_t expected[5] = {0x22222222u, 0x22222222u, 0x11111111u, 0x11111111u, 0x22222222u};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(m.vertices[i].envColour, expected[i]) << i;
    }
}

TEST_F(WorldTest, HeightFogGrowsDownwardsWithinRange)
{
    // Heights grow downwards, so with this start and a scale of 1 the floor at y = 0 lies 100 into
    // the fog and vertex 4, at y = -20, lies 80 into it.
    RenderSettings.VertFogStart = -100.0f;
    RenderSettings.VertFogScale = 1.0f;
    ASSERT_EQ(Load(OneCubeWorld({MakePoly(0, 1, {0, 1, 4}, 0)})), 1);
    const WorldMesh& m = WorldCubes[0].mesh;
    // y = 0: 100 less up to 31; y = -20: 80 less up to 31.
    EXPECT_LE(m.vertices[0].heightFog, 100.0f);
    EXPECT_GE(m.vertices[0].heightFog, 69.0f);
    EXPECT_LE(m.vertices[4].heightFog, 80.0f);
    for (int i = 0; i < m.vertexCount; ++i)
    {
        EXPECT_GE(m.vertices[i].heightFog, 0.0f);
        EXPECT_LE(m.vertices[i].heightFog, 255.0f);
    }
}

// A vertex on a cube border is stored in both cubes: the copies take the same dither, so no
// step shows along the border, while the dither still varies from vertex to vertex.
TEST_F(WorldTest, HeightFogDitherFollowsThePositionSoCubeBordersAgree)
{
    RenderSettings.VertFogStart = -100.0f;
    RenderSettings.VertFogScale = 1.0f;
    WorldFileData world = OneCubeWorld({MakePoly(0, 1, {0, 1, 4}, 0)});
    // The copy has its vertices at the very same positions, as two cubes meeting at a border
    // would.
    world.cubes.push_back(world.cubes[0]);
    world.bigCubes[0].cubes.push_back(1);
    ASSERT_EQ(Load(world), 1);
    ASSERT_EQ(WorldCubeCount, 2);
    const WorldMesh& a = WorldCubes[0].mesh;
    const WorldMesh& b = WorldCubes[1].mesh;
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    for (int i = 0; i < a.vertexCount; ++i)
    {
        // Exact equality holds only if the dither depends on the position alone; a random draw or
        // a running count would differ between the two cubes.
        EXPECT_EQ(a.vertices[i].heightFog, b.vertices[i].heightFog) << i;
    }
    // Over a row of floor points at one height, the dither takes many of its 32 values.
    std::set<uint32_t> dithers;
    for (int i = 0; i < 200; ++i)
    {
        WorldFileData row = OneCubeWorld({MakePoly(0, 1, {0, 1, 4}, 0)});
        // Only vertex 0 moves, and its height stays 0, so its undithered fog is 100 in every pass.
        row.cubes[0].vertices[0].position = {37.0f * i, 0.0f, 11.0f * i};
        FreeWorld();
        ASSERT_EQ(Load(row), 1);
        // Subtracting from 100 gives the dither back: a held fog of 93 means 7.
        dithers.insert(static_cast<uint32_t>(100.0f - WorldCubes[0].mesh.vertices[0].heightFog));
    }
    // At least 25 of the 32 values have to turn up in 200 points, which a constant or nearly
    // constant dither would miss.
    EXPECT_GT(dithers.size(), 24u);
}

TEST_F(WorldTest, TextureAnimationsAreReadOrAbsent)
{
    WorldFileData world = OneCubeWorld({MakePoly(POLY_TEXANIM, 1, {0, 1, 4}, 0)});
    // Ends right after the big cubes: no animations.
    ASSERT_EQ(Load(world), 1);
    EXPECT_EQ(TextureAnimCount, 0);
    ASSERT_EQ(WorldCubes[0].mesh.animatedPolyCount, 1);
    // With POLY_TEXANIM the page field is an index into the animation table. The pointer is set
    // even though no animation was read, so TextureAnimCount and not the pointer tells whether the
    // entry was loaded.
    EXPECT_EQ(WorldCubes[0].mesh.animatedPolys[0].anim, &TextureAnimTable[1]);

    world.writeAnimCount = true;
    world.anims = {{{7, 0.25f, {}, {}}}, {{8, 0.5f, {}, {}}, {9, 1.0f, {}, {}}}};
    ASSERT_EQ(Load(world), 1);
    ASSERT_EQ(TextureAnimCount, 2);
    EXPECT_EQ(TextureAnimTable[1].frameCount, 2);
    // Playback starts at the first frame.
    EXPECT_EQ(TextureAnimTable[1].current, TextureAnimTable[1].frames);
    EXPECT_EQ(TextureAnimTable[1].frames[1].page, 9);
    EXPECT_EQ(TextureAnimTable[0].frames[0].duration, 0.25f);
}

TEST_F(WorldTest, MirrorPolygonsReflectWhatStandsOnTheMirror)
{
    // A wall standing on the mirror floor at y = 0, a block hanging 2 below it, the floor itself.
    WorldFileData world =
        OneCubeWorld({MakePoly(POLY_QUAD | POLY_MIRROR, 1, {0, 1, 2, 3}, 0),
                      MakePoly(0, 2, {0, 1, 4}, 0), MakePoly(0, 3, {5, 6, 4}, 0)});
    world.cubes[0].vertices.push_back({{10, 2, 10}, {0, -1, 0}});
    world.cubes[0].vertices.push_back({{20, 1.5f, 10}, {0, -1, 0}});
    MirrorParams.FadeSlope = 0.5f;
    // A reflected vertex fades by its depth under the mirror times the slope, plus this base.
    MirrorParams.IntensityBase = 100.0f;
    ASSERT_EQ(Load(world), 1);
    std::vector<uint8_t> rim = EncodeMirrorFile({{0, 100, 0, 0, 0, 100, 0.0f}});
    ASSERT_EQ(LoadMirrorPlanesFromMemory(rim.data(), rim.size(), "test.rim"), 1);
    BuildMirrorPolys();
    const WorldCube& cube = WorldCubes[0];
    const WorldMesh& m = cube.mesh;
    // Only the wall is reflected: the block reaches below the mirror and the floor is the mirror
    // surface itself.
    ASSERT_EQ(m.mirrorPolyCount, 1);
    EXPECT_EQ(m.mirrorTexturedTris, 1);
    // Just the wall's three corners get reflected copies, not all seven vertices of the mesh.
    EXPECT_EQ(m.mirrorVertexCount, 3);
    EXPECT_EQ(cube.highestMirror, 0.0f);
    const WorldPoly& mp = m.mirrorPolys[0];
    EXPECT_EQ(mp.page, 2);
    // Reflected corners are MirrorVertex records, so the Vertex helper would cast them to the
    // wrong type. Corner 2 of the wall is vertex 4.
    const MirrorVertex* top = static_cast<const MirrorVertex*>(mp.vertex[2]);
    // Reflection about y = 0 takes -20 to 20, and the fade is then 20 x 0.5 + 100 = 110.
    EXPECT_EQ(top->position.y, 20.0f);
    EXPECT_EQ(top->fade, 20.0f * 0.5f + 100.0f);
    // The copy points back at the vertex it came from, so it depends on the mesh staying loaded.
    EXPECT_EQ(top->source, &m.vertices[4]);
    // Reflected, the triangle faces the other way.
    EXPECT_NEAR(mp.plane.b, -m.polys[1].plane.b, 1e-6f);

    // Without zones nothing is reflected.
    FreeMirrorPlanes();
    // Building again replaces the earlier reflections and puts the cube's mirror height back to
    // its empty value.
    BuildMirrorPolys();
    EXPECT_EQ(WorldCubes[0].mesh.mirrorPolyCount, 0);
    EXPECT_EQ(WorldCubes[0].highestMirror, NO_MIRROR_HEIGHT);
}

TEST_F(WorldTest, MirrorSurfaceFlagsFollowTheSetting)
{
    WorldFileData world = OneCubeWorld(
        {MakePoly(POLY_QUAD | POLY_MIRROR | POLY_SEMI | POLY_ADDITIVE, 1, {0, 1, 2, 3}, 0),
         MakePoly(POLY_SEMI, 1, {0, 1, 4}, 0)});
    ASSERT_EQ(Load(world), 1);
    const WorldMesh& m = WorldCubes[0].mesh;
    RenderSettings.MirrorFlag = 0;
    UpdateMirrorSurfaceFlags();
    // With reflections off a mirror surface is drawn solid, whatever translucency flags its file
    // gave it.
    EXPECT_EQ(m.polys[0].flags & (POLY_SEMI | POLY_ADDITIVE), 0);
    // The other polygon is translucent but no mirror, so its flag has to survive.
    EXPECT_EQ(m.polys[1].flags & POLY_SEMI, POLY_SEMI);
    RenderSettings.MirrorFlag = 1;
    MirrorParams.MirrorType = 0;
    UpdateMirrorSurfaceFlags();
    // The flags are set from the settings each time and not just cleared, so switching reflections
    // back on brings the translucency back; type 0 blends and type 1 also adds.
    EXPECT_EQ(m.polys[0].flags & (POLY_SEMI | POLY_ADDITIVE), POLY_SEMI);
    MirrorParams.MirrorType = 1;
    UpdateMirrorSurfaceFlags();
    EXPECT_EQ(m.polys[0].flags & (POLY_SEMI | POLY_ADDITIVE), POLY_SEMI | POLY_ADDITIVE);
}

TEST_F(WorldTest, BigCubesHoldEachCubeOnceAndTheBoundsGrow)
{
    WorldFileData world = OneCubeWorld({MakePoly(0, 1, {0, 1, 4}, 0)});
    world.cubes.push_back(world.cubes[0]);
    world.cubes[1].centre = {5000.0f, 0.0f, -300.0f};
    // Cube 1 is named twice. The repeat is dropped and the order of first mention kept, which
    // gives 1, 0.
    world.bigCubes[0].cubes = {1, 0, 1};
    ASSERT_EQ(Load(world), 1);
    ASSERT_EQ(WorldBigCubes[0].cubeCount, 2);
    EXPECT_EQ(WorldBigCubes[0].cubes[0], &WorldCubes[1]);
    EXPECT_EQ(WorldBigCubes[0].cubes[1], &WorldCubes[0]);
    // The bounds reach past each cube's centre by its radius of 80 and a margin of 20000. The
    // lowest x comes from cube 0 and the highest from cube 1.
    EXPECT_EQ(LevelBounds.xMin, 50.0f - 20080.0f);
    EXPECT_EQ(LevelBounds.xMax, 5000.0f + 20080.0f);
    EXPECT_EQ(LevelBounds.zMin, -300.0f - 20080.0f);
    ASSERT_NE(VisibleCubeList, nullptr);
    FreeWorld();
    // Freeing a world that is already gone has to be harmless, since the fixture's TearDown frees
    // once more.
    FreeWorld();
    EXPECT_EQ(WorldCubes, nullptr);
    EXPECT_EQ(WorldCubeCount, 0);
}

namespace
{
// Writes the value low byte first at a byte offset. Going through uint32_t keeps the shifts well
// defined for negative values, so -1 becomes four 0xFF bytes. The four bytes have to lie within
// the vector, as indexing does not check.
void PutI32(std::vector<uint8_t>* bytes, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        (*bytes)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    }
}

// The two-byte form, for the counts, pages and vertex indices: -3 is written as FD FF.
void PutI16(std::vector<uint8_t>* bytes, size_t at, int16_t v)
{
    (*bytes)[at] = static_cast<uint8_t>(v);
    (*bytes)[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
} // namespace

TEST_F(WorldTest, BrokenWorldFilesAreRefusedWhole)
{
    // Two cubes (one environment-mapped polygon), one big cube, one animation of one frame.
    WorldFileData world = OneCubeWorld({MakePoly(POLY_QUAD | POLY_ENV, 1, {0, 1, 2, 3}, 0),
                                        MakePoly(POLY_TEXANIM, 0, {0, 1, 4}, 0)});
    world.cubes.push_back(world.cubes[0]);
    world.bigCubes[0].cubes = {0, 1};
    world.writeAnimCount = true;
    world.anims = {{{3, 0.5f, {}, {}}}};
    world.envColours = {1, 2};
    std::vector<uint8_t> good = EncodeWorldFile(world);
    // The unchanged file has to load first; otherwise the refusals below would prove nothing about
    // the single change in each.
    ASSERT_EQ(LoadWorldFromMemory(good.data(), good.size(), "good.w"), 1);
    FreeWorld();

    // A cube starts with 44 bytes: centre, radius at 12, bounds, polygon count at 40 and vertex
    // count at 42. Then come its polygons of 60 bytes and vertices of 24, so cube 0 has its
    // polygons at 48 and its vertices at 168, and cube 1 starts at 288.
    const size_t cube = 4, polys = cube + 44, verts = polys + 2 * 60;
    const size_t cube2 = verts + 5 * 24;
    // Both cubes are the same size, 284 bytes, so the big cubes start at 4 + 2 x 284 = 572.
    const size_t big = cube + 2 * (cube2 - cube);
    // A count of 4 bytes, one 20-byte big-cube header ending in its list length, and two cube
    // numbers put the animation count at 604.
    const size_t anims = big + 4 + 20 + 2 * 4;
    const size_t frame = anims + 8;
    // One 40-byte frame and two environment colours end the file at 660 bytes. If the format
    // changes, this stops the test before the offsets below hit the wrong fields.
    ASSERT_EQ(frame + 40 + 8, good.size());
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto Mutated = [&](const char* what, auto change)
    {
        // Each case starts from a fresh copy, so no change carries over into the next.
        std::vector<uint8_t> b = good;
        change(&b);
        cases.push_back({what, b});
    };
    Mutated("negative cube count", [&](auto* b) { PutI32(b, 0, -1); });
    Mutated("huge cube count", [&](auto* b) { PutI32(b, 0, 0x7FFFFFFF); });
    Mutated("negative polygon count", [&](auto* b) { PutI16(b, cube + 40, -3); });
    Mutated("huge vertex count", [&](auto* b) { PutI16(b, cube + 42, 32767); });
    Mutated("page past the table", [&](auto* b) { PutI16(b, polys + 2, 327); });
    Mutated("page below -1", [&](auto* b) { PutI16(b, polys + 2, -2); });
    // The second polygon is the animated one, so its page is an animation index and the limit is
    // the table's 16 entries, not the page count.
    Mutated("animation index past 15", [&](auto* b) { PutI16(b, polys + 60 + 2, 16); });
    // The fourth corner index; the cube has vertices 0 to 4, so 5 is the first one out of range.
    Mutated("vertex index past the list", [&](auto* b) { PutI16(b, polys + 4 + 6, 5); });
    Mutated("negative vertex index", [&](auto* b) { PutI16(b, polys + 4, -1); });
    Mutated("not a finite vertex", [&](auto* b) { PutI32(b, verts, 0x7FC00000); });
    Mutated("not a finite radius", [&](auto* b) { PutI32(b, cube + 12, 0x7F800000); });
    Mutated("negative big-cube count", [&](auto* b) { PutI32(b, big, -1); });
    // 2^30 big cubes of 20 bytes come to 5 x 2^32, which is 0 in 32 bits, so the size check has to
    // use wider arithmetic.
    Mutated("huge big-cube count", [&](auto* b) { PutI32(b, big, 1 << 30); });
    // The first entry of the list; only cubes 0 and 1 exist.
    Mutated("big cube names no cube", [&](auto* b) { PutI32(b, big + 24, 2); });
    Mutated("huge big-cube list", [&](auto* b) { PutI32(b, big + 20, 1 << 29); });
    Mutated("seventeen animations", [&](auto* b) { PutI32(b, anims, 17); });
    Mutated("negative animation count", [&](auto* b) { PutI32(b, anims, -1); });
    Mutated("no frames", [&](auto* b) { PutI32(b, anims + 4, 0); });
    Mutated("huge frame count", [&](auto* b) { PutI32(b, anims + 4, 1 << 28); });
    Mutated("frame page past the table", [&](auto* b) { PutI32(b, frame, 400); });
    // Cut short anywhere, the file is refused: even right after the big cubes, since the
    // environment colours are then missing.
    for (size_t size = 0; size < good.size(); ++size)
    {
        cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + size)});
    }
    for (const Case& c : cases)
    {
        // Boxes add up over the cases, so each one is measured from its own starting count.
        int before = NewBoxes();
        EXPECT_EQ(LoadWorldFromMemory(c.bytes.data(), c.bytes.size(), "bad.w"), 0)
            << c.what << " " << c.bytes.size();
        EXPECT_GT(NewBoxes(), before) << c.what;
        // A refusal leaves no partly built world: the pointer and all counts have to be as empty
        // as before any load.
        EXPECT_EQ(WorldCubes, nullptr);
        EXPECT_EQ(WorldCubeCount, 0);
        EXPECT_EQ(WorldBigCubeCount, 0);
        EXPECT_EQ(TextureAnimCount, 0);
        FreeWorld();
    }
}

// The visible-cube list is counted in 16 bits: a world with more cubes than that is refused
// however well it fits its file.
TEST_F(WorldTest, MoreCubesThanTheVisibleListCanCountAreRefused)
{
    // Tries both sides of the limit: the full count has to load and one more has to be refused.
    for (int32_t count : {WORLD_MAX_CUBES, WORLD_MAX_CUBES + 1})
    {
        WorldFileData world{};
        world.writeAnimCount = false;
        // The cubes are empty, without polygons or vertices, so nothing but their number can cause
        // a refusal.
        world.cubes.resize(static_cast<size_t>(count));
        WorldFileBigCube big{};
        for (int32_t i = 0; i < count; ++i)
        {
            big.cubes.push_back(i);
        }
        world.bigCubes.push_back(big);
        std::vector<uint8_t> bytes = EncodeWorldFile(world);
        int before = NewBoxes();
        EXPECT_EQ(LoadWorldFromMemory(bytes.data(), bytes.size(), "many.w"),
                  count <= WORLD_MAX_CUBES ? 1 : 0)
            << count;
        // A box appears exactly when the world is refused.
        EXPECT_EQ(NewBoxes() > before, count > WORLD_MAX_CUBES) << count;
        FreeWorld();
    }
}

TEST_F(WorldTest, AFileWithoutBigCubesSaysSo)
{
    WorldFileData world = OneCubeWorld({MakePoly(0, 1, {0, 1, 4}, 0)});
    std::vector<uint8_t> bytes = EncodeWorldFile(world);
    // Cuts off the whole big-cube part, 28 bytes: its count, one 20-byte header and one cube
    // number. Nothing follows it, as this world writes no animations.
    bytes.resize(bytes.size() - 4 - 20 - 4);
    ASSERT_EQ(LoadWorldFromMemory(bytes.data(), bytes.size(), "short.w"), 0);
    // This refusal also asks the program to quit, unlike the missing file in the next test.
    EXPECT_EQ(QuitRequested, 1);
    EXPECT_GT(NewBoxes(), 0);
}

TEST_F(WorldTest, AMissingFileIsReported)
{
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    EXPECT_EQ(LoadWorld("levels\\Street1\\nothing.w"), 0);
    EXPECT_GT(NewBoxes(), 0);
    EXPECT_EQ(QuitRequested, 0);
}
