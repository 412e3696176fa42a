/*
 * Covers building a plane from three points, moving it by an offset or a frame, meeting three
 * planes in a point, and finding where a segment crosses a plane. A plane is four numbers, a
 * normal and d, and Distance evaluates it at a point. Moved planes are judged by that distance at
 * points moved along with them, not by their coefficients. The degenerate cases also fix what each
 * function leaves in its output when there is no answer.
 */
#include "maths/plane.h"

#include "maths/rotation.h"
#include "support/maths_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Positive on the side the normal points to. It is a true length just when the normal has unit
// length.
float Distance(const Plane& plane, const Vector& p)
{
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

::testing::AssertionResult PlanesNear(const Plane& actual, const Plane& expected, float tolerance)
{
    // A coefficient that is not a number fails its comparison, so such a plane is reported as
    // different.
    if (std::fabs(actual.a - expected.a) <= tolerance &&
        std::fabs(actual.b - expected.b) <= tolerance &&
        std::fabs(actual.c - expected.c) <= tolerance &&
        std::fabs(actual.d - expected.d) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.a << ", " << actual.b << ", " << actual.c << ", " << actual.d << ")";
}

struct BuildCase
{
    const char* name;
    Vector a, b, c;
    int result;
    Plane expected;
};

// The normal is (b - a) x (c - a) scaled to unit length, so swapping b and c flips it. For "slope"
// the cross product is (0, 4, -3), of length 5, giving (0, 0.8, -0.6). For "raised floor" d is 50,
// because -1 * 50 + 50 = 0 at the points.
const BuildCase BuildCases[] = {
    // In the y-down world a floor wound this way faces up.
    {"floor", {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, 1, {0, -1, 0, 0}},
    {"floor wound the other way", {0, 0, 0}, {10, 0, 10}, {10, 0, 0}, 1, {0, 1, 0, 0}},
    {"raised floor", {0, 50, 0}, {10, 50, 0}, {10, 50, 10}, 1, {0, -1, 0, 50}},
    {"wall", {3, 0, 0}, {3, 0, 5}, {3, 5, 0}, 1, {-1, 0, 0, 3}},
    {"slope", {0, 0, 0}, {0, 3, 4}, {1, 0, 0}, 1, {0, 0.8f, -0.6f, 0}},
    {"collinear", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 0, {0, 0, 0, 0}},
    {"two points the same", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, 0, {0, 0, 0, 0}},
    {"not a number", {NaN, 0, 0}, {10, 0, 0}, {10, 0, 10}, 0, {0, 0, 0, 0}},
};

TEST(Plane, BuiltFromThreePointsOrRefused)
{
    for (const BuildCase& c : BuildCases)
    {
        SCOPED_TRACE(c.name);
        Plane plane;
        EXPECT_EQ(BuildPlaneFromPoints(&c.a, &c.b, &c.c, &plane), c.result);
        // Also checked when the build is refused: the output is then all zeros.
        EXPECT_TRUE(PlanesNear(plane, c.expected, 1e-6f));
    }
}

TEST(Plane, OffsetMovesThePlaneWithThePoints)
{
    const Vector a = {1, 0, 2}, b = {4, 1, 0}, c = {0, 3, 3};
    const Vector move = {7, -2, 5};
    Plane plane;
    ASSERT_EQ(BuildPlaneFromPoints(&a, &b, &c, &plane), 1);
    // The normal stays as it was; d has to fall by the dot product of the normal and the move.
    OffsetPlane(&plane, &move);
    for (const Vector& p : {a, b, c})
    {
        EXPECT_NEAR(Distance(plane, AddVectors(p, move)), 0.0f, 1e-5f);
    }
}

TEST(Plane, TransformCarriesPointsOfThePlane)
{
    const Vector a = {1, 0, 2}, b = {4, 1, 0}, c = {0, 3, 3};
    const Vector off = {2, 2, 2};
    Plane plane;
    ASSERT_EQ(BuildPlaneFromPoints(&a, &b, &c, &plane), 1);
    Matrix frames[3];
    SetIdentityMatrix(&frames[0]);
    BuildRotationEuler(&frames[1], 0.1f, 0.35f, -0.2f);
    BuildRotationY(&frames[2], 0.5f);
    const Vector position = {100, -20, 7};
    for (const Matrix& m : frames)
    {
        SCOPED_TRACE(::testing::Message() << m);
        Plane moved;
        TransformPlane(&plane, &m, &position, &moved);
        for (const Vector& p : {a, b, c})
        {
            Vector world;
            TransformPoint(&m, &position, &p, &world);
            EXPECT_NEAR(Distance(moved, world), 0.0f, 1e-4f);
        }
        // Distances off the plane are kept too.
        Vector local = AddVectors(a, off), world;
        TransformPoint(&m, &position, &local, &world);
        // The point lies about 2.6 off the plane. Points on the plane alone would not reveal a
        // normal that came out flipped or scaled.
        EXPECT_NEAR(Distance(moved, world), Distance(plane, local), 1e-4f);
    }
}

struct IntersectCase
{
    const char* name;
    Plane p1, p2, p3;
    int result;
    Vector point;
};

// Half the square root of 2, which gives {R, R, 0} unit length.
const float R = 0.70710678f;

// "slanted" reads x + y = 2, y + z = 0 and z = 1, hence (3, -1, 1). A tilt of 1e-5 between two
// normals counts as parallel. A tilt of 2e-4 does not, but there z would be 1e35 / 2e-4 = 5e38,
// more than a float can hold.
const IntersectCase IntersectCases[] = {
    {"axis planes", {1, 0, 0, -3}, {0, 1, 0, 4}, {0, 0, 1, -5}, 1, {3, -4, 5}},
    {"listed in another order", {0, 0, 1, -5}, {1, 0, 0, -3}, {0, 1, 0, 4}, 1, {3, -4, 5}},
    {"slanted", {R, R, 0, -R * 2}, {0, R, R, 0}, {0, 0, 1, -1}, 1, {3, -1, 1}},
    // All three through the origin: a zero right-hand side.
    {"through the origin",
     {0.6f, 0.8f, 0, 0},
     {0, 0.6f, 0.8f, 0},
     {0.8f, 0, 0.6f, 0},
     1,
     {0, 0, 0}},
    {"two equal", {1, 0, 0, -3}, {1, 0, 0, -3}, {0, 1, 0, 4}, 0, {}},
    {"two parallel", {0, 1, 0, 0}, {0, 1, 0, -5}, {1, 0, 0, 0}, 0, {}},
    {"around one line", {1, 0, 0, 0}, {0, 1, 0, 0}, {R, R, 0, 0}, 0, {}},
    {"almost parallel", {0, 1, 0, 0}, {0, 1, 1e-5f, -1}, {1, 0, 0, 0}, 0, {}},
    // Solvable, but the point lies beyond the float range.
    {"meet beyond the float range", {0, 1, 0, 0}, {0, 1, 2e-4f, -1e35f}, {1, 0, 0, 0}, 0, {}},
    {"infinite distance",
     {1, 0, 0, std::numeric_limits<float>::infinity()},
     {0, 1, 0, 0},
     {0, 0, 1, 0},
     0,
     {}},
};

TEST(Plane, ThreePlanesMeetInOnePointOrNone)
{
    for (const IntersectCase& c : IntersectCases)
    {
        SCOPED_TRACE(c.name);
        // Without a common point the output must keep what it held, unlike a refused
        // BuildPlaneFromPoints, which writes zeros.
        const Vector untouched = {-99, -99, -99};
        Vector out = untouched;
        EXPECT_EQ(IntersectThreePlanes(&c.p1, &c.p2, &c.p3, &out), c.result);
        EXPECT_TRUE(VectorsNear(out, c.result ? c.point : untouched, 1e-5f));
    }
}

struct CrossingCase
{
    const char* name;
    float da, db;
    Vector expected;
};

TEST(Plane, CrossingIsWhereTheDistancePassesZero)
{
    const Vector a = {0, 0, 0}, b = {8, 4, 0};
    // The fraction of the way from a to b is da / (da - db): -1 / (-1 - 3) = 0.25 gives (2, 1, 0).
    // It is not clamped, so 4 / (4 - 2) = 2 lands beyond b. An infinite da makes the fraction not
    // a number, and a is returned.
    const CrossingCase cases[] = {
        {"a quarter of the way", -1, 3, {2, 1, 0}},
        {"at b", 2, 0, {8, 4, 0}},
        {"at a", 0, -5, {0, 0, 0}},
        {"on the line beyond b", 4, 2, {16, 8, 0}},
        // Equal distances never pass zero between the points: a is kept.
        {"both on the plane", 0, 0, {0, 0, 0}},
        {"both in front", 2.5f, 2.5f, {0, 0, 0}},
        {"not finite", std::numeric_limits<float>::infinity(), 1, {0, 0, 0}},
    };
    for (const CrossingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector out;
        FindPlaneCrossing(&a, c.da, &b, c.db, &out);
        EXPECT_TRUE(VectorsNear(out, c.expected, 1e-6f));
    }
}
} // namespace
