// The per-step contact records of bodies and of car wheels.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"

// Only the fields the surface adjustments read and write yet.
struct BodyContact
{
    Vector RelativeVelocity;
};

struct WheelContact
{
    Vector WorldPoint;
    float Depth;
    Vector RelativeVelocity;
};
