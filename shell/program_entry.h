// Program entry: the command line, the fixed start-up and shut-down orders, and the global
// switches the command line sets.
#pragma once
#include <cstdint>

extern uint8_t QuitRequested;
extern uint8_t AppActive;
extern uint8_t SurfaceRestorePending;
extern uint8_t FullScreen;
extern int32_t ConsumerMode;
extern uint32_t TicksPerSecond;
extern int32_t NoSound;
extern uint8_t NoIntro;
extern uint8_t NoGamma;
extern uint8_t TextureMode;
extern int32_t AlphaRef;
extern int32_t PolyVisiboxFlag;
extern uint8_t NoUserLevels;
extern uint8_t AiDriveLocal;
extern uint8_t AiInfoFlag;
extern uint8_t AiRouteDebug;
extern int32_t SlidesAfterRace;
extern int32_t ShowRing;

// Values of options that nothing reads.
extern char CarInfoFileName[260];
extern float EditScale;
extern float EditOffset[3];

// The exit code of a start-up that failed; "already running" ends with 0.
constexpr int STARTUP_FAILED_EXIT_CODE = 1;

enum StartupFailure
{
    STARTUP_GOES_ON = 0, // the step reports its own failure; start-up continues
    STARTUP_ENDS,        // a 0 result returns from WinMain at once, skipping shut-down
    STARTUP_SETS_QUIT,   // a 0 result sets QuitRequested; start-up continues
    STARTUP_ENDS_QUIETLY, // a 0 result returns from WinMain with 0 (another copy runs)
};

struct StartupStep
{
    const char* name;
    int (*run)();
    int failure;
};

struct ShutdownStep
{
    const char* name;
    void (*run)();
};

// The fixed orders, as tables so each step is named and can be watched.
extern StartupStep StartupSteps[];
extern const int StartupStepCount;
extern ShutdownStep ShutdownSteps[];
extern const int ShutdownStepCount;

void ParseCommandLine(int argc, const char* const* argv);
// Runs start-up, the main loop and shut-down; returns the process exit code: the quit message's,
// 0 when another copy runs, STARTUP_FAILED_EXIT_CODE when start-up failed.
int WinMain(int argc, const char* const* argv);
