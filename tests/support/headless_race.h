// Whole races of computer cars run headless as the game runs them: start data through
// ClearStartData and AddStartGridEntry, StartRace on the virtual clock behind the loading screen,
// then one ProcessRaceFrame per 8 ms of virtual time with drawing off. The caller opens the
// display, loads the cars and turns the virtual clock and scripted input on. Shared by the race
// tests and the race benchmarks.
#pragma once
#include "ai/race_positions.h"
#include "cars/car.h"
#include "cars/car_info.h"
#include "level/level_list.h"
#include "level/level_load.h"
#include "objects/objects.h"
#include "physics/state_hash.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_start.h"
#include "race/start_data.h"
#include "shell/main_loop.h"
#include "shell/settings.h"
#include "tests/support/loading_clock_pacer.h"
#include "tools/databuild/level_design.h"

#include <cstdio>
#include <utility>
#include <vector>

struct HeadlessRaceSetup
{
    int level;
    int cars;
    int reversed;
    int mirrored;
    int laps;
    uint32_t seed;
    int carType;    // -1: the built-in cars in turn
    int localFirst; // 1: the first car is a local player's, driven by the scripted keys
    const int32_t* carTypes = nullptr; // when given, one for each car in place of carType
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
        if (d && d->kind == LEVEL_DESIGN_LOOP && BuildLevelGeometry(d, &g) && g.length > bestLength)
        {
            best = level;
            bestLength = g.length;
        }
    }
    return best;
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
        int32_t type = s.carTypes       ? s.carTypes[i]
                       : s.carType >= 0 ? s.carType
                                        : i % (BUILT_IN_CAR_TYPE_COUNT - 1);
        const char* name = type < CarInfoCount ? CarInfoTable[type].Name : "";
        if (i == 0 && s.localFirst)
        {
            AddStartGridEntry(PLAYER_TYPE_LOCAL, i, type, 0, 0, CONTROL_METHOD_LOCAL, 0, "Me");
            continue;
        }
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

// Counts each start of a reposition: a car's reposition timer set going again.
class RepositionCounter
{
public:
    // By player slot.
    std::vector<int> counts;

    void Update()
    {
        for (const Player* p = ActivePlayerList; p; p = p->Next)
        {
            const size_t slot = static_cast<size_t>(p - PlayerTable);
            if (slot >= timers.size())
            {
                timers.resize(slot + 1, 0.0f);
                counts.resize(slot + 1, 0);
            }
            if (p->Car.RepositionTimer > timers[slot])
            {
                ++counts[slot];
            }
            timers[slot] = p->Car.RepositionTimer;
        }
    }

    int Total() const
    {
        int total = 0;
        for (int c : counts)
        {
            total += c;
        }
        return total;
    }

private:
    std::vector<float> timers;
};

// 1 when the race order has no car ahead of one that has covered more of the race.
inline bool RaceOrderFollowsDistance()
{
    for (int i = 2; i <= PlayerCount && i < RACE_POSITION_SLOTS; ++i)
    {
        const Player* ahead = RacePositions[i - 1];
        const Player* behind = RacePositions[i];
        if (ahead && behind && behind->Ai.RaceDistance > ahead->Ai.RaceDistance)
        {
            return false;
        }
    }
    return true;
}

// Half a turn about the car's own up axis, where it stands.
inline void TurnCarRound(Player* p)
{
    Matrix turned = p->CarBody->Body.Rotation;
    turned.right = ScaleVector(turned.right, -1.0f);
    turned.look = ScaleVector(turned.look, -1.0f);
    PlaceCar(&p->Car, &p->CarBody->Body.Position, &turned);
}

// Upside down where it is, about its own look axis, dropped from a little above.
inline void TurnCarOver(Player* p, float lift)
{
    Matrix turned = p->CarBody->Body.Rotation;
    turned.right = ScaleVector(turned.right, -1.0f);
    turned.up = ScaleVector(turned.up, -1.0f);
    Vector at = p->CarBody->Body.Position;
    at.y -= lift;
    PlaceCar(&p->Car, &at, &turned);
}

// The race time from the green light until the car drives along the track at some speed, or
// -1 when it has not within limitMs.
inline int32_t TimeToDriveAlongTrack(const Player* p, uint32_t limitMs)
{
    while (RaceTime < COUNTDOWN_MS + limitMs)
    {
        RunHeadlessFrame();
        if (RaceTime > COUNTDOWN_MS && p->Ai.DirectionSign > 0 && p->Ai.Speed > 300.0f)
        {
            return static_cast<int32_t>(RaceTime - COUNTDOWN_MS);
        }
    }
    return -1;
}
