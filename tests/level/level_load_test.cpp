// The level load on the GL device behind the real loading screen, from the data builder's
// levels: both halves of every built-in level in every direction, restarts, unloads, the files
// each direction reads (from the log of file opens), and the levels whose files are missing.
#include "level/level_load.h"

#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "cars/car_info.h"
#include "level/instances.h"
#include "level/level_info.h"
#include "level/level_list.h"
#include "level/triggers.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "platform/draw_device.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/start_data.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/texture_fixture.h"
#include "render/texture_pages.h"
#include "scene/level_models.h"
#include "scene/lights.h"
#include "scene/mirror_planes.h"
#include "scene/world_mesh.h"
#include "shell/loading_screen.h"
#include "shell/log.h"
#include "shell/main_window.h"
#include "shell/placeholder_calls.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "objects/objects.h"
#include "support/builder_data.h"
#include "support/game_process.h"
#include "support/level_scene.h"
#include "support/pixel_checks.h"
#include "support/png_writer.h"
#include "support/saved_globals.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <thread>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Loads levels through a fixture that builds a real window, display and texture pages around a
// hard-linked data folder, and restores the saved globals afterwards. A test picks a level and
// direction in CurrentGame, starts the loading screen, calls LoadLevel and, where it wants the
// race half, SetupLevelRace, then stops the screen. Clearing up goes the other way, EndLevelRace
// before UnloadLevel. Tests that care about file opens share a log reader that remembers how far
// it has read. The single tests work on one level, and the parameterised test repeats the full
// cycle for each built-in level.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

// The hook is a plain function with no context argument, so it reaches the running test's list
// through this pointer. It is null outside a running test.
std::vector<std::string>* PlaceholderCalls = nullptr;

void RecordPlaceholder(const char* name)
{
    if (PlaceholderCalls)
    {
        PlaceholderCalls->push_back(name);
    }
}

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

class LevelLoadTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    TempFolder folder;
    // CarInfoTable points at this array during a test, so the global has to be restored before the
    // fixture is destroyed. TearDown does that.
    CarInfo cars[1] = {};
    std::vector<std::string> placeholders;
    // Set once CreateDisplay has succeeded. TearDown also runs after a skipped or failed SetUp,
    // and this flag keeps it from unloading and releasing things that were never made.
    bool open = false;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        strcpy(cars[0].Name, "Buggy");
        // Each global is registered before anything below changes it, so Restore puts back the
        // value from before the test.
        saved.Keep(FullScreen);
        saved.Keep(RegistrySettings);
        saved.Keep(RenderSettings);
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(StartData);
        saved.Keep(CurrentGame);
        saved.Keep(LevelSettings);
        saved.Keep(LevelStartPos);
        saved.Keep(CameraNodeCount);
        saved.Keep(StarModelSlot);
        saved.Keep(DisplayState);
        saved.Keep(RenderOptions);
        saved.Keep(MirrorParams);
        saved.Keep(LoadingScreenSeen);
        saved.Keep(LogFileName);
        saved.Keep(QuitRequested);
        saved.Keep(NoSound);
        saved.Keep(MainCamera);
        saved.Keep(RearViewCamera);
        saved.Keep(GravityField);
        saved.Keep(FrameTime);
        saved.Keep(ShadowBoxLevel);
        saved.Keep(PlaceholderCallHook);
        saved.KeepDataRoot();
        KeepTexturePages(&saved);
        saved.Then([] { ResetCameras(); });

        // The builder's data as hard links, so the log and any damaged level stay here. A test
        // replaces a file rather than writing into it.
        const std::filesystem::path data = BuilderDataRoot();
        ASSERT_TRUE(std::filesystem::is_directory(data / "levels"))
            << "ZORVIC_TEST_DATA must hold the data builder's output";
        std::filesystem::copy(data, folder.path,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::create_hard_links);
        PlatformSetDataRoot(folder.path.c_str());
        // Paths found under the old root may still be cached, so the cache is cleared after the
        // root moves.
        PlatformClearPathCache();
        // The log is started after the root has moved, because FoundOpens reads it from the
        // temporary folder.
        LogFileName = "zorvic.log";
        StartLog();

        LoadingScreenSeen = 1;
        FullScreen = 0;
        NoSound = 1;
        QuitRequested = 0;
        RegistrySettings.ScreenWidth = WIDTH;
        RegistrySettings.ScreenHeight = HEIGHT;
        RegistrySettings.ScreenBpp = 32;
        RegistrySettings.DrawDevice = 0;
        RegistrySettings.Vsync = 0;
        // Setting 4 is the full draw distance, five fifths of the level's far clip.
        RegistrySettings.DrawDist = 4;
        ASSERT_EQ(PlatformInit(), 1);
        ASSERT_EQ(CreateMainWindow(), 1);
        EnumerateDrawDevices();
        ASSERT_EQ(InitDrawDevice(), 1);
        ASSERT_EQ(CreateDisplay(WIDTH, HEIGHT, 32, 0), 1);
        // From here on TearDown has to free the pages and release the device, even if a later
        // assertion ends SetUp.
        open = true;
        InitRenderStates();
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();

        CarInfoTable = cars;
        CarInfoCount = 1;
        StartData.EntryCount = 1;
        StartData.LocalEntry = 0;
        StartData.Grid[0].CarType = 0;
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CurrentGame.Laps = 3;
        CurrentGame.WorldMeshOn = 1;
        CurrentGame.RearViewOn = 0;
        CurrentGame.LoadState = LEVEL_LOAD_NONE;
        RenderSettings.OldFilmMode = 0;
        FrameTime = 0.0f;
        // The bar moves only when a stop paces it, so a stop takes a few frames, not a second.
        PlatformSetVirtualClock(0);
        PlatformUseVirtualClock(1);
        // Left to Restore, because TearDown may still call StopScreen, which depends on the
        // virtual clock.
        saved.Then([] { PlatformUseVirtualClock(0); });
        PlaceholderCallHook = RecordPlaceholder;
        PlaceholderCalls = &placeholders;
    }

    void TearDown() override
    {
        // The hook stays installed until Restore, so placeholder calls made during the clean-up
        // find a null pointer and are dropped.
        PlaceholderCalls = nullptr;
        // A test that failed between StartScreen and StopScreen leaves the screen running. It is
        // stopped before the level and the texture pages go.
        if (IsLoadingScreenRunning())
        {
            StopScreen();
        }
        if (open)
        {
            // A test may have ended at either stage, so LoadState tells whether there is a race
            // half to end first. The unload is made in every case, since it may be repeated.
            if (CurrentGame.LoadState == LEVEL_LOAD_RACE)
            {
                EndLevelRace();
            }
            UnloadLevel();
            FreeTexturePages();
            ReleaseD3DDevice();
            ReleaseDirectDraw();
            PlatformShutdown();
        }
        saved.Restore();
    }

    // What race start loads before the loading screen, which the unload frees with every page.
    void StartScreen(int steps)
    {
        // A failed ASSERT here leaves only this helper, and the calling test carries on.
        ASSERT_EQ(LoadTexture("gfx\\font.bmp", TPAGE_FONT, 256, 256, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\loading.bmp", TPAGE_LOADING, 256, 256, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\spru.bmp", TPAGE_SPRITES, 256, 256, 0, 1, 0), 1);
        StartLoadingScreen(steps);
        ASSERT_TRUE(IsLoadingScreenRunning());
    }

    // Stops the screen on another thread while this one moves the clock a second per frame.
    static void StopScreen()
    {
        // StopLoadingScreen returns only when the bar has finished, and the bar waits for a clock
        // that this thread moves. Calling it here directly would leave nobody to move the clock,
        // so a second thread makes the call and sets the flag when it returns.
        std::atomic<bool> stopped{false};
        std::thread stopper(
            [&stopped]
            {
                StopLoadingScreen();
                stopped.store(true);
            });
        int frame = LoadingFrameCount.load();
        while (!stopped.load())
        {
            // The clock moves once for each change seen in the frame count, so the screen gets to
            // draw between advances. A count that jumped by several frames still gives one second.
            if (LoadingFrameCount.load() != frame)
            {
                frame = LoadingFrameCount.load();
                PlatformAdvanceVirtualClock(PLATFORM_COUNTER_FREQUENCY);
            }
            std::this_thread::yield();
        }
        // The thread refers to the local flag, so it must finish before this function returns.
        // Destroying a std::thread that was not joined would also end the program.
        stopper.join();
    }

    // Removes a file of the level (the hard link only).
    void RemoveLevelFile(const std::string& relative)
    {
        ASSERT_TRUE(std::filesystem::remove(folder.path / "levels" / relative)) << relative;
        // A cached path could still point to the removed file, so the next load has to look again.
        PlatformClearPathCache();
    }

    // Puts bytes in place of a file of the level without touching the builder's copy.
    void ReplaceLevelFile(const std::string& relative, const std::string& bytes)
    {
        // Both names of a hard link share one content, so the old name is removed before writing.
        // The result is ignored, which lets this also put back a file that RemoveLevelFile has
        // already taken away.
        std::filesystem::remove(folder.path / "levels" / relative);
        folder.Write("levels/" + relative, bytes);
        PlatformClearPathCache();
    }

    // The paths of "Loading: <path>: Found|Not Found" lines logged since the last call, in lower
    // case.
    std::vector<std::string> FoundOpens(bool withMissing = false)
    {
        std::ifstream in(folder.path / "zorvic.log");
        std::vector<std::string> found;
        std::string line;
        int n = 0;
        while (std::getline(in, line))
        {
            if (n++ < logLinesSeen)
            {
                continue;
            }
            const std::string head = "Loading: ";
            // The tail is chosen per line, as found and missing opens end differently. Without
            // withMissing a missing file's line is left out, because its last seven characters are
            // "t Found" and not ": Found".
            const std::string tail =
                withMissing && line.size() > 11 && line.compare(line.size() - 11, 11, ": Not Found") == 0
                    ? ": Not Found"
                    : ": Found";
            // The size check keeps the subtraction from wrapping and refuses an empty path.
            // "Loading: gfx.bmp: Found" has 23 characters; taking off 9 for the head and 7 for the
            // tail leaves the 7 of the path.
            if (line.rfind(head, 0) == 0 && line.size() > head.size() + tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            {
                found.push_back(
                    Lower(line.substr(head.size(), line.size() - head.size() - tail.size())));
            }
        }
        logLinesSeen = n;
        return found;
    }

    // Also true when the grid has no cells at all.
    bool AllGridCellsEmpty() const
    {
        for (int i = 0; i < CollisionGrid.CellCount; ++i)
        {
            if (CollisionGrid.Cells[i].Objects)
            {
                return false;
            }
        }
        return true;
    }

    // Starts at zero for each test, which has its own fixture and log. Calling FoundOpens and
    // dropping the result moves this mark to the present end of the log.
    int logLinesSeen = 0;
};

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The match ignores case. A folder that no built-in level uses gives -1, which is not a valid
// index into LevelInfoTable.
int IndexOf(const char* dir)
{
    for (int i = 0; i < BUILTIN_LEVEL_COUNT; ++i)
    {
        if (Lower(LevelInfoTable[i].Directory) == Lower(dir))
        {
            return i;
        }
    }
    return -1;
}
} // namespace

TEST_F(LevelLoadTest, OnlyTheDirectionFilesOfAReversedTrackComeFromItsReversedFolder)
{
    CurrentGame.LevelIndex = IndexOf("Street1");
    ASSERT_GE(CurrentGame.LevelIndex, 0);
    // Extensions that must never be opened from the reversed folder. The .fob is only held to that
    // rule, and is not in the list of files that must be opened.
    const std::string sameFolder[] = {".w", ".vis", ".rim", ".ncp", ".lit", ".fld", ".fob"};
    for (int reversed = 0; reversed < 2; ++reversed)
    {
        SCOPED_TRACE(testing::Message() << "reversed " << reversed);
        CurrentGame.Reversed = reversed;
        // Skips what was logged before this direction's load.
        FoundOpens();
        StartScreen(LEVEL_WORLD_LOAD_STEPS + LEVEL_RACE_LOAD_STEPS);
        ASSERT_EQ(LoadLevel(), 1);
        ASSERT_EQ(SetupLevelRace(), 1);
        StopScreen();
        std::set<std::string> opened;
        // Failed opens count too, since the test is about which path a loader tries. The set turns
        // repeated opens of one file into a single entry.
        for (const std::string& path : FoundOpens(true))
        {
            opened.insert(path);
        }
        // The files the loaders that exist open themselves (the race nodes are not read yet).
        const std::string stem = "levels\\street1\\street1";
        const std::string reversedStem = "levels\\street1\\reversed\\street1";
        for (const char* ext : {".fin", ".cam", ".tri", ".taz", ".fan"})
        {
            // Forward, the .fin must come from street1\street1.fin and not from
            // street1\reversed\street1.fin. In the reversed pass the two swap.
            EXPECT_EQ(opened.count((reversed ? reversedStem : stem) + ext), 1u) << ext;
            EXPECT_EQ(opened.count((reversed ? stem : reversedStem) + ext), 0u) << ext;
        }
        for (const char* ext : {".w", ".vis", ".rim", ".ncp", ".lit", ".fld"})
        {
            EXPECT_EQ(opened.count(stem + ext), 1u) << ext;
        }
        for (const std::string& path : opened)
        {
            // This sweep covers opens that the lists above do not name. The forward pass may not
            // touch the reversed folder at all, and the reversed pass may not take a sameFolder
            // extension from it.
            if (path.find("\\reversed\\") == std::string::npos)
            {
                continue;
            }
            EXPECT_TRUE(reversed) << path;
            for (const std::string& ext : sameFolder)
            {
                EXPECT_FALSE(EndsWith(path, ext)) << path;
            }
        }
        EndLevelRace();
        UnloadLevel();
    }
}

// The cases share one folder and depend on their order: the .ncp is removed, replaced by polygons
// without a grid, cut to its count, and put back whole before other files are removed.
TEST_F(LevelLoadTest, MissingOrGridlessCollisionAndOtherMissingFiles)
{
    const int level = IndexOf("Street1");
    ASSERT_GE(level, 0);
    CurrentGame.LevelIndex = level;
    const std::string ncp = "Street1/Street1.ncp";

    // No .ncp: the load stops with its message and asks the program to end.
    RemoveLevelFile(ncp);
    StartScreen(LEVEL_WORLD_LOAD_STEPS);
    EXPECT_EQ(LoadLevel(), 0);
    StopScreen();
    EXPECT_EQ(QuitRequested, 1);
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_NONE);
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Level has no Collision Polygon data");
    EXPECT_STREQ(PlatformLastMessageBoxTitle(), "Error");
    // What was loaded before the failure is freed by the unload, which is safe twice.
    UnloadLevel();
    UnloadLevel();
    EXPECT_EQ(WorldCubeCount, 0);
    EXPECT_EQ(InstanceCollisionPolys.Polys, nullptr);

    // Polygons but no grid: the warning, then the load goes on.
    QuitRequested = 0;
    std::string bytes;
    {
        // Read from the builder's folder, because the test's own link is gone. The whole content
        // is kept for the last case.
        std::ifstream in(BuilderDataRoot() / "levels" / ncp, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GE(bytes.size(), 2u);
    // The file begins with a 16-bit polygon count, low byte first, so the bytes 2C 01 give 300.
    // The casts stop a byte of 0x80 or more from being sign-extended and spoiling the count.
    const size_t count = static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8);
    ASSERT_GE(bytes.size(), 2 + count * COLLISION_POLY_BYTES);
    // The cut falls exactly after the last polygon, so the polygons stay whole and only what
    // follows them is lost.
    ReplaceLevelFile(ncp, bytes.substr(0, 2 + count * COLLISION_POLY_BYTES));
    StartScreen(LEVEL_WORLD_LOAD_STEPS + LEVEL_RACE_LOAD_STEPS);
    EXPECT_EQ(LoadLevel(), 1);
    EXPECT_STREQ(PlatformLastMessageBoxTitle(), "Warning");
    EXPECT_STREQ(PlatformLastMessageBoxText(),
                 "No collision grid information\nCollision data may be corrupt");
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_WORLD);
    EXPECT_EQ(WorldCollisionPolys.Count, static_cast<int16_t>(count));
    EXPECT_EQ(SetupLevelRace(), 1);
    StopScreen();
    EXPECT_EQ(QuitRequested, 0);
    EndLevelRace();
    UnloadLevel();

    // Polygons that cannot be read stop the load.
    ReplaceLevelFile(ncp, std::string("\x05\x00", 2));
    StartScreen(LEVEL_WORLD_LOAD_STEPS);
    EXPECT_EQ(LoadLevel(), 0);
    StopScreen();
    EXPECT_EQ(QuitRequested, 1);
    // The file claims five polygons and holds none, which gives a different message from a file
    // that is absent.
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Collision polygon data corrupt");
    UnloadLevel();

    // Every other file gone: each loader copes on its own and the level still loads.
    QuitRequested = 0;
    // The collision data has to be whole again, or the load would stop on it and say nothing about
    // the other files.
    ReplaceLevelFile(ncp, bytes);
    for (const char* name : {"Street1.w", "Street1.vis", "Street1.lit", "Street1.fld", "Street1.fin",
                             "Street1.tri", "Street1a.bmp", "reversed/Street1.fin",
                             "reversed/Street1.cam"})
    {
        RemoveLevelFile(std::string("Street1/") + name);
    }
    CurrentGame.Reversed = 1;
    StartScreen(LEVEL_WORLD_LOAD_STEPS + LEVEL_RACE_LOAD_STEPS);
    EXPECT_EQ(LoadLevel(), 1);
    EXPECT_EQ(SetupLevelRace(), 1);
    StopScreen();
    EXPECT_EQ(QuitRequested, 0);
    // The cubes come from the removed .w and, as this run is reversed, the camera nodes from the
    // removed reversed/Street1.cam. The restored .ncp still gives polygons.
    EXPECT_EQ(WorldCubeCount, 0);
    EXPECT_EQ(CameraNodeCount, 0);
    EXPECT_GT(WorldCollisionPolys.Count, 0);
    // The race clean-up and the unload are safe twice as well.
    EndLevelRace();
    EndLevelRace();
    UnloadLevel();
    UnloadLevel();
}

TEST_F(LevelLoadTest, DamagedZonesOrRacingLineLeaveTheRaceWithoutADriverLine)
{
    CurrentGame.LevelIndex = IndexOf("Street1");
    ASSERT_GE(CurrentGame.LevelIndex, 0);
    StartScreen(LEVEL_WORLD_LOAD_STEPS + LEVEL_RACE_LOAD_STEPS);
    ASSERT_EQ(LoadLevel(), 1);
    StopScreen();
    // LoadLevel alone fills both tables. This undamaged load shows that the empty tables at the
    // end are the result of the damage.
    EXPECT_GT(AiZoneTable.Count, 0);
    ASSERT_GT(AiNodeTable.Count, 0);
    EXPECT_NE(AiZoneTable.Zones[0].FirstNode, nullptr) << "the nodes are given their zones";
    UnloadLevel();
    EXPECT_EQ(AiZoneTable.Zones, nullptr);
    EXPECT_EQ(AiNodeTable.Nodes, nullptr);

    // A racing line whose first node links past the table, and zones cut short.
    std::string fan;
    {
        std::ifstream in(BuilderDataRoot() / "levels/Street1/Street1.fan", std::ios::binary);
        fan.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(fan.size(), 48u);
    // The first node starts at byte 4 and its link 36 bytes into it, at bytes 40 and 41 of the
    // file. Two bytes of 0x7F read as 32639 in either byte order. The size check above keeps both
    // writes inside the string.
    fan[4 + 36] = fan[4 + 37] = 0x7F;
    ReplaceLevelFile("Street1/Street1.fan", fan);
    ReplaceLevelFile("Street1/Street1.taz", std::string("\x05\x00\x00\x00", 4));
    int boxes = PlatformMessageBoxCount();
    StartScreen(LEVEL_WORLD_LOAD_STEPS + LEVEL_RACE_LOAD_STEPS);
    EXPECT_EQ(LoadLevel(), 1);
    EXPECT_EQ(SetupLevelRace(), 1);
    StopScreen();
    EXPECT_EQ(QuitRequested, 0);
    // One box is expected for each damaged file, and the racing line's comes last. Neither stops
    // the load, and both tables end up empty rather than partly filled.
    EXPECT_EQ(PlatformMessageBoxCount(), boxes + 2);
    EXPECT_NE(strstr(PlatformLastMessageBoxText(), "Street1.fan"), nullptr);
    EXPECT_EQ(AiZoneTable.Count, 0);
    EXPECT_EQ(AiNodeTable.Count, 0);
    EndLevelRace();
    UnloadLevel();
}

TEST_F(LevelLoadTest, DrawDistanceScalesFarClipAndFogAndIsClamped)
{
    // The expected result is setting + 1 fifths, with the setting held to 0 to 4. For 10000,
    // setting 1 gives 4000, -3 counts as 0 and gives 2000, and 9 counts as 4 and gives 10000.
    struct Case
    {
        int32_t setting;
        float fifths;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {-3, 1}, {9, 5}};
    CurrentGame.LevelIndex = IndexOf("Street1");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        EXPECT_FLOAT_EQ(ScaledDrawDistance(10000.0f, c.setting), 2000.0f * c.fifths);
    }
    // Replaces the fixture's 4 before the load, so the loaded level shows the smallest scale, one
    // fifth.
    RegistrySettings.DrawDist = 0;
    StartScreen(LEVEL_WORLD_LOAD_STEPS);
    ASSERT_EQ(LoadLevel(), 1);
    StopScreen();
    EXPECT_FLOAT_EQ(RenderSettings.FarClip, LevelSettings.FarClip / 5.0f);
    // The range keeps the fog start (vertical fog clears the start itself).
    EXPECT_FLOAT_EQ(RenderSettings.FogRange, (LevelSettings.FarClip - LevelSettings.FogStart) / 5.0f);
}

namespace
{
// GoogleTest allows only letters, digits and underscores in a parameter name, so "my-level"
// becomes "my_level". Two folders that differ only in replaced characters would clash, and
// duplicate names are refused.
std::string TestName(const char* directory)
{
    std::string name;
    for (const char* c = directory; *c; ++c)
    {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}
} // namespace

// Each built-in level in each direction: both halves behind the loading screen, a frame from its
// start, a restart and the unload. One test a level, so the sanitizer build runs them side by
// side.
class LevelLoadCycleTest : public LevelLoadTest, public ::testing::WithParamInterface<int>
{
protected:
    // Holds the last frame drawn; each DrawStart overwrites it.
    std::vector<uint32_t> screen = std::vector<uint32_t>(WIDTH * HEIGHT);

    void Cycle(int reversed, int mirrored, const std::string& shot);
    void DrawStart(const std::string& shot);
};

void LevelLoadCycleTest::Cycle(int reversed, int mirrored, const std::string& shot)
{
    SCOPED_TRACE(testing::Message() << "reversed " << reversed << " mirrored " << mirrored);
    CurrentGame.Reversed = reversed;
    CurrentGame.Mirrored = mirrored;

    StartScreen(LEVEL_WORLD_LOAD_STEPS + LEVEL_RACE_LOAD_STEPS);
    ASSERT_EQ(LoadLevel(), 1);
    // The count starts again with each loading screen, so each half must take exactly the steps
    // its constant promises. A step added to a loader without changing the constant fails here or
    // after the race half.
    EXPECT_EQ(LoadStepCount.load(), LEVEL_WORLD_LOAD_STEPS);
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_WORLD);
    ASSERT_EQ(SetupLevelRace(), 1);
    EXPECT_EQ(LoadStepCount.load(), LEVEL_WORLD_LOAD_STEPS + LEVEL_RACE_LOAD_STEPS);
    StopScreen();
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_RACE);
    EXPECT_EQ(QuitRequested, 0);

    // The world half as the level's files give it.
    EXPECT_GT(WorldCubeCount, 0);
    EXPECT_GT(WorldCollisionPolys.Count, 0);
    EXPECT_GT(CollisionGrid.CellCount, 0);
    EXPECT_NE(GravityField, nullptr);
    EXPECT_NE(GetTexturePageTexture(0), DrawTexture{});
    EXPECT_NE(GetTexturePageTexture(TPAGE_FX1), DrawTexture{});
    // The values are compared exactly because the start is taken over from the level's settings as
    // it stands. The height is not compared.
    const Vector& start = reversed ? LevelSettings.StartPosRev : LevelSettings.StartPos;
    EXPECT_EQ(LevelStartPos.Position.x, start.x);
    EXPECT_EQ(LevelStartPos.Position.z, start.z);
    EXPECT_EQ(LevelStartPos.Rotation, reversed ? LevelSettings.StartRotRev : LevelSettings.StartRot);
    // The race half.
    EXPECT_NE(MainCamera, nullptr);
    EXPECT_GE(StarModelSlot, 0);

    DrawStart(shot);

    // A restart builds only the race half again.
    StartScreen(LEVEL_RACE_LOAD_STEPS);
    const int cubes = WorldCubeCount;
    // Drops the opens of the first load and of StartScreen's own textures, so the loop below sees
    // only what the restart reads.
    FoundOpens();
    EndLevelRace();
    // Ending the race goes back one stage and not to the beginning: the world half stays loaded
    // for SetupLevelRace, while the player and the object numbering are cleared.
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_WORLD);
    EXPECT_EQ(LocalPlayer, nullptr);
    EXPECT_EQ(ObjectIdCounter, 0);
    ASSERT_EQ(SetupLevelRace(), 1);
    EXPECT_EQ(LoadStepCount.load(), LEVEL_RACE_LOAD_STEPS);
    StopScreen();
    EXPECT_EQ(WorldCubeCount, cubes);
    for (const std::string& path : FoundOpens())
    {
        if (path.rfind("levels\\", 0) != 0)
        {
            continue;
        }
        // These are files of the world half. The .cam, .tri, .taz and .fan are not checked here.
        for (const char* ext : {".w", ".ncp", ".vis", ".rim", ".lit", ".fld", ".fin"})
        {
            EXPECT_FALSE(path.size() > strlen(ext) &&
                         path.compare(path.size() - strlen(ext), strlen(ext), ext) == 0)
                << "a restart read the world file " << path;
        }
    }
    // Neither the ended race nor the new set-up may leave an object listed in a cell at this
    // point.
    EXPECT_TRUE(AllGridCellsEmpty());

    EndLevelRace();
    UnloadLevel();
    // TearDown unloads once more after this, so the counts must be zero and the pointers null by
    // now, not merely freed.
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_NONE);
    EXPECT_EQ(WorldCollisionPolys.Count, 0);
    EXPECT_EQ(WorldCollisionPolys.Polys, nullptr);
    EXPECT_EQ(InstanceCollisionPolys.Polys, nullptr);
    EXPECT_EQ(CollisionGrid.Cells, nullptr);
    EXPECT_EQ(GetTexturePageTexture(0), DrawTexture{});
}

// One frame from behind the start of the loaded direction, kept as a screenshot.
void LevelLoadCycleTest::DrawStart(const std::string& shot)
{
    UpdateLights();
    DrawLevelView(StartViewFrom(LevelStartPos.Position, LevelStartPos.Rotation), WIDTH, HEIGHT);
    ASSERT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, screen.data()), DRAW_OK);
    // Screenshots go beside the test data and not into the temporary folder, so they are still
    // there after the test. An existing folder is no error for create_directories.
    const std::filesystem::path shots =
        std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(WritePngFile((shots / shot).string(), screen.data(), WIDTH, HEIGHT)) << shot;
    // Where nothing is drawn the fog colour shows, so pixels close to it count as background.
    // Fewer than 153600 of the 307200 may do so, and surfaces lost in full fog count among them.
    const uint32_t background = LevelSettings.FogColour;
    int backgroundPixels = 0;
    for (uint32_t p : screen)
    {
        backgroundPixels += PixelWithin(p, background, 2) ? 1 : 0;
    }
    // The world fills most of the picture and the ground just ahead is drawn.
    EXPECT_LT(backgroundPixels, WIDTH * HEIGHT / 2);
    // Row 460, column 320, which is index 294720: the middle of the picture, twenty rows from the
    // bottom.
    EXPECT_FALSE(PixelNear(screen[(HEIGHT - 20) * WIDTH + WIDTH / 2], background, 2));
    EXPECT_GT(VisibleCubeCount, 0);
}

TEST_P(LevelLoadCycleTest, LoadsDrawsRestartsAndUnloadsInEveryDirection)
{
    const int level = GetParam();
    const std::string name = TestName(LevelInfoTable[level].Directory);
    CurrentGame.LevelIndex = level;
    RenderSettings.EnvFlag = 1;
    RenderSettings.MirrorFlag = 1;
    RenderSettings.LightFlag = 1;

    Cycle(0, 0, "level_" + name + "_start.png");
    // Copied now, because the next cycle draws over screen.
    const std::vector<uint32_t> forward = screen;
    Cycle(1, 0, "level_" + name + "_reversed_start.png");
    // The mirrored cycle runs last, so screen still holds its picture for the comparison with
    // forward.
    Cycle(0, 1, "level_" + name + "_mirrored_start.png");

    // A mirrored track is the same picture flipped about the screen centre (pixel x shows what
    // pixel 640 - x showed), give or take a pixel where the rasteriser rounds the other way.
    int differing = 0;
    for (int y = 0; y < HEIGHT; ++y)
    {
        for (int x = 0; x < WIDTH; ++x)
        {
            bool matched = false;
            for (int dx = -1; dx <= 1 && !matched; ++dx)
            {
                // For x = 100 the columns tried are 539, 540 and 541. At x = 0 only 639 lies
                // inside the picture, which is why the range is checked before the pixels are
                // read.
                const int from = WIDTH - x + dx;
                matched = from >= 0 && from < WIDTH &&
                          PixelWithin(screen[static_cast<size_t>(y) * WIDTH + x],
                                      forward[static_cast<size_t>(y) * WIDTH + from], 24);
            }
            differing += matched ? 0 : 1;
        }
    }
    // One pixel in a hundred may differ, so 3071 still passes and 3072 fails.
    EXPECT_LT(differing, WIDTH * HEIGHT / 100) << "the mirrored start is not the forward one flipped";
}

// Range leaves out its end, so the parameters are the valid indices of LevelInfoTable. Naming each
// test after its folder lets a filter pick one level.
INSTANTIATE_TEST_SUITE_P(EveryBuiltInLevel, LevelLoadCycleTest,
                         ::testing::Range(0, static_cast<int>(BUILTIN_LEVEL_COUNT)),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return TestName(LevelInfoTable[info.param].Directory); });
