// The loading screen: while the main thread loads a level, a second thread keeps the screen
// alive with a bar that grows towards the share of load steps done and the name of the file
// being opened. Every start is followed by one stop on the same main-loop pass.
#pragma once
#include <atomic>
#include <cstdint>

// Shared by the main thread and the loading thread, hence atomic.
extern std::atomic<int32_t> LoadStepsExpected; // at least 1
extern std::atomic<int32_t> LoadStepCount;
extern std::atomic<float> LoadBarPercent; // 0 to 100, written by the thread
// 1 = the main thread asks the thread to finish; the thread clears it as its last action.
extern std::atomic<int32_t> LoadingStopRequest;
// Frames the thread has drawn since the start, so tests can pace a virtual clock by them.
extern std::atomic<int32_t> LoadingFrameCount;
// 0 until the first loading screen has been shown; main thread only.
extern int32_t LoadingScreenSeen;

// The bar grows at most this much per second; the thread sleeps this long between frames.
constexpr float LOAD_BAR_PERCENT_PER_SECOND = 100.0f;
constexpr uint32_t LOADING_FRAME_SLEEP_MS = 10;

void StartLoadingScreen(int expected);
void StepLoadingScreen();
// Asks the thread to finish, waits until the bar has been drawn full and the thread has ended.
void StopLoadingScreen();
// The loading thread's body; 0.
int LoadingThread(void* unused);
// 1 while a loading thread runs.
int IsLoadingScreenRunning();

// The percentage the bar heads for: the share of steps done, never above 100 (a load that
// counts more steps than expected keeps the bar inside its box), and 100 once the stop is
// asked for, so that stopping always finishes.
int32_t LoadBarTarget(int32_t count, int32_t expected, int stopping);
// One frame of growth towards target; the bar never moves backwards.
float GrowLoadBar(float percent, int32_t target, float frameTime);
// The colour of the bar's right end: red at 0 percent, green at 100.
uint32_t LoadBarColour(float percent);
