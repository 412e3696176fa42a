/*
 * Cameras live in a fixed table where a ViewType of VIEW_TYPE_NONE marks a free slot; AddCamera
 * claims a slot and FreeCamera gives it back. UpdateCamera moves and turns a camera through its
 * two handler pointers and works out its zoom. For drawing, SetViewport writes the lens and
 * projection scales into RenderSettings, and SetCameraView reads them back to build the view
 * matrices and frustum planes. SetViewport therefore has to run before SetCameraView for the same
 * view.
 */
#include "race/cameras.h"

#include "maths/rotation.h"
#include "objects/objects.h"
#include "platform/draw_device.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cmath>

Camera CameraTable[CAMERA_COUNT];
uint8_t CurrentCameraIndex;
Camera* MainCamera = nullptr;
Camera* RearViewCamera = nullptr;
Camera* PipCamera = nullptr;
Camera* FireworkCamera = nullptr;

int32_t StartLineCameraDone = 1;

namespace
{
// Zoom by distance holds the lens addition at -256 or more, so BASE_LENS plus the addition stays
// at 256 or above and cannot reach zero.
constexpr float ZOOM_LIMIT = BASE_LENS * -0.5f;

int32_t RoundToInt(float v)
{
    return static_cast<int32_t>(std::nearbyint(v));
}
} // namespace

void SetViewport(float left, float top, float width, float height, float lens)
{
    RenderSettingsRecord& r = RenderSettings;
    r.Lens = lens;
    r.ScreenCentreX = left + width / 2.0f;
    r.ScreenCentreY = top + height / 2.0f;
    // Scales are relative to the 640x480 virtual screen. A 1280x960 viewport at lens 512 gets view
    // scales of 2 and projection scales of 1024, so a point 320 to the right at depth 512 lands
    // 320 * 1024 / 512 = 640 pixels from the centre, on the edge.
    r.ViewScaleX = width / 640.0f;
    r.ViewScaleY = height / 480.0f;
    r.ProjectionScaleX = lens * r.ViewScaleX;
    r.ProjectionScaleY = lens * r.ViewScaleY;
    // The clip edges are the last pixels inside the viewport, hence the minus one; the clear
    // rectangle below ends one past them.
    r.ClipLeft = r.QuadClipLeft = left;
    r.ClipRight = r.QuadClipRight = left + width - 1.0f;
    r.ClipTop = r.QuadClipTop = top;
    r.ClipBottom = r.QuadClipBottom = top + height - 1.0f;
    ViewportLeft = left;
    ViewportTop = top;
    DisplayState.ViewportClearRect = DrawRect{RoundToInt(left), RoundToInt(top),
                                              RoundToInt(left + width), RoundToInt(top + height)};
    uint32_t result =
        DrawSetViewport(RoundToInt(left), RoundToInt(top), RoundToInt(width), RoundToInt(height));
    if (result != DRAW_OK)
    {
        ShowDisplayError(result, "Can't set viewport");
        QuitRequested = 1;
    }
}

void SetCameraView(const Matrix* orientation, const Vector* position, float shake)
{
    const RenderSettingsRecord& r = RenderSettings;
    CameraWorldPosition = *position;
    CameraOrientation = *orientation;

    // Only this copy is shaken; the depth matrix and the frustum planes further down are built
    // from the steady orientation.
    Matrix view = *orientation;
    if (shake != 0.0f)
    {
        float angles[3];
        for (float& a : angles)
        {
            a = shake * (static_cast<float>(VisualRandom()) / RANDOM_MAX * 0.01f - 0.005f);
        }
        Matrix turn;
        BuildRotationEuler(&turn, angles[0], angles[1], angles[2]);
        RotateMatrix(orientation, &turn, &view);
    }
    // Scaling the axes before the transpose builds the projection scales into ViewMatrix, so a
    // transformed x and y only need dividing by the depth.
    view.right = ScaleVector(view.right, r.ProjectionScaleX);
    view.up = ScaleVector(view.up, r.ProjectionScaleY);
    if (CurrentGame.Mirrored)
    {
        // This swaps left and right in the picture. The frustum is symmetrical about the view
        // axis, so its planes hold for a mirrored game as well.
        view.right = ScaleVector(view.right, -1.0f);
    }
    Vector back = ScaleVector(*position, -1.0f);
    TransposeMatrix(&view, &ViewMatrix);
    RotateVector(&ViewMatrix, &back, &ViewPosition);

    TransposeMatrix(orientation, &DepthViewMatrix);
    RotateVector(&DepthViewMatrix, &back, &DepthViewPosition);

    // The corners of the 640x480 virtual screen at the lens distance.
    Vector corner[4];
    const float offsets[4][2] = {{-320.0f, -240.0f}, {320.0f, -240.0f}, {-320.0f, 240.0f},
                                 {320.0f, 240.0f}};
    for (int i = 0; i < 4; ++i)
    {
        Vector local = {offsets[i][0], offsets[i][1], r.Lens};
        TransformPoint(orientation, position, &local, &corner[i]);
    }
    const Vector& topLeft = corner[0];
    const Vector& topRight = corner[1];
    const Vector& bottomLeft = corner[2];
    const Vector& bottomRight = corner[3];
    // The corner pairs run round the screen in one direction (top right, top left, bottom left,
    // bottom right), which makes all four planes face the same way relative to the view. Swapping
    // one pair would turn that plane's test round.
    BuildPlaneFromPoints(position, &topLeft, &bottomLeft, &FrustumPlanes[FRUSTUM_LEFT]);
    BuildPlaneFromPoints(position, &topRight, &topLeft, &FrustumPlanes[FRUSTUM_TOP]);
    BuildPlaneFromPoints(position, &bottomRight, &topRight, &FrustumPlanes[FRUSTUM_RIGHT]);
    BuildPlaneFromPoints(position, &bottomLeft, &bottomRight, &FrustumPlanes[FRUSTUM_BOTTOM]);

    // After the transpose the up row holds world y's share of each view axis, so negating it flips
    // the world vertically rather than the picture.
    MirrorViewMatrix = ViewMatrix;
    MirrorViewMatrix.up = ScaleVector(MirrorViewMatrix.up, -1.0f);
}

Camera* AddCamera(float x, float y, float width, float height, int32_t viewType)
{
    // The first free slot is taken. Mode, handlers, target, position and lens addition keep what
    // the slot last held, so a reused slot starts with its previous user's values there.
    for (Camera& c : CameraTable)
    {
        if (c.ViewType != VIEW_TYPE_NONE)
        {
            continue;
        }
        float screenWidth = static_cast<float>(DisplayState.ScreenWidth);
        float screenHeight = static_cast<float>(DisplayState.ScreenHeight);
        float sx = screenWidth / 640.0f, sy = screenHeight / 480.0f;
        c.ViewportX = x * sx;
        c.ViewportY = y * sy;
        c.ViewportWidth = width != 0.0f ? width * sx : screenWidth;
        c.ViewportHeight = height != 0.0f ? height * sy : screenHeight;
        c.ViewType = viewType;
        c.Shake = 0.0f;
        c.DistanceFactor = 1.0f;
        c.SolidBackground = 0;
        c.CurrentOffset = {0.0f, -44.0f, 0.0f};
        c.RelativePosition = {0.0f, 0.0f, 0.0f};
        c.Velocity = {0.0f, 0.0f, 0.0f};
        return &c;
    }
    return nullptr;
}

void FreeCamera(Camera* camera)
{
    // Freeing only marks the slot; its other fields, and pointers such as MainCamera, are left as
    // they are.
    if (camera)
    {
        camera->ViewType = VIEW_TYPE_NONE;
    }
}

void ResetCameras()
{
    for (Camera& c : CameraTable)
    {
        c.Mode = -1;
        c.SubMode = -1;
        c.ViewType = VIEW_TYPE_NONE;
        c.Position = {0.0f, 0.0f, 0.0f};
        SetIdentityMatrix(&c.Orientation);
        c.LensAddition = 0.0f;
        c.ZoomByDistance = 0;
        c.ZoomRate = 0.0f;
        c.DistanceFactor = 1.0f;
        c.CurrentOffset = {0.0f, 0.0f, 0.0f};
        c.RelativePosition = {0.0f, 0.0f, 0.0f};
        c.Velocity = {0.0f, 0.0f, 0.0f};
        c.PositionHandler = nullptr;
        c.LookHandler = nullptr;
    }
    MainCamera = nullptr;
    RearViewCamera = nullptr;
    PipCamera = nullptr;
    FireworkCamera = nullptr;
}

void SetCameraTarget(GameObject* object, Camera* camera)
{
    camera->Target = object;
}

void ClearCameraTarget(Camera* camera)
{
    camera->Target = nullptr;
}

void DetachCamerasFrom(const GameObject* object)
{
    for (Camera& c : CameraTable)
    {
        if (c.ViewType != VIEW_TYPE_NONE && c.Target == object)
        {
            FreeCamera(&c);
        }
    }
}

void ZoomCameraByDistance(Camera* camera)
{
    Vector d = SubtractVectors(camera->Target->Body.Position, camera->Position);
    // The camera must have a target here. At rate 0.5 a target 1512 away gives (1512 - 512) * 0.5
    // = 500, while one at distance 0 and rate 1 would give -512 and is held at -256.
    float addition = (VectorLength(&d) - BASE_LENS) * camera->ZoomRate;
    camera->LensAddition = addition < ZOOM_LIMIT ? ZOOM_LIMIT : addition;
}

void UpdateCamera(Camera* camera)
{
    camera->Timer += FrameTime;
    camera->Pushed = 0;
    // The position comes first because the zoom measures from it, and the look handler then turns
    // the camera from where it now stands.
    if (camera->PositionHandler)
    {
        camera->PositionHandler(camera);
    }
    if (camera->ZoomByDistance && camera->Target)
    {
        ZoomCameraByDistance(camera);
    }
    if (camera->LookHandler)
    {
        camera->LookHandler(camera);
    }
    if (camera->Shake != 0.0f)
    {
        camera->Shake -= FrameTime;
        if (camera->Shake < 0.0f)
        {
            camera->Shake = 0.0f;
        }
    }
    // Cleared last, so that a value set since the previous update is still there while the
    // handlers run.
    camera->UnderWater = 0;
}
