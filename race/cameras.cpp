#include "race/cameras.h"

// Not yet built: nothing sets them.
Camera* MainCamera = nullptr;
Camera* RearViewCamera = nullptr;
Camera* PipCamera = nullptr;
Matrix ViewMatrix;
Vector ViewPosition;
Vector CameraWorldPosition;
Matrix CameraOrientation;
float ViewportLeft;
float ViewportTop;

int32_t StartLineCameraDone = 1;

// Not yet built.
void SetViewport(float, float, float, float, float) {}

void SetCameraView(const Matrix*, const Vector*, float) {}

// Not yet built: no camera is ever free.
Camera* AddCamera(float, float, float, float, int32_t)
{
    return nullptr;
}

// Not yet built.
void FreeCamera(Camera*) {}

void SetCameraFollow(Camera*, GameObject*, int32_t) {}

void SetCameraAttached(Camera*, GameObject*, int32_t) {}

void SetCameraRail(Camera*, GameObject*, int32_t) {}

void SetCameraFree(Camera*, GameObject*, int32_t) {}
