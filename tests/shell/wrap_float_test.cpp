/*
 * Checks WrapFloat, which moves a value by whole periods of hi - lo until it lies between the
 * bounds, both included. The result comes back twice, as the return value and through the pointer,
 * and the tests compare both where the exact value matters. Bounds that give no usable period, and
 * input that is not finite, must leave the value alone.
 */
#include "shell/wrap_float.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
constexpr float TWO_PI = 6.2831855f;
constexpr float INF = std::numeric_limits<float>::infinity();
} // namespace

TEST(WrapFloat, BringsValuesIntoTheRangeByWholePeriods)
{
    // Both ends are inside, so -1.5 in -0.5..0.5 could end at either of them; the expected 0.5
    // pins the upper one, two periods up.
    struct Case
    {
        const char* name;
        float value, lo, hi, expected;
    } cases[] = {
        {"just below lo", -0.1f, 0.0f, TWO_PI, 6.1831856f},
        {"just above hi", 7.0f, 0.0f, TWO_PI, 0.7168145f},
        {"hi itself stays", TWO_PI, 0.0f, TWO_PI, TWO_PI},
        {"lo itself stays", 0.0f, 0.0f, TWO_PI, 0.0f},
        {"inside stays", 3.0f, 0.0f, TWO_PI, 3.0f},
        {"several periods above", 3.0f + 5.0f * TWO_PI, 0.0f, TWO_PI,
         3.0f + 5.0f * TWO_PI - 5.0f * TWO_PI},
        {"half a turn either way", 0.75f, -0.5f, 0.5f, -0.25f},
        {"minus three quarters", -0.75f, -0.5f, 0.5f, 0.25f},
        {"a whole period below lo lands a period up", -1.5f, -0.5f, 0.5f, 0.5f},
        {"period 0 leaves the value", 7.0f, 2.0f, 2.0f, 7.0f},
        {"reversed bounds leave the value", 7.0f, 3.0f, 1.0f, 7.0f},
    };
    for (const Case& c : cases)
    {
        float v = c.value;
        float result = WrapFloat(&v, c.lo, c.hi);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(v, result) << c.name;
    }
}

// However far out the value, one call ends inside the range.
TEST(WrapFloat, VeryLargeValuesAndRangesEndInsideAndFinite)
{
    // Picked to overflow or vanish in float steps: FLT_MAX / 1e-30 and 3e38 - -3e38 exceed the
    // float range, as does the period from -FLT_MAX to 1e38. At 1e30, taking off one TWO_PI
    // changes nothing, so wrapping by repeated subtraction would not end. Only the range is
    // checked, as no digits of the exact remainder can be expected.
    struct Case
    {
        float value, lo, hi;
    } cases[] = {
        {1e7f, 0.0f, TWO_PI},       {-1e7f, 0.0f, TWO_PI},      {1e30f, 0.0f, TWO_PI},
        {-FLT_MAX, 0.0f, TWO_PI},   {FLT_MAX, -0.5f, 0.5f},     {FLT_MAX, 0.0f, 1e-30f},
        {-FLT_MAX, 1e-38f, 2e-38f}, {-FLT_MAX, -1.0f, FLT_MAX}, {FLT_MAX, -FLT_MAX, 1e38f},
        {3e38f, -3e38f, -2e38f},    {1e-45f, 1e-40f, 2e-40f},   {123456.789f, 100.0f, 100.5f},
    };
    for (const Case& c : cases)
    {
        float v = c.value;
        float result = WrapFloat(&v, c.lo, c.hi);
        EXPECT_TRUE(std::isfinite(result)) << c.value << " in " << c.lo << ".." << c.hi;
        EXPECT_GE(result, c.lo) << c.value << " in " << c.lo << ".." << c.hi;
        EXPECT_LE(result, c.hi) << c.value << " in " << c.lo << ".." << c.hi;
    }
}

TEST(WrapFloat, NonFiniteInputComesBackUnchanged)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value, lo, hi;
    } cases[] = {
        {INF, 0.0f, TWO_PI}, {-INF, 0.0f, TWO_PI}, {nan, 0.0f, TWO_PI}, {7.0f, 0.0f, INF},
        {7.0f, -INF, 1.0f},  {7.0f, nan, 1.0f},    {-7.0f, 0.0f, nan},
    };
    for (const Case& c : cases)
    {
        float v = c.value;
        float result = WrapFloat(&v, c.lo, c.hi);
        // NaN compares unequal even to itself, so EXPECT_EQ would fail on a correct result.
        if (std::isnan(c.value))
        {
            EXPECT_TRUE(std::isnan(result));
            EXPECT_TRUE(std::isnan(v));
        }
        else
        {
            EXPECT_EQ(result, c.value);
            EXPECT_EQ(v, c.value);
        }
    }
}
