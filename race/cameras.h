// Cameras: the eight camera records, the well-known camera pointers, the per-frame camera update,
// and the viewport and view set-up every camera pass starts with. A camera without handlers
// keeps the position and orientation it is given.
#pragma once
#include <cstdint>

#include "maths/matrix.h"
#include "maths/quaternion.h"
#include "render/view_transform.h"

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
    VIEW_TYPE_NONE = 0,  // a free slot: no view is drawn for it
    VIEW_TYPE_MAIN = 1,  // the full view with the in-race display
    VIEW_TYPE_INSET = 2, // a small window
};

constexpr int CAMERA_COUNT = 8;
constexpr float BASE_LENS = 512.0f;

struct Camera;
typedef void (*CameraHandler)(Camera* camera);

struct Camera
{
    int32_t Mode = -1;    // CameraMode; -1 after a reset
    int32_t SubMode = -1; // row of the mode's table
    CameraHandler PositionHandler = nullptr; // none: the position stays
    CameraHandler LookHandler = nullptr;     // none: the orientation stays
    Matrix Orientation = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    Quaternion Rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector Position;
    Vector OldPosition;
    Vector Velocity; // units per second
    Vector DesiredOffset;
    Vector CurrentOffset;
    Vector RelativePosition;
    Vector LookAtOffset;
    Vector InitialLookAtOffset;
    GameObject* Target = nullptr; // followed or looked at; none
    float LensAddition = 0.0f;    // added to BASE_LENS when the viewport is set
    float ZoomRate = 0.0f;
    float Timer = 0.0f; // seconds
    float Shake = 0.0f; // counts down by the frame time
    float DistanceFactor = 1.0f;
    Vector CollisionPoint;
    Vector PreviousCollisionPoint;
    float ViewportX = 0.0f, ViewportY = 0.0f, ViewportWidth = 0.0f, ViewportHeight = 0.0f; // pixels
    int32_t ViewType = VIEW_TYPE_NONE;
    int32_t SolidBackground = 0;
    uint32_t BackgroundColour = 0; // 0xRRGGBB, used while SolidBackground is set
    int32_t Collide = 0;
    int32_t ZoomByDistance = 0;
    int32_t Pushed = 0;
    int32_t UnderWater = 0;
};

extern Camera CameraTable[CAMERA_COUNT];
// The index of the camera whose view is being drawn.
extern uint8_t CurrentCameraIndex;
// The full view with the in-race display; none while no camera is set up.
extern Camera* MainCamera;
// The rear-view and picture-in-picture insets while they are open.
extern Camera* RearViewCamera;
extern Camera* PipCamera;
extern Camera* FireworkCamera;
// 0 while the start-line view runs, 1 once it has handed over to the follow camera.
extern int32_t StartLineCameraDone;

// Lens, screen centre, view scales and projection scales, the clip rectangles and the clear
// rectangle of a viewport in pixels, then the device viewport; a failure shows "Can't set
// viewport" and asks the program to quit.
void SetViewport(float left, float top, float width, float height, float lens);
// The view globals of one camera pass from its orientation and position; a non-zero shake turns
// the view by a small random rotation.
void SetCameraView(const Matrix* orientation, const Vector* position, float shake);

// x, y, width and height in 640x480 units (0 width or height: the whole screen's); none when all
// eight cameras are in use.
Camera* AddCamera(float x, float y, float width, float height, int32_t viewType);
void FreeCamera(Camera* camera);
void ResetCameras();
void SetCameraTarget(GameObject* object, Camera* camera);
void ClearCameraTarget(Camera* camera);
// Frees every camera in use whose target is the object.
void DetachCamerasFrom(const GameObject* object);
// One frame of the camera: timer, handlers, zoom, shake.
void UpdateCamera(Camera* camera);
void ZoomCameraByDistance(Camera* camera);

// The mode setters (race/camera_modes.cpp); the target may be none only for the free camera,
// whose last word is unused. A follow or attached camera is put on its target at once.
void SetCameraFollow(Camera* camera, GameObject* target, int32_t subMode);
void SetCameraAttached(Camera* camera, GameObject* target, int32_t subMode);
void SetCameraRail(Camera* camera, GameObject* target, int32_t subMode);
void SetCameraFree(Camera* camera, GameObject* target, int32_t unused);
// Puts a follow or attached camera on its target at once.
void PlaceCameraAtTarget(Camera* camera);
