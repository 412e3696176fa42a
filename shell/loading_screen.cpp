/*
 * Draws a progress bar from a second thread while the main thread loads. Starting resets the
 * shared counters, prepares the view and launches the thread; each step only raises a counter,
 * which the thread turns into a target and grows the bar towards. Stopping raises a request, waits
 * for the thread to clear it, and joins. The counters are atomic but the view is not, so it must
 * be complete before the thread starts.
 */
#include "shell/loading_screen.h"

#include "platform/clock.h"
#include "platform/threads.h"
#include "race/race_clock.h"
#include "shell/loading_screen_drawing.h"
#include "shell/loading_screen_text.h"
#include "shell/log.h"
#include "shell/program_entry.h"

#include <algorithm>

std::atomic<int32_t> LoadStepsExpected{1};
std::atomic<int32_t> LoadStepCount{0};
std::atomic<float> LoadBarPercent{0.0f};
std::atomic<int32_t> LoadingStopRequest{0};
std::atomic<int32_t> LoadingFrameCount{0};
int32_t LoadingScreenSeen = 0;

namespace
{
PlatformThread* LoadingThreadHandle = nullptr;
// Written by the main thread before the thread starts, read-only while it runs.
LoadingView ThreadView;

// The thread keeps its own frame clock: the race clock's frame timer belongs to the main
// thread (and its slow motion could stop the bar for good).
float LoadingFrameTime(uint32_t* previous)
{
    uint32_t now = ReadTimerTicks();
    // Unsigned subtraction stays correct when the tick counter wraps between two frames.
    uint32_t ticks = now - *previous;
    *previous = now;
    uint32_t perSecond = TicksPerSecond ? TicksPerSecond : 1;
    // A long stall counts as a tenth of a second at most, so the bar moves no more than 10 points
    // in a frame. At 1000 ticks per second, a gap of 350 counts as 100.
    ticks = std::min<uint32_t>(ticks, perSecond / 10);
    return static_cast<float>(ticks) / static_cast<float>(perSecond);
}
} // namespace

int32_t LoadBarTarget(int32_t count, int32_t expected, int stopping)
{
    if (stopping)
    {
        return 100;
    }
    if (expected < 1)
    {
        expected = 1;
    }
    if (count <= 0)
    {
        return 0;
    }
    // The product is 64-bit because a large count times 100 would overflow 32 bits. 3 of 8 steps
    // give 37, rounded down.
    int64_t target = static_cast<int64_t>(count) * 100 / expected;
    return static_cast<int32_t>(std::min<int64_t>(target, 100));
}

float GrowLoadBar(float percent, int32_t target, float frameTime)
{
    float limit = static_cast<float>(target);
    // Written as negated comparisons so that a NaN also leaves the bar where it is.
    if (!(frameTime > 0.0f) || !(limit > percent))
    {
        return percent;
    }
    return std::min(percent + frameTime * LOAD_BAR_PERCENT_PER_SECOND, limit);
}

uint32_t LoadBarColour(float percent)
{
    float clamped = std::clamp(percent, 0.0f, 100.0f);
    uint32_t p = static_cast<uint32_t>(clamped * 2.55f);
    p = std::min<uint32_t>(p, 255);
    // Red falls as green rises: 50 percent gives p = 127, so red 128 and green 127, or 0x807F00.
    return ((255 - p) << 16) | (p << 8);
}

void StartLoadingScreen(int expected)
{
    if (LoadingThreadHandle)
    {
        // A start without its stop: finish the old screen rather than leave its thread behind.
        StopLoadingScreen();
    }
    // No loading thread exists at this point, so these resets cannot race with one.
    LoadingStopRequest.store(0);
    LoadStepsExpected.store(std::max(expected, 1));
    LoadStepCount.store(0);
    LoadBarPercent.store(0.0f);
    LoadingFrameCount.store(0);
    SetCurrentFileName("");

    LoadingInfoSource source;
    GatherLoadingInfo(&source);
    LoadingScreenText text;
    SelectLoadingScreenText(source, &text);
    DrawLoadingBackground(text, LoadingScreenSeen, &ThreadView);
    LoadingScreenSeen = 1;

    // Sharing is switched on before the thread can draw its first frame. If the thread fails to
    // start it is switched off again, and the handle stays null, so the later stop has nothing to
    // wait for.
    ShareDeviceWithLoadingThread(1);
    LoadingThreadHandle = PlatformStartThread(LoadingThread, nullptr);
    if (!LoadingThreadHandle)
    {
        ShareDeviceWithLoadingThread(0);
        ShowLoadThreadError();
    }
}

void StepLoadingScreen()
{
    LoadStepCount.fetch_add(1);
}

void StopLoadingScreen()
{
    if (LoadingThreadHandle)
    {
        LoadingStopRequest.store(1);
        // This wait lasts as long as the bar needs to fill: from 20 percent, at 100 points per
        // second, at least 0.8 seconds.
        while (LoadingStopRequest.load() != 0)
        {
            PlatformSleepMs(1);
        }
        PlatformJoinThread(LoadingThreadHandle);
        LoadingThreadHandle = nullptr;
        ShareDeviceWithLoadingThread(0);
    }
    // The next frame's time starts now, not at the start of the load.
    CurrentTicks = ReadTimerTicks();
}

int LoadingThread(void*)
{
    PlatformLowerThreadPriority();
    BeginLoadingThreadView(ThreadView);
    uint32_t previous = ReadTimerTicks();
    for (;;)
    {
        int stopping = LoadingStopRequest.load() != 0;
        float percent = LoadBarPercent.load();
        // The percentage tested is the one stored by the previous pass, so the full bar has been
        // drawn before the loop ends. A full bar without a stop request keeps being redrawn.
        if (stopping && percent >= 100.0f)
        {
            break;
        }
        float frameTime = LoadingFrameTime(&previous);
        int32_t target = LoadBarTarget(LoadStepCount.load(), LoadStepsExpected.load(), stopping);
        percent = GrowLoadBar(percent, target, frameTime);
        LoadBarPercent.store(percent);
        DrawLoadingBarFrame(ThreadView, percent);
        LoadingFrameCount.fetch_add(1);
        PlatformSleepMs(LOADING_FRAME_SLEEP_MS);
    }
    LoadingStopRequest.store(0);
    return 0;
}

int IsLoadingScreenRunning()
{
    // The handle is cleared only after the join, so a thread that has left its loop still counts
    // as running until then.
    return LoadingThreadHandle != nullptr;
}
