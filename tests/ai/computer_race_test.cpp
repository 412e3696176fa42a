// Computer cars of the builder's car files racing headless, as the game starts a race: on the
// first track a lone car laps at a steady pace without being put back; on every race track both
// ways a lone car laps within a fifth of the scripted centreline driver's best lap and a car
// started facing backwards turns round; a car run into the end of an island drives on; a car
// dropped upside down is righted, and a field of 8 keeps its race order by distance, needs at
// most two repositions a car and ends two runs of one seed in the same state and finish table.
// Where a track's road parts into two, a car held to either road by its route rolls counts each
// lap once and its race distance runs on smoothly, and a field left to its own rolls takes both
// roads.
#include "race/race_fixture.h"
#include "support/headless_race.h"
#include "support/scripted_laps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t SEED = 4711;
// A car of the middle of the field.
constexpr int32_t MIDFIELD_CAR = 5;
constexpr int32_t ROLL_MAX = 32767;

class ComputerRaceTest : public RaceTest
{
protected:
    void SetUp() override
    {
        RaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
        {
            return;
        }
        UseBuilderCars();
        if (HasFatalFailure())
        {
            return;
        }
        // The cameras keep their timers from race to race.
        saved.Keep(CameraTable);
        saved.Keep(RacePositions);
        saved.Keep(RaceLeader);
        RaceDrawingOn = 0;
        Script({});
    }
};

struct FieldRun
{
    uint64_t hash = 0;
    std::vector<std::pair<int, uint32_t>> finish;
    std::vector<int> repositions;
    int orderChecks = 0;
    int orderFaults = 0;
    uint32_t firstFinish = 0; // the race time of the frame the first car finished in
    int drawnFrames = 0;
};

// Stretches of race time (from, to) in ms whose frames are drawn.
using DrawnStretches = std::vector<std::pair<uint32_t, uint32_t>>;

// Runs the race until every car finished or the limit passed, checking the race order each time
// a car completes a lap.
FieldRun RunField(const HeadlessRaceSetup& setup, uint32_t limitMs,
                  const DrawnStretches& drawn = {})
{
    FieldRun run;
    EXPECT_TRUE(StartHeadlessRace(setup));
    RepositionCounter repositions;
    std::vector<int32_t> laps(PLAYER_TABLE_SIZE, 0);
    bool all = false;
    while (!all && RaceTime < limitMs)
    {
        RaceDrawingOn = 0;
        for (const auto& [from, to] : drawn)
        {
            RaceDrawingOn = RaceDrawingOn || (RaceTime >= from && RaceTime < to);
        }
        run.drawnFrames += RaceDrawingOn;
        RunHeadlessFrame();
        RaceDrawingOn = 0;
        if (!run.firstFinish && FinishTable[0].FinishedPlayer)
        {
            run.firstFinish = RaceTime;
        }
        repositions.Update();
        all = true;
        for (const Player* p = ActivePlayerList; p; p = p->Next)
        {
            all = all && p->HasFinished;
            int32_t& seen = laps[static_cast<size_t>(p - PlayerTable)];
            if (p->Timing.LapsCompleted > seen)
            {
                seen = p->Timing.LapsCompleted;
                ++run.orderChecks;
                run.orderFaults += RaceOrderFollowsDistance() ? 0 : 1;
            }
        }
    }
    run.hash = HeadlessRaceHash();
    run.finish = FinishOrder();
    run.repositions = repositions.counts;
    EndHeadlessRace();
    return run;
}

struct LoneRun
{
    bool finished = false;
    std::vector<int32_t> laps; // ms
    int repositions = 0;
};

// One computer car alone for 3 laps of a track.
LoneRun RunLoneCar(int level, int reversed)
{
    LoneRun run;
    const HeadlessRaceSetup setup = {level, 1, reversed, 0, 3, SEED, MIDFIELD_CAR, 0};
    EXPECT_TRUE(StartHeadlessRace(setup));
    Player* car = ActivePlayerList;
    RepositionCounter repositions;
    while (car && !car->HasFinished && RaceTime < 300000)
    {
        // The same road every lap where the track parts, so the laps compare.
        car->Ai.RouteRolls[0] = 0;
        car->Ai.RouteRolls[1] = ROLL_MAX;
        car->Ai.MayReRoll = 0;
        RunHeadlessFrame();
        repositions.Update();
        if (car->Timing.LapsCompleted > static_cast<int32_t>(run.laps.size()))
        {
            run.laps.push_back(car->Timing.LastLapTime);
        }
    }
    run.finished = car && car->HasFinished;
    run.repositions = repositions.Total();
    EndHeadlessRace();
    return run;
}

TEST_F(ComputerRaceTest, ALoneCarLapsTheFirstTrackAtASteadyPaceWithoutBeingPutBack)
{
    const LoneRun run = RunLoneCar(0, 0);
    const std::vector<int32_t>& laps = run.laps;
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_EQ(run.repositions, 0);
    // The flying laps within 5 % of each other, and the standing lap not much slower.
    const int32_t fastest = *std::min_element(laps.begin(), laps.end());
    EXPECT_LE(laps[1], fastest * 105 / 100);
    EXPECT_LE(laps[2], fastest * 105 / 100);
    EXPECT_LE(laps[0], fastest * 125 / 100);
    // Street speed for the track's length: well under the challenge time of the whole race.
    EXPECT_LT(fastest, LevelInfoTable[0].ChallengeTime / 2);
}

// Under the sanitizer a track takes several seconds where release takes a fraction: that build
// races the first track and the flats, where a car once failed to turn round, release all.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Calls check(level, reversed) for every race track both ways, under a trace naming it.
template <typename Check> void ForEachTrackBothWays(Check check)
{
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        if (SANITIZED && level != 0 && level != 6)
        {
            continue;
        }
        for (int reversed : {0, 1})
        {
            SCOPED_TRACE(std::string(LevelInfoTable[level].Directory) +
                         (reversed ? " reversed" : " forwards"));
            check(level, reversed);
        }
    }
}

// On every race track both ways, every lap of the lone car, the standing one too, is within a
// fifth of the best lap the scripted centreline driver makes in the same car, with no put-back.
// The sanitizer's build laps the first track and the flats.
TEST_F(ComputerRaceTest, ALoneCarLapsWithinAFifthOfTheScriptedCentrelineDriversBest)
{
    ForEachTrackBothWays([](int level, int reversed) {
        const std::vector<int32_t> scripted =
            ScriptedCentrelineLaps(level, reversed, 3, SEED, MIDFIELD_CAR, 300000);
        ASSERT_EQ(scripted.size(), 3u);
        const int32_t best = *std::min_element(scripted.begin(), scripted.end());
        const LoneRun run = RunLoneCar(level, reversed);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.repositions, 0);
        for (int32_t lap : run.laps)
        {
            EXPECT_LE(lap, best * 120 / 100) << "the scripted driver's best is " << best;
        }
    });
}

// On every race track both ways: the grids differ in the walls and road beside them.
TEST_F(ComputerRaceTest, ACarStartedFacingBackwardsTurnsRoundWithinFiveSeconds)
{
    ForEachTrackBothWays([](int level, int reversed) {
        const HeadlessRaceSetup setup = {level, 1, reversed, 0, 1, SEED, MIDFIELD_CAR, 0};
        ASSERT_TRUE(StartHeadlessRace(setup));
        TurnCarRound(ActivePlayerList);
        const int32_t turned = TimeToDriveAlongTrack(ActivePlayerList, 5000);
        EndHeadlessRace();
        EXPECT_GE(turned, 0) << "still facing the wrong way after 5 s";
    });
}

// Dropped on its roof on the road after a few seconds of racing, the car lies there until it is
// turned back over or put back on the track, then races on.
TEST_F(ComputerRaceTest, ACarDroppedUpsideDownIsRightedAndRacesOn)
{
    const HeadlessRaceSetup setup = {0, 1, 0, 0, 1, SEED, MIDFIELD_CAR, 0};
    ASSERT_TRUE(StartHeadlessRace(setup));
    Player* car = ActivePlayerList;
    while (RaceTime < COUNTDOWN_MS + 3000)
    {
        RunHeadlessFrame();
    }
    TurnCarOver(car, 60.0f);
    const uint32_t dropped = RaceTime;
    bool landedOnItsRoof = false, helped = false;
    while (RaceTime < dropped + 15000 &&
           !(helped && car->CarBody->Body.Rotation.up.y > 0.9f && car->Ai.DirectionSign > 0 &&
             car->Ai.Speed > 300.0f))
    {
        RunHeadlessFrame();
        landedOnItsRoof = landedOnItsRoof || (car->CarBody->Body.Rotation.up.y < -0.9f &&
                                              car->CarBody->Body.ContactCount > 0);
        helped = helped || car->Car.Flipping || car->Car.Repositioning;
    }
    EXPECT_TRUE(landedOnItsRoof);
    EXPECT_TRUE(helped) << "never turned over or put back";
    EXPECT_GT(car->CarBody->Body.Rotation.up.y, 0.9f) << "not upright 15 s after the drop";
    EXPECT_GT(car->Ai.DirectionSign, 0);
    EXPECT_GT(car->Ai.Speed, 300.0f);
    printf("righted and racing %.2f s after the drop\n", (RaceTime - dropped) / 1000.0);
}

int LevelNamed(const char* directory)
{
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        if (std::string(LevelInfoTable[level].Directory) == directory)
        {
            return level;
        }
    }
    return -1;
}

// Where the road parts round an island, a car of the slowest type runs its nose into the
// island's end on its first lap: it backs off and drives round it instead of waiting there
// until it is put back.
TEST_F(ComputerRaceTest, ACarRunIntoTheEndOfAnIslandBacksOffAndDrivesOn)
{
    struct Case
    {
        const char* track;
        int reversed;
    };
    const Case cases[] = {{"Glass1", 0}, {"Glass1", 1}, {"Flats1", 1}};
    for (const Case& c : cases)
    {
        if (SANITIZED && c.reversed)
        {
            continue;
        }
        SCOPED_TRACE(std::string(c.track) + (c.reversed ? " reversed" : " forwards"));
        const int level = LevelNamed(c.track);
        ASSERT_GE(level, 0);
        const HeadlessRaceSetup setup = {level, 1, c.reversed, 0, 1, SEED, 2, 0};
        ASSERT_TRUE(StartHeadlessRace(setup));
        const Player* car = ActivePlayerList;
        RepositionCounter repositions;
        while (!car->HasFinished && RaceTime < COUNTDOWN_MS + 60000)
        {
            RunHeadlessFrame();
            repositions.Update();
        }
        EXPECT_TRUE(car->HasFinished);
        EXPECT_EQ(repositions.Total(), 0);
        EndHeadlessRace();
    }
}

// Cars of a full grid start touching their neighbours: each pulls away from its slot in the
// first seconds instead of waiting there to be put back. The tracks and ways where cars once
// sat out the start.
TEST_F(ComputerRaceTest, EveryCarOfAFullGridPullsAwayWithoutBeingPutBack)
{
    struct Case
    {
        int level;
        int reversed;
    };
    const Case cases[] = {{0, 1}, {6, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(LevelInfoTable[c.level].Directory) +
                     (c.reversed ? " reversed" : " forwards"));
        const HeadlessRaceSetup setup = {c.level, 8, c.reversed, 0, 1, SEED, -1, 0};
        ASSERT_TRUE(StartHeadlessRace(setup));
        std::vector<Vector> slots;
        for (const Player* p = ActivePlayerList; p; p = p->Next)
        {
            slots.push_back(p->CarBody->Body.Position);
        }
        RepositionCounter repositions;
        while (RaceTime < COUNTDOWN_MS + 7000)
        {
            RunHeadlessFrame();
            repositions.Update();
        }
        EXPECT_EQ(repositions.Total(), 0);
        size_t i = 0;
        for (const Player* p = ActivePlayerList; p; p = p->Next, ++i)
        {
            Vector moved = SubtractVectors(p->CarBody->Body.Position, slots[i]);
            EXPECT_GT(VectorLength(&moved), 1000.0f) << "car " << i << " of type " << p->Car.Type;
        }
        EndHeadlessRace();
    }
}

TEST_F(ComputerRaceTest, EightCarsRaceInOrderOfDistanceAndTwoRunsOfOneSeedEndAlike)
{
    const HeadlessRaceSetup setup = {0, 8, 0, 0, 1, SEED, -1, 0};
    const FieldRun first = RunField(setup, 90000);
    const FieldRun second = RunField(setup, 90000);
    EXPECT_EQ(first.finish.size(), 8u);
    EXPECT_GT(first.orderChecks, 0);
    EXPECT_EQ(first.orderFaults, 0);
    for (int count : first.repositions)
    {
        EXPECT_LE(count, 2);
    }
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_EQ(first.finish, second.finish);
}

// Drawing only reads the race: a race drawn over its start and its first car's finish, where the
// display shows the grid, the lights and the results, ends in the same state and finish table as
// the same race run headless. Each drawn frame costs the sanitizer build's software rasteriser
// most of a second, so that build draws fewer.
TEST_F(ComputerRaceTest, ARaceDrawnOverItsStartAndFinishEndsAsTheHeadlessOne)
{
    const HeadlessRaceSetup setup = {0, 4, 0, 0, 1, SEED, -1, 0};
    const FieldRun headless = RunField(setup, 90000);
    ASSERT_EQ(headless.finish.size(), 4u);
    ASSERT_GT(headless.firstFinish, 0u);
    const uint32_t half = (SANITIZED ? 6 : 24) * PHYSICS_STEP_MS;
    const DrawnStretches stretches = {{COUNTDOWN_MS - half, COUNTDOWN_MS + half},
                                      {headless.firstFinish - half, headless.firstFinish + half}};
    const FieldRun drawn = RunField(setup, 90000, stretches);
    EXPECT_EQ(drawn.drawnFrames, static_cast<int>(4 * half / PHYSICS_STEP_MS));
    EXPECT_EQ(drawn.firstFinish, headless.firstFinish);
    EXPECT_EQ(drawn.finish, headless.finish);
    EXPECT_EQ(drawn.hash, headless.hash);
}

// The first race track with a branch.
int BranchedLevel()
{
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        const LevelDesign* d = GetLevelDesign(level);
        if (d && d->kind == LEVEL_DESIGN_LOOP && d->branch.toPoint != 0)
        {
            return level;
        }
    }
    return -1;
}

// Which of the branch's roads a point is on where the two are fully apart: 1 the short one,
// 0 the long one, -1 elsewhere.
int RoadAt(const LevelGeometry& g, const Vector& at)
{
    const LevelRing* best = nullptr;
    float nearest = 0.0f;
    for (const LevelRing& r : g.rings)
    {
        if (r.split < 1.0f)
        {
            continue;
        }
        const float dx = at.x - r.centre.x, dz = at.z - r.centre.z;
        if (!best || dx * dx + dz * dz < nearest)
        {
            best = &r;
            nearest = dx * dx + dz * dz;
        }
    }
    if (!best || std::fabs((at.x - best->centre.x) * best->forward.x +
                           (at.z - best->centre.z) * best->forward.z) > LEVEL_RING_STEP)
    {
        return -1;
    }
    const float across =
        (at.x - best->centre.x) * best->right.x + (at.z - best->centre.z) * best->right.z;
    if (std::fabs(across) > best->halfWidth || std::fabs(across) < best->parting)
    {
        return -1;
    }
    return (across > 0.0f ? 1 : -1) == best->shortSide ? 1 : 0;
}

// On the first race track whose road parts into two for a stretch.
class BranchRouteTest : public ComputerRaceTest
{
protected:
    int level = -1;
    LevelGeometry geometry;

    void SetUp() override
    {
        ComputerRaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
        {
            return;
        }
        level = BranchedLevel();
        ASSERT_GE(level, 0);
        ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &geometry), 1);
    }
};

TEST_F(BranchRouteTest, ACarHeldToEitherRoadCountsEachLapOnceAndItsDistanceRunsOn)
{
    constexpr int LAPS = 2;
    for (int route = 0; route < 2; ++route)
    {
        SCOPED_TRACE(route ? "short road" : "long road");
        const HeadlessRaceSetup setup = {level, 1, 0, 0, LAPS, SEED, MIDFIELD_CAR, 0};
        ASSERT_TRUE(StartHeadlessRace(setup));
        Player* car = ActivePlayerList;
        int framesOn[2] = {0, 0};
        int lapSteps = 0, lastLaps = 0, sinceLap = 0;
        int32_t lastDistance = car->Ai.RaceDistance;
        const double lap = geometry.length;
        int32_t biggestStep = 0, biggestFall = 0;
        while (!car->HasFinished && RaceTime < 150000)
        {
            // The roll of the road wanted always wins the choice where the road parts.
            car->Ai.RouteRolls[route] = 0;
            car->Ai.RouteRolls[1 - route] = ROLL_MAX;
            car->Ai.MayReRoll = 0;
            RunHeadlessFrame();
            const int road = RoadAt(geometry, car->CarBody->Body.Position);
            if (road >= 0)
            {
                ++framesOn[road];
            }
            if (car->Timing.LapsCompleted != lastLaps)
            {
                lapSteps += car->Timing.LapsCompleted - lastLaps == 1 ? 1 : 100;
                lastLaps = car->Timing.LapsCompleted;
                sinceLap = 0;
            }
            // The lap count and the distance to the line do not change in one frame as the car
            // crosses the line: the distance is looked at away from it.
            if (!car->HasFinished && RaceTime > 5000 && ++sinceLap > 2)
            {
                // Taken round the lap: the distance's lap count and its distance to the line
                // change a frame or more apart at the line, wherever the car drives.
                int32_t step = car->Ai.RaceDistance - lastDistance;
                step -= static_cast<int32_t>(std::lround(step / lap)) * static_cast<int32_t>(lap);
                biggestStep = std::max(biggestStep, step);
                biggestFall = std::max(biggestFall, -step);
            }
            lastDistance = car->Ai.RaceDistance;
        }
        ASSERT_TRUE(car->HasFinished) << "race time " << RaceTime;
        EXPECT_EQ(lapSteps, LAPS) << "each lap counted once, one at a time";
        EXPECT_GT(framesOn[route], 0);
        EXPECT_EQ(framesOn[1 - route], 0);
        // A car at race speed covers some 20 units a step. Measured off the position nodes
        // between the two roads, the distance may move on faster at a node on the inside road
        // and fall back a little at one on the outside, as off the line in any bend, but never
        // by a whole gap between nodes (250).
        printf("biggest step %d, fall %d\n", biggestStep, biggestFall);
        EXPECT_LT(biggestStep, 200);
        EXPECT_LT(biggestFall, 75);
        EndHeadlessRace();
    }
}

TEST_F(BranchRouteTest, AFieldLeftToItsOwnRollsTakesBothRoads)
{
    const HeadlessRaceSetup setup = {level, 8, 0, 0, 2, SEED, -1, 0};
    ASSERT_TRUE(StartHeadlessRace(setup));
    // Per car, the road it is on where the two are apart (-1 elsewhere), and the passes by road.
    std::vector<int> last(PLAYER_TABLE_SIZE, -1);
    int passes[2] = {0, 0};
    bool all = false;
    while (!all && RaceTime < 150000)
    {
        RunHeadlessFrame();
        all = true;
        for (const Player* p = ActivePlayerList; p; p = p->Next)
        {
            all = all && p->HasFinished;
            if (!p->CarBody)
            {
                continue;
            }
            const int road = RoadAt(geometry, p->CarBody->Body.Position);
            int& seen = last[static_cast<size_t>(p - PlayerTable)];
            if (road >= 0 && road != seen)
            {
                ++passes[road];
            }
            seen = road;
        }
    }
    EXPECT_TRUE(all) << "race time " << RaceTime;
    printf("passes: long road %d, short road %d\n", passes[0], passes[1]);
    EXPECT_GE(passes[0], 2);
    EXPECT_GE(passes[1], 2);
    EndHeadlessRace();
}
} // namespace

struct CatchUpRun
{
    uint32_t finish[3] = {0, 0, 0}; // ms, by grid slot
    int frames = 0;
    int boosted = 0;     // frames the car far behind went boosted, its top speed raised
    int heldBack = 0;    // frames the car far ahead went held back, its top speed lowered
    int speedFaults = 0; // frames a car's top speed did not follow its catch-up
};

// The first player's car between a quicker one and a slower one, 3 laps of the first track.
CatchUpRun RunCatchUpRace()
{
    CatchUpRun run;
    // The first entry is the first player record, the one the others are measured against.
    const int32_t types[3] = {9, 23, 1};
    HeadlessRaceSetup setup = {0, 3, 0, 0, 3, SEED, -1, 0};
    setup.carTypes = types;
    EXPECT_TRUE(StartHeadlessRace(setup));
    const Player* first = &PlayerTable[0];
    const Player* quick = &PlayerTable[1];
    const Player* slow = &PlayerTable[2];
    while (RaceTime < 120000 && !(first->HasFinished && quick->HasFinished && slow->HasFinished))
    {
        RunHeadlessFrame();
        // The countdown holds every car's controls, the catch-up's too.
        if (RaceTime < COUNTDOWN_MS + 40)
        {
            continue;
        }
        ++run.frames;
        const Car& s = slow->Car;
        const Car& q = quick->Car;
        // A car that has finished drives on at its own pace.
        if (slow->Ai.CatchUpDirection == 1 && !slow->HasFinished)
        {
            ++run.boosted;
            run.speedFaults += s.TopSpeed > s.BaseTopSpeed ? 0 : 1;
        }
        if (quick->Ai.CatchUpDirection == -1 && !quick->HasFinished)
        {
            ++run.heldBack;
            run.speedFaults += q.TopSpeed < q.BaseTopSpeed ? 0 : 1;
        }
        run.speedFaults += first->Car.TopSpeed == first->Car.BaseTopSpeed ? 0 : 1;
    }
    for (int i = 0; i < 3; ++i)
    {
        run.finish[i] = PlayerTable[i].HasFinished ? PlayerTable[i].FinishTime : 0;
    }
    EndHeadlessRace();
    return run;
}

// The catch-up measures every computer car against the first player's: the one that drops far
// behind is boosted and the one that runs far ahead held back, so the field finishes closer
// together than the same race run with a row that never boosts or holds back.
TEST_F(ComputerRaceTest, TheCatchUpBoostsTheCarFarBehindAndHoldsBackTheOneFarAhead)
{
    saved.Keep(CurrentAiDifficulty);
    AiDifficulty none = AiDifficultyTable[0];
    none.BoostDistance = 1.0e9f;
    none.HoldBackDistance = 1.0e9f;
    none.KeepBoost = none.KeepHold = 0;
    CurrentAiDifficulty = &none;
    const CatchUpRun without = RunCatchUpRace();
    SelectAiDifficulty(0);
    const CatchUpRun with = RunCatchUpRace();
    for (const CatchUpRun* run : {&without, &with})
    {
        for (uint32_t ms : run->finish)
        {
            ASSERT_GT(ms, 0u) << "every car finishes";
        }
        ASSERT_LT(run->finish[1], run->finish[0]) << "the quick car wins";
        ASSERT_GT(run->finish[2], run->finish[0]) << "the slow car comes last";
        EXPECT_EQ(run->speedFaults, 0);
    }
    EXPECT_EQ(without.boosted + without.heldBack, 0);
    EXPECT_GT(with.boosted, with.frames * 2 / 5);
    EXPECT_GT(with.heldBack, with.frames / 2);
    EXPECT_LT(with.finish[2], without.finish[2]) << "the boosted car closes up";
    EXPECT_LT(with.finish[2] - with.finish[1], without.finish[2] - without.finish[1]);
    printf("finish (ms) without the catch-up %u %u %u, with it %u %u %u\n", without.finish[0],
           without.finish[1], without.finish[2], with.finish[0], with.finish[1], with.finish[2]);
}
