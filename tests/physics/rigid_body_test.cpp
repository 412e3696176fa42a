// Point masses and rigid bodies: the integration against closed forms, the rotation sense and the
// world inverse inertia against the body's own axes, the set-up rules, and what a broken step does.
#include "maths/rotation.h"
#include "physics/collision_skin.h"
#include "physics/force_fields.h"
#include "physics/physics_log.h"
#include "physics/rigid_body.h"
#include "platform/files.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "support/maths_checks.h"
#include "support/temp_folder.h"

#include "physics/collision_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float STEP = 0.008f;

class BodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFrameTime = FrameTime;
        savedLog = LogFileName;
        savedPhysicsLog = PhysicsLog;
        savedRaceTime = RaceTime;
        PhysicsLog = {};
        LogFileName = nullptr;
        FrameTime = STEP;
        ResetBody();
    }

    // A body of mass 1 at rest at the origin.
    void ResetBody()
    {
        body = RigidBody{};
        InitBody(&body);
        SetPointMass(&body, 1.0f);
        Matrix identity;
        SetIdentityMatrix(&identity);
        Vector origin = {0.0f, 0.0f, 0.0f};
        PlaceBody(&body, &origin, &identity);
    }

    void TearDown() override
    {
        FrameTime = savedFrameTime;
        LogFileName = savedLog;
        PhysicsLog = savedPhysicsLog;
        RaceTime = savedRaceTime;
    }

    // Puts the body at a pose with a diagonal inertia.
    void Shape(float ix, float iy, float iz, const Matrix& pose)
    {
        Matrix inertia = {{ix, 0, 0}, {0, iy, 0}, {0, 0, iz}};
        ASSERT_EQ(SetBodyInertia(&body, &inertia), 1);
        Vector at = {10.0f, -20.0f, 30.0f};
        PlaceBody(&body, &at, &pose);
    }

    RigidBody body;
    float savedFrameTime;
    const char* savedLog;
    PhysicsLogRecord savedPhysicsLog;
    uint32_t savedRaceTime;
};

Matrix Turned(float ax, float ay, float az, float radians)
{
    float l = std::sqrt(ax * ax + ay * ay + az * az);
    Matrix m;
    BuildAxisRotation(ax / l, ay / l, az / l, radians, &m);
    return m;
}

float QuaternionLength(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}
} // namespace

// With a step and gravity whose products are exact in binary, the integration is the closed form
// of velocity first, position second, to the last bit.
TEST_F(BodyTest, FreeFallIsTheClosedFormExactly)
{
    const float dt = 1.0f / 128.0f, g = 2048.0f; // g dt = 16, g dt^2 = 1/8
    SetPointMass(&body, 4.0f);
    const float y0 = -1000.0f;
    body.Position = {0.0f, y0, 0.0f};
    for (int n = 1; n <= 2000; ++n)
    {
        Vector push = {0.0f, body.Mass * g * dt, 0.0f};
        AddLinearImpulse(&body, &push);
        UpdatePointMass(&body, dt);
        ASSERT_EQ(body.Velocity.y, n * g * dt) << "step " << n;
        ASSERT_EQ(body.Position.y, y0 + g * dt * dt * (n * (n + 1) / 2)) << "step " << n;
        ASSERT_EQ(body.Acceleration.y, g * dt);
    }
}

// The game's own numbers, through the gravity field as the move handler asks it: the same closed
// form to float rounding (a position-first integrator would be g dt^2 n away).
TEST_F(BodyTest, FreeFallInTheGravityFieldAtTheGameStep)
{
    InitForceFields();
    const Vector zero = {0.0f, 0.0f, 0.0f};
    const Matrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float e = LEVEL_FIELD_EXTENT;
    const float all[6] = {-e, e, -e, e, -e, e};
    const Vector half = {e, e, e};
    GravityField = AddLinearField(-1, 0, &zero, &identity, all, &half, &GravityDirection,
                                  GravityStrength, 0.0f, FIELD_MODE_BY_MASS);
    SetPointMass(&body, 2.0f);
    const double g = GravityStrength, dt = STEP;
    for (int n = 1; n <= 500; ++n)
    {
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
        ApplyBodyImpulse(&body, &impulse, &zero);
        UpdateBody(&body, STEP);
        double v = n * g * dt, y = g * dt * dt * n * (n + 1) / 2.0;
        ASSERT_NEAR(body.Velocity.y, v, v * 1e-5) << "step " << n;
        ASSERT_NEAR(body.Position.y, y, y * 1e-5 + 1e-6) << "step " << n;
    }
    EXPECT_EQ(body.Position.x, 0.0f);
    InitForceFields();
}

// The point velocity the contacts use is what the integrator does to the body's points.
TEST_F(BodyTest, PointVelocityIsTheFiniteDifferenceOfTheIntegratedPose)
{
    Shape(2.0f, 3.0f, 5.0f, Turned(1, 2, 3, 0.7f));
    const Vector spins[] = {{3.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}, {1.0f, 2.0f, -1.5f}};
    for (const Vector& w : spins)
    {
        PlaceBody(&body, &body.Position, &body.Rotation);
        body.Velocity = {50.0f, -20.0f, 10.0f};
        body.AngularVelocity = w;
        const Vector local = {40.0f, -15.0f, 25.0f};
        Vector r0, r1, predicted;
        RotateVector(&body.Rotation, &local, &r0);
        Vector p0 = AddVectors(body.Position, r0);
        GetBodyPointVelocity(&body, &r0, &predicted);
        const float dt = 0.0005f;
        UpdateBody(&body, dt);
        RotateVector(&body.Rotation, &local, &r1);
        Vector moved = ScaleVector(SubtractVectors(AddVectors(body.Position, r1), p0), 1.0f / dt);
        // First order in dt: off by about dt |w|^2 |r| / 2.
        EXPECT_TRUE(VectorsNear(moved, predicted, 1.0f)) << "spin " << w;
    }
}

TEST_F(BodyTest, SpinningBodyKeepsAUnitQuaternionAndARotationMatrix)
{
    Shape(1.0f, 2.0f, 3.0f, Turned(0, 1, 1, 0.3f));
    body.AngularVelocity = {7.0f, -3.0f, 11.0f};
    for (int i = 0; i < 10000; ++i)
    {
        UpdateBody(&body, STEP);
        ASSERT_NEAR(QuaternionLength(body.Orientation), 1.0f, 2e-6f) << "step " << i;
    }
    Matrix product;
    MulMatrixTransposed(&body.Rotation, &body.Rotation, &product);
    Matrix identity;
    SetIdentityMatrix(&identity);
    EXPECT_TRUE(MatricesNear(product, identity, 1e-5f));
    EXPECT_TRUE(VectorsNear(body.AngularVelocity, {7.0f, -3.0f, 11.0f}, 0.0f));
}

// The world inverse inertia must turn a world angular impulse into the spin the body's own axes
// give: into body axes (R x L), through the body's inverse inertia, and back (x R). Of the two
// orders of rotation, only transpose(R) I R does that; R I transpose(R) spins about the wrong
// axes whenever R is not its own inverse.
TEST_F(BodyTest, WorldInverseInertiaSpinsTheBodyAboutItsOwnAxes)
{
    const Matrix poses[] = {Turned(1, 2, 3, 0.7f), Turned(0, 0, 1, 1.2f),
                            Turned(-2, 1, 0.5f, 2.4f)};
    const float inertia[3] = {2.0f, 8.0f, 32.0f};
    for (const Matrix& pose : poses)
    {
        Shape(inertia[0], inertia[1], inertia[2], pose);
        const Vector L = {3.0f, -5.0f, 7.0f};
        body.AngularImpulse = L;
        UpdateBody(&body, STEP);

        Vector inBody, expected;
        InverseRotateVector(&pose, &L, &inBody);
        inBody = {inBody.x / inertia[0], inBody.y / inertia[1], inBody.z / inertia[2]};
        RotateVector(&pose, &inBody, &expected);
        EXPECT_TRUE(VectorsNear(body.AngularVelocity, expected, 1e-5f)) << pose;

        // An impulse about one of the body's axes spins it about that axis alone.
        const Vector* axes[3] = {&body.Rotation.right, &body.Rotation.up, &body.Rotation.look};
        for (int i = 0; i < 3; ++i)
        {
            Vector spin;
            MulMatrixVector(&body.WorldInvInertia, axes[i], &spin);
            EXPECT_TRUE(VectorsNear(spin, ScaleVector(*axes[i], 1.0f / inertia[i]), 1e-5f))
                << "axis " << i << " of " << body.Rotation;
        }

        Matrix other, half;
        MulMatrixTransposed(&body.InvInertia, &pose, &half);
        MulMatrix(&pose, &half, &other);
        Vector wrong;
        MulMatrixVector(&other, &L, &wrong);
        EXPECT_FALSE(VectorsNear(wrong, expected, 0.01f)) << "the other order agrees at " << pose;
    }
}

TEST_F(BodyTest, DampingAndResistanceFactors)
{
    struct Case
    {
        const char* name;
        float resistance, angularDamping;
        Vector velocity, spin;
        Vector expectVelocity, expectSpin;
    };
    const float over = 2.0f / (STEP * 120.0f);     // factor 1 - 2 = -1
    const float stopping = 1.0f / (STEP * 120.0f); // factor exactly 0
    const Case cases[] = {
        {"no resistance keeps the velocity",
         0,
         0,
         {123.5f, -7.25f, 3},
         {1, 2, 3},
         {123.5f, -7.25f, 3},
         {1, 2, 3}},
        {"linear resistance beyond one step reverses",
         over,
         0,
         {100, 0, -50},
         {0, 0, 0},
         {-100, 0, 50},
         {0, 0, 0}},
        {"angular damping beyond one step stops the spin",
         0,
         over,
         {0, 0, 0},
         {4, -5, 6},
         {0, 0, 0},
         {0, 0, 0}},
        {"angular factor exactly 0 stops the spin",
         0,
         stopping,
         {0, 0, 0},
         {4, -5, 6},
         {0, 0, 0},
         {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ResetBody();
        body.Resistance = c.resistance;
        body.AngularDamping = c.angularDamping;
        body.Velocity = c.velocity;
        body.AngularVelocity = c.spin;
        UpdateBody(&body, STEP);
        EXPECT_TRUE(VectorsNear(body.Velocity, c.expectVelocity, 1e-4f)) << c.name;
        EXPECT_TRUE(VectorsNear(body.AngularVelocity, c.expectSpin, 1e-4f)) << c.name;
    }
}

TEST_F(BodyTest, ImpulsesAndShiftWaitForTheNextIntegration)
{
    Vector j = {8.0f, 0.0f, 0.0f}, r = {0.0f, 0.0f, 10.0f}, shift = {0.0f, -3.0f, 0.0f};
    SetPointMass(&body, 2.0f);
    ApplyBodyImpulse(&body, &j, &r);
    body.Shift = shift;
    EXPECT_TRUE(VectorsNear(body.Velocity, {0, 0, 0}, 0.0f));
    EXPECT_TRUE(VectorsNear(body.AngularImpulse, CrossProduct(r, j), 0.0f));
    UpdateBody(&body, STEP);
    EXPECT_TRUE(VectorsNear(body.Velocity, {4, 0, 0}, 0.0f));
    EXPECT_TRUE(VectorsNear(body.OldPosition, shift, 0.0f));
    EXPECT_TRUE(VectorsNear(body.Position, {4 * STEP, -3, 0}, 1e-6f));
    EXPECT_TRUE(VectorsNear(body.AngularVelocity, {0, 80, 0}, 1e-4f));
    EXPECT_TRUE(VectorsNear(body.Impulse, {0, 0, 0}, 0.0f));
    EXPECT_TRUE(VectorsNear(body.AngularImpulse, {0, 0, 0}, 0.0f));
    EXPECT_TRUE(VectorsNear(body.Shift, {0, 0, 0}, 0.0f));

    // Thrust pushes along the look row only from its threshold on.
    body.Rotation = Turned(0, 1, 0, 1.5707964f);
    body.Thrust = 0.000009f;
    ApplyBodyThrust(&body);
    EXPECT_TRUE(VectorsNear(body.Impulse, {0, 0, 0}, 0.0f));
    body.Thrust = 100.0f;
    ApplyBodyThrust(&body);
    EXPECT_TRUE(VectorsNear(body.Impulse, ScaleVector(body.Rotation.look, 100 * STEP * 2), 1e-5f));
}

TEST_F(BodyTest, AirborneTimeCountsStepsWithoutWorldContact)
{
    body.AirborneTime = 0.5f;
    body.WorldContactCount = 0;
    UpdateBody(&body, STEP);
    EXPECT_FLOAT_EQ(body.AirborneTime, 0.5f + STEP);
    body.WorldContactCount = 2;
    UpdateBody(&body, STEP);
    EXPECT_EQ(body.AirborneTime, 0.0f);
}

TEST_F(BodyTest, InitAndPlaceSetTheDocumentedState)
{
    RigidBody b;
    memset(&b, 0x5A, sizeof(b));
    InitBody(&b);
    EXPECT_EQ(b.Mass, 0.0f);
    EXPECT_EQ(b.InvMass, 0.0f);
    EXPECT_EQ(b.FrictionLimit, 2000.0f);
    EXPECT_EQ(b.AirborneDampingFactor, 1.0f);
    EXPECT_EQ(b.PairPriority, 1);
    EXPECT_EQ(b.Shape, BODY_SHAPE_HULL);
    EXPECT_EQ(b.WorldCollision, 1);
    EXPECT_EQ(b.ObjectCollision, 1);
    EXPECT_EQ(b.LastSurface, -1);
    EXPECT_EQ(b.Skin.HullCount + b.Skin.SphereCount + b.Skin.PolyCount, 0);
    EXPECT_EQ(b.Skin.ModelBounds[0], 1000000.0f);
    EXPECT_EQ(b.Skin.ModelBounds[1], -1000000.0f);
    EXPECT_EQ(b.ImpactPlane.b, -1.0f);
    Matrix identity;
    SetIdentityMatrix(&identity);
    EXPECT_TRUE(MatricesNear(b.Inertia, identity, 0.0f));
    EXPECT_TRUE(MatricesNear(b.InvInertia, identity, 0.0f));

    // A sphere skin placed: both world sphere sets at the pose, so the first sweep starts there.
    CollisionSphere model = {{0.0f, -10.0f, 20.0f}, 15.0f};
    b.Skin.ModelSpheres = &model;
    b.Skin.SphereCount = 1;
    SetSkinBounds(&b.Skin);
    ASSERT_EQ(CopyCollisionSkin(&b.Skin), 1);
    b.Velocity = {1, 2, 3};
    b.AngularVelocity = {4, 5, 6};
    b.Acceleration = {7, 8, 9};
    Matrix pose = Turned(0, 1, 0, 1.5707964f);
    Vector at = {100.0f, -50.0f, 0.0f};
    PlaceBody(&b, &at, &pose);
    Vector centre;
    TransformPoint(&pose, &at, &model.Centre, &centre);
    EXPECT_TRUE(VectorsNear(b.Skin.WorldSpheres[0].Centre, centre, 1e-4f));
    EXPECT_TRUE(VectorsNear(b.Skin.PrevWorldSpheres[0].Centre, centre, 1e-4f));
    EXPECT_TRUE(VectorsNear(b.Velocity, {0, 0, 0}, 0.0f));
    EXPECT_TRUE(VectorsNear(b.AngularVelocity, {0, 0, 0}, 0.0f));
    EXPECT_TRUE(VectorsNear(b.Acceleration, {7, 8, 9}, 0.0f));
    EXPECT_TRUE(MatricesNear(b.OldRotation, pose, 0.0f));
    Matrix fromQuaternion;
    QuaternionToMatrix(&b.Orientation, &fromQuaternion);
    EXPECT_TRUE(MatricesNear(fromQuaternion, pose, 1e-6f));

    // One step later the previous set holds the placed pose and the current set the new one.
    b.Velocity = {100.0f, 0.0f, 0.0f};
    UpdateBody(&b, STEP);
    EXPECT_TRUE(VectorsNear(b.Skin.PrevWorldSpheres[0].Centre, centre, 1e-4f));
    EXPECT_NEAR(b.Skin.WorldSpheres[0].Centre.x, centre.x + 100 * STEP, 1e-4f);
    FreeCollisionSkin(&b.Skin);
}

// Written into a body's tensors as the bodies were tuned: a plus sign off the diagonal and the
// offset taken as min + max of the model box.
TEST_F(BodyTest, InertiaOfAnOffsetMass)
{
    Matrix t = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector zero = {0, 0, 0};
    AddPointMassInertia(&t, 5.0f, &zero);
    EXPECT_TRUE(MatricesNear(t, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.0f));
    Vector offset = {1, 2, 3};
    AddPointMassInertia(&t, 2.0f, &offset);
    EXPECT_TRUE(MatricesNear(t, {{27, 4, 6}, {4, 21, 12}, {6, 12, 11}}, 0.0f));

    body.Skin.ModelBounds[0] = 0.0f; // x 0..10: offset 10, not the centre's 5
    body.Skin.ModelBounds[1] = 10.0f;
    body.Skin.ModelBounds[2] = -2.0f;
    body.Skin.ModelBounds[3] = 2.0f;
    body.Skin.ModelBounds[4] = 1.0f;
    body.Skin.ModelBounds[5] = 1.0f;
    SetPointMass(&body, 2.0f);
    Matrix diagonal = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    ASSERT_EQ(SetBodyInertia(&body, &diagonal), 1);
    EXPECT_TRUE(MatricesNear(body.Inertia, {{18, 0, 40}, {0, 218, 0}, {40, 0, 210}}, 0.0f));
    Matrix product;
    MulMatrix(&body.Inertia, &body.InvInertia, &product);
    EXPECT_TRUE(MatricesNear(product, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-5f));
}

TEST_F(BodyTest, SingularInertiaIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Matrix refused[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
        {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}},
        {{1, 0, 0}, {0, nan, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1e-39f}}, // its inverse does not fit in a float
    };
    Matrix before = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    for (const Matrix& m : refused)
    {
        ASSERT_EQ(SetBodyInertia(&body, &before), 1);
        Matrix inverse = body.InvInertia;
        EXPECT_EQ(SetBodyInertia(&body, &m), 0) << m;
        EXPECT_TRUE(MatricesNear(body.Inertia, before, 0.0f)) << m;
        EXPECT_TRUE(MatricesNear(body.InvInertia, inverse, 0.0f)) << m;
    }
    // The immovable body (mass 0, zero tensor) takes no spin from any impulse.
    InitBody(&body);
    Matrix zero;
    ZeroMatrix(&zero);
    ASSERT_EQ(SetBodyInertia(&body, &zero), 1);
    EXPECT_TRUE(MatricesNear(body.InvInertia, zero, 0.0f));
    body.AngularImpulse = {5, 5, 5};
    UpdateBody(&body, STEP);
    EXPECT_TRUE(VectorsNear(body.AngularVelocity, {0, 0, 0}, 0.0f));
}

// A quaternion too short to normalise (worn away by whoever wrote it) gives way to the
// orientation the body's matrix had, so the body keeps facing the way it faced.
TEST_F(BodyTest, QuaternionTooShortKeepsThePreviousOrientation)
{
    Matrix pose = Turned(1, 1, 0, 0.9f);
    PlaceBody(&body, &body.Position, &pose);
    body.Orientation = {0.000001f, 0.0f, 0.0f, 0.000002f};
    UpdateBody(&body, STEP);
    EXPECT_NEAR(QuaternionLength(body.Orientation), 1.0f, 1e-6f);
    EXPECT_TRUE(MatricesNear(body.Rotation, pose, 1e-5f));
}

TEST_F(BodyTest, NonFiniteStepIsLoggedAndTheBodyFrozen)
{
    TempFolder folder;
    PlatformSetDataRoot(folder.path.c_str());
    LogFileName = "physics.log";
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float speed;
        Vector impulse, shift, angularImpulse;
    };
    const Case cases[] = {
        {"NaN impulse", 100, {nan, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"infinite shift", 100, {0, 0, 0}, {0, -inf, 0}, {0, 0, 0}},
        {"NaN angular impulse", 100, {0, 0, 0}, {0, 0, 0}, {0, nan, 0}},
        {"velocity overflowing", 3e38f, {3e38f, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    const Vector start = {10.0f, -20.0f, 30.0f};
    Matrix pose = Turned(0, 0, 1, 0.4f);
    for (const Case& c : cases)
    {
        PlaceBody(&body, &start, &pose);
        body.Velocity = {c.speed, 0.0f, 0.0f};
        body.AngularVelocity = {1, 2, 3};
        body.Impulse = c.impulse;
        body.Shift = c.shift;
        body.AngularImpulse = c.angularImpulse;
        RaceTime += PHYSICS_LOG_INTERVAL_MS; // each case's line is past the repeat limit
        UpdateBody(&body, STEP);
        EXPECT_TRUE(VectorsNear(body.Position, start, 0.0f)) << c.name;
        EXPECT_TRUE(VectorsNear(body.Velocity, {0, 0, 0}, 0.0f)) << c.name;
        EXPECT_TRUE(VectorsNear(body.AngularVelocity, {0, 0, 0}, 0.0f)) << c.name;
        EXPECT_TRUE(MatricesNear(body.Rotation, pose, 1e-5f)) << c.name;
        EXPECT_TRUE(std::isfinite(body.Skin.WorldBounds[0])) << c.name;
        // Frozen, not stuck: the next clean step moves it again.
        body.Velocity = {50.0f, 0.0f, 0.0f};
        UpdateBody(&body, STEP);
        EXPECT_NEAR(body.Position.x, start.x + 50 * STEP, 1e-4f) << c.name;
    }
    PointMass p = {};
    SetPointMass(&p, 1.0f);
    p.Position = start;
    p.Impulse = {0.0f, nan, 0.0f};
    RaceTime += PHYSICS_LOG_INTERVAL_MS;
    UpdatePointMass(&p, STEP);
    EXPECT_TRUE(VectorsNear(p.Position, start, 0.0f));
    EXPECT_TRUE(VectorsNear(p.Velocity, {0, 0, 0}, 0.0f));

    std::string log = folder.Read("physics.log");
    size_t lines = 0;
    for (size_t at = log.find("not finite"); at != std::string::npos;
         at = log.find("not finite", at + 1))
    {
        ++lines;
    }
    EXPECT_EQ(lines, 5u) << log;
    PlatformSetDataRoot(".");
}

class PointMassWorldTest : public WorldCollisionTest
{
protected:
    void SetUp() override
    {
        WorldCollisionTest::SetUp();
        // A floor at y = 0 (normal up, -y) and one marked as no obstacle for objects at y = -500.
        std::vector<CollisionPoly> polys = {
            FloorQuad(-1000, 1000, -1000, 1000, 0.0f),
            FloorQuad(-1000, 1000, -1000, 1000, -500.0f, 0, COLLISION_POLY_NO_OBJECTS)};
        ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    }
};

TEST_F(PointMassWorldTest, BouncesOffTheFloorItCrossesFromTheFront)
{
    struct Case
    {
        const char* name;
        Vector from, to, velocity;
        Vector expectPosition, expectVelocity;
    };
    // Hardness 0.5, kinetic friction 0.25: the normal speed comes back at half, the slide keeps
    // three quarters.
    const Case cases[] = {
        {"crossing down through the floor",
         {10, -5, 10},
         {12, 3, 10},
         {200, 1000, -40},
         {12, -2, 10},
         {150, -500, -30}},
        {"ending exactly on the floor",
         {0, -4, 0},
         {0, 0, 0},
         {0, 500, 0},
         {0, -2, 0},
         {0, -250, 0}},
        {"coming up from behind", {0, 5, 0}, {0, -1, 0}, {0, -600, 0}, {0, -1, 0}, {0, -600, 0}},
        {"far above", {0, -100, 0}, {0, -90, 0}, {0, 800, 0}, {0, -90, 0}, {0, 800, 0}},
        {"through a floor objects pass",
         {0, -505, 0},
         {0, -495, 0},
         {0, 800, 0},
         {0, -495, 0},
         {0, 800, 0}},
        {"beside the floor", {1100, -5, 0}, {1100, 3, 0}, {0, 800, 0}, {1100, 3, 0}, {0, 800, 0}},
    };
    for (const Case& c : cases)
    {
        PointMass p = {};
        SetPointMass(&p, 1.0f);
        p.Hardness = 0.5f;
        p.KineticFriction = 0.25f;
        p.OldPosition = c.from;
        p.Position = c.to;
        p.Velocity = c.velocity;
        CollidePointMassWithWorld(&p);
        EXPECT_TRUE(VectorsNear(p.Position, c.expectPosition, 1e-4f)) << c.name;
        EXPECT_TRUE(VectorsNear(p.Velocity, c.expectVelocity, 1e-3f)) << c.name;
    }
}

namespace
{
// A body past the speed bound, or one thrown further than the jump bound in a step, is logged;
// one inside both is not.
TEST_F(BodyTest, FastOrJumpingBodiesAreLogged)
{
    TempFolder folder;
    PlatformSetDataRoot(folder.path.c_str());
    LogFileName = "physics.log";
    struct Case
    {
        const char* name;
        float speed;
        Vector shift;
        bool logged;
    };
    const Case cases[] = {
        {"at the speed bound", BODY_SPEED_BOUND, {0, 0, 0}, false},
        {"past the speed bound", BODY_SPEED_BOUND * 1.1f, {0, 0, 0}, true},
        {"pushed out past the jump bound", 100.0f, {0, -BODY_JUMP_BOUND, 0}, true},
        {"pushed out a little", 100.0f, {0, -50, 0}, false},
    };
    for (const Case& c : cases)
    {
        ResetBody();
        body.Velocity = {c.speed, 0, 0};
        body.Shift = c.shift;
        const int32_t before = PhysicsLog.Written;
        RaceTime += PHYSICS_LOG_INTERVAL_MS;
        UpdateBody(&body, STEP);
        EXPECT_EQ(PhysicsLog.Written - before, c.logged ? 1 : 0) << c.name;
    }
    LogFileName = nullptr;
    EXPECT_NE(folder.Read("physics.log").find("units in one step"), std::string::npos);
    PlatformSetDataRoot(".");
}
} // namespace
