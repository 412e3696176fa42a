// The per-step object control pass and its ai handlers.
#pragma once
#include <cstdint>

struct GameObject;
struct Plane;
struct Quaternion;
struct RigidBody;
struct Vector;

// Bodies slower than this on every axis, and turning slower than the spin limit, are at rest.
constexpr float BODY_REST_SPEED = 30.0f;
constexpr float BODY_REST_SPIN = 1.0f;
constexpr float BODY_SLEEP_TIME = 0.2f;
// A history whose gaps are this long or longer is not smoothed through.
constexpr float REMOTE_HISTORY_MAX_GAP = 0.5f;
// Below this gap between the two newest states there is no direction to turn in.
constexpr float REMOTE_BLEND_MIN_GAP = 0.001f;
constexpr float TRAIN_SPEED = 200.0f;
constexpr float TRAIN_WRAP_Z = -11500.0f;
constexpr float TRAIN_RESTART_Z = -400.0f;

// Slower than the rest speed on every axis and turning slower than the rest spin.
bool IsBodyStill(const RigidBody* b);

// The ai handler of every active object whose OBJECT_FLAG_AI is set; the render-visible flag is
// cleared for all of them. Once per physics step, before the collision and move passes.
void ProcessObjectAi();

// Integrates the body (after smoothing it towards received states when it is remote).
void BodyAi(GameObject* object);
// BodyAi until the body has rested 0.2 s; then it goes to sleep without being integrated.
void SettlingBodyAi(GameObject* object);
// A settling body that only moves up and down and only turns about its up axis.
void PinnedBodyAi(GameObject* object);
// Runs along -z and jumps back when it reaches the end of its track; not integrated.
void TrainAi(GameObject* object);
// Moves a remote body a little towards the curve through its last three states.
void InterpolateRemoteBody(GameObject* object);
// Helpers of the remote blends of bodies and cars. Seconds from one wrapping millisecond reading
// to a later one; a reading just past the wrap still counts as later.
float RemoteClockGap(uint32_t from, uint32_t to);
// Normalises q unless it is too short to say which way it faces.
void NormaliseRemoteQuaternion(Quaternion* q);
// Removes from d its part into the plane's normal, one axis at a time.
void ProjectOutOfContact(Vector* d, const Plane* plane);
// The same for every contact of the body with the world.
void ProjectOutOfWorldContacts(const RigidBody* body, Vector* d);
struct RemotePose
{
    const Vector* Position;
    const Quaternion* Orientation;
    uint32_t Time; // ms of the race clock
};
// The blend towards the curve through three received poses, oldest first: 0 when their gaps make
// the history unusable; else *d is the move towards the curve, still to be taken out of the
// contacts, and the orientation has turned a tenth of the way (unless the two newest poses are
// as good as simultaneous).
int BlendTowardsRemoteHistory(RigidBody* body, const RemotePose poses[3], Vector* d);

void CarAi(GameObject* object);
void FrozenCarAi(GameObject* object);
// Lifts a car and turns it upright where it stands.
void CarRepositionAi(GameObject* object);
void CarRespawnAi(GameObject* object);
void GhostCarAi(GameObject* object);
void HoverCarAi(GameObject* object);
