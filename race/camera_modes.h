// The camera modes: each setter fills a camera's offsets and flags and installs the position
// and look handlers UpdateCamera calls every frame. The setters most callers need are declared
// in race/cameras.h.
#pragma once
#include "race/cameras.h"

constexpr int FOLLOW_SUB_MODE_COUNT = 7;
constexpr int ORBIT_SUB_MODE = 5;
constexpr int FIREWORK_SUB_MODE = 6;
constexpr int ATTACHED_SUB_MODE_COUNT = 4;
// The start-line flight lasts this long, then hands over to the follow camera.
constexpr float START_LINE_SECONDS = 3.0f;
// The node camera stays on a viewpoint at least this long.
constexpr float NODE_CAMERA_HOLD = 2.0f;

struct FollowCameraRow
{
    int32_t Collide;
    Vector Offset; // in the target's heading frame: x right, y down, z forward
    Vector LookAt;
};
extern const FollowCameraRow FollowCameraTable[FOLLOW_SUB_MODE_COUNT];

struct AttachedCameraRow
{
    Vector Offset;
    int32_t Forward; // 0 looks backwards
};
extern const AttachedCameraRow AttachedCameraTable[ATTACHED_SUB_MODE_COUNT];

// The cumulative chances (in hundredths) of the replay camera's modes.
constexpr int REPLAY_CAMERA_CHOICES = 7;
extern const int32_t ReplayCameraThresholds[REPLAY_CAMERA_CHOICES];

// The start-line flight from far ahead of the grid slot down to behind it; grid slots of 149
// and above pair with the slot before.
void SetCameraStartLine(Camera* camera, GameObject* target, int32_t slot);
// A random mode for the replay and demo camera.
void PickReplayCameraMode(Camera* camera, GameObject* target);
// The same choice for a roll r of 0..99.
void SetReplayCameraMode(Camera* camera, GameObject* target, int32_t roll);

// Position handlers.
void MoveFollowCamera(Camera* camera);
void MoveOrbitCamera(Camera* camera);
void MoveAttachedCamera(Camera* camera);
void MoveRailCamera(Camera* camera);
void MoveNodeCamera(Camera* camera);
void MoveFreeCamera(Camera* camera);
void MoveStartLineCamera(Camera* camera);
// Look handlers.
void LookAtTarget(Camera* camera);
void LookAtFireworkTarget(Camera* camera);
void LookAttached(Camera* camera);
void LookAttachedBackward(Camera* camera);
void LookFreeCamera(Camera* camera);
// Keeps the camera out of the world's collision polygons that stop cameras: a sphere just in
// front of the eye is pushed out and the eye put back behind it.
void CollideCamera(Camera* camera);

