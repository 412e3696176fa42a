/*
 * Spaces frames at least one refresh period apart by sleeping after a swap: PlatformPaceFrame
 * reads the steady clock and sleeps, while FramePaceWaitNs only does the arithmetic and keeps the
 * schedule in the caller's FramePacer.
 */
#include "platform/frame_pacing.h"

#include "platform/sdl_window.h"

#include <chrono>
#include <thread>

uint64_t FramePaceWaitNs(FramePacer* pacer, uint64_t nowNs, uint64_t periodNs)
{
    if (pacer->started && nowNs >= pacer->lastPresentNs &&
        nowNs - pacer->lastPresentNs < periodNs)
    {
        uint64_t wait = periodNs - (nowNs - pacer->lastPresentNs);
        // Stores when the wait will end, not the current time: with a period of 16 and a last
        // frame at 100, a call at 110 waits 6 and stores 116.
        pacer->lastPresentNs = nowNs + wait;
        return wait;
    }
    pacer->started = 1;
    pacer->lastPresentNs = nowNs;
    return 0;
}

uint64_t PlatformRefreshPeriodNs()
{
    constexpr uint64_t SECOND_NS = 1000000000;
    SDL_Window* window = PlatformSdlWindow();
    SDL_DisplayMode mode;
    if (window && SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
    {
        return SECOND_NS / static_cast<uint64_t>(mode.refresh_rate);
    }
    return SECOND_NS / 60;
}

// The real clock, not the game's: a test's frozen game clock must not hold frames for ever.
void PlatformPaceFrame(FramePacer* pacer)
{
    using namespace std::chrono;
    auto now = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    uint64_t wait = FramePaceWaitNs(pacer, static_cast<uint64_t>(now), PlatformRefreshPeriodNs());
    if (wait)
    {
        std::this_thread::sleep_for(nanoseconds(wait));
    }
}
