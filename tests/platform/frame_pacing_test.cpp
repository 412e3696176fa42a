/*
 * Feeds short lists of swaps to FramePaceWaitNs and checks the wait returned for each. Every case
 * starts with a fresh FramePacer, which then carries what it remembers from one swap to the next,
 * so the order within a list matters.
 */
#include "platform/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr uint64_t PERIOD = 16'666'667; // 60 Hz

struct Swap
{
    uint64_t nowNs; // when the swap returned
    uint64_t waitNs;
};

struct Case
{
    const char* what;
    std::vector<Swap> swaps;
};
} // namespace

// Each wait is taken in full before the next swap, as the GL present does.
TEST(FramePacing, FramesComeNoFasterThanTheRefreshAndALateOneIsNotMadeUp)
{
    // In the second case the swap returns 2 ms after the first, so it waits 14'666'667 ns and the
    // frame ends at 1000 + PERIOD. The third swap is measured from that end.
    const Case cases[] = {
        {"the first frame waits for nothing", {{5000, 0}}},
        {"a swap that returns at once waits out the period",
         {{1000, 0}, {1000 + 2'000'000, PERIOD - 2'000'000}, {1000 + PERIOD + 3'000'000,
                                                                 PERIOD - 3'000'000}}},
        {"a swap that waited for the blank itself adds nothing",
         {{0, 0}, {PERIOD, 0}, {2 * PERIOD + 100, 0}}},
        {"after a long frame the next is measured from it, not from the plan",
         {{0, 0}, {5 * PERIOD, 0}, {5 * PERIOD + 1'000'000, PERIOD - 1'000'000}}},
        {"a clock that steps back starts afresh", {{10 * PERIOD, 0}, {PERIOD, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FramePacer pacer{};
        for (const Swap& swap : c.swaps)
        {
            EXPECT_EQ(FramePaceWaitNs(&pacer, swap.nowNs, PERIOD), swap.waitNs);
        }
    }
}
