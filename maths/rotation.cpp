/*
 * Fills orientation matrices from angles, from a pair of points, or from one known axis. The
 * revolution builders scale their angle and pass it to the radian ones, and the Euler builder
 * multiplies three of those results. The direction builders fix one axis, pick a perpendicular to
 * it and get the third by a cross product, so the rows are orthonormal up to rounding.
 */
#include "maths/rotation.h"

#include <cmath>

void BuildRotationXRadians(Matrix* out, float radians)
{
    float c = std::cos(radians), s = std::sin(radians);
    // A quarter turn has c = 0 and s = 1, so the up row is (0, 0, -1) and a vector along y ends up
    // along -z.
    SetMatrix(out, 1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c);
}

void BuildRotationYRadians(Matrix* out, float radians)
{
    float c = std::cos(radians), s = std::sin(radians);
    SetMatrix(out, c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c);
}

void BuildRotationZRadians(Matrix* out, float radians)
{
    float c = std::cos(radians), s = std::sin(radians);
    SetMatrix(out, c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f);
}

void BuildRotationX(Matrix* out, float revolutions)
{
    BuildRotationXRadians(out, revolutions * TWO_PI);
}

void BuildRotationY(Matrix* out, float revolutions)
{
    BuildRotationYRadians(out, revolutions * TWO_PI);
}

void BuildRotationZ(Matrix* out, float revolutions)
{
    BuildRotationZRadians(out, revolutions * TWO_PI);
}

void BuildRotationEuler(Matrix* out, float x, float y, float z)
{
    Matrix rx, ry, rz;
    BuildRotationX(&rx, x);
    BuildRotationY(&ry, y);
    BuildRotationZ(&rz, z);
    MulMatrix(&rx, &ry, out);
    // Row vectors meet the leftmost factor first, so the turn about x is applied before y and z.
    // Passing out as input and output relies on MulMatrix building its result aside.
    MulMatrix(out, &rz, out);
}

void BuildAxisRotation(float axisX, float axisY, float axisZ, float radians, Matrix* out)
{
    float c = std::cos(radians), s = std::sin(radians), k = 1.0f - c;
    // The axis must have unit length, or the rows are not a rotation. For the axis (0, 0, 1) the
    // terms reduce to the rows of BuildRotationZRadians.
    SetMatrix(out, //
              c + k * axisX * axisX, k * axisX * axisY - s * axisZ, k * axisX * axisZ + s * axisY,
              k * axisY * axisX + s * axisZ, c + k * axisY * axisY, k * axisY * axisZ - s * axisX,
              k * axisZ * axisX - s * axisY, k * axisZ * axisY + s * axisX, c + k * axisZ * axisZ);
}

void BuildLookMatrix(const Vector* from, const Vector* to, Matrix* out)
{
    Vector look = SubtractVectors(*to, *from);
    if (NormaliseVector(&look) == 0.0f)
    {
        SetIdentityMatrix(out);
        return;
    }
    Vector right = {look.z, 0.0f, -look.x};
    // Right has no length when look lies along y, since both components it is made from are then
    // zero. Otherwise up.y comes out positive, so the frame is not upside down.
    if (NormaliseVector(&right) == 0.0f)
    {
        right = {1.0f, 0.0f, 0.0f};
    }
    *out = {right, CrossProduct(look, right), look};
}

void BuildUpMatrix(const Vector* from, const Vector* to, Matrix* out)
{
    Vector up = SubtractVectors(*to, *from);
    if (NormaliseVector(&up) == 0.0f)
    {
        SetIdentityMatrix(out);
        return;
    }
    // Swapping x and z with one sign changed makes right perpendicular to up: -up.z * up.x + up.x
    // * up.z = 0.
    Vector right = {-up.z, 0.0f, up.x};
    if (NormaliseVector(&right) == 0.0f)
    {
        right = {1.0f, 0.0f, 0.0f};
    }
    *out = {right, up, CrossProduct(right, up)};
}

void CompleteMatrixFromLook(Matrix* m)
{
    const Vector& l = m->look;
    float ax = std::fabs(l.x), ay = std::fabs(l.y), az = std::fabs(l.z);
    Vector up;
    if (ay > ax)
    {
        // Swapping two components and negating one gives a dot product of 0 with look. The two
        // larger components of a unit vector hold at least 2/3 of its squared length, so the
        // normalise below never divides by something tiny.
        up = az > ax ? Vector{0.0f, -l.z, l.y} : Vector{l.y, -l.x, 0.0f};
    }
    else
    {
        up = az > ay ? Vector{-l.z, 0.0f, l.x} : Vector{-l.y, l.x, 0.0f};
    }
    NormaliseVector(&up);
    m->up = up;
    m->right = CrossProduct(l, up);
}

void CompleteMatrixFromUp(Matrix* m)
{
    const Vector& u = m->up;
    float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    Vector right;
    if (ay > ax)
    {
        right = az > ax ? Vector{0.0f, u.z, -u.y} : Vector{-u.y, u.x, 0.0f};
    }
    else
    {
        right = az > ay ? Vector{u.z, 0.0f, -u.x} : Vector{u.y, -u.x, 0.0f};
    }
    NormaliseVector(&right);
    m->right = right;
    // For up = (0, 1, 0) right is (-1, 0, 0) and look is (0, 0, -1). The reference u stays valid
    // throughout because the up row is not written.
    m->look = CrossProduct(right, u);
}
