// The car step: N built-in cars driving on a flat floor, nothing drawn. Reports microseconds per
// car-step (four wheels, body, contacts and forces, the collision and move passes included) and
// the wheel and body contacts each step makes.
#include "cars/car.h"
#include "cars/car_info.h"
#include "input/player_controls.h"
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/contacts.h"
#include "physics/force_fields.h"
#include "physics/object_control.h"
#include "physics/object_moves.h"
#include "platform/files.h"
#include "platform/random.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "tools/databuild/car_design.h"
#include "tools/databuild/collision_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr float ARENA = 100000.0f;

// The builder's car files in a folder of their own, read as the game reads them.
void LoadBuiltInCars()
{
    static std::string root;
    if (root.empty())
    {
        char pattern[] = "/tmp/zorvic_car_bench_XXXXXX";
        root = mkdtemp(pattern);
        for (const CarDesign& d : BuiltInCarDesigns())
        {
            for (const CarFile& f : CarFiles(d))
            {
                std::filesystem::path path = std::filesystem::path(root) / f.path;
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(f.bytes.data()),
                           static_cast<std::streamsize>(f.bytes.size()));
            }
        }
    }
    PlatformSetDataRoot(root.c_str());
    PlatformClearPathCache();
    LoadAllCarInfo();
    AddCentreOfMassOffsets();
    DeriveCarInfoFields();
}

void LoadFloor()
{
    Vector up = {0, -1, 0};
    Vector floor[4] = {{-ARENA, 0, -ARENA}, {ARENA, 0, -ARENA}, {ARENA, 0, ARENA}, {-ARENA, 0, ARENA}};
    CollisionPoly p;
    MakeFacingCollisionPoly(floor, 4, &up, 0, 0, &p);
    std::vector<CollisionPoly> polys = {p};
    CollisionGridLayout grid = LayOutCollisionGrid(polys, COLLISION_GRID_CELL_SIZE,
                                                   COLLISION_GRID_REACH);
    std::vector<uint8_t> bytes = EncodeCollisionFile(polys, &grid);
    ReadWorldCollision(bytes.data(), bytes.size());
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

// Cars in rows 300 apart, each of a built-in type in turn, on full throttle and a little lock.
void PlaceCars(int count)
{
    for (int i = 0; i < count; ++i)
    {
        const int32_t type = i % (BUILT_IN_CAR_TYPE_COUNT - 1); // not the hovering car
        const Vector at = {300.0f * (i % 20) - 3000.0f, -60.0f, 400.0f * (i / 20) - 3000.0f};
        const Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        Player* p = CreatePlayer(PLAYER_TYPE_COMPUTER, CONTROL_METHOD_NONE, type, &at, &m);
        if (p)
        {
            p->CarControl = nullptr;
            p->Car.EngineVoltage = 1.0f;
            p->Car.Steering = (i % 3 - 1) * 0.3f;
        }
    }
}

void Step()
{
    ProcessObjectAi();
    ProcessObjectMoves();
}

void BM_CarStep(benchmark::State& state)
{
    LogFileName = nullptr;
    FrameTime = 0.008f;
    CurrentGame.PlayMode = PLAY_MODE_SIMULATION;
    SeedRandom(1);
    InitForceFields();
    FreeWorldCollision();
    LoadFloor();
    AddGravity();
    LoadBuiltInCars();
    ObjectPool = nullptr;
    InitObjects();
    InitPlayerTable();
    const int count = static_cast<int>(state.range(0));
    PlaceCars(count);
    for (int i = 0; i < 100; ++i)
    {
        Step(); // onto their wheels and away
    }
    int64_t wheelContacts = 0, bodyContacts = 0, steps = 0;
    for (auto _ : state)
    {
        Step();
        wheelContacts += WheelContactPool.Used;
        bodyContacts += BodyContactPool.Used;
        ++steps;
    }
    // Shown as the time of one car's step.
    state.counters["car_step"] = benchmark::Counter(
        static_cast<double>(steps) * PlayerCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["wheel_contacts_per_step"] = static_cast<double>(wheelContacts) / steps;
    state.counters["body_contacts_per_step"] = static_cast<double>(bodyContacts) / steps;
    state.counters["cars"] = PlayerCount;
    RemoveAllPlayers();
    FreeObjectPool();
    FreeCarInfoTable();
    FreeWorldCollision();
    InitForceFields();
}
BENCHMARK(BM_CarStep)->Arg(1)->Arg(50)->Arg(300)->Unit(benchmark::kMicrosecond);
} // namespace
