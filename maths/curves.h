// Quadratic curves through three points, worked per component.
#pragma once
#include "maths/vector.h"

// Through a at t = 0, b at t = 0.5 and c at t = 1:
// (2t2 - 3t + 1) a + (4t - 4t2) b + (2t2 - t) c.
void InterpolateQuadratic(const Vector* a, const Vector* b, const Vector* c, float t, Vector* out);
// Lagrange interpolation of p0, p1, p2 given at the parameters t0, t1, t2, evaluated at t.
// Points given at the same parameter define no quadratic: of each such pair the later one is
// kept, and the curve through what is left is a line (two points) or the point itself.
void InterpolateLagrange(const Vector* p0, float t0, const Vector* p1, float t1, const Vector* p2,
                         float t2, float t, Vector* out);
