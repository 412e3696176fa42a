/*
 * Once StartStateDump has opened the file, WatchPass runs after every main-loop pass and decides
 * whether a line is due. Phase reduces the loop function, the countdown and the player's finish to
 * one word. WriteLine gathers the car's state, with NearestCars for the distances, and prints it.
 * The file-level variables carry the last phase, pause state and tick from pass to pass, so
 * StartStateDump resets them before installing the watcher.
 */
#include "shell/state_dump.h"

#include "objects/objects.h"
#include "platform/files.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_hud.h"
#include "race/start_data.h"
#include "shell/main_loop.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Often enough to follow a car's steering, rarely enough to cost nothing.
constexpr uint32_t DUMP_INTERVAL_MS = 100;

// Null while no dump runs. WriteLine uses it unchecked, so the watcher may be installed only while
// it is open.
FILE* DumpFile = nullptr;
uint32_t LastDumpTick = 0;
int RaceNumber = 0;
int WasInRace = 0;
// Must hold the longest phase name and its zero: "countdown" needs 10 bytes.
char LastPhase[16] = "";
int32_t LastPaused = -1;

const char* Phase()
{
    // The order decides: outside the race loop the countdown and the finish are not looked at, and
    // a running countdown hides a finish.
    if (MainLoopFunction != ProcessRaceFrame)
    {
        return "loading";
    }
    if (CountdownTime != 0)
    {
        return "countdown";
    }
    if (LocalPlayer && LocalPlayer->HasFinished)
    {
        return "finished";
    }
    return "racing";
}

// How far the nearest other car stands from the player's across the ground, anywhere and in
// the way ahead (within 30 degrees of its heading): tests that steer the car wait until the
// field has left it room to show where the keys take it.
void NearestCars(const Player* player, float* anywhere, float* ahead)
{
    *anywhere = *ahead = 1.0e6f;
    // The caller must have checked that this car has a body.
    const RigidBody& body = player->Car.Body->Body;
    Vector look = {body.Rotation.look.x, 0.0f, body.Rotation.look.z};
    float lookLength = std::hypot(look.x, look.z);
    // With no other car in the list both results keep 1000000.
    for (const Player* other = ActivePlayerList; other; other = other->Next)
    {
        if (other == player || !other->Car.Body)
        {
            continue;
        }
        float dx = other->Car.Body->Body.Position.x - body.Position.x;
        float dz = other->Car.Body->Body.Position.z - body.Position.z;
        float distance = std::hypot(dx, dz);
        *anywhere = std::min(*anywhere, distance);
        // Dropping y leaves the heading shorter than 1 on a slope, hence the division. With
        // heading (0, 1), a car at dx 3, dz 10 is 10.44 away and 10 along; the limit is 9.04, so
        // it counts as ahead. A heading straight up or down gives 0, which never passes.
        float along = lookLength > 0.0f ? (dx * look.x + dz * look.z) / lookLength : 0.0f;
        if (along > 0.866f * distance)
        {
            *ahead = std::min(*ahead, distance);
        }
    }
}

void WriteLine(const char* phase)
{
    int finishers = 0;
    for (const FinishEntry& entry : FinishTable)
    {
        finishers += entry.FinishedPlayer != nullptr;
    }
    Vector position = {0.0f, 0.0f, 0.0f};
    Vector look = {0.0f, 0.0f, 0.0f};
    float upY = 0.0f;
    float speed = 0.0f;
    int laps = 0;
    int place = -1;
    float steering = 0.0f;
    float engine = 0.0f;
    float nearest = 0.0f;
    float ahead = 0.0f;
    int puttingBack = 0;
    // Outside a race the player is not touched and the line carries the defaults above: zeros, and
    // -1 for the place.
    const Player* player = WasInRace ? LocalPlayer : nullptr;
    if (player && player->Car.Body)
    {
        const RigidBody& body = player->Car.Body->Body;
        position = body.Position;
        look = body.Rotation.look;
        upY = body.Rotation.up.y;
        speed = std::sqrt(body.Velocity.x * body.Velocity.x + body.Velocity.z * body.Velocity.z);
        laps = player->Timing.LapsCompleted;
        place = player->HasFinished ? player->Place : -1;
        steering = player->Car.Steering;
        engine = player->Car.EngineVoltage;
        NearestCars(player, &nearest, &ahead);
        // Put back on the track or being righted: the keys do not drive it meanwhile.
        puttingBack = player->Car.RepositionTimer != 0.0f || player->Car.Repositioning ||
                      player->Car.Flipping;
    }
    fprintf(DumpFile,
            "race %d phase %s paused %d laps %d of %d countdown %u racetime %u place %d "
            "finishers %d of %d results %.0f x %.1f y %.1f z %.1f lookx %.3f lookz %.3f "
            "upy %.2f speed %.1f steering %.2f engine %.2f fps %u nearest %.0f ahead %.0f putback %d placesize %.0f\n",
            RaceNumber, phase, CurrentGame.Paused, laps, CurrentGame.Laps, CountdownTime,
            RaceTime, place, finishers, StartData.EntryCount, HudState.ResultsSlide, position.x,
            position.y, position.z, look.x, look.z, upY, speed, steering, engine, RaceFrameRate, nearest, ahead, puttingBack, HudState.FinishNumberSize);
    // Flushed line by line, so another process can read the state while the game still runs.
    fflush(DumpFile);
}

void WatchPass()
{
    int inRace = MainLoopFunction == ProcessRaceFrame;
    if (inRace && !WasInRace)
    {
        ++RaceNumber;
    }
    // Set before WriteLine, which reads it as "this pass is in a race".
    WasInRace = inRace;
    const char* phase = Phase();
    uint32_t now = ReadTimerTicks();
    bool changed = strcmp(phase, LastPhase) != 0 || LastPaused != CurrentGame.Paused;
    // A change of phase or pause is written at once; otherwise the interval must have passed. The
    // unsigned difference stays right when the tick counter wraps.
    if (!changed && TicksToMs(now - LastDumpTick) < DUMP_INTERVAL_MS)
    {
        return;
    }
    LastDumpTick = now;
    snprintf(LastPhase, sizeof(LastPhase), "%s", phase);
    LastPaused = CurrentGame.Paused;
    WriteLine(phase);
}
} // namespace

bool StartStateDump(const char* realPath)
{
    // Closes a dump already running and removes the watcher, so a failed open below leaves none
    // installed.
    StopStateDump();
    DumpFile = PlatformOpenRealFile(realPath, "w");
    if (!DumpFile)
    {
        return false;
    }
    RaceNumber = 0;
    WasInRace = 0;
    // An emptied phase differs from each name Phase returns, so the first pass writes a line
    // without waiting.
    LastPhase[0] = 0;
    LastPaused = -1;
    LastDumpTick = ReadTimerTicks();
    MainLoopWatcher = WatchPass;
    return true;
}

void StopStateDump()
{
    if (DumpFile)
    {
        fclose(DumpFile);
        DumpFile = nullptr;
    }
    MainLoopWatcher = nullptr;
}
