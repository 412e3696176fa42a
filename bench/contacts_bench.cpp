// Timings of one body's contact resolution (the per-body system of normal impulses, friction
// included) with 1, 4, 16 and 32 contacts, of building its system alone, and of the
// sphere-against-sphere test.
#include "physics/contact_resolution.h"
#include "physics/contacts.h"
#include "physics/rigid_body.h"
#include "race/race_clock.h"
#include "shell/log.h"

#include <benchmark/benchmark.h>

namespace
{
// Times work on bodies made by hand, with no object list or loaded world behind them. MakeBody
// gives each case the same body, and AddContacts hangs a regular set of floor contacts on it from
// the shared contact pools. The resolving case makes its contacts anew off the clock before each
// round, while the system case makes them once and builds from them again and again.
RigidBody MakeBody()
{
    RigidBody b = {};
    InitBody(&b);
    SetPointMass(&b, 3.0f);
    b.Grip = 1.0f;
    Matrix inertia = {{300, 0, 0}, {0, 500, 0}, {0, 0, 700}};
    SetBodyInertia(&b, &inertia);
    Matrix identity;
    SetIdentityMatrix(&identity);
    Vector at = {0, -100, 0};
    PlaceBody(&b, &at, &identity);
    return b;
}

// Contacts spread over a grid 40 apart, all pressing into a floor.
void AddContacts(RigidBody* b, int count)
{
    // The body's list and count are cleared along with the pools, or the list would still point at
    // entries that are about to be handed out again.
    ResetContactPools();
    b->Contacts = nullptr;
    b->ContactCount = 0;
    for (int i = 0; i < count; ++i)
    {
        BodyContact* c = NewBodyContact(b);
        *c = {};
        c->Body = b;
        c->Other = &WorldBody;
        // Six contacts to a row along x, then a new row in z: i = 7 gives x = -60, z = -60, and i
        // = 31 gives x = -60, z = 100.
        c->Point = {40.0f * (i % 6) - 100.0f, 10.0f, 40.0f * (i / 6) - 100.0f};
        c->WorldPoint = AddVectors(b->Position, c->Point);
        c->RelativeVelocity = {30.0f, 50.0f + i, 0.0f};
        c->ContactPlane = {0, -1, 0, 0};
        c->Depth = -0.1f * i;
        c->StaticFriction = 0.5f;
        c->KineticFriction = 0.4f;
        AddBodyContact(b, c);
    }
}

void BM_ResolveBodyContacts(benchmark::State& state)
{
    LogFileName = nullptr;
    FrameTime = 0.008f;
    RigidBody b = MakeBody();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        AddContacts(&b, count);
        b.Impulse = b.AngularImpulse = {0, 0, 0};
        state.ResumeTiming();
        ResolveBodyContacts(&b);
        benchmark::DoNotOptimize(b.Impulse);
    }
}
BENCHMARK(BM_ResolveBodyContacts)->Arg(1)->Arg(4)->Arg(16)->Arg(32);

// The system alone: every matrix entry and right-hand side of one body's contacts.
void BM_BuildContactSystem(benchmark::State& state)
{
    RigidBody b = MakeBody();
    AddContacts(&b, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        BuildContactSystem(&b, &ContactSystem.Matrix, &ContactSystem.RightHand);
        benchmark::DoNotOptimize(ContactSystem.Matrix.m[0][0]);
    }
}
BENCHMARK(BM_BuildContactSystem)->Arg(16)->Arg(32);

void BM_CollideSpheres(benchmark::State& state)
{
    // Radii of 20 and centres 30 apart make the pair overlap by 10, and equal previous and current
    // spheres mean neither moves.
    RigidBody a = MakeBody(), b = MakeBody();
    CollisionSphere model = {{0, 0, 0}, 20.0f};
    CollisionSphere worldA[2] = {{{0, 0, 0}, 20.0f}, {{0, 0, 0}, 20.0f}};
    CollisionSphere worldB[2] = {{{30, 0, 0}, 20.0f}, {{30, 0, 0}, 20.0f}};
    a.Skin.ModelSpheres = b.Skin.ModelSpheres = &model;
    a.Skin.WorldSpheres = &worldA[0];
    a.Skin.PrevWorldSpheres = &worldA[1];
    b.Skin.WorldSpheres = &worldB[0];
    b.Skin.PrevWorldSpheres = &worldB[1];
    a.Skin.SphereCount = b.Skin.SphereCount = 1;
    for (auto _ : state)
    {
        // This reset is on the clock, so it is part of the time shown.
        ResetContactPools();
        a.Contacts = b.Contacts = nullptr;
        a.ContactCount = b.ContactCount = 0;
        benchmark::DoNotOptimize(CollideSpheres(&a, &b));
    }
}
BENCHMARK(BM_CollideSpheres);
} // namespace
