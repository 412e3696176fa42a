// Whole races of computer cars run headless as the game runs them: start data through
// ClearStartData and AddStartGridEntry, StartRace on the virtual clock behind the loading screen,
// then one ProcessRaceFrame per 8 ms of virtual time with drawing and sound off. Shared by the
// race benchmarks.
#pragma once
#include "bench/level_bench_device.h"
#include "cars/car.h"
#include "cars/car_info.h"
#include "input/input_devices.h"
#include "input/key_bindings.h"
#include "input/player_controls.h"
#include "level/level_list.h"
#include "level/level_load.h"
#include "objects/objects.h"
#include "physics/state_hash.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_start.h"
#include "race/start_data.h"
#include "shell/loading_screen.h"
#include "shell/main_loop.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "tests/support/loading_clock_pacer.h"
#include "tools/databuild/level_design.h"

#include <cstdio>
#include <vector>

struct HeadlessRaceSetup
{
    int level;
    int cars;
    int reversed;
    int mirrored;
    int laps;
    uint32_t seed;
    int carType; // -1: the built-in cars in turn
};

// The race loop with the longest lap among the race tracks.
inline int LongestRaceLevel()
{
    int best = 0;
    float bestLength = 0.0f;
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        const LevelDesign* d = GetLevelDesign(level);
        LevelGeometry g;
        if (d && d->kind == LEVEL_DESIGN_LOOP && BuildLevelGeometry(d, &g) &&
            g.length > bestLength)
        {
            best = level;
            bestLength = g.length;
        }
    }
    return best;
}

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

// A single race of computer cars; false when the race did not start.
inline bool StartHeadlessRace(const HeadlessRaceSetup& s)
{
    CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
    CurrentGame.Reversed = s.reversed;
    CurrentGame.Mirrored = s.mirrored;
    CurrentGame.Laps = s.laps;
    CurrentGame.Pickups = 0;
    ClearStartData();
    StartData.GameType = GAME_TYPE_SINGLE_RACE;
    StartData.Reversed = s.reversed;
    StartData.Mirrored = s.mirrored;
    StartData.Laps = s.laps;
    StartData.Pickups = 0;
    StartData.Seed = static_cast<int32_t>(s.seed);
    snprintf(StartData.LevelDirectory, sizeof(StartData.LevelDirectory), "%s",
             LevelInfoTable[s.level].Directory);
    for (int i = 0; i < s.cars; ++i)
    {
        // Every built-in car but the hovering one, the last.
        int32_t type = s.carType >= 0 ? s.carType : i % (BUILT_IN_CAR_TYPE_COUNT - 1);
        const char* name = type < CarInfoCount ? CarInfoTable[type].Name : "";
        AddStartGridEntry(PLAYER_TYPE_COMPUTER, i, type, 0, 0, CONTROL_METHOD_COMPUTER, 0, name);
    }
    // Both runs of one set-up start from the same cameras, clock and generator.
    for (Camera& camera : CameraTable)
    {
        camera = Camera{};
    }
    SeedRandom(s.seed);
    PlatformSetVirtualClock(0);
    RaceTime = 0;
    StepRemainderTicks = 0;
    RaceFrameCounter = 0;
    MainLoopFunction = StartRace;
    {
        LoadingClockPacer pacer;
        MainLoopFunction();
    }
    if (MainLoopFunction != ProcessRaceFrame)
    {
        return false;
    }
    // The countdown began inside the load and the loading screen took as many virtual seconds
    // as it drew frames, which the threads' timing decides: both runs count down from here.
    StartRaceCountdown();
    UpdateFrameTime();
    return true;
}

// 8 ms of virtual time, one physics step.
inline void RunHeadlessFrame()
{
    PlatformAdvanceVirtualClock(PLATFORM_COUNTER_FREQUENCY * PHYSICS_STEP_MS / 1000);
    ProcessRaceFrame();
}

inline void EndHeadlessRace()
{
    if (CurrentGame.LoadState == LEVEL_LOAD_RACE)
    {
        EndLevelRace();
    }
    UnloadLevel();
}

// The bodies' state hash with the finish table (places, times and who) mixed in.
inline uint64_t HeadlessRaceHash()
{
    uint64_t h = HashBodyStates();
    for (const FinishEntry& e : FinishTable)
    {
        int32_t who = e.FinishedPlayer ? static_cast<int32_t>(e.FinishedPlayer - PlayerTable) : -1;
        const uint32_t words[2] = {e.Time, static_cast<uint32_t>(who)};
        for (uint32_t w : words)
        {
            for (int b = 0; b < 4; ++b)
            {
                h = (h ^ ((w >> (8 * b)) & 0xFF)) * 1099511628211ull;
            }
        }
    }
    return h;
}

// The finish table as (player slot, ms) pairs, the empty places left out.
inline std::vector<std::pair<int, uint32_t>> FinishOrder()
{
    std::vector<std::pair<int, uint32_t>> order;
    for (const FinishEntry& e : FinishTable)
    {
        if (e.FinishedPlayer)
        {
            order.push_back({static_cast<int>(e.FinishedPlayer - PlayerTable), e.Time});
        }
    }
    return order;
}
