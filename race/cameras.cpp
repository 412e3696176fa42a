#include "race/cameras.h"

// Not yet built: nothing sets them.
Camera* MainCamera = nullptr;
Matrix ViewMatrix;
Vector ViewPosition;
Vector CameraWorldPosition;
Matrix CameraOrientation;
float ViewportLeft;
float ViewportTop;

// Not yet built.
void SetViewport(float, float, float, float, float) {}

void SetCameraView(const Matrix*, const Vector*, float) {}
