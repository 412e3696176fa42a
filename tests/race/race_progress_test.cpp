// Cars driven along the builder's centreline (their bodies placed by hand each frame, as the
// car physics is not used here) over the builder's zones, race-position nodes and triggers.
#include "race_clock_fixture.h"
#include "net/finish_message.h"
#include "net/net_session.h"
#include "race/centre_message.h"

#include "level/level_list.h"
#include "level/triggers.h"
#include "objects/objects.h"
#include "platform/files.h"
#include "support/builder_data.h"
#include "tools/databuild/level_design.h"

#include <cmath>
#include <string>

namespace
{
constexpr float SPEED = 3000.0f;        // units a second
constexpr float ROAD_CLEARANCE = 40.0f; // the body's centre over the road
constexpr uint32_t FRAME_TICKS = 2604;  // a sixtieth of a second

std::string LevelFile(int level, int reversed, const char* extension)
{
    std::string dir = LevelInfoTable[level].Directory;
    return "levels\\" + dir + "\\" + (reversed ? "reversed\\" : "") + dir + "." + extension;
}
} // namespace

class RaceProgressTest : public RaceClockTest
{
protected:
    LevelGeometry geometry;
    int reversed = 0;
    Player* car = nullptr;

    void SetUp() override
    {
        RaceClockTest::SetUp();
        saved.KeepDataRoot();
        saved.Keep(TriggerTable);
        saved.Keep(RaceFrameCounter);
        saved.Then([] { FreeTriggers(); });
        PlatformSetDataRoot(BuilderDataRoot().string().c_str());
    }

    void LoadTrack(int level, int reverse)
    {
        reversed = reverse;
        ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &geometry), 1);
        ASSERT_EQ(LoadAiZones(LevelFile(level, reverse, "taz").c_str()), 1);
        ASSERT_EQ(LoadPositionNodes(LevelFile(level, reverse, "pan").c_str()), 1);
        ASSERT_GT(PositionNodeTable.Count, 0);
        ASSERT_EQ(LoadTriggers(LevelFile(level, reverse, "tri").c_str()), 1);
    }

    // The car on the road at a distance along the way driven from the start line, facing
    // forwards or backwards.
    void Place(Player* p, float along, bool backwards = false)
    {
        CentrelineSample s = SampleCentreline(geometry, along, reversed);
        RigidBody& body = p->CarBody->Body;
        body.Position = {s.position.x, s.position.y - ROAD_CLEARANCE, s.position.z};
        float sign = backwards ? -1.0f : 1.0f;
        body.Rotation.look = ScaleVector(s.direction, sign);
        body.Rotation.right = ScaleVector(s.right, sign);
        body.Rotation.up = {0.0f, -1.0f, 0.0f};
    }

    Player* NewCar(int32_t type)
    {
        Player* p = Create(type);
        p->Ai.LapZoneId = 0;
        Place(p, 0.0f);
        return p;
    }

    void DriveFrame(Player* p, float* along, float speed = SPEED)
    {
        PlatformAdvanceVirtualClock(static_cast<uint64_t>(FRAME_TICKS) * 64);
        UpdateFrameTime();
        *along += speed * FrameTime;
        Place(p, *along, speed < 0.0f);
        ++RaceFrameCounter;
        UpdateRaceTiming();
        ProcessTriggers();
    }
};

// Every race track both ways: a car behind the line through the countdown, then three laps.
TEST_F(RaceProgressTest, ACarDrivenRoundEveryTrackCountsEachLapOnceAndFinishes)
{
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        for (int reverse = 0; reverse < 2; ++reverse)
        {
            SCOPED_TRACE(LevelFile(level, reverse, "pan"));
            for (FinishEntry& e : FinishTable)
            {
                e = {};
            }
            RemoveAllPlayers();
            LoadTrack(level, reverse);
            float lapMs = geometry.length / SPEED * 1000.0f;
            car = NewCar(PLAYER_TYPE_LOCAL);
            LocalPlayer = car;
            float along = -300.0f;
            Place(car, along);
            StartRaceCountdown();
            while (CountdownTime != 0)
            {
                Frame(FRAME_TICKS);
            }
            EXPECT_EQ(car->Ai.BeforeLine, 1);
            int laps = 0;
            int frames = 0;
            while (!car->HasFinished && frames < 100000)
            {
                DriveFrame(car, &along);
                ++frames;
                if (car->Timing.LapsCompleted != laps)
                {
                    EXPECT_EQ(car->Timing.LapsCompleted, laps + 1);
                    laps = car->Timing.LapsCompleted;
                    EXPECT_NEAR(car->Timing.LastLapTime, lapMs, 5.0f) << "lap " << laps;
                }
                EXPECT_EQ(car->Ai.WrongWay, 0) << "at " << along;
            }
            EXPECT_EQ(laps, 3);
            EXPECT_EQ(FinishTable[0].FinishedPlayer, car);
            // From the start: 300 units to the line, then three laps. The car moves from the
            // frame after the countdown's end, and the finish is taken at the frame's end.
            float driven = (300.0f / SPEED * 1000.0f) + 3 * lapMs;
            EXPECT_GE(static_cast<float>(car->FinishTime), driven);
            EXPECT_LE(static_cast<float>(car->FinishTime), driven + 2 * 1000.0f * FRAME_TICKS / TICKS);
            EXPECT_EQ(car->Timing.FinishRaceTime, static_cast<int32_t>(car->FinishTime));
            EXPECT_LE(car->Timing.BestLapTime, car->Timing.LastLapTime);
            FreeTriggers();
        }
    }
}

// A time-trial lap takes every split gate of the track in order, each later than the last.
TEST_F(RaceProgressTest, SplitTimesOfATimeTrialLapRise)
{
    CurrentGame.GameType = GAME_TYPE_TIME_TRIAL;
    for (int level : {0, 5, 9})
    {
        SCOPED_TRACE(level);
        RemoveAllPlayers();
        LoadTrack(level, 0);
        car = NewCar(PLAYER_TYPE_LOCAL);
        float along = -100.0f;
        Place(car, along);
        StartRaceClockNow();
        while (car->Timing.LapsCompleted == 0 && along < 2 * geometry.length)
        {
            DriveFrame(car, &along);
        }
        int splits = 0;
        for (int i = 0; i < RACE_SPLIT_COUNT && car->Timing.Splits[i] > 0; ++i)
        {
            ++splits;
            EXPECT_GT(car->Timing.Splits[i], i ? car->Timing.Splits[i - 1] : 0);
            EXPECT_LT(car->Timing.Splits[i], car->Timing.LastLapTime);
        }
        EXPECT_GE(splits, 2);
        EXPECT_EQ(car->Timing.NextSplit, 0);
        FreeTriggers();
    }
}

TEST_F(RaceProgressTest, ACarThatReversesOverTheLineGainsNoLap)
{
    LoadTrack(0, 0);
    car = NewCar(PLAYER_TYPE_COMPUTER);
    StartRaceClockNow();
    float along = -200.0f;
    Place(car, along);
    // Over the line: the first lap starts.
    for (int i = 0; i < 10; ++i)
    {
        DriveFrame(car, &along);
    }
    EXPECT_EQ(car->Ai.BeforeLine, 0);
    // Back over it facing backwards, the way the wrong-way sign shows, then forwards again.
    for (int i = 0; i < 20; ++i)
    {
        DriveFrame(car, &along, -SPEED);
    }
    EXPECT_EQ(car->Ai.WrongWay, 1);
    EXPECT_EQ(car->Ai.ReversedCrossing, 1);
    for (int i = 0; i < 20; ++i)
    {
        DriveFrame(car, &along);
    }
    EXPECT_EQ(car->Ai.ReversedCrossing, 0);
    EXPECT_EQ(car->Timing.LapsCompleted, 0);
    EXPECT_EQ(car->Ai.WrongWay, 0);
}

// The line lies between two frames' positions: the lap is timed to the moment of crossing.
TEST_F(RaceProgressTest, TheCrossingIsTimedWithinTheFrame)
{
    struct Case
    {
        float before; // units before the line at the frame's start
        float after;  // units past it at the frame's end
        int32_t ms;   // before the frame's end, of a 20 ms frame
    };
    const Case cases[] = {{10, 30, 15}, {30, 10, 5}, {20, 20, 10}, {57, 3, 1}, {1, 59, 20}};
    LoadTrack(0, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        RemoveAllPlayers();
        car = NewCar(PLAYER_TYPE_COMPUTER);
        StartRaceClockNow();
        float along = -c.before - geometry.length + 2000.0f;
        // Most of a first lap, started by a crossing long ago.
        car->Ai.BeforeLine = 0;
        car->Ai.ReversedCrossing = 0;
        Place(car, -c.before);
        Frame(FRAME_TICKS);
        ASSERT_EQ(car->Timing.LapsCompleted, 0);
        (void)along;
        uint32_t lapStart = car->LapStartTick;
        Place(car, c.after);
        Frame(TICKS / 50);
        ASSERT_EQ(car->Timing.LapsCompleted, 1);
        EXPECT_EQ(car->LapStartTick, CurrentTicks - MsToTicks(c.ms));
        EXPECT_EQ(car->Timing.LastLapTime,
                  static_cast<int32_t>(TicksToMs(CurrentTicks - lapStart)) - c.ms);
    }
}

TEST_F(RaceProgressTest, TenSecondsPausedAddNothingToAnyTime)
{
    LoadTrack(0, 0);
    int32_t times[2][3];
    for (int pause = 0; pause < 2; ++pause)
    {
        RemoveAllPlayers();
        for (FinishEntry& e : FinishTable)
        {
            e = {};
        }
        CurrentGame.Laps = 1;
        car = NewCar(PLAYER_TYPE_LOCAL);
        float along = -300.0f;
        Place(car, along);
        StartRaceCountdown();
        PlatformSetVirtualClock(0);
        StartRaceCountdown();
        int frame = 0;
        while (!car->HasFinished && frame < 100000)
        {
            if (pause && (frame == 100 || frame == 600))
            {
                // During the countdown and in the lap.
                CurrentGame.Paused = 1;
                for (int i = 0; i < 100; ++i)
                {
                    Frame(TICKS / 10);
                }
                CurrentGame.Paused = 0;
            }
            if (CountdownTime)
            {
                Frame(FRAME_TICKS);
            }
            else
            {
                DriveFrame(car, &along);
            }
            ++frame;
        }
        times[pause][0] = car->Timing.LastLapTime;
        times[pause][1] = static_cast<int32_t>(car->FinishTime);
        times[pause][2] = car->Timing.FinishRaceTime;
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(times[1][i], times[0][i]) << i;
    }
}

TEST_F(RaceProgressTest, WithoutPositionNodesNoLapIsEverCompleted)
{
    LoadTrack(0, 0);
    FreePositionNodes();
    car = NewCar(PLAYER_TYPE_COMPUTER);
    StartRaceClockNow();
    float along = -200.0f;
    while (along < 2.5f * geometry.length)
    {
        DriveFrame(car, &along);
    }
    EXPECT_EQ(car->Timing.LapsCompleted, 0);
    EXPECT_EQ(car->Ai.WrongWay, 0);
}

TEST_F(RaceProgressTest, ALocalFinishInANetworkRaceIsSentOnceWithItsTime)
{
    saved.Keep(NetSessionCalls);
    saved.Keep(CentreMessage);
    NetSessionCalls = {};
    LoadTrack(0, 0);
    CurrentGame.GameType = GAME_TYPE_MULTIPLAYER;
    CurrentGame.Laps = 1;
    car = NewCar(PLAYER_TYPE_LOCAL);
    float along = -300.0f;
    Place(car, along);
    StartRaceClockNow();
    for (int frame = 0; frame < 2000 && !car->HasFinished; ++frame)
    {
        DriveFrame(car, &along);
    }
    ASSERT_TRUE(car->HasFinished);
    for (int frame = 0; frame < 10; ++frame)
    {
        DriveFrame(car, &along);
    }
    ASSERT_EQ(NetSessionCalls.QueueCount, 1);
    // The centre message reads as one line.
    EXPECT_EQ(std::string(CentreMessage.First) + CentreMessage.Second, "Press Pause to continue");
    int32_t ms = -1;
    ASSERT_EQ(DecodePlayerFinished(NetSessionCalls.LastMessage, NetSessionCalls.LastSize, &ms), 1);
    EXPECT_EQ(static_cast<uint32_t>(ms), car->FinishTime);
}
