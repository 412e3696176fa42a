// The level load of the largest built-in level (the biggest world file) on the OpenGL device,
// with the file cache warm: the world half (LoadLevel) and the race half (SetupLevelRace), each
// in milliseconds per load. The other half is undone outside the timing.
//
// Run under Xvfb with Mesa's software driver, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench_level_load_bench
// The data builder writes the levels into a scratch folder first.
#include "bench/level_bench_device.h"
#include "level/level_list.h"
#include "level/level_load.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace
{
int LargestLevel()
{
    int best = -1;
    uintmax_t bestSize = 0;
    for (int i = 0; i < BUILTIN_LEVEL_COUNT; ++i)
    {
        std::string dir = LevelInfoTable[i].Directory;
        std::error_code ec;
        uintmax_t size = std::filesystem::file_size(
            std::filesystem::path(LevelBenchDataRoot()) / "levels" / dir / (dir + ".w"), ec);
        if (!ec && size > bestSize)
        {
            best = i;
            bestSize = size;
        }
    }
    return best;
}

bool OpenDevice(benchmark::State& state)
{
    NoSound = 1;
    if (!OpenLevelBenchDevice(state, "Zorvic level load benchmark"))
    {
        return false;
    }
    CurrentGame.LevelIndex = LargestLevel();
    CurrentGame.WorldMeshOn = 1;
    CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
    state.SetLabel(CurrentGame.LevelIndex >= 0 ? LevelInfoTable[CurrentGame.LevelIndex].Directory
                                               : "none");
    // One load first, so the file cache is warm.
    if (CurrentGame.LevelIndex < 0 || !LoadLevel())
    {
        state.SkipWithError("the level did not load");
        return false;
    }
    return true;
}

void CloseDevice()
{
    if (CurrentGame.LoadState == LEVEL_LOAD_RACE)
    {
        EndLevelRace();
    }
    UnloadLevel();
    CloseLevelBenchDevice();
}

void BM_WorldHalf(benchmark::State& state)
{
    if (!OpenDevice(state))
    {
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        UnloadLevel();
        state.ResumeTiming();
        benchmark::DoNotOptimize(LoadLevel());
    }
    CloseDevice();
}

void BM_RaceHalf(benchmark::State& state)
{
    if (!OpenDevice(state))
    {
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(SetupLevelRace());
        state.PauseTiming();
        EndLevelRace();
        state.ResumeTiming();
    }
    CloseDevice();
}

BENCHMARK(BM_WorldHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RaceHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
