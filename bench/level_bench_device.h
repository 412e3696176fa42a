// What the whole-level benchmarks share: the data builder's output in a scratch folder, written
// once a run, and the OpenGL device at 640x480 over it, opened as the game opens it.
#pragma once
#include "platform/draw_device.h"
#include "platform/files.h"
#include "platform/window.h"
#include "render/display_device.h"
#include "render/texture_pages.h"
#include "shell/log.h"
#include "tests/support/level_scene.h"
#include "tools/databuild/data_builder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

constexpr int LEVEL_BENCH_WIDTH = 640;
constexpr int LEVEL_BENCH_HEIGHT = 480;

// The builder's output in a scratch folder, removed by the destructor when the run ends (an
// atexit handler registered while the static name is being made would run after it is gone).
struct LevelBenchData
{
    std::string root;

    ~LevelBenchData()
    {
        std::error_code ec;
        if (!root.empty())
        {
            std::filesystem::remove_all(root, ec);
        }
    }
};

// A fresh folder with the builder's output, or empty (and nothing left behind) when it failed.
inline std::string BuildLevelBenchData()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zorvic-level-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
        return std::string();
    }
    for (int i = 0; i < DataBuildStepCount; ++i)
    {
        if (!DataBuildSteps[i].build(pattern))
        {
            std::error_code ec;
            std::filesystem::remove_all(pattern, ec);
            return std::string();
        }
    }
    return pattern;
}

// Built once for the whole run.
inline const std::string& LevelBenchDataRoot()
{
    static LevelBenchData data{BuildLevelBenchData()};
    return data.root;
}

// The window and the OpenGL device over the built data, or false with the reason handed to the
// benchmark.
inline bool OpenLevelBenchDevice(benchmark::State& state, const char* title)
{
    if (!getenv("DISPLAY"))
    {
        state.SkipWithError("needs a display");
        return false;
    }
    if (LevelBenchDataRoot().empty())
    {
        state.SkipWithError("the data builder failed");
        return false;
    }
    LogFileName = nullptr;
    PlatformSetDataRoot(LevelBenchDataRoot().c_str());
    PlatformClearPathCache();
    if (!OpenGameDisplay(title, LEVEL_BENCH_WIDTH, LEVEL_BENCH_HEIGHT) ||
        !AllocTexturePages(TEXTURE_PAGE_COUNT))
    {
        state.SkipWithError("the OpenGL device did not open");
        CloseGameDisplay();
        return false;
    }
    PickTextureFormats();
    return true;
}

inline void CloseLevelBenchDevice()
{
    FreeTexturePages();
    CloseGameDisplay();
}
