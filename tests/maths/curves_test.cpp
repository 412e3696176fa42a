/*
 * Checks two ways of putting a curve through three points, InterpolateQuadratic and
 * InterpolateLagrange, against CurveAt, a quadratic that supplies both the inputs and the expected
 * answers. Since three points fix a quadratic, the results must also agree between the points and
 * outside them. The last test covers repeated parameters, where no quadratic exists and the
 * expected points are written out.
 */
#include "maths/curves.h"

#include "support/maths_checks.h"

#include <gtest/gtest.h>

namespace
{
// Points of the quadratic 3 t2 - 2 t + 1 in x, 5 t in y and -t2 in z.
Vector CurveAt(float t)
{
    return {3 * t * t - 2 * t + 1, 5 * t, -t * t};
}

TEST(Curves, QuadraticPassesThroughItsThreePoints)
{
    const Vector a = CurveAt(0), b = CurveAt(0.5f), c = CurveAt(1);
    const float ts[] = {0, 0.5f, 1, 0.25f, 0.8f, -0.5f, 1.5f};
    for (float t : ts)
    {
        SCOPED_TRACE(t);
        Vector out;
        InterpolateQuadratic(&a, &b, &c, t, &out);
        EXPECT_TRUE(VectorsNear(out, CurveAt(t), 1e-5f));
    }
    Vector out;
    InterpolateQuadratic(&a, &b, &c, 0.5f, &out);
    // The middle point must come back exactly, hence the zero tolerance.
    EXPECT_TRUE(VectorsNear(out, b, 0.0f));
}

struct LagrangeCase
{
    const char* name;
    float t0, t1, t2;
};

const LagrangeCase LagrangeCases[] = {
    {"evenly spaced", 0, 0.5f, 1},
    {"uneven", 0, 0.03f, 0.11f},
    {"out of order", 2, -1, 0.5f},
};

TEST(Curves, LagrangeReproducesTheQuadratic)
{
    for (const LagrangeCase& c : LagrangeCases)
    {
        SCOPED_TRACE(c.name);
        const Vector p0 = CurveAt(c.t0), p1 = CurveAt(c.t1), p2 = CurveAt(c.t2);
        const float ts[] = {c.t0, c.t1, c.t2, 0.3f, -0.2f, 1.7f};
        for (float t : ts)
        {
            SCOPED_TRACE(t);
            Vector out;
            InterpolateLagrange(&p0, c.t0, &p1, c.t1, &p2, c.t2, t, &out);
            EXPECT_TRUE(VectorsNear(out, CurveAt(t), 2e-4f));
        }
    }
}

TEST(Curves, LagrangeWithRepeatedParametersKeepsTheLaterPoint)
{
    const Vector p0 = {0, 0, 0}, p1 = {10, 0, 0}, p2 = {10, 20, 0};
    struct RepeatCase
    {
        const char* name;
        float t0, t1, t2, t;
        Vector expected;
    };
    // A repeated parameter drops the earlier of the two points. With p0 and p2 both at time 1, the
    // line runs from p1 at 0 to p2 at 1, so time 0.25 gives (10, 5, 0).
    const RepeatCase cases[] = {
        // p0 and p1 at the same time: the line from p1 to p2.
        {"first two equal", 0, 0, 1, 0.5f, {10, 10, 0}},
        {"last two equal", 0, 1, 1, 0.5f, {5, 10, 0}},
        {"outer two equal", 1, 0, 1, 0.25f, {10, 5, 0}},
        {"all equal", 0.2f, 0.2f, 0.2f, 0.9f, p2},
    };
    for (const RepeatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector out;
        InterpolateLagrange(&p0, c.t0, &p1, c.t1, &p2, c.t2, c.t, &out);
        EXPECT_TRUE(VectorsNear(out, c.expected, 1e-5f));
    }
}
} // namespace
