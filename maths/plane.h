// Planes a x + b y + c z + d = 0 with a unit normal (a, b, c): n . p + d is the signed
// distance of p, positive on the side the normal points to.
#pragma once
#include "maths/matrix.h"

struct Plane
{
    float a, b, c, d;
};

// normal = (b - a) x (c - a) normalised, d = -normal . (a + b + c) / 3. Points that lie on
// one line (or are not finite) span no plane: out becomes all zeros and 0 is returned,
// else 1.
int BuildPlaneFromPoints(const Vector* a, const Vector* b, const Vector* c, Plane* out);
// Moves the plane by v.
void OffsetPlane(Plane* plane, const Vector* v);
// The plane of a frame m at position, in its parent's space.
void TransformPlane(const Plane* plane, const Matrix* m, const Vector* position, Plane* out);
// 1 and the common point, or 0 with out untouched when the three do not meet in one point.
int IntersectThreePlanes(const Plane* p1, const Plane* p2, const Plane* p3, Vector* out);
// The point where the signed distance passes zero between a (distance da) and b (distance
// db): a + (b - a) (-da / (db - da)). Equal distances have no such point; out is then a.
void FindPlaneCrossing(const Vector* a, float da, const Vector* b, float db, Vector* out);
