// A whole race of computer drivers recorded, then watched as the game's view-replay action
// shows it: the cars follow what they did, finish in the order they did, and a drawn playback
// takes the same course as a headless one.
#include "race_fixture.h"

#include "race/replay.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int CARS = 8;

// The cars in the active list's order, which the replay's set-up repeats.
std::vector<Player*> Cars()
{
    std::vector<Player*> cars;
    for (Player* p = ActivePlayerList; p; p = p->Next)
        cars.push_back(p);
    return cars;
}

struct FrameRecord
{
    uint32_t raceTime;
    Vector positions[CARS];
};

// Counts forward crossings of the line from each car's lap fraction, which the race progress
// keeps for replay cars too.
struct LineCrossings
{
    float fraction[CARS] = {};
    int count[CARS] = {};

    void Update(const std::vector<Player*>& cars)
    {
        for (int i = 0; i < CARS; ++i)
        {
            float now = cars[i]->Ai.LapFraction;
            // The fraction is the way left to the line: it jumps up as the line is crossed.
            if (fraction[i] < 0.2f && now > 0.8f)
                ++count[i];
            fraction[i] = now;
        }
    }
};

Vector RecordedAt(const std::vector<FrameRecord>& frames, uint32_t time, int car)
{
    for (size_t k = 1; k < frames.size(); ++k)
    {
        if (frames[k].raceTime >= time)
        {
            const FrameRecord& a = frames[k - 1];
            const FrameRecord& b = frames[k];
            float span = static_cast<float>(b.raceTime - a.raceTime);
            float u = span > 0 ? std::clamp((time - static_cast<float>(a.raceTime)) / span, 0.0f, 1.0f) : 0.0f;
            return AddVectors(a.positions[car],
                              ScaleVector(SubtractVectors(b.positions[car], a.positions[car]), u));
        }
    }
    return frames.back().positions[car];
}

// The race's course without the cameras, which carry their state from one race to the next.
uint64_t CourseHash()
{
    uint64_t h = HashBodyStates();
    uint32_t words[3] = {RaceTime, GetRandomState(), CountdownTime};
    for (uint32_t w : words)
        h = (h ^ w) * 1099511628211ull;
    return h;
}

float Distance(Vector a, Vector b)
{
    Vector d = SubtractVectors(a, b);
    return std::sqrt(DotProduct(d, d));
}
} // namespace

class ReplayRaceTest : public RaceTest
{
protected:
    void SetUp() override
    {
        RaceTest::SetUp();
        if (IsSkipped())
            return;
        saved.Keep(ReplayBuffer);
        saved.Then([] { FreeReplayBuffer(); });
        ReplayBuffer = {};
        ASSERT_EQ(AllocReplayBuffer(REPLAY_BUFFER_SIZE), 1);
        UseBuilderCars();
        RaceDrawingOn = 0;
    }

    // A one-lap race of computer cars on level 0, started from the same state every time.
    static void StartComputerRace()
    {
        ResetForRepeatableRace();
        SingleRaceStartData(0, 1, 0, 0);
        ClearStartData();
        StartData.GameType = GAME_TYPE_SINGLE_RACE;
        StartData.Laps = CurrentGame.Laps = 1;
        snprintf(StartData.LevelDirectory, sizeof(StartData.LevelDirectory), "%s",
                 LevelInfoTable[0].Directory);
        for (int i = 0; i < CARS; ++i)
            AddStartGridEntry(PLAYER_TYPE_COMPUTER, i, 0, 0, 0, CONTROL_METHOD_COMPUTER, 0, "Buggy");
        Start();
        ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
        ASSERT_EQ(PlayerCount, CARS);
        StartAfterLoading();
    }

    // Carries out an end-of-race action behind its fade-out.
    static void Act(int32_t action)
    {
        RaceEndAction = action;
        SetFadeType(FADE_OUT);
        for (int frame = 0; frame < 120 && RaceEndAction != RACE_END_NONE; ++frame)
            Frame();
        ASSERT_EQ(RaceEndAction, RACE_END_NONE);
        ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
        StartAfterLoading();
    }

    // The loading screen's thread moves the virtual clock on for every frame it draws, and it
    // may draw more after the set-up has started the countdown: the countdown starts again
    // here, so it lasts the same number of frames in every run, as behind a loading screen
    // that stops at once.
    static void StartAfterLoading()
    {
        UpdateFrameTime();
        StartRaceCountdown();
    }

    static FrameRecord Positions(const std::vector<Player*>& cars)
    {
        FrameRecord r = {RaceTime, {}};
        for (int i = 0; i < CARS; ++i)
            r.positions[i] = cars[i]->CarBody->Body.Position;
        return r;
    }

    // Frames of a watched replay until its end or the frame limit; each frame's course hash.
    static std::vector<uint64_t> Watch(int frameLimit, std::vector<FrameRecord>* frames = nullptr,
                                       std::vector<std::vector<int>>* crossingFrames = nullptr)
    {
        std::vector<uint64_t> hashes;
        std::vector<Player*> cars = Cars();
        LineCrossings crossings;
        for (int frame = 0; !ReplayTerminated && frame < frameLimit; ++frame)
        {
            Frame();
            hashes.push_back(CourseHash());
            if (frames)
                frames->push_back(Positions(cars));
            if (crossingFrames)
            {
                LineCrossings before = crossings;
                crossings.Update(cars);
                for (int i = 0; i < CARS; ++i)
                    if (crossings.count[i] != before.count[i])
                        (*crossingFrames)[i].push_back(frame);
            }
        }
        return hashes;
    }
};

TEST_F(ReplayRaceTest, ARecordedRaceOfEightComputerCarsPlaysBackAsItWasRun)
{
    StartComputerRace();
    // The race, to a second after the last car's finish or 45 s after the start. Two cars are
    // put back on the track by their reposition control, as the stuck check does, so the replay
    // has put-backs to show however the drivers race.
    std::vector<Player*> cars = Cars();
    const struct
    {
        int frame;
        int car;
    } putBacks[] = {{60 * 10, 2}, {60 * 17, 5}};
    std::vector<FrameRecord> recorded;
    LineCrossings crossings;
    int finishCrossing[CARS] = {};
    bool seenFinish[CARS] = {};
    int finished = 0, after = 0;
    for (int frame = 0; after < 60 && frame < 60 * 45; ++frame)
    {
        for (const auto& putBack : putBacks)
            if (frame == putBack.frame)
                cars[putBack.car]->Controls.Flags |= CONTROL_REPOSITION;
        Frame();
        for (const auto& putBack : putBacks)
        {
            if (frame == putBack.frame)
            {
                EXPECT_GT(cars[putBack.car]->Car.RepositionTimer, 0.0f) << "car " << putBack.car;
            }
        }
        recorded.push_back(Positions(cars));
        crossings.Update(cars);
        for (int i = 0; i < CARS; ++i)
            if (cars[i]->HasFinished && !seenFinish[i])
            {
                seenFinish[i] = true;
                finishCrossing[i] = crossings.count[i];
                ++finished;
            }
        if (finished == CARS)
            ++after;
    }
    ASSERT_GE(finished, 3) << "too few computer cars finished to show an order";
    std::vector<Player*> order;
    for (int k = 0; k < finished; ++k)
        order.push_back(FinishTable[k].FinishedPlayer);
    EXPECT_FALSE(ReplayBuffer.Wrapped);

    Act(RACE_END_VIEW_REPLAY);
    EXPECT_EQ(WatchingReplay, 1);
    std::vector<Player*> replayCars = Cars();
    ASSERT_EQ(replayCars.size(), static_cast<size_t>(CARS));
    std::vector<FrameRecord> played;
    std::vector<std::vector<int>> crossingFrames(CARS);
    Watch(60 * 120, &played, &crossingFrames);
    ASSERT_EQ(ReplayTerminated, 1) << "the replay did not reach its end";
    for (Player* p : replayCars)
        EXPECT_EQ(p->Type, PLAYER_TYPE_REPLAY);
    // Past its end the world stands still.
    uint64_t stopped = CourseHash();
    Frame();
    EXPECT_EQ(CourseHash(), stopped);

    // Every frame of the recorded race, the cars where they were; between the recorded
    // half-second states they drive on their recorded controls. The bound is the frames' own
    // spread: a replayed frame falls between two recorded ones.
    ASSERT_GE(played.size(), recorded.size());
    float worst = 0.0f;
    for (const FrameRecord& r : played)
    {
        if (r.raceTime > recorded.back().raceTime)
            break;
        for (int i = 0; i < CARS; ++i)
            worst = std::fmax(worst, Distance(r.positions[i], RecordedAt(recorded, r.raceTime, i)));
    }
    EXPECT_LT(worst, 10.0f);

    // The finishing order: the frames in which each finisher crossed the line for the time it
    // finished at.
    std::vector<std::pair<int, long>> finishes;
    for (int i = 0; i < CARS; ++i)
    {
        if (!seenFinish[i])
            continue;
        ASSERT_GE(finishCrossing[i], 1);
        ASSERT_GE(static_cast<int>(crossingFrames[i].size()), finishCrossing[i]) << "car " << i;
        finishes.push_back({crossingFrames[i][finishCrossing[i] - 1], i});
    }
    std::stable_sort(finishes.begin(), finishes.end());
    for (int k = 0; k < finished; ++k)
        EXPECT_EQ(finishes[k].second, std::find(cars.begin(), cars.end(), order[k]) - cars.begin())
            << "place " << k;
}

// The same race recorded twice and watched headless, then drawn: the frames agree, over the
// countdown and the start where the cars touch most. The second race runs in the player and
// object records the first left behind, as a player's next race does.
TEST_F(ReplayRaceTest, AWatchedReplayTakesTheSameCourseDrawnAsHeadless)
{
    std::vector<uint64_t> runs[2];
    for (int drawn = 0; drawn < 2; ++drawn)
    {
        RaceDrawingOn = 0;
        StartComputerRace();
        for (int frame = 0; frame < 60 * 12; ++frame)
            Frame();
        Act(RACE_END_VIEW_REPLAY);
        // Drawn frames cost the sanitizer build's software driver most of a second each, so
        // the drawn run draws two seconds of the cars driving and watches the rest headless:
        // anything the drawing changed shows in every hash after it.
        const int stretches[][2] = {{0, 60 * 3}, {drawn, 60 * 2}, {0, 60 * 5}};
        for (const auto& stretch : stretches)
        {
            RaceDrawingOn = stretch[0];
            std::vector<uint64_t> hashes = Watch(stretch[1]);
            runs[drawn].insert(runs[drawn].end(), hashes.begin(), hashes.end());
        }
        RaceDrawingOn = 0;
        EndLevelRace();
        UnloadLevel();
    }
    EXPECT_EQ(runs[0].size(), 600u);
    ASSERT_GE(runs[0].size(), 300u);
    EXPECT_NE(runs[0][180], runs[0][299]) << "the cars must be moving while the run is drawn";
    EXPECT_EQ(runs[1], runs[0]);
}
