// Contact records and the body collision tests: the pool and list limits past their ends, the
// sphere, polygon and hull tests on shapes whose answers are known, and the coefficients each
// kind of contact carries.
#include "physics/contact_fixture.h"

#include "platform/files.h"
#include "support/maths_checks.h"
#include "support/saved_globals.h"
#include "support/temp_folder.h"

#include <string>

namespace
{
Matrix Identity()
{
    Matrix m;
    SetIdentityMatrix(&m);
    return m;
}

// How many times the text stands in the log.
size_t CountIn(const std::string& log, const char* text)
{
    size_t lines = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    {
        ++lines;
    }
    return lines;
}
} // namespace

// The pool refuses its 7001st record and a body its 321st contact; a refused partner side takes
// the first side back; every refusal is counted, with the highest marks reached.
TEST_F(ContactTest, BodyPoolAndListLimits)
{
    std::vector<RigidBody*> many;
    for (int i = 0; i < 23; ++i)
    {
        many.push_back(AddSphere(10.0f, 1.0f, {0.0f, -100.0f * i, 0.0f}));
        many.back()->Contacts = nullptr;
        many.back()->ContactCount = 0;
    }
    // One body fills to its limit and is refused there while the pool still has room.
    for (int n = 0; n < BODY_CONTACT_MAX; ++n)
    {
        BodyContact* c = NewBodyContact(many[0]);
        ASSERT_NE(c, nullptr);
        AddBodyContact(many[0], c);
    }
    EXPECT_EQ(NewBodyContact(many[0]), nullptr);
    EXPECT_EQ(ContactLog.RefusedBodyContacts, 1);
    EXPECT_EQ(ContactLog.BodyContactHighWater, BODY_CONTACT_MAX);
    // The others fill the pool.
    for (size_t i = 1; i < many.size() && BodyContactPool.Used < BODY_CONTACT_POOL_SIZE; ++i)
    {
        for (int n = 0; n < BODY_CONTACT_MAX && BodyContactPool.Used < BODY_CONTACT_POOL_SIZE; ++n)
        {
            BodyContact* c = NewBodyContact(many[i]);
            ASSERT_NE(c, nullptr);
            AddBodyContact(many[i], c);
        }
    }
    EXPECT_EQ(BodyContactPool.Used, BODY_CONTACT_POOL_SIZE);
    RigidBody* last = many.back();
    ASSERT_LT(last->ContactCount, BODY_CONTACT_MAX);
    EXPECT_EQ(NewBodyContact(last), nullptr);
    EXPECT_EQ(ContactLog.RefusedBodyContacts, 2);
    EXPECT_EQ(ContactLog.StepRefusedBodyContacts, 2);
    EXPECT_EQ(ContactLog.BodyPoolHighWater, BODY_CONTACT_POOL_SIZE);
    // A removed record stays consumed for the step.
    BodyContact* head = many[0]->Contacts;
    RemoveBodyContact(many[0], head);
    EXPECT_EQ(head->InUse, 0);
    EXPECT_EQ(many[0]->ContactCount, BODY_CONTACT_MAX - 1);
    EXPECT_EQ(BodyContactPool.Used, BODY_CONTACT_POOL_SIZE);

    ResetContactPools();
    EXPECT_EQ(BodyContactPool.Used, 0);
    EXPECT_EQ(ContactLog.StepRefusedBodyContacts, 0);
    EXPECT_EQ(ContactLog.RefusedBodyContacts, 2);
}

// Two spheres in touch, with room for one side only: neither keeps a contact.
TEST_F(ContactTest, SpherePairNeedsRoomForBothSides)
{
    RigidBody* a = AddSphere(10.0f, 1.0f, {0.0f, 0.0f, 0.0f});
    RigidBody* b = AddSphere(10.0f, 1.0f, {15.0f, 0.0f, 0.0f});
    a->Contacts = b->Contacts = nullptr;
    a->ContactCount = 0;
    b->ContactCount = BODY_CONTACT_MAX; // b is full
    EXPECT_EQ(CollideSpheres(a, b), 0);
    EXPECT_EQ(a->ContactCount, 0);
    EXPECT_EQ(a->Contacts, nullptr);
    EXPECT_EQ(ContactLog.RefusedBodyContacts, 1);
}

// The wheel pool hands out 5000 records with their links cleared and refuses the next.
TEST_F(ContactTest, WheelPoolLimit)
{
    for (int n = 0; n < WHEEL_CONTACT_POOL_SIZE; ++n)
    {
        WheelContact* c = NewWheelContact();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Next, nullptr);
        ++WheelContactPool.Used; // the car code links it
    }
    EXPECT_EQ(NewWheelContact(), nullptr);
    EXPECT_EQ(NewWheelContact(), nullptr);
    EXPECT_EQ(ContactLog.RefusedWheelContacts, 2);
    EXPECT_EQ(ContactLog.WheelPoolHighWater, WHEEL_CONTACT_POOL_SIZE);
    ResetContactPools();
    EXPECT_NE(NewWheelContact(), nullptr);
}

// A body of 400 spheres over the floor collects 320 contacts, no more.
TEST_F(ContactTest, ManySphereBodyStopsAtItsLimit)
{
    LoadArena(2000.0f, 0.0f);
    std::vector<CollisionSphere> spheres;
    for (int i = 0; i < 400; ++i)
    {
        spheres.push_back({{-1000.0f + 5.0f * i, 0.0f, 0.0f}, 10.0f});
    }
    RigidBody* b = AddBody(spheres, 10.0f, Identity(), {0.0f, -11.0f, 0.0f}, Identity());
    b->Velocity = {0.0f, 50.0f, 0.0f};
    b->Contacts = nullptr;
    b->ContactCount = 0;
    CollideBodyWithWorld(b);
    EXPECT_EQ(b->ContactCount, BODY_CONTACT_MAX);
    EXPECT_EQ(ContactLog.RefusedBodyContacts, 1); // the first refusal ends the polygon's test
    int listed = 0;
    for (BodyContact* c = b->Contacts; c; c = c->Next)
    {
        ++listed;
    }
    EXPECT_EQ(listed, BODY_CONTACT_MAX);
}

// Sphere against polygon: the floor contact and its coefficients, a wall's tenth of the friction
// and extra bounce; a resting or slowly lifting sphere keeps its contact, one moving away from
// the skin gets none, one moving away from deep inside keeps it for the push-out.
TEST_F(ContactTest, SphereAgainstWorldPolygons)
{
    LoadArena(500.0f, 200.0f, 1); // row 1: friction 0.9, grip 0.9, hardness 0.5
    RigidBody* b = AddSphere(20.0f, 2.0f, {0.0f, -21.0f, 0.0f});
    b->Hardness = 0.8f;
    b->Grip = 0.5f;
    struct Case
    {
        const char* name;
        Vector at;
        Vector velocity;
        int contacts;
        float friction, restitution;
        Vector normal;
    };
    const Case cases[] = {
        {"floor", {0, -21, 0}, {0, 100, 0}, 1, 0.6f * 0.9f, 0.8f * 0.5f, {0, -1, 0}},
        {"leaving the floor", {0, -21, 0}, {0, -100, 0}, 0, 0, 0, {0, 0, 0}},
        {"resting exactly", {0, -21, 0}, {0, 0, 0}, 1, 0.6f * 0.9f, 0.8f * 0.5f, {0, -1, 0}},
        {"lifting off slowly", {0, -21, 0}, {0, -15, 0}, 1, 0.6f * 0.9f, 0.8f * 0.5f, {0, -1, 0}},
        {"leaving from deep inside", {0, -10, 0}, {0, -100, 0}, 1, 0.6f * 0.9f, 0.8f * 0.5f,
         {0, -1, 0}},
        {"wall", {479, -100, 0}, {100, 0, 0}, 1, 0.06f * 0.9f, 0.8f * 0.5f + 0.1f, {-1, 0, 0}},
        {"too far above", {0, -22.5f - 1.0f, 0}, {0, 100, 0}, 0, 0, 0, {0, 0, 0}},
    };
    for (const Case& k : cases)
    {
        Matrix pose = Identity();
        PlaceBody(b, &k.at, &pose);
        b->Velocity = k.velocity;
        ResetContactPools();
        b->Contacts = nullptr;
        b->ContactCount = 0;
        CollideBodyWithWorld(b);
        ASSERT_EQ(b->ContactCount, k.contacts) << k.name;
        if (k.contacts == 0)
        {
            continue;
        }
        const BodyContact* c = b->Contacts;
        EXPECT_EQ(c->Other, &WorldBody) << k.name;
        EXPECT_EQ(c->Body, b);
        EXPECT_NEAR(c->StaticFriction, k.friction, 1e-5f) << k.name;
        EXPECT_NEAR(c->KineticFriction, 0.5f * k.friction / 0.6f, 1e-5f) << k.name;
        EXPECT_NEAR(c->Restitution, k.restitution, 1e-5f) << k.name;
        EXPECT_NEAR(c->Grip, 0.5f * 0.9f, 1e-6f);
        EXPECT_NEAR(c->ContactPlane.a, k.normal.x, 1e-5f) << k.name;
        EXPECT_NEAR(c->ContactPlane.b, k.normal.y, 1e-5f) << k.name;
        EXPECT_NEAR(c->ContactPlane.c, k.normal.z, 1e-5f) << k.name;
        EXPECT_EQ(c->Surface, &SurfaceMaterialTable[1]);
        // The point is the sphere's surface point facing the polygon.
        Vector expected = ScaleVector(k.normal, -20.0f);
        EXPECT_TRUE(VectorsNear(c->Point, expected, 1e-3f)) << k.name;
        EXPECT_TRUE(VectorsNear(c->RelativeVelocity, k.velocity, 1e-4f));
    }
}

// A sphere body on a polygon-set body: the partner is the world body (the set is not pushed),
// the set's own velocity counts, a steep polygon cuts friction but adds no bounce.
TEST_F(ContactTest, SphereAgainstPolygonSetBody)
{
    RigidBody* a = AddSphere(20.0f, 1.0f, {0.0f, -21.0f, 0.0f});
    a->Hardness = 0.5f;
    std::vector<CollisionPoly> polys = {FloorQuad(-100, 100, -100, 100, 0.0f, 0)};
    Vector wall[4] = {{30, 0, -100}, {30, -100, -100}, {30, -100, 100}, {30, 0, 100}};
    Vector towards = {-1, 0, 0};
    CollisionPoly w;
    ASSERT_TRUE(MakeFacingCollisionPoly(wall, 4, &towards, 0, 0, &w));
    polys.push_back(w);
    RigidBody* b = AddSphere(1.0f, 5.0f, {0.0f, 0.0f, 0.0f});
    b->Shape = BODY_SHAPE_POLY;
    b->Skin.WorldPolys = polys.data();
    b->Skin.PolyCount = 2;
    for (CollisionPoly& p : polys)
    {
        GrowBounds(p.Bounds, COLLISION_BOUNDS_GROWTH);
    }
    const Vector low = {-100, -100, -100}, high = {100, 10, 100};
    SetEmptyBounds(b->Skin.WorldBounds);
    AddPointToBounds(b->Skin.WorldBounds, &low);
    AddPointToBounds(b->Skin.WorldBounds, &high);
    b->Velocity = {0.0f, -30.0f, 0.0f}; // rising into the sphere
    Vector at = {12.0f, -21.0f, 0.0f};
    Matrix pose = Identity();
    PlaceBody(a, &at, &pose);
    a->Velocity = {10.0f, 0.0f, 0.0f};
    a->Contacts = b->Contacts = nullptr;
    a->ContactCount = b->ContactCount = 0;
    EXPECT_EQ(CollideBodies(b, a), 2);
    EXPECT_EQ(b->ContactCount, 0);
    ASSERT_EQ(a->ContactCount, 2);
    for (const BodyContact* c = a->Contacts; c; c = c->Next)
    {
        EXPECT_EQ(c->Other, &WorldBody);
        if (std::fabs(c->ContactPlane.b) < WALL_NORMAL_Y)
        {
            EXPECT_NEAR(c->StaticFriction, 0.06f, 1e-6f);
            EXPECT_NEAR(c->Restitution, 0.5f, 1e-6f); // not raised
            EXPECT_NEAR(c->RelativeVelocity.x, 10.0f, 1e-4f);
        }
        else
        {
            EXPECT_NEAR(c->RelativeVelocity.y, 30.0f, 1e-4f);
        }
    }
    b->Skin.WorldPolys = nullptr;
    b->Skin.PolyCount = 0;
    b->Shape = BODY_SHAPE_SPHERE; // so the pool frees the spheres it owns
}

// Sphere against sphere: equal spheres 1.5 r apart share a depth of -0.25 r with the world
// point midway; coincident centres push along x; each side sees the other's velocity reversed.
TEST_F(ContactTest, SphereAgainstSphere)
{
    const float r = 20.0f;
    struct Case
    {
        Vector b;
        float depth;
        Vector normal;
    };
    const Case cases[] = {
        {{1.5f * r, 0, 0}, -0.25f * r, {-1, 0, 0}},
        {{0, 0, 0}, -r, {1, 0, 0}},
        {{0, 0, 2.0f * r + 0.5f}, 0, {0, 0, 0}},
    };
    for (const Case& k : cases)
    {
        TearDown();
        SetUp();
        RigidBody* a = AddSphere(r, 1.0f, {0, 0, 0});
        RigidBody* b = AddSphere(r, 3.0f, k.b);
        a->Grip = 0.5f;
        b->Grip = 0.4f;
        a->Velocity = {5, 0, 0};
        b->AngularVelocity = {0, 1, 0};
        a->Contacts = b->Contacts = nullptr;
        a->ContactCount = b->ContactCount = 0;
        int hit = CollideSpheres(a, b);
        if (k.depth == 0)
        {
            EXPECT_EQ(hit, 0);
            continue;
        }
        ASSERT_EQ(hit, 1);
        ASSERT_EQ(a->ContactCount, 1);
        ASSERT_EQ(b->ContactCount, 1);
        const BodyContact* ca = a->Contacts;
        const BodyContact* cb = b->Contacts;
        EXPECT_FLOAT_EQ(ca->Depth, k.depth);
        EXPECT_FLOAT_EQ(cb->Depth, k.depth);
        EXPECT_TRUE(VectorsNear({ca->ContactPlane.a, ca->ContactPlane.b, ca->ContactPlane.c},
                                k.normal, 1e-6f));
        EXPECT_TRUE(VectorsNear({cb->ContactPlane.a, cb->ContactPlane.b, cb->ContactPlane.c},
                                ScaleVector(k.normal, -1), 1e-6f));
        EXPECT_TRUE(VectorsNear(ca->WorldPoint, ScaleVector(k.b, 0.5f), 1e-5f));
        EXPECT_NEAR(PlaneDistance(&ca->ContactPlane, &ca->WorldPoint), 0.0f, 1e-4f);
        EXPECT_EQ(ca->Other, b);
        EXPECT_EQ(cb->Other, a);
        EXPECT_TRUE(VectorsNear(cb->Point, ca->OtherPoint, 0));
        EXPECT_TRUE(VectorsNear(cb->RelativeVelocity, ScaleVector(ca->RelativeVelocity, -1), 0));
        EXPECT_FLOAT_EQ(ca->Grip, 0.2f);
        EXPECT_EQ(ca->Surface, nullptr);
    }
}

// Sphere against hull: the pair gets two contacts of half the depth, opposite planes and one
// world point, on the face the sphere touches, even for a sphere off the body's position.
TEST_F(ContactTest, SphereAgainstHullTouchesTheFace)
{
    RigidBody* a = AddBody({{{0, 0, 50}, 10}}, 1.0f, Identity(), {0, -9, 0}, Identity());
    RigidBody* b = AddSphere(1.0f, 2.0f, {0, 100, 0});
    // b: a box hull whose top face is y = 0.
    Plane faces[6] = {{0, -1, 0, 0},    {0, 1, 0, -200}, {1, 0, 0, -300},
                      {-1, 0, 0, -300}, {0, 0, 1, -300}, {0, 0, -1, -300}};
    ConvexHull hull = {6, faces, {-300, 300, 0, 200, -300, 300}};
    b->Skin.WorldHulls = &hull;
    b->Skin.HullCount = 1;
    b->Shape = BODY_SHAPE_HULL;
    const Vector low = {-300, 0, -300}, high = {300, 200, 300};
    AddPointToBounds(b->Skin.WorldBounds, &low);
    AddPointToBounds(b->Skin.WorldBounds, &high);
    a->Velocity = {0, 20, 0};
    a->Contacts = b->Contacts = nullptr;
    a->ContactCount = b->ContactCount = 0;
    EXPECT_EQ(CollideBodies(a, b), 1);
    ASSERT_EQ(a->ContactCount, 1);
    ASSERT_EQ(b->ContactCount, 1);
    const BodyContact* ca = a->Contacts;
    const BodyContact* cb = b->Contacts;
    EXPECT_FLOAT_EQ(ca->Depth, -0.5f); // sphere 1 unit into the face, halved
    EXPECT_FLOAT_EQ(cb->Depth, -0.5f);
    EXPECT_FLOAT_EQ(ca->ContactPlane.b, -1.0f);
    EXPECT_FLOAT_EQ(cb->ContactPlane.b, 1.0f);
    // The contact is on the face, under the sphere at z 50, for both bodies.
    EXPECT_TRUE(VectorsNear(ca->WorldPoint, {0, 0, 50}, 1e-5f));
    EXPECT_TRUE(VectorsNear(ca->Point, {0, 10, 50}, 1e-5f));
    EXPECT_TRUE(VectorsNear(ca->OtherPoint, {0, -100, 50}, 1e-4f));
    EXPECT_TRUE(VectorsNear(cb->Point, ca->OtherPoint, 0));
    EXPECT_EQ(cb->Other, a);
    // Moving apart, the hit is still counted but makes no contact.
    ResetContactPools();
    a->Contacts = b->Contacts = nullptr;
    a->ContactCount = b->ContactCount = 0;
    a->Velocity = {0, -(CONTACT_KEEP_SPEED + 1.0f), 0};
    EXPECT_EQ(CollideHullBodies(a, b), 1);
    EXPECT_EQ(a->ContactCount, 0);
    b->Skin.WorldHulls = nullptr;
    b->Skin.HullCount = 0;
    b->Shape = BODY_SHAPE_SPHERE;
}

// A step that runs out of records says so once when it happens and once more with its totals
// when the next step starts; a discarded solution gets its own line with the marks reached.
TEST_F(ContactTest, RefusalsAndDiscardsAreLogged)
{
    SavedGlobals saved;
    saved.KeepDataRoot();
    TempFolder folder;
    PlatformSetDataRoot(folder.path.c_str());
    LogFileName = "contacts.log";
    RigidBody* b = AddSphere(10.0f, 1.0f, {0, 0, 0});
    b->Contacts = nullptr;
    b->ContactCount = 0;
    BodyContactPool.Used = BODY_CONTACT_POOL_SIZE;
    for (int n = 0; n < 5; ++n)
    {
        EXPECT_EQ(NewBodyContact(b), nullptr);
    }
    ResetContactPools();
    ResetContactPools(); // a clean step adds nothing

    for (int n = 0; n < 2; ++n)
    {
        BodyContact* c = NewBodyContact(b);
        ASSERT_NE(c, nullptr);
        *c = {};
        c->Body = b;
        c->Other = &WorldBody;
        c->Point = {n == 0 ? 1e30f : -1e30f, 10, 0}; // numbers the solve cannot hold
        c->ContactPlane = {0, -1, 0, 0};
        c->RelativeVelocity = {0, n == 0 ? 50.0f : 5000.0f, 0};
        AddBodyContact(b, c);
    }
    ResolveBodyContacts(b);
    LogFileName = nullptr;

    std::string log = folder.Read("contacts.log");
    auto count = [&](const char* text) { return CountIn(log, text); };
    EXPECT_EQ(count("refused ("), 1u) << log;
    EXPECT_EQ(count("5 body contacts and 0 wheel contacts refused in the last step"), 1u) << log;
    EXPECT_EQ(count("discarded (residual"), 1u) << log;
    EXPECT_EQ(count("most contacts on one body 2"), 1u) << log;
}

// A ball found with its centre behind the floor, as a short push-out leaves one in a hard pile:
// up to its diameter behind it is brought back and comes to rest on the floor; further down it
// is a body under the floor (beneath a bridge) and is left alone.
TEST_F(ContactTest, BallFoundBehindTheFloorIsBroughtBack)
{
    struct Case
    {
        float below; // of the centre under the floor
        bool back;
    };
    const Case cases[] = {{5.0f, true}, {30.0f, true}, {38.0f, true}, {70.0f, false}};
    for (const Case& k : cases)
    {
        TearDown();
        SetUp();
        LoadArena(1000.0f, 0.0f);
        AddGravity();
        const float r = 20.0f;
        RigidBody* b = AddSphere(r, 1.0f, {0.0f, k.below, 0.0f});
        Step(250);
        if (k.back)
        {
            EXPECT_NEAR(b->Position.y, -r, COLLISION_SKIN) << k.below;
        }
        else
        {
            EXPECT_GT(b->Position.y, k.below) << k.below;
        }
    }
}

// A scene refusing contacts every step for three seconds of race time writes a bounded number of
// lines, and a line after a held-back stretch says how many were held.
TEST_F(ContactTest, RepeatedRefusalsAreHeldToALineASecond)
{
    SavedGlobals saved;
    saved.KeepDataRoot();
    TempFolder folder;
    PlatformSetDataRoot(folder.path.c_str());
    LogFileName = "contacts.log";
    RigidBody* b = AddSphere(10.0f, 1.0f, {0, 0, 0});
    const int steps = 3000 / int(STEP_MS);
    for (int n = 0; n < steps; ++n)
    {
        b->Contacts = nullptr;
        b->ContactCount = 0;
        BodyContactPool.Used = BODY_CONTACT_POOL_SIZE;
        EXPECT_EQ(NewBodyContact(b), nullptr);
        EXPECT_EQ(NewBodyContact(b), nullptr);
        ResetContactPools();
        RaceTime += STEP_MS;
    }
    LogFileName = nullptr;
    std::string log = folder.Read("contacts.log");
    auto count = [&](const char* text) { return CountIn(log, text); };
    EXPECT_EQ(ContactLog.RefusedBodyContacts, 2 * steps);
    EXPECT_GE(count("refused ("), 3u) << log;
    EXPECT_LE(count("refused ("), 4u) << log;
    EXPECT_LE(count("refused in the last step"), 4u) << log;
    const std::string held = std::to_string(int(PHYSICS_LOG_INTERVAL_MS / STEP_MS) - 1) +
                             " more lines like the next were held back";
    EXPECT_GE(count(held.c_str()), 2u) << log;
}

// So many balls on one spot that their pairs alone would use up the pool: every ball still gets
// its floor contact, since the world contacts are made before any pair's.
TEST_F(ContactTest, FloorContactsComeBeforePairsInAFullPool)
{
    LoadArena(1000.0f, 0.0f);
    std::vector<RigidBody*> balls;
    for (int i = 0; i < 130; ++i)
    {
        balls.push_back(AddSphere(20.0f, 1.0f, {float(i % 3), -20.5f, float(i % 5)}));
        balls.back()->Velocity = {0, 30, 0};
    }
    DetectCollisions();
    EXPECT_GT(ContactLog.StepRefusedBodyContacts, 0); // the pairs did run out
    for (size_t i = 0; i < balls.size(); ++i)
    {
        int world = 0;
        for (const BodyContact* c = balls[i]->Contacts; c; c = c->Next)
        {
            world += c->Other == &WorldBody;
        }
        EXPECT_EQ(world, 1) << i;
    }
}
