// Contact resolution on hand-made contacts: the impulse matrix against a measured velocity
// change, the right-hand side with the pending impulses, the preparation rules, the cap of one
// system, what is skipped or thrown away, friction, sparks and the impact record.
#include "physics/contact_fixture.h"

#include "support/maths_checks.h"

namespace
{
class ResolutionTest : public ContactTest
{
protected:
    // A listed world contact of the body at a point relative to it.
    BodyContact* Touch(RigidBody* b, Vector point, Vector normal, float depth, Vector velocity,
                       float restitution = 0.0f, const SurfaceMaterial* surface = nullptr)
    {
        BodyContact* c = NewBodyContact(b);
        EXPECT_NE(c, nullptr);
        c->Body = b;
        c->Other = &WorldBody;
        c->Point = point;
        c->OtherPoint = {0, 0, 0};
        c->WorldPoint = AddVectors(b->Position, point);
        c->RelativeVelocity = velocity;
        c->ContactPlane = {normal.x, normal.y, normal.z, -DotProduct(normal, c->WorldPoint)};
        c->Depth = depth;
        c->Restitution = restitution;
        c->StaticFriction = 0.5f;
        c->KineticFriction = 0.4f;
        c->Surface = surface;
        c->Poly = nullptr;
        AddBodyContact(b, c);
        return c;
    }

    RigidBody* Box()
    {
        Matrix inertia = {{30, 0, 0}, {0, 50, 0}, {0, 0, 70}};
        Matrix pose;
        BuildAxisRotation(0.6f, 0.0f, 0.8f, 0.7f, &pose);
        RigidBody* b = AddBody({{{0, 0, 0}, 10}}, 3.0f, inertia, {0, -100, 0}, pose);
        b->Contacts = nullptr;
        b->ContactCount = 0;
        return b;
    }
};
} // namespace

// The impulse matrix times J is the change of point velocity that J makes, as the integration
// measures it: at the point of the impulse, and at another point (the transpose).
TEST_F(ResolutionTest, ImpulseMatrixMatchesTheMeasuredVelocityChange)
{
    RigidBody* b = Box();
    const Vector ri = {10, 20, -5}, rj = {-15, 5, 25};
    const Vector j = {3, -7, 2};
    b->AngularVelocity = {0.2f, -0.1f, 0.3f};
    b->Velocity = {5, 6, 7};
    Vector beforeI;
    GetBodyPointVelocity(b, &ri, &beforeI);
    Matrix same, cross;
    BuildImpulseMatrix(b, &ri, &ri, &same);
    BuildImpulseMatrix(b, &ri, &rj, &cross);
    ApplyBodyImpulse(b, &j, &rj);
    const Matrix world = b->WorldInvInertia;
    UpdateBody(b, STEP_TIME);
    // Measured with the inverse inertia the impulse was applied with.
    b->WorldInvInertia = world;
    Vector afterI;
    GetBodyPointVelocity(b, &ri, &afterI);
    Vector predictedAtI, predictedAtJ;
    MulMatrixVector(&cross, &j, &predictedAtI); // at ri from an impulse at rj
    EXPECT_TRUE(VectorsNear(SubtractVectors(afterI, beforeI), predictedAtI, 1e-4f));
    // A second impulse at ri seen at ri.
    RigidBody* c = Box();
    c->AngularVelocity = b->AngularVelocity = {0, 0, 0};
    ApplyBodyImpulse(c, &j, &ri);
    UpdateBody(c, STEP_TIME);
    c->WorldInvInertia = world;
    Vector at;
    GetBodyPointVelocity(c, &ri, &at);
    MulMatrixVector(&same, &j, &predictedAtJ);
    EXPECT_TRUE(VectorsNear(at, predictedAtJ, 1e-4f));
    // The same-point matrix is symmetric.
    EXPECT_TRUE(MatricesNear(same, [&] { Matrix t; TransposeMatrix(&same, &t); return t; }(),
                             1e-6f));
    // The wheels' single-contact formula agrees with the matrix along a normal.
    Vector n = {0, -1, 0};
    Vector kn;
    MulMatrixVector(&same, &n, &kn);
    EXPECT_NEAR(CalcBodyImpulse(c, &ri, &n, 2.0f), 2.0f / DotProduct(n, kn), 1e-4f);
}

// A sphere resting on a level floor with the step's gravity pending: its one contact cancels
// gravity exactly. A pending angular impulse enters as the inverse inertia times (L x r), and a
// contact the pending impulses already satisfy gets nothing.
TEST_F(ResolutionTest, RightHandSideSubtractsThePendingImpulses)
{
    RigidBody* b = AddSphere(20.0f, 2.0f, {0, -20, 0});
    b->Contacts = nullptr;
    b->ContactCount = 0;
    const float g = 2.0f * 2200.0f * STEP_TIME;
    b->Impulse = {0, g, 0};
    Touch(b, {0, 20, 0}, {0, -1, 0}, 0.0f, {0, 0, 0});
    ResolveBodyContacts(b);
    EXPECT_NEAR(b->Impulse.y, 0.0f, 1e-3f); // the gravity cancelled
    EXPECT_NEAR(b->Impulse.x, 0.0f, 1e-6f);
    UpdateBody(b, STEP_TIME);
    EXPECT_NEAR(b->Velocity.y, 0.0f, 1e-3f); // neither sinks nor bounces
    // Moving away faster than the pending impulse pulls it in: a right-hand side of 0.
    ResetContactPools();
    b->Contacts = nullptr;
    b->ContactCount = 0;
    b->Velocity = {0, 0, 0};
    Touch(b, {0, 20, 0}, {0, -1, 0}, 0.0f, {0, -50.0f, 0});
    b->Impulse = {0, 0, 0};
    BuildContactSystem(b, &ContactSystem.Matrix, &ContactSystem.RightHand);
    EXPECT_EQ(ContactSystem.RightHand.v[0], 0.0f);

    // The pending angular impulse: W (L x r), not (W L) x r.
    RigidBody* box = Box();
    box->AngularImpulse = {0, 0, 4};
    box->Impulse = {0, 0, 0};
    const Vector r = {10, 5, 0}, n = {0, -1, 0};
    Touch(box, r, n, 0.0f, {0, 200, 0});
    BuildContactSystem(box, &ContactSystem.Matrix, &ContactSystem.RightHand);
    Vector lever = CrossProduct(box->AngularImpulse, r), kept;
    MulMatrixVector(&box->WorldInvInertia, &lever, &kept);
    EXPECT_NEAR(ContactSystem.RightHand.v[0], 200.0f - DotProduct(n, kept), 1e-4f);
    Vector spin, textbook;
    MulMatrixVector(&box->WorldInvInertia, &box->AngularImpulse, &spin);
    textbook = CrossProduct(spin, r);
    EXPECT_GT(std::fabs(DotProduct(n, kept) - DotProduct(n, textbook)), 1e-3f);
}

// The shift merges per axis: the larger of two pushes one way, the sum of opposed pushes.
TEST_F(ResolutionTest, AccumulateShiftPerAxis)
{
    struct Case
    {
        Vector start;
        float s;
        Vector n;
        Vector expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, 2, {0, -1, 0}, {0, -2, 0}},
        {{0, -3, 0}, 2, {0, -1, 0}, {0, -3, 0}},
        {{0, -1, 0}, 2, {0, -1, 0}, {0, -2, 0}},
        {{0, 1, 0}, 2, {0, -1, 0}, {0, -1, 0}},
        {{1, 0, 0}, 2, {-0.6f, -0.8f, 0}, {-0.2f, -1.6f, 0}},
    };
    for (const Case& k : cases)
    {
        Vector shift = k.start;
        AccumulateShift(&shift, k.s, &k.n);
        EXPECT_TRUE(VectorsNear(shift, k.expected, 1e-6f)) << k.start;
    }
}

// Preparation: contacts closer than 30 collapse to the deeper; three 40 apart all stay; a pending
// shift on all three axes removes what it already clears, a shift on two axes removes nothing.
TEST_F(ResolutionTest, PrepareRemovesRedundantContacts)
{
    RigidBody* b = Box();
    Touch(b, {0, 10, 0}, {0, -1, 0}, -1.0f, {0, 10, 0});
    Touch(b, {20, 10, 0}, {0, -1, 0}, -3.0f, {0, 10, 0});
    Touch(b, {60, 10, 0}, {0, -1, 0}, -0.5f, {0, 10, 0});
    Touch(b, {100, 10, 0}, {0, -1, 0}, 1.0f, {0, 10, 0});
    PrepareBodyContacts(b);
    ASSERT_EQ(b->ContactCount, 3);
    float depths[3];
    int i = 0;
    for (BodyContact* c = b->Contacts; c; c = c->Next)
    {
        depths[i++] = c->Depth;
    }
    // Listed newest first; the -1 and -3 pair kept the -3.
    EXPECT_EQ(depths[0], 1.0f);
    EXPECT_EQ(depths[1], -0.5f);
    EXPECT_EQ(depths[2], -3.0f);
    EXPECT_TRUE(VectorsNear(b->Shift, {0, -3, 0}, 1e-6f));

    struct Case
    {
        Vector shift;
        int left;
    };
    const Case cases[] = {{{0.5f, -2.0f, 0.5f}, 1}, {{0.0f, -2.0f, 0.5f}, 2}};
    for (const Case& k : cases)
    {
        ResetContactPools();
        b->Contacts = nullptr;
        b->ContactCount = 0;
        b->Shift = k.shift;
        Touch(b, {0, 10, 0}, {0, -1, 0}, -1.0f, {0, 10, 0});  // cleared by 2 up
        Touch(b, {60, 10, 0}, {0, -1, 0}, -2.5f, {0, 10, 0}); // deeper than the shift
        PrepareBodyContacts(b);
        EXPECT_EQ(b->ContactCount, k.left) << k.shift;
    }
}

// A body with 40 contacts is solved on its 32 deepest; the drop is counted.
TEST_F(ResolutionTest, SystemHoldsTheDeepest32)
{
    RigidBody* b = Box();
    for (int i = 0; i < 40; ++i)
    {
        Touch(b, {40.0f * (i % 8), 10, 40.0f * (i / 8)}, {0, -1, 0}, -0.1f * ((i * 7) % 40),
              {0, 5, 0});
    }
    ResolveBodyContacts(b);
    EXPECT_EQ(b->ContactCount, CONTACT_SYSTEM_MAX);
    EXPECT_EQ(ContactLog.TrimmedContacts, 8);
    EXPECT_EQ(ContactLog.SystemHighWater, CONTACT_SYSTEM_MAX);
    for (BodyContact* c = b->Contacts; c; c = c->Next)
    {
        EXPECT_LT(c->Depth, -0.75f); // the eight shallowest (0 to -0.7) went
    }
    EXPECT_TRUE(IsFinite(b->Impulse));
}

// A single contact with no response (an immovable body) is skipped, not divided; a system whose
// numbers overflow is thrown away. Both leave the accumulators alone and
// are counted.
TEST_F(ResolutionTest, SkippedAndDiscardedSystems)
{
    RigidBody* still = Box();
    still->InvMass = 0.0f;
    ZeroMatrix(&still->WorldInvInertia);
    Touch(still, {0, 10, 0}, {0, -1, 0}, -1.0f, {0, 50, 0});
    ResolveBodyContacts(still);
    EXPECT_EQ(ContactLog.SkippedSystems, 1);
    EXPECT_TRUE(VectorsNear(still->Impulse, {0, 0, 0}, 0));
    EXPECT_EQ(still->Impact, 0);

    // Two contacts at one point along one normal that ask for different speed changes: no
    // impulses meet both, but pushes alone stop the faster approach and leave the other one
    // separating, and that is the answer, not a discard that lets the body sink.
    RigidBody* b = Box();
    Touch(b, {0, 10, 0}, {0, -1, 0}, -1.0f, {0, 50, 0});
    Touch(b, {0, 10, 0}, {0, -1, 0}, -1.0f, {0, 5000, 0});
    ResolveBodyContacts(b);
    EXPECT_EQ(ContactLog.DiscardedSolutions, 0);
    EXPECT_GE(ContactSystem.Solution.v[0], 0.0f);
    EXPECT_GE(ContactSystem.Solution.v[1], 0.0f);
    Vector change;
    const Vector point = {0, 10, 0};
    RigidBody after = *b;
    after.Velocity = ScaleVector(b->Impulse, b->InvMass);
    MulMatrixVector(&b->WorldInvInertia, &b->AngularImpulse, &after.AngularVelocity);
    GetBodyPointVelocity(&after, &point, &change);
    EXPECT_NEAR(change.y, -5000.0f, 5.0f);

    // Numbers that overflow in the solve are thrown away.
    RigidBody* far = Box();
    Touch(far, {1e30f, 10, 0}, {0, -1, 0}, -1.0f, {0, 50, 0});
    Touch(far, {-1e30f, 10, 0}, {0, -1, 0}, -1.0f, {0, 60, 0});
    ResolveBodyContacts(far);
    EXPECT_EQ(ContactLog.DiscardedSolutions, 1);
    EXPECT_TRUE(VectorsNear(far->Impulse, {0, 0, 0}, 0));
    EXPECT_TRUE(VectorsNear(far->AngularImpulse, {0, 0, 0}, 0));
}

// Friction on a sliding contact: at 150 units a second on a sparking surface the body records
// the surface, at 90 it does not; no more than 10 sparks come from one resolution; dust comes
// from a dusty row.
TEST_F(ResolutionTest, ScrapingRecordsSurfaceAndMakesSparks)
{
    const uint32_t game = GetRandomState();
    struct Case
    {
        float speed;
        int surface;
        int recorded;
    };
    const Case cases[] = {{150, 0, 0}, {90, 0, -1}, {150, 9, 9}};
    for (const Case& k : cases)
    {
        RigidBody* b = Box();
        b->ScrapeEffects = 1;
        b->LastSurface = -1;
        const SurfaceMaterial* row = &SurfaceMaterialTable[k.surface];
        Touch(b, {0, 10, 0}, {0, -1, 0}, 0.0f, {k.speed, 20, 0}, 0.0f, row);
        ResolveBodyContacts(b);
        EXPECT_EQ(b->LastSurface, k.recorded) << k.speed;
        // Friction opposes the slide.
        EXPECT_LT(b->Impulse.x, 0.0f);
    }

    ParticleDensity = 2.0f;
    RigidBody* b = Box();
    b->ScrapeEffects = 1;
    for (int i = 0; i < 20; ++i)
    {
        Touch(b, {40.0f * (i % 5), 10, 40.0f * (i / 5)}, {0, -1, 0}, 0.0f, {3000, 20, 0}, 0.0f,
              &SurfaceMaterialTable[0]);
    }
    SparkCalls = {};
    ResolveBodyContacts(b);
    EXPECT_EQ(SparkCalls.CreateCount, CONTACT_MAX_SPARKS);
    EXPECT_EQ(SparkCalls.LastType, SPARK_SPARK);

    // Row 4 is dusty and does not spark.
    RigidBody* d = Box();
    Touch(d, {0, 10, 0}, {0, -1, 0}, 0.0f, {3000, 20, 0}, 0.0f, &SurfaceMaterialTable[4]);
    SparkCalls = {};
    for (int n = 0; n < 20; ++n)
    {
        ResolveBodyContacts(d);
    }
    EXPECT_GT(SparkCalls.CreateCount, 0);
    EXPECT_EQ(SparkCalls.LastType, SPARK_SAND);
    EXPECT_LT(SparkCalls.LastVelocity.y, -20.0f); // kicked upwards
    // Sparks and dust only show: whatever a machine's particle level makes of them, the race's
    // generator has not moved.
    EXPECT_EQ(GetRandomState(), game);
}

// In the console and junior modes a wall contact pushes without turning; a floor contact still
// turns. A contact on row 8 clears the impact strength when it comes last.
TEST_F(ResolutionTest, WallTorqueAndImpactRecord)
{
    struct Case
    {
        int32_t mode;
        Vector normal;
        bool turns;
    };
    const Case cases[] = {
        {PLAY_MODE_SIMULATION, {-1, 0, 0}, true},   {PLAY_MODE_ARCADE, {-1, 0, 0}, true},
        {PLAY_MODE_CONSOLE, {-1, 0, 0}, false},     {PLAY_MODE_JUNIOR_RC, {-0.96f, -0.28f, 0}, false},
        {PLAY_MODE_JUNIOR_RC, {-0.9f, -0.43589f, 0}, true},
    };
    for (const Case& k : cases)
    {
        CurrentGame.PlayMode = k.mode;
        RigidBody* b = Box();
        Touch(b, {10, 5, 20}, k.normal, -1.0f, ScaleVector(k.normal, -100.0f));
        ResolveBodyContacts(b);
        EXPECT_GT(VectorLength(&b->Impulse), 1.0f);
        EXPECT_EQ(VectorLength(&b->AngularImpulse) > 1e-3f, k.turns) << k.mode;
        EXPECT_EQ(b->Impact, 1);
        EXPECT_GT(b->ImpactStrength, 0.0f);
    }
    CurrentGame.PlayMode = PLAY_MODE_SIMULATION;

    RigidBody* b = Box();
    // Listed newest first: the row 8 contact is made first, so it comes last.
    Touch(b, {0, 10, 40}, {0, -1, 0}, 0.0f, {0, 100, 0}, 0.0f, &SurfaceMaterialTable[8]);
    Touch(b, {0, 10, -40}, {0, -1, 0}, 0.0f, {0, 100, 0}, 0.0f, &SurfaceMaterialTable[0]);
    ResolveBodyContacts(b);
    EXPECT_EQ(b->ImpactStrength, 0.0f);
    EXPECT_EQ(b->Impact, 1);
}

// Each entry of the contact system is the normal speed change at one contact of a unit impulse
// along another's normal, as the integration measures it; a contact with a movable partner adds
// the partner's own response on its diagonal.
TEST_F(ResolutionTest, SystemMatchesTheMeasuredSpeedChanges)
{
    RigidBody* b = Box();
    RigidBody* partner = Box();
    const Vector points[3] = {{30, 10, -20}, {-25, 15, 10}, {5, -20, 30}};
    const Vector normals[3] = {{0, -1, 0}, {0.6f, -0.8f, 0}, {0, 0.28f, -0.96f}};
    for (int i = 0; i < 3; ++i)
    {
        Touch(b, points[i], normals[i], 0.0f, {0, 0, 0});
    }
    BodyContact* shared = b->Contacts; // the last listed, row 0
    shared->Other = partner;
    shared->OtherPoint = {-10, 20, 5};
    BuildContactSystem(b, &ContactSystem.Matrix, &ContactSystem.RightHand);
    ASSERT_EQ(ContactSystem.Matrix.rows, 3);
    const Matrix world = b->WorldInvInertia;
    int j = 0;
    for (const BodyContact* cj = b->Contacts; cj; cj = cj->Next, ++j)
    {
        RigidBody probe = *b;
        probe.Velocity = probe.AngularVelocity = {0, 0, 0};
        const Vector n = {cj->ContactPlane.a, cj->ContactPlane.b, cj->ContactPlane.c};
        ApplyBodyImpulse(&probe, &n, &cj->Point);
        Vector spin;
        MulMatrixVector(&world, &probe.AngularImpulse, &spin);
        probe.Velocity = ScaleVector(probe.Impulse, probe.InvMass);
        probe.AngularVelocity = spin;
        int i = 0;
        for (const BodyContact* ci = b->Contacts; ci; ci = ci->Next, ++i)
        {
            Vector v;
            GetBodyPointVelocity(&probe, &ci->Point, &v);
            float expected = DotProduct(v, {ci->ContactPlane.a, ci->ContactPlane.b,
                                            ci->ContactPlane.c});
            if (i == j && ci == shared)
            {
                expected += CalcBodyImpulse(partner, &ci->OtherPoint, &n, 1.0f) > 0.0f
                                ? 1.0f / CalcBodyImpulse(partner, &ci->OtherPoint, &n, 1.0f)
                                : 0.0f;
            }
            EXPECT_NEAR(ContactSystem.Matrix.m[i][j], expected, 1e-6f * (1.0f + std::fabs(expected)))
                << i << " " << j;
        }
    }
}

// Two contacts side by side under a box turning onto its edge, one hit hard and one barely
// touching: solved together the second would have to pull, since the push at the first lifts it.
// It is let go instead, and after the step neither point moves into the floor.
TEST_F(ResolutionTest, NoContactPulls)
{
    RigidBody* b = Box();
    const Vector hard = {40, 10, 0}, light = {20, 10, 0};
    b->Velocity = {0, -300, 0};
    b->AngularVelocity = {0, 0, 15}; // the points at 300 and 0 units a second into the floor
    for (const Vector& p : {hard, light})
    {
        Vector v;
        GetBodyPointVelocity(b, &p, &v);
        Touch(b, p, {0, -1, 0}, 0.0f, v, 0.0f);
    }
    ResolveBodyContacts(b);
    ASSERT_EQ(ContactSystem.Solution.count, 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_GE(ContactSystem.Solution.v[i], 0.0f) << i;
    }
    const Matrix world = b->WorldInvInertia;
    UpdateBody(b, STEP_TIME);
    b->WorldInvInertia = world;
    for (const Vector& p : {hard, light})
    {
        Vector v;
        GetBodyPointVelocity(b, &p, &v);
        EXPECT_LE(v.y, 1e-2f) << p.x; // y down: no point goes on into the floor
    }
}
