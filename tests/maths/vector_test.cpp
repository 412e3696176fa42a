/*
 * Checks normalising, the closest point on a line and the cross product. The tables concentrate on
 * inputs where the plain formula breaks down: squares that overflow or underflow, zero lengths,
 * NaN and infinity. In those without a usable direction the functions must return a defined
 * fallback.
 */
#include "maths/vector.h"

#include "support/maths_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float NaN = std::numeric_limits<float>::quiet_NaN();

struct NormaliseCase
{
    const char* name;
    Vector input;
    Vector expected;
    float length;
};

const NormaliseCase NormaliseCases[] = {
    {"ordinary", {3.0f, 0.0f, -4.0f}, {0.6f, 0.0f, -0.8f}, 5.0f},
    {"unit stays", {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.0f},
    // The squares of these overflow a float.
    {"huge", {3e30f, 4e30f, 0.0f}, {0.6f, 0.8f, 0.0f}, 5e30f},
    // The squares of these underflow a float.
    {"tiny", {0.0f, -3e-30f, 4e-30f}, {0.0f, -0.6f, 0.8f}, 5e-30f},
    {"zero has no direction", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
    {"not a number", {NaN, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
    {"infinite", {std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
};

TEST(Vector, NormaliseGivesUnitDirectionOrZero)
{
    for (const NormaliseCase& c : NormaliseCases)
    {
        SCOPED_TRACE(c.name);
        Vector v = c.input;
        // The return value is the length before scaling, and 0 reports that no direction could be
        // found.
        float length = NormaliseVector(&v);
        EXPECT_TRUE(VectorsNear(v, c.expected, 1e-6f));
        EXPECT_FLOAT_EQ(length, c.length);
        // VectorLength is compared only where a real length exists. It gets c.input because v has
        // already been normalised.
        if (c.length > 0.0f)
        {
            EXPECT_FLOAT_EQ(VectorLength(&c.input), c.length);
        }
    }
}

struct ClosestPointCase
{
    const char* name;
    Vector a, b, p;
    float t;
    Vector point;
};

// t is (p - a) . (b - a) / |b - a|^2. Inside the segment that is 40 / 100 = 0.4; beyond the end it
// is 48 / 16 = 3, so z is 2 + 3 * 4 = 14. In the last row the squared length is about 1e-44 and
// the quotient would overflow, so t is 0 and the result is a.
const ClosestPointCase ClosestPointCases[] = {
    {"inside the segment", {0, 0, 0}, {10, 0, 0}, {4, 3, 0}, 0.4f, {4, 0, 0}},
    {"before the start", {0, 0, 0}, {10, 0, 0}, {-5, 0, 7}, -0.5f, {-5, 0, 0}},
    {"beyond the end", {2, 2, 2}, {2, 2, 6}, {9, 2, 14}, 3.0f, {2, 2, 14}},
    {"on a slanted line", {0, 0, 0}, {1, 1, 0}, {2, 0, 0}, 1.0f, {1, 1, 0}},
    {"no direction", {1, 2, 3}, {1, 2, 3}, {9, 9, 9}, 0.0f, {1, 2, 3}},
    {"too short to divide by", {0, 0, 0}, {1e-22f, 0, 0}, {1e30f, 0, 0}, 0.0f, {0, 0, 0}},
};

TEST(Vector, ClosestPointOnLineIsNotClamped)
{
    for (const ClosestPointCase& c : ClosestPointCases)
    {
        SCOPED_TRACE(c.name);
        Vector out;
        float t = ClosestPointOnLine(&c.a, &c.b, &c.p, &out);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_TRUE(VectorsNear(out, c.point, 1e-5f));
    }
}

TEST(Vector, CrossProductFollowsTheRightHandRule)
{
    Vector x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
    EXPECT_TRUE(VectorsNear(CrossProduct(x, y), z, 0.0f));
    EXPECT_TRUE(VectorsNear(CrossProduct(y, z), x, 0.0f));
    EXPECT_TRUE(VectorsNear(CrossProduct(z, x), y, 0.0f));
    // Swapping the operands reverses the sign.
    EXPECT_TRUE(VectorsNear(CrossProduct(y, x), {0, 0, -1}, 0.0f));
}
} // namespace
