// The view test of a bounding sphere against the current camera's depth range and side planes.
#pragma once
#include "maths/vector.h"

#include <cstdint>

enum SphereInView
{
    SPHERE_OUTSIDE = 0,
    SPHERE_PARTLY_INSIDE = 1,
    SPHERE_INSIDE = 2,
};

// 0 outside, 1 partly inside, 2 wholly inside; the centre's view depth goes to depth first.
int32_t TestSphereInView(const Vector* centre, float radius, float* depth);
