#include "platform/random.h"

#include <gtest/gtest.h>

TEST(Random, FollowsTheFixedSequenceForASeed)
{
    // state = state * 214013 + 2531011; result = (state >> 16) & 0x7FFF.
    SeedRandom(1);
    EXPECT_EQ(Random(), 41);
    EXPECT_EQ(Random(), 18467);
    EXPECT_EQ(Random(), 6334);
    SeedRandom(1);
    EXPECT_EQ(Random(), 41);
}

TEST(Random, StaysInTheFifteenBitRange)
{
    SeedRandom(0xDEADBEEF);
    int lowest = RANDOM_MAX, highest = 0;
    for (int i = 0; i < 100000; ++i)
    {
        int r = Random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RANDOM_MAX);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, RANDOM_MAX - 10);
}
