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

// The view transform of the camera being drawn, set for each view: p x ViewMatrix + ViewPosition
// gives the screen-scaled x and y and the view depth of a world point p.
extern Matrix ViewMatrix;
extern Vector ViewPosition;
