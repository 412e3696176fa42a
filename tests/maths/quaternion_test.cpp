/*
 * Checks the quaternion routines against the axis and radian matrix builders, against each other
 * and against hand-worked values. AxisQuaternion supplies most of the inputs and expected results,
 * so its sign convention underlies the whole set. A quaternion and its negation stand for the same
 * rotation, so results taken from a matrix are passed through AlignQuaternions before they are
 * compared. The slerp tests at the end deliberately leave the signs alone, because the path taken
 * depends on them.
 */
#include "maths/quaternion.h"

#include "maths/rotation.h"
#include "support/maths_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float PI = 3.14159265f;

// Builds {axis * sin(radians / 2), cos(radians / 2)}; about x by 2 radians this is {0.841471, 0,
// 0, 0.540302}. The axis may have any length but must not be zero: it would stay zero and the
// result would not be a unit quaternion. It is taken by value, so normalising it leaves the
// caller's vector alone.
Quaternion AxisQuaternion(Vector axis, float radians)
{
    NormaliseVector(&axis);
    float s = std::sin(radians / 2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2)};
}

float QuaternionLength(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

struct TurnCase
{
    Vector axis;
    float radians;
};

// Half turns and angles just short of them bring w close to 0: PI - 0.0005 gives w of about
// 0.00025, too small to divide by accurately. The angles 1e-4 and 0 do the same to x, y and z.
const TurnCase TurnCases[] = {
    {{0, 1, 0}, 0.7f},          {{0, 1, 0}, -2.0f},     {{1, 0, 0}, 1.2f},       {{0, 0, 1}, 3.0f},
    {{1, 2, 3}, 0.4f},          {{-1, 0.5f, 2}, -1.9f}, {{1, 1, 1}, PI - 0.01f}, {{0, 1, 0}, PI},
    {{3, -1, 2}, PI - 0.0005f}, {{1, 0, 0}, 1e-4f},     {{0.2f, 1, 0}, 0.0f},    {{1, 0, 0}, PI},
};

TEST(Quaternion, TurnsByPlusItsAngleWhereTheAxisBuildersTurnByMinus)
{
    for (const TurnCase& c : TurnCases)
    {
        SCOPED_TRACE(::testing::Message() << c.axis << " " << c.radians);
        Quaternion q = AxisQuaternion(c.axis, c.radians);
        Vector a = c.axis;
        NormaliseVector(&a);
        Matrix fromQuaternion, fromAxis;
        QuaternionToMatrix(&q, &fromQuaternion);
        // The axis builders turn the other way under v x M, so the angle is negated to get the
        // same matrix.
        BuildAxisRotation(a.x, a.y, a.z, -c.radians, &fromAxis);
        EXPECT_TRUE(MatricesNear(fromQuaternion, fromAxis, 2e-6f));
        const Vector v = {0.3f, -1.5f, 2.0f};
        Vector byQuaternion, byMatrix;
        RotateVectorByQuaternion(&q, &v, &byQuaternion);
        RotateVector(&fromQuaternion, &v, &byMatrix);
        EXPECT_TRUE(VectorsNear(byQuaternion, byMatrix, 1e-5f));
    }
    // About y in particular it is the radian builder with the angle negated.
    Quaternion q = {0, std::sin(0.35f), 0, std::cos(0.35f)};
    Matrix m, y;
    QuaternionToMatrix(&q, &m);
    BuildRotationYRadians(&y, -0.7f);
    EXPECT_TRUE(MatricesNear(m, y, 1e-6f));
}

TEST(Quaternion, RoundTripsThroughTheMatrix)
{
    for (const TurnCase& c : TurnCases)
    {
        SCOPED_TRACE(::testing::Message() << c.axis << " " << c.radians);
        Quaternion q = AxisQuaternion(c.axis, c.radians), back;
        Matrix m, again;
        QuaternionToMatrix(&q, &m);
        MatrixToQuaternion(&m, &back);
        QuaternionToMatrix(&back, &again);
        // Matrix entries are built from products of two components, so this comparison holds
        // whichever sign back came out with.
        EXPECT_TRUE(MatricesNear(again, m, 2e-6f));
        // The same rotation, either sign.
        AlignQuaternions(&q, &back);
        EXPECT_TRUE(QuaternionsNear(back, q, 2e-6f));
    }
}

TEST(Quaternion, DriftedMatrixGivesAUnitQuaternionOfTheRotation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct DriftCase
    {
        const char* name;
        Matrix drifted;
        Quaternion expected;
    };
    Matrix halfTurn, general;
    BuildRotationYRadians(&halfTurn, PI - 0.002f);
    BuildAxisRotation(0.6f, 0, 0.8f, 0.9f, &general);
    // Distorts a rotation so that its rows are neither unit length nor at right angles. With scale
    // 1.03 and skew 0.01, right grows to 1.03, up grows likewise and gains 0.0103 of the original
    // right, and look shrinks to 0.97. The skew uses the right row after scaling, so the order of
    // the first two lines matters.
    auto grown = [](Matrix m, float scale, float skew)
    {
        m.right = ScaleVector(m.right, scale);
        m.up = AddVectors(ScaleVector(m.up, scale), ScaleVector(m.right, skew));
        m.look = ScaleVector(m.look, 2.0f - scale);
        return m;
    };
    // The expected angles are negative because the matrices come from the builders that turn by
    // minus the angle. The last two rows have no rotation to recover and pin fixed fallbacks: a
    // half turn about x for the zero matrix and the identity for a NaN.
    const DriftCase cases[] = {
        {"near a half turn, grown", grown(halfTurn, 1.03f, 0.01f),
         AxisQuaternion({0, 1, 0}, -(PI - 0.002f))},
        {"general, shrunk", grown(general, 0.97f, -0.02f), AxisQuaternion({0.6f, 0, 0.8f}, -0.9f)},
        {"no rotation at all", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 0, 0, 0}},
        {"not a number", {{nan, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},
    };
    for (const DriftCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quaternion q;
        MatrixToQuaternion(&c.drifted, &q);
        EXPECT_NEAR(QuaternionLength(q), 1.0f, 1e-6f);
        AlignQuaternions(&c.expected, &q);
        // The tolerance is wide because a distorted matrix gives only approximately the original
        // rotation; the length check above stays tight.
        EXPECT_TRUE(QuaternionsNear(q, c.expected, 0.02f));
    }
}

TEST(Quaternion, SignAndHemisphereFlips)
{
    struct FlipCase
    {
        const char* name;
        Quaternion q;
        Quaternion yPositive;
    };
    // The sign of y alone decides, and a flip negates all four components. A y of 0 counts as
    // positive even though w is negative there.
    const FlipCase flips[] = {
        {"y below 0", {0.1f, -0.5f, 0.2f, -0.8f}, {-0.1f, 0.5f, -0.2f, 0.8f}},
        {"y above 0", {0.1f, 0.5f, 0.2f, -0.8f}, {0.1f, 0.5f, 0.2f, -0.8f}},
        {"y exactly 0", {-0.6f, 0, 0, -0.8f}, {-0.6f, 0, 0, -0.8f}},
    };
    for (const FlipCase& c : flips)
    {
        SCOPED_TRACE(c.name);
        Quaternion q = c.q;
        MakeQuaternionYPositive(&q);
        EXPECT_TRUE(QuaternionsNear(q, c.yPositive, 0.0f));
    }

    const Quaternion a = {0, 0, 0.6f, 0.8f};
    struct AlignCase
    {
        const char* name;
        Quaternion b;
        Quaternion aligned;
    };
    // The dot products with a are -1, 0.64 and 0.48 - 0.48 = 0. Only a negative one flips b, so
    // quaternions at right angles stay as they are.
    const AlignCase aligns[] = {
        {"other hemisphere", {0, 0, -0.6f, -0.8f}, {0, 0, 0.6f, 0.8f}},
        {"same hemisphere", {0.6f, 0, 0, 0.8f}, {0.6f, 0, 0, 0.8f}},
        {"at right angles", {0, 0, 0.8f, -0.6f}, {0, 0, 0.8f, -0.6f}},
    };
    for (const AlignCase& c : aligns)
    {
        SCOPED_TRACE(c.name);
        Quaternion b = c.b;
        AlignQuaternions(&a, &b);
        EXPECT_TRUE(QuaternionsNear(b, c.aligned, 0.0f));
    }
}

TEST(Quaternion, LerpIsPerComponentAndNotNormalised)
{
    const Quaternion a = {1, 0, 0, 0}, b = {0, 1, 0, 0};
    Quaternion out;
    LerpQuaternion(&a, &b, 0.5f, &out);
    EXPECT_TRUE(QuaternionsNear(out, {0.5f, 0.5f, 0, 0}, 0.0f));
    // t is not clamped: at 1.5 the weights are 1 - 1.5 = -0.5 for a and 1.5 for b.
    LerpQuaternion(&a, &b, 1.5f, &out);
    EXPECT_TRUE(QuaternionsNear(out, {-0.5f, 1.5f, 0, 0}, 0.0f));
}

struct SlerpCase
{
    const char* name;
    Quaternion a, b;
    float t;
    Quaternion expected;
    bool linear; // the result is exactly the linear blend
};

// The next float above 1, about 1.0000001, for which an arc cosine would be NaN. SlerpCases reads
// it while the globals are being initialised, in order of definition, so it has to stay above that
// table.
const float ONE_AND_A_BIT = std::nextafter(1.0f, 2.0f);

// Turn angles are twice the angle between the quaternions. In "a quarter of a long way" the turns
// run from -1 to 3, so a quarter of the way is 0, the identity. The quaternions are 2 radians
// apart there and their dot product is negative, so a slerp that chose the shorter way would fail
// this row.
const SlerpCase SlerpCases[] = {
    {"equal", {0, 0.6f, 0, 0.8f}, {0, 0.6f, 0, 0.8f}, 0.3f, {0, 0.6f, 0, 0.8f}, true},
    {"start", {0, 0, 0, 1}, AxisQuaternion({0, 1, 0}, 1.0f), 0.0f, {0, 0, 0, 1}, false},
    {"end",
     {0, 0, 0, 1},
     AxisQuaternion({0, 1, 0}, 1.0f),
     1.0f,
     AxisQuaternion({0, 1, 0}, 1.0f),
     false},
    {"halfway",
     {0, 0, 0, 1},
     AxisQuaternion({1, 0, 0}, 2.0f),
     0.5f,
     AxisQuaternion({1, 0, 0}, 1.0f),
     false},
    {"a quarter of a long way",
     AxisQuaternion({0, 0, 1}, -1.0f),
     AxisQuaternion({0, 0, 1}, 3.0f),
     0.25f,
     {0, 0, 0, 1},
     false},
    // 0.004 radians apart in four dimensions is still below the linear limit.
    {"close",
     {0, 0, 0, 1},
     {0, std::sin(0.004f), 0, std::cos(0.004f)},
     0.5f,
     {0, std::sin(0.004f) / 2, 0, (1 + std::cos(0.004f)) / 2},
     true},
    // Rounding can put the dot product just past 1 or -1.
    {"dot just above 1", {0, 0, 0, 1}, {0, 0, 0, ONE_AND_A_BIT}, 0.5f, {0, 0, 0, 1}, true},
    {"dot just below -1", {0, 0, 0, 1}, {0, 0, 0, -ONE_AND_A_BIT}, 0.0f, {0, 0, 0, 1}, false},
};

TEST(Quaternion, SlerpTakesTheLinearBranchBelowTheAngleLimit)
{
    for (const SlerpCase& c : SlerpCases)
    {
        SCOPED_TRACE(c.name);
        Quaternion out;
        SlerpQuaternion(&c.a, &c.b, c.t, &out);
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z) &&
                    std::isfinite(out.w));
        EXPECT_TRUE(QuaternionsNear(out, c.expected, 1e-6f));
        Quaternion lerped;
        LerpQuaternion(&c.a, &c.b, c.t, &lerped);
        if (c.linear)
        {
            // Equality with the plain blend is demanded only of rows marked linear. For "close"
            // the expected w already tells the branches apart: the blend gives 1 - 4e-6, a point
            // on the arc 1 - 2e-6.
            EXPECT_TRUE(QuaternionsNear(out, lerped, 0.0f));
        }
    }
}

TEST(Quaternion, SlerpStaysOnTheUnitSphereWithoutHemisphereCorrection)
{
    // b is the same orientation as -b; slerp does not turn it round by itself.
    const Quaternion a = AxisQuaternion({0, 1, 0}, 0.2f);
    Quaternion b = AxisQuaternion({0, 1, 0}, 0.6f);
    // In half angles a is at 0.1 and the negated b at 0.3 - PI. The midpoint is 0.2 - PI / 2,
    // which as a turn is 0.4 - PI. After AlignQuaternions b is back at 0.3 and the midpoint
    // becomes 0.2, a turn of 0.4.
    b = {-b.x, -b.y, -b.z, -b.w};
    Quaternion longWay, shortWay;
    SlerpQuaternion(&a, &b, 0.5f, &longWay);
    EXPECT_NEAR(QuaternionLength(longWay), 1.0f, 1e-5f);
    EXPECT_TRUE(QuaternionsNear(longWay, AxisQuaternion({0, 1, 0}, 0.4f - PI), 1e-5f));
    AlignQuaternions(&a, &b);
    SlerpQuaternion(&a, &b, 0.5f, &shortWay);
    EXPECT_TRUE(QuaternionsNear(shortWay, AxisQuaternion({0, 1, 0}, 0.4f), 1e-6f));
}
} // namespace

namespace
{
// For unit quaternions the chord is 2 * sin(angle / 2), so opposites have a chord of 2 and give
// PI. Rounding can push half the chord just past 1, where asin would return NaN; fmin prevents
// that.
float QuaternionAngle(const Quaternion& a, const Quaternion& b)
{
    // Twice the half angle, from the chord, which stays accurate near a half turn.
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z,
           dw = double(a.w) - b.w;
    double halfChord = std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw) / 2.0;
    return static_cast<float>(2.0 * std::asin(std::fmin(halfChord, 1.0)));
}

TEST(Quaternion, SlerpBetweenNearOppositesStaysUnitAndEvenlyPaced)
{
    const Quaternion a = AxisQuaternion({1, 2, 3}, 0.8f);
    const Quaternion minusA = {-a.x, -a.y, -a.z, -a.w};
    // -a with its last bit disturbed: a dot product that rounds to -1 or past it.
    Quaternion roundedMinusA = minusA;
    roundedMinusA.x = std::nextafter(roundedMinusA.x, 1.0f);
    roundedMinusA.w = std::nextafter(roundedMinusA.w, -1.0f);
    struct Case
    {
        const char* name;
        Quaternion a, b;
        float angle;         // between a and b in four dimensions
        // False for opposites, which are joined by equally long arcs in every direction. No
        // particular path can be expected there, only unit length and even pacing.
        bool followsTheTurn; // out(t) is the turn about y by t times the whole
    };
    const Case cases[] = {
        {"exactly opposite", a, minusA, PI, false},
        {"opposite up to rounding", a, roundedMinusA, PI, false},
        {"a whole turn less 0.01 about y",
         {0, 0, 0, 1},
         AxisQuaternion({0, 1, 0}, 2 * PI - 0.01f),
         PI - 0.005f,
         true},
        {"a whole turn less 0.3 about y",
         {0, 0, 0, 1},
         AxisQuaternion({0, 1, 0}, 2 * PI - 0.3f),
         PI - 0.15f,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int step = 0; step <= 16; ++step)
        {
            // Sixteenths are exact in binary, so t reaches exactly 0 and 1.
            float t = step / 16.0f;
            SCOPED_TRACE(t);
            Quaternion out;
            SlerpQuaternion(&c.a, &c.b, t, &out);
            EXPECT_NEAR(QuaternionLength(out), 1.0f, 1e-5f);
            // Together the two angles place out on an arc from a to b: they must add up to the
            // whole angle and divide it in the ratio t to 1 - t.
            EXPECT_NEAR(QuaternionAngle(c.a, out), t * c.angle, 2e-3f);
            EXPECT_NEAR(QuaternionAngle(out, c.b), (1 - t) * c.angle, 2e-3f);
            if (c.followsTheTurn)
            {
                EXPECT_TRUE(
                    QuaternionsNear(out, AxisQuaternion({0, 1, 0}, 2 * t * c.angle), 2e-5f));
            }
        }
        Quaternion start, end;
        SlerpQuaternion(&c.a, &c.b, 0.0f, &start);
        SlerpQuaternion(&c.a, &c.b, 1.0f, &end);
        // The ends are held to 1e-6 per component, much tighter than the 2e-3 allowed for the
        // angles above.
        EXPECT_TRUE(QuaternionsNear(start, c.a, 1e-6f));
        EXPECT_TRUE(QuaternionsNear(end, c.b, 1e-6f));
    }
}
} // namespace
