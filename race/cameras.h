// Cameras. Only the fields the sound listener reads exist yet.
#pragma once
#include "maths/matrix.h"

struct Camera
{
    Matrix Orientation;
    Vector Position;
    Vector Velocity; // units per second
};

// The full view with the in-race display; none while no camera is set up.
extern Camera* MainCamera;
