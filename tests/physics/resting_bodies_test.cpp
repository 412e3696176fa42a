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

// Hull crates dropped in a stack onto the floor, each 5 units above the one below: over ten
// seconds the top one stays at the height of crates touching (a skin at each face) without
// sliding, and the whole stack falls asleep.
TEST_F(ContactTest, StacksOfCratesRest)
{
    // The most allowed: within the skin at every face the stack rests on, and a unit of slide.
    struct Case
    {
        int count;
        float sink, slide;
    };
    const Case cases[] = {{2, 2 * COLLISION_SKIN, 1.0f},
                          {3, 3 * COLLISION_SKIN, 1.0f},
                          {5, 5 * COLLISION_SKIN, 1.0f}};
    for (const Case& k : cases)
    {
        TearDown();
        SetUp();
        LoadArena(2000.0f, 0.0f);
        AddGravity();
        std::vector<RigidBody*> stack;
        Matrix identity;
        SetIdentityMatrix(&identity);
        for (int i = 0; i < k.count; ++i)
        {
            stack.push_back(AddHullCrate(4.0f, {0.0f, -25.0f - 45.0f * i, 0.0f}, identity));
        }
        RigidBody* top = stack.back();
        const Vector start = top->Position;
        for (int n = 0; n < TEN_SECONDS; ++n)
        {
            Step();
            ASSERT_TRUE(Finite(*top));
        }
        const float sink = top->Position.y + 20.0f + 40.0f * float(k.count - 1);
        const float slide = std::hypot(top->Position.x - start.x, top->Position.z - start.z);
        bool asleep = true;
        for (RigidBody* b : stack)
        {
            asleep = asleep && Asleep(b);
        }
        printf("stack of %d: top sank %.2f and slid %.2f units in 10 s, %s\n", k.count, sink,
               slide, asleep ? "asleep" : "awake");
        EXPECT_LE(std::fabs(sink), k.sink) << k.count;
        EXPECT_LE(slide, k.slide) << k.count;
        EXPECT_TRUE(asleep) << k.count;
    }
}

// A crate asleep on one that is kept awake, a little off centre: the lower one carries it and
// stays where it is, instead of being squeezed between it and the floor and thrown.
TEST_F(ContactTest, CrateUnderASleeperStaysPut)
{
    LoadArena(2000.0f, 0.0f);
    AddGravity();
    Matrix identity;
    SetIdentityMatrix(&identity);
    RigidBody* lower = AddHullCrate(4.0f, {0.0f, -20.5f, 0.0f}, identity);
    RigidBody* upper = AddHullCrate(4.0f, {-6.0f, -61.0f, 12.0f}, identity);
    ObjectOf(lower)->AiHandler = BodyAi;
    const Vector start = lower->Position;
    float fastest = 0.0f;
    bool slept = false;
    for (int n = 0; n < 500; ++n)
    {
        Step();
        slept = slept || Asleep(upper);
        fastest = std::max(fastest, VectorLength(&lower->Velocity));
    }
    const Vector moved = SubtractVectors(lower->Position, start);
    EXPECT_TRUE(slept);
    EXPECT_LT(fastest, BODY_REST_SPEED);
    EXPECT_LT(VectorLength(&moved), 2.0f * COLLISION_SKIN);
}

namespace
{
// Kinetic energy and height energy above the floor, summed over the bodies.
double TotalEnergy(const std::vector<RigidBody*>& bodies)
{
    double sum = 0.0;
    for (const RigidBody* b : bodies)
    {
        Matrix world;
        RotateInertia(&b->Inertia, &b->Rotation, &world);
        Vector iw;
        MulMatrixVector(&world, &b->AngularVelocity, &iw);
        const Vector& v = b->Velocity;
        sum += 0.5 * b->Mass * DotProduct(v, v) + 0.5 * DotProduct(b->AngularVelocity, iw) -
               b->Mass * GravityStrength * b->Position.y;
    }
    return sum;
}
} // namespace

// Hull crates dropped in layers of 25 into a walled pit, a little jittered: for ten seconds no
// step gains more than 0.5 % of the starting energy, none ends below the floor or outside the
// pit, the floor contacts are never refused, and a pile of 100 is all asleep by the end.
TEST_F(ContactTest, PilesOfCratesSettleWithoutGainingEnergy)
{
    for (int count : {100, 300})
    {
        TearDown();
        SetUp();
        const float half = 400.0f;
        LoadArena(half, 2000.0f);
        AddGravity();
        SeedRandom(5);
        std::vector<RigidBody*> pile;
        for (int k = 0; k < count; ++k)
        {
            Matrix pose;
            BuildAxisRotation(0.0f, 1.0f, 0.0f, float(Random() % 100) * 0.003f, &pose);
            const Vector at = {float(k % 5) * 140.0f - 280.0f + float(Random() % 9) - 4.0f,
                               -25.0f - float(k / 25) * 50.0f,
                               float((k / 5) % 5) * 140.0f - 280.0f + float(Random() % 9) - 4.0f};
            pile.push_back(AddHullCrate(4.0f, at, pose));
        }
        const double start = TotalEnergy(pile);
        double before = start, worstGain = 0.0;
        int refusedFloors = 0;
        for (int n = 0; n < TEN_SECONDS; ++n)
        {
            Step();
            for (const RigidBody* b : pile)
            {
                // Awake (tested against the world) and down on the floor, a crate has its floor
                // contacts.
                const bool low = b->WorldCollision &&
                                 b->Position.y > -20.0f - 0.5f * COLLISION_SKIN &&
                                 b->Velocity.y > -CONTACT_KEEP_SPEED;
                refusedFloors += low && b->WorldContactCount == 0;
            }
            const double now = TotalEnergy(pile);
            worstGain = std::max(worstGain, now - before);
            before = now;
        }
        int lost = 0, awake = 0;
        float deepest = 0.0f;
        for (const RigidBody* b : pile)
        {
            for (int i = 0; i < b->Skin.SphereCount; ++i)
            {
                const CollisionSphere& s = b->Skin.WorldSpheres[i];
                deepest = std::max(deepest, s.Centre.y + s.Radius);
            }
            lost += b->Position.y > 0.0f || std::fabs(b->Position.x) > half ||
                    std::fabs(b->Position.z) > half;
            awake += !Asleep(b);
        }
        printf("pile of %d: largest one-step gain %.3f %% of the start, %d lost, %d awake, deepest "
               "%.2f into the floor, %d floor contacts missing, %d contacts refused\n",
               count, 100.0 * worstGain / start, lost, awake, deepest, refusedFloors,
               ContactLog.RefusedBodyContacts);
        EXPECT_LE(worstGain, 0.005 * start) << count;
        EXPECT_EQ(lost, 0) << count;
        EXPECT_EQ(refusedFloors, 0) << count;
        if (count == 100)
        {
            EXPECT_EQ(awake, 0);
        }
    }
}
