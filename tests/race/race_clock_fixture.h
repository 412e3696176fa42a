// Race timing over the player table on the virtual clock: the clocks, the game record and the
// tables timing writes are put back after each test.
#pragma once
#include "ai/ai_zones.h"
#include "platform/clock.h"
#include "race/best_times.h"
#include "race/championship.h"
#include "race/players.h"
#include "race/position_nodes.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_trigger_handlers.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "player_fixture.h"

class RaceClockTest : public PlayerTableTest
{
protected:
    static constexpr uint32_t TICKS = 156250;

    void SetUp() override
    {
        PlayerTableTest::SetUp();
        saved.Keep(CurrentTicks);
        saved.Keep(FrameTicks);
        saved.Keep(RawFrameTicks);
        saved.Keep(SlowedTicks);
        saved.Keep(FrameTime);
        saved.Keep(RealFrameTime);
        saved.Keep(SlowMotion);
        saved.Keep(CountdownTime);
        saved.Keep(CountdownEndTick);
        saved.Keep(RaceStartTick);
        saved.Keep(RaceTime);
        saved.Keep(RaceClockMs);
        saved.Keep(StepRemainderTicks);
        saved.Keep(RaceStarted);
        saved.Keep(CurrentGame);
        saved.Keep(TicksPerSecond);
        saved.Keep(LevelSecrets);
        saved.Keep(PendingUnlockMessage);
        saved.Keep(BestTimesTable);
        saved.Keep(RaceTriggerCalls);
        saved.Then([] { FreePositionNodes(); FreeAiZones(); });
        PlatformUseVirtualClock(1);
        saved.Then([] { PlatformUseVirtualClock(0); });
        PlatformSetVirtualClock(0);
        TicksPerSecond = TICKS;
        CurrentGame.Paused = 0;
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CurrentGame.Laps = 3;
        RaceStarted = 1;
        CurrentTicks = ReadTimerTicks();
    }

    // One frame of the given ticks: the frame clock, then race timing.
    static void Frame(uint32_t ticks)
    {
        PlatformAdvanceVirtualClock(static_cast<uint64_t>(ticks) * 64);
        UpdateFrameTime();
        UpdateRaceTiming();
    }
};
