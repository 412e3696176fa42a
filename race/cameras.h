// Cameras and the view of the camera being drawn. Only the fields the sound listener, the
// drawers and the hotkeys read exist yet.
#pragma once
#include <cstdint>

#include "maths/matrix.h"

struct GameObject;

enum CameraMode
{
    CAMERA_MODE_FOLLOW = 0,
    CAMERA_MODE_ATTACHED = 1,
    CAMERA_MODE_RAIL = 2,
    CAMERA_MODE_FREE = 3,
    CAMERA_MODE_START_LINE = 6,
};

enum ViewType
{
    VIEW_TYPE_NONE = 0,
    VIEW_TYPE_MAIN = 1,
    VIEW_TYPE_INSET = 2,
};

struct Camera
{
    Matrix Orientation;
    Vector Position;
    Vector Velocity;              // units per second
    int32_t Mode = -1;            // CameraMode; -1 after a reset
    int32_t SubMode = -1;         // row of the mode's table
    GameObject* Target = nullptr; // followed or looked at; none
};

// The full view with the in-race display; none while no camera is set up.
extern Camera* MainCamera;
// The rear-view and picture-in-picture insets while they are open.
extern Camera* RearViewCamera;
extern Camera* PipCamera;
// 0 while the start-line view runs, 1 once it has handed over to the follow camera.
extern int32_t StartLineCameraDone;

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

// x, y, width and height in 640x480 units; none when all cameras are in use.
Camera* AddCamera(float x, float y, float width, float height, int32_t viewType);
void FreeCamera(Camera* camera);
// The mode setters; the target may be none only for the free camera, whose last word is unused.
void SetCameraFollow(Camera* camera, GameObject* target, int32_t subMode);
void SetCameraAttached(Camera* camera, GameObject* target, int32_t subMode);
void SetCameraRail(Camera* camera, GameObject* target, int32_t subMode);
void SetCameraFree(Camera* camera, GameObject* target, int32_t unused);
