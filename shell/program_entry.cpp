/*
 * Takes the program from its command line to its exit code. WinMain parses the switches into the
 * globals below, runs the StartupSteps table in order, turns the main loop and then runs the
 * ShutdownSteps table. A start-up step returns 0 for failure, and its table entry says whether
 * that ends the program, marks it to quit or is ignored. The order of both tables matters, because
 * steps rely on what earlier ones set up.
 */
#include "shell/program_entry.h"

#include "cars/car_info.h"
#include "frontend/credits.h"
#include "frontend/front_end_settings.h"
#include "frontend/name_codes.h"
#include "input/hotkeys.h"
#include "input/input_devices.h"
#include "level/level_list.h"
#include "net/lobby.h"
#include "objects/pickups.h"
#include "platform/clock.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/window.h"
#include "race/race_clock.h"
#include "race/replay.h"
#include "race/start_data.h"
#include "render/display_device.h"
#include "render/texture_pages.h"
#include "shell/colour_table.h"
#include "shell/log.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/settings.h"
#include "sound/sound.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Ends the main loop. It is set by a quit message, by a failed display in SelectStartState and by
// start-up steps marked STARTUP_SETS_QUIT.
uint8_t QuitRequested = 0;
uint8_t AppActive = 1;
uint8_t SurfaceRestorePending = 0;
uint8_t FullScreen = 1;
int32_t ConsumerMode = 1;
// The counter's frequency divided by 64. StepTimingBase sets it again from the frequency the
// platform reports.
uint32_t TicksPerSecond = static_cast<uint32_t>(PLATFORM_COUNTER_FREQUENCY >> 6);
int32_t NoSound = 0;
uint8_t NoIntro = 0;
uint8_t NoGamma = 0;
uint8_t TextureMode = 0;
int32_t AlphaRef = 128;
int32_t PolyVisiboxFlag = 1;
uint8_t NoUserLevels = 0;
uint8_t AiDriveLocal = 0;
uint8_t AiInfoFlag = 0;
uint8_t AiRouteDebug = 0;
int32_t SlidesAfterRace = 0;
int32_t ShowRing = 0;

char CarInfoFileName[260];
float EditScale;
float EditOffset[3];

namespace
{
const char* const AlreadyRunningText = "Zorvic is already running!";

int StepCheckSingleInstance()
{
    if (!PlatformAcquireInstanceLock(FullScreen))
    {
        // Both calls carry the same words, so the player sees one box: ShowMessageBox swallows a
        // repeat of the message just shown.
        ShowDebugMessage(nullptr, AlreadyRunningText);
        ShowMessageBox(nullptr, AlreadyRunningText, MB_OK_STYLE);
        return 0;
    }
    return 1;
}

int StepStartLog()
{
    LogFileName = "zorvic.log";
    StartLog();
    // Only after StartLog, which recreates the file; from here on debug output goes into the log
    // as well.
    PlatformRouteDebugOutput(AppendToLog);
    return 1;
}

// The window and event system, and SIGINT and SIGTERM as the quit message from here on.
int StepInitPlatform()
{
    if (!PlatformInit())
    {
        ShowMessageBox(nullptr, "Can't initialize COM library!", MB_OK_STYLE);
        return 0;
    }
    // Installed only once the platform is up, as the signals arrive as its quit message.
    PlatformInstallQuitSignals();
    return 1;
}

int StepRegisterLobby()
{
    RegisterLobbyApplication();
    return 1;
}

// Runs twice. The first time comes before the window, which takes its size from RegistrySettings;
// the second follows SetDefaults, so that stored settings have the last word over the defaults.
int StepLoadSettings()
{
    LoadSettings();
    return 1;
}

int StepCreateMainWindow()
{
    if (!CreateMainWindow())
    {
        std::string text = std::string("Can't open the game window: ") + PlatformWindowError();
        ShowMessageBox(nullptr, text.c_str(), MB_OK_STYLE);
        return 0;
    }
    return 1;
}

int StepDefaults()
{
    SetDefaultFrontEndSettings();
    InitPickupWeights();
    LayoutCredits();
    ResetCredits();
    ResetCurrentGame();
    return 1;
}

int StepSetGamma()
{
    SetGamma(RegistrySettings.Brightness, RegistrySettings.Contrast);
    return 1;
}

int StepFindLevels()
{
    FindLevels();
    return 1;
}

int StepAllocReplayBuffer()
{
    AllocReplayBuffer(REPLAY_BUFFER_SIZE);
    return 1;
}

int StepLoadCarInfo()
{
    if (!LoadAllCarInfo())
    {
        return 0;
    }
    // The loaded table is adjusted in place, offsets first and derived fields after them. A failed
    // load skips both and ends the start.
    AddCentreOfMassOffsets();
    DeriveCarInfoFields();
    return 1;
}

int StepInitLobbyConnection()
{
    InitLobbyConnection();
    return 1;
}

int StepAllocTexturePages()
{
    // The result is passed on as it is, so a failed allocation ends the start.
    return AllocTexturePages(TEXTURE_PAGE_COUNT);
}

int StepTimingBase()
{
    // The shift divides by 64: a counter running at 1000000 a second gives 15625 ticks a second.
    // The tick count read next seeds the random numbers, so each start differs.
    TicksPerSecond = static_cast<uint32_t>(PlatformCounterFrequency() >> 6);
    uint32_t ticks = ReadTimerTicks();
    SeedRandom(ticks);
    // Another start, so the picture's draws do not repeat the game's.
    SeedVisualRandom(~ticks);
    return 1;
}

int StepEnumerateDrawDevices()
{
    EnumerateDrawDevices();
    return 1;
}

// A failed start has shown its message and turned sound off; start-up goes on either way.
int StepInitSound()
{
    return InitSound(RegistrySettings.SfxChannels);
}

int StepHotkeys()
{
    // The clearing comes first, or it would take the debug keys away again.
    ClearHotkeys();
    InstallDebugHotkeys();
    return 1;
}

int StepClearStartData()
{
    ClearStartData();
    return 1;
}

int StepBuildColourTable()
{
    BuildColourTable();
    return 1;
}

int StepInstallStartState()
{
    // Only stored here; the first pass of the main loop calls it.
    MainLoopFunction = SelectStartState;
    return 1;
}

void StepRestoreDisplayMode()
{
    // The device may be missing, since shutdown also runs after a failed InitDrawDevice.
    if (IsDrawDeviceOpen())
    {
        RestoreDisplayMode();
    }
}

// The save comes first, before the slow device releases, and a second quit signal waits for it.
void StepSaveSettings()
{
    SaveSettings();
    PlatformReleaseHeldSignal();
}

// Signals go back to their old handling before the platform that serves them closes. The instance
// lock is held until the window system is down, so a second copy cannot start in between. The
// debug route goes last, which lets messages from the earlier steps still reach the log.
void StepShutdownPlatform()
{
    PlatformRestoreQuitSignals();
    PlatformShutdown();
    PlatformReleaseInstanceLock();
    PlatformRouteDebugOutput(nullptr);
}

// Reads the float at argv[i]; the option table stores such values without using them.
float ArgumentFloat(const char* text)
{
    // atof gives 0 for text that is not a number.
    return static_cast<float>(atof(text));
}
} // namespace

// Each entry holds a name, the function and what its failure means. STARTUP_ENDS and
// STARTUP_ENDS_QUIETLY leave WinMain at once, STARTUP_SETS_QUIT carries on with the remaining
// steps but keeps the loop from running, and STARTUP_GOES_ON ignores the result. A new step has to
// stand after everything it uses: the window, for example, needs the settings.
StartupStep StartupSteps[] = {
    {"CheckSingleInstance", StepCheckSingleInstance, STARTUP_ENDS_QUIETLY},
    {"StartLog", StepStartLog, STARTUP_GOES_ON},
    {"InitPlatform", StepInitPlatform, STARTUP_ENDS},
    {"RegisterLobbyApplication", StepRegisterLobby, STARTUP_GOES_ON},
    {"LoadSettings", StepLoadSettings, STARTUP_GOES_ON},
    {"CreateMainWindow", StepCreateMainWindow, STARTUP_ENDS},
    {"SetDefaults", StepDefaults, STARTUP_GOES_ON},
    {"LoadSettingsAgain", StepLoadSettings, STARTUP_GOES_ON},
    {"SetGamma", StepSetGamma, STARTUP_GOES_ON},
    {"FindLevels", StepFindLevels, STARTUP_GOES_ON},
    {"AllocReplayBuffer", StepAllocReplayBuffer, STARTUP_GOES_ON},
    {"LoadAllCarInfo", StepLoadCarInfo, STARTUP_ENDS},
    {"InitLobbyConnection", StepInitLobbyConnection, STARTUP_GOES_ON},
    {"AllocTexturePages", StepAllocTexturePages, STARTUP_ENDS},
    {"TimingBase", StepTimingBase, STARTUP_GOES_ON},
    {"EnumerateDrawDevices", StepEnumerateDrawDevices, STARTUP_GOES_ON},
    {"InitInput", InitInput, STARTUP_SETS_QUIT},
    {"InitDrawDevice", InitDrawDevice, STARTUP_SETS_QUIT},
    {"InitSound", StepInitSound, STARTUP_GOES_ON},
    {"Hotkeys", StepHotkeys, STARTUP_GOES_ON},
    {"ClearStartData", StepClearStartData, STARTUP_GOES_ON},
    {"BuildColourTable", StepBuildColourTable, STARTUP_GOES_ON},
    {"InstallStartState", StepInstallStartState, STARTUP_GOES_ON},
};
const int StartupStepCount = sizeof(StartupSteps) / sizeof(StartupSteps[0]);

// Run in full after the main loop, including when a step marked STARTUP_SETS_QUIT failed, so each
// function must cope with a device that never opened. ShutdownPlatform stays last because the
// others may still need the platform and the log.
ShutdownStep ShutdownSteps[] = {
    {"SaveSettings", StepSaveSettings},
    {"FreeColourTable", FreeColourTable},
    {"RestoreDisplayMode", StepRestoreDisplayMode},
    {"FreeAllTextures", FreeAllTextures},
    {"ReleaseInput", ReleaseInput},
    {"ReleaseD3DDevice", ReleaseD3DDevice},
    {"ReleaseDirectDraw", ReleaseDirectDraw},
    {"ShutdownSound", ShutdownSound},
    {"FreeTexturePages", FreeTexturePages},
    {"FreeCarInfoTable", FreeCarInfoTable},
    {"FreeReplayBuffer", FreeReplayBuffer},
    {"FreeUserLevels", FreeUserLevels},
    {"ReleaseLobbyConnection", ReleaseLobbyConnection},
    {"ShutdownPlatform", StepShutdownPlatform},
};
const int ShutdownStepCount = sizeof(ShutdownSteps) / sizeof(ShutdownSteps[0]);

// Switches must match exactly, including case, and unknown ones are skipped. A switch whose value
// is missing changes nothing.
void ParseCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        // The number of arguments after this one: with argc 4 and i 1 there are 2. Checking it
        // before ++i keeps the reads inside argv.
        int remaining = argc - 1 - i;
        if (strcmp(arg, "-nosound") == 0)
        {
            NoSound = 1;
        }
        else if (strcmp(arg, "-nointro") == 0)
        {
            NoIntro = 1;
        }
        else if (strcmp(arg, "-carinfo") == 0)
        {
            if (remaining >= 1)
            {
                ++i;
                // strncpy leaves the last byte alone. It is 0 because the array is a global, so a
                // longer path is cut but still terminated.
                strncpy(CarInfoFileName, argv[i], sizeof(CarInfoFileName) - 1);
            }
        }
        else if (strcmp(arg, "-window") == 0)
        {
            FullScreen = 0;
        }
        else if (strcmp(arg, "-nogamma") == 0)
        {
            NoGamma = 1;
        }
        else if (strcmp(arg, "-cubevisi") == 0)
        {
            PolyVisiboxFlag = 0;
        }
        else if (strcmp(arg, "-editscale") == 0)
        {
            if (remaining >= 1)
            {
                EditScale = ArgumentFloat(argv[++i]);
            }
        }
        else if (strcmp(arg, "-editoffset") == 0)
        {
            // Takes all three numbers or none; with fewer left, they are read as switches of their
            // own and ignored unless they match one.
            if (remaining >= 3)
            {
                for (int k = 0; k < 3; ++k)
                {
                    EditOffset[k] = ArgumentFloat(argv[++i]);
                }
            }
        }
        else if (strcmp(arg, "-rgb") == 0)
        {
            // This and -mmx write the same variable, so the later switch wins.
            TextureMode = 1;
        }
        else if (strcmp(arg, "-mmx") == 0)
        {
            TextureMode = 2;
        }
        else if (strcmp(arg, "-alpharef") == 0)
        {
            if (remaining >= 1)
            {
                // Read as decimal; text that is not a number gives 0, not the default of 128.
                AlphaRef = static_cast<int32_t>(strtol(argv[++i], nullptr, 10));
            }
        }
        else if (strcmp(arg, "-nouser") == 0)
        {
            NoUserLevels = 1;
        }
        else if (strcmp(arg, "-tunbosaicar") == 0)
        {
            // Driving the local car by AI also turns on the AI information, which -tunbosaiinfo
            // turns on alone.
            AiDriveLocal = 1;
            AiInfoFlag = 1;
        }
        else if (strcmp(arg, "-tunbosaiinfo") == 0)
        {
            AiInfoFlag = 1;
        }
        else if (strcmp(arg, "-tunbosroute") == 0)
        {
            AiRouteDebug = 1;
        }
        else if (strcmp(arg, "-gogodemo") == 0)
        {
            SlidesAfterRace = 1;
        }
        else if (strcmp(arg, "-dev") == 0)
        {
            for (int flag = 0; flag < CHEAT_FLAG_COUNT; ++flag)
            {
                // The small cars cheat is the one flag left as it was.
                if (flag != CHEAT_SMALL_CARS)
                {
                    CheatFlags[flag] = 1;
                }
            }
        }
        else if (strcmp(arg, "-showring") == 0)
        {
            ShowRing = 1;
        }
    }
}

int WinMain(int argc, const char* const* argv)
{
    ParseCommandLine(argc, argv);
    for (int i = 0; i < StartupStepCount; ++i)
    {
        const StartupStep& step = StartupSteps[i];
        if (step.run())
        {
            continue;
        }
        // Returns without the loop or the shutdown table. Only the debug route is undone here; the
        // quiet ending reports exit code 0, the other the failure code.
        if (step.failure == STARTUP_ENDS || step.failure == STARTUP_ENDS_QUIETLY)
        {
            PlatformRouteDebugOutput(nullptr);
            return step.failure == STARTUP_ENDS ? STARTUP_FAILED_EXIT_CODE : 0;
        }
        if (step.failure == STARTUP_SETS_QUIT)
        {
            // No break here: the remaining steps still run, and the shutdown table then releases
            // what they set up.
            QuitRequested = 1;
        }
    }
    // A quit asked for during start-up means a step failed: the loop makes no pass.
    int startupFailed = QuitRequested;

    int exitCode = RunMainLoop();

    for (int i = 0; i < ShutdownStepCount; ++i)
    {
        ShutdownSteps[i].run();
    }
    // A failed start overrides the loop's own code, which is 0 when no pass was made.
    return startupFailed ? STARTUP_FAILED_EXIT_CODE : exitCode;
}
