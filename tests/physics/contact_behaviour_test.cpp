// Pool objects dropped, slid, piled and thrown at each other over a builder arena, stepped by the
// game's own passes: what a player would see go wrong (bounces that grow, bodies that sink,
// jitter that never settles, energy from nowhere) is what these check.
#include "physics/contact_fixture.h"

#include <algorithm>
#include <cstdio>

namespace
{
Matrix Identity()
{
    Matrix m;
    SetIdentityMatrix(&m);
    return m;
}

Matrix Tilted(float degrees)
{
    Matrix m;
    BuildAxisRotation(1.0f, 0.0f, 0.0f, degrees * 3.14159265f / 180.0f, &m);
    return m;
}

float Speed(const Vector& v)
{
    return VectorLength(&v);
}
} // namespace

// A sphere dropped 300 units onto the floor: the apex of each bounce is no higher than the one
// before, it never sinks further than one step of its speed plus the skin, it comes to rest
// inside the skin and falls asleep within a bound measured once (and kept with a margin).
TEST_F(ContactTest, DroppedSphereBouncesLowerAndSettles)
{
    struct Case
    {
        float hardness;
        // Measured once: 91, 214 and 1265 steps. The control pass tests the rest speeds before it
        // integrates, so the step that puts the body to sleep is one later than a test after it.
        int sleepSteps;
    };
    const Case cases[] = {{0.0f, 120}, {0.5f, 280}, {0.9f, 1500}};
    for (const Case& k : cases)
    {
        TearDown();
        SetUp();
        LoadArena(1000.0f, 0.0f);
        AddGravity();
        const float r = 20.0f;
        RigidBody* b = AddSphere(r, 2.0f, {0.0f, -r - 300.0f, 0.0f});
        b->Hardness = k.hardness;
        float apex = b->Position.y, lastApex = apex, prevVy = 0.0f, worst = 0.0f;
        int sleptAt = -1;
        for (int n = 0; n < 2000 && sleptAt < 0; ++n)
        {
            float before = Speed(b->Velocity);
            Step();
            ASSERT_TRUE(Finite(*b));
            float gap = -b->Position.y - r; // above the floor, negative when sunk
            worst = std::min(worst, gap);
            EXPECT_GE(gap, -(before * STEP_TIME + COLLISION_SKIN))
                << "hardness " << k.hardness << " step " << n;
            apex = std::min(apex, b->Position.y);
            if (prevVy < 0.0f && b->Velocity.y >= 0.0f)
            {
                // An apex: y down, so higher is smaller.
                EXPECT_GE(apex, lastApex - 0.01f) << "hardness " << k.hardness << " step " << n;
                lastApex = apex;
                apex = b->Position.y;
            }
            prevVy = b->Velocity.y;
            if (Asleep(b))
            {
                sleptAt = n;
            }
        }
        printf("hardness %.1f asleep after %d steps, deepest %.2f\n", k.hardness, sleptAt, worst);
        ASSERT_GE(sleptAt, 0) << "hardness " << k.hardness << " never rested";
        EXPECT_LE(sleptAt, k.sleepSteps) << "hardness " << k.hardness;
        float gap = -b->Position.y - r;
        EXPECT_GE(gap, -COLLISION_SKIN) << "hardness " << k.hardness;
        EXPECT_LE(gap, COLLISION_SKIN) << "hardness " << k.hardness;
        EXPECT_EQ(ContactLog.DiscardedSolutions, 0);
    }
}

// A crate of four spheres dropped with a 20 degree tilt lands on one edge, falls flat and rests
// level on all four, with no solution thrown away and no number gone bad.
TEST_F(ContactTest, TiltedCrateComesToRestLevel)
{
    LoadArena(1000.0f, 0.0f);
    AddGravity();
    RigidBody* b = AddCrate(4.0f, {0.0f, -150.0f, 0.0f}, Tilted(20.0f));
    for (int n = 0; n < 1000 && !Asleep(b); ++n)
    {
        Step();
        ASSERT_TRUE(Finite(*b)) << "step " << n;
    }
    ASSERT_TRUE(Asleep(b));
    EXPECT_EQ(ContactLog.DiscardedSolutions, 0);
    // The up row is the square's normal; level means along y.
    EXPECT_GT(std::fabs(b->Rotation.up.y), std::cos(2.0f * 3.14159265f / 180.0f));
    for (int i = 0; i < 4; ++i)
    {
        float gap = -b->Skin.WorldSpheres[i].Centre.y - b->Skin.WorldSpheres[i].Radius;
        EXPECT_GE(gap, -COLLISION_SKIN) << "sphere " << i;
        EXPECT_LE(gap, COLLISION_SKIN) << "sphere " << i;
    }
}

// A crate sliding at 300 units a second stops by friction alone: no 10 steps of the slide add
// more than 1 % to its kinetic energy, and it falls asleep.
TEST_F(ContactTest, SlideLosesEnergyAndStops)
{
    LoadArena(3000.0f, 0.0f);
    AddGravity();
    RigidBody* b = AddCrate(4.0f, {-2000.0f, -10.0f, 0.0f}, Identity());
    for (int n = 0; n < 60; ++n)
    {
        Step(); // settle onto the floor first
    }
    b->Velocity = {300.0f, b->Velocity.y, 0.0f};
    std::vector<float> energy;
    for (int n = 0; n < 1500 && !Asleep(b); ++n)
    {
        Step();
        ASSERT_TRUE(Finite(*b));
        const Vector& v = b->Velocity;
        // Sliding and turning energy; the up-and-down of resting under gravity is not sliding.
        Vector iw;
        Matrix worldInertia;
        RotateInertia(&b->Inertia, &b->Rotation, &worldInertia);
        MulMatrixVector(&worldInertia, &b->AngularVelocity, &iw);
        energy.push_back(0.5f * b->Mass * (v.x * v.x + v.z * v.z) +
                         0.5f * DotProduct(b->AngularVelocity, iw));
    }
    ASSERT_TRUE(Asleep(b));
    const float start = 0.5f * b->Mass * 300.0f * 300.0f;
    for (size_t n = 10; n < energy.size(); ++n)
    {
        EXPECT_LE(energy[n], energy[n - 10] * 1.01f + start * 1e-5f) << "step " << n;
    }
    EXPECT_EQ(ContactLog.DiscardedSolutions, 0);
}

// Ten spheres dropped in a tumbling heap into a walled pen: within 3 s every one is asleep and
// none has sunk through the floor.
TEST_F(ContactTest, PileOfTenFallsAsleep)
{
    LoadArena(120.0f, 300.0f);
    AddGravity();
    const float r = 20.0f;
    std::vector<RigidBody*> pile;
    for (int i = 0; i < 10; ++i)
    {
        Vector at = {-60.0f + 45.0f * (i % 3) + 3.0f * i, -r - 10.0f - 45.0f * (i / 3),
                     -40.0f + 37.0f * (i % 2) - 2.0f * i};
        RigidBody* b = AddSphere(r, 1.0f + 0.1f * i, at);
        b->Hardness = 0.3f;
        b->Resistance = 0.005f;
        b->AngularDamping = 0.03f;
        pile.push_back(b);
    }
    const int limit = static_cast<int>(3.0f / STEP_TIME);
    int n = 0;
    for (; n < limit; ++n)
    {
        std::vector<float> speeds;
        for (const RigidBody* b : pile)
        {
            speeds.push_back(Speed(b->Velocity));
        }
        Step();
        bool all = true;
        for (size_t i = 0; i < pile.size(); ++i)
        {
            const RigidBody* b = pile[i];
            ASSERT_TRUE(Finite(*b));
            // While landing, no deeper than one step of its speed into the skin.
            EXPECT_GE(-b->Position.y, r - COLLISION_SKIN - speeds[i] * STEP_TIME) << "step " << n;
            all = all && Asleep(b);
        }
        if (all)
        {
            break;
        }
    }
    printf("pile asleep after %d steps\n", n);
    EXPECT_LT(n, limit);
    for (const RigidBody* b : pile)
    {
        EXPECT_TRUE(Asleep(b));
        EXPECT_GE(-b->Position.y, r - COLLISION_SKIN);
    }
}

// Two equal spheres meeting head on, with no world (the pass tests the pair from both sides) and
// over an arena whose grid finds it (once, from the smaller id): what one gains the other loses,
// at every hardness.
TEST_F(ContactTest, HeadOnSpheresKeepTheirMomentum)
{
    struct Case
    {
        bool grid;
        float hardness;
    };
    const Case cases[] = {{false, 0.0f}, {false, 0.6f}, {false, 1.0f},
                          {true, 0.0f},  {true, 0.6f},  {true, 1.0f}};
    for (const Case& k : cases)
    {
        TearDown();
        SetUp();
        if (k.grid)
        {
            LoadArena(1000.0f, 0.0f); // no gravity: the floor 500 below is never reached
        }
        RigidBody* a = AddSphere(20.0f, 3.0f, {-100.0f, -500.0f, 0.0f});
        RigidBody* b = AddSphere(20.0f, 3.0f, {100.0f, -500.0f, 0.0f});
        ASSERT_EQ(ObjectOf(a)->NearCells[0] != nullptr, k.grid);
        a->Hardness = b->Hardness = k.hardness;
        a->Velocity = {400.0f, 0.0f, 0.0f};
        b->Velocity = {-250.0f, 0.0f, 0.0f};
        const Vector p0 =
            AddVectors(ScaleVector(a->Velocity, a->Mass), ScaleVector(b->Velocity, b->Mass));
        bool met = false;
        for (int n = 0; n < 200; ++n)
        {
            Step();
            met = met || a->ContactCount > 0;
            Vector p =
                AddVectors(ScaleVector(a->Velocity, a->Mass), ScaleVector(b->Velocity, b->Mass));
            ASSERT_NEAR(p.x, p0.x, 1e-3f * std::fabs(p0.x) + 0.01f)
                << "step " << n << " grid " << k.grid << " hardness " << k.hardness;
            ASSERT_NEAR(p.y, 0.0f, 0.01f);
            ASSERT_NEAR(p.z, 0.0f, 0.01f);
        }
        EXPECT_TRUE(met) << "grid " << k.grid;
        // They parted: the one behind is no longer faster than the one ahead.
        EXPECT_LE(a->Velocity.x, b->Velocity.x + 0.01f)
            << "hardness " << k.hardness << " grid " << k.grid;
    }
}
