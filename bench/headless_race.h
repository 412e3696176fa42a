// The display, the builder's data and its cars for the race benchmarks, with settings as a
// player's first start has them, around the headless races of tests/support/headless_race.h.
#pragma once
#include "bench/level_bench_device.h"
#include "input/input_devices.h"
#include "input/key_bindings.h"
#include "platform/input.h"
#include "shell/loading_screen.h"
#include "shell/program_entry.h"
#include "tests/support/headless_race.h"

// The display, the builder's data and its cars, and settings as a player's first start has them.
inline bool OpenHeadlessRaces(benchmark::State& state)
{
    NoSound = 1;
    if (!OpenLevelBenchDevice(state, "Zorvic race benchmark"))
    {
        return false;
    }
    if (!LoadAllCarInfo())
    {
        state.SkipWithError("the built-in cars did not load");
        CloseLevelBenchDevice();
        return false;
    }
    AddCentreOfMassOffsets();
    DeriveCarInfoFields();
    if (!AllocTexturePages(TEXTURE_PAGE_COUNT))
    {
        state.SkipWithError("no texture pages");
        return false;
    }
    LoadingScreenSeen = 1;
    RegistrySettings.ScreenWidth = LEVEL_BENCH_WIDTH;
    RegistrySettings.ScreenHeight = LEVEL_BENCH_HEIGHT;
    RegistrySettings.Vsync = 0;
    CurrentGame.WorldMeshOn = 1;
    CurrentGame.LevelCount = BUILTIN_LEVEL_COUNT;
    CurrentGame.RearViewOn = 0;
    CurrentGame.LoadState = LEVEL_LOAD_NONE;
    CurrentGame.Paused = 0;
    SetDefaultBindings();
    // No keys are ever pressed: every car is the computer's.
    PlatformUseScriptedInput(nullptr, 0, nullptr, 0);
    InitInput();
    RaceDrawingOn = 0;
    PlatformSetVirtualClock(0);
    PlatformUseVirtualClock(1);
    return true;
}

inline void CloseHeadlessRaces()
{
    PlatformUseVirtualClock(0);
    ReleaseInput();
    PlatformUseSdlInput();
    FreeCarInfoTable();
    CloseLevelBenchDevice();
}

