// Platform-internal: with vsync on, frames come no faster than the display refreshes, also where
// the driver ignores the swap interval (a software driver, a virtual X server).
#pragma once
#include <cstdint>

struct FramePacer
{
    int started;
    uint64_t lastPresentNs; // when the last frame was let go
};

// Called right after a swap at nowNs: how long to wait before the next frame may be drawn, so
// that frames are at least periodNs apart. A frame that already took a period waits for
// nothing, and the next one is measured from it, so a late frame is never made up by a burst.
uint64_t FramePaceWaitNs(FramePacer* pacer, uint64_t nowNs, uint64_t periodNs);

// The refresh period of the display showing the window, one 60th of a second when the display
// does not say.
uint64_t PlatformRefreshPeriodNs();
// Waits after a swap as FramePaceWaitNs says, on the real clock.
void PlatformPaceFrame(FramePacer* pacer);
