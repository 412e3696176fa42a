// Computer cars of the builder's car files racing the first track headless, as the game starts a
// race: a lone car laps at a steady pace without being put back and within a fifth of the
// scripted centreline driver's best lap, a car started facing backwards turns round, a car
// dropped upside down is righted, and a field of 8 keeps its race order by distance, needs at
// most two repositions a car and ends two runs of one seed in the same state and finish table.
#include "race/race_fixture.h"
#include "support/headless_race.h"
#include "support/scripted_laps.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr uint32_t SEED = 4711;
// A car of the middle of the field.
constexpr int32_t MIDFIELD_CAR = 5;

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
};

// Runs the race until every car finished or the limit passed, checking the race order each time
// a car completes a lap.
FieldRun RunField(const HeadlessRaceSetup& setup, uint32_t limitMs)
{
    FieldRun run;
    EXPECT_TRUE(StartHeadlessRace(setup));
    RepositionCounter repositions;
    std::vector<int32_t> laps(PLAYER_TABLE_SIZE, 0);
    bool all = false;
    while (!all && RaceTime < limitMs)
    {
        RunHeadlessFrame();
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

// One computer car alone for 3 laps of the first track.
LoneRun RunLoneCar(int reversed)
{
    LoneRun run;
    const HeadlessRaceSetup setup = {0, 1, reversed, 0, 3, SEED, MIDFIELD_CAR, 0};
    EXPECT_TRUE(StartHeadlessRace(setup));
    const Player* car = ActivePlayerList;
    RepositionCounter repositions;
    while (car && !car->HasFinished && RaceTime < 150000)
    {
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
    const LoneRun run = RunLoneCar(0);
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

// Both ways round the first track, every lap of the lone car, the standing one too, is within a
// fifth of the best lap the scripted centreline driver makes in the same car.
TEST_F(ComputerRaceTest, ALoneCarLapsWithinAFifthOfTheScriptedCentrelineDriversBest)
{
    for (int reversed : {0, 1})
    {
        SCOPED_TRACE(reversed ? "reversed" : "forwards");
        const std::vector<int32_t> scripted =
            ScriptedCentrelineLaps(0, reversed, 3, SEED, MIDFIELD_CAR, 150000);
        ASSERT_EQ(scripted.size(), 3u);
        const int32_t best = *std::min_element(scripted.begin(), scripted.end());
        const LoneRun run = RunLoneCar(reversed);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.repositions, 0);
        for (int32_t lap : run.laps)
        {
            EXPECT_LE(lap, best * 120 / 100) << "the scripted driver's best is " << best;
        }
    }
}

TEST_F(ComputerRaceTest, ACarStartedFacingBackwardsTurnsRoundWithinFiveSeconds)
{
    const HeadlessRaceSetup setup = {0, 1, 0, 0, 1, SEED, MIDFIELD_CAR, 0};
    ASSERT_TRUE(StartHeadlessRace(setup));
    TurnCarRound(ActivePlayerList);
    const int32_t turned = TimeToDriveAlongTrack(ActivePlayerList, 5000);
    EXPECT_GE(turned, 0) << "still facing the wrong way after 5 s";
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
} // namespace
