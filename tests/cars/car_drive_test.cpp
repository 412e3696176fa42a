// How the built-in cars drive: resting on the grid, top speed and braking, steering, head-on
// crashes and extreme records, all through the game's own controls and physics steps.
#include "drive_fixture.h"

#include "cars/car_steps.h"
#include "maths/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float ARENA_HALF = 40000.0f;
// Every built-in car reaches this; the better the rating, the sooner.
constexpr float COMMON_SPEED = 2000.0f;

// The angle from a to b about the vertical, to the left positive.
float TurnLeft(const Vector& a, const Vector& b)
{
    return std::atan2(a.x * b.z - a.z * b.x, a.x * b.x + a.z * b.z);
}

bool FiniteVector(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

TEST_F(DriveTest, EveryCarSettlesOnLevelZerosGridOnFourWheelsAndStaysDown)
{
    LoadStartLevel();
    for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
    {
        SCOPED_TRACE(CarInfoTable[type].Name);
        Player* p = AddGridCar(type, 0);
        ASSERT_NE(p, nullptr);
        for (int f = 0; f < 120; ++f)
        {
            Frame();
        }
        EXPECT_EQ(WheelsOnFloor(p), 4);
        // How far the last step moved it: a settled car's velocity holds what its contacts
        // are about to take away again.
        const RigidBody& body = p->CarBody->Body;
        const Vector moved = SubtractVectors(body.Position, body.OldPosition);
        EXPECT_LT(VectorLength(&moved) / STEP_TIME, 1.0f);
        // Sitting on its springs: no wheel lifts off and the body does not bob.
        const float y = p->CarBody->Body.Position.y;
        for (int f = 0; f < 60; ++f)
        {
            Frame();
            ASSERT_EQ(WheelsOnFloor(p), 4) << "frame " << f;
            ASSERT_NEAR(p->CarBody->Body.Position.y, y, 0.5f) << "frame " << f;
        }
        RemovePlayer(p);
    }
}

// Full throttle for eight seconds on a long flat floor: the best forward speed and when it first
// reached nine tenths of it; then full brake until it stops.
TEST_F(DriveTest, FullThrottleReachesTopSpeedAndFullBrakeStopsUpright)
{
    LoadArena(ARENA_HALF, 0.0f);
    float meanTime[5] = {};
    int perRating[5] = {};
    printf("car | rating | TOPSPEED | top speed | ratio | 0-90%% s | 0-%.0f s | stop s\n",
           COMMON_SPEED);
    for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
    {
        const CarInfo& info = CarInfoTable[type];
        SCOPED_TRACE(info.Name);
        Player* p = AddCar(PLAYER_TYPE_LOCAL, type, StandingAt(type, 0.0f, -ARENA_HALF + 500.0f),
                           Identity());
        ASSERT_NE(p, nullptr);
        Script({KeyDown(30, Key(KEY_FWD)), KeyUp(30 + 480, Key(KEY_FWD)),
                KeyDown(30 + 480, Key(KEY_BACK))});
        std::vector<float> speeds;
        for (int f = 0; f < 30 + 480; ++f)
        {
            Frame();
            if (f >= 30)
            {
                speeds.push_back(ForwardSpeed(p));
            }
        }
        const float top = *std::max_element(speeds.begin(), speeds.end());
        auto secondsTo = [&speeds](float speed)
        {
            size_t frame = 0;
            while (frame < speeds.size() && speeds[frame] < speed)
            {
                ++frame;
            }
            return frame / 60.0f;
        };
        const float timeTo90 = secondsTo(0.9f * top);
        const float timeToCommon = secondsTo(COMMON_SPEED);
        int stopFrame = -1;
        float lowestUp = 1.0f;
        for (int f = 0; f < 600 && stopFrame < 0; ++f)
        {
            Frame();
            lowestUp = std::min(lowestUp, p->CarBody->Body.Rotation.up.y);
            if (ForwardSpeed(p) < 20.0f)
            {
                stopFrame = f;
            }
        }
        printf("%s | %d | %.0f | %.0f | %.2f | %.2f | %.2f | %.2f\n", info.Name, info.Rating,
               info.TopSpeed, top, top / info.TopSpeed, timeTo90, timeToCommon,
               stopFrame / 60.0f);
        EXPECT_GE(top, 0.8f * info.TopSpeed);
        EXPECT_LE(top, 1.05f * info.TopSpeed);
        EXPECT_GE(stopFrame, 0) << "never stopped";
        EXPECT_GT(lowestUp, 0.0f) << "turned over while braking";
        if (info.Rating >= 0 && info.Rating < 5)
        {
            meanTime[info.Rating] += timeToCommon;
            ++perRating[info.Rating];
        }
        RemovePlayer(p);
    }
    for (int r = 0; r < 5; ++r)
    {
        meanTime[r] = perRating[r] ? meanTime[r] / perRating[r] : 0.0f;
        printf("rating %d: %d cars, mean 0-%.0f %.2f s\n", r, perRating[r], COMMON_SPEED,
               meanTime[r]);
    }
    for (int r = 1; r < 5; ++r)
    {
        if (perRating[r] && perRating[r - 1])
        {
            EXPECT_LE(meanTime[r], meanTime[r - 1] + 0.05f) << "rating " << r;
        }
    }
}

// Full left at speed turns every car towards its left side in every play mode, and none rolls
// over doing it: the tyres slide, or the car spins, before it tips.
TEST_F(DriveTest, FullLeftYawsLeftWithoutRollingOverInEveryPlayMode)
{
    LoadArena(ARENA_HALF, 0.0f);
    const int32_t modes[] = {PLAY_MODE_SIMULATION, PLAY_MODE_ARCADE, PLAY_MODE_CONSOLE,
                             PLAY_MODE_JUNIOR_RC};
    for (int32_t mode : modes)
    {
        for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
        {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " " << CarInfoTable[type].Name);
            CurrentGame.PlayMode = mode;
            Player* p = AddCar(PLAYER_TYPE_LOCAL, type, StandingAt(type, 0.0f, 0.0f), Identity());
            ASSERT_NE(p, nullptr);
            Script({KeyDown(30, Key(KEY_FWD)), KeyDown(90, Key(KEY_LEFT))});
            // Summed frame by frame: a car that spins round more than half a turn still turned.
            float heading = 0.0f, lowestUp = 1.0f;
            for (int f = 0; f < 150; ++f)
            {
                const Vector before = p->CarBody->Body.Rotation.look;
                Frame();
                heading += TurnLeft(before, p->CarBody->Body.Rotation.look);
                lowestUp = std::min(lowestUp, p->CarBody->Body.Rotation.up.y);
            }
            EXPECT_GT(heading, 0.3f);
            EXPECT_GT(lowestUp, 0.5f) << "rolled over";
            RemovePlayer(p);
        }
    }
}

// Two cars meet head on at 1000 units a second each: they stop each other and never pass through.
TEST_F(DriveTest, HeadOnCarsSeparateWithoutPassingThroughInEveryPlayMode)
{
    LoadArena(ARENA_HALF, 0.0f);
    Matrix back;
    BuildRotationY(&back, 0.5f);
    const int32_t modes[] = {PLAY_MODE_SIMULATION, PLAY_MODE_ARCADE, PLAY_MODE_CONSOLE,
                             PLAY_MODE_JUNIOR_RC};
    for (int32_t mode : modes)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        CurrentGame.PlayMode = mode;
        Player* a = AddCar(PLAYER_TYPE_LOCAL, 5, StandingAt(5, 0.0f, -600.0f), Identity());
        Player* b = AddCar(PLAYER_TYPE_LOCAL, 5, StandingAt(5, 0.0f, 600.0f), back);
        ASSERT_TRUE(a && b);
        for (int f = 0; f < 30; ++f)
        {
            Frame();
        }
        a->CarBody->Body.Velocity = {0.0f, 0.0f, 1000.0f};
        b->CarBody->Body.Velocity = {0.0f, 0.0f, -1000.0f};
        float closest = 1.0e9f;
        for (int f = 0; f < 120; ++f)
        {
            Frame();
            const float gap = b->CarBody->Body.Position.z - a->CarBody->Body.Position.z;
            closest = std::min(closest, gap);
            ASSERT_GT(gap, 0.0f) << "passed through at frame " << f;
        }
        printf("play mode %d: closest centres %.1f, speeds after %.0f %.0f\n", mode, closest,
               a->CarBody->Body.Velocity.z, b->CarBody->Body.Velocity.z);
        EXPECT_LT(a->CarBody->Body.Velocity.z, 500.0f);
        EXPECT_GT(b->CarBody->Body.Velocity.z, -500.0f);
        RemovePlayer(a);
        RemovePlayer(b);
    }
}

// Records at the edges of what a file may give: every car stays finite and on or above the floor.
TEST_F(DriveTest, ExtremeButFiniteRecordsStayFiniteAndAboveTheFloor)
{
    LoadArena(ARENA_HALF, 0.0f);
    struct Case
    {
        const char* name;
        void (*edit)(CarInfo*);
    };
    const Case cases[] = {
        {"tiny mass", [](CarInfo* c) { c->Body.Mass = 0.01f; }},
        {"huge spring stiffness",
         [](CarInfo* c)
         {
             for (SpringInfo& s : c->Spring)
             {
                 s.Stiffness = 1.0e6f;
             }
         }},
        {"zero damping",
         [](CarInfo* c)
         {
             for (SpringInfo& s : c->Spring)
             {
                 s.Damping = 0.0f;
             }
         }},
        {"wheel far outside the body", [](CarInfo* c) { c->Wheel[1].Offset1.x += 500.0f; }},
        {"tiny wheels",
         [](CarInfo* c)
         {
             for (WheelInfo& w : c->Wheel)
             {
                 w.Mass = 0.0001f;
                 w.Radius = 0.5f;
             }
         }},
    };
    const CarInfo original = CarInfoTable[3];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CarInfoTable[3] = original;
        c.edit(&CarInfoTable[3]);
        Player* p = AddCar(PLAYER_TYPE_LOCAL, 3, StandingAt(3, 0.0f, 0.0f), Identity());
        ASSERT_NE(p, nullptr);
        p->CarBody->Body.Position.y -= 200.0f;
        Script({KeyDown(60, Key(KEY_FWD)), KeyDown(120, Key(KEY_LEFT))});
        for (int f = 0; f < 240; ++f)
        {
            Frame();
            const RigidBody& b = p->CarBody->Body;
            ASSERT_TRUE(FiniteVector(b.Position) && FiniteVector(b.Velocity) && FiniteVector(b.AngularVelocity))
                << "frame " << f;
            for (const Wheel& w : p->Car.Wheels)
            {
                ASSERT_TRUE(FiniteVector(w.Centre)) << "frame " << f;
            }
            ASSERT_LE(b.Position.y, COLLISION_SKIN) << "frame " << f;
        }
        RemovePlayer(p);
    }
    CarInfoTable[3] = original;
}
