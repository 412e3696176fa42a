/*
 * Chooses what the camera watches in the demo and in a watched replay, and flies the replay's
 * swoop. UpdateReplayCamera hands each frame to one of two directors, which share a timer and
 * interval that ResetReplayCamera restarts. UpdateReplaySwoop works apart from them: it first
 * ramps SlowMotion up, then has StartCameraSwoop lay three points round the car and
 * UpdateCameraSwoop move along them until the swoop's time is over.
 */
#include "race/replay_camera.h"

#include "input/input_devices.h"
#include "maths/curves.h"
#include "maths/quaternion.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "platform/random.h"
#include "race/camera_modes.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/replay.h"
#include "shell/settings.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int KEY_CODE_W = 0x11;
constexpr int KEY_CODE_PAGE_UP = 0xC9;
constexpr int KEY_CODE_PAGE_DOWN = 0xD1;
constexpr float DIRECTOR_FIRST_INTERVAL = 10.0f;
constexpr float SWOOP_TIME = 1.5f;
constexpr float SWOOP_REACH = 150.0f;
constexpr float SWOOP_LIFT = 50.0f; // y grows downwards
constexpr float SLOW_MOTION_FULL = 100.0f;
constexpr float SLOW_MOTION_RATE = 200.0f; // a second a half-second's change

float DirectorTimer = 0.0f;
float DirectorInterval = DIRECTOR_FIRST_INTERVAL;
Vector SwoopPoints[3];

bool KeyNewlyDown(int code)
{
    return KeyboardState[code] && !PreviousKeyboardState[code];
}

// The view only changes the picture, so its choices draw from the visual generator.
float VisualFraction()
{
    return static_cast<float>(VisualRandom()) / 32767.0f;
}

Player* TargetPlayer(const Camera* camera)
{
    const GameObject* body = camera->Target;
    return body && body->Type == OBJECT_TYPE_CAR_BODY ? body->Owner : nullptr;
}

void DirectDemo(Camera* camera)
{
    DirectorTimer += FrameTime;
    if (DirectorTimer <= DirectorInterval)
        return;
    // Cleared before the players are counted, so with no players the next try comes only after
    // another whole interval.
    DirectorTimer = 0.0f;
    // A fraction of 0.5 gives ten seconds until the next change.
    DirectorInterval = VisualFraction() * 10.0f + 5.0f;
    int count = 0;
    for (Player* p = ActivePlayerList; p; p = p->Next)
        ++count;
    if (count == 0)
        return;
    int pick = VisualRandom() % count;
    Player* p = ActivePlayerList;
    while (pick-- > 0)
        p = p->Next;
    camera->Target = p->CarBody;
}

void DirectReplay(Camera* camera)
{
    // The keys act only while the target is a car body, since the step starts from its owner in
    // the player list; each end of the list wraps to the other.
    Player* p = TargetPlayer(camera);
    if (p && KeyNewlyDown(KEY_CODE_PAGE_UP))
        camera->Target = (p->Next ? p->Next : ActivePlayerList)->CarBody;
    else if (p && KeyNewlyDown(KEY_CODE_PAGE_DOWN))
        camera->Target = (p->Previous ? p->Previous : ActivePlayerTail)->CarBody;
    DirectorTimer += FrameTime;
    if (DirectorTimer <= DirectorInterval)
        return;
    PickReplayCameraMode(camera, camera->Target);
    DirectorInterval = VisualFraction() * 5.0f + 2.0f;
    DirectorTimer = 0.0f;
}
} // namespace

void ResetReplayCamera()
{
    DirectorTimer = 0.0f;
    DirectorInterval = DIRECTOR_FIRST_INTERVAL;
}

void UpdateReplayCamera(Camera* camera)
{
    if (!camera)
        return;
    if (CurrentGame.GameType == GAME_TYPE_DEMO)
        DirectDemo(camera);
    else if (WatchingReplay)
        DirectReplay(camera);
}

void StartCameraSwoop(Camera* camera)
{
    if (!camera->Target)
        return;
    const Vector p = camera->Target->Body.Position;
    const Vector offsets[3] = {ScaleVector(CameraSwoopAxes.right, SWOOP_REACH),
                               ScaleVector(CameraSwoopAxes.look, SWOOP_REACH),
                               ScaleVector(CameraSwoopAxes.right, -SWOOP_REACH)};
    // Only x and z of the offsets are used, so the points lie level, 50 units above where the car
    // was when the swoop began, even if it drives on.
    for (int k = 0; k < 3; ++k)
        SwoopPoints[k] = {p.x + offsets[k].x, p.y - SWOOP_LIFT, p.z + offsets[k].z};
}

void UpdateCameraSwoop(Camera* camera)
{
    if (!camera->Target)
        return;
    // The sine starts the sweep fast and settles it at the end: at 0.75 seconds, half the time, u
    // is already about 0.71.
    float u = std::clamp(std::sin(CameraSwoopTimer * 3.14159265f / 2.0f / SWOOP_TIME), 0.0f, 1.0f);
    InterpolateQuadratic(&SwoopPoints[0], &SwoopPoints[1], &SwoopPoints[2], u, &camera->Position);
    Vector look = SubtractVectors(camera->Target->Body.Position, camera->Position);
    float length = std::sqrt(DotProduct(look, look));
    // A camera at the car's own position has no direction to normalise; the negated test also
    // catches a NaN length.
    if (!(length > 0.00001f))
        return;
    camera->Orientation.look = ScaleVector(look, 1.0f / length);
    CompleteMatrixFromLook(&camera->Orientation);
    MatrixToQuaternion(&camera->Orientation, &camera->Rotation);
}

void UpdateReplaySwoop()
{
    if (KeyNewlyDown(KEY_CODE_W))
        CameraSwoopRequest = 1;
    if (!CameraSwoopRequest)
    {
        CameraSwoopTimer -= RealFrameTime;
        SlowMotion = std::max(SlowMotion - SLOW_MOTION_RATE * RealFrameTime, 0.0f);
        return;
    }
    // At 200 a second the ramp to 100 takes half a second of RealFrameTime, and the camera is not
    // moved until it is complete.
    SlowMotion = std::min(SlowMotion + SLOW_MOTION_RATE * RealFrameTime, SLOW_MOTION_FULL);
    if (SlowMotion < SLOW_MOTION_FULL)
        return;
    GameObject* car = LocalPlayer ? LocalPlayer->CarBody : nullptr;
    if (!MainCamera || !car)
    {
        CameraSwoopRequest = 0;
        return;
    }
    // The points are laid once, while the timer is at or below zero; later frames find it positive
    // and only move along the curve.
    if (CameraSwoopTimer <= 0.0f)
    {
        SetCameraFree(MainCamera, car, 0);
        StartCameraSwoop(MainCamera);
        CameraSwoopTimer = 0.0f;
    }
    UpdateCameraSwoop(MainCamera);
    CameraSwoopTimer += RealFrameTime;
    if (CameraSwoopTimer > SWOOP_TIME)
    {
        CameraSwoopRequest = 0;
        CameraSwoopTimer = 0.0f;
        SetCameraRail(MainCamera, car, 0);
    }
}
