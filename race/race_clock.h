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
