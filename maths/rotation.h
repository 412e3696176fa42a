// Building orientation matrices, from angles and from directions.
//
// Angles: the plain builders take revolutions (1.0 is a full turn), the Radians builders and
// BuildAxisRotation take radians. Under v x M each matrix turns a vector by minus the angle
// about its axis by the right-hand rule (a Quaternion turns by plus the angle).
#pragma once
#include "maths/matrix.h"

constexpr float TWO_PI = 6.2831855f;

// Rows (1, 0, 0), (0, c, -s), (0, s, c).
void BuildRotationX(Matrix* out, float revolutions);
// Rows (c, 0, s), (0, 1, 0), (-s, 0, c).
void BuildRotationY(Matrix* out, float revolutions);
// Rows (c, -s, 0), (s, c, 0), (0, 0, 1).
void BuildRotationZ(Matrix* out, float revolutions);
void BuildRotationXRadians(Matrix* out, float radians);
void BuildRotationYRadians(Matrix* out, float radians);
void BuildRotationZRadians(Matrix* out, float radians);
// BuildRotationX(x) x BuildRotationY(y) x BuildRotationZ(z), angles in revolutions.
void BuildRotationEuler(Matrix* out, float x, float y, float z);
// c I + (1 - c) a aT + s [a]x about the unit axis a.
void BuildAxisRotation(float axisX, float axisY, float axisZ, float radians, Matrix* out);

// A frame looking from one point to another with a horizontal right axis: look is the unit
// direction, right is (look.z, 0, -look.x) normalised, up = look x right. Looking straight
// along y, right is taken as the world x axis; with the two points equal the frame is the
// identity.
void BuildLookMatrix(const Vector* from, const Vector* to, Matrix* out);
// A frame whose up axis points from one point to the other: right is (-up.z, 0, up.x)
// normalised, look = right x up. With up along y, right is the world x axis; with the two
// points equal the frame is the identity.
void BuildUpMatrix(const Vector* from, const Vector* to, Matrix* out);

// Fill in the other two rows from a unit look (or up) row, which is left as it is. The up row
// made from a look row is built from the look's two larger components and right = look x up,
// so that frame has determinant -1; the frame made from an up row is right-handed.
void CompleteMatrixFromLook(Matrix* m);
void CompleteMatrixFromUp(Matrix* m);
