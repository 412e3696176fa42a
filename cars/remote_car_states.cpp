/*
 * Keeps the last three received states of a remote or replay car in a ring and moves its body by
 * them. RemoteStateOrder lists slot numbers from oldest to newest; TakeRemoteCarState turns that
 * list and hands out the slot to fill. Both control steps find the newest slot through the same
 * list: one eases the body along all three states, the other copies the newest outright. Valid
 * marks a state not yet used, and each step clears it on taking the state.
 */
#include "cars/remote_car_states.h"

#include <cmath>

#include "cars/car.h"
#include "maths/quaternion.h"
#include "objects/objects.h"
#include "physics/contacts.h"
#include "physics/object_control.h"
#include "physics/rigid_body.h"
#include "race/players.h"
#include "race/race_clock.h"

namespace
{
// Squared length off 1 by more than float rounding: the quaternion is not a body's own.
constexpr float UNIT_LENGTH_SLACK = 1e-5f;

// The blend must not push the car into the ground or a wall it touches.
void ProjectOutOfWorldAndWheelContacts(const RigidBody* body, const Car* car, Vector* d)
{
    ProjectOutOfWorldContacts(body, d);
    for (const WheelContact* c = car->WheelContacts; c; c = c->Next)
    {
        if (c->Partner == &WorldBody)
        {
            ProjectOutOfContact(d, &c->ContactPlane);
        }
    }
}

// Only ranges are checked, because the entries index RemoteStates directly.
bool OrderIsSound(const Car* car)
{
    for (int32_t slot : car->RemoteStateOrder)
    {
        if (slot < 0 || slot >= REMOTE_CAR_STATE_COUNT)
        {
            return false;
        }
    }
    return car->RemoteStateCount >= 0 && car->RemoteStateCount <= REMOTE_CAR_STATE_COUNT;
}
} // namespace

// Order 0, 1, 2 becomes 1, 2, 0 and slot 0 is returned for the caller to fill. The entries are
// used unchecked, so the order must already hold slot numbers, as ResetRemoteCarStates leaves it.
RemoteCarState* TakeRemoteCarState(Car* car)
{
    int32_t* order = car->RemoteStateOrder;
    const int32_t oldest = order[0];
    order[0] = order[1];
    order[1] = order[2];
    order[2] = oldest;
    if (car->RemoteStateCount < REMOTE_CAR_STATE_COUNT)
    {
        ++car->RemoteStateCount;
    }
    return &car->RemoteStates[oldest];
}

void ResetRemoteCarStates(Car* car)
{
    // The controls held stay: a replay car put back on the track drives on with them until its
    // next recorded change, as the recorded car did.
    RemoteCarState held = {};
    // Copied out before the loop below overwrites the slots; an entry out of range leaves the held
    // controls at zero.
    const int32_t newest = car->RemoteStateOrder[REMOTE_CAR_STATE_COUNT - 1];
    if (newest >= 0 && newest < REMOTE_CAR_STATE_COUNT)
    {
        held = car->RemoteStates[newest];
    }
    car->RemoteStateCount = 0;
    car->RemoteInterpolationStarted = 0;
    const RigidBody* b = car->Body ? &car->Body->Body : nullptr;
    for (int k = 0; k < REMOTE_CAR_STATE_COUNT; ++k)
    {
        car->RemoteStateOrder[k] = k;
        RemoteCarState& s = car->RemoteStates[k];
        s.Valid = 0;
        s.Steering = held.Steering;
        s.Throttle = held.Throttle;
        s.Flags = held.Flags;
        if (b)
        {
            s.Position = b->Position;
            s.Velocity = b->Velocity;
            s.AngularVelocity = b->AngularVelocity;
            s.Orientation = b->Orientation;
        }
    }
}

void InterpolateRemoteCar(GameObject* object)
{
    Player* player = object->Owner;
    if (!player || !OrderIsSound(&player->Car))
    {
        return;
    }
    Car* car = &player->Car;
    RigidBody* b = &object->Body;
    const int32_t* order = car->RemoteStateOrder;
    RemoteCarState* n = &car->RemoteStates[order[2]];
    if (car->RemoteStateCount == REMOTE_CAR_STATE_COUNT)
    {
        const RemoteCarState* o = &car->RemoteStates[order[0]];
        const RemoteCarState* m = &car->RemoteStates[order[1]];
        const RemotePose poses[3] = {{&o->Position, &o->Orientation, o->RaceTime},
                                     {&m->Position, &m->Orientation, m->RaceTime},
                                     {&n->Position, &n->Orientation, n->RaceTime}};
        Vector d;
        if (BlendTowardsRemoteHistory(b, poses, &d))
        {
            ProjectOutOfWorldAndWheelContacts(b, car, &d);
            b->Position = AddVectors(b->Position, d);
            car->RemoteInterpolationStarted = 0;
        }
        else
        {
            // No blend was possible: until one succeeds, each fresh state is taken whole below. A
            // count of 1 keeps the newest state and waits for two more before the next try.
            car->RemoteInterpolationStarted = 1;
            car->RemoteStateCount = 1;
        }
    }
    if (n->Valid && car->RemoteStateCount > 0)
    {
        if (car->RemoteInterpolationStarted)
        {
            b->Position = n->Position;
            b->Orientation = n->Orientation;
            NormaliseRemoteQuaternion(&b->Orientation);
            QuaternionToMatrix(&b->Orientation, &b->Rotation);
        }
        // The velocities are taken even when the pose is not, so the body carries on at the
        // received speed between states.
        b->Velocity = n->Velocity;
        b->AngularVelocity = n->AngularVelocity;
        n->Valid = 0;
    }
}

void ApplyStoredCarState(GameObject* object)
{
    Player* player = object->Owner;
    if (!player || !OrderIsSound(&player->Car))
    {
        return;
    }
    RemoteCarState* n = &player->Car.RemoteStates[player->Car.RemoteStateOrder[2]];
    if (!n->Valid)
    {
        return;
    }
    RigidBody* b = &object->Body;
    b->Position = n->Position;
    b->Velocity = n->Velocity;
    b->AngularVelocity = n->AngularVelocity;
    b->Orientation = n->Orientation;
    // The recorder stores the body's own unit quaternion: normalised once more it can come out an
    // ulp apart, which a pack of cars pushing each other grows into a visible drift.
    const Quaternion& q = b->Orientation;
    // A squared length of 1.00002 is normalised, while 1.000001 is left exactly as recorded.
    if (std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) > UNIT_LENGTH_SLACK)
    {
        NormaliseRemoteQuaternion(&b->Orientation);
    }
    // The matrix is derived from the quaternion, so it is rebuilt after the last change to it.
    QuaternionToMatrix(&b->Orientation, &b->Rotation);
    n->Valid = 0;
}
