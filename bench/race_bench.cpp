// A whole race of N computer cars, headless: started through the race set-up functions on a fixed
// seed, one ProcessRaceFrame per 8 ms of virtual time for 60 s of race time, on the first level
// and on the race level with the longest lap. Reports race seconds per wall second (the first 5 s
// apart: a big field starts in stacked layers and piles up), the milliseconds of the frame's own
// calls, the contact pools' peaks and refusals, solver discards, pair tests and repositions, and
// whether a second run ends in the same state hash and finish table.
//
// The frame's calls are timed by wrapping them at link time (see CMakeLists.txt), so the game
// carries no timing code. Run under Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench_race_bench
#include "bench/headless_race.h"
#include "physics/contacts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

namespace
{
constexpr int RACE_FRAMES = 60 * 1000 / PHYSICS_STEP_MS;
constexpr int START_FRAMES = 5 * 1000 / PHYSICS_STEP_MS;
constexpr uint32_t SEED = 20261227;
constexpr int LAPS = 1;

using Clock = std::chrono::steady_clock;

// The wrapped calls, in the order they are reported.
enum TimedCall
{
    TIMED_CONTROLS,
    TIMED_OBJECT_AI,
    TIMED_OBJECT_MOVES,
    TIMED_POSITIONS,
    TIMED_RACE_TIMING,
    TIMED_TRIGGERS,
    TIMED_CALL_COUNT
};
const char* const TimedCallNames[TIMED_CALL_COUNT] = {
    "controls_and_drivers_ms_per_step", "object_ai_ms_per_step", "object_moves_ms_per_step",
    "position_sort_ms_per_frame",       "race_timing_ms_per_frame", "triggers_ms_per_frame"};

struct CallTimes
{
    double seconds[TIMED_CALL_COUNT];
    int64_t calls[TIMED_CALL_COUNT];
};
CallTimes Timed = {};

template <typename F> void TimeCall(TimedCall which, F&& call)
{
    const Clock::time_point start = Clock::now();
    call();
    Timed.seconds[which] += std::chrono::duration<double>(Clock::now() - start).count();
    ++Timed.calls[which];
}
} // namespace

// The real calls behind the linker's --wrap of the mangled names.
extern "C"
{
void __real__Z20UpdatePlayerControlsv();
void __real__Z15ProcessObjectAiv();
void __real__Z18ProcessObjectMovesv();
void __real__Z19UpdateRacePositionsv();
void __real__Z16UpdateRaceTimingv();
void __real__Z15ProcessTriggersv();

void __wrap__Z20UpdatePlayerControlsv()
{
    TimeCall(TIMED_CONTROLS, __real__Z20UpdatePlayerControlsv);
}
void __wrap__Z15ProcessObjectAiv()
{
    TimeCall(TIMED_OBJECT_AI, __real__Z15ProcessObjectAiv);
}
void __wrap__Z18ProcessObjectMovesv()
{
    TimeCall(TIMED_OBJECT_MOVES, __real__Z18ProcessObjectMovesv);
}
void __wrap__Z19UpdateRacePositionsv()
{
    TimeCall(TIMED_POSITIONS, __real__Z19UpdateRacePositionsv);
}
void __wrap__Z16UpdateRaceTimingv()
{
    TimeCall(TIMED_RACE_TIMING, __real__Z16UpdateRaceTimingv);
}
void __wrap__Z15ProcessTriggersv()
{
    TimeCall(TIMED_TRIGGERS, __real__Z15ProcessTriggersv);
}
}

namespace
{
struct RaceFigures
{
    double startWall; // seconds for the first 5 s of race time
    double restWall;  // for the other 55
    double cpu;       // the thread's processor seconds for the whole race
    CallTimes times;
    ContactLogRecord contacts;
    int repositions;
    int finished;
    uint64_t hash;
    std::vector<std::pair<int, uint32_t>> finish;
};

// On a shared machine the wall clock also counts the time other work had the processor.
double ThreadCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

bool RunRace(const HeadlessRaceSetup& setup, RaceFigures* out)
{
    if (!StartHeadlessRace(setup))
    {
        return false;
    }
    Timed = {};
    ContactLog = {};
    RepositionCounter repositions;
    const double cpuStart = ThreadCpuSeconds();
    const Clock::time_point start = Clock::now();
    Clock::time_point afterStart = start;
    for (int frame = 0; frame < RACE_FRAMES; ++frame)
    {
        RunHeadlessFrame();
        repositions.Update();
        if (frame + 1 == START_FRAMES)
        {
            afterStart = Clock::now();
        }
    }
    const Clock::time_point end = Clock::now();
    out->cpu = ThreadCpuSeconds() - cpuStart;
    out->startWall = std::chrono::duration<double>(afterStart - start).count();
    out->restWall = std::chrono::duration<double>(end - afterStart).count();
    out->times = Timed;
    out->contacts = ContactLog;
    out->repositions = repositions.Total();
    out->hash = HeadlessRaceHash();
    out->finish = FinishOrder();
    out->finished = static_cast<int>(out->finish.size());
    EndHeadlessRace();
    return true;
}

void BM_Race(benchmark::State& state)
{
    if (!OpenHeadlessRaces(state))
    {
        return;
    }
    const int level = state.range(0) ? LongestRaceLevel() : 0;
    const HeadlessRaceSetup setup = {level, static_cast<int>(state.range(1)), 0, 0, LAPS, SEED,
                                     -1, 0};
    state.SetLabel(LevelInfoTable[level].Directory);
    RaceFigures first = {}, second = {};
    for (auto _ : state)
    {
        if (!RunRace(setup, &first) || !RunRace(setup, &second))
        {
            state.SkipWithError("the race did not start");
            break;
        }
    }
    const double startRace = START_FRAMES * PHYSICS_STEP_SECONDS;
    const double restRace = (RACE_FRAMES - START_FRAMES) * PHYSICS_STEP_SECONDS;
    state.counters["cars"] = setup.cars;
    state.counters["race_s_per_wall_s"] = (startRace + restRace) / (first.startWall + first.restWall);
    state.counters["race_s_per_cpu_s"] = (startRace + restRace) / first.cpu;
    state.counters["first_5s_race_s_per_wall_s"] = startRace / first.startWall;
    state.counters["after_5s_race_s_per_wall_s"] = restRace / first.restWall;
    for (int i = 0; i < TIMED_CALL_COUNT; ++i)
    {
        const int64_t calls = first.times.calls[i];
        state.counters[TimedCallNames[i]] = calls ? 1000.0 * first.times.seconds[i] / calls : 0.0;
    }
    const ContactLogRecord& c = first.contacts;
    state.counters["wheel_pool_peak"] = c.WheelPoolHighWater;
    state.counters["wheel_refused"] = c.RefusedWheelContacts;
    state.counters["body_pool_peak"] = c.BodyPoolHighWater;
    state.counters["body_refused"] = c.RefusedBodyContacts;
    state.counters["solver_discards"] = c.DiscardedSolutions;
    state.counters["pair_tests_per_step"] =
        static_cast<double>(c.PairTests) / std::max<int64_t>(first.times.calls[TIMED_OBJECT_MOVES], 1);
    state.counters["repositions"] = first.repositions;
    state.counters["finished"] = first.finished;
    const bool same = first.hash == second.hash && first.finish == second.finish;
    state.counters["two_runs_identical"] = same ? 1 : 0;
    printf("%s, %d cars: state hash %016llx and %016llx, %d finished%s\n",
           LevelInfoTable[level].Directory, setup.cars, static_cast<unsigned long long>(first.hash),
           static_cast<unsigned long long>(second.hash), first.finished,
           same ? "" : " - THE TWO RUNS DIFFER");
    CloseHeadlessRaces();
}

// range(0): 0 the first level, 1 the longest race level; range(1): cars.
BENCHMARK(BM_Race)
    ->ArgsProduct({{0, 1}, {8, 300}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
} // namespace
