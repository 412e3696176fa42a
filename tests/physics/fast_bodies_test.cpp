// Bodies too fast to overlap anything at the end of a step: each step moves them further than
// they are thick. Walls and other bodies must still stop them.
#include "physics/contact_fixture.h"

namespace
{
Matrix Identity()
{
    Matrix m;
    SetIdentityMatrix(&m);
    return m;
}

// Largest distance any of the body's sphere centres stands behind the wall at x = half once the
// push-out the step left for the next integration is taken.
float BeyondWall(const RigidBody* b, float half)
{
    float worst = -1e9f;
    for (int i = 0; i < b->Skin.SphereCount; ++i)
    {
        worst = std::max(worst, b->Skin.WorldSpheres[i].Centre.x + b->Shift.x - half);
    }
    return worst;
}
} // namespace

// Sphere skins without hulls and hull crates of the same size, head-on and at 45 degrees, at
// 1,000 to 5,000 units a second against the pen's wall at x = 500: none ends a step behind the
// wall, and each comes back.
TEST_F(ContactTest, FastBodiesDoNotPassThroughWalls)
{
    const float half = 500.0f;
    for (float radius : {5.0f, 12.0f, 25.0f})
    {
        for (float speed : {1000.0f, 3000.0f, 5000.0f})
        {
            for (bool hull : {false, true})
            {
                for (float degrees : {0.0f, 45.0f})
                {
                    TearDown();
                    SetUp();
                    LoadArena(half, 400.0f);
                    const Vector at = {0.0f, -200.0f, -250.0f};
                    RigidBody* b = hull ? AddHullCrate(1.0f, at, Identity(),
                                                       {radius, radius, radius}, radius / 2.0f)
                                        : AddSphere(radius, 1.0f, at);
                    ASSERT_NE(b, nullptr);
                    ObjectOf(b)->AiHandler = BodyAi; // no sleep in flight
                    const float a = degrees * 3.14159265f / 180.0f;
                    b->Velocity = {speed * std::cos(a), 0.0f, speed * std::sin(a)};
                    bool back = false;
                    for (int n = 0; n < 200 && !back; ++n)
                    {
                        Step();
                        ASSERT_TRUE(Finite(*b));
                        ASSERT_LE(BeyondWall(b, half), 0.0f)
                            << "radius " << radius << " speed " << speed << " hull " << hull
                            << " at " << degrees << " degrees, step " << n;
                        ASSERT_LE(b->Position.z, half);
                        back = b->Velocity.x < 0.0f;
                    }
                    EXPECT_TRUE(back) << "radius " << radius << " speed " << speed << " hull "
                                      << hull << " at " << degrees << " degrees";
                }
            }
        }
    }
}

// Two balls of radius 20 thrown at each other, each step closing by more than their diameter:
// they meet and bounce apart in the order they came (push-outs counted).
TEST_F(ContactTest, FastBallsMeetInsteadOfPassingThrough)
{
    for (float closing : {2000.0f, 5000.0f, 7500.0f, 10000.0f})
    {
        for (float offset : {0.0f, 15.0f})
        {
            TearDown();
            SetUp();
            LoadArena(2000.0f, 0.0f);
            RigidBody* a = AddSphere(20.0f, 1.0f, {-400.0f, -200.0f, 0.0f});
            RigidBody* b = AddSphere(20.0f, 1.0f, {400.0f, -200.0f, offset});
            ObjectOf(a)->AiHandler = BodyAi;
            ObjectOf(b)->AiHandler = BodyAi;
            a->Hardness = b->Hardness = 0.5f;
            a->Velocity = {closing / 2.0f, 0.0f, 0.0f};
            b->Velocity = {-closing / 2.0f, 0.0f, 0.0f};
            bool apart = false;
            for (int n = 0; n < 200 && !apart; ++n)
            {
                Step();
                ASSERT_LT(a->Position.x + a->Shift.x, b->Position.x + b->Shift.x)
                    << "closing " << closing << " offset " << offset << " step " << n;
                apart = a->Velocity.x < 0.0f && b->Velocity.x > 0.0f;
            }
            EXPECT_TRUE(apart) << "closing " << closing << " offset " << offset;
        }
    }
}
