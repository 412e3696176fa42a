// Timings of one physics step's body work: the integration of a spinning sphere body and the
// force-field query of a body on a built-in level with many fields.
#include "maths/rotation.h"
#include "physics/force_fields.h"
#include "physics/rigid_body.h"
#include "race/race_clock.h"
#include "tools/databuild/field_files.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const Vector Zero = {0.0f, 0.0f, 0.0f};
const Matrix Identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

void BM_UpdateBody(benchmark::State& state)
{
    FrameTime = 0.008f;
    CollisionSphere model = {{0.0f, -20.0f, 0.0f}, 40.0f};
    RigidBody body{};
    InitBody(&body);
    SetPointMass(&body, 1.0f);
    Matrix inertia = {{100, 0, 0}, {0, 80, 0}, {0, 0, 60}};
    SetBodyInertia(&body, &inertia);
    body.Skin.ModelSpheres = &model;
    body.Skin.SphereCount = 1;
    SetSkinBounds(&body.Skin);
    CopyCollisionSkin(&body.Skin);
    PlaceBody(&body, &Zero, &Identity);
    body.AngularVelocity = {3.0f, -2.0f, 1.0f};
    for (auto _ : state)
    {
        Vector push = {0.0f, 17.6f, 0.0f};
        AddLinearImpulse(&body, &push);
        UpdateBody(&body, FrameTime);
        benchmark::DoNotOptimize(body.Position);
    }
    FreeCollisionSkin(&body.Skin);
}
BENCHMARK(BM_UpdateBody);

// Gravity, the level's own fields and the rest of the pool taken by object fields elsewhere: the
// query walks every active field.
void BM_ApplyForceFields(benchmark::State& state)
{
    FrameTime = 0.008f;
    InitForceFields();
    const float e = LEVEL_FIELD_EXTENT;
    const float all[6] = {-e, e, -e, e, -e, e};
    const Vector half = {e, e, e}, down = {0.0f, 1.0f, 0.0f};
    GravityField = AddLinearField(-1, 0, &Zero, &Identity, all, &half, &down, GravityStrength, 0.0f,
                                  FIELD_MODE_BY_MASS);
    std::vector<uint8_t> bytes = BuildLevelFieldFile(4);
    ReadForceFieldFile(bytes.data(), bytes.size());
    std::vector<Vector> far(static_cast<size_t>(state.range(0)), Vector{50000.0f, 0.0f, 0.0f});
    const float box[6] = {-100, 100, -100, 100, -100, 100};
    const Vector small = {100, 100, 100};
    for (Vector& at : far)
    {
        AddLinearField(3, 2, &at, &Identity, box, &small, &down, 500.0f, 0.0f, 0);
    }
    Vector position = {3587.0f, -700.0f, 8493.0f}, velocity = {1000.0f, 0.0f, 0.0f};
    Vector spin = {0.0f, 0.0f, 0.0f};
    Quaternion q = {0, 0, 0, 1};
    FieldTarget target = {1, 2, &position, &velocity, &spin, &Identity, &q, 1.5f};
    for (auto _ : state)
    {
        Vector impulse, angular;
        ApplyForceFields(&target, &impulse, &angular);
        benchmark::DoNotOptimize(impulse);
    }
    state.counters["fields"] = static_cast<double>(ForceFieldList.ActiveCount);
    InitForceFields();
}
BENCHMARK(BM_ApplyForceFields)->Arg(0)->Arg(100);
} // namespace
