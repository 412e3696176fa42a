// A real race on every race track both ways, headless on the virtual clock, with the local car
// driven on the keys by the centreline driver: the race clock, the triggers and the position
// nodes see a car that really drives, round three laps to the finish.
#include "race_fixture.h"
#include "../cars/centreline_track.h"
#include "race/position_nodes.h"
#include "race/race_trigger_handlers.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr int KEY_ESCAPE = 1;
constexpr int LAPS = 3;
constexpr float FASTEST = 1800.0f;
// A lap is counted as the car crosses the line: the driver's cross-section then lies within a
// frame's driving and a section of it.
constexpr float AT_THE_LINE = 250.0f;
// Twice the slowest race seen (a sand track, where the car slides and backs off walls).
constexpr int RACE_FRAMES = 60 * 60 * 6;
constexpr uint32_t TICKS_PER_FRAME = 2604;

struct LapRecord
{
    float travelled; // by the driver's count, when the lap was counted
    float distance;  // from the line then, along the way driven
    int32_t ms;
};

// The split gates a lap passed, in order, with the lap time at each.
struct SplitRecord
{
    int32_t split;
    int32_t lapMs;
};

struct ScriptedRun
{
    std::vector<LapRecord> laps;
    std::vector<std::vector<SplitRecord>> splits{1};
    int twoLapsInAFrame = 0;
    float toTheLine = 0.0f; // from the grid, by the driver's count
    int32_t overTheLineMs = -1; // the race clock in the frame the car first crossed the line
    float lastUp = 1.0f;
};

struct TrackCase
{
    int level;
    int reversed;
};

void PrintTo(const TrackCase& c, std::ostream* out)
{
    *out << "level " << c.level << (c.reversed ? " reversed" : " forwards");
}

class ScriptedLapRaceTest : public RaceTest
{
protected:
    LevelGeometry geometry;
    CentrelineDriver driver;
    ScriptedKeys keys;

    void SetUp() override
    {
        RaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
        {
            return;
        }
        saved.Keep(RaceTriggerCalls);
        saved.Keep(CountdownTime);
        saved.Keep(AiDriveLocal);
        UseBuilderCars();
        RaceDrawingOn = 0;
        AiDriveLocal = 0;
    }

    // A single race of the local car alone, on the keys.
    void StartOn(int level, int reversed)
    {
        ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &geometry), 1);
        SingleRaceStartData(level, 1, reversed, 0);
        ResetForRepeatableRace();
        Script({});
        keys.Clear();
        Start();
        ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
        ASSERT_NE(LocalPlayer, nullptr);
        // The loading screen's thread may have moved the virtual clock on after the countdown
        // began: every run counts down from here.
        UpdateFrameTime();
        StartRaceCountdown();
        driver.Start(&geometry, reversed, LocalPlayer->CarBody->Body.Position);
    }

    // The driver's keys for the next frame, then the frame.
    void DriveFrame(float fastest = FASTEST)
    {
        driver.DriveOn(&keys, LocalPlayer, fastest);
        Frame();
    }

    // A sixtieth of a second to the tick: every frame is as long as the others, so two runs
    // step their physics alike whatever else they do between frames.
    static void Frame()
    {
        PlatformAdvanceVirtualClock(static_cast<uint64_t>(TICKS_PER_FRAME) * 64);
        PlatformAdvanceScriptedInput();
        MainLoopFunction();
    }

    void Press(int code)
    {
        const ScriptedInputEvent down = KeyDown(0, code), up = KeyUp(1, code);
        PlatformAppendScriptedInput(&down, 1);
        PlatformAppendScriptedInput(&up, 1);
    }

    // From the grid to the finish, or until the frames run out. pauseAt lists the race frames
    // (counted from the start, the paused ones left out) at which the race is paused for
    // pauseFrames.
    ScriptedRun Race(const std::vector<int>& pauseAt = {}, int pauseFrames = 0)
    {
        ScriptedRun run;
        const Player* p = LocalPlayer;
        const float gridDistance = driver.track.Distance();
        run.toTheLine = gridDistance > 0.5f * geometry.length ? geometry.length - gridDistance
                                                              : -gridDistance;
        int32_t splitCalls = RaceTriggerCalls.SplitTime.Count;
        for (int frame = 0; frame < RACE_FRAMES && !p->HasFinished; ++frame)
        {
            for (int at : pauseAt)
            {
                if (frame == at)
                {
                    Pause(pauseFrames);
                }
            }
            const int32_t before = p->Timing.LapsCompleted;
            if (CountdownTime != 0)
            {
                Frame();
            }
            else
            {
                DriveFrame();
            }
            const int32_t done = p->Timing.LapsCompleted;
            run.twoLapsInAFrame += done > before + 1;
            if (done > before)
            {
                const float d = driver.track.Distance();
                run.laps.push_back({driver.track.travelled, std::fmin(d, geometry.length - d),
                                    p->Timing.LastLapTime});
                run.splits.emplace_back();
            }
            const RaceTriggerCall& call = RaceTriggerCalls.SplitTime;
            if (call.Count != splitCalls && call.LastPlayer == p &&
                call.LastParameter != SPLIT_AT_LINE &&
                (run.splits.back().empty() || run.splits.back().back().split != call.LastParameter))
            {
                run.splits.back().push_back({call.LastParameter, p->Timing.CurrentLapTime});
            }
            splitCalls = call.Count;
            if (run.overTheLineMs < 0 && !p->Ai.BeforeLine)
            {
                run.overTheLineMs = static_cast<int32_t>(RaceClockMs);
            }
            run.lastUp = p->CarBody->Body.Rotation.up.y;
        }
        return run;
    }

    // Escape, then frames later Escape again, the driver's keys held all through. The race
    // runs the frame the first press is read in and pauses at its end; it goes on once the
    // menu the second press sends away has slid out.
    void Pause(int frames)
    {
        Press(KEY_ESCAPE);
        Frame();
        EXPECT_EQ(CurrentGame.Paused, 1);
        const uint64_t bodies = HashBodyStates();
        for (int i = 1; i < frames; ++i)
        {
            Frame();
        }
        Press(KEY_ESCAPE);
        for (int i = 0; i < 60 && CurrentGame.Paused; ++i)
        {
            Frame();
        }
        EXPECT_EQ(CurrentGame.Paused, 0);
        EXPECT_EQ(HashBodyStates(), bodies) << "nothing moves while paused";
    }
};

class EveryTrackScriptedRaceTest : public ScriptedLapRaceTest,
                                   public ::testing::WithParamInterface<TrackCase>
{
};

// Three laps, each counted once at the line after a whole lap of driving; the finish table holds
// the car with its finish time, and each lap's split gates come in order at rising lap times.
TEST_P(EveryTrackScriptedRaceTest, ThreeLapsCountOnceAtTheLineAndFillTheFinishTable)
{
    StartOn(GetParam().level, GetParam().reversed);
    if (HasFatalFailure())
    {
        return;
    }
    const ScriptedRun run = Race();
    const Player* p = LocalPlayer;
    ASSERT_TRUE(p->HasFinished) << "stopped " << driver.track.travelled << " units from the grid, "
                                << "at " << driver.track.Distance() << " of "
                                << geometry.length << ", up " << run.lastUp << ", "
                                << driver.backOffs << " times backed off a wall";
    EXPECT_EQ(run.twoLapsInAFrame, 0);
    ASSERT_EQ(run.laps.size(), static_cast<size_t>(LAPS));
    printf("level %d %s: laps %.2f %.2f %.2f s, backed off a wall %d times\n", GetParam().level,
           GetParam().reversed ? "reversed" : "forwards", run.laps[0].ms / 1000.0,
           run.laps[1].ms / 1000.0, run.laps[2].ms / 1000.0, driver.backOffs);
    int32_t sum = 0;
    for (size_t i = 0; i < run.laps.size(); ++i)
    {
        SCOPED_TRACE("lap " + std::to_string(i + 1));
        const LapRecord& lap = run.laps[i];
        EXPECT_LT(lap.distance, AT_THE_LINE);
        EXPECT_NEAR(lap.travelled, run.toTheLine + (i + 1) * geometry.length, AT_THE_LINE);
        EXPECT_GT(lap.ms, static_cast<int32_t>(geometry.length / FASTEST * 1000.0f));
        sum += lap.ms;
    }
    EXPECT_EQ(p->Timing.LapsCompleted, LAPS);
    EXPECT_EQ(FinishTable[0].FinishedPlayer, p);
    EXPECT_EQ(FinishTable[0].Time, p->FinishTime);
    EXPECT_EQ(FinishTable[1].FinishedPlayer, nullptr);
    EXPECT_EQ(p->Place, 0);
    // The laps make the race from the first crossing of the line, within the frame of it.
    ASSERT_GE(run.overTheLineMs, 0);
    EXPECT_NEAR(static_cast<double>(p->FinishTime), run.overTheLineMs + sum, 20.0);
    for (size_t lap = 1; lap <= LAPS; ++lap)
    {
        SCOPED_TRACE("splits of lap " + std::to_string(lap));
        const std::vector<SplitRecord>& splits = run.splits[lap - 1];
        ASSERT_EQ(splits.size(), 3u);
        for (size_t i = 0; i < splits.size(); ++i)
        {
            EXPECT_EQ(splits[i].split, static_cast<int32_t>(i));
            EXPECT_GT(splits[i].lapMs, i ? splits[i - 1].lapMs : 0);
            EXPECT_LT(splits[i].lapMs, run.laps[lap - 1].ms);
        }
    }
}

// Over the line, back over it in reverse, and on: the lap is counted once, a whole lap after the
// first crossing, and not at the second forward crossing a few car lengths on.
TEST_F(ScriptedLapRaceTest, ACarThatReversesBackOverTheLineGainsNoLap)
{
    for (int reversed = 0; reversed < 2; ++reversed)
    {
        SCOPED_TRACE(reversed ? "reversed" : "forwards");
        StartOn(0, reversed);
        if (HasFatalFailure())
        {
            return;
        }
        const Player* p = LocalPlayer;
        const float gridDistance = driver.track.Distance();
        const float line = gridDistance > 0.5f * geometry.length ? geometry.length - gridDistance
                                                                 : -gridDistance;
        int frames = 0;
        auto until = [&](auto done, auto drive)
        {
            for (; frames < RACE_FRAMES && !done(); ++frames)
            {
                drive();
                ASSERT_EQ(p->Timing.LapsCompleted, 0) << "at " << driver.track.travelled;
            }
        };
        until([] { return CountdownTime == 0; }, [this] { Frame(); });
        until([&] { return driver.track.travelled > line + 400.0f; }, [this] { DriveFrame(); });
        EXPECT_EQ(p->Ai.BeforeLine, 0);
        // Straight back on the brake key, the steering let go.
        keys.Hold(KEY_LEFT, false);
        keys.Hold(KEY_RIGHT, false);
        keys.Hold(KEY_FWD, false);
        keys.Hold(KEY_BACK, true);
        bool sawItBackwards = false;
        until([&] { return driver.track.travelled < line - 300.0f; },
              [&]
              {
                  Frame();
                  driver.track.Update(p->CarBody->Body.Position);
                  sawItBackwards = sawItBackwards || p->Ai.ReversedCrossing;
              });
        EXPECT_TRUE(sawItBackwards);
        until([&] { return driver.track.travelled > line + 0.5f * geometry.length; },
              [this] { DriveFrame(); });
        EXPECT_EQ(p->Ai.ReversedCrossing, 0);
        while (frames < RACE_FRAMES && p->Timing.LapsCompleted == 0)
        {
            DriveFrame();
            ++frames;
        }
        ASSERT_EQ(p->Timing.LapsCompleted, 1);
        EXPECT_NEAR(driver.track.travelled, line + geometry.length, AT_THE_LINE);
        EndLevelRace();
        UnloadLevel();
    }
}

// The same race twice, paused in the countdown and in the first lap: for 5 s each time in the
// first run, for 10 s in the second (from press to press). The frame a pause key is read in
// runs in both; the 5 s more of pause add nothing to any lap, split, finish or race time.
TEST_F(ScriptedLapRaceTest, TenSecondsPausedAddNothingToAnyTime)
{
    ScriptedRun runs[2];
    int32_t finish[2] = {}, raceTime[2] = {}, best[2] = {};
    for (int paused = 0; paused < 2; ++paused)
    {
        StartOn(0, 0);
        if (HasFatalFailure())
        {
            return;
        }
        runs[paused] = Race({60, 1200}, paused ? 600 : 300);
        ASSERT_TRUE(LocalPlayer->HasFinished);
        finish[paused] = static_cast<int32_t>(FinishTable[0].Time);
        raceTime[paused] = LocalPlayer->Timing.FinishRaceTime;
        best[paused] = LocalPlayer->Timing.BestLapTime;
        EndLevelRace();
        UnloadLevel();
    }
    EXPECT_EQ(finish[1], finish[0]);
    EXPECT_EQ(raceTime[1], raceTime[0]);
    EXPECT_EQ(best[1], best[0]);
    ASSERT_EQ(runs[1].laps.size(), runs[0].laps.size());
    for (size_t i = 0; i < runs[0].laps.size(); ++i)
    {
        EXPECT_EQ(runs[1].laps[i].ms, runs[0].laps[i].ms) << "lap " << i + 1;
    }
    ASSERT_EQ(runs[1].splits.size(), runs[0].splits.size());
    for (size_t lap = 0; lap < runs[0].splits.size(); ++lap)
    {
        ASSERT_EQ(runs[1].splits[lap].size(), runs[0].splits[lap].size());
        for (size_t i = 0; i < runs[0].splits[lap].size(); ++i)
        {
            EXPECT_EQ(runs[1].splits[lap][i].lapMs, runs[0].splits[lap][i].lapMs)
                << "lap " << lap + 1 << " split " << i;
        }
    }
}

// Under the sanitizer a case takes about a minute where release takes a second, and every track
// drives the same code: that build races the first track and a sand track (12) both ways,
// release all of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

std::vector<TrackCase> EveryRaceTrack()
{
    std::vector<TrackCase> cases;
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        if (SANITIZED && level != 0 && level != 12)
        {
            continue;
        }
        cases.push_back({level, 0});
        cases.push_back({level, 1});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RaceTracks, EveryTrackScriptedRaceTest,
                         ::testing::ValuesIn(EveryRaceTrack()),
                         [](const ::testing::TestParamInfo<TrackCase>& info)
                         {
                             return std::string("level") + std::to_string(info.param.level) +
                                    (info.param.reversed ? "_reversed" : "_forwards");
                         });
} // namespace
