/*
 * Carries car states and car changes between the machines of a network game. A state goes from the
 * body and controls into a CarStateMessage, is packed into bytes and queued; the receiver unpacks
 * it, checks it and stores it in one of the car's RemoteStates slots rather than moving the body
 * itself. Car changes follow the same path with only a car type as payload, and are applied at
 * once by setting the car up again where it stands. The encoders and decoders must agree field by
 * field. Receivers finish their checks before they touch a player, and return 1 only for a message
 * they used.
 */
#include "cars/car_messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cars/car.h"
#include "cars/car_info.h"
#include "cars/remote_car_states.h"
#include "input/player_controls.h"
#include "net/game_messages.h"
#include "net/net_session.h"
#include "objects/objects.h"
#include "physics/rigid_body.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "scene/world_mesh.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "sound/sample_tables.h"
#include "sound/sound.h"

namespace
{
// Three 16-bit words: the message type, then two that PutHeader writes as zero and ReadHeader
// skips.
constexpr size_t NET_MESSAGE_HEADER_SIZE = 6;
// The control bits a remote car acts on once per press, in the order of Car::RemoteActionTime.
constexpr uint16_t REMOTE_CAR_ACTIONS[2] = {CONTROL_FLIP, CONTROL_REPOSITION};

// Returns 0 each time, so a receiver can log the reason and refuse the message in one return
// statement.
int RefuseCarMessage(const char* what, const char* why, int32_t senderId)
{
    char line[160];
    snprintf(line, sizeof(line), "%s from player %d dropped: %s\n", what, int(senderId), why);
    AppendToLog(line);
    return 0;
}

// Truncates toward zero like the narrowing cast, but an out-of-range or non-finite value gives
// the nearest end of the range (0 for NaN) instead of undefined behaviour.
template <typename T> T Saturate(float v, float lo, float hi)
{
    // NaN is the one value that does not equal itself. It must be caught here, since both
    // comparisons below are false for it and it would reach the cast.
    if (!(v == v))
    {
        return 0;
    }
    if (v <= lo)
    {
        return T(lo);
    }
    if (v >= hi)
    {
        return T(hi);
    }
    return T(v);
}

int16_t SaturateI16(float v)
{
    return Saturate<int16_t>(v, -32768.0f, 32767.0f);
}

int8_t SaturateI8(float v)
{
    return Saturate<int8_t>(v, -128.0f, 127.0f);
}

// Writes the low byte first whatever the machine's own byte order, so 0x1234 goes out as 34 12.
// The cursor is a reference, and the caller's next write follows on directly.
void Put16(uint8_t*& at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at += 2;
}

void Put32(uint8_t*& at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        at[i] = uint8_t(v >> (8 * i));
    }
    at += 4;
}

void PutF32(uint8_t*& at, float v)
{
    uint32_t bits;
    // Copies the bit pattern instead of converting the value, so the float arrives exactly as it
    // was.
    memcpy(&bits, &v, 4);
    Put32(at, bits);
}

void PutHeader(uint8_t*& at, uint16_t type)
{
    Put16(at, type);
    Put16(at, 0);
    Put16(at, 0);
}

bool ReadHeader(ByteReader& r, uint16_t type)
{
    uint16_t got = 0;
    // The two words after the type are not examined; the skip only requires that they are there.
    return r.U16(&got) && got == type && r.Skip(NET_MESSAGE_HEADER_SIZE - 2);
}

bool I16(ByteReader& r, int16_t* out)
{
    uint16_t v = 0;
    bool ok = r.U16(&v);
    *out = int16_t(v);
    return ok;
}

bool I8(ByteReader& r, int8_t* out)
{
    uint8_t v = 0;
    bool ok = r.U8(&v);
    *out = int8_t(v);
    return ok;
}

// Positions exactly on a bound count as inside.
bool InsideLevelBounds(const Vector& p)
{
    const LevelBoundsRecord& b = LevelBounds;
    return p.x >= b.xMin && p.x <= b.xMax && p.y >= b.yMin && p.y <= b.yMax && p.z >= b.zMin &&
           p.z <= b.zMax;
}

bool IsBuiltInCarType(int32_t carType)
{
    // Extra cars take their numbers from each machine's own folder listing, so only built-in
    // numbers mean the same car everywhere. The test against CarInfoCount refuses every type while
    // no table is loaded.
    return carType >= 0 && carType < BUILT_IN_CAR_TYPE_COUNT && carType < CarInfoCount;
}

bool IsHuman(const Player* p)
{
    return p->Type == PLAYER_TYPE_LOCAL || p->Type == PLAYER_TYPE_REMOTE;
}

// A peer holding flip or reposition down would otherwise restart the move on every state it
// sends; a new press is taken only when the last one taken is old enough.
uint16_t LimitRemoteActions(Car* car, uint16_t flags)
{
    // Each action goes through three stages. Released clears its held bit; held since a press
    // already taken passes unchanged without a new time stamp; a new press is timed against the
    // last one taken. The interval therefore runs from the moment a press was taken, not from its
    // release.
    for (int i = 0; i < 2; ++i)
    {
        const uint16_t bit = REMOTE_CAR_ACTIONS[i];
        if (!(flags & bit))
        {
            car->RemoteActionsHeld &= uint16_t(~bit);
            continue;
        }
        if (car->RemoteActionsHeld & bit)
        {
            continue;
        }
        // Until a first press is taken, RemoteActionTime has no press to measure from, so that
        // press is let through whatever the clock says.
        const bool taken = car->RemoteActionsTaken & bit;
        if (taken && RaceTime - car->RemoteActionTime[i] < REMOTE_CAR_ACTION_INTERVAL_MS)
        {
            // A refused press is not marked as held, so if the peer keeps the button down it is
            // tested again with the next state and taken once the interval is over.
            flags &= uint16_t(~bit);
            continue;
        }
        car->RemoteActionsHeld |= bit;
        car->RemoteActionsTaken |= bit;
        car->RemoteActionTime[i] = RaceTime;
    }
    return flags;
}

// Keeps the body's pose, sets the car up again as the new type and puts it back there.
void ChangeCarWhereItStands(Player* player, int32_t carType)
{
    Vector position = {0.0f, 0.0f, 0.0f};
    Matrix orientation = {};
    if (player->CarBody)
    {
        // The pose is copied by value before SetupCar rebuilds the car, so PlaceCar does not
        // depend on what that leaves in the body.
        position = player->CarBody->Body.Position;
        orientation = player->CarBody->Body.Rotation;
    }
    SetupCar(player, carType);
    PlaceCar(&player->Car, &position, &orientation);
    ResetAerial(&player->Car);
}
} // namespace

void BuildCarStateMessage(const RigidBody* body, const PlayerControls* controls, uint32_t raceTime,
                          CarStateMessage* out)
{
    out->Position = body->Position;
    const float* v = &body->Velocity.x;
    const float* w = &body->AngularVelocity.x;
    for (int i = 0; i < 3; ++i)
    {
        // Scaled values beyond 16 bits stop at the end of the range. Wrapping round would turn a
        // very fast car's velocity into one pointing the other way.
        out->Velocity[i] = SaturateI16(v[i] * CAR_STATE_VELOCITY_SCALE);
        out->AngularVelocity[i] = SaturateI16(w[i] * CAR_STATE_SPIN_SCALE);
    }
    const Quaternion& q = body->Orientation;
    const float qs[4] = {q.x, q.y, q.z, q.w};
    for (int i = 0; i < 4; ++i)
    {
        out->Orientation[i] = SaturateI8(qs[i] * CAR_STATE_QUATERNION_SCALE);
    }
    out->Steering = controls->Steering;
    out->Throttle = controls->Throttle;
    uint16_t flags = controls->Accumulated;
    // Works on a copy, so the player's own controls keep their opposing bits; clearing Accumulated
    // is left to SendCarState.
    ClearOpposingControlBits(&flags);
    out->Flags = flags;
    out->RaceTime = raceTime;
}

// The order and widths here are the wire format. A change needs the same change in DecodeCarState
// and in CAR_STATE_MESSAGE_SIZE, which is also the size of the caller's buffer.
void EncodeCarState(const CarStateMessage* m, uint8_t bytes[CAR_STATE_MESSAGE_SIZE])
{
    uint8_t* at = bytes;
    PutHeader(at, NET_MSG_CAR_STATE);
    PutF32(at, m->Position.x);
    PutF32(at, m->Position.y);
    PutF32(at, m->Position.z);
    for (int16_t v : m->Velocity)
    {
        Put16(at, uint16_t(v));
    }
    for (int16_t w : m->AngularVelocity)
    {
        Put16(at, uint16_t(w));
    }
    for (int8_t q : m->Orientation)
    {
        *at++ = uint8_t(q);
    }
    *at++ = uint8_t(m->Steering);
    *at++ = uint8_t(m->Throttle);
    Put16(at, m->Flags);
    Put32(at, m->RaceTime);
}

int DecodeCarState(const uint8_t* bytes, size_t size, CarStateMessage* out)
{
    // The size must match exactly; a longer message is refused just like a short one.
    if (size != CAR_STATE_MESSAGE_SIZE)
    {
        return 0;
    }
    ByteReader r(bytes, size);
    // Decodes into a local, so the caller's message stays untouched unless every field was read.
    // Once ok turns false, the && in each later step stops further reads.
    CarStateMessage m = {};
    bool ok = ReadHeader(r, NET_MSG_CAR_STATE) && r.FiniteVector(&m.Position);
    for (int16_t& v : m.Velocity)
    {
        ok = ok && I16(r, &v);
    }
    for (int16_t& w : m.AngularVelocity)
    {
        ok = ok && I16(r, &w);
    }
    for (int8_t& q : m.Orientation)
    {
        ok = ok && I8(r, &q);
    }
    ok = ok && I8(r, &m.Steering) && I8(r, &m.Throttle) && r.U16(&m.Flags) && r.U32(&m.RaceTime);
    if (!ok || !r.Ok())
    {
        return 0;
    }
    *out = m;
    return 1;
}

// One layout serves both the single change and the change of all cars, with only the type word
// telling them apart. Car type 12 follows the header as 0C 00 00 00.
void EncodeCarChange(uint16_t type, int32_t carType, uint8_t bytes[CAR_CHANGE_MESSAGE_SIZE])
{
    uint8_t* at = bytes;
    PutHeader(at, type);
    Put32(at, uint32_t(carType));
}

// Checks the form only: any 32-bit number is accepted as a car type, and the receivers test its
// range.
int DecodeCarChange(const uint8_t* bytes, size_t size, uint16_t type, int32_t* carType)
{
    if (size != CAR_CHANGE_MESSAGE_SIZE)
    {
        return 0;
    }
    ByteReader r(bytes, size);
    int32_t n = 0;
    if (!ReadHeader(r, type) || !r.I32(&n))
    {
        return 0;
    }
    *carType = n;
    return 1;
}

void SendCarState(GameObject* body)
{
    Player* owner = body ? body->Owner : nullptr;
    if (!owner)
    {
        return;
    }
    CarStateMessage m;
    BuildCarStateMessage(&body->Body, &owner->Controls, RaceTime, &m);
    // Cleared only after the flags were copied into the message, so control bits gathered since
    // the last send go out once and the next state starts from none.
    owner->Controls.Accumulated = 0;
    uint8_t bytes[CAR_STATE_MESSAGE_SIZE];
    EncodeCarState(&m, bytes);
    QueueNetMessage(bytes, sizeof(bytes));
    if (CurrentGame.GameType == GAME_TYPE_BATTLE_TAG)
    {
        SendTagTime(owner);
    }
}

int ReceiveCarState(const uint8_t* message, size_t size, int32_t senderId)
{
    const char* what = "Car state";
    CarStateMessage m;
    if (!DecodeCarState(message, size, &m))
    {
        return RefuseCarMessage(what, "not a whole car state with a finite position", senderId);
    }
    Player* player = FindPlayerByNetId(senderId);
    // An unknown sender is passed over without a log line, unlike the refusals around it.
    if (!player)
    {
        return 0;
    }
    if (player->Type != PLAYER_TYPE_REMOTE)
    {
        return RefuseCarMessage(what, "the sender's player is not a remote car", senderId);
    }
    // The last check before anything changes; a message refused up to here leaves the player's
    // count and stored states as they were.
    if (!InsideLevelBounds(m.Position))
    {
        return RefuseCarMessage(what, "position outside the level", senderId);
    }
    ++player->CarStateCount;
    Car* car = &player->Car;
    // Copied before TakeRemoteCarState hands out a slot to overwrite, so the fallback orientation
    // does not depend on what that call does to the slots.
    const Quaternion previous = car->RemoteStates[car->RemoteStateOrder[2]].Orientation;
    RemoteCarState* s = TakeRemoteCarState(car);
    s->Position = m.Position;
    s->Velocity = {m.Velocity[0] / CAR_STATE_VELOCITY_SCALE, m.Velocity[1] / CAR_STATE_VELOCITY_SCALE,
                   m.Velocity[2] / CAR_STATE_VELOCITY_SCALE};
    s->AngularVelocity = {m.AngularVelocity[0] / CAR_STATE_SPIN_SCALE,
                          m.AngularVelocity[1] / CAR_STATE_SPIN_SCALE,
                          m.AngularVelocity[2] / CAR_STATE_SPIN_SCALE};
    Quaternion q = {m.Orientation[0] / CAR_STATE_QUATERNION_SCALE,
                    m.Orientation[1] / CAR_STATE_QUATERNION_SCALE,
                    m.Orientation[2] / CAR_STATE_QUATERNION_SCALE,
                    m.Orientation[3] / CAR_STATE_QUATERNION_SCALE};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > QUATERNION_MIN_LENGTH)
    {
        // Packing each part into 8 bits drops its fraction, so the length is seldom exactly 1.
        // Parts of 0.70 and 0.70 have a length of about 0.99, and dividing brings them back to
        // about 0.707 each.
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
    }
    else
    {
        // A zero quaternion is no orientation; the car would be drawn and turned through it.
        q = previous;
    }
    s->Orientation = q;
    s->Steering = m.Steering;
    s->Throttle = m.Throttle;
    // Catch-up levels belong to each machine's own computer drivers and tag holder.
    s->Flags = LimitRemoteActions(car, uint16_t(m.Flags & ~CONTROL_CATCHUP_MASK));
    // This is the sender's clock, whereas LimitRemoteActions above timed the presses by this
    // machine's RaceTime.
    s->RaceTime = m.RaceTime;
    s->Valid = 1;
    return 1;
}

// Only announces the change to the others; the local car is not touched here.
void SendCarChange(int32_t carType)
{
    if (!IsBuiltInCarType(carType))
    {
        RefuseCarMessage("Car change", "not a built-in car type", LocalNetPlayerId);
        return;
    }
    uint8_t bytes[CAR_CHANGE_MESSAGE_SIZE];
    EncodeCarChange(NET_MSG_CHANGE_CAR, carType, bytes);
    QueueNetMessage(bytes, sizeof(bytes));
}

int ReceiveCarChange(const uint8_t* message, size_t size, int32_t senderId)
{
    const char* what = "Car change";
    int32_t carType = 0;
    if (!DecodeCarChange(message, size, NET_MSG_CHANGE_CAR, &carType))
    {
        return RefuseCarMessage(what, "not a whole car change", senderId);
    }
    // Must come before ChangeCarWhereItStands, which hands the number to SetupCar without a check
    // of its own.
    if (!IsBuiltInCarType(carType))
    {
        return RefuseCarMessage(what, "not a built-in car type", senderId);
    }
    Player* player = FindPlayerByNetId(senderId);
    if (!player)
    {
        return 0;
    }
    if (player->Type != PLAYER_TYPE_REMOTE)
    {
        return RefuseCarMessage(what, "the sender's player is not a remote car", senderId);
    }
    ChangeCarWhereItStands(player, carType);
    return 1;
}

void ChangeAllCars(int32_t carType)
{
    // Receivers drop this message from anyone but the host, so a change made elsewhere would show
    // on that machine alone.
    if (LocalNetPlayerId != NetHostPlayerId)
    {
        RefuseCarMessage("Change of all cars", "only the host changes every car", LocalNetPlayerId);
        return;
    }
    if (!IsBuiltInCarType(carType))
    {
        RefuseCarMessage("Change of all cars", "not a built-in car type", LocalNetPlayerId);
        return;
    }
    uint8_t bytes[CAR_CHANGE_MESSAGE_SIZE];
    EncodeCarChange(NET_MSG_CHANGE_ALL_CARS, carType, bytes);
    QueueNetMessage(bytes, sizeof(bytes));
    // The host applies the change to its own copy of the race with the same loop as
    // ReceiveAllCarsChange, so both ends pick players by the same rule. Cars that are neither
    // local nor remote players keep their type.
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (IsHuman(p))
        {
            ChangeCarWhereItStands(p, carType);
        }
    }
}

int ReceiveAllCarsChange(const uint8_t* message, size_t size, int32_t senderId)
{
    const char* what = "Change of all cars";
    int32_t carType = 0;
    if (!DecodeCarChange(message, size, NET_MSG_CHANGE_ALL_CARS, &carType))
    {
        return RefuseCarMessage(what, "not a whole car change", senderId);
    }
    // Being the host is what gives the right here. ReceiveCarChange needs no such test, as it
    // changes only the sender's own car.
    if (senderId != NetHostPlayerId)
    {
        return RefuseCarMessage(what, "the sender is not the host", senderId);
    }
    if (!IsBuiltInCarType(carType))
    {
        return RefuseCarMessage(what, "not a built-in car type", senderId);
    }
    PlaySample(SAMPLE_HONKGOOD, 127, 64, 22050, 0);
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (IsHuman(p))
        {
            ChangeCarWhereItStands(p, carType);
        }
    }
    return 1;
}
