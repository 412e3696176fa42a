/*
 * Serves time as a count, taken either from the steady clock or from a hand-set virtual counter.
 * One atomic flag picks the source on each read. Switching it leaves the virtual count as it was,
 * so set that first if its starting value matters.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
std::atomic<int> VirtualClockOn{0};
std::atomic<uint64_t> VirtualCounts{0};

std::chrono::steady_clock::time_point StartTime()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

// Taken before main so the counter counts from program start.
const auto StartTimeInit = StartTime();
} // namespace

uint64_t PlatformReadCounter()
{
    if (VirtualClockOn.load())
    {
        return VirtualCounts.load();
    }
    auto elapsed = std::chrono::steady_clock::now() - StartTime();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // One count is 100 ns, so 1 ms reads as 10,000 counts.
    return static_cast<uint64_t>(ns) / 100;
}

uint64_t PlatformCounterFrequency()
{
    return PLATFORM_COUNTER_FREQUENCY;
}

void PlatformUseVirtualClock(int enabled)
{
    VirtualClockOn.store(enabled ? 1 : 0);
}

void PlatformAdvanceVirtualClock(uint64_t counts)
{
    VirtualCounts.fetch_add(counts);
}

void PlatformSetVirtualClock(uint64_t counts)
{
    VirtualCounts.store(counts);
}

void PlatformSleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
