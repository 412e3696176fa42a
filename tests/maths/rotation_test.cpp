/*
 * Checks the matrix builders: turns about the coordinate axes and a free axis, Euler composition,
 * look and up frames, and frames completed from a single row. Vectors are rows multiplied on the
 * left of the matrix, whose rows are right, up and look, so a positive angle turns by minus that
 * angle. Expected matrices are worked by hand or built by a simpler builder. The orthonormal check
 * alone would accept a mirrored frame, so the frame tests also look at the sign of the
 * determinant.
 */
#include "maths/rotation.h"

#include "support/maths_checks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const float QUARTER_TURN_RADIANS = 1.5707964f;

// The quaternion tests have another TurnCase with different fields; the unnamed namespace keeps
// the two types separate when both are linked into one program.
struct TurnCase
{
    const char* name;
    void (*build)(Matrix*, float);
    float angle;
    Vector input;
    // input x M: a turn by minus the angle about the builder's axis.
    Vector expected;
};

// Under v x M a unit input picks out one row of the matrix: {0, 0, 1} returns look. A quarter turn
// by plus the angle about y would take z to {1, 0, 0}, so {-1, 0, 0} shows the minus sign.
const TurnCase TurnCases[] = {
    {"y, revolutions", BuildRotationY, 0.25f, {0, 0, 1}, {-1, 0, 0}},
    {"y, radians", BuildRotationYRadians, QUARTER_TURN_RADIANS, {0, 0, 1}, {-1, 0, 0}},
    {"y, back", BuildRotationY, -0.25f, {0, 0, 1}, {1, 0, 0}},
    {"x, revolutions", BuildRotationX, 0.25f, {0, 1, 0}, {0, 0, -1}},
    {"x, radians", BuildRotationXRadians, QUARTER_TURN_RADIANS, {0, 0, 1}, {0, 1, 0}},
    {"z, revolutions", BuildRotationZ, 0.25f, {1, 0, 0}, {0, -1, 0}},
    {"z, radians", BuildRotationZRadians, QUARTER_TURN_RADIANS, {0, 1, 0}, {1, 0, 0}},
    {"z, half turn", BuildRotationZ, 0.5f, {1, 2, 0}, {-1, -2, 0}},
    {"x, full turn", BuildRotationX, 1.0f, {0, 3, 4}, {0, 3, 4}},
};

TEST(Rotation, BuildersTurnByMinusTheAngle)
{
    for (const TurnCase& c : TurnCases)
    {
        SCOPED_TRACE(c.name);
        Matrix m;
        c.build(&m, c.angle);
        Vector out;
        RotateVector(&m, &c.input, &out);
        EXPECT_TRUE(VectorsNear(out, c.expected, 1e-6f));
        EXPECT_TRUE(IsOrthonormal(m, 1e-6f));
    }
}

TEST(Rotation, RevolutionsAreWholeTurnsOfTheRadianBuilders)
{
    const float revolutions[] = {0.1f, 0.37f, -0.8f};
    for (float r : revolutions)
    {
        SCOPED_TRACE(r);
        Matrix a, b, axis;
        BuildRotationX(&a, r);
        BuildRotationXRadians(&b, r * TWO_PI);
        BuildAxisRotation(1, 0, 0, r * TWO_PI, &axis);
        // No tolerance: the revolution builder must arrive at the same float angle as r * TWO_PI.
        // The general axis builder reaches its entries by another route and is allowed 1e-6.
        EXPECT_TRUE(MatricesNear(a, b, 0.0f));
        EXPECT_TRUE(MatricesNear(a, axis, 1e-6f));
        BuildRotationY(&a, r);
        BuildRotationYRadians(&b, r * TWO_PI);
        BuildAxisRotation(0, 1, 0, r * TWO_PI, &axis);
        EXPECT_TRUE(MatricesNear(a, b, 0.0f));
        EXPECT_TRUE(MatricesNear(a, axis, 1e-6f));
        BuildRotationZ(&a, r);
        BuildRotationZRadians(&b, r * TWO_PI);
        BuildAxisRotation(0, 0, 1, r * TWO_PI, &axis);
        EXPECT_TRUE(MatricesNear(a, b, 0.0f));
        EXPECT_TRUE(MatricesNear(a, axis, 1e-6f));
    }
}

TEST(Rotation, EulerComposesXThenYThenZ)
{
    Matrix euler, y;
    BuildRotationEuler(&euler, 0, 0.25f, 0);
    BuildRotationY(&y, 0.25f);
    EXPECT_TRUE(MatricesNear(euler, y, 0.0f));

    Matrix rx, ry, rz, xy, expected;
    BuildRotationX(&rx, 0.1f);
    BuildRotationY(&ry, -0.2f);
    BuildRotationZ(&rz, 0.3f);
    // With row vectors the leftmost matrix acts first, so x * y * z turns about x, then y, then z.
    MulMatrix(&rx, &ry, &xy);
    MulMatrix(&xy, &rz, &expected);
    BuildRotationEuler(&euler, 0.1f, -0.2f, 0.3f);
    // The exact match ties the builder to this grouping as well, (x * y) * z, since x * (y * z)
    // may round differently.
    EXPECT_TRUE(MatricesNear(euler, expected, 0.0f));
    // Another order gives another matrix.
    Matrix zy, other;
    MulMatrix(&rz, &ry, &zy);
    MulMatrix(&zy, &rx, &other);
    EXPECT_FALSE(MatricesNear(euler, other, 1e-3f));
}

TEST(Rotation, AxisRotationKeepsItsAxisAndTurnsAroundIt)
{
    const float k = 1.0f / std::sqrt(3.0f);
    const Vector axis = {k, k, k};
    Matrix m;
    // A third of a turn about the diagonal cycles the axes; under v x M by minus the angle.
    BuildAxisRotation(axis.x, axis.y, axis.z, TWO_PI / 3.0f, &m);
    EXPECT_TRUE(IsOrthonormal(m, 1e-6f));
    EXPECT_NEAR(Determinant(m), 1.0f, 1e-6f);
    Vector out;
    RotateVector(&m, &axis, &out);
    EXPECT_TRUE(VectorsNear(out, axis, 1e-6f));
    const Vector x = {1, 0, 0};
    RotateVector(&m, &x, &out);
    // Turning by plus a third would take x to y; by minus a third it goes to z.
    EXPECT_TRUE(VectorsNear(out, {0, 0, 1}, 1e-6f));
}

struct LookCase
{
    const char* name;
    Vector from, to;
    Matrix expected;
};

// The case names treat +y as down. For {0, 3, 4} look is {0, 0.6, 0.8}, right stays {1, 0, 0}, and
// up is look cross right = {0, 0.8, -0.6}.
const LookCase LookCases[] = {
    {"along z", {0, 0, 0}, {0, 0, 5}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"along x", {1, 1, 1}, {11, 1, 1}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
    {"down a slope", {0, 0, 0}, {0, 3, 4}, {{1, 0, 0}, {0, 0.8f, -0.6f}, {0, 0.6f, 0.8f}}},
    // Straight up or down there is no horizontal right axis to take; the world x is used.
    {"straight down", {0, 0, 0}, {0, 7, 0}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
    {"straight up", {0, 5, 0}, {0, -5, 0}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
    {"no direction", {2, 3, 4}, {2, 3, 4}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
};

TEST(Rotation, LookMatrixHasAHorizontalRightAxis)
{
    for (const LookCase& c : LookCases)
    {
        SCOPED_TRACE(c.name);
        Matrix m;
        BuildLookMatrix(&c.from, &c.to, &m);
        EXPECT_TRUE(MatricesNear(m, c.expected, 1e-6f));
        EXPECT_TRUE(IsOrthonormal(m, 1e-6f));
        EXPECT_NEAR(Determinant(m), 1.0f, 1e-6f);
        // Exactly 0, not merely near it: the right axis must have no vertical part.
        EXPECT_EQ(m.right.y, 0.0f);
    }
}

TEST(Rotation, LookMatrixStaysAFrameNearTheVertical)
{
    const Vector from = {0, 0, 0};
    // The horizontal parts are so small that their squares lose most of their precision or
    // underflow to 0: 1e-30 squared is 1e-60, below the smallest float. Dividing by a length found
    // that way would give a bad or infinite right axis. No direction is prescribed, only a finite
    // orthonormal frame.
    const Vector targets[] = {{1e-20f, 1, 0}, {0, -1, 1e-30f}, {1e-38f, 1, 1e-38f}};
    for (const Vector& to : targets)
    {
        SCOPED_TRACE(::testing::Message() << to);
        Matrix m;
        BuildLookMatrix(&from, &to, &m);
        EXPECT_TRUE(IsFinite(m));
        EXPECT_TRUE(IsOrthonormal(m, 1e-6f));
    }
}

// Here the line from one point to the other becomes the up row, and LookCase is reused only for
// its fields. Equal points fall back to the identity.
const LookCase UpCases[] = {
    {"down the y axis", {0, 0, 0}, {0, 2, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"up the y axis", {0, 0, 0}, {0, -2, 0}, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
    {"along z", {0, 0, 0}, {0, 0, 3}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
    {"along x", {0, 0, 0}, {4, 0, 0}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
    {"no direction", {1, 1, 1}, {1, 1, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
};

TEST(Rotation, UpMatrixIsARightHandedFrameAroundItsUpAxis)
{
    for (const LookCase& c : UpCases)
    {
        SCOPED_TRACE(c.name);
        Matrix m;
        BuildUpMatrix(&c.from, &c.to, &m);
        EXPECT_TRUE(MatricesNear(m, c.expected, 1e-6f));
        EXPECT_NEAR(Determinant(m), 1.0f, 1e-6f);
    }
}

struct CompleteCase
{
    const char* name;
    Vector given;
    Vector made; // the up row made from a look row, or the right row made from an up row
};

// One case for each pair of larger components.
const CompleteCase FromLookCases[] = {
    {"y and z larger", {0, 0.6f, 0.8f}, {0, -0.8f, 0.6f}},
    {"y and x larger", {0.6f, 0.8f, 0}, {0.8f, -0.6f, 0}},
    {"z and x larger", {0, 0, 1}, {-1, 0, 0}},
    {"x and y larger", {0.8f, 0.6f, 0}, {-0.6f, 0.8f, 0}},
    {"all three", {0.48f, 0.6f, 0.64f}, {0, -0.7295372f, 0.6839411f}},
};

// The up row swaps the two larger components of look, negates one and normalises. For {0.48, 0.6,
// 0.64} that is {0, -0.64, 0.6} divided by 0.87727. Leaving out the smallest component keeps the
// divisor at 0.816 or more for a unit look, so it cannot approach zero.
TEST(Rotation, CompleteFromLookBuildsUpFromTheLargerComponents)
{
    for (const CompleteCase& c : FromLookCases)
    {
        SCOPED_TRACE(c.name);
        // The nines are junk that must be overwritten; only the look row is input.
        Matrix m = {{9, 9, 9}, {9, 9, 9}, c.given};
        CompleteMatrixFromLook(&m);
        EXPECT_TRUE(VectorsNear(m.look, c.given, 0.0f));
        EXPECT_TRUE(VectorsNear(m.up, c.made, 1e-6f));
        EXPECT_TRUE(VectorsNear(m.right, CrossProduct(c.given, c.made), 1e-6f));
        EXPECT_TRUE(IsOrthonormal(m, 1e-6f));
        // right is look cross up, which makes this frame mirrored, unlike the one completed from
        // up.
        EXPECT_NEAR(Determinant(m), -1.0f, 1e-6f);
    }
    Matrix m = {{}, {}, {0, 0, 1}};
    CompleteMatrixFromLook(&m);
    EXPECT_TRUE(VectorsNear(m.up, {-1, 0, 0}, 0.0f));
    EXPECT_TRUE(VectorsNear(m.right, {0, -1, 0}, 0.0f));
}

// The signs are opposite to those in FromLookCases: {0, 0.6, 0.8} gives {0, 0.8, -0.6} here and
// {0, -0.8, 0.6} there.
const CompleteCase FromUpCases[] = {
    {"y and z larger", {0, 0.6f, 0.8f}, {0, 0.8f, -0.6f}},
    {"y and x larger", {0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}},
    {"z and x larger", {0, 0, 1}, {1, 0, 0}},
    {"x and y larger", {0.8f, 0.6f, 0}, {0.6f, -0.8f, 0}},
    {"straight down", {0, 1, 0}, {-1, 0, 0}},
};

TEST(Rotation, CompleteFromUpBuildsARightHandedFrame)
{
    for (const CompleteCase& c : FromUpCases)
    {
        SCOPED_TRACE(c.name);
        Matrix m = {{9, 9, 9}, c.given, {9, 9, 9}};
        CompleteMatrixFromUp(&m);
        EXPECT_TRUE(VectorsNear(m.up, c.given, 0.0f));
        EXPECT_TRUE(VectorsNear(m.right, c.made, 1e-6f));
        // look is right cross up, so the determinant is +1.
        EXPECT_TRUE(VectorsNear(m.look, CrossProduct(c.made, c.given), 1e-6f));
        EXPECT_TRUE(IsOrthonormal(m, 1e-6f));
        EXPECT_NEAR(Determinant(m), 1.0f, 1e-6f);
    }
}
} // namespace
