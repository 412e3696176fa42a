// Bodies resting on slopes and on each other, stepped by the game's own passes for ten seconds of
// race time: what holds still must hold still and fall asleep, what cannot hold must slide, and a
// pile must neither gain energy nor lose bodies through the floor.
#include "physics/contact_fixture.h"

#include <cstdio>

namespace
{
constexpr float PI = 3.14159265f;
constexpr int TEN_SECONDS = 1250;

// Turned about x so that the body's up axis stands on the normal of a slope rising along z.
Matrix OnSlope(float degrees)
{
    const float a = degrees * PI / 180.0f, c = std::cos(a), s = std::sin(a);
    return {{1, 0, 0}, {0, c, s}, {0, -s, c}};
}
} // namespace

class SlopeTest : public ContactTest
{
protected:
    // A slope through the origin rising along z, of surface row 0, with gravity; its normal.
    Vector LoadSlope(float degrees)
    {
        const float a = degrees * PI / 180.0f, l = 3000.0f;
        const float dy = l * std::sin(a), dz = l * std::cos(a);
        Vector corners[4] = {{-l, dy, -dz}, {l, dy, -dz}, {l, -dy, dz}, {-l, -dy, dz}};
        const Vector normal = {0.0f, -std::cos(a), -std::sin(a)};
        CollisionPoly slope;
        EXPECT_TRUE(MakeFacingCollisionPoly(corners, 4, &normal, 0, 0, &slope));
        EXPECT_EQ(LoadWorld({slope}), COLLISION_FILE_OK);
        AddGravity();
        return normal;
    }
};

// A hull crate set down on a slope of static friction 0.6 (friction angle 31 degrees): below the
// angle it stays where it was put (kept awake, it does not creep either), above it it slides.
TEST_F(SlopeTest, CrateHoldsOnSlopesBelowItsFrictionAngle)
{
    struct Case
    {
        float degrees;
        bool holds;
    };
    const Case cases[] = {{5, true}, {10, true}, {20, true}, {28, true}, {35, false}};
    for (const Case& k : cases)
    {
        for (bool keptAwake : {false, true})
        {
            TearDown();
            SetUp();
            const Vector normal = LoadSlope(k.degrees);
            const Vector at = ScaleVector(normal, 20.5f);
            RigidBody* b = AddHullCrate(4.0f, at, OnSlope(k.degrees));
            if (keptAwake)
            {
                ObjectOf(b)->AiHandler = BodyAi;
            }
            for (int n = 0; n < TEN_SECONDS; ++n)
            {
                Step();
                ASSERT_TRUE(Finite(*b));
            }
            const Vector moved = SubtractVectors(b->Position, at);
            const float along = VectorLength(&moved);
            printf("slope %.0f degrees%s: moved %.2f units in 10 s%s\n", k.degrees,
                   keptAwake ? ", kept awake" : "", along,
                   keptAwake ? "" : (Asleep(b) ? ", asleep" : ", awake"));
            if (k.holds)
            {
                EXPECT_LT(along, 3.0f) << k.degrees << " kept awake " << keptAwake;
                EXPECT_TRUE(keptAwake || Asleep(b)) << k.degrees;
            }
            else
            {
                EXPECT_GT(along, 500.0f) << k.degrees << " kept awake " << keptAwake;
            }
        }
    }
}

// Static friction holds a ball's point on the slope, not the ball: it rolls down a gentle one.
TEST_F(SlopeTest, BallRollsDownAGentleSlope)
{
    const Vector normal = LoadSlope(10.0f);
    const Vector at = ScaleVector(normal, 20.5f);
    RigidBody* b = AddSphere(20.0f, 2.0f, at);
    Step(250);
    EXPECT_LT(b->Position.z, at.z - 200.0f); // two seconds down the slope
    EXPECT_GT(std::fabs(b->AngularVelocity.x), 1.0f);
}
