// A headless stand-in for the collision and move passes: bodies over an arena the data builder's
// collision writer lays out, stepped at 8 ms with integration, contacts with the world and
// between bodies, and their resolution, with the resting rule that puts bodies to sleep. It
// holds only what the contact tests need; the game's own passes will replace it.
#pragma once
#include "maths/rotation.h"
#include "objects/sparks.h"
#include "physics/contact_resolution.h"
#include "physics/contacts.h"
#include "physics/force_fields.h"
#include "physics/rigid_body.h"
#include "physics/surface_materials.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "shell/settings.h"

#include "physics/collision_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// FrameTime is set to this value too, so integration, the rest timer and the surface timer advance
// together; 125 steps make one second.
constexpr float HARNESS_STEP = 0.008f;
// The resting rule of the object control pass.
constexpr float REST_SPEED = 30.0f;
// Compared with each component, as REST_SPEED is, not with the vector's length: a velocity of {29,
// 29, 29} still counts as rest, though its length is about 50.
constexpr float REST_SPIN = 1.0f;
// The timer has to exceed this, not just reach it: 25 still steps of 0.008 add up to about 0.2, so
// a body falls asleep around the 25th or 26th, depending on float rounding.
constexpr float REST_TIME = 0.2f;

// Body.Skin.ModelSpheres points into the storage of Spheres, so Spheres must not be resized once
// AddBody has set the pointer.
struct HarnessBody
{
    RigidBody Body;
    std::vector<CollisionSphere> Spheres; // the model's
    // This decides whether Step integrates the body and which move it gets. Body.Sleeping is
    // separate: a pair hit can clear it for a moment while this stays true.
    bool Asleep = false;                  // the sleeping move handler is installed
};

// The contact fixture: the globals it touches are put back after each test.
class ContactTest : public WorldCollisionTest
{
protected:
    // The old values are saved before anything is overwritten. Both random generators are then
    // seeded with 1, so each test starts from the same sequence whatever ran before it.
    void SetUp() override
    {
        WorldCollisionTest::SetUp();
        savedFrameTime = FrameTime;
        savedLog = LogFileName;
        savedLogRecord = ContactLog;
        savedPlayMode = CurrentGame.PlayMode;
        savedRandom = GetRandomState();
        savedVisualRandom = GetVisualRandomState();
        savedDensity = ParticleDensity;
        savedSparks = SparkCalls;
        savedGravity = GravityDirection;
        savedGravityField = GravityField;
        LogFileName = nullptr;
        FrameTime = HARNESS_STEP;
        ContactLog = {};
        SparkCalls = {};
        CurrentGame.PlayMode = PLAY_MODE_SIMULATION;
        SeedRandom(1);
        SeedVisualRandom(1);
        InitForceFields();
        ResetContactPools();
    }

    // Skins are released while their bodies still exist, and only then is the list cleared. The
    // saved globals go back after the field and pool resets, so nothing those calls write can
    // replace them, and the base class comes last, the reverse of SetUp.
    void TearDown() override
    {
        for (auto& b : bodies)
        {
            FreeCollisionSkin(&b->Body.Skin);
        }
        bodies.clear();
        InitForceFields();
        ResetContactPools();
        GravityField = savedGravityField;
        GravityDirection = savedGravity;
        SparkCalls = savedSparks;
        ParticleDensity = savedDensity;
        SetRandomState(savedRandom);
        SetVisualRandomState(savedVisualRandom);
        CurrentGame.PlayMode = savedPlayMode;
        ContactLog = savedLogRecord;
        LogFileName = savedLog;
        FrameTime = savedFrameTime;
        WorldCollisionTest::TearDown();
    }

    // Height is negative y here, so a direction of +y pulls bodies down to the floor at y = 0.
    // SetUp and TearDown call InitForceFields, so a test that wants gravity adds it after each
    // SetUp.
    void AddGravity()
    {
        static const Vector zero = {0.0f, 0.0f, 0.0f};
        static const Matrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const float e = LEVEL_FIELD_EXTENT;
        const float all[6] = {-e, e, -e, e, -e, e};
        const Vector half = {e, e, e};
        GravityDirection = {0.0f, 1.0f, 0.0f};
        GravityField = AddLinearField(-1, 0, &zero, &identity, all, &half, &GravityDirection,
                                      GravityStrength, 0.0f, FIELD_MODE_BY_MASS);
    }

    // A floor at y = 0 over +-half, walled round to the given height when walls are wanted.
    void LoadArena(float half, float wallHeight, uint32_t surface = 0)
    {
        std::vector<CollisionPoly> polys = {FloorQuad(-half, half, -half, half, 0.0f, surface)};
        if (wallHeight > 0.0f)
        {
            // Up is negative y: a wall height of 300 puts the top edge at y = -300.
            const float h = -wallHeight, s = half;
            struct Wall
            {
                Vector c[4];
                // Points into the arena and settles which side the wall faces. Corner order cannot
                // do that here: the walls at -s and +s list their corners the same way round but
                // must face each other.
                Vector towards;
            };
            const Wall walls[4] = {
                {{{-s, 0, -s}, {-s, h, -s}, {-s, h, s}, {-s, 0, s}}, {1, 0, 0}},
                {{{s, 0, -s}, {s, h, -s}, {s, h, s}, {s, 0, s}}, {-1, 0, 0}},
                {{{-s, 0, -s}, {-s, h, -s}, {s, h, -s}, {s, 0, -s}}, {0, 0, 1}},
                {{{-s, 0, s}, {-s, h, s}, {s, h, s}, {s, 0, s}}, {0, 0, -1}},
            };
            for (const Wall& w : walls)
            {
                CollisionPoly p;
                EXPECT_TRUE(MakeFacingCollisionPoly(w.c, 4, &w.towards, 0, surface, &p));
                polys.push_back(p);
            }
        }
        // ASSERT_EQ returns from the function on failure, so this helper has to stay void; AddBody
        // returns a pointer and uses EXPECT instead.
        ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    }

    // A body of spheres with the given inertia, placed at a pose.
    RigidBody* AddBody(const std::vector<CollisionSphere>& spheres, float mass,
                       const Matrix& inertia, const Vector& at, const Matrix& pose)
    {
        auto h = std::make_unique<HarnessBody>();
        h->Spheres = spheres;
        RigidBody* b = &h->Body;
        InitBody(b);
        SetPointMass(b, mass);
        b->Shape = BODY_SHAPE_SPHERE;
        b->Grip = 1.0f;
        b->StaticFriction = 0.6f;
        b->KineticFriction = 0.5f;
        // Points at the copy held by the HarnessBody, not at the caller's vector, which may be a
        // temporary as in AddSphere.
        b->Skin.ModelSpheres = h->Spheres.data();
        b->Skin.SphereCount = static_cast<int16_t>(h->Spheres.size());
        SetSkinBounds(&b->Skin);
        EXPECT_EQ(CopyCollisionSkin(&b->Skin), 1);
        EXPECT_EQ(SetBodyInertia(b, &inertia), 1);
        PlaceBody(b, &at, &pose);
        bodies.push_back(std::move(h));
        return b;
    }

    RigidBody* AddSphere(float radius, float mass, const Vector& at)
    {
        // A solid sphere's 2/5 m r²: mass 2 and radius 20 give 320 about every axis.
        const float i = 0.4f * mass * radius * radius;
        Matrix inertia = {{i, 0, 0}, {0, i, 0}, {0, 0, i}};
        Matrix identity;
        SetIdentityMatrix(&identity);
        return AddBody({{{0, 0, 0}, radius}}, mass, inertia, at, identity);
    }

    // Four spheres of radius 10 at the corners of a 100-unit square: a flat crate that cannot
    // roll. Its up row is the square's normal.
    RigidBody* AddCrate(float mass, const Vector& at, const Matrix& pose)
    {
        const float s = 50.0f, r = 10.0f;
        // A box 100 wide and 20 high about a horizontal axis, m(100² + 20²) / 12: mass 12 gives
        // 10400. The vertical axis gets twice that, 20800, close to the box's own m(100² + 100²) /
        // 12 = 20000.
        const float side = mass * (4.0f * s * s + 4.0f * r * r) / 12.0f;
        Matrix inertia = {{side, 0, 0}, {0, 2.0f * side, 0}, {0, 0, side}};
        return AddBody({{{-s, 0, -s}, r}, {{s, 0, -s}, r}, {{s, 0, s}, r}, {{-s, 0, s}, r}}, mass,
                       inertia, at, pose);
    }

    // Finds the owner by address. An unknown body fails the test but still yields the first one,
    // because a reference must be returned, so at least one body must have been added.
    HarnessBody& Harness(const RigidBody* b)
    {
        for (auto& h : bodies)
        {
            if (&h->Body == b)
            {
                return *h;
            }
        }
        ADD_FAILURE() << "not a body of the harness";
        return *bodies.front();
    }

    bool Asleep(const RigidBody* b)
    {
        return Harness(b).Asleep;
    }

    // One physics step.
    void Step()
    {
        // Integration comes first and uses the impulses that the moves at the end of the previous
        // step left on each body. Sleepers are left out.
        for (auto& h : bodies)
        {
            if (!h->Asleep)
            {
                UpdateBody(&h->Body, HARNESS_STEP);
                Rest(*h);
            }
        }
        // The pools and the bodies' contact pointers and counts are reset together, sleepers
        // included, before any collision test; otherwise a body would keep pointing at the last
        // step's records.
        ResetContactPools();
        for (auto& h : bodies)
        {
            RigidBody& b = h->Body;
            b.Contacts = nullptr;
            b.ContactCount = b.WorldContactCount = b.ObjectContactCount = 0;
        }
        for (auto& h : bodies)
        {
            // Rest clears this flag on a sleeper and SleepingMove sets it again on waking, so
            // sleepers gather no floor contacts.
            if (h->Body.WorldCollision)
            {
                CollideBodyWithWorld(&h->Body);
            }
        }
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            // Starting at i + 1 tests each pair once and never a body against itself.
            for (size_t j = i + 1; j < bodies.size(); ++j)
            {
                RigidBody* a = &bodies[i]->Body;
                RigidBody* b = &bodies[j]->Body;
                if ((a->Sleeping && b->Sleeping) || !Overlap(a, b))
                {
                    continue;
                }
                if (CollideBodies(a, b) > 0)
                {
                    // Clearing both flags lets a hit spread within the step: with body 0 awake and
                    // 1 and 2 asleep, a hit between 0 and 1 means the later pair 1 and 2 is tested
                    // as well. SleepingMove then decides whether a sleeper really wakes.
                    a->Sleeping = b->Sleeping = 0;
                }
            }
        }
        for (auto& h : bodies)
        {
            if (h->Asleep)
            {
                SleepingMove(*h);
            }
            else
            {
                Move(h->Body);
            }
        }
        ++steps;
    }

    // Bounds are read as low and high pairs for x, y and z. Boxes that only touch count as
    // overlapping: 0 to 10 meets 10 to 20.
    static bool Overlap(const RigidBody* a, const RigidBody* b)
    {
        const float* p = a->Skin.WorldBounds;
        const float* q = b->Skin.WorldBounds;
        return p[0] <= q[1] && p[1] >= q[0] && p[2] <= q[3] && p[3] >= q[2] && p[4] <= q[5] &&
               p[5] >= q[4];
    }

    void Rest(HarnessBody& h)
    {
        RigidBody& b = h.Body;
        const Vector& v = b.Velocity;
        const Vector& w = b.AngularVelocity;
        bool still = std::fabs(v.x) < REST_SPEED && std::fabs(v.y) < REST_SPEED &&
                     std::fabs(v.z) < REST_SPEED && std::fabs(w.x) < REST_SPIN &&
                     std::fabs(w.y) < REST_SPIN && std::fabs(w.z) < REST_SPIN;
        // One component at or over its limit starts the count again, so only an unbroken run of
        // still steps leads to sleep.
        if (!still)
        {
            b.RestTimer = 0.0f;
            return;
        }
        b.RestTimer += HARNESS_STEP;
        if (b.RestTimer > REST_TIME)
        {
            // Step has already integrated the body when this is set, and later in the same step it
            // goes through SleepingMove instead of Move.
            h.Asleep = true;
            b.RestTimer = 0.0f;
            b.Sleeping = 1;
            b.Velocity = b.AngularVelocity = {0.0f, 0.0f, 0.0f};
            b.WorldCollision = 0;
        }
    }

    // Surface timer and force fields, the first half of an awake body's move.
    void Fields(RigidBody& b)
    {
        // Counting up from zero at 0.008 a call, the timer passes 0.05 on the seventh call
        // (0.056), and the eighth forgets the surface.
        if (b.LastSurfaceTimer > 0.05f)
        {
            b.LastSurface = -1;
            b.LastSurfaceTimer = 0.0f;
        }
        else
        {
            b.LastSurfaceTimer += FrameTime;
        }
        FieldTarget t = {-1,          2,           &b.Position, &b.Velocity, &b.AngularVelocity,
                         &b.Rotation, &b.Orientation, b.Mass};
        // The fields write into zeroed locals that are then added, so impulses already pending on
        // the body are kept.
        Vector impulse = {0, 0, 0}, angular = {0, 0, 0};
        ApplyForceFields(&t, &impulse, &angular);
        b.Impulse = AddVectors(b.Impulse, impulse);
        b.AngularImpulse = AddVectors(b.AngularImpulse, angular);
    }

    void Move(RigidBody& b)
    {
        Fields(b);
        if (b.ContactCount == 0)
        {
            return;
        }
        PrepareBodyContacts(&b);
        // The count is read again because PrepareBodyContacts may have changed it.
        if (b.ContactCount > 0)
        {
            ResolveBodyContacts(&b);
            CountBodyContacts(&b);
        }
    }

    // A sleeper wakes only if a contact with another body remains after preparation. In the other
    // cases its Sleeping flag, which the pair loop may have cleared, is set again and nothing else
    // moves it.
    void SleepingMove(HarnessBody& h)
    {
        RigidBody& b = h.Body;
        if (b.ContactCount == 0)
        {
            b.Sleeping = 1;
            return;
        }
        PrepareBodyContacts(&b);
        CountBodyContacts(&b);
        if (b.ObjectContactCount == 0)
        {
            b.Sleeping = 1;
            return;
        }
        // Whatever was pending from before the sleep is dropped, so the woken body starts with
        // only this step's fields, thrust and contacts.
        b.Impulse = b.AngularImpulse = {0.0f, 0.0f, 0.0f};
        h.Asleep = false;
        b.Sleeping = 0;
        b.RestTimer = 0.0f;
        b.WorldCollision = 1;
        Fields(b);
        ApplyBodyThrust(&b);
        if (b.ContactCount > 0)
        {
            // The contacts were prepared and counted above, before the decision to wake, so only
            // resolving them is left.
            ResolveBodyContacts(&b);
        }
    }

    static bool Finite(const RigidBody& b)
    {
        const float* v[] = {&b.Position.x, &b.Velocity.x, &b.AngularVelocity.x};
        for (const float* p : v)
        {
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            {
                return false;
            }
        }
        return std::isfinite(b.Orientation.x) && std::isfinite(b.Orientation.w);
    }

    // Held by pointer so that the RigidBody addresses handed to tests stay valid as the list
    // grows.
    std::vector<std::unique_ptr<HarnessBody>> bodies;
    int steps = 0;

private:
    float savedFrameTime;
    const char* savedLog;
    ContactLogRecord savedLogRecord;
    int32_t savedPlayMode;
    uint32_t savedRandom;
    uint32_t savedVisualRandom;
    float savedDensity;
    SparkCallRecord savedSparks;
    Vector savedGravity;
    ForceField* savedGravityField;
};
