// Each built-in level drawn by the OpenGL device at 640x480 from its start position, as one
// camera pass of the race frame draws the world: culling, lighting, transforms, buckets, the
// sorted list and the environment layer, then presenting. Reported per level: frames a second
// (wall time, the driver rasterises on threads of its own), the world pass's own time on the
// processor (DrawWorld and the flushes), the whole process's processor time with the driver's
// threads, and the device's draw calls per frame. The same again from half a lap on, for the
// race loops.
//
// Run under Xvfb with Mesa's software driver, e.g.
//   LP_NUM_THREADS=4 xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench_world_drawing_bench
// The data builder writes the levels into a scratch folder first.
//
// The second benchmark draws the first level's start with 0 or 8 cars on it, as the race frame
// orders one camera view; car_ms is the processor time of the three car passes.
#include "bench/level_bench_device.h"
#include "cars/car.h"
#include "cars/car_info.h"
#include "cars/skid_marks.h"
#include "objects/objects.h"
#include "race/players.h"
#include "render/car_drawing.h"
#include "tests/support/level_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace
{
// Draws level state.range(0) from the view the chooser gives, or skips it when there is none.
void DrawWorldFrames(benchmark::State& state, bool (*choose)(int level, LevelView* view))
{
    const int level = static_cast<int>(state.range(0));
    state.SetLabel(LevelInfoTable[level].Directory);
    if (!OpenLevelBenchDevice(state, "Zorvic world benchmark"))
    {
        return;
    }
    RenderSettings.EnvFlag = 1;
    RenderSettings.MirrorFlag = 1;
    RenderSettings.LightFlag = 1;
    LevelView view;
    if (!LoadLevelScene(level, true))
    {
        state.SkipWithError("the level did not load");
    }
    else if (!choose(level, &view))
    {
        state.SkipWithError("no such view on this level");
    }
    else
    {
        DrawResetCallCounts();
        double worldSeconds = 0.0;
        // The driver's rasteriser threads too, which the wall time shares with other work.
        const std::clock_t processStart = std::clock();
        for (auto _ : state)
        {
            DrawBeginScene();
            UpdateLights();
            auto start = std::chrono::steady_clock::now();
            DrawLevelView(view, LEVEL_BENCH_WIDTH, LEVEL_BENCH_HEIGHT);
            worldSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            DrawEndScene();
            DrawPresent(0);
        }
        double frames = static_cast<double>(state.iterations());
        state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
        state.counters["world_ms"] = worldSeconds * 1000.0 / frames;
        state.counters["process_ms"] =
            static_cast<double>(std::clock() - processStart) * 1000.0 / CLOCKS_PER_SEC / frames;
        state.counters["draws"] = (DrawCallCount(DRAW_CALL_DRAW_PRIMITIVE) +
                                   DrawCallCount(DRAW_CALL_DRAW_INDEXED_PRIMITIVE)) /
                                  frames;
        state.counters["cubes"] = VisibleCubeCount;
    }
    FreeLevelScene();
    CloseLevelBenchDevice();
}

bool FromStart(int, LevelView* view)
{
    *view = StartView();
    return true;
}

void BM_WorldFromStart(benchmark::State& state)
{
    DrawWorldFrames(state, FromStart);
}
BENCHMARK(BM_WorldFromStart)
    ->DenseRange(0, BUILTIN_LEVEL_COUNT - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Half a lap on, where the start's walls no longer hide the place round the road.
void BM_WorldHalfLap(benchmark::State& state)
{
    DrawWorldFrames(state, HalfLapView);
}
BENCHMARK(BM_WorldHalfLap)
    ->DenseRange(0, BUILTIN_LEVEL_COUNT - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two by two ahead of the start view, each of the first eight car types once.
bool PlaceBenchCars(int count)
{
    if (!InitObjects())
    {
        return false;
    }
    InitPlayerTable();
    if (count > 0 && LoadAllCarInfo() != 1)
    {
        return false;
    }
    Matrix orientation;
    BuildRotationY(&orientation, -LevelSettings.StartRot);
    for (int i = 0; i < count; ++i)
    {
        Vector at = AddVectors(LevelSettings.StartPos,
                               ScaleVector(orientation.look, 150.0f + 160.0f * (i / 2)));
        at = AddVectors(at, ScaleVector(orientation.right, i % 2 ? 70.0f : -70.0f));
        at.y -= 20.0f;
        if (!CreatePlayer(PLAYER_TYPE_COMPUTER, CONTROL_METHOD_COMPUTER, i, &at, &orientation))
        {
            return false;
        }
    }
    UpdateCarPartMatrices();
    return true;
}

void FreeBenchCars()
{
    RemoveAllPlayers();
    FreeObjectPool();
    FreeCarInfoTable();
}

// One camera view in the race frame's order, less what the start of a race has none of.
double DrawViewWithCars(const LevelView& view)
{
    BeginLevelView(view, LEVEL_BENCH_WIDTH, LEVEL_BENCH_HEIGHT);
    DrawWorld();
    DrawInstances();
    auto start = std::chrono::steady_clock::now();
    DrawCars();
    double carSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FlushSemiPolys();
    FlushPolyBuckets();
    DrawSortedPolys();
    DrawSkidMarks();
    start = std::chrono::steady_clock::now();
    DrawCarShadows();
    DrawTranslucentCars();
    carSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FlushEnvBuckets();
    return carSeconds;
}

void BM_WorldWithCars(benchmark::State& state)
{
    const int cars = static_cast<int>(state.range(0));
    state.SetLabel(std::to_string(cars) + " cars");
    if (!OpenLevelBenchDevice(state, "Zorvic car drawing benchmark"))
    {
        return;
    }
    RenderSettings.EnvFlag = 1;
    RenderSettings.MirrorFlag = 1;
    RenderSettings.LightFlag = 1;
    RenderSettings.ShadowFlag = 1;
    RenderSettings.SkidFlag = 1;
    ResetSkidMarks();
    if (!LoadLevelScene(0, true) ||
        !LoadTextureMips("gfx\\shadow.bmp", TPAGE_SHADOW, 256, 256, 0, TextureReduction.effect, 1) ||
        !PlaceBenchCars(cars))
    {
        state.SkipWithError("the level or the cars did not load");
    }
    else
    {
        const LevelView view = StartView();
        DrawResetCallCounts();
        double carSeconds = 0.0;
        int drawn = 0;
        for (auto _ : state)
        {
            DrawBeginScene();
            UpdateLights();
            carSeconds += DrawViewWithCars(view);
            DrawEndScene();
            DrawPresent(0);
        }
        for (Player* p = ActivePlayerList; p; p = p->Next)
        {
            drawn += p->Car.Drawn != 0;
        }
        double frames = static_cast<double>(state.iterations());
        state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
        state.counters["car_ms"] = carSeconds * 1000.0 / frames;
        state.counters["cars_drawn"] = drawn;
        state.counters["draws"] = (DrawCallCount(DRAW_CALL_DRAW_PRIMITIVE) +
                                   DrawCallCount(DRAW_CALL_DRAW_INDEXED_PRIMITIVE)) /
                                  frames;
    }
    FreeBenchCars();
    FreeLevelScene();
    CloseLevelBenchDevice();
}
BENCHMARK(BM_WorldWithCars)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
