// The built-in levels drawn by the OpenGL device from the builder's files: a screenshot of every
// level from its start and from high above, and probe pixels on one level for road, wall, sky,
// fog towards the far clip, the reflection on a shiny floor and the pool of light under a lamp.
#include "level/instances.h"
#include "level/level_load.h"
#include "level/triggers.h"
#include "platform/draw_device.h"
#include "platform/random.h"
#include "platform/window.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "render/screen_projection.h"
#include "render/texture_fixture.h"
#include "shell/settings.h"
#include "support/builder_data.h"
#include "support/game_process.h"
#include "support/level_scene.h"
#include "support/pixel_checks.h"
#include "support/png_writer.h"
#include "support/saved_globals.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/trigger_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
// Hall2: polished floors, lamps, sky above its exhibit walls.
constexpr int PROBE_LEVEL = 2;

int Difference(uint32_t a, uint32_t b)
{
    PixelRgb x = SplitPixel(a), y = SplitPixel(b);
    return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
}

class WorldPixelTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    std::vector<uint32_t> screen = std::vector<uint32_t>(WIDTH * HEIGHT);
    bool open = false;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        saved.Keep(RenderSettings);
        saved.Keep(LevelSettings);
        saved.Keep(CurrentGame);
        saved.Keep(DisplayState);
        saved.Keep(MirrorParams);
        saved.Keep(LogFileName);
        saved.Keep(FrameTime);
        saved.Keep(ShadowBoxLevel);
        saved.KeepDataRoot();
        KeepTexturePages(&saved);
        // Flickering lamps draw from the visual generator: the same start gives the same
        // picture whatever ran before.
        saved.KeepRandomStates();
        SeedVisualRandom(1);
        LogFileName = nullptr;
        PlatformSetDataRoot(BuilderDataRoot().c_str());
        PlatformClearPathCache();
        saved.Keep(RegistrySettings);
        saved.Keep(FullScreen);
        saved.Keep(RenderOptions);
        open = true;
        ASSERT_TRUE(OpenGameDisplay("Zorvic world pixel test", WIDTH, HEIGHT));
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();
        CurrentGame.Mirrored = 0;
        RenderSettings.EnvFlag = 1;
        RenderSettings.MirrorFlag = 1;
        RenderSettings.LightFlag = 1;
        RenderSettings.OldFilmMode = 0;
        FrameTime = 0.0f;
    }

    void TearDown() override
    {
        if (open)
        {
            FreeLevelScene();
            FreeTexturePages();
            CloseGameDisplay();
        }
        saved.Restore();
    }

    void Draw(const LevelView& view)
    {
        UpdateLights();
        DrawLevelView(view, WIDTH, HEIGHT);
        ASSERT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, screen.data()), DRAW_OK);
    }

    uint32_t At(int x, int y) const
    {
        return screen[static_cast<size_t>(y) * WIDTH + x];
    }

    // The pixel a world point projects to; false when it is off screen or behind the eye.
    bool PixelOf(const Vector& p, uint32_t* out) const
    {
        ProjectedPoint q;
        ProjectWorldPoint(&p, &q);
        int x = static_cast<int>(q.x), y = static_cast<int>(q.y);
        if (q.rhw <= 0.0f || x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT)
        {
            return false;
        }
        *out = At(x, y);
        return true;
    }

    // The mean colour of the 9x9 pixels round a world point's pixel.
    PixelRgb PatchAround(const Vector& p) const
    {
        ProjectedPoint q;
        ProjectWorldPoint(&p, &q);
        int cx = static_cast<int>(q.x), cy = static_cast<int>(q.y);
        PixelRgb sum = {0, 0, 0};
        int n = 0;
        for (int y = cy - 4; y <= cy + 4; ++y)
        {
            for (int x = cx - 4; x <= cx + 4; ++x)
            {
                if (x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT)
                {
                    PixelRgb c = SplitPixel(At(x, y));
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    ++n;
                }
            }
        }
        return n ? PixelRgb{sum.r / n, sum.g / n, sum.b / n} : sum;
    }

    void Save(const std::string& name) const
    {
        const std::filesystem::path folder =
            std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(WritePngFile((folder / name).string(), screen.data(), WIDTH, HEIGHT)) << name;
    }

    int CountNear(uint32_t colour, int tolerance) const
    {
        int n = 0;
        for (uint32_t p : screen)
        {
            n += PixelWithin(p, colour, tolerance) ? 1 : 0;
        }
        return n;
    }
};

// A view from above the road at a distance along it, looking ahead and down.
LevelView RoadView(const LevelGeometry& g, float distance, float height, float pitch)
{
    CentrelineSample c = SampleCentreline(g, distance, 0);
    LevelView v;
    Matrix yaw, tilt;
    float a = std::atan2(c.direction.x, c.direction.z) / TWO_PI;
    BuildRotationY(&yaw, -a);
    BuildRotationX(&tilt, pitch);
    RotateMatrix(&yaw, &tilt, &v.orientation);
    v.position = c.position;
    v.position.y -= height;
    return v;
}
} // namespace

// One test a level, so the sanitizer build's slow software driver draws them side by side.
class WorldPixelLevelTest : public WorldPixelTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(WorldPixelLevelTest, FromItsStartAndFromAbove)
{
    const int level = GetParam();
    std::string dir = LevelInfoTable[level].Directory;
    // With its props, as a race draws it.
    ASSERT_TRUE(LoadLevelScene(level, true));
    ASSERT_TRUE(LoadLevelSceneProps(level));
    uint32_t background = LevelSettings.FogColour;
    Draw(StartView());
    Save("world_" + dir + "_start.png");
    // The world fills most of the picture; the ground just ahead is drawn.
    EXPECT_LT(CountNear(background, 2), WIDTH * HEIGHT / 2);
    EXPECT_FALSE(PixelNear(At(WIDTH / 2, HEIGHT - 20), background, 2));
    EXPECT_GT(VisibleCubeCount, 0);

    Draw(TopView(std::min(3500.0f, LevelSettings.FarClip * 0.5f)));
    Save("world_" + dir + "_top.png");
    EXPECT_FALSE(PixelNear(At(WIDTH / 2, HEIGHT / 2), background, 2));

    // For looking at: half a lap on from the race camera, and the whole place from high over
    // its middle, the far clip moved out to take it all in.
    LevelView half;
    const LevelDesign* design = GetLevelDesign(level);
    const bool loop = design && design->kind == LEVEL_DESIGN_LOOP;
    ASSERT_EQ(HalfLapView(level, &half), loop);
    if (loop)
    {
        Draw(half);
        Save("world_" + dir + "_half.png");
    }
    // Turned the same way on every level, so a theme's two routes through its place compare
    // side by side.
    LevelView whole;
    whole.orientation.right = {1.0f, 0.0f, 0.0f};
    whole.orientation.look = {0.0f, 1.0f, 0.0f};
    whole.orientation.up = CrossProduct(whole.orientation.look, whole.orientation.right);
    const LevelBoundsRecord& b = LevelBounds;
    float halfX = (b.xMax - b.xMin) * 0.5f, halfZ = (b.zMax - b.zMin) * 0.5f;
    float height = std::max(halfX, halfZ) * 0.8f + 1000.0f;
    whole.position = {(b.xMin + b.xMax) * 0.5f, LevelSettings.StartPos.y - height,
                      (b.zMin + b.zMax) * 0.5f};
    ASSERT_TRUE(SetNearFar(NEAR_CLIP_DISTANCE, height + (b.yMax - b.yMin) + 1000.0f));
    SetFogParams(height * 4.0f, 0.0f, 0.0f);
    Draw(whole);
    Save("world_" + dir + "_whole.png");
    FreeLevelScene();
}

namespace
{
// A world lamp of the level's .lit file that lights the ground steadily, as the file holds it.
struct FileLamp
{
    Vector position, look;
    float reach;
    int type;
    Vector colour;
};

std::vector<FileLamp> SteadyWorldLamps(const std::string& dir)
{
    std::ifstream in(BuilderDataRoot() / "levels" / dir / (dir + ".lit"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<FileLamp> lamps;
    uint32_t count = 0;
    if (bytes.size() < 4)
    {
        return lamps;
    }
    memcpy(&count, bytes.data(), 4);
    for (uint32_t i = 0; i < count && 4 + (i + 1) * LIGHT_FILE_RECORD_SIZE <= bytes.size(); ++i)
    {
        const uint8_t* p = bytes.data() + 4 + i * LIGHT_FILE_RECORD_SIZE;
        float f[17];
        memcpy(f, p, sizeof(f));
        const uint8_t flags = p[68], type = p[69];
        const bool steady = (flags & LIGHT_FLAG_WORLD) && !(flags & (LIGHT_FLAG_FLICKER | LIGHT_FLAG_OFF));
        if (steady && type < LIGHT_TYPE_SQUARE_SHADOW && (f[14] != 0 || f[15] != 0 || f[16] != 0))
        {
            lamps.push_back({{f[0], f[1], f[2]}, {f[10], f[11], f[12]}, f[3], type, {f[14], f[15], f[16]}});
        }
    }
    return lamps;
}

// The upward-facing world vertex a lamp lights most: nearest where its beam meets the ground,
// clear of its post. False when none lies well within its reach.
bool GroundUnderLamp(const FileLamp& lamp, Vector* out)
{
    const bool spot = lamp.type == LIGHT_TYPE_SPOT || lamp.type == LIGHT_TYPE_SPOT_NORMAL;
    const Vector axis = spot ? lamp.look : Vector{0, 1, 0};
    float best = 1e30f;
    for (int c = 0; c < WorldCubeCount; ++c)
    {
        for (int i = 0; i < WorldCubes[c].mesh.vertexCount; ++i)
        {
            const WorldVertex& v = WorldCubes[c].mesh.vertices[i];
            Vector d = SubtractVectors(v.position, lamp.position);
            float along = DotProduct(d, axis);
            float flat = d.x * d.x + d.z * d.z;
            if (v.normal.y > -0.9f || along <= 0.0f || DotProduct(d, d) > 0.5f * lamp.reach * lamp.reach ||
                flat < 60.0f * 60.0f)
            {
                continue;
            }
            Vector off = SubtractVectors(d, ScaleVector(axis, along));
            float miss = DotProduct(off, off);
            if (miss < best)
            {
                best = miss;
                *out = v.position;
            }
        }
    }
    return best < 1e30f;
}

// Above the road nearest p (or above the start in an arena), looking at p.
LevelView ViewFromTheRoad(const LevelGeometry& g, const Vector& p, float height)
{
    Vector from = LevelSettings.StartPos;
    float best = 1e30f;
    for (const LevelRing& r : g.rings)
    {
        Vector d = SubtractVectors(r.centre, p);
        if (DotProduct(d, d) < best)
        {
            best = DotProduct(d, d);
            from = r.centre;
        }
    }
    from.y -= height;
    LevelView v;
    v.position = from;
    BuildLookMatrix(&v.position, &p, &v.orientation);
    return v;
}
} // namespace

// What a player notices on every level, probed where the level's own files put things: the road
// under the cars' place, a lamp's pool on the ground, a prop where it stands, and fog thickening
// with distance.
TEST_P(WorldPixelLevelTest, ProbesShowTheRoadALampsPoolAPropAndFogWhereTheFilesPutThem)
{
    const int level = GetParam();
    const std::string dir = LevelInfoTable[level].Directory;
    LevelGeometry g;
    ASSERT_TRUE(BuildLevelGeometry(GetLevelDesign(level), &g));
    ASSERT_TRUE(LoadLevelScene(level, true));
    const uint32_t sky = LevelSettings.FogColour;
    const float a = LevelSettings.StartRot * TWO_PI;
    const Vector facing = {std::sin(a), 0.0f, std::cos(a)};

    // The road a little ahead of where the cars stand.
    Vector road = AddVectors(LevelSettings.StartPos, ScaleVector(facing, 300.0f));
    road.y += LEVEL_START_HEIGHT;
    Draw(StartView());
    Save("probe_" + dir + "_road.png");
    uint32_t pixel = 0;
    ASSERT_TRUE(PixelOf(road, &pixel));
    EXPECT_FALSE(PixelNear(pixel, sky, 8)) << std::hex << pixel;

    // The ground under the start seen from straight above: from below the fog start, and from
    // as far past it as the far clip allows.
    Vector underStart = LevelSettings.StartPos;
    underStart.y += LEVEL_START_HEIGHT;
    const LevelView low = TopView(LevelSettings.FogStart * 0.5f);
    const LevelView high = TopView((LevelSettings.FogStart + LevelSettings.FarClip) * 0.5f);
    Draw(low);
    const PixelRgb mistyNear = PatchAround(underStart);
    Draw(high);
    Save("probe_" + dir + "_fog.png");
    ASSERT_TRUE(PixelOf(underStart, &pixel));
    const PixelRgb mistyFar = PatchAround(underStart);

    // Fog: the same views without it. From far away the ground has gone farther towards the
    // fog colour than from near.
    SetFogParams(LevelSettings.FarClip + 1.0f, 0.0f, 0.0f);
    FreeWorld();
    SetMirrorParams();
    const std::string stem = "levels\\" + dir + "\\" + dir;
    ASSERT_EQ(LoadWorld((stem + ".w").c_str()), 1);
    BuildVisiboxes();
    BuildMirrorPolys();
    UpdateMirrorSurfaceFlags();
    Draw(low);
    const PixelRgb clearNear = PatchAround(underStart);
    Draw(high);
    const PixelRgb clearFar = PatchAround(underStart);
    // The share of the way from its clear colour to the fog colour a fogged patch has gone.
    const PixelRgb fog = SplitPixel(sky);
    auto Fogged = [&](const PixelRgb& clear, const PixelRgb& misty)
    {
        const float dr = fog.r - clear.r, dg = fog.g - clear.g, db = fog.b - clear.b;
        const float moved = (misty.r - clear.r) * dr + (misty.g - clear.g) * dg + (misty.b - clear.b) * db;
        return moved / (dr * dr + dg * dg + db * db);
    };
    const float nearFog = Fogged(clearNear, mistyNear);
    const float farFog = Fogged(clearFar, mistyFar);
    EXPECT_GT(farFog, nearFog + 0.2f) << "near " << nearFog << " far " << farFog;
    FreeLevelScene();
    ASSERT_TRUE(LoadLevelScene(level, true));

    // A prop: there with the props, gone without them.
    ASSERT_TRUE(LoadLevelSceneProps(level));
    const LevelInstance* prop = nullptr;
    for (int32_t i = 0; i < InstanceTable.Count && !prop; ++i)
    {
        const LevelInstance& in = InstanceTable.Instances[i];
        if (!(in.Flags & (INSTANCE_MIRROR_HIDE | INSTANCE_NO_OBJECT_COLLISION)) && in.Colours[0])
        {
            prop = &in;
        }
    }
    ASSERT_NE(prop, nullptr);
    const Vector propCentre = {(prop->Bounds[0] + prop->Bounds[1]) * 0.5f,
                               (prop->Bounds[2] + prop->Bounds[3]) * 0.5f,
                               (prop->Bounds[4] + prop->Bounds[5]) * 0.5f};
    // Seen from close by on the road's side, so nothing else stands between.
    const LevelView fromRoad = ViewFromTheRoad(g, propCentre, 0.0f);
    Vector side = SubtractVectors(fromRoad.position, propCentre);
    side.y = 0.0f;
    NormaliseVector(&side);
    const float radius = 0.5f * std::max(prop->Bounds[1] - prop->Bounds[0], prop->Bounds[5] - prop->Bounds[4]);
    LevelView propView;
    propView.position = AddVectors(propCentre, ScaleVector(side, 3.0f * radius + 150.0f));
    propView.position.y = prop->Bounds[2] - 150.0f;
    BuildLookMatrix(&propView.position, &propCentre, &propView.orientation);
    Draw(propView);
    Save("probe_" + dir + "_prop.png");
    const std::vector<uint32_t> withProp = screen;
    FreeInstances();
    Draw(propView);
    // The pixels of the prop's box on screen that change when it goes.
    int x0 = WIDTH, x1 = -1, y0 = HEIGHT, y1 = -1;
    for (int k = 0; k < 8; ++k)
    {
        Vector corner = {prop->Bounds[k & 1], prop->Bounds[2 + ((k >> 1) & 1)], prop->Bounds[4 + (k >> 2)]};
        ProjectedPoint q;
        ProjectWorldPoint(&corner, &q);
        ASSERT_GT(q.rhw, 0.0f);
        x0 = std::min(x0, std::max(0, static_cast<int>(q.x)));
        x1 = std::max(x1, std::min(WIDTH - 1, static_cast<int>(q.x)));
        y0 = std::min(y0, std::max(0, static_cast<int>(q.y)));
        y1 = std::max(y1, std::min(HEIGHT - 1, static_cast<int>(q.y)));
    }
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    int changed = 0;
    for (int y = y0; y <= y1; ++y)
    {
        for (int x = x0; x <= x1; ++x)
        {
            changed += Difference(withProp[static_cast<size_t>(y) * WIDTH + x], At(x, y)) > 12;
        }
    }
    EXPECT_GT(changed, (x1 - x0 + 1) * (y1 - y0 + 1) / 4) << "of " << (x1 - x0 + 1) * (y1 - y0 + 1);

    // A steady lamp: the ground it lights is brighter with the lamps than without them.
    const std::vector<FileLamp> lamps = SteadyWorldLamps(dir);
    if (g.design->kind != LEVEL_DESIGN_LOOP && lamps.empty())
    {
        return; // arenas and scenes have no lamps
    }
    ASSERT_FALSE(lamps.empty());
    Vector ground;
    ASSERT_TRUE(GroundUnderLamp(lamps[0], &ground));
    const LevelView lampView = ViewFromTheRoad(g, ground, 250.0f);
    Draw(lampView);
    Save("probe_" + dir + "_lamp.png");
    const PixelRgb lit = PatchAround(ground);
    FreeLevelScene();
    ASSERT_TRUE(LoadLevelScene(level, false));
    Draw(lampView);
    const PixelRgb unlit = PatchAround(ground);
    // Changed the way the lamp's colour goes.
    const Vector& c = lamps[0].colour;
    const float towards = ((lit.r - unlit.r) * c.x + (lit.g - unlit.g) * c.y + (lit.b - unlit.b) * c.z) /
                          VectorLength(&c);
    EXPECT_GT(towards, 10.0f) << lit.r << " " << lit.g << " " << lit.b << " against " << unlit.r
                              << " " << unlit.g << " " << unlit.b;
}

INSTANTIATE_TEST_SUITE_P(EveryBuiltInLevel, WorldPixelLevelTest,
                         ::testing::Range(0, static_cast<int>(BUILTIN_LEVEL_COUNT)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (const char* c = LevelInfoTable[info.param].Directory; *c; ++c)
                             {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST_F(WorldPixelTest, ProbesShowRoadWallSkyFogReflectionAndLamp)
{
    LevelGeometry g;
    ASSERT_TRUE(BuildLevelGeometry(GetLevelDesign(PROBE_LEVEL), &g));
    const LevelTheme& theme = GetLevelTheme(g.design->theme);
    ASSERT_TRUE(LoadLevelScene(PROBE_LEVEL, true));
    const uint32_t sky = LevelSettings.FogColour;

    // From the start: road ahead, the wall beside it, the ceiling over the far walls.
    Draw(StartView());
    Save("world_probes_start.png");
    CentrelineSample ahead = SampleCentreline(g, 500.0f, 0);
    uint32_t road = 0, wall = 0;
    ASSERT_TRUE(PixelOf(ahead.position, &road));
    float edge = ahead.width * 0.5f + theme.kerbWidth + theme.vergeWidth - 2.0f;
    // On the left, 900 along the straight start.
    CentrelineSample along = SampleCentreline(g, 900.0f, 0);
    Vector wallPoint = AddVectors(along.position, ScaleVector(along.right, -edge));
    wallPoint.y -= theme.wallHeight * 0.5f;
    ASSERT_TRUE(PixelOf(wallPoint, &wall));
    EXPECT_FALSE(PixelNear(road, sky, 16));
    EXPECT_FALSE(PixelNear(wall, sky, 16));
    EXPECT_GT(Difference(road, wall), 30) << std::hex << road << " " << wall;
    int skyTop = 0;
    for (int x = 0; x < WIDTH; ++x)
    {
        skyTop += PixelWithin(At(x, 2), sky, 1) ? 1 : 0;
    }
    // Indoors the room's ceiling closes the view over the far walls, where outdoors the sky
    // would show.
    ASSERT_TRUE(theme.indoor);
    EXPECT_LT(skyTop, WIDTH / 4) << "no ceiling over the room";

    // Fog towards the far clip, at the shortest draw distance a player can choose, where the
    // far end of the hall lies in the fog: without it the far road keeps its colour; with it
    // the pixels of the far part of the view (above the horizon, between the near walls) move
    // towards the fog colour.
    const float shortFar = ScaledDrawDistance(LevelSettings.FarClip, 0);
    ASSERT_TRUE(SetNearFar(NEAR_CLIP_DISTANCE, shortFar));
    SetFogParams(ScaledDrawDistance(LevelSettings.FogStart, 0), LevelSettings.VertFogStart,
                 LevelSettings.VertFogEnd);
    Draw(StartView());
    Save("world_probes_fog.png");
    std::vector<uint32_t> fogged = screen;
    SetFogParams(shortFar + 1.0f, 0.0f, 0.0f);
    FreeWorld();
    SetMirrorParams();
    std::string stem = std::string("levels\\") + LevelInfoTable[PROBE_LEVEL].Directory + "\\" +
                       LevelInfoTable[PROBE_LEVEL].Directory;
    ASSERT_EQ(LoadWorld((stem + ".w").c_str()), 1);
    BuildVisiboxes();
    BuildMirrorPolys();
    UpdateMirrorSurfaceFlags();
    Draw(StartView());
    int towardsFogFar = 0, farPixels = 0;
    for (int y = 0; y < HEIGHT; ++y)
    {
        for (int x = 0; x < WIDTH; ++x)
        {
            uint32_t clear = At(x, y), misty = fogged[static_cast<size_t>(y) * WIDTH + x];
            if (PixelWithin(clear, sky, 1))
            {
                continue;
            }
            if (y < HEIGHT / 2 && x > WIDTH / 4 && x < WIDTH * 3 / 4)
            {
                ++farPixels;
                towardsFogFar += Difference(misty, sky) + 8 < Difference(clear, sky);
            }
        }
    }
    EXPECT_GT(towardsFogFar, farPixels / 2) << farPixels;
    ASSERT_TRUE(SetNearFar(NEAR_CLIP_DISTANCE, LevelSettings.FarClip));
    SetFogParams(LevelSettings.FogStart, LevelSettings.VertFogStart, LevelSettings.VertFogEnd);

    // The polished floor: with reflections on the floor is see-through over the mirrored walls,
    // with them off it is the plain floor.
    float shiny = 0.0f;
    for (int f = 0; f < g.design->featureCount; ++f)
    {
        if (g.design->features[f].kind == FEATURE_SHINY)
        {
            shiny = g.design->features[f].start + g.design->features[f].length * 0.5f;
            break;
        }
    }
    ASSERT_GT(shiny, 0.0f);
    LevelView floorView = RoadView(g, shiny - 600.0f, 120.0f, 0.03f);
    Draw(floorView);
    Save("world_probes_reflection.png");
    std::vector<uint32_t> mirrored = screen;
    RenderSettings.MirrorFlag = 0;
    UpdateMirrorSurfaceFlags();
    Draw(floorView);
    int changed = 0, floorPixels = 0;
    for (int y = HEIGHT / 2; y < HEIGHT; ++y)
    {
        for (int x = 0; x < WIDTH; ++x)
        {
            size_t i = static_cast<size_t>(y) * WIDTH + x;
            ++floorPixels;
            changed += Difference(screen[i], mirrored[i]) > 12;
        }
    }
    EXPECT_GT(changed, floorPixels / 10) << "no reflection on the shiny floor";
    RenderSettings.MirrorFlag = 1;
    UpdateMirrorSurfaceFlags();

    // A lamp: the ground under it is warmer with the lamps than without them. The probe is the
    // ground vertex nearest the lamp's post, seen from across the road. The lamps' light is
    // baked into the world as it loads, so the world is loaded afresh with them.
    FreeLevelScene();
    ASSERT_TRUE(LoadLevelScene(PROBE_LEVEL, true));
    std::vector<LevelLamp> lamps;
    DeriveLevelLamps(g, &lamps);
    ASSERT_FALSE(lamps.empty());
    const LevelLamp& lamp = lamps[0];
    Vector under = lamp.base;
    float best = 1e30f;
    for (int c = 0; c < WorldCubeCount; ++c)
    {
        for (int i = 0; i < WorldCubes[c].mesh.vertexCount; ++i)
        {
            const WorldVertex& v = WorldCubes[c].mesh.vertices[i];
            Vector d = SubtractVectors(v.position, lamp.base);
            float flat = d.x * d.x + d.z * d.z;
            if (std::fabs(d.y) < 20.0f && v.normal.y < -0.9f && flat < best && flat > 60.0f * 60.0f)
            {
                best = flat;
                under = v.position;
            }
        }
    }
    ASSERT_LT(best, 500.0f * 500.0f);
    CentrelineSample road6200 = SampleCentreline(g, 6200.0f, 0);
    LevelView lampView;
    lampView.position = road6200.position;
    lampView.position.y -= 250.0f;
    BuildLookMatrix(&lampView.position, &under, &lampView.orientation);
    Draw(lampView);
    Save("world_probes_lamp.png");
    uint32_t lit = 0;
    ASSERT_TRUE(PixelOf(under, &lit));
    PixelRgb a = PatchAround(under);
    FreeLevelScene();
    ASSERT_TRUE(LoadLevelScene(PROBE_LEVEL, false));
    Draw(lampView);
    uint32_t unlit = 0;
    ASSERT_TRUE(PixelOf(under, &unlit));
    PixelRgb b = PatchAround(under);
    // Averaged over a patch, so the texture's grain and the height fog's noise do not decide.
    EXPECT_GE(a.r + 4, b.r);
    EXPECT_LT(a.b, b.b - 12) << a.b << " " << b.b;
}

// The piano's keys in its level's road, seen from above the front of the keyboard: ivory white
// keys with black keys between them, and lit keys glowing in their colours right over the keys
// they belong to.
TEST_F(WorldPixelTest, ThePianoLevelShowsItsKeysAndLightsThemInPlace)
{
    saved.Keep(PianoWhiteTimers);
    saved.Keep(PianoBlackTimers);
    saved.Keep(SemiPolyList.count);
    ASSERT_TRUE(LoadLevelScene(PIANO_LEVEL, true));
    LevelView view;
    Vector target = {PIANO_LEFT_X + PIANO_WIDTH * 0.3f, PIANO_Y,
                     PIANO_FRONT_Z + PIANO_DEPTH * 0.5f};
    view.position = {target.x, PIANO_Y - 450.0f, PIANO_FRONT_Z - 450.0f};
    BuildLookMatrix(&view.position, &target, &view.orientation);
    auto WhiteKey = [](int k) {
        return Vector{PIANO_LEFT_X + PIANO_KEY_WIDTH * (k + 0.5f), PIANO_Y, PIANO_FRONT_Z + 50.0f};
    };
    auto BlackKey = [](int j)
    {
        return Vector{PIANO_LEFT_X + PIANO_KEY_WIDTH * PianoBlackKeys[j], PIANO_Y,
                      (PIANO_BLACK_FRONT_Z + PIANO_BACK_Z) * 0.5f};
    };
    // Key 11 lights blue, the black key at boundary 9 (entry 6) red, key 12 stays dark.
    const int lit = 11, dark = 12, litBlack = 6;
    ASSERT_EQ(lit % 7, 4);
    ASSERT_EQ(litBlack % 3, 0);

    SemiPolyList.count = 0;
    Draw(view);
    Save("world_piano_keys.png");
    PixelRgb white = PatchAround(WhiteKey(dark)), whiteBefore = PatchAround(WhiteKey(lit));
    PixelRgb black = PatchAround(BlackKey(litBlack)), blackBefore = black;
    EXPECT_GT(white.r + white.g + white.b, 3 * 170) << "white keys are light";
    EXPECT_LT(std::abs(white.r - white.b), 40) << "and not tinted";
    EXPECT_LT(black.r + black.g + black.b, 3 * 60) << "black keys are dark";
    // A black key stands between two white keys, not over the front of them.
    Vector front = BlackKey(litBlack);
    front.z = PIANO_BLACK_FRONT_Z - 40.0f;
    PixelRgb beforeBlack = PatchAround(front);
    EXPECT_GT(beforeBlack.r + beforeBlack.g + beforeBlack.b, 3 * 150);

    memset(PianoWhiteTimers, 0, sizeof(PianoWhiteTimers));
    memset(PianoBlackTimers, 0, sizeof(PianoBlackTimers));
    PianoWhiteTimers[lit] = 16.0f;
    PianoBlackTimers[litBlack] = 16.0f;
    Player player;
    memset(&player, 0, sizeof(player));
    PianoKeysTrigger(&player, TRIGGER_FIRST_THIS_FRAME, 0, nullptr);
    ASSERT_EQ(SemiPolyList.count, 2);
    Draw(view);
    Save("world_piano_keys_lit.png");
    PixelRgb glow = PatchAround(WhiteKey(lit)), glowBlack = PatchAround(BlackKey(litBlack));
    EXPECT_GT(glow.b, glow.r + 80) << "the lit key glows blue";
    EXPECT_LT(glow.r, whiteBefore.r - 80);
    EXPECT_GT(glowBlack.r, blackBefore.r + 80) << "the lit black key glows red";
    EXPECT_GT(glowBlack.r, glowBlack.g + 80);
    PixelRgb next = PatchAround(WhiteKey(dark));
    EXPECT_LT(std::abs(next.r - white.r) + std::abs(next.b - white.b), 12);

    // Close up and low, every pixel over the lit keys' faces glows: the light lies on the keys,
    // never behind them. The black key cut into the white key's back does not light with it.
    LevelView close;
    close.position = {WhiteKey(lit).x - 250.0f, PIANO_Y - 160.0f, PIANO_FRONT_Z - 60.0f};
    Vector middle = WhiteKey(lit);
    middle.z = PIANO_FRONT_Z + PIANO_DEPTH * 0.5f;
    BuildLookMatrix(&close.position, &middle, &close.orientation);
    SemiPolyList.count = 0;
    PianoKeysTrigger(&player, TRIGGER_FIRST_THIS_FRAME, 0, nullptr);
    Draw(close);
    Save("world_piano_key_close.png");
    // Probes a grid over a face inset from its edges; counts those on screen and those lit.
    auto Glows = [this](float x0, float x1, float z0, float z1, bool blue, int* seen)
    {
        int glowing = 0;
        for (float x = x0 + 5.0f; x < x1 - 5.0f; x += 3.0f)
        {
            for (float z = z0 + 6.0f; z < z1 - 6.0f; z += 5.0f)
            {
                uint32_t c = 0;
                if (!PixelOf({x, PIANO_Y, z}, &c))
                {
                    continue;
                }
                PixelRgb rgb = SplitPixel(c);
                ++*seen;
                glowing += blue ? rgb.b > rgb.r + 60 : rgb.r > rgb.b + 60;
            }
        }
        return glowing;
    };
    int seen = 0;
    float keyX = PIANO_LEFT_X + PIANO_KEY_WIDTH * lit;
    // The white key in front of its notch, and the lit black key.
    int glowing =
        Glows(keyX, keyX + PIANO_KEY_WIDTH, PIANO_FRONT_Z, PIANO_BLACK_FRONT_Z, true, &seen);
    EXPECT_EQ(glowing, seen);
    EXPECT_GT(seen, 200);
    float blackX = BlackKey(litBlack).x - PIANO_KEY_WIDTH * 0.25f;
    seen = 0;
    glowing = Glows(blackX, blackX + PIANO_KEY_WIDTH * 0.5f, PIANO_BLACK_FRONT_Z, PIANO_BACK_Z,
                    false, &seen);
    EXPECT_EQ(glowing, seen);
    EXPECT_GT(seen, 100);
    Vector notch = {PIANO_LEFT_X + PIANO_KEY_WIDTH * (lit + 1) - 9.0f, PIANO_Y,
                    (PIANO_BLACK_FRONT_Z + PIANO_BACK_Z) * 0.5f};
    PixelRgb cut = PatchAround(notch);
    EXPECT_LT(cut.r + cut.g + cut.b, 3 * 60);
    SemiPolyList.count = 0;
}
