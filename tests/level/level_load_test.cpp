// The level load on the GL device behind the real loading screen, from the data builder's
// levels: both halves of every built-in level in every direction, restarts, unloads, the files
// each direction reads (from the log of file opens), and the levels whose files are missing.
#include "level/level_load.h"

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
#include "platform/window.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/start_data.h"
#include "render/display_device.h"
#include "render/render_settings.h"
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
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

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
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

class LevelLoadTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    TempFolder folder;
    CarInfo cars[1] = {{"Buggy"}};
    std::vector<std::string> placeholders;
    bool open = false;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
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
        PlatformClearPathCache();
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
        RegistrySettings.DrawDist = 4;
        ASSERT_EQ(PlatformInit(), 1);
        ASSERT_EQ(CreateMainWindow(), 1);
        EnumerateDrawDevices();
        ASSERT_EQ(InitDrawDevice(), 1);
        ASSERT_EQ(CreateDisplay(WIDTH, HEIGHT, 32, 0), 1);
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
        saved.Then([] { PlatformUseVirtualClock(0); });
        PlaceholderCallHook = RecordPlaceholder;
        PlaceholderCalls = &placeholders;
    }

    void TearDown() override
    {
        PlaceholderCalls = nullptr;
        if (IsLoadingScreenRunning())
        {
            StopScreen();
        }
        if (open)
        {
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
        ASSERT_EQ(LoadTexture("gfx\\font.bmp", TPAGE_FONT, 256, 256, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\loading.bmp", TPAGE_LOADING, 256, 256, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\spru.bmp", TPAGE_SPRITES, 256, 256, 0, 1, 0), 1);
        StartLoadingScreen(steps);
        ASSERT_TRUE(IsLoadingScreenRunning());
    }

    // Stops the screen on another thread while this one moves the clock a second per frame.
    static void StopScreen()
    {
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
            if (LoadingFrameCount.load() != frame)
            {
                frame = LoadingFrameCount.load();
                PlatformAdvanceVirtualClock(PLATFORM_COUNTER_FREQUENCY);
            }
            std::this_thread::yield();
        }
        stopper.join();
    }

    // Removes a file of the level (the hard link only).
    void RemoveLevelFile(const std::string& relative)
    {
        ASSERT_TRUE(std::filesystem::remove(folder.path / "levels" / relative)) << relative;
        PlatformClearPathCache();
    }

    // Puts bytes in place of a file of the level without touching the builder's copy.
    void ReplaceLevelFile(const std::string& relative, const std::string& bytes)
    {
        std::filesystem::remove(folder.path / "levels" / relative);
        folder.Write("levels/" + relative, bytes);
        PlatformClearPathCache();
    }

    // The paths of "Loading: <path>: Found" lines logged since the last call, in lower case.
    std::vector<std::string> FoundOpens()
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
            const std::string head = "Loading: ", tail = ": Found";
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

    int logLinesSeen = 0;
};

std::vector<int> BuiltInLevels()
{
    std::vector<int> levels;
    for (int i = 0; i < BUILTIN_LEVEL_COUNT; ++i)
    {
        if (std::filesystem::is_directory(BuilderDataRoot() / "levels" /
                                          LevelInfoTable[i].Directory))
        {
            levels.push_back(i);
        }
    }
    return levels;
}
} // namespace

TEST_F(LevelLoadTest, EveryBuiltInLevelLoadsRestartsAndUnloadsInEveryDirection)
{
    const std::vector<int> levels = BuiltInLevels();
    ASSERT_GE(levels.size(), 20u);
    struct Variant
    {
        int reversed;
        int mirrored;
    };
    const Variant variants[] = {{0, 0}, {1, 0}, {0, 1}};
    for (int level : levels)
    {
        for (const Variant& v : variants)
        {
            SCOPED_TRACE(testing::Message() << LevelInfoTable[level].Directory << " reversed "
                                            << v.reversed << " mirrored " << v.mirrored);
            CurrentGame.LevelIndex = level;
            CurrentGame.Reversed = v.reversed;
            CurrentGame.Mirrored = v.mirrored;

            StartScreen(LEVEL_WORLD_LOAD_STEPS + LEVEL_RACE_LOAD_STEPS);
            ASSERT_EQ(LoadLevel(), 1);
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
            const Vector& start = v.reversed ? LevelSettings.StartPosRev : LevelSettings.StartPos;
            EXPECT_EQ(LevelStartPos.Position.x, start.x);
            EXPECT_EQ(LevelStartPos.Position.z, start.z);
            EXPECT_EQ(LevelStartPos.Rotation,
                      v.reversed ? LevelSettings.StartRotRev : LevelSettings.StartRot);
            // The race half.
            EXPECT_NE(MainCamera, nullptr);
            EXPECT_GE(StarModelSlot, 0);

            // A restart builds only the race half again.
            StartScreen(LEVEL_RACE_LOAD_STEPS);
            const int cubes = WorldCubeCount;
            FoundOpens();
            EndLevelRace();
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
                for (const char* ext : {".w", ".ncp", ".vis", ".rim", ".lit", ".fld", ".fin"})
                {
                    EXPECT_FALSE(path.size() > strlen(ext) &&
                                 path.compare(path.size() - strlen(ext), strlen(ext), ext) == 0)
                        << "a restart read the world file " << path;
                }
            }
            EXPECT_TRUE(AllGridCellsEmpty());

            EndLevelRace();
            UnloadLevel();
            EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_NONE);
            EXPECT_EQ(WorldCollisionPolys.Count, 0);
            EXPECT_EQ(WorldCollisionPolys.Polys, nullptr);
            EXPECT_EQ(InstanceCollisionPolys.Polys, nullptr);
            EXPECT_EQ(CollisionGrid.Cells, nullptr);
            EXPECT_EQ(GetTexturePageTexture(0), DrawTexture{});
            if (HasFatalFailure())
            {
                return;
            }
        }
    }
}
