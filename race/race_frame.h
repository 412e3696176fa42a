// The race frame: the main-loop state of a running race, its fixed physics steps, the way out of a
// race once the screen has faded, and the state of the frame that other folders read.
#pragma once
#include "maths/matrix.h"

#include <cstdint>

enum RaceEndActionType
{
    RACE_END_NONE = 0,
    RACE_END_FRONTEND = 1,
    RACE_END_NEXT_CUP_RACE = 2,
    RACE_END_VIEW_REPLAY = 3,
    RACE_END_RESTART_REPLAY = 4,
    RACE_END_RESTART = 5,
    RACE_END_DEMO_TIMEOUT = 7,
};

// Requested together with a fade-out; carried out in the first frame that finds the fade done.
extern int32_t RaceEndAction;

// Raised by 1 every race and front-end frame; triggers compare it to tell frames apart.
extern uint32_t RaceFrameCounter;

constexpr uint32_t PHYSICS_STEP_MS = 8;
constexpr float PHYSICS_STEP_SECONDS = 0.008f;
constexpr uint32_t MAX_PHYSICS_STEPS = 10;
// Steps run in this frame, and the ticks carried to the next.
extern uint32_t PhysicsStepCount;
extern uint32_t StepRemainderTicks;
// Frames a second, estimated every half second.
extern uint32_t RaceFrameRate;
// 0 for a headless race: the frame runs every update and draws nothing.
extern int32_t RaceDrawingOn;

// The replay camera swoop: the timer runs below 0 between swoops (-30 is 30 s since the last one
// ended); a trigger sets the request and the axes the swoop path is built from.
extern float CameraSwoopTimer;
extern int32_t CameraSwoopRequest;
extern Matrix CameraSwoopAxes;

// The attract demo: time shown, its blink, and the limit after which it ends (0 none).
struct DemoStateRecord
{
    float Time;
    float BlinkTimer;
    int32_t Blink;
    float TimeLimit;
};
extern DemoStateRecord DemoState;
constexpr float DEMO_BLINK_SECONDS = 1.2f;

// Game types 4 and 6.
bool IsNetworkGame();
// The demo's timers and blink; the limit stays.
void ResetDemoState();

void ProcessRaceFrame();
// The update half of a frame: input, steps, objects, race flow, timers and camera moves.
void UpdateRaceFrame();
// The drawing half: presents the last frame and draws every camera view; changes no race state.
void DrawRaceFrame();
void RunPhysicsSteps();
// The same steps for a watched replay: the time past ten steps is carried, never dropped.
void RunReplaySteps();
// The in-race video settings take effect at once.
void ApplyRenderSettings();
