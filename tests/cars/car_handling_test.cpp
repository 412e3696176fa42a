// How the built-in cars answer what a driver does to them: a circle held at rising speeds, the
// brake and a lift-off in a bend, and the flip key on a car on its roof.
#include "drive_fixture.h"

#include "cars/car_steps.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr float ARENA_HALF = 40000.0f;
// Wider than the tightest circle of the car with the least lock for its wheelbase (the trolley).
constexpr float CIRCLE_RADIUS = 900.0f;
constexpr float CIRCLE_SPEEDS[] = {400.0f, 800.0f, 1200.0f};
constexpr int CIRCLE_FRAMES = 240; // 4 s a speed, the last 1.5 s measured
constexpr int MEASURED_FRAMES = 90;

// The angle between where the car points and where it goes.
float SideSlip(const RigidBody& b)
{
    return std::fabs(std::atan2(DotProduct(b.Velocity, b.Rotation.right),
                                std::fabs(DotProduct(b.Velocity, b.Rotation.look))));
}

int SlidingWheels(const Player* p)
{
    int n = 0;
    for (const Wheel& w : p->Car.Wheels)
    {
        n += (w.Flags & WHEEL_SLIDING) ? 1 : 0;
    }
    return n;
}

// A steady turn: the mean speed, path radius and steering, and the steering beyond what the
// wheelbase needs for that radius (the understeer angle, radians).
struct SteadyTurn
{
    float speed, radius, steering, understeer;
};
} // namespace

class CircleTest : public DriveTest
{
protected:
    // A circle to the left of a car standing at the origin facing +z.
    const Vector centre = {-CIRCLE_RADIUS, 0.0f, 0.0f};

    // One frame of the driver on the circle, aiming ahead along it.
    void DriveRound(const Player* p, float speed) const
    {
        const Vector& at = p->CarBody->Body.Position;
        const float ahead = std::max(350.0f, 0.3f * ForwardSpeed(p));
        const float angle = std::atan2(at.z - centre.z, at.x - centre.x) + ahead / CIRCLE_RADIUS;
        const Vector aim = {centre.x + CIRCLE_RADIUS * std::cos(angle), 0.0f,
                            centre.z + CIRCLE_RADIUS * std::sin(angle)};
        DriveTowards(p, aim, speed);
    }

    SteadyTurn HoldCircle(const Player* p, float speed) const
    {
        SteadyTurn t = {};
        for (int f = 0; f < CIRCLE_FRAMES; ++f)
        {
            DriveRound(p, speed);
            if (f >= CIRCLE_FRAMES - MEASURED_FRAMES)
            {
                const Vector d = SubtractVectors(p->CarBody->Body.Position, centre);
                t.radius += std::sqrt(d.x * d.x + d.z * d.z) / MEASURED_FRAMES;
                t.speed += ForwardSpeed(p) / MEASURED_FRAMES;
                t.steering += std::fabs(p->Car.Steering) / MEASURED_FRAMES;
            }
        }
        const CarInfo& info = CarInfoTable[p->Car.Type];
        const float wheelbase = std::fabs(info.Wheel[0].Offset1.z - info.Wheel[2].Offset1.z);
        t.understeer =
            t.steering * std::fabs(info.Wheel[0].SteerRatio) - std::atan(wheelbase / t.radius);
        return t;
    }
};

// Round a circle at rising speeds every wheeled car holds its line, and needs more steering than
// its wheelbase asks for as it corners harder by as much as its rating gives: the rookie cars
// understeer, the understeer falls towards neutral as the rating rises, and a car that
// oversteers stays stable up to its top speed.
TEST_F(CircleTest, EveryCarHoldsACircleWithTheUndersteerItsRatingGives)
{
    LoadArena(ARENA_HALF, 0.0f);
    float meanGradient[5] = {};
    int perRating[5] = {};
    printf("car | rating | radius at 400, 800, 1200 | understeer rad/g\n");
    for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
    {
        if (type == HOVER_CAR_TYPE)
        {
            continue; // it turns by a twist of its own handler, not by its wheels
        }
        const CarInfo& info = CarInfoTable[type];
        SCOPED_TRACE(info.Name);
        Player* p = AddCar(PLAYER_TYPE_LOCAL, type, StandingAt(type, 0.0f, 0.0f), Identity());
        ASSERT_NE(p, nullptr);
        Script({});
        SteadyTurn turns[3];
        for (int i = 0; i < 3; ++i)
        {
            turns[i] = HoldCircle(p, CIRCLE_SPEEDS[i]);
            EXPECT_NEAR(turns[i].speed, CIRCLE_SPEEDS[i], 0.1f * CIRCLE_SPEEDS[i]);
            EXPECT_GT(turns[i].radius, 0.95f * CIRCLE_RADIUS);
            EXPECT_LT(turns[i].radius, 1.3f * CIRCLE_RADIUS) << "ran wide at " << CIRCLE_SPEEDS[i];
            EXPECT_LT(SideSlip(p->CarBody->Body), 0.3f) << "sliding at " << CIRCLE_SPEEDS[i];
        }
        // Understeer gradient: radians of extra steering per g of sideways acceleration.
        auto sideways = [](const SteadyTurn& t) { return t.speed * t.speed / t.radius; };
        const float gradient = (turns[2].understeer - turns[0].understeer) /
                               (sideways(turns[2]) - sideways(turns[0])) * GravityStrength;
        printf("%s | %d | %.0f %.0f %.0f | %.4f\n", info.Name, info.Rating, turns[0].radius,
               turns[1].radius, turns[2].radius, gradient);
        if (info.Rating == 0)
        {
            EXPECT_GT(gradient, 0.0f) << "a rookie car that oversteers";
        }
        // An oversteering car turns unstable at its critical speed: not below its top speed.
        const float wheelbase = std::fabs(info.Wheel[0].Offset1.z - info.Wheel[2].Offset1.z);
        if (gradient < 0.0f)
        {
            EXPECT_GT(std::sqrt(wheelbase * GravityStrength / -gradient), info.TopSpeed);
        }
        if (info.Rating >= 0 && info.Rating < 5)
        {
            meanGradient[info.Rating] += gradient;
            ++perRating[info.Rating];
        }
        RemovePlayer(p);
    }
    for (int r = 0; r < 5; ++r)
    {
        meanGradient[r] = perRating[r] ? meanGradient[r] / perRating[r] : 0.0f;
        printf("rating %d: mean understeer %.4f rad/g\n", r, meanGradient[r]);
    }
    // Falling towards neutral: by more than the measure's noise from the rookies to the pros, and
    // never rising by more than it.
    constexpr float NOISE = 0.001f;
    for (int r = 1; r < 5; ++r)
    {
        EXPECT_LT(meanGradient[r], meanGradient[r - 1] + NOISE) << "rating " << r;
    }
    EXPECT_GT(meanGradient[0], meanGradient[4] + 5.0f * NOISE);
}

// In a bend at 1000 units a second on the circle, lifting off leaves the tyres gripping. The brake
// steps the tail of many cars out, and only of cars whose wheels passed their static limit and
// went over to their kinetic friction; a car whose wheels grip keeps its line. Let go of
// everything and it grips again within a second.
TEST_F(CircleTest, TheBrakeInABendSlidesTheCarOnlyWhenItsWheelsSlideAndLiftOffKeepsItsGrip)
{
    LoadArena(ARENA_HALF, 0.0f);
    constexpr float BEND_SPEED = 1000.0f;
    constexpr int HALF_SECOND = 30;
    constexpr float STEPS_OUT = 0.3f; // radians of sideslip beyond the steady bend's
    int steppedOut = 0, cars = 0;
    printf("car | lift-off sideslip | brake: sliding frames, sideslip | grips again s\n");
    for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
    {
        if (type == HOVER_CAR_TYPE)
        {
            continue;
        }
        SCOPED_TRACE(CarInfoTable[type].Name);
        ++cars;
        float liftSlip = 0.0f;
        for (int brake = 0; brake < 2; ++brake)
        {
            Player* p = AddCar(PLAYER_TYPE_LOCAL, type, StandingAt(type, 0.0f, 0.0f), Identity());
            ASSERT_NE(p, nullptr);
            Script({});
            HoldCircle(p, BEND_SPEED);
            const float steadySlip = SideSlip(p->CarBody->Body);
            int sliding = 0;
            float slip = 0.0f;
            for (int f = 0; f < HALF_SECOND; ++f)
            {
                HoldKey(KEY_FWD, false);
                HoldKey(KEY_BACK, brake != 0);
                Frame();
                sliding += SlidingWheels(p) > 0 ? 1 : 0;
                slip = std::max(slip, SideSlip(p->CarBody->Body));
            }
            if (!brake)
            {
                liftSlip = slip;
                EXPECT_EQ(sliding, 0) << "lifting off slid a wheel";
                EXPECT_LT(slip, steadySlip + 0.15f) << "lifting off stepped the tail out";
                RemovePlayer(p);
                continue;
            }
            if (slip > steadySlip + STEPS_OUT)
            {
                ++steppedOut;
                EXPECT_GE(sliding, HALF_SECOND / 2)
                    << "the tail stepped out with its wheels gripping";
            }
            if (sliding == 0)
            {
                EXPECT_LT(slip, steadySlip + 0.1f) << "the car slid but its wheels did not";
            }
            HoldKey(KEY_BACK, false);
            HoldKey(KEY_LEFT, false);
            HoldKey(KEY_RIGHT, false);
            int grips = -1;
            for (int f = 0; f < 60 && grips < 0; ++f)
            {
                Frame();
                if (SlidingWheels(p) == 0 && std::fabs(p->CarBody->Body.AngularVelocity.y) < 0.3f)
                {
                    grips = f;
                }
            }
            printf("%s | %.2f | %d %.2f | %.2f\n", CarInfoTable[type].Name, liftSlip, sliding, slip,
                   grips / 60.0f);
            EXPECT_GE(grips, 0) << "still sliding or spinning a second after letting go";
            RemovePlayer(p);
        }
    }
    // The brake provokes the slide: the tails of many cars step out.
    EXPECT_GT(steppedOut, cars / 3);
}

// Dropped on its roof, every car lies there until the flip key is pressed; then it is lifted and
// turned upright facing the way it faced, and drives off on four wheels. Pressed while the car
// stands on its wheels, the key does nothing.
TEST_F(DriveTest, TheFlipKeyRightsACarOnItsRoofWhereItLies)
{
    LoadArena(ARENA_HALF, 0.0f);
    Matrix roof = Identity();
    roof.right = {-1.0f, 0.0f, 0.0f};
    roof.up = {0.0f, -1.0f, 0.0f};
    for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
    {
        SCOPED_TRACE(CarInfoTable[type].Name);
        Player* p = AddCar(PLAYER_TYPE_LOCAL, type, {0.0f, -200.0f, 0.0f}, roof);
        ASSERT_NE(p, nullptr);
        GameObject* body = p->CarBody;
        Script(
            {KeyDown(150, Key(KEY_RESET)), KeyUp(152, Key(KEY_RESET)), KeyDown(272, Key(KEY_FWD))});
        for (int f = 0; f < 150; ++f)
        {
            Frame();
        }
        ASSERT_LT(body->Body.Rotation.up.y, -0.9f) << "not on its roof";
        const Vector at = body->Body.Position, look = body->Body.Rotation.look;
        Frame();
        EXPECT_EQ(body->AiHandler, CarRepositionAi) << "the key started no flip";
        float highest = at.y;
        for (int f = 0; f < 120; ++f)
        {
            Frame();
            highest = std::min(highest, body->Body.Position.y);
        }
        EXPECT_NE(body->AiHandler, CarRepositionAi) << "still righting after 2 s";
        EXPECT_EQ(p->Car.Flipping, 0) << "still marked as being turned over";
        EXPECT_GT(body->Body.Rotation.up.y, 0.99f);
        EXPECT_GT(DotProduct(body->Body.Rotation.look, look), 0.99f) << "turned about";
        EXPECT_NEAR(body->Body.Position.x, at.x, 5.0f);
        EXPECT_NEAR(body->Body.Position.z, at.z, 5.0f);
        // Lifted as it turns, so it does not grind its wheels through the floor.
        EXPECT_LT(highest, at.y - 20.0f);
        EXPECT_EQ(WheelsOnFloor(p), 4);
        for (int f = 0; f < 60; ++f)
        {
            Frame();
        }
        EXPECT_GT(ForwardSpeed(p), 300.0f) << "does not drive off";
        // On its wheels the key does nothing.
        const ScriptedInputEvent press[] = {KeyDown(0, Key(KEY_RESET)), KeyUp(1, Key(KEY_RESET))};
        PlatformAppendScriptedInput(press, 2);
        Frame();
        Frame();
        EXPECT_NE(body->AiHandler, CarRepositionAi);
        RemovePlayer(p);
    }
}
