#include "shell/program_entry.h"

#include "frontend/front_end_flow.h"
#include "frontend/front_end_settings.h"
#include "input/hotkeys.h"
#include "input/key_bindings.h"
#include "level/level_list.h"
#include "platform/draw_recorder.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/window.h"
#include "race/replay.h"
#include "render/display_device.h"
#include "shell/colour_table.h"
#include "shell/main_loop.h"
#include "shell/placeholder_calls.h"
#include "shell/settings.h"
#include "support/config_folder.h"
#include "support/game_process.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int MAX_STEPS = 40;

std::vector<std::string> Trace;
int StartupResults[MAX_STEPS];
int StateCalls;

template <int I> int RecordStartup()
{
    Trace.push_back(StartupSteps[I].name);
    return StartupResults[I];
}

template <int I> void RecordShutdown()
{
    Trace.push_back(std::string("~") + ShutdownSteps[I].name);
}

template <int... I> void InstallRecorders(std::integer_sequence<int, I...>)
{
    ((I < StartupStepCount ? (void)(StartupSteps[I].run = RecordStartup<I>) : (void)0), ...);
    ((I < ShutdownStepCount ? (void)(ShutdownSteps[I].run = RecordShutdown<I>) : (void)0), ...);
}

void QuittingState()
{
    ++StateCalls;
    QuitRequested = 1;
}

// The last start-up step installs a state that ends the loop after one pass.
int InstallQuittingState()
{
    Trace.push_back("InstallStartState");
    MainLoopFunction = QuittingState;
    return 1;
}

int StepIndex(const char* name)
{
    for (int i = 0; i < StartupStepCount; ++i)
    {
        if (std::string(StartupSteps[i].name) == name)
        {
            return i;
        }
    }
    ADD_FAILURE() << "no step " << name;
    return 0;
}

class Startup : public ::testing::Test
{
protected:
    // The game's own steps, put back when the test ends.
    std::vector<StartupStep> SavedStartup{StartupSteps, StartupSteps + StartupStepCount};
    std::vector<ShutdownStep> SavedShutdown{ShutdownSteps, ShutdownSteps + ShutdownStepCount};
    SavedGlobals saved;

    Startup()
    {
        saved.Keep(MainLoopFunction);
        saved.Keep(QuitRequested);
        // What the command line "-window" and the loop's activation set.
        saved.Keep(FullScreen);
        saved.Keep(NoSound);
        saved.Keep(ConsumerMode);
        saved.Keep(AppActive);
        saved.Keep(TicksPerSecond);
        saved.Keep(SurfaceRestorePending);
    }

    void SetUp() override
    {
        ASSERT_LE(StartupStepCount, MAX_STEPS);
        ASSERT_LE(ShutdownStepCount, MAX_STEPS);
        InstallRecorders(std::make_integer_sequence<int, MAX_STEPS>());
        for (int& r : StartupResults)
        {
            r = 1;
        }
        StartupSteps[StepIndex("InstallStartState")].run = InstallQuittingState;
        Trace.clear();
        StateCalls = 0;
        QuitRequested = 0;
    }

    int Run()
    {
        const char* argv[] = {"zorvic", "-window"};
        return WinMain(2, argv);
    }

    void TearDown() override
    {
        // The table is the game's own again for the tests that run the real steps.
        std::copy(SavedStartup.begin(), SavedStartup.end(), StartupSteps);
        std::copy(SavedShutdown.begin(), SavedShutdown.end(), ShutdownSteps);
        QuitRequested = 0;
        FullScreen = 1;
        MainLoopFunction = nullptr;
    }

    static std::vector<std::string> ShutdownNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < ShutdownStepCount; ++i)
        {
            names.push_back(std::string("~") + ShutdownSteps[i].name);
        }
        return names;
    }
};
} // namespace

TEST_F(Startup, FatalStepsReturnAtOnceWithoutShutdown)
{
    struct Case
    {
        const char* name;
        int exitCode;
    };
    // Another copy running is no failure.
    const Case fatal[] = {{"CheckSingleInstance", 0},
                          {"InitPlatform", STARTUP_FAILED_EXIT_CODE},
                          {"CreateMainWindow", STARTUP_FAILED_EXIT_CODE},
                          {"LoadAllCarInfo", STARTUP_FAILED_EXIT_CODE},
                          {"AllocTexturePages", STARTUP_FAILED_EXIT_CODE}};
    for (const auto& [name, exitCode] : fatal)
    {
        SCOPED_TRACE(name);
        SetUp();
        StartupResults[StepIndex(name)] = 0;
        EXPECT_EQ(Run(), exitCode);
        ASSERT_FALSE(Trace.empty());
        EXPECT_EQ(Trace.back(), name);
        EXPECT_EQ(StateCalls, 0);
    }
}

TEST_F(Startup, QuittingStepsFinishStartupSkipTheLoopAndShutDown)
{
    const char* quitting[] = {"InitInput", "InitDrawDevice"};
    for (const char* name : quitting)
    {
        SCOPED_TRACE(name);
        SetUp();
        StartupResults[StepIndex(name)] = 0;
        EXPECT_EQ(Run(), STARTUP_FAILED_EXIT_CODE);
        EXPECT_EQ(QuitRequested, 1);
        EXPECT_EQ(StateCalls, 0);
        std::vector<std::string> tail(Trace.end() - ShutdownStepCount, Trace.end());
        EXPECT_EQ(tail, ShutdownNames());
        EXPECT_EQ(Trace[Trace.size() - ShutdownStepCount - 1], "InstallStartState");
    }
}

TEST_F(Startup, ReturnsTheExitCodeOfTheQuitMessage)
{
    StartupSteps[StepIndex("InstallStartState")].run = []
    {
        MainLoopFunction = [] { ++StateCalls; };
        PlatformPostQuitMessage(3);
        return 1;
    };
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(StateCalls, 1);
}

namespace
{
std::vector<std::string> Calls;
// Called with each placeholder's name; a test may make a placeholder act as its owner would.
void (*OnPlaceholderCall)(const std::string& name) = nullptr;

bool SettingsSaved()
{
    std::ifstream in(std::string(getenv("ZORVIC_CONFIG_DIR")) + "/settings");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the save at shut-down writes the number of cars.
    return text.find("NCars DWORD 4 150\n") != std::string::npos;
}

int BuiltInHotkeyCount;
bool ColourTableWasBuilt;
bool ReplayBufferWasAllocated;

// What the real steps between two placeholders do, seen by its effect; each goes into the call
// list once, just before the first placeholder call after it happened.
struct Milestone
{
    const char* name;
    bool (*reached)();
};

const Milestone Milestones[] = {
    {"(current game reset)",
     [] { return CurrentGame.LevelIndex == -1 && CurrentGame.GameType == GAME_TYPE_NONE; }},
    {"(gamma set)", [] { return !DrawRecorderCalls(DRAW_CALL_SET_GAMMA_RAMP).empty(); }},
    {"(levels found)", [] { return CurrentGame.LevelCount == BUILTIN_LEVEL_COUNT; }},
    // Cleared, then filled with the built-in keys and nothing else.
    {"(hotkeys installed)", [] { return HotkeyTable.Count == BuiltInHotkeyCount; }},
    {"(colour table built)", [] { return ColourTable != nullptr; }},
    {"(colour table freed)", [] { return ColourTableWasBuilt && ColourTable == nullptr; }},
    {"(settings saved)", SettingsSaved},
    {"AllocReplayBuffer", [] { return ReplayBuffer.Base != nullptr; }},
    {"FreeReplayBuffer", [] { return ReplayBufferWasAllocated && ReplayBuffer.Base == nullptr; }},
};
bool MilestoneSeen[sizeof(Milestones) / sizeof(Milestones[0])];

void NoteMilestones()
{
    for (size_t i = 0; i < sizeof(Milestones) / sizeof(Milestones[0]); ++i)
    {
        if (!MilestoneSeen[i] && Milestones[i].reached())
        {
            MilestoneSeen[i] = true;
            Calls.push_back(Milestones[i].name);
        }
    }
    ColourTableWasBuilt = ColourTableWasBuilt || ColourTable != nullptr;
    ReplayBufferWasAllocated = ReplayBufferWasAllocated || ReplayBuffer.Base != nullptr;
}

void RecordPlaceholderCall(const char* name)
{
    NoteMilestones();
    Calls.push_back(name);
    if (OnPlaceholderCall)
    {
        OnPlaceholderCall(name);
    }
}

// The start data is built, so its start-up step notes itself where its placeholder did.
int (*RealClearStartDataStep)() = nullptr;

int WatchedClearStartDataStep()
{
    RecordPlaceholderCall("ClearStartData");
    return RealClearStartDataStep();
}

StartupStep* FindStartupStep(const char* name)
{
    for (int i = 0; i < StartupStepCount; ++i)
    {
        if (strcmp(StartupSteps[i].name, name) == 0)
        {
            return &StartupSteps[i];
        }
    }
    return nullptr;
}

// The last placeholder of start-up posts the quit message, so the loop makes one pass.
void QuitAfterStartup(const std::string& name)
{
    if (name == "ClearStartData")
    {
        PlatformPostQuitMessage(0);
    }
}

// The whole start-up and shut-down with the game's own steps, in a window on the display, with
// the draw recorder and without sound. The owners' placeholders note their calls.
class RealStartup : public ::testing::Test
{
protected:
    TempFolder data;
    ConfigFolder config;
    RegistrySettingsRecord savedSettings = RegistrySettings;
    FrontEndSettingsRecord savedFrontEnd = FrontEndSettings;
    CurrentGameRecord savedGame = CurrentGame;
    DisplayStateRecord savedDisplay = DisplayState;
    LevelSecretsRecord savedSecrets = LevelSecrets;
    StarListRecord savedStars = StarList;
    KeyBinding savedBindings[KEY_ACTION_COUNT];
    HotkeyTableRecord savedHotkeys = HotkeyTable;
    uint32_t savedRandom = GetRandomState();
    uint32_t savedVisualRandom = GetVisualRandomState();
    int savedBackend = DrawCurrentBackend();
    int32_t savedNoSound = NoSound;

    void SetUp() override
    {
        memcpy(savedBindings, KeyBindings, sizeof(KeyBindings));
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        std::filesystem::create_directories(data.path / "levels");
        // A car folder, even one without its file, lets the car table load.
        std::filesystem::create_directories(data.path / "cars" / "buggy");
        PlatformSetDataRoot(data.path.c_str());
        setenv("ZORVIC_LOCK_FILE", (data / "zorvic.lock").c_str(), 1);
        DrawUseRecorder();
        Calls.clear();
        for (bool& seen : MilestoneSeen)
        {
            seen = false;
        }
        ColourTableWasBuilt = false;
        ReplayBufferWasAllocated = false;
        FreeColourTable();
        ClearHotkeys();
        InstallDebugHotkeys();
        BuiltInHotkeyCount = HotkeyTable.Count;
        // Stale entries that start-up must clear first.
        HotkeyTable.Count = 2;
        CurrentGame.LevelIndex = 9;
        CurrentGame.GameType = GAME_TYPE_REPLAY;
        CurrentGame.LevelCount = 0;
        OnPlaceholderCall = QuitAfterStartup;
        PlaceholderCallHook = RecordPlaceholderCall;
        StartupStep* clear = FindStartupStep("ClearStartData");
        ASSERT_NE(clear, nullptr);
        RealClearStartDataStep = clear->run;
        clear->run = WatchedClearStartDataStep;
        QuitRequested = 0;
        AppActive = 1;
    }

    void TearDown() override
    {
        if (RealClearStartDataStep)
        {
            FindStartupStep("ClearStartData")->run = RealClearStartDataStep;
            RealClearStartDataStep = nullptr;
        }
        PlaceholderCallHook = nullptr;
        OnPlaceholderCall = nullptr;
        // A quit message that start-up posted but no loop took.
        WindowMessage msg;
        while (PlatformPeekMessage(&msg, 0))
        {
        }
        unsetenv("ZORVIC_LOCK_FILE");
        PlatformSetDataRoot(".");
        DrawUseBackend(savedBackend);
        RegistrySettings = savedSettings;
        FrontEndSettings = savedFrontEnd;
        CurrentGame = savedGame;
        DisplayState = savedDisplay;
        LevelSecrets = savedSecrets;
        StarList = savedStars;
        memcpy(KeyBindings, savedBindings, sizeof(KeyBindings));
        HotkeyTable = savedHotkeys;
        FreeColourTable();
        SetRandomState(savedRandom);
        SetVisualRandomState(savedVisualRandom);
        NoSound = savedNoSound;
        FullScreen = 1;
        QuitRequested = 0;
        MainLoopFunction = nullptr;
    }

    int Run()
    {
        const char* argv[] = {"zorvic", "-window", "-nosound"};
        return WinMain(3, argv);
    }

    static int Position(const std::vector<std::string>& calls, const std::string& name,
                        int occurrence = 0)
    {
        for (size_t i = 0; i < calls.size(); ++i)
        {
            if (calls[i] == name && occurrence-- == 0)
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};
} // namespace

TEST_F(RealStartup, CallsEveryOwnerInOrderRunsOnePassAndShutsDown)
{
    config.Write("settings", std::string("[software\\Dravine\\Zorvic\\1.0]\n") +
                                 "AutoBrake DWORD 4 1\nNLaps DWORD 4 7\n"
                                 "Brightness DWORD 4 300\nContrast DWORD 4 200\n");
    // A display with a gamma ramp, as one left from before, so the start-up's gamma is seen.
    EnumerateDrawDevices();
    ASSERT_EQ(InitDrawDevice(), 1);
    ASSERT_EQ(CreateDisplay(640, 480, 32, 0), 1);
    ASSERT_EQ(DisplayState.GammaMode, 1);
    DrawRecorderClearLog();

    EXPECT_EQ(Run(), 0);
    NoteMilestones();

    // CountLevelStars (the stunt-arena total) marks each settings load.
    const std::vector<std::string> expected = {
        "RegisterLobbyApplication",
        "CountLevelStars",
        "InitPickupWeights",
        "LayoutCredits",
        "ResetCredits",
        "(current game reset)",
        "CountLevelStars",
        "(gamma set)",
        "(levels found)",
        "AllocReplayBuffer",
        "InitLobbyConnection",
        "(hotkeys installed)",
        "ClearStartData",
        "(colour table built)",
        "LoadLanguage",
        "(colour table freed)",
        "(settings saved)",
        "FreeReplayBuffer",
        "ReleaseLobbyConnection",
    };
    EXPECT_EQ(Calls, expected);

    // The reset came before the second load, which sets auto brake again and overrides the
    // front end's defaults.
    EXPECT_EQ(CurrentGame.AutoBrake, 1);
    EXPECT_EQ(FrontEndSettings.Laps, 7);
    // Brightness 300 and contrast 200: the ramp's middle is brightness x 128 and it rises by
    // brightness x contrast / 256 a step.
    std::vector<DrawRecord> ramps = DrawRecorderCalls(DRAW_CALL_SET_GAMMA_RAMP);
    ASSERT_EQ(ramps.size(), 1u);
    ASSERT_EQ(ramps[0].indices.size(), 3u * 256);
    EXPECT_EQ(ramps[0].indices[128], 300 * 128);
    EXPECT_EQ(ramps[0].indices[129] - ramps[0].indices[128], 300 * 200 / 256);
    // The first state ran once and chose the intro slides.
    EXPECT_EQ(MainLoopFunction, InitIntroSlides);
    // Shut-down restored the display mode of the device start-up opened.
    EXPECT_EQ(DrawRecorderCalls(DRAW_CALL_RESTORE_DISPLAY_MODE).size(), 1u);
}

TEST_F(RealStartup, AFailedLobbyRegistrationFinishesStartupThenShutsDown)
{
    // Its failure shows its own box and asks to quit; start-up goes on to its end.
    OnPlaceholderCall = [](const std::string& name)
    {
        if (name == "RegisterLobbyApplication")
        {
            QuitRequested = 1;
        }
    };
    EXPECT_EQ(Run(), STARTUP_FAILED_EXIT_CODE);
    EXPECT_NE(Position(Calls, "ClearStartData"), -1);
    // The loop made no pass: the first state never ran.
    EXPECT_EQ(Position(Calls, "LoadLanguage"), -1);
    EXPECT_EQ(MainLoopFunction, SelectStartState);
    EXPECT_GT(Position(Calls, "ReleaseLobbyConnection"), Position(Calls, "FreeReplayBuffer"));
    EXPECT_TRUE(SettingsSaved());
}

TEST_F(RealStartup, WithoutADrawDeviceShutDownSkipsTheDisplayModeRestore)
{
    DrawRecorderFail(DRAW_CALL_OPEN_ADAPTER, DRAW_ERR_CREATE_FAILED);
    EXPECT_EQ(Run(), STARTUP_FAILED_EXIT_CODE);
    EXPECT_EQ(QuitRequested, 1);
    EXPECT_EQ(Position(Calls, "LoadLanguage"), -1);
    EXPECT_NE(Position(Calls, "ClearStartData"), -1);
    EXPECT_EQ(DrawRecorderCalls(DRAW_CALL_RESTORE_DISPLAY_MODE).size(), 0u);
    // The rest of shut-down still ran.
    EXPECT_NE(Position(Calls, "ReleaseLobbyConnection"), -1);
    EXPECT_TRUE(SettingsSaved());
}
