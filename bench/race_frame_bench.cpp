// A real race frame on the OpenGL device at 640x480: the game's own start-up and front-end path
// builds a single race of 8 cars on the stored track, the computer drives every car (the local one
// too, so the follow camera moves with the field), and each frame runs the update half and the
// drawing half of the race frame with the in-race display, as the game's loop does. Reported:
// frames a second (wall time; the driver rasterises on threads of its own), the main thread's
// processor time a frame in the update half (game code only) and in the drawing half (the
// game's drawing, the GL device and the driver's work on that thread), the processor time of
// every thread a frame (the rasteriser threads' work shows here, whatever the machine's load
// does to the frame rate), and the device's draw calls a frame. Compare the frame with bench_world_drawing_bench's level 0 (the world alone).
//
// Run under Xvfb with Mesa's software driver, e.g.
//   LP_NUM_THREADS=4 xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench_race_frame_bench
#include "bench/level_bench_device.h"
#include "frontend/front_end_settings.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "shell/main_loop.h"
#include "shell/program_entry.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>

namespace
{
constexpr int RACE_CARS = 8;

double CpuSeconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One pass of the game's loop without the state call: window events as the loop takes them.
void PumpWindowMessages()
{
    WindowMessage msg;
    while (PlatformPeekMessage(&msg, 0))
    {
        if (msg.type == WINDOW_MSG_QUIT)
        {
            QuitRequested = 1;
        }
        else
        {
            MainWindowProc(msg);
        }
    }
}

// Start-up as the game runs it, in the data folder, with a scratch settings folder holding the
// mode and no held frames; then the front end's race with RACE_CARS cars, up to its first frame.
bool StartGameRace(benchmark::State& state, const std::string& configDir)
{
    std::filesystem::create_directories(configDir);
    std::ofstream(configDir + "/settings") << "[software\\Dravine\\Zorvic\\1.0]\n"
                                              "ScreenWidth DWORD 4 640\n"
                                              "ScreenHeight DWORD 4 480\n"
                                              "Vsync DWORD 4 0\n";
    setenv("ZORVIC_CONFIG_DIR", configDir.c_str(), 1);
    setenv("ZORVIC_LOCK_FILE", (configDir + "/lock").c_str(), 1);
    PlatformSetDataRoot(LevelBenchDataRoot().c_str());
    PlatformClearPathCache();
    FullScreen = 0;
    NoSound = 1;
    // The computer drives the local car as well.
    ConsumerMode = 0;
    AiDriveLocal = 1;
    for (int i = 0; i < StartupStepCount; ++i)
    {
        if (!StartupSteps[i].run() && StartupSteps[i].failure != STARTUP_GOES_ON)
        {
            state.SkipWithError(StartupSteps[i].name);
            return false;
        }
    }
    FrontEndSettings.Cars = RACE_CARS;
    for (int pass = 0; pass < 100 && MainLoopFunction != ProcessRaceFrame && !QuitRequested;
         ++pass)
    {
        PumpWindowMessages();
        MainLoopFunction();
    }
    if (MainLoopFunction != ProcessRaceFrame)
    {
        state.SkipWithError("the race did not start");
        return false;
    }
    return true;
}

void StopGame()
{
    for (int i = 0; i < ShutdownStepCount; ++i)
    {
        ShutdownSteps[i].run();
    }
}

void BM_RaceFrame(benchmark::State& state)
{
    if (!getenv("DISPLAY") || LevelBenchDataRoot().empty())
    {
        state.SkipWithError(getenv("DISPLAY") ? "the data builder failed" : "needs a display");
        return;
    }
    const std::string configDir = LevelBenchDataRoot() + "/bench-config";
    if (!StartGameRace(state, configDir))
    {
        StopGame();
        return;
    }
    // Past the start-line flight and the countdown, and a second of racing.
    auto racing = std::chrono::steady_clock::now();
    while (!QuitRequested && (CountdownTime != 0 || RaceTime < 1000) &&
           std::chrono::steady_clock::now() - racing < std::chrono::seconds(60))
    {
        PumpWindowMessages();
        ProcessRaceFrame();
    }
    DrawResetCallCounts();
    double updateSeconds = 0.0;
    double drawSeconds = 0.0;
    uint32_t raceTimeAtStart = RaceTime;
    double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state)
    {
        PumpWindowMessages();
        double t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        UpdateRaceFrame();
        double t1 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        DrawRaceFrame();
        double t2 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        updateSeconds += t1 - t0;
        drawSeconds += t2 - t1;
    }
    double processSeconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    double frames = static_cast<double>(state.iterations());
    // Every thread's time: the main thread and the driver's rasteriser threads.
    state.counters["all_cpu_ms"] = processSeconds * 1000.0 / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["update_ms"] = updateSeconds * 1000.0 / frames;
    state.counters["draw_cpu_ms"] = drawSeconds * 1000.0 / frames;
    state.counters["draws"] = (DrawCallCount(DRAW_CALL_DRAW_PRIMITIVE) +
                               DrawCallCount(DRAW_CALL_DRAW_INDEXED_PRIMITIVE)) /
                              frames;
    state.counters["race_s"] = (RaceTime - raceTimeAtStart) / 1000.0;
    StopGame();
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(8.0);
} // namespace
