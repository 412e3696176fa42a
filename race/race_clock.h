// The frame clock and the race clock.
#pragma once
#include <cstdint>

extern uint32_t CurrentTicks;
// Ticks of this frame after the tenth-of-a-second clamp and slow motion.
extern uint32_t FrameTicks;
// Ticks since the previous frame, before the clamp.
extern uint32_t RawFrameTicks;
extern uint32_t SlowedTicks;
extern float FrameTime;
extern float RealFrameTime;
extern float SlowMotion;

extern uint32_t CountdownTime;
extern uint32_t CountdownEndTick;
extern uint32_t RaceStartTick;
// The race clock in milliseconds; each physics step adds 8.
extern uint32_t RaceTime;

// The 10 MHz counter divided by 64, low 32 bits.
uint32_t ReadTimerTicks();
void UpdateFrameTime();

// 1 while race timing runs; 0 before a network race's start message.
extern int32_t RaceStarted;
// The race clock already at ms; a time trial starts at 4999, 1 ms before the countdown ends.
void StartRaceClockAt(uint32_t ms);
// The 5 s countdown; the frozen cars are released when it ends.
void StartRaceCountdown();
void StartRaceClockNow();
// Countdown, laps and finishes; every frame, also while paused.
void UpdateRaceTiming();
