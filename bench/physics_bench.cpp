// The object passes over a builder arena, against Bullet on the same scenes: N balls or
// hull crates scattered and dropped onto a floor, clustered so nothing sleeps, and piled
// in a walled pit. Each case prints our time per step and per body-step, the contacts a step,
// the discarded solutions, and the ratio of our time per body-step to Bullet's (car-sized boxes
// on the same two-triangle floor, fixed 8 ms steps).
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/contacts.h"
#include "physics/force_fields.h"
#include "physics/object_control.h"
#include "physics/object_moves.h"
#include "physics/rigid_body.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "tests/support/hull_crate.h"
#include "tests/support/square_walls.h"
#include "tools/databuild/collision_files.h"

#include <benchmark/benchmark.h>

#ifdef ZORVIC_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr float STEP = 0.008f;
constexpr int STEPS = 250;

enum Scene
{
    SCENE_DROP,    // scattered above the floor, left to fall asleep
    SCENE_CLUSTER, // close together and never sleeping
    SCENE_PIT,     // stacked in a walled pit
};
enum Shape
{
    SHAPE_BALL,
    SHAPE_CRATE,
};

const float ARENA = 3000.0f;
const float PIT = 400.0f;

void LoadArena(Scene scene)
{
    std::vector<CollisionPoly> polys;
    Vector up = {0, -1, 0};
    Vector floor[4] = {{-ARENA, 0, -ARENA}, {ARENA, 0, -ARENA}, {ARENA, 0, ARENA}, {-ARENA, 0, ARENA}};
    CollisionPoly p;
    MakeFacingCollisionPoly(floor, 4, &up, 0, 0, &p);
    polys.push_back(p);
    if (scene == SCENE_PIT)
    {
        AddSquareWalls(PIT, 2000.0f, 0, &polys);
    }
    CollisionGridLayout grid = LayOutCollisionGrid(polys, COLLISION_GRID_CELL_SIZE,
                                                   COLLISION_GRID_REACH);
    std::vector<uint8_t> bytes = EncodeCollisionFile(polys, &grid);
    ReadWorldCollision(bytes.data(), bytes.size());
}

// The crates' model: a box hull with its corner spheres, 80 x 40 x 80 like Bullet's boxes.
CrateModel* CrateOfTheBench()
{
    static CrateModel model;
    static bool made = false;
    if (!made)
    {
        MakeCrateModel(&model, {40.0f, 20.0f, 40.0f}, 12.0f);
        made = true;
    }
    return &model;
}

GameObject* AddBody(Shape shape, const Vector& at, bool settles)
{
    GameObject* o = AllocObject();
    RigidBody* b = &o->Body;
    const float mass = 1.0f;
    Matrix identity;
    SetIdentityMatrix(&identity);
    if (shape == SHAPE_BALL)
    {
        InitBody(b);
        SetPointMass(b, mass);
        b->Shape = BODY_SHAPE_SPHERE;
        auto* sphere = static_cast<CollisionSphere*>(std::malloc(sizeof(CollisionSphere)));
        *sphere = {{0, 0, 0}, 25.0f};
        b->Skin.ModelSpheres = sphere;
        b->Skin.SphereCount = 1;
        SetSkinBounds(&b->Skin);
        CopyCollisionSkin(&b->Skin);
        const float i = 0.4f * mass * 25.0f * 25.0f;
        Matrix inertia = {{i, 0, 0}, {0, i, 0}, {0, 0, i}};
        SetBodyInertia(b, &inertia);
        PlaceBody(b, &at, &identity);
    }
    else
    {
        SetCrateBody(b, CrateOfTheBench(), mass, at, identity);
    }
    b->Grip = 1.0f;
    b->StaticFriction = 0.6f;
    b->KineticFriction = 0.5f;
    o->CollisionKind = COLLISION_KIND_BODY;
    o->Flags = OBJECT_FLAG_AI;
    o->AiHandler = settles ? SettlingBodyAi : BodyAi;
    o->MoveHandler = BodyMove;
    MoveObjectToListHead(o);
    UpdateObjectGridCells(o);
    return o;
}

std::vector<Vector> Placements(Scene scene, int n)
{
    SeedRandom(77);
    std::vector<Vector> at;
    for (int k = 0; k < n; ++k)
    {
        switch (scene)
        {
        case SCENE_DROP:
            at.push_back({float(Random() % 5000 - 2500), -100.0f - float(Random() % 400),
                          float(Random() % 5000 - 2500)});
            break;
        case SCENE_CLUSTER:
            at.push_back({float(k % 20) * 120.0f - 1200.0f, -40.0f - float(Random() % 30),
                          float(k / 20) * 120.0f - 900.0f});
            break;
        case SCENE_PIT:
            at.push_back({float(k % 5) * 130.0f - 260.0f, -60.0f - float(k / 25) * 70.0f,
                          float((k / 5) % 5) * 130.0f - 260.0f});
            break;
        }
    }
    return at;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

#ifdef ZORVIC_BENCH_BULLET
// Seconds for STEPS steps of the same scene in Bullet, with car-sized boxes.
double RunBullet(Scene scene, int n)
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -GravityStrength, 0));
    btTriangleMesh mesh;
    const float a = ARENA;
    mesh.addTriangle(btVector3(-a, 0, -a), btVector3(a, 0, -a), btVector3(a, 0, a));
    mesh.addTriangle(btVector3(-a, 0, -a), btVector3(a, 0, a), btVector3(-a, 0, a));
    if (scene == SCENE_PIT)
    {
        const float s = PIT, h = 2000.0f;
        const btVector3 c[4] = {{-s, 0, -s}, {s, 0, -s}, {s, 0, s}, {-s, 0, s}};
        for (int k = 0; k < 4; ++k)
        {
            btVector3 p0 = c[k], p1 = c[(k + 1) % 4];
            btVector3 up(0, h, 0);
            mesh.addTriangle(p0, p1, p1 + up);
            mesh.addTriangle(p0, p1 + up, p0 + up);
        }
    }
    btBvhTriangleMeshShape floor(&mesh, true);
    btDefaultMotionState floorState;
    btRigidBody floorBody(0.0f, &floorState, &floor);
    world.addRigidBody(&floorBody);
    btBoxShape box(btVector3(40, 20, 40));
    btVector3 inertia;
    box.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (const Vector& at : Placements(scene, n))
    {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(at.x, -at.y, at.z)); // our y points down
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        bodies.push_back(std::make_unique<btRigidBody>(1.0f, states.back().get(), &box, inertia));
        if (scene == SCENE_CLUSTER)
        {
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        }
        world.addRigidBody(bodies.back().get());
    }
    auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < STEPS; ++s)
    {
        world.stepSimulation(STEP, 0, STEP);
    }
    double seconds = Seconds(start);
    for (auto& b : bodies)
    {
        world.removeRigidBody(b.get());
    }
    world.removeRigidBody(&floorBody);
    return seconds;
}
#endif

void BM_ObjectPasses(benchmark::State& state)
{
    const Scene scene = Scene(state.range(0));
    const Shape shape = Shape(state.range(1));
    const int n = int(state.range(2));
    LogFileName = nullptr;
    FrameTime = STEP;
    const float e = LEVEL_FIELD_EXTENT;
    const float all[6] = {-e, e, -e, e, -e, e};
    const Vector half = {e, e, e}, zero = {0, 0, 0};
    Matrix identity;
    SetIdentityMatrix(&identity);
    double ours = 0.0;
    long contacts = 0, discards = 0;
    int steps = 0;
    for (auto _ : state)
    {
        InitForceFields();
        GravityDirection = {0.0f, 1.0f, 0.0f};
        AddLinearField(-1, 0, &zero, &identity, all, &half, &GravityDirection, GravityStrength,
                       0.0f, FIELD_MODE_BY_MASS);
        LoadArena(scene);
        InitObjects();
        for (const Vector& at : Placements(scene, n))
        {
            AddBody(shape, at, scene != SCENE_CLUSTER);
        }
        ContactLog = {};
        auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < STEPS; ++s)
        {
            ProcessObjectAi();
            ProcessObjectMoves();
            contacts += BodyContactPool.Used;
        }
        ours += Seconds(start);
        steps += STEPS;
        discards += ContactLog.DiscardedSolutions;
        FreeObjectPool();
        FreeWorldCollision();
        InitForceFields();
    }
    const double perStep = ours / steps;
    state.counters["us_step"] = perStep * 1e6;
    state.counters["us_body_step"] = perStep * 1e6 / n;
    state.counters["contacts_step"] = double(contacts) / steps;
    state.counters["discards"] = double(discards);
#ifdef ZORVIC_BENCH_BULLET
    const double bullet = RunBullet(scene, n) / STEPS;
    state.counters["bullet_us_body_step"] = bullet * 1e6 / n;
    state.counters["ratio"] = perStep / bullet;
#endif
}

void Cases(benchmark::internal::Benchmark* b)
{
    for (int scene : {SCENE_DROP, SCENE_CLUSTER, SCENE_PIT})
    {
        for (int shape : {SHAPE_BALL, SHAPE_CRATE})
        {
            for (int n : {1, 8, 32, 128, 300})
            {
                b->Args({scene, shape, n});
            }
        }
    }
}
BENCHMARK(BM_ObjectPasses)->Apply(Cases)->ArgNames({"scene", "shape", "n"})->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
