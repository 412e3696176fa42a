// Quaternions x, y, z, w (w last) for orientations; a unit q and the Matrix M made from it
// turn a vector alike: v x M equals q v q*. A quaternion turns a vector by plus its angle,
// where the axis builders of rotation.h turn it by minus theirs.
#pragma once
#include "maths/matrix.h"

struct Quaternion
{
    float x, y, z, w;
};

// Rows (1 - 2(y2 + z2), 2(xy + zw), 2(xz - yw)), (2(xy - zw), 1 - 2(x2 + z2), 2(yz + xw)),
// (2(xz + yw), 2(yz - xw), 1 - 2(x2 + y2)).
void QuaternionToMatrix(const Quaternion* q, Matrix* out);
// The unit quaternion of a rotation matrix. A matrix that has drifted from a pure rotation
// still gives a unit quaternion, of a rotation close to it; one with no rotation in it
// at all (not finite) gives the identity.
void MatrixToQuaternion(const Matrix* m, Quaternion* out);
// out = q v q*.
void RotateVectorByQuaternion(const Quaternion* q, const Vector* v, Vector* out);
// Negates all four components when y < 0 (y = 0 is left alone).
void MakeQuaternionYPositive(Quaternion* q);
// Negates b when a . b < 0, so both lie in the same hemisphere.
void AlignQuaternions(const Quaternion* a, Quaternion* b);
// (1 - t) a + t b, not normalised.
void LerpQuaternion(const Quaternion* a, const Quaternion* b, float t, Quaternion* out);
// Spherical interpolation by the angle w = acos(a . b): the linear weights 1 - t and t below
// 0.01 radians, else sin((1 - t) w) / sin w and sin(t w) / sin w. Two nearly opposite
// quaternions go through the midpoint of their arc, or through a perpendicular of a when they
// are opposite up to rounding, so the result stays unit length. No hemisphere correction: call
// AlignQuaternions first for the short way.
void SlerpQuaternion(const Quaternion* a, const Quaternion* b, float t, Quaternion* out);
