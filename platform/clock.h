// Monotonic time base: a 10 MHz counter from program start, or a virtual clock tests advance.
#pragma once
#include <cstdint>

constexpr uint64_t PLATFORM_COUNTER_FREQUENCY = 10000000;

// Counts of the 10 MHz counter since the first call.
uint64_t PlatformReadCounter();
uint64_t PlatformCounterFrequency();

// Tests freeze time and move it by hand.
void PlatformUseVirtualClock(int enabled);
void PlatformAdvanceVirtualClock(uint64_t counts);
void PlatformSetVirtualClock(uint64_t counts);

// Blocks the calling thread; only the loading thread and idle waits use it.
void PlatformSleepMs(uint32_t ms);
