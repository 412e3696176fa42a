// The level load of the largest built-in level (the biggest world file) on the OpenGL device,
// with the file cache warm: the world half (LoadLevel) and the race half (SetupLevelRace), each
// in milliseconds per load. The other half is undone outside the timing.
//
// Run under Xvfb with Mesa's software driver, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench_level_load_bench
// The data builder writes the levels into a scratch folder first.
#include "level/level_list.h"
#include "level/level_load.h"
#include "platform/draw_device.h"
#include "platform/files.h"
#include "platform/window.h"
#include "render/display_device.h"
#include "render/texture_pages.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "tools/databuild/data_builder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

const std::string& DataRoot()
{
    static std::string root = []
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zorvic-load-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
        {
            return std::string();
        }
        for (int i = 0; i < DataBuildStepCount; ++i)
        {
            if (!DataBuildSteps[i].build(pattern))
            {
                return std::string();
            }
        }
        std::atexit([] { std::filesystem::remove_all(DataRoot()); });
        return pattern;
    }();
    return root;
}

int LargestLevel()
{
    int best = -1;
    uintmax_t bestSize = 0;
    for (int i = 0; i < BUILTIN_LEVEL_COUNT; ++i)
    {
        std::string dir = LevelInfoTable[i].Directory;
        std::error_code ec;
        uintmax_t size = std::filesystem::file_size(
            std::filesystem::path(DataRoot()) / "levels" / dir / (dir + ".w"), ec);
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
    if (!getenv("DISPLAY"))
    {
        state.SkipWithError("needs a display");
        return false;
    }
    if (DataRoot().empty())
    {
        state.SkipWithError("the data builder failed");
        return false;
    }
    LogFileName = nullptr;
    NoSound = 1;
    PlatformSetDataRoot(DataRoot().c_str());
    PlatformClearPathCache();
    if (!PlatformInit() || !PlatformCreateWindow("Zorvic level load benchmark", 0, WIDTH, HEIGHT))
    {
        state.SkipWithError("no window");
        return false;
    }
    DrawUseBackend(DRAW_BACKEND_GL);
    DrawDisplayRequest request{WIDTH, HEIGHT, 32, 0, 0, 24};
    if (DrawOpenAdapter(0) != DRAW_OK || DrawCreateDisplay(request, nullptr, nullptr) != DRAW_OK ||
        !AllocTexturePages(TEXTURE_PAGE_COUNT))
    {
        state.SkipWithError("the OpenGL device did not open");
        PlatformShutdown();
        return false;
    }
    DisplayState.ScreenWidth = WIDTH;
    DisplayState.ScreenHeight = HEIGHT;
    PickTextureFormats();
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
    FreeTexturePages();
    DrawReleaseDisplay();
    DrawCloseAdapter();
    PlatformShutdown();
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
