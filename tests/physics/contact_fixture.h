// Pool objects over an arena the data builder's collision writer lays out, stepped at 8 ms by the
// game's own object control, collision and move passes. The fixture only builds the scene and
// puts back the globals it touches.
#pragma once
#include "maths/rotation.h"
#include "objects/objects.h"
#include "objects/sparks.h"
#include "physics/contact_resolution.h"
#include "physics/contacts.h"
#include "physics/force_fields.h"
#include "physics/object_control.h"
#include "physics/object_moves.h"
#include "physics/physics_log.h"
#include "physics/rigid_body.h"
#include "physics/surface_materials.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "shell/settings.h"

#include "physics/collision_fixture.h"
#include "support/saved_globals.h"
#include "support/hull_crate.h"
#include "support/square_walls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

// One physics step: the race clock's 8 ms.
constexpr float STEP_TIME = 0.008f;
constexpr uint32_t STEP_MS = 8;

class ContactTest : public WorldCollisionTest
{
protected:
    void SetUp() override
    {
        WorldCollisionTest::SetUp();
        saved.Keep(FrameTime);
        saved.Keep(LogFileName);
        saved.Keep(ContactLog);
        saved.Keep(PhysicsLog);
        saved.Keep(CurrentGame.PlayMode);
        saved.Keep(ParticleDensity);
        saved.Keep(SparkCalls);
        saved.Keep(GravityDirection);
        saved.Keep(GravityField);
        saved.Keep(ObjectList);
        saved.Keep(ObjectPool);
        saved.Keep(ObjectFreeList);
        saved.Keep(ObjectCount);
        saved.Keep(ObjectIdCounter);
        saved.Keep(FixedObjectIdCounter);
        saved.Keep(RaceTime);
        saved.Keep(BattleTagObject);
        saved.Keep(CarTouchTable);
        const uint32_t random = GetRandomState(), visual = GetVisualRandomState();
        saved.Then(
            [random, visual]
            {
                SetRandomState(random);
                SetVisualRandomState(visual);
            });
        LogFileName = nullptr;
        FrameTime = STEP_TIME;
        ContactLog = {};
        PhysicsLog = {};
        SparkCalls = {};
        CurrentGame.PlayMode = PLAY_MODE_SIMULATION;
        SeedRandom(1);
        SeedVisualRandom(1);
        InitForceFields();
        ResetContactPools();
        ObjectPool = nullptr; // not the pool of whoever ran before
        ASSERT_EQ(InitObjects(), 1);
        RaceTime = 0;
    }

    void TearDown() override
    {
        // Frees every object's skin and the spheres it owns; before the world, whose grid cells
        // list the objects.
        FreeObjectPool();
        InitForceFields();
        ResetContactPools();
        saved.Restore();
        WorldCollisionTest::TearDown();
    }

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
            EXPECT_TRUE(AddSquareWalls(half, wallHeight, surface, &polys));
        }
        ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    }

    // A physical prop of spheres with the given inertia, placed at a pose, that settles and
    // sleeps: a settling body's handlers, standing with the colliding objects at the list's head
    // and listed in its grid cell. It owns its spheres, as a sphere-shaped object does; call
    // after LoadArena, whose grid it joins.
    GameObject* AddObject(const std::vector<CollisionSphere>& spheres, float mass,
                          const Matrix& inertia, const Vector& at, const Matrix& pose)
    {
        GameObject* o = AllocObject();
        EXPECT_NE(o, nullptr) << "the pool is full";
        if (!o)
        {
            return nullptr;
        }
        RigidBody* b = &o->Body;
        InitBody(b);
        SetPointMass(b, mass);
        b->Shape = BODY_SHAPE_SPHERE;
        b->Grip = 1.0f;
        b->StaticFriction = 0.6f;
        b->KineticFriction = 0.5f;
        auto* own =
            static_cast<CollisionSphere*>(std::malloc(sizeof(CollisionSphere) * spheres.size()));
        std::copy(spheres.begin(), spheres.end(), own);
        b->Skin.ModelSpheres = own;
        b->Skin.SphereCount = static_cast<int16_t>(spheres.size());
        SetSkinBounds(&b->Skin);
        EXPECT_EQ(CopyCollisionSkin(&b->Skin), 1);
        EXPECT_EQ(SetBodyInertia(b, &inertia), 1);
        PlaceBody(b, &at, &pose);
        JoinScene(o);
        return o;
    }

    // A settling prop's handlers, at the list's head with the colliding objects, in its cell.
    static void JoinScene(GameObject* o)
    {
        o->Type = 0;
        o->CollisionKind = COLLISION_KIND_BODY;
        o->Flags = OBJECT_FLAG_AI | OBJECT_FLAG_DRAW;
        o->AiHandler = SettlingBodyAi;
        o->MoveHandler = BodyMove;
        MoveObjectToListHead(o);
        UpdateObjectGridCells(o);
    }

    // A hull crate of half sizes half (corner spheres of the given radius) with the coefficients
    // of AddObject; call after LoadArena.
    RigidBody* AddHullCrate(float mass, const Vector& at, const Matrix& pose,
                            Vector half = {50.0f, 20.0f, 50.0f}, float radius = 10.0f)
    {
        GameObject* o = AllocObject();
        EXPECT_NE(o, nullptr) << "the pool is full";
        if (!o)
        {
            return nullptr;
        }
        crates.emplace_back();
        MakeCrateModel(&crates.back(), half, radius);
        RigidBody* b = &o->Body;
        EXPECT_EQ(SetCrateBody(b, &crates.back(), mass, at, pose), 1);
        b->Grip = 1.0f;
        b->StaticFriction = 0.6f;
        b->KineticFriction = 0.5f;
        JoinScene(o);
        return b;
    }

    RigidBody* AddBody(const std::vector<CollisionSphere>& spheres, float mass,
                       const Matrix& inertia, const Vector& at, const Matrix& pose)
    {
        GameObject* o = AddObject(spheres, mass, inertia, at, pose);
        return o ? &o->Body : nullptr;
    }

    RigidBody* AddSphere(float radius, float mass, const Vector& at)
    {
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
        const float side = mass * (4.0f * s * s + 4.0f * r * r) / 12.0f;
        Matrix inertia = {{side, 0, 0}, {0, 2.0f * side, 0}, {0, 0, side}};
        return AddBody({{{-s, 0, -s}, r}, {{s, 0, -s}, r}, {{s, 0, s}, r}, {{-s, 0, s}, r}}, mass,
                       inertia, at, pose);
    }

    static GameObject* ObjectOf(const RigidBody* b)
    {
        for (GameObject* o = ObjectList.Head; o; o = o->NextObject)
        {
            if (&o->Body == b)
            {
                return o;
            }
        }
        ADD_FAILURE() << "not the body of an active object";
        return nullptr;
    }

    // The object control pass put it to sleep: it is not integrated until another body wakes it.
    static bool Asleep(const GameObject* o)
    {
        return o && o->Body.Sleeping && !o->AiHandler && o->MoveHandler == SleepingBodyMove;
    }
    static bool Asleep(const RigidBody* b)
    {
        return Asleep(ObjectOf(b));
    }

    // Physics steps as the race runs them: the object control pass, then the collision and move
    // passes.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            ProcessObjectAi();
            ProcessObjectMoves();
            RaceTime += STEP_MS;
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

    SavedGlobals saved;
    std::deque<CrateModel> crates; // the hull crates' models, outliving their objects
};
