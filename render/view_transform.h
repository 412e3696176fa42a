// The view of the camera being drawn: written by SetCameraView for each camera pass and read by
// every projection, sprite, clip and culling routine of the renderer.
#pragma once
#include "maths/matrix.h"
#include "maths/plane.h"

enum FrustumPlaneIndex
{
    FRUSTUM_LEFT = 0,
    FRUSTUM_RIGHT,
    FRUSTUM_BOTTOM,
    FRUSTUM_TOP,
    FRUSTUM_PLANE_COUNT,
};

// p x ViewMatrix + ViewPosition gives the screen-scaled x and y and the view depth of a world
// point p (x flipped on a mirrored track).
extern Matrix ViewMatrix;
extern Vector ViewPosition;
// The same with world y reversed, for reflections in the mirror floors.
extern Matrix MirrorViewMatrix;
// Unscaled: p x DepthViewMatrix + DepthViewPosition has the distance along the look row as z.
extern Matrix DepthViewMatrix;
extern Vector DepthViewPosition;
extern Vector CameraWorldPosition;
// The camera's own rows right, up and look, without projection scale or shake.
extern Matrix CameraOrientation;
// The four side planes of the view through the eye, normals pointing out of it.
extern Plane FrustumPlanes[FRUSTUM_PLANE_COUNT];
// Top-left corner of the current viewport in pixels.
extern float ViewportLeft;
extern float ViewportTop;

// The view depth of a world point: its distance along the look row in front of the eye.
inline float CameraDepth(const Vector& p)
{
    return p.x * DepthViewMatrix.right.z + p.y * DepthViewMatrix.up.z +
           p.z * DepthViewMatrix.look.z + DepthViewPosition.z;
}
