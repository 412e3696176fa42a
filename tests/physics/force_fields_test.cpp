// Force fields: the pool, which targets a field acts on and what it gives them, the level's
// rocking gravity and gusting wind.
#include "maths/rotation.h"
#include "physics/force_fields.h"
#include "physics/rigid_body.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "support/maths_checks.h"
#include "tools/databuild/field_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// The step length in seconds, 125 to the second. SetUp puts it in FrameTime, so an expected
// impulse is a strength times 0.008: a field of 1000 gives 8 to a unit mass in one step.
constexpr float STEP = 0.008f;
const Vector Zero = {0.0f, 0.0f, 0.0f};
const Matrix Identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The step length, the random state, the gravity direction and the field pool are globals that the
// tests change. The fixture saves the first three and puts them back, and empties the pool on both
// sides, so tests don't depend on the order they run in.
class FieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFrameTime = FrameTime;
        savedRandom = GetRandomState();
        savedGravity = GravityDirection;
        FrameTime = STEP;
        InitForceFields();
    }

    void TearDown() override
    {
        // An attached field reads its direction through a pointer, which may lead to a local of
        // the test body that has already returned. Emptying the pool here keeps such a field from
        // being applied later.
        InitForceFields();
        FrameTime = savedFrameTime;
        SetRandomState(savedRandom);
        GravityDirection = savedGravity;
    }

    // The level's gravity field as the level load makes it.
    ForceField* AddGravity()
    {
        // The box is given twice: as min and max pairs for x, y and z relative to the field's
        // position, and as half sizes along the field's own axes. The two describe the same cube
        // here because the field isn't turned.
        const float e = LEVEL_FIELD_EXTENT;
        const float all[6] = {-e, e, -e, e, -e, e};
        const Vector half = {e, e, e};
        // y grows downwards, so down is +1 and an upright body's up row has y = -1 in world terms.
        const Vector down = {0.0f, 1.0f, 0.0f};
        // Owner -1 means nobody, so no target is spared as the owner, and priority 0 lets targets
        // of any priority used here feel it. The result has to go into GravityField, since
        // UpdateRockingGravity turns the field through that global.
        GravityField = AddLinearField(-1, 0, &Zero, &Identity, all, &half, &down, GravityStrength,
                                      0.0f, FIELD_MODE_BY_MASS);
        return GravityField;
    }

    float savedFrameTime;
    uint32_t savedRandom;
    Vector savedGravity;
};

// A target with its own state.
struct Target
{
    // The defaults make a free object: owned by nobody, at rest, upright and of mass 1, so a case
    // spells out just what it is about. The priority must not be below the field's for the field
    // to act: 2 passes for fields of 0 and 2.
    int32_t owner = -1;
    int32_t priority = 2;
    Vector position = {0, 0, 0};
    Vector velocity = {0, 0, 0};
    Vector spin = {0, 0, 0};
    Matrix rotation = Identity;
    Quaternion orientation = {0, 0, 0, 1};
    float mass = 1.0f;

    FieldTarget Get() const
    {
        // The vectors, matrix and quaternion go in by address, so the result is valid only while
        // this Target lives and sees later changes to them; the owner, priority and mass are taken
        // as they are now.
        return {owner, priority, &position, &velocity, &spin, &rotation, &orientation, mass};
    }
};

void Apply(const Target& t, Vector* impulse, Vector* angular)
{
    // The FieldTarget needs a name because ApplyForceFields takes its address. Neither output has
    // to be cleared first, as the call overwrites both.
    FieldTarget ft = t.Get();
    ApplyForceFields(&ft, impulse, angular);
}

void Box(float half, float out[6])
{
    for (int i = 0; i < 3; ++i)
    {
        // Even slots hold the minimum and odd slots the maximum of an axis, the order the Add
        // functions read: Box(50, b) gives -50, 50 three times.
        out[2 * i] = -half;
        out[2 * i + 1] = half;
    }
}
} // namespace

TEST_F(FieldTest, PoolHandsOutEveryRecordOnceAndTakesThemBack)
{
    std::vector<ForceField*> got;
    for (int i = 0; i < FORCE_FIELD_COUNT; ++i)
    {
        // Allocating to the limit leaves no free record, which the checks after the loop depend
        // on. The pointers are kept so that a chosen record can be freed and recognised again.
        got.push_back(AllocForceField());
        ASSERT_NE(got.back(), nullptr);
        EXPECT_EQ(FirstForceField(), got.back()) << "new fields go first";
    }
    EXPECT_EQ(AllocForceField(), nullptr);
    EXPECT_EQ(ForceFieldList.ActiveCount, FORCE_FIELD_COUNT);
    float b[6];
    Box(10, b);
    // With the pool full the Add functions have to pass on the null from the allocation instead of
    // filling in a record.
    EXPECT_EQ(AddSphericalField(-1, 0, &Zero, 1, 2, 3, 4), nullptr);
    EXPECT_EQ(AddLinearField(-1, 0, &Zero, &Identity, b, &Zero, &Zero, 1, 0, 0), nullptr);

    FreeForceField(got[5]);
    FreeForceField(got[5]); // a second free is ignored
    // An address outside the pool must be turned away as well as null; linking it in would let a
    // later allocation hand out this local.
    Vector stray;
    FreeForceField(reinterpret_cast<ForceField*>(&stray));
    FreeForceField(nullptr);
    EXPECT_EQ(ForceFieldList.ActiveCount, FORCE_FIELD_COUNT - 1);
    // got[5] is the one free record, so it has to come back. The null that follows shows that the
    // double free did not put it on the free list twice, which would have given two users the same
    // record.
    EXPECT_EQ(AllocForceField(), got[5]);
    EXPECT_EQ(AllocForceField(), nullptr);

    // Walks the links instead of trusting ActiveCount: a broken or shortened list after the free
    // and the new allocation would give another total.
    int walked = 0;
    for (ForceField* f = FirstForceField(); f; f = NextForceField(f))
    {
        ++walked;
    }
    EXPECT_EQ(walked, FORCE_FIELD_COUNT);
    InitForceFields();
    EXPECT_EQ(FirstForceField(), nullptr);
    EXPECT_EQ(ForceFieldList.ActiveCount, 0);
}

// One table of (field, target) -> impulse: who a field acts on, where, and how hard.
TEST_F(FieldTest, ImpulseOfAFieldOnATarget)
{
    const Vector fieldAt = {100.0f, 0.0f, 0.0f};
    const Vector dirX = {1.0f, 0.0f, 0.0f};
    const Vector dirUp = {0.0f, -1.0f, 0.0f};
    // Not const, unlike the other directions: the attached case changes it after its field has
    // been added.
    Vector attachedDirection = {0.0f, 0.0f, 1.0f};
    Matrix turned;
    BuildRotationYRadians(&turned, 0.7853982f); // 45 degrees
    float b[6];
    Box(50.0f, b);
    const Vector half = {50.0f, 50.0f, 50.0f};
    const Vector thin = {10.0f, 50.0f, 50.0f};

    struct Case
    {
        const char* name;
        std::function<void()> make;
        Target target;
        Vector impulse, angular;
    };
    // Builds a case's target at a world position. Fields in the table sit at x = 100 except
    // gravity, so at(100, 0, 0) is the centre of a box.
    auto at =
        [](float x, float y, float z, int32_t owner = -1, int32_t priority = 2, float mass = 1.0f)
    {
        Target t;
        t.position = {x, y, z};
        t.owner = owner;
        t.priority = priority;
        t.mass = mass;
        return t;
    };
    auto moving = [](Target t, Vector v)
    {
        t.velocity = v;
        return t;
    };
    // Turns the target's rotation about z and leaves its orientation quaternion at identity, so
    // the torque cases rest on the matrix alone.
    auto tilted = [](Target t, float radians, Vector spin)
    {
        BuildRotationZRadians(&t.rotation, radians);
        t.spin = spin;
        return t;
    };
    // Returns a function that adds the field later, once the loop has emptied the pool. The four
    // arguments are captured by value because they end with this call; the rest are locals of the
    // test and can be captured by reference.
    auto linear = [&](int32_t owner, int32_t priority, float damping, int32_t mode)
    {
        return [&, owner, priority, damping, mode] {
            AddLinearField(owner, priority, &fieldAt, &Identity, b, &half, &dirX, 1000.0f, damping,
                           mode);
        };
    };
    // 8, the impulse on a unit mass from a field of 1000 over one step.
    const float g = 1000.0f * STEP;
    // Cosine of 45 degrees. The turned-box points lie 30 from the centre, 21.2 along both world x
    // and z, so both pass the bounds of 50. Along the field's own axes one is 30 out on a side of
    // 50 and is held, while the other is 30 out on the thin side of 10 and is not.
    const float s = std::sqrt(0.5f);
    // Some results by hand: damping gives (1000 - 0.5 * 400) * 0.008 = 6.4 and leaves the sideways
    // speed of 9 alone. The velocity field gives (300 - 100) * 0.008 = 1.6 even at mass 5. The
    // sphere's target is 200 out, halfway from radius 100 with strength 1000 to radius 300 with 0,
    // so it gets 500 * 2 * 0.008 = 8 away from the centre. Gravity gives mass 2 an impulse of 2200
    // * 2 * 0.008 = 35.2.
    const Case cases[] = {
        {"gravity on a body of mass 2",
         [&] { AddGravity(); },
         at(0, 0, 0, -1, 2, 2.0f),
         {0, 35.2f, 0},
         {0, 0, 0}},
        {"a field acts on targets owned by nobody",
         linear(-1, 0, 0, 0),
         at(100, 0, 0),
         {g, 0, 0},
         {0, 0, 0}},
        {"a field never acts on its owner",
         linear(7, 0, 0, 0),
         at(100, 0, 0, 7),
         {0, 0, 0},
         {0, 0, 0}},
        {"another owner's target is pushed",
         linear(7, 0, 0, 0),
         at(100, 0, 0, 8),
         {g, 0, 0},
         {0, 0, 0}},
        {"the wind's priority 2 passes a car by",
         linear(-1, 2, 0, 0),
         at(100, 0, 0, 3, 1),
         {0, 0, 0},
         {0, 0, 0}},
        {"an object feels the wind",
         linear(-1, 2, 0, 0),
         at(100, 0, 0, 3, 2),
         {g, 0, 0},
         {0, 0, 0}},
        {"a spark feels the level's fields",
         linear(-1, 0, 0, 0),
         at(100, 0, 0, -1, 0),
         {g, 0, 0},
         {0, 0, 0}},
        {"mode 0 scales by mass",
         linear(-1, 0, 0, 0),
         at(100, 0, 0, -1, 2, 3.0f),
         {3 * g, 0, 0},
         {0, 0, 0}},
        {"mode 1 does not", linear(-1, 0, 0, 1), at(100, 0, 0, -1, 2, 3.0f), {g, 0, 0}, {0, 0, 0}},
        {"damping against the velocity",
         linear(-1, 0, 0.5f, 1),
         moving(at(100, 0, 0), {400, 9, 9}),
         {(1000 - 200) * STEP, 0, 0},
         {0, 0, 0}},
        {"a point on a box face is inside",
         linear(-1, 0, 0, 1),
         at(150, -50, 50),
         {g, 0, 0},
         {0, 0, 0}},
        {"just past the face is outside",
         linear(-1, 0, 0, 1),
         at(150.01f, 0, 0),
         {0, 0, 0},
         {0, 0, 0}},
        {"a turned box holds what its own axes hold",
         [&] { AddLinearField(-1, 0, &fieldAt, &turned, b, &thin, &dirX, 1000, 0, 1); },
         at(100 + 30 * s, 0, -30 * s),
         {g, 0, 0},
         {0, 0, 0}},
        {"and not what only the world axes would",
         [&] { AddLinearField(-1, 0, &fieldAt, &turned, b, &thin, &dirX, 1000, 0, 1); },
         at(100 + 30 * s, 0, 30 * s),
         {0, 0, 0},
         {0, 0, 0}},
        {"velocity field: towards its speed, whatever the mass",
         [&] { AddVelocityField(-1, 0, &fieldAt, &Identity, b, &half, &dirX, 300); },
         moving(at(100, 0, 0, -1, 2, 5.0f), {100, 50, 0}),
         {200 * STEP, 0, 0},
         {0, 0, 0}},
        {"torque field turns the up row away from its direction",
         [&] { AddTorqueField(-1, 0, &fieldAt, &Identity, b, &half, &dirUp, 400, 0); },
         tilted(at(100, 0, 0), 0.5f, {0, 0, 0}),
         {0, 0, 0},
         {0, 0, 400 * std::sin(0.5f) * STEP}},
        {"torque damping against the spin about its axis",
         [&] { AddTorqueField(-1, 0, &fieldAt, &Identity, b, &half, &dirUp, 400, 0.5f); },
         tilted(at(100, 0, 0), 0.5f, {0, 0, -1}),
         {0, 0, 0},
         {0, 0, 400 * (1 + 0.5f * std::sin(0.5f)) * std::sin(0.5f) * STEP}},
        {"sphere: outward, strength blended, scaled by mass",
         [&] { AddSphericalField(-1, 0, &fieldAt, 100, 300, 1000, 0); },
         at(100, -200, 0, -1, 2, 2.0f),
         {0, -2 * 500 * STEP, 0},
         {0, 0, 0}},
        {"exactly on the outer radius is outside",
         [&] { AddSphericalField(-1, 0, &fieldAt, 100, 300, 1000, 1000); },
         at(400, 0, 0),
         {0, 0, 0},
         {0, 0, 0}},
        {"inside the inner radius nothing",
         [&] { AddSphericalField(-1, 0, &fieldAt, 100, 300, 1000, 0); },
         at(150, 0, 0),
         {0, 0, 0},
         {0, 0, 0}},
        {"an inner radius of 0 leaves the centre alone",
         [&] { AddSphericalField(-1, 0, &fieldAt, 0, 300, 1000, 0); },
         at(100, 0, 0),
         {0, 0, 0},
         {0, 0, 0}},
        {"a negative inner radius too",
         [&] { AddSphericalField(-1, 0, &fieldAt, -50, 300, 1000, 0); },
         at(100, 0, 0),
         {0, 0, 0},
         {0, 0, 0}},
        {"attached field reads its direction when applied",
         [&]
         {
             AddAttachedLinearField(-1, 0, &fieldAt, &Identity, b, &half, &attachedDirection, 1000,
                                    0);
             // Changed after the field was added, so a direction copied at creation would push
             // along z and fail the case.
             attachedDirection = {0.0f, -1.0f, 0.0f};
         },
         at(100, 0, 0, -1, 2, 2.0f),
         {0, -2 * g, 0},
         {0, 0, 0}},
        {"fields add up",
         [&]
         {
             AddGravity();
             linear(-1, 0, 0, 1)();
         },
         at(100, 0, 0),
         {g, 2200 * STEP, 0},
         {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Without this, the fields of earlier cases would add to this one's result.
        InitForceFields();
        // Undoes the change made by the attached case, so its field is always created with the z
        // direction.
        attachedDirection = {0.0f, 0.0f, 1.0f};
        c.make();
        // The nines show that both outputs are written even when nothing acts: a field that misses
        // must leave zeros, not the old values.
        Vector impulse = {9, 9, 9}, angular = {9, 9, 9};
        Apply(c.target, &impulse, &angular);
        EXPECT_TRUE(VectorsNear(impulse, c.impulse, 1e-4f)) << c.name;
        EXPECT_TRUE(VectorsNear(angular, c.angular, 1e-4f)) << c.name;
    }
}

// The box that rights cars does: a tilted body in it comes back towards upright.
TEST_F(FieldTest, TorqueFieldRightsATiltedBody)
{
    float b[6];
    Box(1000.0f, b);
    const Vector half = {1000, 1000, 1000}, dirUp = {0.0f, -1.0f, 0.0f};
    AddTorqueField(-1, 0, &Zero, &Identity, b, &half, &dirUp, 400, 0.5f);
    RigidBody body{};
    InitBody(&body);
    SetPointMass(&body, 1.0f);
    // Equal inertia on the three axes, so the torque's effect doesn't depend on how the body is
    // turned.
    Matrix inertia = {{20, 0, 0}, {0, 20, 0}, {0, 0, 20}};
    ASSERT_EQ(SetBodyInertia(&body, &inertia), 1);
    Matrix tilt;
    // About 69 degrees from the untilted pose, where up.y starts near cos(1.2) = 0.36.
    BuildRotationZRadians(&tilt, 1.2f);
    PlaceBody(&body, &Zero, &tilt);
    float before = body.Rotation.up.y, highest = before;
    for (int i = 0; i < 300; ++i)
    {
        // Rebuilt on each step; the pointers lead to the body's live state, so the torque follows
        // the tilt and spin left by the previous UpdateBody.
        FieldTarget t = {-1,
                         2,
                         &body.Position,
                         &body.Velocity,
                         &body.AngularVelocity,
                         &body.Rotation,
                         &body.Orientation,
                         body.Mass};
        Vector impulse, angular;
        ApplyForceFields(&t, &impulse, &angular);
        // ApplyForceFields only returns the impulse. It has to be added to the body before
        // UpdateBody for this step to feel it.
        body.AngularImpulse = AddVectors(body.AngularImpulse, angular);
        UpdateBody(&body, STEP);
        highest = std::max(highest, body.Rotation.up.y);
    }
    // The body may swing past upright and be on its way back after 300 steps, 2.4 seconds, so the
    // end is only compared with the start. The peak must come within about 8 degrees, as cos(8.1
    // degrees) is 0.99.
    EXPECT_GT(body.Rotation.up.y, before);
    EXPECT_GT(highest, 0.99f);
}

// ROCK 5 0 3 0: tilted about x only, 5 degrees at t = 0, level at a quarter period, the other way
// at half, and back after one period.
TEST_F(FieldTest, RockingGravityOverOnePeriod)
{
    AddGravity();
    const float five = 5.0f * 6.2831855f / 360.0f;
    struct Sample
    {
        float t;
        float angle;
    };
    // The tilt follows a cosine of period 3. At t = 0 the expected direction is (0, 0.996,
    // -0.087), and at 1.5 the z part changes sign.
    const Sample samples[] = {
        {0.0f, five}, {0.75f, 0.0f}, {1.5f, -five}, {2.25f, 0.0f}, {3.0f, five}};
    for (const Sample& s : samples)
    {
        UpdateRockingGravity(s.t, 5.0f, 0.0f, 3.0f, 0.0f);
        Vector expected = {0.0f, std::cos(s.angle), -std::sin(s.angle)};
        EXPECT_TRUE(VectorsNear(GravityDirection, expected, 1e-5f)) << "t " << s.t;
        // The global direction and the field's own copy must move together, or bodies pushed by
        // the field would fall another way than code reading GravityDirection expects.
        EXPECT_TRUE(VectorsNear(GravityField->Direction, expected, 1e-5f)) << "t " << s.t;
    }

    // Both axes at once: z's tilt after x's.
    UpdateRockingGravity(0.0f, 3.0f, 4.0f, 2.0f, 5.0f);
    // At t = 0 both tilts are at their full 3 and 4 degrees whatever the periods. Rotations about
    // different axes don't commute, so the x turn has to come first here too.
    Matrix rx, rz;
    BuildRotationXRadians(&rx, 3.0f * 6.2831855f / 360.0f);
    BuildRotationZRadians(&rz, 4.0f * 6.2831855f / 360.0f);
    Vector down = {0, 1, 0}, a, expected;
    RotateVector(&rx, &down, &a);
    RotateVector(&rz, &a, &expected);
    EXPECT_TRUE(VectorsNear(GravityDirection, expected, 1e-6f));

    // Periods that cannot be divided by rock nothing and never give NaN.
    const float periods[] = {0.0f, -2.0f, 1e-40f, std::nanf("")};
    // 1e-40 is above zero, but 1 / 1e-40 overflows a float to infinity, whose cosine is NaN. A
    // check for zero or negative periods alone would let it through.
    for (float p : periods)
    {
        UpdateRockingGravity(1.0f, 5.0f, 5.0f, p, p);
        EXPECT_TRUE(VectorsNear(GravityDirection, {0, 1, 0}, 1e-6f)) << "period " << p;
        EXPECT_TRUE(VectorsNear(GravityField->Direction, {0, 1, 0}, 1e-6f)) << "period " << p;
    }
    // The tolerance is zero: without any tilt, gravity must point exactly down, not just close to
    // it.
    UpdateRockingGravity(1.0f, 0.0f, 0.0f, 3.0f, 3.0f);
    EXPECT_TRUE(VectorsNear(GravityDirection, {0, 1, 0}, 0.0f));
}

namespace
{
struct GustSample
{
    float magnitude;
    Vector direction;
};

// A world load of a level with wind from the file, then a race of the given number of steps.
std::vector<GustSample> RunWind(uint32_t seed, int steps, bool reload)
{
    // With reload false the seed is unused, and the wind field and gust table of the previous load
    // stay as they are, as in a race restart.
    if (reload)
    {
        SeedRandom(seed);
        InitForceFields();
        // Owner, priority, position and the other members stay zero; the wind's strength of 700 is
        // also the limit its gusts are checked against.
        ForceFieldFileRecord wind{};
        wind.Kind = FIELD_FILE_WIND;
        wind.Orientation = Identity;
        wind.Direction = {1, 0, 0};
        wind.Magnitude = 700.0f;
        std::vector<uint8_t> bytes = EncodeForceFieldFile({wind});
        EXPECT_EQ(ReadForceFieldFile(bytes.data(), bytes.size()), 1);
    }
    // Must come before the steps: it takes the timer and index back to the start without drawing
    // new gusts.
    ResetWindGusts();
    std::vector<GustSample> out;
    for (int i = 0; i < steps; ++i)
    {
        UpdateWindGusts();
        // Copies the values, as each update changes the same field in place.
        out.push_back({WindField->Magnitude, WindField->Direction});
    }
    return out;
}

// Compares exactly, since a replay from the same table has to repeat the same floats. The y part
// isn't compared.
bool SameGusts(const std::vector<GustSample>& a, const std::vector<GustSample>& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].magnitude != b[i].magnitude || a[i].direction.x != b[i].direction.x ||
            a[i].direction.z != b[i].direction.z)
        {
            return false;
        }
    }
    return true;
}
} // namespace

TEST_F(FieldTest, GustsReplayAfterARestartWithTheSameSeed)
{
    const int steps = 60 * 125; // a minute of steps
    std::vector<GustSample> first = RunWind(1234, steps, true);
    ASSERT_NE(WindField, nullptr);

    // The first 5 seconds are calm, then the gusts change.
    for (int i = 0; i < 5 * 125 - 1; ++i)
    {
        ASSERT_EQ(first[i].magnitude, 0.0f) << "step " << i;
    }
    // Counts changes of strength between neighbouring steps. The calm lasts 5 seconds and a gust
    // at most 30, so changes fall at 5 and by 35 seconds, giving at least two within the minute.
    int changes = 0;
    for (size_t i = 1; i < first.size(); ++i)
    {
        changes += first[i].magnitude != first[i - 1].magnitude;
    }
    EXPECT_GE(changes, 2);
    // Starts at 1 because a reset goes back to entry 0, the calm opening.
    for (int i = 1; i < WIND_GUST_COUNT; ++i)
    {
        const WindGust& g = WindGustTable.Gusts[i];
        EXPECT_GE(g.Strength, 0.0f);
        EXPECT_LE(g.Strength, 700.0f);
        EXPECT_GE(g.Duration, 5.0f);
        EXPECT_LE(g.Duration, 30.0f);
        EXPECT_NEAR(g.Direction.x * g.Direction.x + g.Direction.z * g.Direction.z, 1.0f, 1e-5f);
        EXPECT_EQ(g.Direction.y, 0.0f);
    }

    // A restart of the race replays the table; other draws in between change nothing.
    for (int i = 0; i < 17; ++i)
    {
        // Moves the shared generator on, so a restart that drew gusts again would get different
        // ones.
        Random();
    }
    // Has to run before the reloads below, because it replays the table left by the first load.
    EXPECT_TRUE(SameGusts(RunWind(1234, steps, false), first));
    // A new load with the same seed draws the same table; another seed does not.
    EXPECT_TRUE(SameGusts(RunWind(1234, steps, true), first));
    EXPECT_FALSE(SameGusts(RunWind(99, steps, true), first));
}

TEST_F(FieldTest, GustsNeedAWindField)
{
    // A value other than zero lets the reset be seen. The timer must then still be 0 after the
    // update, which shows that without a wind field no time is counted.
    WindGustTable.Timer = 3.0f;
    ResetWindGusts();
    UpdateWindGusts();
    EXPECT_EQ(WindGustTable.Timer, 0.0f);
    EXPECT_EQ(WindGustTable.Index, 0);
    uint32_t state = GetRandomState();
    InitWindGusts(nullptr);
    EXPECT_EQ(GetRandomState(), state) << "no wind draws nothing";
}
