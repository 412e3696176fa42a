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

extern uint32_t CountdownTime; // ms left; 0 while the race runs
extern uint32_t RaceClockMs;   // on the tick clock from RaceStartTick; finish times come from it
extern uint32_t CountdownEndTick;
extern uint32_t RaceStartTick;
// The physics clock in milliseconds; each physics step adds 8.
extern uint32_t RaceTime;

constexpr uint32_t COUNTDOWN_MS = 5000;
constexpr int RACE_SPLIT_COUNT = 10;
constexpr int32_t BEST_LAP_UNSET_MS = 300000;
constexpr int32_t BEST_RACE_UNSET_MS = 3600000;
constexpr int COUNTDOWN_SAMPLE = 28;

// The lap and split timing of one car.
struct RaceTiming
{
    int32_t NextSplit;
    int32_t LapsCompleted;
    int32_t CurrentLapTime;
    int32_t LastLapTime;
    int32_t BestLapTime;
    int32_t FinishRaceTime;
    int32_t BestRaceTime;
    int32_t Splits[RACE_SPLIT_COUNT]; // of the current lap
    int32_t BestTimesFlag;            // only such cars enter the best-times table
};

// The timing of a new car of the type.
void ResetRaceTiming(RaceTiming* timing, int32_t carType);
// Tick differences as ms, in 64 bits so a long difference cannot overflow.
uint32_t TicksToMs(uint32_t ticks);
uint32_t MsToTicks(uint32_t ms);

// The 10 MHz counter divided by 64, low 32 bits.
uint32_t ReadTimerTicks();
void UpdateFrameTime();

// 1 while race timing runs; 0 before a network race's start message.
extern int32_t RaceStarted;
// The race clock already at ms, with what is left of the countdown; a time trial starts at
// 4999, 1 ms before the countdown ends.
void StartRaceClockAt(uint32_t ms);
// The 5 s countdown; the frozen cars are released when it ends.
void StartRaceCountdown();
void StartRaceClockNow();
// Countdown, laps and finishes; every frame, also while paused.
void UpdateRaceTiming();
