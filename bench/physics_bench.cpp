// The object passes over a builder arena against Bullet on the same scenes, like for like: balls
// as spheres and crates as boxes on both sides (our crates are hull bodies of the same size), one
// mass, friction 0.6 and no bounce, sleep after 0.2 s below 30 units a second and 1 radian a
// second, gravity 2200 and fixed 8 ms steps for ten seconds, so that the settled state is timed
// too. Bullet runs at 4 and at 10 solver iterations. Each case times the median of three runs and
// prints, beside the time per step, what a player would see: bodies still awake at the end, the
// deepest any body went into the floor, the height a stack keeps, the largest energy gain of one
// step and the bodies lost through the floor or out of the pit (a ball rolling off the floor's
// edge counts for neither).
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Puts the same scenes through our object passes and through Bullet and prints a row of results
// for each. Placements gives both sides the same starting points; RunOurs and RunBullet each build
// a world, step it with only the stepping on the clock, and fill a RunResult with the same
// measures. Repeat runs either of them several times for a median time, and Cases lists the
// combinations. Our side lives in global state (objects, world collision, force fields), so its
// runs must follow one another, and each empties that state when it ends.
constexpr float STEP = 0.008f;
constexpr int STEPS = 1250; // ten seconds
constexpr int RUNS = 3;
// Half the side of the square floor, which spans -3000 to 3000 in x and z.
constexpr float ARENA = 3000.0f;
// Half the inner width of the pit. A layer's outermost crate reaches 280 + 4 + 40 = 324, which
// leaves 76 to the wall.
constexpr float PIT = 400.0f;
constexpr float BALL_RADIUS = 25.0f;
const Vector CRATE_HALF = {40.0f, 20.0f, 40.0f};
constexpr float CRATE_SPHERE = 12.0f;
constexpr float FRICTION = 0.6f;
constexpr int STACK_HEIGHT = 5;

enum Scene
{
    SCENE_DROP,    // scattered above the floor, left to fall asleep
    SCENE_CLUSTER, // close together and never sleeping
    SCENE_PIT,     // dropped in layers into a walled pit
    SCENE_STACK,   // stacks of five crates
};
enum Shape
{
    SHAPE_BALL,
    SHAPE_CRATE,
};
// Indexed by the Scene and Shape values, so the order here must follow the enums.
const char* const SCENE_NAMES[] = {"drop", "cluster", "pit", "stack"};
const char* const SHAPE_NAMES[] = {"balls", "crates"};

// What one run gives, the same on both sides.
struct RunResult
{
    double SecondsPerStep;
    int Awake;
    float Deepest;     // into the floor, the most over the run
    float StackHeight; // the stacks' mean top height over their height touching, at the end
    // Never below 0: a run that loses energy at every step gives 0.
    double Gain;       // the largest one-step energy gain over the starting energy
    int Lost;
};

float HalfHeight(Shape shape)
{
    return shape == SHAPE_BALL ? BALL_RADIUS : CRATE_HALF.y;
}

// Where the bodies start, y up from the floor (our y points down; each side turns it its way).
std::vector<Vector> Placements(Scene scene, Shape shape, int n)
{
    // Seeded anew on each call, so both engines and all repeats start from the same places. The
    // braces below are evaluated left to right, which fixes the order of the draws as well.
    SeedRandom(77);
    std::vector<Vector> at;
    const float h = HalfHeight(shape);
    for (int k = 0; k < n; ++k)
    {
        switch (scene)
        {
        case SCENE_DROP:
            at.push_back({float(Random() % 5000 - 2500), 100.0f + float(Random() % 400),
                          float(Random() % 5000 - 2500)});
            break;
        case SCENE_CLUSTER:
            // Rows of 20, 120 apart: k = 45 stands at x = -600, z = -660. Side by side, crates are
            // 40 apart and balls 70.
            at.push_back({float(k % 20) * 120.0f - 1200.0f, h + 20.0f + float(Random() % 30),
                          float(k / 20) * 120.0f - 900.0f});
            break;
        case SCENE_PIT:
            // Layers of 5 by 5, each body shifted a little so that the columns are not exact. k =
            // 37 is in the second layer at x = 0, z = 0 before the shift; for balls that layer's
            // height is 25 + 5 + 60 = 90.
            at.push_back({float(k % 5) * 140.0f - 280.0f + float(Random() % 9) - 4.0f,
                          h + 5.0f + float(k / 25) * (2.0f * h + 10.0f),
                          float((k / 5) % 5) * 140.0f - 280.0f + float(Random() % 9) - 4.0f});
            break;
        case SCENE_STACK:
        {
            // Each body starts 5 clear of the one below, and the lowest 5 clear of the floor. k =
            // 37 is level 2 of stack 7: x = 625 and, for a crate, height 25 + 2 * 45 = 115.
            const int stack = k / STACK_HEIGHT, level = k % STACK_HEIGHT;
            at.push_back({float(stack % 10) * 250.0f - 1125.0f, h + 5.0f + level * (2.0f * h + 5.0f),
                          float(stack / 10) * 250.0f - 1125.0f});
            break;
        }
        }
    }
    return at;
}

// Over the floor: a ball that rolls off its edge is not lost through it.
bool OverFloor(float x, float z)
{
    return std::fabs(x) < ARENA && std::fabs(z) < ARENA;
}

// Judged by the body's centre, with up positive above the floor, so our side must pass its y
// negated.
bool Lost(Scene scene, float x, float up, float z)
{
    return (up < 0.0f && OverFloor(x, z)) ||
           (scene == SCENE_PIT && (std::fabs(x) > PIT || std::fabs(z) > PIT));
}

// Kinetic, turning and height energy of one body, y up.
double BodyEnergy(float mass, const float v[3], const float w[3], const float iw[3], float up)
{
    // iw is the inertia times the spin w, in the same axes as w. Height counts from the floor, so
    // a body below it has negative height energy.
    return 0.5 * mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) +
           0.5 * (w[0] * iw[0] + w[1] * iw[1] + w[2] * iw[2]) + mass * GravityStrength * up;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes a copy, so the caller's order is kept. With three values it returns the second smallest;
// the list must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Our side.

void LoadOurArena(Scene scene)
{
    std::vector<CollisionPoly> polys;
    // y points down on our side, so the floor's upward normal is -1 in y.
    Vector up = {0, -1, 0};
    Vector floor[4] = {{-ARENA, 0, -ARENA}, {ARENA, 0, -ARENA}, {ARENA, 0, ARENA}, {-ARENA, 0, ARENA}};
    CollisionPoly p;
    MakeFacingCollisionPoly(floor, 4, &up, 0, 0, &p);
    polys.push_back(p);
    if (scene == SCENE_PIT)
    {
        // The walls have to be added before the grid is laid out, since both the grid and the file
        // are made from this list.
        AddSquareWalls(PIT, 2000.0f, 0, &polys);
    }
    CollisionGridLayout grid = LayOutCollisionGrid(polys, COLLISION_GRID_CELL_SIZE,
                                                   COLLISION_GRID_REACH);
    std::vector<uint8_t> bytes = EncodeCollisionFile(polys, &grid);
    ReadWorldCollision(bytes.data(), bytes.size());
}

CrateModel* OurCrate()
{
    // One model for all crates, made on first use and kept for the whole program, as later runs
    // use it again.
    static CrateModel model;
    static bool made = false;
    if (!made)
    {
        MakeCrateModel(&model, CRATE_HALF, CRATE_SPHERE);
        made = true;
    }
    return &model;
}

GameObject* AddOurBody(Shape shape, const Vector& at, bool settles)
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
        // On the heap because the skin keeps the pointer after this function returns.
        auto* sphere = static_cast<CollisionSphere*>(std::malloc(sizeof(CollisionSphere)));
        *sphere = {{0, 0, 0}, BALL_RADIUS};
        b->Skin.ModelSpheres = sphere;
        b->Skin.SphereCount = 1;
        SetSkinBounds(&b->Skin);
        CopyCollisionSkin(&b->Skin);
        // A solid ball's inertia, two fifths of mass times radius squared: 0.4 * 1 * 625 = 250
        // about each axis.
        const float i = 0.4f * mass * BALL_RADIUS * BALL_RADIUS;
        Matrix inertia = {{i, 0, 0}, {0, i, 0}, {0, 0, i}};
        SetBodyInertia(b, &inertia);
        PlaceBody(b, &at, &identity);
    }
    else
    {
        SetCrateBody(b, OurCrate(), mass, at, identity);
    }
    // Set after both branches, so that balls and crates end with the same grip and friction
    // whatever their own set-up wrote.
    b->Grip = 1.0f;
    b->StaticFriction = FRICTION;
    b->KineticFriction = FRICTION;
    o->CollisionKind = COLLISION_KIND_BODY;
    o->Flags = OBJECT_FLAG_AI;
    // The cluster takes the handler that does not settle, to match the switched-off deactivation
    // on Bullet's side.
    o->AiHandler = settles ? SettlingBodyAi : BodyAi;
    o->MoveHandler = BodyMove;
    MoveObjectToListHead(o);
    // Needs the body's final position, so it comes after the placing above.
    UpdateObjectGridCells(o);
    return o;
}

double OurEnergy(const std::vector<GameObject*>& bodies)
{
    double sum = 0.0;
    for (const GameObject* o : bodies)
    {
        const RigidBody& b = o->Body;
        Matrix world;
        // The inertia is kept in the body's own axes and the spin is in world axes, so the inertia
        // is turned into the world first.
        RotateInertia(&b.Inertia, &b.Rotation, &world);
        Vector iw;
        MulMatrixVector(&world, &b.AngularVelocity, &iw);
        // Passing the address of x as an array relies on x, y and z lying one after another in
        // Vector.
        sum += BodyEnergy(b.Mass, &b.Velocity.x, &b.AngularVelocity.x, &iw.x, -b.Position.y);
    }
    return sum;
}

// How far the body's lowest sphere goes below the floor.
float OurDepth(const RigidBody& b)
{
    // Starting from 0 makes a body clear of the floor count as 0. With y down, a ball's lowest
    // point is centre plus radius: a centre at -24 gives -24 + 25 = 1 below the floor.
    float deepest = 0.0f;
    for (int i = 0; i < b.Skin.SphereCount; ++i)
    {
        const CollisionSphere& s = b.Skin.WorldSpheres[i];
        deepest = std::max(deepest, s.Centre.y + s.Radius);
    }
    return deepest;
}

RunResult RunOurs(Scene scene, Shape shape, int n)
{
    LogFileName = nullptr;
    FrameTime = STEP;
    const float e = LEVEL_FIELD_EXTENT;
    const float all[6] = {-e, e, -e, e, -e, e};
    const Vector half = {e, e, e}, zero = {0, 0, 0};
    Matrix identity;
    SetIdentityMatrix(&identity);
    InitForceFields();
    GravityDirection = {0.0f, 1.0f, 0.0f};
    GravityField = AddLinearField(-1, 0, &zero, &identity, all, &half, &GravityDirection,
                                  GravityStrength, 0.0f, FIELD_MODE_BY_MASS);
    LoadOurArena(scene);
    InitObjects();
    std::vector<GameObject*> bodies;
    for (const Vector& at : Placements(scene, shape, n))
    {
        // Placements measures height upwards, so y changes sign here.
        const Vector ours = {at.x, -at.y, at.z};
        bodies.push_back(AddOurBody(shape, ours, scene != SCENE_CLUSTER));
    }
    ContactLog = {};
    RunResult r = {};
    // Taken before the first step, with all bodies at rest above the floor, so it is pure height
    // energy and above zero, as the division below needs.
    const double start = OurEnergy(bodies);
    double before = start, seconds = 0.0;
    for (int s = 0; s < STEPS; ++s)
    {
        // Only the two passes are timed; the energy and depth measurements below stay off the
        // clock.
        auto t = std::chrono::steady_clock::now();
        ProcessObjectAi();
        ProcessObjectMoves();
        seconds += Seconds(t);
        const double now = OurEnergy(bodies);
        // One step's rise as a share of the starting energy: a rise of 220 on a start of 220000 is
        // 0.001, printed as 0.1 %.
        r.Gain = std::max(r.Gain, (now - before) / start);
        before = now;
        for (const GameObject* o : bodies)
        {
            // Off the edge there is no floor to sink into, and a falling ball would otherwise give
            // a huge depth.
            if (OverFloor(o->Body.Position.x, o->Body.Position.z))
            {
                r.Deepest = std::max(r.Deepest, OurDepth(o->Body));
            }
        }
    }
    r.SecondsPerStep = seconds / STEPS;
    float heights = 0.0f;
    for (size_t k = 0; k < bodies.size(); ++k)
    {
        const RigidBody& b = bodies[k]->Body;
        r.Awake += !b.Sleeping;
        r.Lost += Lost(scene, b.Position.x, -b.Position.y, b.Position.z);
        // The last of each five bodies is the top of its stack. This is summed for every scene,
        // but PrintRow shows it for the stacks alone.
        if (k % STACK_HEIGHT == STACK_HEIGHT - 1)
        {
            heights += -b.Position.y;
        }
    }
    // The height of the top centre when five bodies touch, nine half heights: 180 for crates. A
    // stack that stands gives about 1 and a fallen one much less.
    const float touching = HalfHeight(shape) * (2.0f * STACK_HEIGHT - 1.0f);
    r.StackHeight = heights / float(bodies.size() / STACK_HEIGHT) / touching;
    // Leaves the global state empty for the next run, which builds its own arena, objects and
    // gravity.
    FreeObjectPool();
    FreeWorldCollision();
    InitForceFields();
    return r;
}

#ifdef ZORVIC_BENCH_BULLET
// Bullet's side, y up.
RunResult RunBullet(Scene scene, Shape shape, int n, int iterations)
{
    // A global of Bullet's, not a setting of the world, so it holds for every body made here.
    gDeactivationTime = BODY_SLEEP_TIME;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world refers to the four objects above, so they are declared first and destroyed after
    // it.
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -GravityStrength, 0));
    world.getSolverInfo().m_numIterations = iterations;
    // The floor and the pit's walls as static boxes, Bullet's sturdiest: on a floor of two large
    // triangles it lost dropped boxes through it.
    btBoxShape floorShape(btVector3(ARENA, 50.0f, ARENA));
    // The walls are 100 thick and centred 450 out, so their inner faces stand at 400 as on our
    // side. Their half length of 450 closes the corners.
    btBoxShape wallShape(btVector3(PIT + 50.0f, 1000.0f, 50.0f));
    std::vector<std::unique_ptr<btDefaultMotionState>> fixedStates;
    std::vector<std::unique_ptr<btRigidBody>> fixed;
    auto addFixed = [&](btCollisionShape* shapeOf, const btVector3& at, float turn)
    {
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        t.setRotation(btQuaternion(btVector3(0, 1, 0), turn));
        fixedStates.push_back(std::make_unique<btDefaultMotionState>(t));
        // Mass 0 is what makes a Bullet body static.
        fixed.push_back(std::make_unique<btRigidBody>(0.0f, fixedStates.back().get(), shapeOf));
        // Bullet multiplies the frictions of the two bodies in a contact, so 1.0 here leaves a
        // moving body's 0.6 as it is against floor and walls.
        fixed.back()->setFriction(1.0f);
        fixed.back()->setRestitution(0.0f);
        world.addRigidBody(fixed.back().get());
    };
    // Centred 50 down with a half height of 50, which puts the floor's top at 0.
    addFixed(&floorShape, btVector3(0, -50.0f, 0), 0.0f);
    if (scene == SCENE_PIT)
    {
        // The same wall shape serves all four sides; q is a quarter turn, for the two that face
        // along x.
        const float d = PIT + 50.0f, q = 1.5707963f;
        addFixed(&wallShape, btVector3(0, 1000.0f, d), 0.0f);
        addFixed(&wallShape, btVector3(0, 1000.0f, -d), 0.0f);
        addFixed(&wallShape, btVector3(d, 1000.0f, 0), q);
        addFixed(&wallShape, btVector3(-d, 1000.0f, 0), q);
    }
    btSphereShape ball(BALL_RADIUS);
    btBoxShape box(btVector3(CRATE_HALF.x, CRATE_HALF.y, CRATE_HALF.z));
    btCollisionShape* chosen = shape == SHAPE_BALL ? static_cast<btCollisionShape*>(&ball) : &box;
    btVector3 inertia;
    chosen->calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (const Vector& at : Placements(scene, shape, n))
    {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(at.x, at.y, at.z));
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        bodies.push_back(
            std::make_unique<btRigidBody>(1.0f, states.back().get(), chosen, inertia));
        btRigidBody* b = bodies.back().get();
        b->setFriction(FRICTION);
        b->setRestitution(0.0f);
        b->setSleepingThresholds(BODY_REST_SPEED, BODY_REST_SPIN);
        if (scene == SCENE_CLUSTER)
        {
            // Keeps the cluster awake to the end, so its awake count is the full number of bodies.
            b->setActivationState(DISABLE_DEACTIVATION);
        }
        world.addRigidBody(b);
    }
    auto energy = [&]
    {
        double sum = 0.0;
        for (auto& b : bodies)
        {
            const btVector3 v = b->getLinearVelocity(), w = b->getAngularVelocity();
            const btMatrix3x3& basis = b->getWorldTransform().getBasis();
            // Bullet gives the inertia as three values along the body's own axes. The spin is
            // turned into those axes, multiplied, and turned back; for a rotation the transpose is
            // the inverse.
            const btVector3 local = basis.transpose() * w;
            const btVector3 li = b->getLocalInertia();
            const btVector3 iw = basis * btVector3(local.x() * li.x(), local.y() * li.y(),
                                                   local.z() * li.z());
            const float vv[3] = {float(v.x()), float(v.y()), float(v.z())};
            const float ww[3] = {float(w.x()), float(w.y()), float(w.z())};
            const float ii[3] = {float(iw.x()), float(iw.y()), float(iw.z())};
            sum += BodyEnergy(1.0f, vv, ww, ii, float(b->getWorldTransform().getOrigin().y()));
        }
        return sum;
    };
    RunResult r = {};
    const double start = energy();
    double before = start, seconds = 0.0;
    for (int s = 0; s < STEPS; ++s)
    {
        auto t = std::chrono::steady_clock::now();
        // With 0 as the substep limit Bullet takes exactly one step of the given length, instead
        // of saving up time and interpolating.
        world.stepSimulation(STEP, 0, STEP);
        seconds += Seconds(t);
        const double now = energy();
        r.Gain = std::max(r.Gain, (now - before) / start);
        before = now;
        for (auto& b : bodies)
        {
            btVector3 low, high;
            b->getAabb(low, high);
            const btVector3& p = b->getWorldTransform().getOrigin();
            if (OverFloor(float(p.x()), float(p.z())))
            {
                // The bottom of the bounding box, negated: a box reaching down to -3 is 3 deep,
                // and one above the floor gives a negative value that the maximum drops.
                r.Deepest = std::max(r.Deepest, float(-low.y()));
            }
        }
    }
    r.SecondsPerStep = seconds / STEPS;
    float heights = 0.0f;
    for (size_t k = 0; k < bodies.size(); ++k)
    {
        const btVector3 p = bodies[k]->getWorldTransform().getOrigin();
        r.Awake += bodies[k]->isActive();
        r.Lost += Lost(scene, float(p.x()), float(p.y()), float(p.z()));
        if (k % STACK_HEIGHT == STACK_HEIGHT - 1)
        {
            heights += float(p.y());
        }
    }
    const float touching = HalfHeight(shape) * (2.0f * STACK_HEIGHT - 1.0f);
    r.StackHeight = heights / float(bodies.size() / STACK_HEIGHT) / touching;
    // The bodies were declared after the world and so are destroyed before it. They are taken out
    // first, or the world would be left holding dead pointers.
    for (auto& b : bodies)
    {
        world.removeRigidBody(b.get());
    }
    for (auto& b : fixed)
    {
        world.removeRigidBody(b.get());
    }
    return r;
}
#endif

// Three runs; the median time with the first run's quality (each side is deterministic).
template <typename Run> RunResult Repeat(Run run)
{
    std::vector<double> times;
    RunResult first = {};
    for (int k = 0; k < RUNS; ++k)
    {
        RunResult r = run();
        // Keeps the first run's measures; its own time is replaced by the median below.
        first = k == 0 ? r : first;
        times.push_back(r.SecondsPerStep);
    }
    first.SecondsPerStep = Median(times);
    return first;
}

void PrintRow(const char* engine, Scene scene, Shape shape, int n, const RunResult& r)
{
    printf("%-8s %-6s %4d  %-10s %9.1f us/step  awake %4d  deepest %7.2f  stack %6.3f  gain "
           "%8.4f %%  lost %3d\n",
           SCENE_NAMES[scene], SHAPE_NAMES[shape], n, engine, r.SecondsPerStep * 1e6, r.Awake,
           r.Deepest, scene == SCENE_STACK ? r.StackHeight : 0.0f, 100.0 * r.Gain, r.Lost);
}

void BM_ObjectPasses(benchmark::State& state)
{
    const Scene scene = Scene(state.range(0));
    const Shape shape = Shape(state.range(1));
    const int n = int(state.range(2));
    for (auto _ : state)
    {
        // Each call inside builds and clears a complete world, so nothing carries over from one
        // repeat to the next.
        const RunResult ours = Repeat([&] { return RunOurs(scene, shape, n); });
        PrintRow("ours", scene, shape, n, ours);
        state.counters["us_step"] = ours.SecondsPerStep * 1e6;
        state.counters["awake"] = ours.Awake;
        state.counters["lost"] = ours.Lost;
#ifdef ZORVIC_BENCH_BULLET
        for (int iterations : {4, 10})
        {
            const RunResult bullet =
                Repeat([&] { return RunBullet(scene, shape, n, iterations); });
            char name[24];
            snprintf(name, sizeof(name), "bullet %d", iterations);
            PrintRow(name, scene, shape, n, bullet);
            snprintf(name, sizeof(name), "ratio_%d", iterations);
            // Our time over Bullet's, so below 1 means ours is faster: 50 against 100 microseconds
            // gives 0.5.
            state.counters[name] = ours.SecondsPerStep / bullet.SecondsPerStep;
        }
#endif
    }
}

// Twelve cases from three scenes, two shapes and two sizes, then two of stacked crates. The sizes
// of the stack cases must be multiples of five, or the last stack would have no top to measure.
void Cases(benchmark::internal::Benchmark* b)
{
    for (int scene : {SCENE_DROP, SCENE_CLUSTER, SCENE_PIT})
    {
        for (int shape : {SHAPE_BALL, SHAPE_CRATE})
        {
            for (int n : {100, 300})
            {
                b->Args({scene, shape, n});
            }
        }
    }
    for (int n : {100, 300})
    {
        b->Args({SCENE_STACK, SHAPE_CRATE, n});
    }
}
// One iteration is enough because the repeats are made inside. The benchmark's own time therefore
// covers set-up, measuring and both engines; the time per step is in the counters and the printed
// rows.
BENCHMARK(BM_ObjectPasses)->Apply(Cases)->ArgNames({"scene", "shape", "n"})->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
