#include "race/race_clock.h"

#include "platform/clock.h"
#include "render/render_settings.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cmath>

uint32_t CurrentTicks;
uint32_t FrameTicks;
uint32_t RawFrameTicks;
uint32_t SlowedTicks;
float FrameTime;
float RealFrameTime;
float SlowMotion;

uint32_t CountdownTime;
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

// Not yet built.
void StartRaceClockAt(uint32_t)
{
}

void StartRaceCountdown()
{
}

void StartRaceClockNow()
{
}

void UpdateRaceTiming()
{
}
