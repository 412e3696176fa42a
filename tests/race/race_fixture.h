// A race on the data builder's levels, started as the game starts one: the start data through
// ClearStartData and AddStartGridEntry, StartRace behind the real loading screen on a GL display,
// then race frames on the virtual clock with scripted input. Everything a race sets is put back.
#pragma once
#include "../input/scripted_input.h"
#include "../render/texture_fixture.h"
#include "cars/car_info.h"
#include "frontend/front_end_flow.h"
#include "frontend/front_end_settings.h"
#include "frontend/menu_globals.h"
#include "level/level_info.h"
#include "level/level_list.h"
#include "level/level_load.h"
#include "objects/objects.h"
#include "physics/force_fields.h"
#include "physics/state_hash.h"
#include "platform/random.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/window.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_start.h"
#include "race/replay.h"
#include "race/start_data.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/screen_fades.h"
#include "render/texture_pages.h"
#include "scene/mirror_planes.h"
#include "shell/loading_screen.h"
#include "shell/log.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "support/builder_data.h"
#include "support/game_process.h"
#include "support/loading_clock_pacer.h"
#include "support/png_writer.h"
#include "support/saved_globals.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// SetUp records the globals, opens the platform, window, display and texture pages, and leaves the
// virtual clock at zero. A test then fills the start data, hands over its key script, calls Start
// for the loading frame and Frame once for each sixtieth of a second after it. Shot and RaceHash
// read the result, one as pixels and the other as a number two runs can be compared by. TearDown
// ends a race still loaded, closes the display and puts the globals back last. The helpers are
// static and public so that free functions in a test file can drive a race too.
class RaceTest : public ::testing::Test
{
protected:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;
    // Holds the old values and the undo steps queued with Then; TearDown plays them back through
    // Restore.
    SavedGlobals saved;
    TempFolder folder;
    // CarInfoTable points into this array after SetUp, so the pointer must be put back before the
    // fixture is destroyed.
    CarInfo cars[1] = {};
    // Set once the display exists. A SetUp that stops earlier leaves it false, and TearDown then
    // restores globals without releasing a device.
    bool open = false;
    // A test may pick another screen size before this SetUp runs.
    int screenWidth = WIDTH, screenHeight = HEIGHT;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        // Recorded before the first write below. A global that race code newly sets needs its own
        // line here, or its value carries over into later tests of the same process.
        saved.Keep(FullScreen);
        saved.Keep(RegistrySettings);
        saved.Keep(FrontEndSettings);
        saved.Keep(RenderSettings);
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(StartData);
        saved.Keep(ReplayStartData);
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
        saved.Keep(RealFrameTime);
        saved.Keep(FrameTicks);
        saved.Keep(RawFrameTicks);
        saved.Keep(CurrentTicks);
        saved.Keep(RaceTime);
        saved.Keep(RaceEndAction);
        saved.Keep(RaceFrameCounter);
        saved.Keep(StepRemainderTicks);
        saved.Keep(PhysicsStepCount);
        saved.Keep(RaceDrawingOn);
        saved.Keep(ScreenScaleX);
        saved.Keep(ScreenScaleY);
        saved.Keep(CurrentFadeType);
        saved.Keep(FadeLevel);
        saved.Keep(MainLoopFunction);
        saved.Keep(PlayerTable);
        saved.Keep(ActivePlayerList);
        saved.Keep(ActivePlayerTail);
        saved.Keep(FreePlayerList);
        saved.Keep(PlayerCount);
        saved.Keep(LocalPlayer);
        saved.Keep(FinishTable);
        saved.Keep(WatchingReplay);
        saved.Keep(ReplayRecorderOn);
        saved.Keep(ReplayTerminated);
        saved.Keep(RaceStarted);
        saved.Keep(CameraSwoopTimer);
        saved.Keep(DemoState);
        KeepMenuGlobals(saved);
        saved.KeepDataRoot();
        saved.KeepRandomStates();
        KeepTexturePages(&saved);
        saved.Then([] { ResetCameras(); });
        saved.Keep(KeyBindings);
        KeepInputState(&saved);
        // The input source is shared by the whole process, so the script is dropped before SDL
        // input is chosen again for whatever test comes next.
        saved.Then(
            []
            {
                ReleaseInput();
                PlatformUseSdlInput();
            });

        const std::filesystem::path data = BuilderDataRoot();
        ASSERT_TRUE(std::filesystem::is_directory(data / "levels"))
            << "ZORVIC_TEST_DATA must hold the data builder's output";
        // Hard links make the tree cheap to set up but share file contents with the builder's
        // output. A test may add or replace files in its folder; writing into an existing one in
        // place would change the data for other tests. The link also needs both folders on one
        // volume, and a failed copy throws.
        std::filesystem::copy(data, folder.path,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::create_hard_links);
        PlatformSetDataRoot(folder.path.c_str());
        PlatformClearPathCache();
        LogFileName = nullptr;

        LoadingScreenSeen = 1;
        FullScreen = 0;
        NoSound = 1;
        QuitRequested = 0;
        // The screen size goes into the settings before the window is made, and the same two
        // values are passed to CreateDisplay, so window, display and Shot agree on it.
        RegistrySettings.ScreenWidth = screenWidth;
        RegistrySettings.ScreenHeight = screenHeight;
        RegistrySettings.ScreenBpp = 32;
        RegistrySettings.DrawDevice = 0;
        RegistrySettings.Vsync = 0;
        RegistrySettings.DrawDist = 4;
        ASSERT_EQ(PlatformInit(), 1);
        ASSERT_EQ(CreateMainWindow(), 1);
        EnumerateDrawDevices();
        ASSERT_EQ(InitDrawDevice(), 1);
        ASSERT_EQ(CreateDisplay(screenWidth, screenHeight, 32, 0), 1);
        // Set before the texture pages are allocated, so a failure there still has its display
        // released by TearDown.
        open = true;
        InitRenderStates();
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);

        strcpy(cars[0].Name, "Buggy");
        CarInfoTable = cars;
        CarInfoCount = 1;
        SetDefaultBindings();
        CurrentGame.WorldMeshOn = 1;
        CurrentGame.LevelCount = BUILTIN_LEVEL_COUNT;
        CurrentGame.RearViewOn = 0;
        CurrentGame.LoadState = LEVEL_LOAD_NONE;
        CurrentGame.Paused = 0;
        RenderSettings.OldFilmMode = 0;
        RaceDrawingOn = 1;
        StepRemainderTicks = 0;
        // Time is set before the virtual clock is switched on, so the first reading taken from it
        // is zero. From then on it moves when told to, as Frame does.
        PlatformSetVirtualClock(0);
        PlatformUseVirtualClock(1);
        saved.Then([] { PlatformUseVirtualClock(0); });
    }

    void TearDown() override
    {
        // Runs after a failed or skipped SetUp as well, which is why it asks first.
        if (open)
        {
            // Tests may stop with a race loaded or already left, so the load state decides. It is
            // read from CurrentGame, which Restore overwrites: restoring any earlier would test
            // the state from before the test.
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

    // The race frame drawn, as the screen shows it.
    std::vector<uint32_t> Shot() const
    {
        // Called directly instead of through the main loop, so it draws even with RaceDrawingOn at
        // 0 and moves no time. Two shots in a row therefore differ by what the test changed
        // between them.
        DrawRaceFrame();
        std::vector<uint32_t> screen(static_cast<size_t>(screenWidth) * screenHeight);
        // EXPECT, because the ASSERT forms need a function that returns void. A failed read is
        // reported and the buffer is returned all the same. Pixels lie row by row, so x, y is at y
        // * screenWidth + x.
        EXPECT_EQ(DrawReadPixels(0, 0, screenWidth, screenHeight, screen.data()), DRAW_OK);
        return screen;
    }

    // Into the build's screenshots folder, as name.png.
    void SaveScreenshot(const std::vector<uint32_t>& screen, const std::string& name) const
    {
        // A sibling of the data folder: out/data gives out/screenshots.
        const std::filesystem::path shots =
            std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(WritePngFile((shots / (name + ".png")).string(), screen.data(), screenWidth,
                                 screenHeight));
    }

public:
    // A single race of the local car and computer-type cars on the level, as StartRace gets it.
    static void SingleRaceStartData(int level, int cars, int reversed, int mirrored)
    {
        // The settings go into CurrentGame and StartData alike. A test that alters one afterwards,
        // such as the demo's game type, sets it in both places unless it wants them to disagree.
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CurrentGame.Reversed = reversed;
        CurrentGame.Mirrored = mirrored;
        CurrentGame.Laps = 3;
        CurrentGame.Pickups = 0;
        // Comes before the fields and grid entries, so a second call in one test describes a new
        // race and does not add to the last grid.
        ClearStartData();
        StartData.GameType = GAME_TYPE_SINGLE_RACE;
        StartData.Reversed = reversed;
        StartData.Mirrored = mirrored;
        StartData.Laps = 3;
        StartData.Pickups = 0;
        snprintf(StartData.LevelDirectory, sizeof(StartData.LevelDirectory), "%s",
                 LevelInfoTable[level].Directory);
        // The local car is entered first and heads ActivePlayerList once the race has started; the
        // level tests check this.
        AddStartGridEntry(PLAYER_TYPE_LOCAL, 0, 0, 0, 0, CONTROL_METHOD_LOCAL, 0, "Me");
        // The count includes the local car: 8 gives seven computer cars, 1 gives none.
        for (int i = 1; i < cars; ++i)
        {
            AddStartGridEntry(PLAYER_TYPE_COMPUTER, i, 0, 0, 0, CONTROL_METHOD_COMPUTER, 0, "Buggy");
        }
    }

    // The builder's car table in place of the one-car table, so computer drivers have cars
    // that drive; freed after the test.
    void UseBuilderCars()
    {
        // The table in use is the fixture's own array, so the pointer is dropped before the loader
        // supplies one.
        CarInfoTable = nullptr;
        CarInfoCount = 0;
        // A failure leaves this function but not its caller. The free is queued after this line,
        // so it is not queued for a table that failed to load.
        ASSERT_EQ(LoadAllCarInfo(), 1);
        saved.Then([] { FreeCarInfoTable(); });
        AddCentreOfMassOffsets();
        DeriveCarInfoFields();
    }

    // Races started after this start from the same state: the camera records keep their timers
    // between races.
    static void ResetForRepeatableRace()
    {
        // RaceHash takes in the cameras, the generator, the race time and the step remainder, so a
        // leftover in one of them would make two equal races hash differently.
        for (Camera& camera : CameraTable)
        {
            camera = Camera{};
        }
        SeedRandom(4242);
        PlatformSetVirtualClock(0);
        RaceTime = 0;
        StepRemainderTicks = 0;
    }

    // The scripted keys of the run; input starts again from its first frame.
    static void Script(const std::vector<ScriptedInputEvent>& events)
    {
        ReleaseInput();
        // Event frames count from the next call of Frame. Start makes that call as frame 0, so
        // KeyDown(10, ...) arrives with the tenth Frame after Start.
        StartScriptedInput({}, events);
    }

    // Runs the installed main-loop state once, as the loop does, a sixtieth of a second later.
    static void Frame()
    {
        // Clock and input move before the state runs, so the frame sees its own sixtieth of a
        // second and its own keys.
        PlatformAdvanceVirtualClock(PLATFORM_COUNTER_FREQUENCY / 60);
        PlatformAdvanceScriptedInput();
        // Lives for the length of the call below, because StartRace runs the whole loading screen
        // inside one such call while the virtual clock stands still by itself.
        LoadingClockPacer pacer;
        MainLoopFunction();
    }

    // One frame does the whole start. Success leaves ProcessRaceFrame installed; an unknown level
    // leaves StartRace there with QuitRequested at 1, so callers check MainLoopFunction before
    // running further frames.
    static void Start()
    {
        MainLoopFunction = StartRace;
        Frame();
    }

    // The race's course so far: bodies, clock, generator, fade, cameras, and every player's controls
    // and car.
    static uint64_t RaceHash()
    {
        uint64_t h = HashBodyStates();
        // FNV-1a carried on from the body hash: xor a byte, then multiply by the 64-bit prime. The
        // order of the mix calls is part of the result, and floats count by their bits, so the
        // smallest difference shows.
        auto mix = [&h](const void* bytes, size_t size)
        {
            const unsigned char* b = static_cast<const unsigned char*>(bytes);
            for (size_t i = 0; i < size; ++i)
            {
                h = (h ^ b[i]) * 1099511628211ull;
            }
        };
        uint32_t words[5] = {RaceTime, GetRandomState(), StepRemainderTicks, CountdownTime,
                             static_cast<uint32_t>(GetFadeType())};
        mix(words, sizeof(words));
        mix(&FadeLevel, sizeof(FadeLevel));
        for (const Camera& c : CameraTable)
        {
            mix(&c.Timer, sizeof(c.Timer));
            mix(&c.Position, sizeof(c.Position));
        }
        // Chosen fields are mixed, not whole records: a Player holds pointers such as Next, which
        // can differ between runs that take the same course.
        for (const Player* p = ActivePlayerList; p; p = p->Next)
        {
            mix(&p->Controls, sizeof(p->Controls));
            mix(&p->Car.Steering, sizeof(p->Car.Steering));
            mix(&p->Car.EngineVoltage, sizeof(p->Car.EngineVoltage));
            mix(&p->CarBody->Body.Position, sizeof(p->CarBody->Body.Position));
        }
        return h;
    }
};
