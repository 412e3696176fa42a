/*
 * Projects hand-worked points through ProjectVertex and its unclamped and depth-bias variants,
 * then compares screen position, depth value and rhw. Tests start from the fixture's lens
 * constants, identity view and zero offset; GoogleTest builds a new fixture for each test, so a
 * changed view does not carry over. The first test pins absolute numbers, while the bias test
 * takes plain ProjectVertex as its reference.
 */
#include "maths/projection.h"

#include "support/maths_checks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const float NEAR_DISTANCE = 30.0f;
const float FAR_DISTANCE = 10000.0f;

ProjectionConstants Constants()
{
    // The ratio is 10000 / 9970 = 1.003009, the product 300000 and the range 9970. The expected
    // depth values follow ratio - product / (range * depth): 1.003009 - 30.09027 = -29.08726 at
    // depth 1, 0 at depth 30 and 1 at depth 10000.
    return {320.0f, 240.0f, FAR_DISTANCE / (FAR_DISTANCE - NEAR_DISTANCE),
            NEAR_DISTANCE * FAR_DISTANCE, FAR_DISTANCE - NEAR_DISTANCE};
}

class Projection : public ::testing::Test
{
protected:
    ProjectionConstants k = Constants();
    Matrix view = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector offset = {0, 0, 0};
};

struct DepthCase
{
    const char* name;
    Vector point;
    bool clamped;
    ProjectedPoint expected;
};

// Expected x and y are the point times rhw plus the centre {320, 240}. At depth 0.25 rhw is 4, so
// {10, 20} lands at {360, 320}.
const DepthCase DepthCases[] = {
    // In front of the eye closer than 1: projected as if at depth 1.
    {"quarter unit, clamped", {10, 20, 0.25f}, true, {330, 260, -29.08726f, 1}},
    {"quarter unit, unclamped", {10, 20, 0.25f}, false, {360, 320, -119.35807f, 4}},
    {"depth 1 is kept", {10, 20, 1}, true, {330, 260, -29.08726f, 1}},
    {"near plane", {60, -30, NEAR_DISTANCE}, true, {322, 239, 0, 1 / NEAR_DISTANCE}},
    {"far plane", {0, 0, FAR_DISTANCE}, false, {320, 240, 1, 1 / FAR_DISTANCE}},
    {"behind the eye, clamped", {10, 20, -5}, true, {330, 260, -29.08726f, 1}},
    {"behind the eye, unclamped", {10, 20, -5}, false, {318, 236, 7.021063f, -0.2f}},
    // At the eye itself the unclamped projection stops at the smallest depth.
    {"at the eye", {1, -2, 0}, false, {1320, -1760, -30089.268f, 1000}},
    {"just behind the eye", {1, -2, -1e-6f}, false, {-680, 2240, 30091.274f, -1000}},
};

TEST_F(Projection, DepthIsClampedOrKept)
{
    for (const DepthCase& c : DepthCases)
    {
        SCOPED_TRACE(c.name);
        ProjectedPoint out;
        if (c.clamped)
        {
            ProjectVertex(&k, &view, &offset, &c.point, &out);
        }
        else
        {
            ProjectVertexUnclamped(&k, &view, &offset, &c.point, &out);
        }
        EXPECT_NEAR(out.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-3f);
        // The near plane expects 0, where a purely relative tolerance would vanish, hence the
        // added 1e-6.
        EXPECT_NEAR(out.z, c.expected.z, std::fabs(c.expected.z) * 1e-5f + 1e-6f);
        EXPECT_NEAR(out.rhw, c.expected.rhw, std::fabs(c.expected.rhw) * 1e-6f);
        EXPECT_TRUE(std::isfinite(out.z));
    }
}

TEST_F(Projection, ViewTransformIsAppliedFirst)
{
    // A view scaled by a lens of 2 and turned half round about y, looking from z = 100.
    view = {{-2, 0, 0}, {0, 2, 0}, {0, 0, -1}};
    // p becomes {-10, 20, -50 + 100}, a depth of 50. Adding the offset before the matrix would
    // give -150 instead.
    offset = {0, 0, 100};
    const Vector p = {5, 10, 50};
    ProjectedPoint out;
    ProjectVertex(&k, &view, &offset, &p, &out);
    EXPECT_FLOAT_EQ(out.x, -10.0f / 50 + 320);
    EXPECT_FLOAT_EQ(out.y, 20.0f / 50 + 240);
    EXPECT_FLOAT_EQ(out.rhw, 1.0f / 50);
}

TEST_F(Projection, DepthBiasMovesOnlyTheDepthBufferValue)
{
    const Vector points[] = {{10, 20, 500}, {-3, 7, 0.5f}, {0, 0, NEAR_DISTANCE}};
    for (const Vector& p : points)
    {
        SCOPED_TRACE(::testing::Message() << p);
        ProjectedPoint plain, unbiased, biased;
        ProjectVertex(&k, &view, &offset, &p, &plain);
        ProjectVertexDepthBias(&k, &view, &offset, &p, &unbiased, 0.0f);
        // Exact comparison: a zero bias must not change even the rounding.
        EXPECT_EQ(unbiased.x, plain.x);
        EXPECT_EQ(unbiased.y, plain.y);
        EXPECT_EQ(unbiased.z, plain.z);
        EXPECT_EQ(unbiased.rhw, plain.rhw);
        ProjectVertexDepthBias(&k, &view, &offset, &p, &biased, 100.0f);
        EXPECT_EQ(biased.x, plain.x);
        EXPECT_EQ(biased.y, plain.y);
        EXPECT_EQ(biased.rhw, plain.rhw);
        // A greater depth subtracts a smaller term, so z rises.
        EXPECT_GT(biased.z, plain.z);
    }
    // A bias that brings the depth to 0 stays finite.
    const Vector close = {0, 0, 1};
    ProjectedPoint out;
    ProjectVertexDepthBias(&k, &view, &offset, &close, &out, -1.0f);
    EXPECT_TRUE(std::isfinite(out.z));
    EXPECT_EQ(out.rhw, 1.0f);
}
} // namespace
