#include "shell/program_entry.h"

#include "platform/window.h"
#include "shell/main_loop.h"

#include <gtest/gtest.h>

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

TEST_F(Startup, RunsEveryStepInOrderThenTheLoopThenShutdown)
{
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> expected = {"CheckSingleInstance",
                                         "StartLog",
                                         "InitPlatform",
                                         "RegisterLobbyApplication",
                                         "LoadSettings",
                                         "CreateMainWindow",
                                         "SetDefaults",
                                         "LoadSettingsAgain",
                                         "SetGamma",
                                         "FindLevels",
                                         "AllocReplayBuffer",
                                         "LoadAllCarInfo",
                                         "InitLobbyConnection",
                                         "AllocTexturePages",
                                         "TimingBase",
                                         "EnumerateDrawDevices",
                                         "InitInput",
                                         "InitDrawDevice",
                                         "InitSound",
                                         "Hotkeys",
                                         "ClearStartData",
                                         "BuildColourTable",
                                         "InstallStartState"};
    std::vector<std::string> shutdown = ShutdownNames();
    EXPECT_EQ(shutdown,
              (std::vector<std::string>{
                  "~FreeColourTable", "~RestoreDisplayMode", "~FreeAllTextures", "~ReleaseInput",
                  "~ReleaseD3DDevice", "~ReleaseDirectDraw", "~ShutdownSound", "~FreeTexturePages",
                  "~FreeCarInfoTable", "~FreeReplayBuffer", "~FreeUserLevels", "~SaveSettings",
                  "~ReleaseLobbyConnection", "~ShutdownPlatform"}));
    expected.insert(expected.end(), shutdown.begin(), shutdown.end());
    EXPECT_EQ(Trace, expected);
    EXPECT_EQ(StateCalls, 1);
}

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

TEST_F(Startup, StepsThatReportTheirOwnFailureLetStartupGoOn)
{
    StartupResults[StepIndex("RegisterLobbyApplication")] = 0;
    StartupResults[StepIndex("InitSound")] = 0;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(StateCalls, 1);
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
