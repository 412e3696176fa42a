/*
 * Runs RunMainLoop with a counting function in place of a real state and checks the exit code and
 * the number of state calls for each way the loop can end. Posted messages wait until the loop
 * takes them, so their order decides what each pass does. The last test calls UpdateWhileInactive
 * directly on a virtual clock and checks which race times move with the time spent in the
 * background.
 */
#include "shell/main_loop.h"

#include "platform/clock.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

namespace
{
int StateCalls;
// Zero means the state does not ask to quit: the counter is raised before the comparison, so it is
// at least 1 there.
int QuitOnCall;

void CountingState()
{
    ++StateCalls;
    if (StateCalls == QuitOnCall)
    {
        QuitRequested = 1;
    }
}

class MainLoop : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        // Keep has to come before the assignments below, or the test's own values would be the
        // ones saved.
        saved.Keep(QuitRequested);
        saved.Keep(AppActive);
        saved.Keep(SurfaceRestorePending);
        saved.Keep(MainLoopFunction);
        saved.Keep(CurrentGame);
        StateCalls = 0;
        QuitOnCall = 0;
        QuitRequested = 0;
        AppActive = 1;
        MainLoopFunction = CountingState;
    }
};
} // namespace

TEST_F(MainLoop, ThePassThatTakesTheQuitMessageStillRunsTheState)
{
    PlatformPostQuitMessage(5);
    EXPECT_EQ(RunMainLoop(), 5);
    EXPECT_EQ(StateCalls, 1);
}

TEST_F(MainLoop, ClosingTheWindowQuitsWithCodeZeroOnTheNextPass)
{
    // Pass 1 handles the closed window and runs the state. Pass 2 takes the quit message and still
    // runs the state, which makes two calls.
    PlatformPostMessage({WINDOW_MSG_DESTROY, 0, 0});
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(StateCalls, 2);
}

TEST_F(MainLoop, EndsWhenAStateRequestsQuit)
{
    // The fourth call sets QuitRequested, and the loop sees it before a fifth pass.
    QuitOnCall = 4;
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(StateCalls, 4);
}

TEST_F(MainLoop, MakesNoPassWhenQuitIsAlreadyRequested)
{
    QuitRequested = 1;
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(StateCalls, 0);
}

TEST_F(MainLoop, InactiveProgramRunsNoStateUntilReactivated)
{
    CurrentGame.GameType = GAME_TYPE_NONE;
    PlatformPostMessage({WINDOW_MSG_ACTIVATEAPP, 0, 0});
    PlatformPostMessage({WINDOW_MSG_ACTIVATEAPP, 1, 0});
    QuitOnCall = 2;
    EXPECT_EQ(RunMainLoop(), 0);
    // Pass 1 deactivates (no state), pass 2 reactivates, then two state calls.
    EXPECT_EQ(StateCalls, 2);
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(SurfaceRestorePending, 1);
}

TEST_F(MainLoop, ActivationFollowsTheLowByteOfTheMessage)
{
    // 0x100 is not zero, but its low byte is, so the program becomes inactive. 0x101 has a low
    // byte of 1 and activates it.
    MainWindowProc({WINDOW_MSG_ACTIVATEAPP, 0x100, 0});
    EXPECT_EQ(AppActive, 0);
    EXPECT_EQ(SurfaceRestorePending, 0);
    MainWindowProc({WINDOW_MSG_ACTIVATEAPP, 0x101, 0});
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(SurfaceRestorePending, 1);
}

namespace
{
// At most one of the two flags is set in a case. With both clear, as in the multiplayer and battle
// tag cases, no time may move.
struct InactiveCase
{
    int32_t gameType;
    uint32_t countdown;
    bool racesShift;     // race start and lap starts move by the elapsed ticks
    bool countdownShift; // the countdown end moves instead
};
} // namespace

TEST(UpdateWhileInactive, KeepsRaceClocksStillOutsideNetworkGames)
{
    const InactiveCase cases[] = {
        {GAME_TYPE_TIME_TRIAL, 0, true, false},     {GAME_TYPE_SINGLE_RACE, 0, true, false},
        {GAME_TYPE_SINGLE_RACE, 2500, false, true}, {GAME_TYPE_MULTIPLAYER, 0, false, false},
        {GAME_TYPE_BATTLE_TAG, 0, false, false},    {GAME_TYPE_BATTLE_TAG, 2500, false, false},
    };
    SavedGlobals saved;
    saved.Keep(CurrentGame);
    saved.Keep(CountdownTime);
    saved.Keep(CountdownEndTick);
    saved.Keep(RaceStartTick);
    saved.Keep(TicksPerSecond);
    saved.Keep(CurrentTicks);
    saved.Keep(FrameTicks);
    saved.Keep(RawFrameTicks);
    saved.Keep(SlowedTicks);
    saved.Keep(FrameTime);
    saved.Keep(RealFrameTime);
    PlatformUseVirtualClock(1);
    // The clock values below are ticks shifted left by 6, so one tick is 64 clock units. Half a
    // second is then 78125 ticks.
    TicksPerSecond = 156250;
    for (const InactiveCase& c : cases)
    {
        SCOPED_TRACE(c.gameType);
        Player racer{}, empty{}, computer{};
        racer.Type = PLAYER_TYPE_LOCAL;
        racer.LapStartTick = 1000;
        empty.Type = PLAYER_TYPE_NONE;
        empty.LapStartTick = 2000;
        computer.Type = PLAYER_TYPE_COMPUTER;
        computer.LapStartTick = 3000;
        // The empty slot sits in the middle, so the walk must skip it and still reach the computer
        // player behind it.
        racer.Next = &empty;
        empty.Next = &computer;
        ActivePlayerList = &racer;
        CurrentGame.GameType = c.gameType;
        CountdownTime = c.countdown;
        CountdownEndTick = 50000;
        RaceStartTick = 40000;

        // Just below the 32-bit tick wrap, so the elapsed ticks cross it.
        PlatformSetVirtualClock((uint64_t{1} << 38) - (uint64_t{1000} << 6));
        // Takes the tick before the wait, 4294966296. Adding 78125 wraps to 77125, and only an
        // unsigned 32-bit difference still gives 78125.
        UpdateFrameTime();
        // Half a second in the background: more than the frame clamp, all of it counts.
        PlatformAdvanceVirtualClock(uint64_t{78125} << 6);
        UpdateWhileInactive();

        uint32_t shift = c.racesShift ? 78125 : 0;
        EXPECT_EQ(RaceStartTick, 40000 + shift);
        EXPECT_EQ(racer.LapStartTick, 1000 + shift);
        EXPECT_EQ(computer.LapStartTick, 3000 + shift);
        EXPECT_EQ(empty.LapStartTick, 2000u);
        EXPECT_EQ(CountdownEndTick, 50000u + (c.countdownShift ? 78125u : 0u));
    }
    // The players were locals of the loop body, so the global list must not go on pointing at
    // them.
    ActivePlayerList = nullptr;
    PlatformUseVirtualClock(0);
}
