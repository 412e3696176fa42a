/*
 * Moves and aims a camera through a pair of handlers that the setters install along with its
 * offsets and flags. A position handler typically stores the old place, moves the eye and derives
 * the velocity; a look handler then sets the orientation. In the main follow view the two feed
 * each other: CollideCamera sets Pushed and the collision point, LookAtTarget reads them to adjust
 * DistanceFactor, and the next MoveFollowCamera scales its offset by it. Follow and attached
 * setters leave CurrentOffset alone, so a new view eases on from the last one's offset. World y
 * points down, so negative heights are above the car.
 */
#include "race/camera_modes.h"

#include "cars/car.h"
#include "input/input_devices.h"
#include "level/level_load.h"
#include "maths/quaternion.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "physics/contact_resolution.h"
#include "platform/random.h"
#include "race/camera_nodes.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "render/render_settings.h"

#include <algorithm>
#include <cmath>

// Indexed by follow sub-mode. Row 0 sits 460 behind and 150 above the car, rows 2 and 3 sit to its
// sides, and row 4 is in front. Rows 5 and 6 belong to the orbit and firework sub-modes.
const FollowCameraRow FollowCameraTable[FOLLOW_SUB_MODE_COUNT] = {
    {1, {0.0f, -150.0f, -460.0f}, {0.0f, -60.0f, 0.0f}},
    {1, {0.0f, -120.0f, -210.0f}, {0.0f, -70.0f, 0.0f}},
    {1, {-310.0f, -95.0f, 0.0f}, {0.0f, -20.0f, 15.0f}},
    {1, {310.0f, -95.0f, 0.0f}, {0.0f, -20.0f, 15.0f}},
    {1, {0.0f, -90.0f, 210.0f}, {0.0f, -30.0f, 0.0f}},
    {1, {0.0f, -120.0f, -280.0f}, {0.0f, -60.0f, 0.0f}},
    {1, {0.0f, 0.0f, -500.0f}, {0.0f, 0.0f, 0.0f}},
};

const AttachedCameraRow AttachedCameraTable[ATTACHED_SUB_MODE_COUNT] = {
    {{0.0f, -44.0f, -20.0f}, 1},
    {{60.0f, -40.0f, -190.0f}, 1},
    {{-60.0f, -40.0f, -190.0f}, 1},
    {{0.0f, -44.0f, 0.0f}, 0},
};

// Each entry is the first roll beyond its choice, so the gaps are the chances: ten for each of the
// five follow views, forty for the rail camera (50 to 89) and ten for the attached one.
const int32_t ReplayCameraThresholds[REPLAY_CAMERA_CHOICES] = {10, 20, 30, 40, 50, 90, 100};

namespace
{
constexpr float TINY = 0.00001f;
// The three eases are shares of the remaining gap closed per call, not per second: at 0.25, a gap
// of 100 becomes 75, then 56.25.
constexpr float FOLLOW_EASE = 0.25f;
constexpr float ORBIT_EASE = 0.125f;
constexpr float ATTACHED_EASE = 0.125f;
constexpr float TURN_SECONDS = 0.25f;     // the follow camera swings round the car this fast
constexpr float DISTANCE_SECONDS = 0.3f;  // ... and comes to its distance this fast
constexpr float ORBIT_PERIOD = 10.0f;     // seconds a turn
constexpr float HIDDEN_CHECK_DISTANCE = 100.0f;
constexpr float DISTANCE_FACTOR_RATE = 2.0f; // per second
constexpr float DISTANCE_FACTOR_MIN = 0.3f;
constexpr float LOOK_MIN_DISTANCE = 50.0f;
// At this distance the rail camera uses half of its look-at offset; at 2100 units it uses three
// quarters.
constexpr float RAIL_LOOK_SOFTENING = 700.0f;
constexpr float RAIL_LEAD = 0.03f;
constexpr float COLLISION_RADIUS = 65.0f;
constexpr float COLLISION_RADIUS_MIN = 65.0f * 0.75f;
// A floor's normal points up, which is y near -1; a normal with y above this value belongs to a
// wall, a steep slope or a ceiling.
constexpr float WALL_NORMAL_Y = -0.7f;
// Twelve halvings narrow the sight line to 1/4096 of its length.
constexpr int SIGHT_STEPS = 12;
constexpr float FREE_SPEED = 1152.0f; // units per second
constexpr float FREE_FAST = 4.0f;
constexpr float MOUSE_TURN = 3072.0f; // mouse counts a turn
constexpr float START_LINE_LIFT = 150.0f;
constexpr float START_LINE_AHEAD = 3000.0f;
constexpr float START_LINE_BEHIND = 300.0f;
constexpr int32_t START_LINE_LAST_PAIRED_SLOT = 149;
constexpr float FIREWORK_LENS = BASE_LENS * 0.5f;
constexpr float ZOOM_RATE = 0.25f;
// A frame of 0.02 s gives a weight of 0.2; from 0.1 s on the weight is capped at 1.
constexpr float ATTACHED_TURN_RATE = 10.0f; // slerp weight per second

// Keyboard scan codes of the free camera.
constexpr int SCAN_Q = 0x10, SCAN_W = 0x11, SCAN_E = 0x12, SCAN_A = 0x1E, SCAN_S = 0x1F,
              SCAN_D = 0x20, SCAN_SCROLL_LOCK = 0x46;

// Fast flight toggles with Scroll Lock.
int32_t FreeCameraFast = 0;

bool KeyDown(int code)
{
    return (KeyboardState[code] & INPUT_DOWN) != 0;
}

Vector TargetPosition(const Camera* c)
{
    return c->Target->Body.Position;
}

// Right, up and look of the target's heading: the car's look row flattened onto the ground,
// turned by the angle (radians).
Matrix HeadingFrame(const GameObject* target, float angle)
{
    const Vector& l = target->Body.Rotation.look;
    float c = std::cos(angle), s = std::sin(angle);
    Matrix h;
    h.right = {l.z * c + l.x * s, 0.0f, -l.x * c + l.z * s};
    // A car pointing straight up or down has no heading on the ground; the world's x axis then
    // serves as right, which makes look the world's z axis.
    if (NormaliseVector(&h.right) == 0.0f)
    {
        h.right = {1.0f, 0.0f, 0.0f};
    }
    h.up = {0.0f, 1.0f, 0.0f};
    h.look = CrossProduct(h.right, h.up);
    return h;
}

// Needs OldPosition stored before the move. A frame of almost no length gives zero velocity
// instead of a division by nearly nothing.
void StepVelocity(Camera* c)
{
    c->Velocity = FrameTime > TINY
                      ? ScaleVector(SubtractVectors(c->Position, c->OldPosition), 1.0f / FrameTime)
                      : Vector{0.0f, 0.0f, 0.0f};
}

// Every setter starts its mode afresh.
void StartMode(Camera* c, int32_t mode, int32_t subMode, CameraHandler move, CameraHandler look)
{
    c->Mode = mode;
    c->SubMode = subMode;
    c->PositionHandler = move;
    c->LookHandler = look;
    // A handler that measures from the mode's start relies on this zero: the orbit angle and the
    // start-line flight both come straight from Timer.
    c->Timer = 0.0f;
    c->DistanceFactor = 1.0f;
}

// The swing of a follow camera towards its current offset in the heading frame h.
void SwingFollowCamera(Camera* c, const Matrix& h)
{
    Vector target = TargetPosition(c);
    Vector w;
    RotateVector(&h, &c->CurrentOffset, &w);
    // Direction and distance are eased apart, so the camera swings round the car instead of
    // cutting through it: b is the wanted distance, e the present one. Lengths near zero are left
    // undivided.
    float b = VectorLength(&c->CurrentOffset);
    if (b > TINY)
    {
        w = ScaleVector(w, 1.0f / b);
    }
    float e = VectorLength(&c->RelativePosition);
    Vector rel = c->RelativePosition;
    if (e > TINY)
    {
        rel = ScaleVector(rel, 1.0f / e);
    }
    // In a frame of 0.05 s the direction covers a fifth of its gap (0.05 / 0.25) and the distance
    // below a sixth (0.05 / 0.3).
    Vector dir = AddVectors(rel, ScaleVector(SubtractVectors(w, rel), FrameTime / TURN_SECONDS));
    if (std::fabs(dir.x) > TINY || std::fabs(dir.y) > TINY || std::fabs(dir.z) > TINY)
    {
        NormaliseVector(&dir);
    }
    e += (b - e) * FrameTime / DISTANCE_SECONDS;
    c->Position = AddVectors(target, ScaleVector(dir, e));
    CollideCamera(c);
    // Taken after the collision, so the next swing starts from where the camera really came to
    // rest, not from where it wanted to be.
    c->RelativePosition = SubtractVectors(c->Position, target);
    // The next CollideCamera sweeps from this point, so it may be replaced only once the present
    // sweep is done.
    c->PreviousCollisionPoint = c->CollisionPoint;
    StepVelocity(c);
}

void FollowHandlers(int32_t subMode, CameraHandler* move, CameraHandler* look)
{
    *move = subMode == ORBIT_SUB_MODE ? MoveOrbitCamera : MoveFollowCamera;
    *look = subMode == FIREWORK_SUB_MODE ? LookAtFireworkTarget : LookAtTarget;
}

void SlerpToTarget(Camera* c)
{
    const Quaternion& target = c->Target->Body.Orientation;
    // A quaternion and its negative are the same rotation; matching their signs first keeps the
    // slerp on the shorter way round.
    AlignQuaternions(&target, &c->Rotation);
    // A long frame would carry the slerp past the car's orientation.
    float t = std::min(FrameTime * ATTACHED_TURN_RATE, 1.0f);
    Quaternion q;
    SlerpQuaternion(&c->Rotation, &target, t, &q);
    // The result is the start of the next call's slerp, so it is brought back to unit length to
    // stop rounding errors from building up.
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > TINY)
    {
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
    }
    c->Rotation = q;
    QuaternionToMatrix(&q, &c->Orientation);
}
// The pushes of a corner or a thin ledge can leave the eye beyond a wall or under a floor: it
// then comes in along the line from the car to the last place the car can be seen from.
void KeepInSight(Camera* c, const Vector& target, float margin)
{
    // A target touching a polygon gives no line to judge by.
    if (IsLineClear(&target, &c->Position) || !IsLineClear(&target, &target))
    {
        return;
    }
    Vector way = SubtractVectors(c->Position, target);
    // Fractions of the way from the car to the eye: sight is open at clear and cut at blocked, and
    // each step halves the gap between them.
    float clear = 0.0f, blocked = 1.0f;
    for (int i = 0; i < SIGHT_STEPS; ++i)
    {
        float mid = (clear + blocked) * 0.5f;
        Vector p = AddVectors(target, ScaleVector(way, mid));
        (IsLineClear(&target, &p) ? clear : blocked) = mid;
    }
    float length = VectorLength(&way);
    // The eye stops a margin short of the obstacle. With a line of 1000 blocked at 600 and a
    // margin of 10, clear ends near 0.6 and kept near 0.59. A car closer to the obstacle than the
    // margin gives 0, which puts the eye at the car.
    float kept = length > TINY ? std::max(clear * length - margin, 0.0f) / length : 0.0f;
    c->Position = AddVectors(target, ScaleVector(way, kept));
    c->CollisionPoint = c->Position;
    c->Pushed = 1;
}
} // namespace

// Puts the camera at its place at once, using CurrentOffset rather than DesiredOffset; the move
// handlers ease the rest. Without a target, or in modes other than follow and attached, only the
// velocity is cleared.
void PlaceCameraAtTarget(Camera* camera)
{
    camera->Velocity = {0.0f, 0.0f, 0.0f};
    if (!camera->Target)
    {
        return;
    }
    Vector target = TargetPosition(camera);
    if (camera->Mode == CAMERA_MODE_FOLLOW)
    {
        Matrix h = HeadingFrame(camera->Target, 0.0f);
        RotateVector(&h, &camera->CurrentOffset, &camera->RelativePosition);
        camera->Position = camera->OldPosition = AddVectors(target, camera->RelativePosition);
        // The place is swept out from the car, so a camera put down behind a wall comes to
        // rest in front of it; the next move's sweep starts from there.
        camera->PreviousCollisionPoint = target;
        CollideCamera(camera);
        camera->RelativePosition = SubtractVectors(camera->Position, target);
        // Repeated after the collision, so that the jump to the new place does not count as
        // movement.
        camera->OldPosition = camera->Position;
        camera->PreviousCollisionPoint = camera->CollisionPoint;
        LookAtTarget(camera);
    }
    else if (camera->Mode == CAMERA_MODE_ATTACHED)
    {
        const Matrix& m = camera->Target->Body.Rotation;
        Vector p;
        MulVectorMatrix(&camera->CurrentOffset, &m, &p);
        camera->Position = AddVectors(target, p);
        // Rotation and Orientation both start equal to the car's, so the first slerp has nothing
        // to catch up.
        MatrixToQuaternion(&m, &camera->Rotation);
        camera->Orientation = m;
    }
}

void SetCameraFollow(Camera* camera, GameObject* target, int32_t subMode)
{
    // An index outside the table is brought to its nearest row: -1 gives 0 and 9 gives 6.
    subMode = std::clamp(subMode, 0, FOLLOW_SUB_MODE_COUNT - 1);
    CameraHandler move, look;
    FollowHandlers(subMode, &move, &look);
    StartMode(camera, CAMERA_MODE_FOLLOW, subMode, move, look);
    camera->LensAddition = subMode == FIREWORK_SUB_MODE ? FIREWORK_LENS : 0.0f;
    const FollowCameraRow& row = FollowCameraTable[subMode];
    camera->Target = target;
    camera->Collide = row.Collide;
    camera->ZoomByDistance = 0;
    camera->ZoomRate = ZOOM_RATE;
    // CurrentOffset is deliberately not set here: MoveFollowCamera eases it to the row's offset,
    // and MoveStartLineCamera hands its final place over through it.
    camera->DesiredOffset = row.Offset;
    camera->LookAtOffset = camera->InitialLookAtOffset = row.LookAt;
    // Must come last, since it reads the mode, target, Collide flag and look-at offset set above.
    PlaceCameraAtTarget(camera);
}

void SetCameraAttached(Camera* camera, GameObject* target, int32_t subMode)
{
    subMode = std::clamp(subMode, 0, ATTACHED_SUB_MODE_COUNT - 1);
    const AttachedCameraRow& row = AttachedCameraTable[subMode];
    StartMode(camera, CAMERA_MODE_ATTACHED, subMode, MoveAttachedCamera,
              row.Forward ? LookAttached : LookAttachedBackward);
    camera->Target = target;
    camera->Collide = 0;
    camera->ZoomByDistance = 0;
    camera->ZoomRate = ZOOM_RATE;
    camera->DesiredOffset = camera->RelativePosition = row.Offset;
    PlaceCameraAtTarget(camera);
}

void SetCameraRail(Camera* camera, GameObject* target, int32_t subMode)
{
    subMode = subMode == 1 ? 1 : 0;
    StartMode(camera, CAMERA_MODE_RAIL, subMode, nullptr, LookAtTarget);
    camera->Target = target;
    camera->Collide = 1;
    // The hold counts as already served, so MoveNodeCamera picks a viewpoint on its first call
    // instead of waiting two seconds.
    camera->Timer = NODE_CAMERA_HOLD;
    // Type -1 accepts a node of either use. With no target or no visible node in range the follow
    // camera takes over, and it accepts a null target.
    if (!target || !FindNearestCameraNode(&target->Body.Position, -1))
    {
        SetCameraFollow(camera, target, 0);
        return;
    }
    camera->PositionHandler = subMode == 0 ? MoveRailCamera : MoveNodeCamera;
    camera->ZoomByDistance = 1;
    camera->ZoomRate = ZOOM_RATE;
}

void SetCameraFree(Camera* camera, GameObject* target, int32_t)
{
    // With a target the keys move the camera while it keeps looking at the target; without one the
    // mouse turns it. The position is left alone, so the flight begins where the camera already
    // is.
    StartMode(camera, CAMERA_MODE_FREE, 0, MoveFreeCamera, target ? LookAtTarget : LookFreeCamera);
    camera->Target = target;
    if (target)
    {
        camera->LookAtOffset = camera->InitialLookAtOffset = {0.0f, 0.0f, 0.0f};
    }
    camera->Collide = 0;
    camera->ZoomByDistance = 0;
}

void SetCameraStartLine(Camera* camera, GameObject* target, int32_t slot)
{
    StartMode(camera, CAMERA_MODE_START_LINE, 0, MoveStartLineCamera, LookAtTarget);
    camera->Target = target;
    camera->LensAddition = 0.0f;
    camera->Collide = 0;
    camera->ZoomByDistance = 0;
    camera->ZoomRate = ZOOM_RATE;
    camera->Velocity = {0.0f, 0.0f, 0.0f};
    StartLineCameraDone = 0;
    Vector p1, p2;
    Matrix grid, other;
    GetStartGridPosition(slot, &p1, &grid);
    // The flight is centred between the slot and its partner: slot 4 is averaged with 5, and 149
    // with 148. The direction comes from the given slot alone.
    GetStartGridPosition(slot >= START_LINE_LAST_PAIRED_SLOT ? slot - 1 : slot + 1, &p2, &other);
    Vector middle = ScaleVector(AddVectors(p1, p2), 0.5f);
    middle.y -= START_LINE_LIFT;
    // In this mode CurrentOffset and DesiredOffset hold world positions, the start and end of the
    // flight, not offsets from the car. The path is 3300 units long, or 1100 a second over three
    // seconds.
    camera->CurrentOffset = AddVectors(middle, ScaleVector(grid.look, START_LINE_AHEAD));
    camera->DesiredOffset = SubtractVectors(middle, ScaleVector(grid.look, START_LINE_BEHIND));
    camera->LookAtOffset = camera->InitialLookAtOffset = FollowCameraTable[0].LookAt;
    camera->Position = camera->OldPosition = camera->CurrentOffset;
}

void SetReplayCameraMode(Camera* camera, GameObject* target, int32_t roll)
{
    int choice = 0;
    // A roll of 45 passes 10, 20, 30 and 40 and stops at 50, giving choice 4, the front view; 70
    // stops at 90, giving the rail. The bound on choice sends a roll of 100 or more to the last
    // one.
    while (choice < REPLAY_CAMERA_CHOICES - 1 && roll >= ReplayCameraThresholds[choice])
    {
        ++choice;
    }
    if (choice < 5)
    {
        SetCameraFollow(camera, target, choice);
    }
    else if (choice == 5)
    {
        SetCameraRail(camera, target, 0);
    }
    else
    {
        SetCameraAttached(camera, target, 0);
    }
}

void PickReplayCameraMode(Camera* camera, GameObject* target)
{
    // The replay camera changes only the picture, so it draws from the visual generator.
    SetReplayCameraMode(camera, target, VisualRandom() % 100);
}

void MoveFollowCamera(Camera* camera)
{
    if (!camera->Target)
    {
        return;
    }
    camera->OldPosition = camera->Position;
    float z = camera->Target->CameraDistanceFactor;
    float f = camera->DistanceFactor;
    const Vector& d = camera->DesiredOffset;
    // The car's distance factor scales the height in full but the horizontal parts by half its
    // excess over 1. With a factor of 2 and f at 1, row 0 becomes 300 up and 690 back.
    // DistanceFactor shrinks all three when the car is hidden.
    Vector wanted = {f * d.x * (z + 1.0f) * 0.5f, f * d.y * z, f * d.z * (z + 1.0f) * 0.5f};
    camera->CurrentOffset = AddVectors(
        camera->CurrentOffset, ScaleVector(SubtractVectors(wanted, camera->CurrentOffset), FOLLOW_EASE));
    SwingFollowCamera(camera, HeadingFrame(camera->Target, 0.0f));
}

void MoveOrbitCamera(Camera* camera)
{
    if (!camera->Target)
    {
        return;
    }
    camera->OldPosition = camera->Position;
    camera->CurrentOffset =
        AddVectors(camera->CurrentOffset,
                   ScaleVector(SubtractVectors(camera->DesiredOffset, camera->CurrentOffset), ORBIT_EASE));
    // The heading frame turns with Timer, so 2.5 s put the camera a quarter turn round. The car's
    // own heading is still included, so the orbit turns with the car.
    SwingFollowCamera(camera, HeadingFrame(camera->Target, camera->Timer * TWO_PI / ORBIT_PERIOD));
}

void MoveAttachedCamera(Camera* camera)
{
    if (!camera->Target)
    {
        return;
    }
    camera->OldPosition = camera->Position;
    camera->CurrentOffset = AddVectors(
        camera->CurrentOffset,
        ScaleVector(SubtractVectors(camera->DesiredOffset, camera->CurrentOffset), ATTACHED_EASE));
    const Vector& c = camera->CurrentOffset;
    // Only the horizontal part turns with the car. The height stays on the world's vertical, so
    // with -44 the camera remains 44 above the centre of a car that has rolled over.
    Vector flat = {c.x, 0.0f, c.z}, p;
    MulVectorMatrix(&flat, &camera->Target->Body.Rotation, &p);
    p.y = c.y;
    camera->Position = AddVectors(TargetPosition(camera), p);
    StepVelocity(camera);
}

void MoveRailCamera(Camera* camera)
{
    // A target without an owner counts as node -1 and leaves through the branch below, so player
    // is not null after it.
    Player* player = camera->Target ? camera->Target->Owner : nullptr;
    int32_t n = player ? player->CameraNode : -1;
    // A node without a rail (or one a trigger named wrongly) is watched from the viewpoints.
    if (n < 0 || n >= CameraNodeCount || CameraNodes[n].Link < 0 ||
        CameraNodes[n].Link >= CameraNodeCount)
    {
        MoveNodeCamera(camera);
        return;
    }
    const CameraNode& a = CameraNodes[n];
    const CameraNode& b = CameraNodes[a.Link];
    // The direction is settled on a change of node, not every frame, or rule 0's coin toss could
    // throw the camera from end to end. Rule 1 runs forwards and other non-zero values run
    // reversed.
    if (n != player->LastCameraNode)
    {
        if (a.DirectionRule == 0)
        {
            if (VisualRandom() & 1)
            {
                RailReversed = !RailReversed;
            }
        }
        else
        {
            RailReversed = a.DirectionRule == 1 ? 0 : 1;
        }
        // MoveNodeCamera may have removed the look handler for a fixed view, so it is put back
        // here.
        camera->LookHandler = LookAtTarget;
        camera->Timer = 0.0f;
    }
    camera->OldPosition = camera->Position;
    Vector nearest;
    float t = ClosestPointOnLine(&a.Position, &b.Position, &camera->Target->Body.Position, &nearest);
    // t is the car's fraction of the way from a to b. At 0.4 the camera stands at 0.43, slightly
    // ahead, or at 0.6 when reversed, where it travels against the car. The clamp keeps it on the
    // rail.
    float d = std::clamp(RailReversed ? 1.0f - t : t + RAIL_LEAD, 0.0f, 1.0f);
    camera->Position = AddVectors(ScaleVector(b.Position, d), ScaleVector(a.Position, 1.0f - d));
    // Standing on one end the camera takes the zoom of the other.
    camera->ZoomRate = a.ZoomRate * d + b.ZoomRate * (1.0f - d);
    StepVelocity(camera);
}

void MoveNodeCamera(Camera* camera)
{
    if (!camera->Target || camera->Timer < NODE_CAMERA_HOLD)
    {
        return;
    }
    CameraNode* previous = NodeCameraNode;
    NodeCameraNode = FindNearestCameraNode(&camera->Target->Body.Position, CAMERA_NODE_VIEWPOINT);
    // The hold restarts only on a change of node. While the same viewpoint stays nearest, Timer
    // remains past the hold and the search repeats on each call.
    if (NodeCameraNode != previous)
    {
        camera->Timer = 0.0f;
    }
    if (!NodeCameraNode)
    {
        return;
    }
    const CameraNode& node = *NodeCameraNode;
    // A cut, not a movement: both positions are set together and the velocity is zero.
    camera->Position = camera->OldPosition = node.Position;
    camera->Velocity = {0.0f, 0.0f, 0.0f};
    if (node.Link < 0 || node.Link >= CameraNodeCount)
    {
        camera->LookHandler = LookAtTarget;
    }
    else
    {
        // A linked node gives a fixed view towards the node it names; without a look handler the
        // orientation built here stays.
        camera->LookHandler = nullptr;
        BuildLookMatrix(&node.Position, &CameraNodes[node.Link].Position, &camera->Orientation);
    }
    camera->ZoomRate = node.ZoomRate;
}

void MoveFreeCamera(Camera* camera)
{
    camera->OldPosition = camera->Position;
    // Acts only on the frame the key goes down, so holding it does not flip the speed repeatedly.
    if (KeyDown(SCAN_SCROLL_LOCK) && !(PreviousKeyboardState[SCAN_SCROLL_LOCK] & INPUT_DOWN))
    {
        FreeCameraFast = !FreeCameraFast;
    }
    float s = FrameTime * FREE_SPEED * (FreeCameraFast ? FREE_FAST : 1.0f);
    bool forward = KeyDown(SCAN_E) || (MouseState.buttons[0] & INPUT_DOWN);
    bool back = KeyDown(SCAN_Q) || (MouseState.buttons[1] & INPUT_DOWN);
    // The step is along the camera's own axes, with y down, so S sinks and W rises. When opposite
    // keys are held, D, S and forward win.
    Vector move = {KeyDown(SCAN_D) ? s : KeyDown(SCAN_A) ? -s : 0.0f,
                   KeyDown(SCAN_S) ? s : KeyDown(SCAN_W) ? -s : 0.0f,
                   forward ? s : back ? -s : 0.0f};
    Vector world;
    RotateVector(&camera->Orientation, &move, &world);
    camera->Position = AddVectors(camera->Position, world);
    StepVelocity(camera);
}

void MoveStartLineCamera(Camera* camera)
{
    camera->OldPosition = camera->Position;
    float t = std::min(camera->Timer / START_LINE_SECONDS, 1.0f);
    const Vector& start = camera->CurrentOffset;
    const Vector& end = camera->DesiredOffset;
    camera->Position = AddVectors(start, ScaleVector(SubtractVectors(end, start), t));
    StepVelocity(camera);
    const Vector& lookAt = FollowCameraTable[0].LookAt;
    camera->LookAtOffset =
        AddVectors(camera->InitialLookAtOffset,
                   ScaleVector(SubtractVectors(lookAt, camera->InitialLookAtOffset), t));
    if (t >= 1.0f && camera->Target)
    {
        // The world offset is turned into the car's axes and left in CurrentOffset before the mode
        // changes, so the follow camera takes over close to this place and eases to its own
        // offset. Without a target the camera waits at the end and the done flag stays 0.
        Vector rel = SubtractVectors(camera->Position, TargetPosition(camera));
        camera->RelativePosition = rel;
        MulMatrixVector(&camera->Target->Body.Rotation, &rel, &camera->CurrentOffset);
        SetCameraFollow(camera, camera->Target, 0);
        StartLineCameraDone = 1;
    }
}

void LookAtTarget(Camera* camera)
{
    if (!camera->Target)
    {
        return;
    }
    Vector target = TargetPosition(camera);
    Vector toTarget = SubtractVectors(target, camera->Position);
    float d = VectorLength(&toTarget);
    bool watchesHiding = camera->Mode == CAMERA_MODE_FOLLOW &&
                         (camera->SubMode == 0 || camera->SubMode == ORBIT_SUB_MODE);
    if (!watchesHiding)
    {
        camera->DistanceFactor = 1.0f;
    }
    else if (d > HIDDEN_CHECK_DISTANCE && !IsLineClear(&camera->CollisionPoint, &target))
    {
        camera->DistanceFactor =
            std::max(camera->DistanceFactor - DISTANCE_FACTOR_RATE * FrameTime, DISTANCE_FACTOR_MIN);
    }
    else if (!camera->Pushed)
    {
        camera->DistanceFactor =
            std::min(camera->DistanceFactor + DISTANCE_FACTOR_RATE * FrameTime, 1.0f);
    }
    // Very close to the car a small movement would swing the view widely, so the last orientation
    // is kept.
    if (d < LOOK_MIN_DISTANCE)
    {
        return;
    }
    Vector a = camera->LookAtOffset;
    if (camera->Mode == CAMERA_MODE_RAIL)
    {
        a = ScaleVector(a, d / (d + RAIL_LOOK_SOFTENING));
    }
    Vector flat = {a.x, 0.0f, a.z}, p;
    MulVectorMatrix(&flat, &camera->Target->Body.Rotation, &p);
    p.y = a.y;
    p = AddVectors(p, target);
    BuildLookMatrix(&camera->Position, &p, &camera->Orientation);
}

// Fireworks are not built yet: a firework window looks at what it follows.
void LookAtFireworkTarget(Camera* camera)
{
    LookAtTarget(camera);
}

void LookAttached(Camera* camera)
{
    if (camera->Target)
    {
        SlerpToTarget(camera);
    }
}

void LookAttachedBackward(Camera* camera)
{
    if (camera->Target)
    {
        SlerpToTarget(camera);
        // Turning look and right together is a half turn about up and does not mirror the picture.
        // Rotation still holds the forward view, so the next slerp is unaffected.
        camera->Orientation.look = ScaleVector(camera->Orientation.look, -1.0f);
        camera->Orientation.right = ScaleVector(camera->Orientation.right, -1.0f);
    }
}

void LookFreeCamera(Camera* camera)
{
    Matrix turn;
    // A movement of 768 counts is a quarter turn; vertical movement pitches and horizontal
    // movement yaws.
    BuildRotationEuler(&turn, -MouseState.y / MOUSE_TURN, -MouseState.x / MOUSE_TURN, 0.0f);
    Matrix& m = camera->Orientation;
    RotateMatrix(&m, &turn, &m);
    // No roll: the right row stays level.
    m.right.y = 0.0f;
    if (NormaliseVector(&m.right) == 0.0f)
    {
        m.right = {1.0f, 0.0f, 0.0f};
    }
    // Up is rebuilt from the levelled right row, then look from both, so the three rows end up
    // perpendicular again.
    m.up = CrossProduct(m.look, m.right);
    NormaliseVector(&m.up);
    m.look = CrossProduct(m.right, m.up);
}

void CollideCamera(Camera* camera)
{
    if (!camera->Collide || !camera->Target)
    {
        return;
    }
    float nearDistance = RenderSettings.NearClip;
    Vector target = TargetPosition(camera);
    Vector dir = SubtractVectors(target, camera->Position);
    float len = VectorLength(&dir);
    dir = len > TINY ? ScaleVector(dir, 1.0f / len) : Vector{0.0f, 0.0f, 0.0f};
    // The tested sphere sits one near-clip distance from the eye towards the car; the eye is put
    // back behind it at the end.
    camera->CollisionPoint = AddVectors(camera->Position, ScaleVector(dir, nearDistance));
    GridCell* cell = GetGridCell(&camera->CollisionPoint);
    if (!cell)
    {
        KeepInSight(camera, target, nearDistance);
        return;
    }
    // Grows with the car's distance factor but does not fall below 48.75.
    float radius = std::max(COLLISION_RADIUS * camera->Target->CameraDistanceFactor,
                            COLLISION_RADIUS_MIN);
    Vector shift = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < cell->PolyCount; ++i)
    {
        // The sphere test's own first rejection, on the cell's copies: most polygons of the cell
        // are never read.
        if (cell->Planes &&
            ((cell->Boxes[i].Flags & COLLISION_POLY_NO_CAMERA) ||
             PlaneDistance(&cell->Planes[i], &camera->CollisionPoint) - radius > COLLISION_SKIN))
        {
            continue;
        }
        const CollisionPoly* poly = GetCellPoly(cell->Entries[i]);
        SphereContact contact;
        if (!poly || (poly->Flags & COLLISION_POLY_NO_CAMERA) ||
            !SphereHitsPoly(&camera->PreviousCollisionPoint, &camera->CollisionPoint, radius, poly,
                            &contact))
        {
            continue;
        }
        Vector normal = {contact.ContactPlane.a, contact.ContactPlane.b, contact.ContactPlane.c};
        AccumulateShift(&shift, -contact.Depth, &normal);
        // A floor under the car does not count as a push, so resting on the ground does not stop
        // DistanceFactor from recovering. Walls, ceilings and floors higher than the car do; with
        // y down, higher means a smaller y.
        if (normal.y > WALL_NORMAL_Y || target.y > contact.WorldPoint.y)
        {
            camera->Pushed = 1;
        }
    }
    camera->CollisionPoint = AddVectors(camera->CollisionPoint, shift);
    dir = SubtractVectors(target, camera->CollisionPoint);
    float l = VectorLength(&dir);
    if (l > TINY)
    {
        dir = ScaleVector(dir, 1.0f / l);
        // The push must not leave the eye farther from the car than it was. With len 500 and a
        // near distance of 10, a sphere pushed out to 520 is brought back to 490, which puts the
        // eye at 500.
        if (l > len - nearDistance)
        {
            camera->CollisionPoint = AddVectors(target, ScaleVector(dir, nearDistance - len));
        }
    }
    camera->Position = SubtractVectors(camera->CollisionPoint, ScaleVector(dir, nearDistance));
    KeepInSight(camera, target, nearDistance);
}
