/*
 * Turns the timer into frame and race time, and runs the countdown, lap times and finishes.
 * UpdateFrameTime must run first in a frame, since UpdateRaceTiming works from the CurrentTicks,
 * RawFrameTicks and SlowedTicks it leaves. Rather than summing elapsed time, the race and lap
 * clocks keep start ticks and shift them by the ticks a pause or slow motion must keep out.
 * RaceTime is apart from this: physics steps advance it, and the code here only sets or corrects
 * it. During the countdown cars are only followed along the track; afterwards TimePlayer decides
 * by player type how much is timed.
 */
#include "race/race_clock.h"

#include "ai/ai_zones.h"
#include "cars/car_info.h"
#include "level/level_list.h"
#include "net/finish_message.h"
#include "platform/clock.h"
#include "race/best_times.h"
#include "race/centre_message.h"
#include "race/championship.h"
#include "race/ghost_car.h"
#include "race/players.h"
#include "race/position_nodes.h"
#include "race/race_frame.h"
#include "race/race_trigger_handlers.h"
#include "shell/log.h"
#include "sound/sound.h"
#include "render/render_settings.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <algorithm>
#include <cmath>

uint32_t CurrentTicks;
uint32_t FrameTicks;
uint32_t RawFrameTicks;
uint32_t SlowedTicks;
float FrameTime;
float RealFrameTime;
float SlowMotion;

uint32_t CountdownTime;
uint32_t RaceClockMs;
uint32_t CountdownEndTick;
uint32_t RaceStartTick;
uint32_t RaceTime;

uint32_t ReadTimerTicks()
{
    return static_cast<uint32_t>(PlatformReadCounter() >> 6);
}

void UpdateFrameTime()
{
    uint32_t previous = CurrentTicks;
    CurrentTicks = ReadTimerTicks();
    // Unsigned subtraction stays right when the 32-bit tick count wraps. The raw value is kept
    // because a pause has to shift start ticks by the whole gap, not the clamped one.
    RawFrameTicks = FrameTicks = CurrentTicks - previous;

    uint32_t limit = static_cast<uint32_t>(static_cast<uint64_t>(TicksPerSecond) * 100 / 1000);
    if (FrameTicks > limit)
    {
        FrameTicks = limit;
    }
    RealFrameTime = TicksPerSecond ? static_cast<float>(FrameTicks) / TicksPerSecond : 0.0f;

    if (!CurrentGame.Paused)
    {
        int64_t s = static_cast<int64_t>(std::nearbyint(SlowMotion));
        if (RenderSettings.OldFilmMode)
        {
            s -= 20;
        }
        // s is the percentage taken off the frame. Old film mode with SlowMotion at 0 makes it
        // -20, so 1000 ticks become 1200 and the game runs faster. SlowedTicks then wraps to -200,
        // and adding it moves the start ticks back by 200, which keeps the race clock in step.
        uint32_t kept = static_cast<uint32_t>((100 - s) * static_cast<int64_t>(FrameTicks) / 100);
        SlowedTicks = FrameTicks - kept;
        FrameTicks = kept;
    }
    else
    {
        SlowedTicks = 0;
    }
    FrameTime = TicksPerSecond ? static_cast<float>(FrameTicks) / TicksPerSecond : 0.0f;
}

int32_t RaceStarted = 0;

uint32_t TicksToMs(uint32_t ticks)
{
    return TicksPerSecond ? static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 1000 / TicksPerSecond)
                          : 0;
}

uint32_t MsToTicks(uint32_t ms)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(ms) * TicksPerSecond / 1000);
}

void ResetRaceTiming(RaceTiming* timing, int32_t carType)
{
    *timing = {};
    // These high values let the first real time win the std::min in CountLap and
    // FinishLocalPlayer; a lap slower than 300000 ms leaves the best lap unset.
    timing->BestLapTime = BEST_LAP_UNSET_MS;
    timing->BestRaceTime = BEST_RACE_UNSET_MS;
    if (carType >= 0 && carType < CarInfoCount && CarInfoTable)
    {
        timing->BestTimesFlag = CarInfoTable[carType].BestTime;
    }
}

void StartRaceClockAt(uint32_t ms)
{
    uint32_t now = ReadTimerTicks();
    CountdownTime = ms < COUNTDOWN_MS ? COUNTDOWN_MS - ms : 0;
    // The next frame is measured from here, so time spent before this call does not arrive as one
    // long first frame.
    CurrentTicks = now;
    CountdownEndTick = now + MsToTicks(CountdownTime);
    RaceStartTick = now - MsToTicks(ms);
    RaceTime = RaceClockMs = ms;
    SlowMotion = 0.0f;
    StepRemainderTicks = 0;
    FrameTime = 0.0f;
}

void StartRaceCountdown()
{
    StartRaceClockAt(0);
}

void StartRaceClockNow()
{
    StartRaceClockAt(0);
    CountdownTime = 0;
    CountdownEndTick = CurrentTicks;
}

namespace
{
bool ClockRunsAtZeroDuringCountdown()
{
    return IsNetworkGame() || CurrentGame.GameType == GAME_TYPE_TIME_TRIAL;
}

void PlayCountdownSound(int rate)
{
    PlaySample(COUNTDOWN_SAMPLE, 127, 64, rate, 2);
}

void FollowTrack(Player* p)
{
    AdvanceCarZone(p);
    UpdateRaceProgress(p, nullptr);
}

void EndCountdown(int32_t left)
{
    // left is negative here, so the race starts at CountdownEndTick and not at this later frame.
    // With left at -1250 and 156250 ticks a second, RaceTime becomes 8 ms.
    RaceStartTick = CurrentTicks + static_cast<uint32_t>(left);
    if (ClockRunsAtZeroDuringCountdown())
    {
        RaceTime = TicksToMs(static_cast<uint32_t>(-left));
    }
    CountdownTime = 0;
    PlayCountdownSound(31000);
    PlayCountdownSound(37000);
    // A car over the line at the start would gain a lap on its first crossing; the race is not
    // stopped for it, so the note goes to the log rather than a box.
    if (LocalPlayer && !LocalPlayer->Ai.BeforeLine)
    {
        AppendToLog("Car started over finish line!\n");
        for (Player* p = ActivePlayerList; p; p = p->Next)
        {
            // TimeLap sets this only while a car is before the line, so a car already past it
            // needs its lap start from here.
            p->LapStartTick = RaceStartTick;
        }
    }
    UnfreezePlayers();
}

void RunCountdown(bool paused)
{
    if (paused)
    {
        // CurrentTicks has moved on by the same amount, so the time left stays as it was.
        CountdownEndTick += RawFrameTicks;
    }
    int32_t left = static_cast<int32_t>(CountdownEndTick - CurrentTicks);
    if (left < 0)
    {
        EndCountdown(left);
    }
    else
    {
        uint32_t before = CountdownTime;
        // Held at 1 or more: 0 means the race is running, and that must wait for EndCountdown.
        CountdownTime = std::max<uint32_t>(1, TicksToMs(static_cast<uint32_t>(left)));
        if (ClockRunsAtZeroDuringCountdown())
        {
            RaceTime = 0;
        }
        // Sounds when the whole seconds drop, as from 3004 to 2996. The drop from 4000 to 3999 is
        // still above 3500 and stays silent.
        if (CountdownTime < 3500 && CountdownTime / 1000 < before / 1000)
        {
            PlayCountdownSound(22050);
        }
    }
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        FollowTrack(p);
    }
}

// The lap clock of a car, with the line crossing it reports (c ms before the frame's end).
int TimeLap(Player* p, uint32_t held, int32_t* c)
{
    p->LapStartTick += held;
    if (p->Ai.BeforeLine)
    {
        p->LapStartTick = CurrentTicks;
        if (CurrentGame.GameType == GAME_TYPE_TIME_TRIAL)
        {
            RaceTime = 0;
        }
    }
    int wasBefore = p->Ai.BeforeLine;
    AdvanceCarZone(p);
    int lap = UpdateRaceProgress(p, c);
    if (wasBefore)
    {
        // If the line was crossed 8 ms before the frame's end, the first lap starts 1250 ticks
        // back and already shows 8 ms.
        p->LapStartTick -= MsToTicks(static_cast<uint32_t>(*c));
    }
    p->Timing.CurrentLapTime = static_cast<int32_t>(TicksToMs(CurrentTicks - p->LapStartTick));
    return lap;
}

// The lap time already ends at the crossing, c ms before the frame's end.
void CountLap(Player* p, int32_t c)
{
    RaceTiming* t = &p->Timing;
    t->LapsCompleted += 1;
    // The callers have taken c off CurrentLapTime: 30010 with c at 8 gives a lap of 30002, and the
    // next one starts 8 ms back, so no time is lost between laps.
    t->LastLapTime = t->CurrentLapTime;
    t->CurrentLapTime = 0;
    p->LapStartTick = CurrentTicks - MsToTicks(static_cast<uint32_t>(c));
    t->BestLapTime = std::min(t->BestLapTime, t->LastLapTime);
}

void NoteRaceWon(Player* p)
{
    int32_t level = CurrentGame.LevelIndex;
    if (p != &PlayerTable[0] || CurrentGame.GameType != GAME_TYPE_SINGLE_RACE || p->Place != 0 ||
        level < 0 || level >= PROGRESS_TRACK_COUNT)
    {
        return;
    }
    int32_t cup = LevelInfoTable[level].Cup;
    // Asked before the flag is set, so the message comes with the win that completes the cup and
    // not with later ones.
    int wonBefore = IsCupRacesWon(cup);
    LevelSecrets.LevelProgress[level] |= PROGRESS_RACE_WON;
    if (!wonBefore && IsCupRacesWon(cup))
    {
        PendingUnlockMessage = UNLOCK_NEW_CARS;
    }
}

void FinishLocalPlayer(Player* p)
{
    SetPlayerFinished(p, RaceClockMs);
    if (IsNetworkGame())
    {
        SendPlayerFinished();
    }
    p->Timing.FinishRaceTime = static_cast<int32_t>(RaceClockMs);
    p->Timing.BestRaceTime = std::min(p->Timing.BestRaceTime, p->Timing.FinishRaceTime);
    // The second text follows the first at once: the space is its own.
    ShowCentreMessage("Press Pause", " to continue", 0xFF8811, 0xFFFFFF, 10, 3600.0f);
    NoteRaceWon(p);
}

void LocalLap(Player* p, int32_t c)
{
    bool timeTrial = CurrentGame.GameType == GAME_TYPE_TIME_TRIAL;
    if (timeTrial)
    {
        // Moved back to the crossing for the split, ghost and best-time calls below; after them
        // RaceTime restarts at c, the time already driven in the new lap.
        RaceTime -= static_cast<uint32_t>(c);
    }
    p->Timing.CurrentLapTime -= c;
    SplitTimeTrigger(p, 0, SPLIT_AT_LINE, nullptr);
    CountLap(p, c);
    p->Timing.NextSplit = 0;
    p->DirectionSignCounter = 0;

    bool timeTrialDriver = p == &PlayerTable[0];
    if (timeTrialDriver)
    {
        StoreGhostSample(p);
    }
    if (timeTrial && p->Timing.BestTimesFlag)
    {
        AddBestTime(p);
    }
    if (timeTrialDriver)
    {
        StartGhostRecording(p);
    }
    PlaceGhostCar();

    if (timeTrial)
    {
        RaceTime = static_cast<uint32_t>(c);
    }
    else if (CurrentGame.GameType != GAME_TYPE_PRACTICE &&
             p->Timing.LapsCompleted == CurrentGame.Laps)
    {
        // The lap count rises by one at a time, so the equality holds once and later laps do not
        // finish the car again.
        FinishLocalPlayer(p);
    }
}

void TimePlayer(Player* p, uint32_t held)
{
    int32_t c = 0;
    switch (p->Type)
    {
    case PLAYER_TYPE_LOCAL:
        if (TimeLap(p, held, &c))
        {
            LocalLap(p, c);
        }
        break;
    case PLAYER_TYPE_REMOTE:
    case PLAYER_TYPE_COMPUTER:
        if (TimeLap(p, held, &c))
        {
            p->Timing.CurrentLapTime -= c;
            CountLap(p, c);
            // A remote player's finish arrives by message.
            if (p->Timing.LapsCompleted == CurrentGame.Laps && p->Type != PLAYER_TYPE_REMOTE)
            {
                SetPlayerFinished(p, RaceClockMs);
            }
        }
        break;
    case PLAYER_TYPE_GHOST:
        TimeLap(p, held, &c);
        break;
    case PLAYER_TYPE_REPLAY:
        FollowTrack(p);
        break;
    default:
        break;
    }
}
} // namespace

void UpdateRaceTiming()
{
    if (!RaceStarted)
    {
        return;
    }
    // Network games never stop their clocks.
    bool paused = CurrentGame.Paused && !IsNetworkGame();
    if (CountdownTime != 0)
    {
        RunCountdown(paused);
        return;
    }
    // While paused, RaceStartTick moves exactly as far as CurrentTicks, which holds RaceClockMs
    // still.
    uint32_t held = paused ? RawFrameTicks : SlowedTicks;
    RaceStartTick += held;
    RaceClockMs = TicksToMs(CurrentTicks - RaceStartTick);
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        TimePlayer(p, held);
    }
}
