/*
 * Defines the shared view state, with identity matrices until a camera is set; the mirror matrix
 * starts with its y row negated.
 */
#include "render/view_transform.h"

namespace
{
constexpr Matrix IDENTITY = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
} // namespace

Matrix ViewMatrix = IDENTITY;
Vector ViewPosition;
Matrix MirrorViewMatrix = {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
Matrix DepthViewMatrix = IDENTITY;
Vector DepthViewPosition;
Vector CameraWorldPosition;
Matrix CameraOrientation = IDENTITY;
Plane FrustumPlanes[FRUSTUM_PLANE_COUNT];
float ViewportLeft;
float ViewportTop;
