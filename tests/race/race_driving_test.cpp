// Races run as the game runs them, headless on the virtual clock, with cars that drive: the local
// car on scripted keys, and every car driven by the computer round whole laps.
#include "race_fixture.h"
#include "race/position_nodes.h"
#include "race/race_hud.h"
#include "shell/program_entry.h"

#include <cmath>

namespace
{
constexpr int KEY_UP = 200;
constexpr int KEY_LEFT = 203;
constexpr int KEY_RIGHT = 205;
constexpr int KEY_DOWN = 208;

class RaceDrivingTest : public RaceTest
{
protected:
    void SetUp() override
    {
        RaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
        {
            return;
        }
        saved.Keep(AiDriveLocal);
        saved.Keep(ConsumerMode);
        UseBuilderCars();
        RaceDrawingOn = 0;
        AiDriveLocal = 0;
        ConsumerMode = 0;
    }

    static void RunUntilTheCountdownEnds()
    {
        for (int i = 0; i < 400 && CountdownTime != 0; ++i)
        {
            Frame();
        }
    }

    // The heading of the car about the vertical, in radians.
    static float Heading(const Player* p)
    {
        const Vector& look = p->CarBody->Body.Rotation.look;
        return std::atan2(look.x, look.z);
    }

    static float Distance(const Vector& a, const Vector& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    static float Turned(float from, float to)
    {
        float d = to - from;
        while (d > 3.14159265f)
        {
            d -= 6.2831853f;
        }
        while (d < -3.14159265f)
        {
            d += 6.2831853f;
        }
        return d;
    }
};

TEST_F(RaceDrivingTest, TheLocalCarWaitsForTheCountdownThenDrivesSteersAndBrakesOnTheKeys)
{
    SingleRaceStartData(0, 1, 0, 0);
    Script({KeyDown(1, KEY_UP)});
    Start();
    ASSERT_NE(LocalPlayer, nullptr);
    ASSERT_NE(CountdownTime, 0u) << "the countdown runs after the load";
    const Vector grid = LocalPlayer->CarBody->Body.Position;
    RunUntilTheCountdownEnds();
    ASSERT_EQ(CountdownTime, 0u);
    const Vector& waited = LocalPlayer->CarBody->Body.Position;
    EXPECT_LT(std::hypot(waited.x - grid.x, waited.z - grid.z), 5.0f)
        << "the throttle held through the countdown moves nothing";

    // A second of full throttle: it leaves the grid forwards.
    const Vector start = LocalPlayer->CarBody->Body.Position;
    const Vector look = LocalPlayer->CarBody->Body.Rotation.look;
    for (int i = 0; i < 60; ++i)
    {
        Frame();
    }
    const Vector& at = LocalPlayer->CarBody->Body.Position;
    const float forward =
        (at.x - start.x) * look.x + (at.y - start.y) * look.y + (at.z - start.z) * look.z;
    EXPECT_GT(forward, 300.0f);

    // Left, then right: it turns one way, then the other.
    const float before = Heading(LocalPlayer);
    Script({KeyDown(0, KEY_UP), KeyDown(0, KEY_LEFT)});
    for (int i = 0; i < 20; ++i)
    {
        Frame();
    }
    const float afterLeft = Heading(LocalPlayer);
    Script({KeyDown(0, KEY_UP), KeyDown(0, KEY_RIGHT)});
    for (int i = 0; i < 30; ++i)
    {
        Frame();
    }
    const float afterRight = Heading(LocalPlayer);
    const float left = Turned(before, afterLeft), right = Turned(afterLeft, afterRight);
    EXPECT_GT(std::fabs(left), 0.1f);
    EXPECT_GT(std::fabs(right), 0.1f);
    EXPECT_LT(left * right, 0.0f) << "left " << left << ", right " << right;

    // The brake takes the speed off.
    auto speed = []
    {
        const Vector& v = LocalPlayer->CarBody->Body.Velocity;
        return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    };
    const float driving = speed();
    Script({KeyDown(0, KEY_DOWN)});
    for (int i = 0; i < 45; ++i)
    {
        Frame();
    }
    EXPECT_LT(speed(), driving * 0.5f);
}

struct DrivenRace
{
    int level;
    int reversed;
};

class ComputerDrivenRaceTest : public RaceDrivingTest,
                               public ::testing::WithParamInterface<DrivenRace>
{
};

// The computer drives the local car round three laps: alone, so that no crash among cars (which
// nothing puts back on the track yet) stops it.
TEST_P(ComputerDrivenRaceTest, EachLapCountsOnceAndTheLapsMakeTheFinishTime)
{
    AiDriveLocal = 1;
    constexpr int CARS = 1;
    SingleRaceStartData(GetParam().level, CARS, GetParam().reversed, 0);
    Script({});
    Start();
    ASSERT_EQ(PlayerCount, CARS);
    RunUntilTheCountdownEnds();
    int32_t laps[CARS] = {};
    int32_t lapSum[CARS] = {};
    // At most five minutes of race.
    for (int frame = 0; frame < 18000; ++frame)
    {
        Frame();
        int finished = 0;
        for (Player* p = ActivePlayerList; p; p = p->Next)
        {
            ASSERT_LT(p->Slot, CARS);
            const int32_t done = p->Timing.LapsCompleted;
            ASSERT_LE(done, laps[p->Slot] + 1) << "two laps in one frame";
            if (done > laps[p->Slot])
            {
                lapSum[p->Slot] += p->Timing.LastLapTime;
                // No lap is shorter than the track at 200 mph.
                EXPECT_GT(p->Timing.LastLapTime,
                          static_cast<int32_t>(PositionNodeTable.TrackLength / (200 * 89.445f) *
                                               1000.0f))
                    << "slot " << p->Slot << " lap " << done;
            }
            laps[p->Slot] = done;
            finished += p->HasFinished;
        }
        if (finished == CARS)
        {
            break;
        }
    }
    uint32_t previous = 0;
    for (int place = 0; place < CARS; ++place)
    {
        const FinishEntry& e = FinishTable[place];
        ASSERT_NE(e.FinishedPlayer, nullptr) << "place " << place;
        const Player* p = e.FinishedPlayer;
        EXPECT_EQ(p->Timing.LapsCompleted, 3) << "slot " << p->Slot;
        EXPECT_EQ(p->Place, place);
        EXPECT_GE(e.Time, previous);
        previous = e.Time;
        // The laps make up the race, give or take a frame at the start.
        EXPECT_NEAR(static_cast<double>(lapSum[p->Slot]), e.Time, 20.0) << "slot " << p->Slot;
    }
}

INSTANTIATE_TEST_SUITE_P(FirstTrack, ComputerDrivenRaceTest,
                         ::testing::Values(DrivenRace{0, 0}, DrivenRace{0, 1}),
                         [](const ::testing::TestParamInfo<DrivenRace>& info)
                         {
                             return std::string("level") + std::to_string(info.param.level) +
                                    (info.param.reversed ? "_reversed" : "_forwards");
                         });
} // namespace
