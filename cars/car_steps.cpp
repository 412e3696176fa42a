/*
 * Carries cars through the physics passes: a control step that integrates body, wheels and aerial,
 * the collision tests, and a move that turns wheel contacts into forces. Handlers receive a
 * GameObject and reach the car through its Owner; some of them treat an object without an owner as
 * a plain body. CarRepositionAi and CarRespawnAi take over the control step for a while, then give
 * it back through SavedAiHandler. StepCar remembers the last finite pose before it integrates, and
 * both StepCar and CarMove fall back to that pose when the result is not finite.
 */
#include "cars/car_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/race_positions.h"
#include "cars/aerial.h"
#include "cars/car_collision.h"
#include "cars/car_wheels.h"
#include "cars/remote_car_states.h"
#include "cars/wheel_contacts.h"
#include "maths/quaternion.h"
#include "objects/objects.h"
#include "objects/weapons.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "physics/contacts.h"
#include "physics/object_control.h"
#include "physics/object_moves.h"
#include "physics/rigid_body.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "shell/settings.h"

int32_t CarStateRestoreCount;

namespace
{
constexpr float CAR_REST_SPEED = 20.0f;
constexpr float CAR_REST_SPIN = 0.5f;
constexpr float CAR_SETTLE_TIME = 0.1f;
constexpr uint16_t SETTLE_ALLOWED_FLAGS = 0x800;

// A box is stored as minimum and maximum in turn for x, y and z. Boxes that just touch count as
// meeting.
bool BoxesMeet(const float a[6], const float b[6])
{
    return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3] && a[4] <= b[5] &&
           b[4] <= a[5];
}

Car* CarOf(GameObject* object)
{
    return object->Owner ? &object->Owner->Car : nullptr;
}

// Each component is tested by itself, not the length: 19 on all three axes passes, although the
// speed is then about 33.
bool IsCarAtRest(const RigidBody& b)
{
    return std::fabs(b.Velocity.x) < CAR_REST_SPEED && std::fabs(b.Velocity.z) < CAR_REST_SPEED &&
           std::fabs(b.Velocity.y) < CAR_REST_SPEED &&
           std::fabs(b.AngularVelocity.x) < CAR_REST_SPIN &&
           std::fabs(b.AngularVelocity.y) < CAR_REST_SPIN &&
           std::fabs(b.AngularVelocity.z) < CAR_REST_SPIN;
}

// A car falls asleep when nothing drives or steers it, it has been at rest for over 0.1 s, no
// object touches it and it has at least two contacts. Once asleep it no longer needs the contacts,
// but the other conditions must still hold at each step.
bool ShouldSettle(const Player* p, const Car* car, const RigidBody& b)
{
    return car->EngineVoltage == 0.0f && car->Steering == 0.0f &&
           !(p->Controls.PreviousFlags & ~SETTLE_ALLOWED_FLAGS) && p->Controls.PreviousThrottle == 0 &&
           b.RestTimer > CAR_SETTLE_TIME && !car->Repositioning && car->UpsideDownContacts == 0 &&
           b.ObjectContactCount == 0 &&
           (b.ContactCount + car->WheelContactCount > 1 || b.Sleeping);
}

// Extends the car's box, so the box must already hold the body's bounds. The simple spheres are
// moved from body space to world space on the way.
void UpdateSimpleWorldSpheres(Car* car)
{
    const RigidBody& b = car->Body->Body;
    AddSphereToBounds(car->BoundingBox, &b.Position, car->MeanHalfSize);
    for (int k = 0; k < car->SimpleSphereCount; ++k)
    {
        TransformPoint(&b.Rotation, &b.Position, &car->SimpleSpheres[k].Centre,
                       &car->SimpleWorldSpheres[k].Centre);
        AddSphereToBounds(car->BoundingBox, &car->SimpleWorldSpheres[k].Centre,
                          car->SimpleWorldSpheres[k].Radius);
    }
}

void UpdateCarWheels(Car* car, const Vector& shift, float dt, bool poweredSpeed)
{
    float speed = 0.0f;
    int powered = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        Wheel& w = car->Wheels[i];
        if (!(w.Flags & WHEEL_PRESENT))
        {
            continue;
        }
        // UpdateWheel saves this centre as the previous one, so the shift must be applied first;
        // otherwise the swept box would include the correction as if the wheel had travelled it.
        w.Centre = AddVectors(w.Centre, shift);
        UpdateWheel(car, i, dt);
        AddSphereToBounds(car->BoundingBox, &w.Centre, w.Radius);
        if (w.Flags & WHEEL_POWERED)
        {
            // The sign is kept, so wheels turning opposite ways cancel in the mean. Two powered
            // wheels of radius 11 spinning at 10 and 20 add 880 and 1760, a mean of 1320.
            speed += w.SpinVelocity * w.Radius * 8.0f;
            ++powered;
        }
    }
    // Without a powered wheel the result is 0, which also avoids a division by zero.
    car->MeanPoweredWheelSpeed = poweredSpeed && powered > 0 ? speed / powered : 0.0f;
    // The engine sound and the rev counter follow the powered wheels.
    car->EngineRevs = car->MeanPoweredWheelSpeed;
}

void RememberGoodState(Car* car)
{
    // A state that is already broken must not overwrite the last good one, or there would be
    // nothing left to return to.
    if (IsCarStateFinite(car))
    {
        car->GoodPosition = car->Body->Body.Position;
        car->GoodOrientation = car->Body->Body.Orientation;
    }
}

// The first object has to be the car; the second is a car or a plain body as the flag says.
// Returns 1 when a collision was found. The box test comes first, so the detailed test runs just
// for pairs whose boxes meet.
int PairCollide(GameObject* carObject, GameObject* other, bool otherIsCar)
{
    Car* car = CarOf(carObject);
    if (!car)
    {
        return 0;
    }
    RigidBody* b = &other->Body;
    if (otherIsCar)
    {
        Car* second = CarOf(other);
        if (!second || !BoxesMeet(car->BoundingBox, second->BoundingBox) ||
            CollideCars(car, second) <= 0)
        {
            return 0;
        }
    }
    else if (!BoxesMeet(b->Skin.WorldBounds, car->BoundingBox) || CollideCarWithBody(car, b) <= 0)
    {
        return 0;
    }
    for (RigidBody* r : {&carObject->Body, b})
    {
        // A plain body keeps its timers here; a car's are reset. The restarted rest time wakes a
        // sleeping car, since ShouldSettle then has to wait for it to pass 0.1 s again.
        if (r == b && !otherIsCar)
        {
            continue;
        }
        r->RestTimer = 0.0f;
        r->AirborneTime = 0.0f;
    }
    return 1;
}
} // namespace

// Returns 0 and changes nothing for a finite car. Otherwise it places the car at the pose saved by
// RememberGoodState.
int RestoreCarIfNotFinite(Car* car)
{
    if (IsCarStateFinite(car))
    {
        return 0;
    }
    ++CarStateRestoreCount;
    char line[160];
    snprintf(line, sizeof(line), "Car type %d: a step came out not finite; put back at its last "
             "good place\n", car->Type);
    AppendToLog(line);
    RigidBody* b = &car->Body->Body;
    Quaternion q = car->GoodOrientation;
    Matrix m;
    QuaternionToMatrix(&q, &m);
    const Vector at = car->GoodPosition;
    // Both fields are carried over the PlaceCar call, so the rescue neither drops remote states
    // nor ends a repositioning in progress.
    const int32_t keepState[2] = {car->RemoteStateCount, car->Repositioning};
    PlaceCar(car, &at, &m);
    car->RemoteStateCount = keepState[0];
    car->Repositioning = keepState[1];
    // The contacts were found for the abandoned pose, so they must not act on the restored one.
    b->Contacts = nullptr;
    b->ContactCount = 0;
    return 1;
}

namespace
{
// The car's step over dt seconds, which a respawn slows down without touching FrameTime.
void StepCar(GameObject* object, float dt)
{
    Player* p = object->Owner;
    Car* car = &p->Car;
    RigidBody& b = object->Body;
    // A replay car takes its recorded states in the replay step, whatever handler it runs.
    if (p->Type == PLAYER_TYPE_REMOTE)
    {
        InterpolateRemoteCar(object);
    }
    // Rest time accumulates and a single step above the limits sets it back to zero.
    b.RestTimer = IsCarAtRest(b) ? b.RestTimer + dt : 0.0f;
    b.Sleeping = ShouldSettle(p, car, b) ? 1 : 0;
    if (b.Sleeping)
    {
        const Vector zero = {0.0f, 0.0f, 0.0f};
        // Cleared before UpdateBody so that small leftover impulses cannot make a sleeping car
        // creep. The suspension speeds below are cleared for the same reason.
        b.Impulse = b.AngularImpulse = b.Velocity = b.AngularVelocity = b.Shift = zero;
        for (Wheel& w : car->Wheels)
        {
            w.SuspensionVelocity = 0.0f;
        }
    }
    // Has to come before the integration, while the pose is still the one the step started from.
    RememberGoodState(car);
    // Copied before UpdateBody runs, so the wheels move by the shift this step began with.
    const Vector shift = b.Shift;
    UpdateBody(&b, dt);
    // Starts the box afresh from the body's bounds; the spheres and wheels below then enlarge it,
    // so this must come first.
    std::copy(b.Skin.WorldBounds, b.Skin.WorldBounds + 6, car->BoundingBox);
    if (CurrentGame.PlayMode != PLAY_MODE_SIMULATION)
    {
        UpdateSimpleWorldSpheres(car);
    }
    UpdateCarWheels(car, shift, dt, true);
    if (CarHasAerial(car))
    {
        UpdateAerial(car, dt);
    }
    if (!RestoreCarIfNotFinite(car))
    {
        UpdateObjectGridCells(object);
    }
}
} // namespace

void CarAi(GameObject* object)
{
    if (!object->Owner)
    {
        BodyAi(object);
        return;
    }
    StepCar(object, FrameTime);
}

// Eases the car to a level pose with the same heading, 50 units lower in y, instead of simulating
// it. The target is set on the first call, and Repositioning stays 1 until the pose is reached.
void CarRepositionAi(GameObject* object)
{
    Car* car = CarOf(object);
    if (!car)
    {
        return;
    }
    RigidBody& b = object->Body;
    const float dt = FrameTime;
    if (!car->Repositioning)
    {
        car->RepositionTarget = b.Position;
        car->RepositionTarget.y -= 50.0f;
        Vector forward = {b.Rotation.look.x, 0.0f, b.Rotation.look.z};
        // A car looking straight up or down has no horizontal heading, so the x axis serves
        // instead.
        if (NormaliseVector(&forward) <= 0.00001f)
        {
            forward = {1.0f, 0.0f, 0.0f};
        }
        const Matrix target = {{forward.z, 0.0f, -forward.x}, {0.0f, 1.0f, 0.0f}, forward};
        MatrixToQuaternion(&target, &car->RepositionTargetOrientation);
        // A quaternion and its negative are the same rotation, but the finishing test needs a dot
        // product near +1, so the two must agree in sign.
        AlignQuaternions(&b.Orientation, &car->RepositionTargetOrientation);
        car->Repositioning = 1;
    }
    const Vector zero = {0.0f, 0.0f, 0.0f};
    // Cleared at each step so that gravity or a hit cannot pull the car away from the path set
    // below.
    b.Velocity = b.Impulse = b.AngularVelocity = b.AngularImpulse = zero;
    if (!car->RepositionKeepShift)
    {
        b.Shift = zero;
    }
    b.Sleeping = 0;
    // Covers a share of the remaining distance: at 1/50 s it is a fifth, so 50 units become 40,
    // then 32. The approach slows as it nears the target.
    b.Position = AddVectors(
        b.Position, ScaleVector(SubtractVectors(car->RepositionTarget, b.Position), 10.0f * dt));
    Quaternion q;
    SlerpQuaternion(&b.Orientation, &car->RepositionTargetOrientation, 8.0f * dt, &q);
    b.Orientation = q;
    UpdateBody(&b, dt);
    std::copy(b.Skin.WorldBounds, b.Skin.WorldBounds + 6, car->BoundingBox);
    UpdateCarWheels(car, zero, dt, false);
    if (CarHasAerial(car))
    {
        UpdateAerial(car, dt);
    }
    // Without RepositionWaitForRest the movement counts as zero and orientation alone ends the
    // repositioning. With it, the car must also move less than about 0.003 units in the step.
    const Vector moved =
        car->RepositionWaitForRest ? SubtractVectors(b.OldPosition, b.Position) : zero;
    const Quaternion& t = car->RepositionTargetOrientation;
    const float dot = b.Orientation.x * t.x + b.Orientation.y * t.y + b.Orientation.z * t.z +
                      b.Orientation.w * t.w;
    if (DotProduct(moved, moved) < 0.00001f && dot > 0.9999f)
    {
        car->Repositioning = 0;
        car->Flipping = 0;
        object->AiHandler = object->SavedAiHandler;
    }
    UpdateObjectGridCells(object);
}

// Counts RepositionTimer down to 0. The car is put back on the track as the timer passes 1, and
// normal driving and object collision return at the end.
void CarRespawnAi(GameObject* object)
{
    Player* p = object->Owner;
    if (!p)
    {
        return;
    }
    Car* car = &p->Car;
    const float before = car->RepositionTimer;
    car->RepositionTimer -= FrameTime;
    if (car->RepositionTimer <= 0.0f)
    {
        car->RepositionTimer = 0.0f;
        car->DrawMode = CAR_DRAW_NORMAL;
        object->AiHandler = object->SavedAiHandler;
        if (car->SavedObjectCollision)
        {
            // Back among the colliding objects, where the collision pass's walk finds it.
            object->Body.ObjectCollision = 1;
            MoveObjectToListHead(object);
        }
        car->SavedObjectCollision = 0;
        return;
    }
    // Not yet built: the screen dims and the camera cuts for the viewed car.
    if (before >= 1.0f && car->RepositionTimer < 1.0f)
    {
        // Comparing the timer before and after the frame makes this happen once, in the frame that
        // crosses 1.
        RepositionCarOnTrack(p);
        object->Body.WorldCollision = 1;
    }
    // The step's time scale is the timer's distance from 1: half speed at 1.5, almost still around
    // 1, three quarters at 0.25 and close to full speed near 0.
    StepCar(object, FrameTime * std::fabs(car->RepositionTimer - 1.0f));
}

void CarWorldCollide(GameObject* object)
{
    Car* car = CarOf(object);
    if (car)
    {
        CollideCarWithWorld(car);
    }
    else
    {
        CollideBodyWithWorld(&object->Body);
    }
}

int BodyCarCollide(GameObject* body, GameObject* car)
{
    // PairCollide wants the car first, so the arguments are swapped.
    return PairCollide(car, body, false);
}

int CarBodyCollide(GameObject* car, GameObject* body)
{
    return PairCollide(car, body, false);
}

int CarCarCollide(GameObject* first, GameObject* second)
{
    return PairCollide(first, second, true);
}

// The order matters: contacts are processed before their forces are applied, and the forces are in
// place before BodyMove runs.
void CarMove(GameObject* object)
{
    Car* car = CarOf(object);
    if (!car)
    {
        BodyMove(object);
        return;
    }
    // Counted afresh in each move, so nothing is carried over from the last one.
    car->FloorContacts = 0;
    car->SpareContactCounter = 0;
    if (car->WheelContactCount > 0)
    {
        ProcessWheelContacts(car);
        ApplyWheelContactForces(car);
        UpdateCarSkids(car);
    }
    ApplySideRightingForce(car);
    ApplySpeedupsToCar(car);
    BodyMove(object);
    UpdateCarAngularResistance(car);
    // Checked here as well as in StepCar, because contact forces can spoil the state after the
    // control step has passed its own check.
    RestoreCarIfNotFinite(car);
}

// Keeps the nearest hit over all objects. The fraction runs from a to b and is 1 when nothing is
// hit; a hit exactly at b does not count.
int LineHitsObjects(const Vector* a, const Vector* b, float* fraction, const GameObject* excluded)
{
    // The box around the line rejects distant objects before the exact tests.
    float box[6] = {std::fmin(a->x, b->x), std::fmax(a->x, b->x), std::fmin(a->y, b->y),
                    std::fmax(a->y, b->y), std::fmin(a->z, b->z), std::fmax(a->z, b->z)};
    float best = 1.0f;
    bool hit = false;
    for (GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        if (o == excluded || o->CollisionKind == COLLISION_KIND_NONE)
        {
            continue;
        }
        Car* car = o->CollisionKind == COLLISION_KIND_CAR ? CarOf(o) : nullptr;
        // Wheels are tested against the car's own box, since they may reach outside the body's
        // bounds; the body gets its own test below.
        if (car && BoxesMeet(car->BoundingBox, box))
        {
            for (const Wheel& w : car->Wheels)
            {
                float f;
                // The order of the conditions matters: f is read after a reported hit, as it has
                // no value before.
                if ((w.Flags & WHEEL_PRESENT) &&
                    LineHitsSphere(&w.Centre, w.Radius, a, b, &f) == LineHitResult::LINE_HIT &&
                    f < best)
                {
                    best = f;
                    hit = true;
                }
            }
        }
        float f;
        if (BoxesMeet(o->Body.Skin.WorldBounds, box) &&
            LineHitsBody(&o->Body, a, b, &f) == LineHitResult::LINE_HIT && f < best)
        {
            best = f;
            hit = true;
        }
    }
    *fraction = best;
    // The result is inverted: 0 means the line is blocked, 1 that it is clear.
    return hit ? 0 : 1;
}
