/*
 * Builds planes from points, moves them, intersects them and finds where a segment crosses one.
 * The work rests on keeping the normal at unit length and adjusting d to match. Calls that can
 * fail return 0 for bad geometry, so the result needs testing before the output is used.
 */
#include "maths/plane.h"

#include "maths/dense_solver.h"

#include <cmath>

namespace
{
Vector NormalOf(const Plane* plane)
{
    return {plane->a, plane->b, plane->c};
}
} // namespace

int BuildPlaneFromPoints(const Vector* a, const Vector* b, const Vector* c, Plane* out)
{
    Vector normal = CrossProduct(SubtractVectors(*b, *a), SubtractVectors(*c, *a));
    if (NormaliseVector(&normal) == 0.0f)
    {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return 0;
    }
    // Taking d at the average of the three points shares the rounding error between them instead
    // of favouring one corner.
    Vector centre = ScaleVector(AddVectors(AddVectors(*a, *b), *c), 1.0f / 3.0f);
    *out = {normal.x, normal.y, normal.z, -DotProduct(normal, centre)};
    return 1;
}

void OffsetPlane(Plane* plane, const Vector* v)
{
    // A moved point p + v must still give n . p + d, so d drops by n . v: (0, 1, 0, -2) moved by
    // (0, 3, 0) gets d = -5, the plane y = 5.
    plane->d -= DotProduct(NormalOf(plane), *v);
}

void TransformPlane(const Plane* plane, const Matrix* m, const Vector* position, Plane* out)
{
    Vector normal = NormalOf(plane);
    // The normal is both input and output, which works because the product is complete before it
    // is stored. It stays at unit length only if m is a pure rotation.
    RotateVector(m, &normal, &normal);
    *out = {normal.x, normal.y, normal.z, plane->d - DotProduct(normal, *position)};
}

int IntersectThreePlanes(const Plane* p1, const Plane* p2, const Plane* p3, Vector* out)
{
    DenseMatrix normals;
    DenseVector distances, work, solution;
    normals.rows = 3;
    normals.columns = 3;
    distances.count = 3;
    const Plane* planes[3] = {p1, p2, p3};
    for (int i = 0; i < 3; ++i)
    {
        normals.m[i][0] = planes[i]->a;
        normals.m[i][1] = planes[i]->b;
        normals.m[i][2] = planes[i]->c;
        // n . p + d = 0 becomes the row n . p = -d.
        distances.v[i] = -planes[i]->d;
    }
    int rowPermutation[3], columnPermutation[3];
    if (SolveLinearSystem(&normals, &distances, 0.0f, 0.0001f, rowPermutation, columnPermutation,
                          &work, &solution) < 3)
    {
        return 0;
    }
    Vector point = {solution.v[0], solution.v[1], solution.v[2]};
    // Nearly parallel planes can meet far beyond the float range.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
    {
        return 0;
    }
    *out = point;
    return 1;
}

void FindPlaneCrossing(const Vector* a, float da, const Vector* b, float db, Vector* out)
{
    float t = 0.0f;
    if (db != da)
    {
        // With da = 1 and db = -3, t = -1 / -4 = 0.25, a quarter of the way from a to b.
        t = -da / (db - da);
        // A distance that is not finite has no crossing either.
        if (!std::isfinite(t))
        {
            t = 0.0f;
        }
    }
    *out = AddVectors(*a, ScaleVector(SubtractVectors(*b, *a), t));
}
