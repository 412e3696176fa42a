// Lights: the per-type light maths with set and add, square-shadow marks, flicker, baking into
// the world at load, the light file reader's limits, and the built-in levels' lamps.
#include "level/instances.h"
#include "level/level_list.h"
#include "race/race_clock.h"
#include "scene/lights.h"
#include "scene/models.h"
#include "sound/sound.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
#include "tools/databuild/light_files.h"
#include "world_fixture.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

namespace
{
class LightsTest : public WorldTest
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        WorldTest::SetUp();
        saved.Keep(LightTable);
        saved.Keep(WorldLightList);
        saved.Keep(ObjectLightList);
        saved.Keep(ActiveLightList);
        saved.Keep(LightCount);
        saved.Keep(ShadowBoxLevel);
        saved.Keep(FrameTime);
        ClearLightFlags();
        RenderSettings.LightFlag = 1;
        ShadowBoxLevel = -96;
    }

    void TearDown() override
    {
        saved.Restore();
        WorldTest::TearDown();
    }

    static Light* MakeLight(int type, uint8_t flags, Vector at, float reach, int r, int g, int b,
                            float cone = 90.0f)
    {
        Light* l = AllocLight();
        EXPECT_NE(l, nullptr);
        *l = Light{};
        l->x = at.x;
        l->y = at.y;
        l->z = at.z;
        l->reach = reach;
        SetMatrix(&l->orientation, 1, 0, 0, 0, 0, 1, 0, 1, 0); // look straight down
        l->cone = cone;
        l->r = r;
        l->g = g;
        l->b = b;
        l->type = static_cast<uint8_t>(type);
        l->flags = flags;
        SetLightBounds(l);
        return l;
    }

    static std::vector<uint8_t> FileOf(const std::vector<LightFileEntry>& lights)
    {
        return EncodeLightFile(lights);
    }

    static LightFileEntry Entry(int type, uint8_t flags, Vector at, float reach, float r)
    {
        LightFileEntry e{};
        e.position = at;
        e.reach = reach;
        e.right = {1, 0, 0};
        e.up = {0, 0, 1};
        e.look = {0, 1, 0};
        e.cone = 90.0f;
        e.r = r;
        e.type = static_cast<uint8_t>(type);
        e.flags = flags;
        e.speed = 4;
        return e;
    }

    int LoadBytes(const std::vector<uint8_t>& bytes)
    {
        return LoadLightsFromMemory(bytes.data(), bytes.size(), "test.lit");
    }

    static int TakenSlots()
    {
        int n = 0;
        for (const Light& l : LightTable)
        {
            n += l.flags != 0;
        }
        return n;
    }
};

// One cube holding a row of upward-facing vertices along x at y = 0.
WorldFileData RowWorld(std::initializer_list<float> xs)
{
    WorldFileData world{};
    WorldFileCube cube{};
    cube.centre = {0, 0, 0};
    cube.radius = 2000;
    const float b[6] = {-2000, 2000, -10, 10, -10, 10};
    std::copy(b, b + 6, cube.bounds);
    for (float x : xs)
    {
        cube.vertices.push_back({{x, 0, 0}, {0, -1, 0}});
    }
    WorldFilePoly p{};
    p.page = 0;
    p.index[0] = 0;
    p.index[1] = 1;
    p.index[2] = 2;
    for (uint32_t& c : p.colour)
    {
        c = 0xFF102030u;
    }
    cube.polys.push_back(p);
    world.cubes.push_back(cube);
    world.bigCubes.push_back({{0, 0, 0}, 2000, {0}});
    return world;
}
} // namespace

// Each type reaching a vertex 300 below it and one 400 to the side, set by the first light and
// added by the second: intensity k = nearest(256 I), contribution floor(k c / 256).
TEST_F(LightsTest, EachTypeLightsWorldVerticesBySetThenAdd)
{
    // Vertices at x = 0, 400, 3000 (the last out of reach); the light 300 above x = 0.
    ASSERT_EQ(Load(RowWorld({0, 400, 3000})), 1);
    WorldCube* cube = &WorldCubes[0];
    const Vector above = {0, -300, 0};
    const float reach = 1000;
    // At the side vertex: dist 500, falloff 0.75; cos from straight down 0.6; facing 300 / 500.
    const struct Case
    {
        const char* name;
        int type;
        float cone;
        int32_t below, side; // light r at the vertex under the light and at the side one
    } cases[] = {
        {"omni", LIGHT_TYPE_OMNI, 90, 233, 192},             // 0.91 and 0.75
        {"omni normal", LIGHT_TYPE_OMNI_NORMAL, 90, 233, 115}, // x 300 / 500 = 0.45
        {"spot", LIGHT_TYPE_SPOT, 90, 233, 38},              // S = 1 - 0.4 x 2 = 0.2
        {"spot normal", LIGHT_TYPE_SPOT_NORMAL, 90, 233, 23}, // 0.75 x 0.2 x 0.6 = 0.09
        {"narrow spot", LIGHT_TYPE_SPOT, 60, 233, 0},        // S = 1 - 0.4 x 3 < 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLightFlags();
        MakeLight(c.type, LIGHT_FLAG_WORLD, above, reach, 256, 0, -256, c.cone);
        UpdateLights();
        ASSERT_EQ(WorldLightList.count, 1);
        // Stale light from an earlier pass is overwritten in set mode, even out of reach.
        cube->mesh.vertices[2].lightR = 77;
        ASSERT_EQ(LightWorldCube(cube), 1);
        const WorldVertex* v = cube->mesh.vertices;
        EXPECT_EQ(v[0].lightR, c.below);
        EXPECT_EQ(v[0].lightB, -c.below);
        EXPECT_EQ(v[1].lightR, c.side);
        EXPECT_EQ(v[2].lightR, 0);

        // A second, identical light adds the same again; the unreached vertex stays as set.
        MakeLight(c.type, LIGHT_FLAG_WORLD, above, reach, 256, 0, -256, c.cone);
        UpdateLights();
        ASSERT_EQ(LightWorldCube(cube), 2);
        EXPECT_EQ(v[0].lightR, 2 * c.below);
        EXPECT_EQ(v[1].lightR, 2 * c.side);
        EXPECT_EQ(v[2].lightR, 0);
    }
}

TEST_F(LightsTest, ALookThatIsNotUnitLengthGivesBoundedLight)
{
    // A damaged file's direction scaled by 1000 under a cone of 0 would push the intensity past
    // anything a 32-bit colour holds; it is bounded at 16 times full light instead.
    ASSERT_EQ(Load(RowWorld({0, 400, 3000})), 1);
    Light* spot = MakeLight(LIGHT_TYPE_SPOT, LIGHT_FLAG_WORLD, {0, -300, 0}, 1000, 256, 0, 0, 0);
    SetMatrix(&spot->orientation, 1, 0, 0, 0, 0, 1, 0, 1000, 0);
    UpdateLights();
    ASSERT_EQ(LightWorldCube(&WorldCubes[0]), 1);
    EXPECT_EQ(WorldCubes[0].mesh.vertices[0].lightR, 16 * 256);
}

TEST_F(LightsTest, FallOffEndsAtTheReachAndNegativeLightIsFloored)
{
    ASSERT_EQ(Load(RowWorld({0, 500, 999, 1000, 1500})), 1);
    MakeLight(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD, {0, 0, 0}, 1000, 256, -1, 3);
    UpdateLights();
    ASSERT_EQ(LightWorldCube(&WorldCubes[0]), 1);
    const WorldVertex* v = WorldCubes[0].mesh.vertices;
    const int32_t expected[] = {256, 192, 1, 0, 0};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(v[i].lightR, expected[i]) << i;
    }
    // k = 192: floor(-192 / 256) = -1; floor(3 x 192 / 256) = 2.
    EXPECT_EQ(v[1].lightG, -1);
    EXPECT_EQ(v[1].lightB, 2);
    EXPECT_EQ(v[3].lightG, 0);
}

TEST_F(LightsTest, ReachTestsDropCubesOutsideTheBoxSphereOrCone)
{
    ASSERT_EQ(Load(RowWorld({0, 400, 800})), 1);
    WorldCube* cube = &WorldCubes[0];
    cube->radius = 100;
    // Far beside the cube: its box misses.
    MakeLight(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD, {5000, 0, 0}, 1000, 256, 0, 0);
    // A spot looking down from far above: the widened cone misses a cube well off its axis.
    Light* spot = MakeLight(LIGHT_TYPE_SPOT, LIGHT_FLAG_WORLD, {0, -800, 0}, 1000, 256, 0, 0, 1);
    cube->centreX = 700;
    cube->centreY = 0;
    UpdateLights();
    EXPECT_EQ(LightWorldCube(cube), 0);
    // On its axis the spot passes.
    cube->centreX = 0;
    EXPECT_EQ(LightWorldCube(cube), 1);
    // A zero cone never divides: only what lies on the axis itself is lit.
    spot->cone = 0;
    UpdateLights();
    EXPECT_EQ(LightWorldCube(cube), 1);
    EXPECT_GT(cube->mesh.vertices[0].lightR, 0);
    EXPECT_EQ(cube->mesh.vertices[1].lightR, 0);
    // With the light setting off nothing is applied or collected.
    RenderSettings.LightFlag = 0;
    EXPECT_EQ(LightWorldCube(cube), 0);
    const float box[6] = {-10, 10, -10, 10, -10, 10};
    Vector p = {0, 0, 0};
    EXPECT_EQ(CollectObjectLights(&p, box, 10), 0);
}

// A spot 800 above the floor looking down with a cone of 20: its pool on the floor ends about
// 412 from the axis. A cube or a model whose centre lies past that edge but whose side lies in
// the pool must still take the light, or the pool is cut off square at the cube's edge.
TEST_F(LightsTest, SpotPoolsReachIntoCubesAndModelsWhoseCentreLiesOutsideTheCone)
{
    // Floor vertices at 300 (inside the pool) and 600 (outside it).
    ASSERT_EQ(Load(RowWorld({300, 600, 3000})), 1);
    WorldCube* cube = &WorldCubes[0];
    MakeLight(LIGHT_TYPE_SPOT, LIGHT_FLAG_WORLD | LIGHT_FLAG_OBJECTS, {0, -800, 0}, 2000, 256, 0, 0, 20);
    UpdateLights();
    const struct Case
    {
        const char* what;
        float centreX, radius;
        bool reached;
    } cases[] = {
        {"centred on the axis", 0, 700, true},
        {"centre past the pool's edge, its near side in the pool", 600, 350, true},
        {"centre far past the edge, the whole sphere outside the pool", 900, 150, false},
        {"wholly outside even a wide sphere's reach into the cone", 1500, 300, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cube->centreX = c.centreX;
        cube->centreY = 0;
        cube->radius = c.radius;
        cube->mesh.vertices[0].lightR = cube->mesh.vertices[1].lightR = 77;
        ASSERT_EQ(LightWorldCube(cube), c.reached ? 1 : 0);
        if (c.reached)
        {
            EXPECT_GT(cube->mesh.vertices[0].lightR, 0) << "in the pool";
            EXPECT_EQ(cube->mesh.vertices[1].lightR, 0) << "outside the pool";
        }
        const Vector centre = {c.centreX, 0, 0};
        const float box[6] = {c.centreX - c.radius, c.centreX + c.radius, -c.radius, c.radius, -c.radius, c.radius};
        EXPECT_EQ(CollectObjectLights(&centre, box, c.radius), c.reached ? 1 : 0) << "a model";
    }
}

// A narrow spot at the model's centre shines along world +x; the model is turned every way. The
// vertex standing on the world +x side is lit and the rest stay dark, per frame and when baked.
TEST_F(LightsTest, SpotDirectionsTurnIntoTheFrameOfATurnedModel)
{
    saved.Keep(InstanceTable);
    saved.Keep(InstanceModelTable);
    // One vertex 200 out along each model axis: +x, -x, +y, -y, +z, -z.
    const Vector axes[6] = {{200, 0, 0}, {-200, 0, 0}, {0, 200, 0}, {0, -200, 0}, {0, 0, 200}, {0, 0, -200}};
    ModelVertex verts[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        verts[i].position = axes[i];
        verts[i].normal = {0, -1, 0};
    }
    ModelPoly polys[2] = {};
    for (int k = 0; k < 3; ++k)
    {
        polys[0].vertex[k] = &verts[2 * k];
        polys[1].vertex[k] = &verts[2 * k + 1];
    }
    polys[0].vertex[3] = polys[0].vertex[0];
    polys[1].vertex[3] = polys[1].vertex[0];
    InstanceModel im{};
    im.LodCount = 1;
    im.Models[0].polyCount = 2;
    im.Models[0].polys = polys;
    im.Models[0].vertexCount = 6;
    im.Models[0].vertices = verts;
    const Vector at = {1000, -50, 500};
    const struct Case
    {
        const char* what;
        float m[9]; // right, up, look in world terms
        int lit;    // the model vertex that stands on the world +x side
    } cases[] = {
        {"unturned", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0},
        {"a quarter about y", {0, 0, -1, 0, 1, 0, 1, 0, 0}, 4},
        {"half about y", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, 1},
        {"on its side", {0, -1, 0, 1, 0, 0, 0, 0, 1}, 2},
        {"upside down and a quarter round", {0, 0, 1, 0, -1, 0, 1, 0, 0}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Matrix turned;
        SetMatrix(&turned, c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.m[6], c.m[7], c.m[8]);
        // Per frame, as a car or a prop under a flickering lamp is lit.
        ClearLightFlags();
        Light* spot = MakeLight(LIGHT_TYPE_SPOT, LIGHT_FLAG_OBJECTS, at, 1000, 256, 0, 0, 10);
        SetMatrix(&spot->orientation, 0, 0, 1, 0, 1, 0, 1, 0, 0); // look along world +x
        UpdateLights();
        const float box[6] = {at.x - 200, at.x + 200, at.y - 200, at.y + 200, at.z - 200, at.z + 200};
        ASSERT_EQ(CollectObjectLights(&at, box, 200), 1);
        LightModel(&im.Models[0], &at, &turned);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(verts[i].lightR > 0, i == c.lit) << "vertex " << i << " per frame";
        }
        // Baked at load into a prop's own colours.
        PolyColours colours[2] = {};
        for (PolyColours& row : colours)
        {
            for (uint32_t& col : row.colour)
            {
                col = 0xFF000000u;
            }
        }
        InstanceModelTable = {&im, 1};
        InstanceTable.Count = 1;
        LevelInstance& in = InstanceTable.Instances[0];
        in = LevelInstance{};
        in.Position = at;
        in.Orientation = turned;
        std::copy(box, box + 6, in.Bounds);
        in.Colours[0] = colours;
        BakeInstanceLight(spot);
        for (int i = 0; i < 6; ++i)
        {
            uint32_t col = colours[i % 2].colour[i / 2];
            EXPECT_EQ(((col >> 16) & 0xFF) > 0, i == c.lit) << "vertex " << i << " baked";
        }
    }
}

TEST_F(LightsTest, SquareShadowsDarkenAModelOnceAndMarkWhatTheyDarkened)
{
    ModelVertex verts[4] = {};
    const Vector at[4] = {{0, 0, 0}, {150, 0, 0}, {300, 0, 0}, {1000, 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        verts[i].position = at[i];
        verts[i].normal = {0, -1, 0};
        verts[i].lightR = 55;
        verts[i].outcode = 1; // left from an earlier draw
    }
    Model model{};
    model.vertexCount = 4;
    model.vertices = verts;
    // Two boxes of half size 200 along x: one round x = 0, one round x = 200.
    Light* a = MakeLight(LIGHT_TYPE_SQUARE_SHADOW, LIGHT_FLAG_OBJECTS, {0, 0, 0}, 2000, 200, 50, 50);
    Light* b =
        MakeLight(LIGHT_TYPE_SQUARE_SHADOW, LIGHT_FLAG_OBJECTS, {200, 0, 0}, 2000, 200, 50, 50);
    SetIdentityMatrix(&a->orientation);
    SetIdentityMatrix(&b->orientation);
    UpdateLights();
    const float box[6] = {-10, 1010, -10, 10, -10, 10};
    Vector centre = {500, 0, 0};
    ASSERT_EQ(CollectObjectLights(&centre, box, 600), 2);
    EXPECT_EQ(ShadowInsideFlags[0], 0);
    Matrix identity;
    SetIdentityMatrix(&identity);
    Vector origin = {0, 0, 0};
    LightModel(&model, &origin, &identity);
    // Inside one or both boxes: darkened once; outside both: set to 0 and unmarked.
    const int32_t expected[4] = {-96, -96, -96, 0};
    const uint32_t marks[4] = {1, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(verts[i].lightR, expected[i]) << i;
        EXPECT_EQ(verts[i].lightG, expected[i]) << i;
        EXPECT_EQ(verts[i].outcode, marks[i]) << i;
    }

    // A small sphere wholly inside the first box is darkened whole, without testing vertices.
    Vector inside = {0, 0, 0};
    const float smallBox[6] = {-5, 5, -5, 5, -5, 5};
    ASSERT_EQ(CollectObjectLights(&inside, smallBox, 5), 2);
    EXPECT_EQ(ShadowInsideFlags[0], 1);
    EXPECT_EQ(ShadowInsideFlags[1], 0);
    LightModel(&model, &origin, &identity);
    EXPECT_EQ(verts[3].lightR, -96);

    // A part lit by distance takes the first box it stands in, strictly inside, once.
    ActiveLightList.count = 2;
    LightModelByDistance(&model, &inside);
    for (const ModelVertex& v : verts)
    {
        EXPECT_EQ(v.lightB, -96);
    }
}

TEST_F(LightsTest, ModelLightsTurnIntoTheModelsFrame)
{
    ModelVertex v = {};
    v.position = {0, 0, 300}; // 300 along the model's look axis
    v.normal = {0, 0, 1};
    Model model{};
    model.vertexCount = 1;
    model.vertices = &v;
    MakeLight(LIGHT_TYPE_OMNI_NORMAL, LIGHT_FLAG_OBJECTS, {0, 0, 0}, 1000, 256, 256, 256);
    UpdateLights();
    // The model stands 300 below the light, turned so its look axis points up the world y.
    Matrix turned;
    SetMatrix(&turned, 1, 0, 0, 0, 0, 1, 0, -1, 0);
    Vector position = {0, 600, 0};
    const float box[6] = {-400, 400, 200, 1000, -400, 400};
    ASSERT_EQ(CollectObjectLights(&position, box, 400), 1);
    LightModel(&model, &position, &turned);
    // The vertex is at world (0, 300, 0), 300 from the light, its normal facing it.
    EXPECT_EQ(v.lightR, 233);
}

TEST_F(LightsTest, FlickerTogglesAtItsSpeedAndNeverInAZeroFrame)
{
    saved.Keep(NoSound);
    NoSound = 1;
    Light* fast = MakeLight(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD | LIGHT_FLAG_FLICKER, {0, 0, 0}, 10,
                            1, 1, 1);
    fast->speed = 1;
    Light* still = MakeLight(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD | LIGHT_FLAG_FLICKER, {0, 0, 0}, 10,
                             1, 1, 1);
    still->speed = 0;
    Light* dark = MakeLight(LIGHT_TYPE_OMNI, LIGHT_FLAG_FLICKER, {0, 0, 0}, 10, 1, 1, 1);
    dark->speed = 1;
    FrameTime = 0.0f;
    UpdateLights();
    EXPECT_EQ(fast->flags & LIGHT_FLAG_OFF, 0);
    EXPECT_EQ(LightCount, 3);
    EXPECT_EQ(WorldLightList.count, 2);
    FrameTime = 0.001f;
    for (int frame = 1; frame <= 4; ++frame)
    {
        UpdateLights();
        bool off = frame % 2 == 1;
        EXPECT_EQ((fast->flags & LIGHT_FLAG_OFF) != 0, off) << frame;
        // A dark light is in no list; a speed of 0 never toggles.
        EXPECT_EQ(WorldLightList.count, off ? 1 : 2) << frame;
        EXPECT_EQ(still->flags & LIGHT_FLAG_OFF, 0);
        // Neither world nor objects: it keeps its slot and toggles, lighting nothing.
        EXPECT_EQ((dark->flags & LIGHT_FLAG_OFF) != 0, off);
        EXPECT_EQ(ObjectLightList.count, 0);
    }
    // With lights off nothing is updated.
    RenderSettings.LightFlag = 0;
    uint8_t before = fast->flags;
    UpdateLights();
    EXPECT_EQ(fast->flags, before);
}

TEST_F(LightsTest, LoadBakesStaticWorldLightsAndKeepsTheRest)
{
    ASSERT_EQ(Load(RowWorld({0, 600, 1000})), 1);
    const uint32_t before = WorldCubes[0].mesh.polys[0].colour[0];
    std::vector<LightFileEntry> lights = {
        Entry(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD, {0, 0, 0}, 1000, 256),          // baked, freed
        Entry(LIGHT_TYPE_OMNI, LIGHT_FLAG_OBJECTS, {0, 0, 0}, 1000, 256),        // kept
        Entry(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD | LIGHT_FLAG_FLICKER, {0, 0, 0}, 1000, 256),
        Entry(LIGHT_TYPE_SQUARE_SHADOW, LIGHT_FLAG_OBJECTS | LIGHT_FLAG_FLICKER, {0, 0, 0}, 1000,
              100),
        Entry(LIGHT_TYPE_OMNI, 0, {0, 0, 0}, 1000, 256), // flags 0: no light
    };
    ASSERT_EQ(LoadBytes(FileOf(lights)), 1);
    EXPECT_EQ(NewBoxes(), 0);
    // The world light added up to 256 to red, clamped; nothing at its reach.
    const WorldPoly& p = WorldCubes[0].mesh.polys[0];
    EXPECT_EQ((p.colour[0] >> 16) & 0xFF, 0xFFu);
    EXPECT_EQ((p.colour[1] >> 16) & 0xFF, 0x10u + 164u); // k = 164 at 600
    EXPECT_EQ(p.colour[2], before);
    EXPECT_EQ(p.colour[0] & 0xFF00FFFFu, before & 0xFF00FFFFu);
    // Left in the table: the objects light, the flickering one (its flags intact) and the
    // shadow box, which no longer flickers.
    // (The baked light's slot was free again for the next record.)
    EXPECT_EQ(TakenSlots(), 3);
    EXPECT_EQ(LightTable[0].flags, LIGHT_FLAG_OBJECTS);
    EXPECT_EQ(LightTable[0].r, 256);
    EXPECT_EQ(LightTable[1].flags, LIGHT_FLAG_WORLD | LIGHT_FLAG_FLICKER);
    EXPECT_EQ(LightTable[2].flags, LIGHT_FLAG_OBJECTS);
    EXPECT_EQ(LightTable[2].type, LIGHT_TYPE_SQUARE_SHADOW);
}

TEST_F(LightsTest, AFullTableIgnoresTheRestAndCountZeroLoadsNothing)
{
    std::vector<LightFileEntry> many(300, Entry(LIGHT_TYPE_OMNI, LIGHT_FLAG_OBJECTS, {0, 0, 0},
                                                100, 10));
    ASSERT_EQ(LoadBytes(FileOf(many)), 1);
    EXPECT_EQ(TakenSlots(), LIGHT_TABLE_SIZE);
    EXPECT_EQ(AllocLight(), nullptr);
    ClearLightFlags();
    ASSERT_EQ(LoadBytes(FileOf({})), 1);
    EXPECT_EQ(TakenSlots(), 0);
    // No file: no lamps and no message, and nothing is written.
    PlatformSetDataRoot(::testing::TempDir().c_str());
    PlatformClearPathCache();
    EXPECT_EQ(LoadLights("levels\\nowhere\\nowhere.lit"), 0);
    EXPECT_EQ(NewBoxes(), 0);
    EXPECT_EQ(TakenSlots(), 0);
}

TEST_F(LightsTest, DamagedFilesAreRefusedWholeWithAMessage)
{
    std::vector<uint8_t> good =
        FileOf({Entry(LIGHT_TYPE_OMNI, LIGHT_FLAG_OBJECTS, {0, 0, 0}, 100, 10),
                Entry(LIGHT_TYPE_SPOT, LIGHT_FLAG_OBJECTS, {0, 0, 0}, 100, 10)});
    auto patch = [&good](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<long>(at));
        return f;
    };
    const size_t second = 4 + LIGHT_FILE_RECORD_SIZE;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short count", {1, 0}},
        {"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"count past the records", patch(0, {3, 0, 0, 0})},
        {"huge count", patch(0, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"type above square shadow", patch(second + 69, {5})},
        {"NaN reach", patch(second + 12, {0, 0, 0xC0, 0x7F})},
        {"infinite position", patch(4, {0, 0, 0x80, 0x7F})},
        {"colour past any lamp", patch(second + 56, {0, 0, 0x80, 0x4F})}, // 4.3e9
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLightFlags();
        int boxes = NewBoxes();
        EXPECT_EQ(LoadBytes(c.bytes), 0);
        EXPECT_GT(NewBoxes(), boxes);
        EXPECT_EQ(TakenSlots(), 0);
    }
}

// The built-in levels' light files load, light the road they stand over, and between them use
// every type and flag.
TEST_F(LightsTest, BuiltInLevelsUseEveryLightTypeAndFlag)
{
    std::set<int> types;
    int flagsSeen = 0;
    bool worldOnly = false, objectsOnly = false, both = false;
    int lampLevels = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        std::string dir = LevelInfoTable[level].Directory;
        std::ifstream in(BuilderDataRoot() / "levels" / dir / (dir + ".lit"), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 4u) << dir;
        ClearLightFlags();
        ASSERT_EQ(LoadBytes(bytes), 1) << dir;
        uint32_t count = bytes[0] | bytes[1] << 8;
        lampLevels += count > 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* r = bytes.data() + 4 + i * LIGHT_FILE_RECORD_SIZE;
            uint8_t flags = r[68];
            types.insert(r[69]);
            flagsSeen |= flags;
            int kind = flags & (LIGHT_FLAG_WORLD | LIGHT_FLAG_OBJECTS);
            worldOnly |= kind == LIGHT_FLAG_WORLD;
            objectsOnly |= kind == LIGHT_FLAG_OBJECTS;
            both |= kind == (LIGHT_FLAG_WORLD | LIGHT_FLAG_OBJECTS);
            if (r[69] != LIGHT_TYPE_SQUARE_SHADOW && (flags & LIGHT_FLAG_FLICKER))
            {
                EXPECT_GT(r[70], 0) << dir << " flickers with speed 0";
            }
        }
    }
    EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(flagsSeen, LIGHT_FLAG_WORLD | LIGHT_FLAG_OBJECTS | LIGHT_FLAG_OFF | LIGHT_FLAG_FLICKER);
    EXPECT_TRUE(worldOnly && objectsOnly && both);
    EXPECT_EQ(lampLevels, 14); // the race tracks
}

// Static lights reach the instances' own colours in each instance's frame; instances that keep
// their fixed colours, or hide over mirrors, are left alone; the world lights reaching an
// instance are collected for its model.
TEST_F(LightsTest, ObjectLightsBakeIntoInstanceColoursInTheirFrame)
{
    saved.Keep(InstanceTable);
    saved.Keep(InstanceModelTable);
    ModelVertex verts[3] = {};
    const Vector at[3] = {{0, 0, 0}, {0, 0, 800}, {800, 0, 0}};
    for (int i = 0; i < 3; ++i)
    {
        verts[i].position = at[i];
        verts[i].normal = {0, -1, 0};
    }
    ModelPoly poly{};
    poly.vertex[0] = &verts[0];
    poly.vertex[1] = &verts[1];
    poly.vertex[2] = &verts[2];
    poly.vertex[3] = &verts[0];
    InstanceModel im{};
    im.LodCount = 1;
    im.Models[0].polyCount = 1;
    im.Models[0].polys = &poly;
    im.Models[0].vertexCount = 3;
    im.Models[0].vertices = verts;
    InstanceModelTable.Models = &im;
    InstanceModelTable.Count = 1;
    PolyColours colours[3] = {};
    InstanceTable.Count = 3;
    const uint8_t flags[3] = {0, INSTANCE_NO_FIXED_LIGHTS, INSTANCE_MIRROR_HIDE};
    for (int i = 0; i < 3; ++i)
    {
        LevelInstance& in = InstanceTable.Instances[i];
        in = LevelInstance{};
        in.Model = 0;
        in.Flags = flags[i];
        in.Position = {1000, 0, 0};
        // Turned a quarter about y: the model's z axis lies along world -x.
        SetMatrix(&in.Orientation, 0, 0, 1, 0, 1, 0, -1, 0, 0);
        const float b[6] = {200, 1000, -10, 10, -10, 800};
        std::copy(b, b + 6, in.Bounds);
        for (uint32_t& c : colours[i].colour)
        {
            c = 0xFF101010u;
        }
        in.Colours[0] = &colours[i];
    }
    // The model's vertex 1 stands at world (200, 0, 0): the light is right on it.
    std::vector<LightFileEntry> lights = {
        Entry(LIGHT_TYPE_OMNI, LIGHT_FLAG_OBJECTS, {200, 0, 0}, 1000, 256),
        Entry(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD, {200, 0, 0}, 1000, 256), // world only: not here
    };
    ASSERT_EQ(LoadBytes(FileOf(lights)), 1);
    EXPECT_EQ((colours[0].colour[1] >> 16) & 0xFF, 0xFFu);
    EXPECT_EQ((colours[0].colour[0] >> 16) & 0xFF, 0x10u + 92u); // 800 away: k = 92
    EXPECT_EQ(colours[0].colour[1] & 0xFF00FFFFu, 0xFF001010u);
    for (int i = 1; i < 3; ++i)
    {
        for (uint32_t c : colours[i].colour)
        {
            EXPECT_EQ(c, 0xFF101010u) << i;
        }
    }
    // Per frame: a flickering world light reaching the instance is collected for it.
    ClearLightFlags();
    MakeLight(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD, {600, 0, 400}, 500, 10, 10, 10);
    MakeLight(LIGHT_TYPE_OMNI, LIGHT_FLAG_WORLD, {5000, 0, 0}, 500, 10, 10, 10);
    UpdateLights();
    EXPECT_EQ(CollectInstanceLights(&InstanceTable.Instances[0], 600), 1);
    EXPECT_EQ(ActiveLightList.lights[0], &LightTable[0]);
}
