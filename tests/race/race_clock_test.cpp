/*
 * Steps the frame clock, the countdown and the race clock by hand on the virtual clock, where 64
 * units make one timer tick. UpdateFrameTime turns the ticks since CurrentTicks into a frame
 * length, and UpdateRaceTiming, run after it by Frame, moves the countdown and the race clock on.
 * The expected values come from whole tick counts, so rounding and wrapping show exactly. The last
 * test plays the countdown with sound and counts its voices.
 */
#include "race_clock_fixture.h"

#include "physics/object_control.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "sound/sound.h"
#include "support/builder_data.h"
#include "render/render_settings.h"

TEST_F(RaceClockTest, FrameTimeIsClampedThenSlowed)
{
    struct Case
    {
        const char* name;
        uint32_t ticks;
        float slowMotion;
        int oldFilm;
        int paused;
        uint32_t frameTicks;
        uint32_t slowedTicks;
    };
    // In each row frameTicks and slowedTicks add up to the clamped frame. Slow motion is a
    // percentage taken off: 24.6 counts as 25, so 1000 ticks give 750 and 250. Old film lengthens
    // 1000 to 1200, which leaves -200 as an unsigned value.
    const Case cases[] = {
        {"a sixtieth", 2604, 0.0f, 0, 0, 2604, 0},
        {"a second is a tenth", TICKS, 0.0f, 0, 0, 15625, 0},
        {"half speed", 2000, 50.0f, 0, 0, 1000, 1000},
        {"slow motion rounds", 1000, 24.6f, 0, 0, 750, 250},
        {"stopped", 2000, 100.0f, 0, 0, 0, 2000},
        {"old film runs fast", 1000, 0.0f, 1, 0, 1200, static_cast<uint32_t>(-200)},
        {"paused keeps the frame", 2000, 50.0f, 0, 1, 2000, 0},
    };
    saved.Keep(RenderSettings);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SlowMotion = c.slowMotion;
        RenderSettings.OldFilmMode = c.oldFilm;
        CurrentGame.Paused = c.paused;
        PlatformAdvanceVirtualClock(static_cast<uint64_t>(c.ticks) * 64);
        UpdateFrameTime();
        EXPECT_EQ(RawFrameTicks, c.ticks);
        EXPECT_EQ(FrameTicks, c.frameTicks);
        EXPECT_EQ(SlowedTicks, c.slowedTicks);
        EXPECT_FLOAT_EQ(FrameTime, static_cast<float>(c.frameTicks) / TICKS);
        // The real frame time has the clamp of a tenth of a second, 15625 ticks, but neither the
        // slowing nor the old film speed-up.
        EXPECT_FLOAT_EQ(RealFrameTime, std::min(c.ticks, 15625u) / static_cast<float>(TICKS));
    }
}

TEST_F(RaceClockTest, TheCounterWrappingBetweenFramesGivesTheTrueDifference)
{
    // The last reading is 0x100 ticks before the 32-bit counter wraps and the new one 0x100 after
    // it, so unsigned subtraction gives 0x200.
    CurrentTicks = 0xFFFFFF00u;
    PlatformSetVirtualClock(0x100ull * 64);
    UpdateFrameTime();
    EXPECT_EQ(RawFrameTicks, 0x200u);
}

TEST_F(RaceClockTest, ClockStartsSetTheCountdownAndTheClocks)
{
    struct Case
    {
        const char* name;
        void (*start)();
        uint32_t countdown;
        uint32_t clock;
    };
    // The countdown is what is left of 5000 ms after the starting clock: 4999 leaves 1, and 7000
    // leaves 0 rather than a negative number.
    const Case cases[] = {
        {"countdown", [] { StartRaceCountdown(); }, 5000, 0},
        {"time trial at 4999", [] { StartRaceClockAt(4999); }, 1, 4999},
        {"past the countdown", [] { StartRaceClockAt(7000); }, 0, 7000},
        {"now", [] { StartRaceClockNow(); }, 0, 0},
    };
    // A start away from 0 shows that the ticks are absolute. At 7000 ms the race start lies
    // 1093750 ticks back, before tick 0, and wraps as unsigned.
    PlatformSetVirtualClock(1000000ull * 64);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These leftovers are set for every row, so each way of starting has to clear or overwrite
        // them itself.
        SlowMotion = 30.0f;
        StepRemainderTicks = 9;
        RaceTime = 77;
        c.start();
        EXPECT_EQ(CountdownTime, c.countdown);
        EXPECT_EQ(CurrentTicks, 1000000u);
        EXPECT_EQ(CountdownEndTick, 1000000u + MsToTicks(c.countdown));
        EXPECT_EQ(RaceStartTick, 1000000u - MsToTicks(c.clock));
        EXPECT_EQ(RaceTime, c.clock);
        EXPECT_EQ(RaceClockMs, c.clock);
        EXPECT_EQ(SlowMotion, 0.0f);
        EXPECT_EQ(StepRemainderTicks, 0u);
    }
}

TEST_F(RaceClockTest, TheCountdownStepsDownAndReleasesTheCarsAtItsExactEnd)
{
    Player* car = Create(PLAYER_TYPE_COMPUTER);
    FreezePlayers();
    StartRaceCountdown();
    uint32_t start = CurrentTicks;
    // (ticks of the frame, countdown after it)
    const uint32_t steps[][2] = {
        {TICKS / 100, 4990},      // 10 ms
        {TICKS / 2, 4490},        // a long frame still counts whole
        {TICKS * 4, 490},
        {TICKS * 49 / 100, 1},    // at the end tick exactly: still running, never 0
    };
    // The steps add up to 781249 ticks, one short of the 781250 in five seconds. What is left is
    // far below 1 ms, yet the countdown reads 1 and the cars stay frozen.
    for (const auto& s : steps)
    {
        Frame(s[0]);
        EXPECT_EQ(CountdownTime, s[1]);
        EXPECT_EQ(car->CarBody->AiHandler, FrozenCarAi);
    }
    Frame(TICKS / 50);
    EXPECT_EQ(CountdownTime, 0u);
    // The race clock starts at the countdown's end, not at the frame that saw it.
    EXPECT_EQ(RaceStartTick, start + MsToTicks(5000));
    EXPECT_NE(car->CarBody->AiHandler, FrozenCarAi);
    // 3124 ticks past the end, then a tenth: 119.99 ms.
    Frame(TICKS / 10);
    EXPECT_EQ(RaceClockMs, 119u);
}

TEST_F(RaceClockTest, PausingStopsTheCountdownAndTheClocksButNotInANetworkGame)
{
    struct Case
    {
        int32_t gameType;
        uint32_t countdownAfter;
        uint32_t clockAfter;
    };
    // 1 s of countdown, 10 s paused, 2 s more.
    const Case cases[] = {
        {GAME_TYPE_SINGLE_RACE, 4000, 1000},
        {GAME_TYPE_MULTIPLAYER, 0, 11000},
    };
    // In the single race the pause adds nothing: 1 s before it and 5 s after it make 6, or 1 s
    // past the countdown. In the multiplayer game the 10 s count too: 16 s less 5 gives 11000 ms.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gameType);
        CurrentGame.GameType = c.gameType;
        CurrentGame.Paused = 0;
        StartRaceCountdown();
        Frame(TICKS);
        CurrentGame.Paused = 1;
        for (int i = 0; i < 100; ++i)
        {
            // Each paused frame is a tenth of a second, the longest that the frame clamp passes
            // whole.
            Frame(TICKS / 10);
        }
        CurrentGame.Paused = 0;
        EXPECT_EQ(CountdownTime, c.countdownAfter);
        // Countdown left 4 s: the race then runs.
        for (int i = 0; i < 50; ++i)
        {
            Frame(TICKS / 10);
        }
        EXPECT_EQ(RaceClockMs, c.clockAfter);
    }
}

namespace
{
// Voices of the countdown sample now sounding, by playback rate.
int CountdownVoices(int rate)
{
    int n = 0;
    for (int i = 0; i < ChannelCount; ++i)
    {
        const SoundChannel& ch = SoundChannels[i];
        // The handle is tested before the platform is asked for the rate, so a channel without a
        // voice is never looked up.
        if (ch.Sample == COUNTDOWN_SAMPLE && ch.Handle >= 0 &&
            PlatformGetVoiceInfo(ch.Handle).rate == rate)
        {
            ++n;
        }
    }
    return n;
}
} // namespace

TEST_F(RaceClockTest, TheCountdownBeepsThreeTimesBeforeTheStartSound)
{
    saved.Keep(NoSound);
    saved.Keep(SfxVolume);
    saved.Keep(RegistrySettings);
    saved.KeepDataRoot();
    int offline = PlatformAudioIsOffline();
    // The earlier mode is read before it is changed and captured by value, since the clean-up runs
    // after this function's locals are gone.
    saved.Then([offline] { PlatformAudioUseOffline(offline); });
    saved.Then([] { ShutdownSound(); });
    PlatformSetDataRoot(BuilderDataRoot().string().c_str());
    PlatformAudioUseOffline(1);
    NoSound = 0;
    RegistrySettings.SfxChannels = 16;
    ASSERT_EQ(InitSound(16), 1);
    SetSfxVolume(254);
    LoadSounds("Street1");
    StartRaceCountdown();
    // -1 means that the voice at rate 31000 has not been heard yet. The first frame that has it
    // records how many beeps at 22050 there are, which proves the order and not just the totals.
    int beepsAtStart = -1;
    while (CountdownTime != 0)
    {
        Frame(TICKS / 20);
        if (beepsAtStart < 0 && CountdownVoices(31000) > 0)
        {
            beepsAtStart = CountdownVoices(22050);
        }
    }
    // Counted after the loop, so every voice the countdown started must still hold its channel at
    // this point.
    EXPECT_EQ(CountdownVoices(22050), 3);
    EXPECT_EQ(CountdownVoices(31000), 1);
    EXPECT_EQ(CountdownVoices(37000), 1);
    EXPECT_EQ(beepsAtStart, 3);
}
