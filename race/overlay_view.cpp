/*
 * Switches the renderer to a fixed eye and lens, then rebuilds the race view from the current
 * camera's table entry rather than from a saved copy, so each begin needs its end.
 */
#include "race/overlay_view.h"

#include "maths/matrix.h"
#include "race/cameras.h"
#include "render/view_transform.h"

namespace
{
constexpr float OVERLAY_LENS = 640.0f;

const Camera& CurrentCamera()
{
    // The remainder keeps an index past the table inside it: CAMERA_COUNT gives entry 0.
    return CameraTable[CurrentCameraIndex % CAMERA_COUNT];
}
} // namespace

void BeginOverlayView()
{
    const Camera& camera = CurrentCamera();
    SetViewport(camera.ViewportX, camera.ViewportY, camera.ViewportWidth, camera.ViewportHeight,
                OVERLAY_LENS);
    Matrix identity;
    SetIdentityMatrix(&identity);
    Vector origin = {0, 0, 0};
    SetCameraView(&identity, &origin, 0.0f);
}

void EndOverlayView()
{
    const Camera& camera = CurrentCamera();
    SetViewport(camera.ViewportX, camera.ViewportY, camera.ViewportWidth, camera.ViewportHeight,
                BASE_LENS + camera.LensAddition);
    SetCameraView(&camera.Orientation, &camera.Position, camera.Shake);
}
