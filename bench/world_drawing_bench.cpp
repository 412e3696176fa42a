// Each built-in level drawn by the OpenGL device at 640x480 from its start position, as one
// camera pass of the race frame draws the world: culling, lighting, transforms, buckets, the
// sorted list and the environment layer, then presenting. Reported per level: frames a second
// (wall time, the driver rasterises on threads of its own), the world pass's own time on the
// processor (DrawWorld and the flushes) and the device's draw calls per frame.
//
// Run under Xvfb with Mesa's software driver, e.g.
//   LP_NUM_THREADS=4 xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench_world_drawing_bench
// The data builder writes the levels into a scratch folder first.
#include "bench/level_bench_device.h"
#include "tests/support/level_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
void BM_WorldFromStart(benchmark::State& state)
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
    if (!LoadLevelScene(level, true))
    {
        state.SkipWithError("the level did not load");
    }
    else
    {
        const LevelView view = StartView();
        DrawResetCallCounts();
        double worldSeconds = 0.0;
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
        state.counters["draws"] = (DrawCallCount(DRAW_CALL_DRAW_PRIMITIVE) +
                                   DrawCallCount(DRAW_CALL_DRAW_INDEXED_PRIMITIVE)) /
                                  frames;
        state.counters["cubes"] = VisibleCubeCount;
    }
    FreeLevelScene();
    CloseLevelBenchDevice();
}
BENCHMARK(BM_WorldFromStart)
    ->DenseRange(0, BUILTIN_LEVEL_COUNT - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
