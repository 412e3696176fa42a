// Cameras and the view of the camera being drawn. Only the fields the sound listener and the
// drawers read exist yet.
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
extern Vector CameraWorldPosition;
// The camera's own rows right, up and look, without projection scale or shake.
extern Matrix CameraOrientation;
// Top-left corner of the current viewport in pixels.
extern float ViewportLeft;
extern float ViewportTop;

void SetViewport(float left, float top, float width, float height, float lens);
void SetCameraView(const Matrix* orientation, const Vector* position, float shake);
