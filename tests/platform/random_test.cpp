/*
 * Pins the number sequence of the game and visual generators and shows that using one does not
 * move the other. Both keep a 32-bit state between calls, which seeding sets and drawing moves on,
 * so a test seeds before it draws.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

TEST(Random, FollowsTheFixedSequenceForASeed)
{
    // state = state * 214013 + 2531011; result = (state >> 16) & 0x7FFF.
    SeedRandom(1);
    // From seed 1 the state becomes 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41.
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
    // 100000 draws over 32768 values meet each value about three times on average, so both ends of
    // the range should be nearly reached. The fixed seed makes the outcome the same in every run.
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, RANDOM_MAX - 10);
}

TEST(Random, TheGameAndVisualGeneratorsRunTheSameFormulaApart)
{
    const uint32_t savedGame = GetRandomState(), savedVisual = GetVisualRandomState();
    struct Generator
    {
        const char* name;
        void (*seed)(uint32_t);
        int (*draw)();
        uint32_t (*state)();
        void (*setState)(uint32_t);
    };
    const Generator game{"game", SeedRandom, Random, GetRandomState, SetRandomState};
    const Generator visual{"visual", SeedVisualRandom, VisualRandom, GetVisualRandomState,
                           SetVisualRandomState};
    const struct
    {
        Generator used, other;
    } cases[] = {{game, visual}, {visual, game}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.used.name);
        SeedRandom(777);
        SeedVisualRandom(888);
        const uint32_t other = c.other.state();
        c.used.seed(1);
        EXPECT_EQ(c.used.draw(), 41);
        EXPECT_EQ(c.used.draw(), 18467);
        EXPECT_EQ(c.used.draw(), 6334);
        EXPECT_EQ(c.other.state(), other) << "seeding or drawing one moved the other";
        // A state put back continues the sequence from there.
        const uint32_t mark = c.used.state();
        const int next = c.used.draw();
        c.used.setState(mark);
        EXPECT_EQ(c.used.draw(), next);
        EXPECT_EQ(c.other.state(), other);
    }
    // The checks above are EXPECTs, which go on after a failure, so the saved states are put back
    // in that case too.
    SetRandomState(savedGame);
    SetVisualRandomState(savedVisual);
}
