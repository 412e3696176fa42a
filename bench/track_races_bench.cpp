// How the computer drivers race every race track, headless, forwards, reversed and mirrored:
// one car alone for 3 laps (its lap times and repositions), a car started facing backwards
// (how long it takes to face along the track), and a field of 8 for 3 laps (the winner's and the
// last car's best laps, the most repositions of one car, the field's spread at the finish, and
// how often the race order disagreed with the distance along the track when a car finished a
// lap), and the laps of the scripted centreline driver in the lone car's place. Each race runs
// twice; "same" says whether both ended in the same state hash and finish table. Prints one line
// a track and race.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench_track_races_bench
#include "bench/headless_race.h"
#include "support/scripted_laps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t SEED = 4711;
constexpr int LAPS = 3;
// A 3-lap race that has not finished by then is reported as unfinished.
constexpr uint32_t RACE_LIMIT_MS = 300000;
constexpr uint32_t TURN_LIMIT_MS = 15000;
// A mid-field car for the lone runs.
constexpr int SOLO_CAR = 5;

struct CarRecord
{
    std::vector<int32_t> laps; // ms
    int32_t lapsSeen = 0;
    int repositions = 0;
};

struct RaceReport
{
    std::vector<CarRecord> cars;
    RepositionCounter repositions;
    int orderChecks = 0;
    int orderFaults = 0;
    uint32_t endTime = 0;
    uint64_t hash = 0;
    std::vector<std::pair<int, uint32_t>> finish;
    std::vector<std::string> stuck; // where each car that did not finish ended
};

void Watch(RaceReport* r)
{
    r->repositions.Update();
    for (const Player* p = ActivePlayerList; p; p = p->Next)
    {
        const size_t slot = static_cast<size_t>(p - PlayerTable);
        if (slot >= r->cars.size())
        {
            r->cars.resize(slot + 1);
        }
        CarRecord& c = r->cars[slot];
        c.repositions = r->repositions.counts[slot];
        if (p->Timing.LapsCompleted > c.lapsSeen)
        {
            c.lapsSeen = p->Timing.LapsCompleted;
            c.laps.push_back(p->Timing.LastLapTime);
            ++r->orderChecks;
            r->orderFaults += RaceOrderFollowsDistance() ? 0 : 1;
        }
    }
}

bool EveryCarFinished()
{
    for (const Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (!p->HasFinished)
        {
            return false;
        }
    }
    return true;
}

bool RunRace(const HeadlessRaceSetup& s, RaceReport* r)
{
    if (!StartHeadlessRace(s))
    {
        return false;
    }
    while (RaceTime < RACE_LIMIT_MS && !EveryCarFinished())
    {
        RunHeadlessFrame();
        Watch(r);
    }
    r->endTime = RaceTime;
    r->stuck.clear();
    for (const Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (!p->HasFinished)
        {
            const RigidBody& b = p->CarBody->Body;
            char text[160];
            snprintf(text, sizeof(text),
                     "car %d (type %d) after %d laps at (%.0f, %.0f, %.0f), zone %d, "
                     "speed %.0f, driver state %d, %d wheel contacts%s",
                     static_cast<int>(p - PlayerTable), p->Car.Type, p->Timing.LapsCompleted,
                     b.Position.x, b.Position.y, b.Position.z, p->Ai.CurrentZoneId, p->Ai.Speed,
                     p->Ai.State, p->Car.WheelContactCount,
                     b.Rotation.up.y < 0.0f ? ", upside down" : "");
            r->stuck.push_back(text);
        }
    }
    r->hash = HeadlessRaceHash();
    r->finish = FinishOrder();
    EndHeadlessRace();
    return true;
}

// The race time from the green light until the car first drives along the track, or -1.
int32_t TurnRoundTime(int level, int reversed, int mirrored)
{
    const HeadlessRaceSetup s = {level, 1, reversed, mirrored, 1, SEED, SOLO_CAR, 0};
    if (!StartHeadlessRace(s))
    {
        return -1;
    }
    TurnCarRound(ActivePlayerList);
    const int32_t result = TimeToDriveAlongTrack(ActivePlayerList, TURN_LIMIT_MS);
    EndHeadlessRace();
    return result;
}

std::string Seconds(int32_t ms)
{
    char text[16];
    if (ms < 0)
    {
        return "-";
    }
    snprintf(text, sizeof(text), "%.2f", ms / 1000.0);
    return text;
}

int32_t BestLap(const CarRecord& c)
{
    return c.laps.empty() ? -1 : *std::min_element(c.laps.begin(), c.laps.end());
}

void BM_TrackRaces(benchmark::State& state)
{
    if (!OpenHeadlessRaces(state))
    {
        return;
    }
    const int reversed = state.range(0) == 1;
    const int mirrored = state.range(0) == 2;
    const char* variant = reversed ? "reversed" : mirrored ? "mirrored" : "forwards";
    int totalRepositions = 0, unfinished = 0, differing = 0;
    for (auto _ : state)
    {
        for (int level = 0; level < RACE_TRACK_COUNT; ++level)
        {
            const char* name = LevelInfoTable[level].Directory;
            RaceReport solo[2], field[2];
            const HeadlessRaceSetup one = {level, 1, reversed, mirrored, LAPS, SEED, SOLO_CAR, 0};
            const HeadlessRaceSetup eight = {level, 8, reversed, mirrored, LAPS, SEED, -1, 0};
            if (!RunRace(one, &solo[0]) || !RunRace(one, &solo[1]) || !RunRace(eight, &field[0]) ||
                !RunRace(eight, &field[1]))
            {
                state.SkipWithError("a race did not start");
                break;
            }
            const bool soloSame = solo[0].hash == solo[1].hash && solo[0].finish == solo[1].finish;
            const bool fieldSame =
                field[0].hash == field[1].hash && field[0].finish == field[1].finish;
            differing += (soloSame ? 0 : 1) + (fieldSame ? 0 : 1);

            const CarRecord& lone = solo[0].cars.empty() ? CarRecord{} : solo[0].cars[0];
            std::string laps;
            for (int32_t ms : lone.laps)
            {
                laps += (laps.empty() ? "" : " ") + Seconds(ms);
            }
            const int32_t turn = TurnRoundTime(level, reversed, mirrored);
            printf("%-9s %-8s alone: laps %-20s repositions %d%s, backwards start turned in %s s\n",
                   name, variant, laps.c_str(), lone.repositions, soloSame ? "" : ", RUNS DIFFER",
                   Seconds(turn).c_str());
            // A mirrored race is the forwards race seen in a mirror: the yardstick is the same.
            if (!mirrored)
            {
                CarRecord scripted;
                scripted.laps =
                    ScriptedCentrelineLaps(level, reversed, LAPS, SEED, SOLO_CAR, RACE_LIMIT_MS);
                const int32_t best = BestLap(scripted);
                const int32_t slowest =
                    lone.laps.empty() ? -1 : *std::max_element(lone.laps.begin(), lone.laps.end());
                std::string scriptedLaps;
                for (int32_t ms : scripted.laps)
                {
                    scriptedLaps += (scriptedLaps.empty() ? "" : " ") + Seconds(ms);
                }
                printf("%-9s %-8s scripted centreline driver: laps %-20s best %s s; the lone "
                       "car's slowest lap is %+.0f %% of it\n",
                       name, variant, scriptedLaps.c_str(), Seconds(best).c_str(),
                       best > 0 && slowest > 0 ? 100.0 * (slowest - best) / best : 0.0);
            }
            totalRepositions += lone.repositions;

            const RaceReport& f = field[0];
            int mostRepositions = 0;
            for (const CarRecord& c : f.cars)
            {
                mostRepositions = std::max(mostRepositions, c.repositions);
                totalRepositions += c.repositions;
            }
            int32_t winnerBest = -1, lastBest = -1, spread = -1;
            if (!f.finish.empty())
            {
                winnerBest = BestLap(f.cars[static_cast<size_t>(f.finish.front().first)]);
                lastBest = BestLap(f.cars[static_cast<size_t>(f.finish.back().first)]);
                spread = static_cast<int32_t>(f.finish.back().second - f.finish.front().second);
            }
            const int finished = static_cast<int>(f.finish.size());
            unfinished += 8 - finished;
            printf("%-9s %-8s 8 cars: %d finished, winner's best lap %s s, last car's %s s, "
                   "spread %s s, most repositions %d, order faults %d of %d%s\n",
                   name, variant, finished, Seconds(winnerBest).c_str(), Seconds(lastBest).c_str(),
                   Seconds(spread).c_str(), mostRepositions, f.orderFaults, f.orderChecks,
                   fieldSame ? "" : ", RUNS DIFFER");
            for (const RaceReport* r : {&solo[0], &field[0]})
            {
                for (const std::string& line : r->stuck)
                {
                    printf("    unfinished: %s\n", line.c_str());
                }
            }
            fflush(stdout);
        }
    }
    state.counters["repositions"] = totalRepositions;
    state.counters["unfinished_cars"] = unfinished;
    state.counters["differing_runs"] = differing;
    CloseHeadlessRaces();
}

// 0 forwards, 1 reversed, 2 mirrored.
BENCHMARK(BM_TrackRaces)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
