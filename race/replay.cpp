/*
 * Records a race as timed events in a ring buffer and plays them back against the race clock.
 * During a race, RecordReplayFrame calls each object's handler, which writes events through
 * WriteReplayEvent; when space runs out the oldest events are dropped. StartReplayPlayback closes
 * the recording, rewinds and turns the players into replay cars, and PlayReplayEvents then carries
 * out the events that have come due. The same Cursor serves for writing and reading, so recording
 * must have stopped before playback starts. Event types index both the payload size table and the
 * handler table, which must stay in step.
 */
#include "race/replay.h"

#include "cars/car.h"
#include "cars/remote_car_states.h"
#include "frontend/menus.h"
#include "frontend/pause_menu.h"
#include "maths/quaternion.h"
#include "objects/objects.h"
#include "objects/weapons.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "sound/sound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t WatchingReplay = 0;
int32_t ReplayTerminated = 0;
int32_t ReplayRecorderOn = 0;
ReplayBufferRecord ReplayBuffer = {};

// Indexed by event type, and must match what the writers pass and the handlers read: 56 is a
// BodyState, 8 a ControlState or two integers, 52 six integers and seven floats. Sizes must be
// multiples of 4, because payloads are copied a word at a time.
const int32_t ReplayEventPayloadBytes[REPLAY_EVENT_TYPE_COUNT] = {0, 0, 0, 8, 56, 56, 52, 4, 8, 4, 4};

namespace
{
// Bytes of the recording not yet played, so a read never runs past what was written.
int32_t PlayRemaining = 0;

// Needs a WrapSize above 0, so a buffer must exist. With WrapSize 60, position 56 moved on by 8
// gives 4.
int32_t Advance(int32_t position, int32_t n)
{
    return (position + n) % ReplayBuffer.WrapSize;
}

// Every payload is whole 4-byte fields (the control event's three small fields make one), each
// written whole at its position: a field that starts before the wrap runs into the spare bytes.
void PutWord(int32_t* position, const void* word)
{
    std::memcpy(ReplayBuffer.Base + *position, word, 4);
    *position = Advance(*position, 4);
}

void GetWord(int32_t* position, void* word)
{
    std::memcpy(word, ReplayBuffer.Base + *position, 4);
    *position = Advance(*position, 4);
}

// The time comes first because ReplayOldestTime and PlayReplayEvents read it straight from the
// start of an event.
void PutHeader(int32_t* position, uint32_t time, int32_t type)
{
    PutWord(position, &time);
    PutWord(position, &type);
}

void LogReplay(const char* text)
{
    char line[160];
    std::snprintf(line, sizeof line, "Replay: %s\n", text);
    AppendToLog(line);
}

// Drops the event after the startup marker; the marker moves up to where that event ended and
// takes its time, so the recording still begins with a marker.
bool DropOldestEvent()
{
    ReplayBufferRecord& b = ReplayBuffer;
    // With only the marker left there is nothing to drop, and the caller gives up its write.
    if (b.BytesUsed <= REPLAY_EVENT_HEADER_BYTES)
        return false;
    int32_t at = Advance(b.Oldest, REPLAY_EVENT_HEADER_BYTES);
    uint32_t time = 0;
    int32_t type = 0;
    GetWord(&at, &time);
    GetWord(&at, &type);
    if (type < 0 || type >= REPLAY_EVENT_TYPE_COUNT)
        return false;
    int32_t payload = ReplayEventPayloadBytes[type];
    // The marker lands on the last 8 bytes of the dropped event. With Oldest at 0 and an 8-byte
    // payload, the event fills bytes 8 to 23; Oldest becomes 16 and the new marker fills 16 to 23,
    // right before the next event.
    b.Oldest = Advance(b.Oldest, REPLAY_EVENT_HEADER_BYTES + payload);
    int32_t marker = b.Oldest;
    PutHeader(&marker, time, REPLAY_EVENT_STARTUP);
    b.BytesUsed -= REPLAY_EVENT_HEADER_BYTES + payload;
    b.Wrapped = 1;
    return true;
}

// The replay's car of an object id: none when the object is gone or is not a player's car.
Player* FindReplayCar(int32_t id)
{
    GameObject* o = FindObjectById(id);
    if (!o || o->Type != OBJECT_TYPE_CAR_BODY || !o->Owner)
        return nullptr;
    return o->Owner;
}

// Copied to and from the recording as raw bytes, so the order and size of the fields are the event
// format: 4 for the id, 36 for three vectors and 16 for the orientation.
struct BodyState
{
    int32_t Id;
    Vector Position;
    Vector Velocity;
    Vector AngularVelocity;
    Quaternion Orientation;
};
static_assert(sizeof(BodyState) == 56);

bool BodyStateFinite(const BodyState& s)
{
    // Thirteen floats are the three vectors and the quaternion, read as one run from Position
    // onwards; a field added between them would break this.
    float f[13];
    std::memcpy(f, &s.Position, sizeof f);
    for (float v : f)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Also remembers the position written, which MovedFar measures from the next time.
void WriteBodyState(int32_t type, GameObject* body)
{
    const RigidBody& r = body->Body;
    BodyState s = {body->ObjectId, r.Position, r.Velocity, r.AngularVelocity, r.Orientation};
    body->ReplayPosition = r.Position;
    WriteReplayEvent(type, &s);
}

// Each axis is tested alone: a move of 9 on all three does not count, while 10 on one does.
bool MovedFar(const GameObject* body)
{
    const Vector& p = body->Body.Position;
    const Vector& q = body->ReplayPosition;
    return std::fabs(p.x - q.x) >= 10.0f || std::fabs(p.y - q.y) >= 10.0f ||
           std::fabs(p.z - q.z) >= 10.0f;
}

struct ControlState
{
    int32_t Id;
    int8_t Steering;
    int8_t Throttle;
    uint16_t Flags;
};
static_assert(sizeof(ControlState) == 8);

void PlayNone(const uint8_t*)
{
}

void PlayStartup(const uint8_t*)
{
    ReplayTerminated = 0;
}

// The world stops and the in-race menu offers what comes next.
void PlayTerminate(const uint8_t*)
{
    // Setting this also ends the loop in PlayReplayEvents, so nothing after the terminate event is
    // played.
    ReplayTerminated = 1;
    OpenPauseMenu(&GlobalMenuState);
    StopAllSounds();
}

void PlayControls(const uint8_t* payload)
{
    ControlState c;
    std::memcpy(&c, payload, sizeof c);
    Player* p = FindReplayCar(c.Id);
    if (!p)
        return;
    // The last entry of RemoteStateOrder names the newest state. Controls are changed in place
    // there, without taking a new slot.
    RemoteCarState& s = p->Car.RemoteStates[p->Car.RemoteStateOrder[REMOTE_CAR_STATE_COUNT - 1]];
    s.Steering = c.Steering;
    s.Throttle = c.Throttle;
    s.Flags = c.Flags;
}

// The oldest state slot becomes the newest; it keeps the controls of the one it follows.
void PlayCarState(const uint8_t* payload, uint32_t time)
{
    BodyState b;
    std::memcpy(&b, payload, sizeof b);
    Player* p = FindReplayCar(b.Id);
    if (!p || !BodyStateFinite(b))
        return;
    Car& car = p->Car;
    const RemoteCarState& current = car.RemoteStates[car.RemoteStateOrder[REMOTE_CAR_STATE_COUNT - 1]];
    int32_t slot = car.RemoteStateOrder[0];
    if (slot < 0 || slot >= REMOTE_CAR_STATE_COUNT)
        return;
    // A full copy of the newest state carries over the controls, which a position event does not
    // hold; the motion fields are then replaced.
    RemoteCarState next = current;
    next.Valid = 1;
    next.Position = b.Position;
    next.Velocity = b.Velocity;
    next.AngularVelocity = b.AngularVelocity;
    next.Orientation = b.Orientation;
    next.RaceTime = time;
    car.RemoteStates[slot] = next;
    // The order list moves down by one and the reused slot goes last: with three slots, 0 1 2
    // becomes 1 2 0. The states themselves stay where they are.
    for (int k = 0; k + 1 < REMOTE_CAR_STATE_COUNT; ++k)
        car.RemoteStateOrder[k] = car.RemoteStateOrder[k + 1];
    car.RemoteStateOrder[REMOTE_CAR_STATE_COUNT - 1] = slot;
    if (car.RemoteStateCount < REMOTE_CAR_STATE_COUNT)
        ++car.RemoteStateCount;
}

void PlayObjectState(const uint8_t* payload)
{
    BodyState b;
    std::memcpy(&b, payload, sizeof b);
    GameObject* o = FindObjectById(b.Id);
    if (!o || !BodyStateFinite(b))
        return;
    RigidBody& r = o->Body;
    r.Position = b.Position;
    r.Velocity = b.Velocity;
    r.AngularVelocity = b.AngularVelocity;
    r.Orientation = b.Orientation;
    // The matrix is derived from the orientation, so it must be rebuilt or the object would keep
    // its old rotation.
    QuaternionToMatrix(&r.Orientation, &r.Rotation);
}

void PlayCreateObject(const uint8_t* payload)
{
    // Six integers and seven floats make 24 + 28 = 52 bytes. Only the first two integers, the type
    // and the id, are used here.
    int32_t head[6];
    float pose[7];
    std::memcpy(head, payload, sizeof head);
    std::memcpy(pose, payload + sizeof head, sizeof pose);
    if (head[0] < 0 || head[0] >= OBJECT_TYPE_COUNT)
    {
        LogReplay("create event of an unknown object type refused");
        return;
    }
    for (float f : pose)
        if (!std::isfinite(f))
            return;
    Vector position = {pose[0], pose[1], pose[2]};
    Quaternion q = {pose[3], pose[4], pose[5], pose[6]};
    Matrix m;
    QuaternionToMatrix(&q, &m);
    // The counter is set to the recorded id just before the object is created, so that later
    // events can find the object by that id.
    ObjectIdCounter = head[1];
    CreateObject(&position, &m, head[0], nullptr);
}

void PlayDestroyObject(const uint8_t* payload)
{
    int32_t id;
    std::memcpy(&id, payload, sizeof id);
    if (GameObject* o = FindObjectById(id))
        FreeObject(o);
}

void PlayGotPickup(const uint8_t* payload)
{
    int32_t v[2];
    std::memcpy(v, payload, sizeof v);
    Player* p = FindReplayCar(v[0]);
    if (!p)
        return;
    // The weapon number comes from the recording, so it is checked before GiveWeapon gets it.
    if (v[1] < 0 || v[1] >= WEAPON_TYPE_COUNT)
    {
        LogReplay("pickup event of an unknown weapon refused");
        return;
    }
    GiveWeapon(p, v[1]);
}

void PlayResetCar(const uint8_t* payload)
{
    int32_t id;
    std::memcpy(&id, payload, sizeof id);
    if (Player* p = FindReplayCar(id))
        p->Controls.Flags |= CONTROL_FLIP;
}

// The pickups have no slots to put back yet: the event is read and passed over.
void PlayGeneratePickup(const uint8_t*)
{
}

typedef void (*ReplayEventHandler)(const uint8_t* payload);
// The empty entry is the car position event, whose handler also needs the event time.
// PlayReplayEvents sends that type to PlayCarState before it looks here.
const ReplayEventHandler ReplayEventHandlers[REPLAY_EVENT_TYPE_COUNT] = {
    PlayNone,      PlayStartup,       PlayTerminate, PlayControls,  nullptr,           PlayObjectState,
    PlayCreateObject, PlayDestroyObject, PlayGotPickup, PlayResetCar, PlayGeneratePickup};

// A null reason ends playback without a log line, as when the recording simply runs out.
void EndPlayback(const char* why)
{
    if (why)
        LogReplay(why);
    ReplayTerminated = 1;
    // A stream that ends without its terminate event still leaves the player a way on.
    OpenPauseMenu(&GlobalMenuState);
}
} // namespace

// Returns 1 on success and 0 when the size is under 64 or memory runs out. The old buffer is freed
// first, so a failed call leaves none.
int AllocReplayBuffer(int size)
{
    FreeReplayBuffer();
    if (size < 64)
        return 0;
    uint8_t* base = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!base)
        return 0;
    ReplayBuffer.Base = base;
    ReplayBuffer.Size = size;
    // The last 4 bytes are kept out of the ring. With size 66 the wrap is at 62, so a word
    // starting at 60 fills bytes 60 to 63 and the next one starts at 64 % 62 = 2.
    ReplayBuffer.WrapSize = size - 4;
    return 1;
}

void FreeReplayBuffer()
{
    std::free(ReplayBuffer.Base);
    ReplayBuffer = {};
    ReplayRecorderOn = 0;
    PlayRemaining = 0;
}

// Starts an empty recording with a marker at time 0. Without a buffer BytesUsed stays 0, which
// makes WriteReplayEvent refuse every event.
void StartReplayRecording()
{
    ReplayBufferRecord& b = ReplayBuffer;
    ReplayRecorderOn = 1;
    ReplayTerminated = 0;
    b.Cursor = b.Oldest = b.End = 0;
    b.BytesUsed = 0;
    b.Stopped = 0;
    b.Wrapped = 0;
    if (!b.Base)
        return;
    PutHeader(&b.Cursor, 0, REPLAY_EVENT_STARTUP);
    b.BytesUsed = REPLAY_EVENT_HEADER_BYTES;
}

// Returns 1 if the event was stored, else 0. The payload may be null only for types of size 0, as
// its bytes are then not touched.
int WriteReplayEvent(int32_t type, const void* payload)
{
    ReplayBufferRecord& b = ReplayBuffer;
    if (!b.Base || b.BytesUsed == 0 || type < 0 || type >= REPLAY_EVENT_TYPE_COUNT)
        return 0;
    if (b.Stopped && type != REPLAY_EVENT_TERMINATE)
        return 0;
    int32_t size = REPLAY_EVENT_HEADER_BYTES + ReplayEventPayloadBytes[type];
    // Drops as many old events as the new one needs: with a wrap of 1000 and 980 bytes in use, a
    // 64-byte event waits until no more than 936 are used.
    while (b.WrapSize < b.BytesUsed + size)
        if (!DropOldestEvent())
            return 0;
    PutHeader(&b.Cursor, RaceTime, type);
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    for (int32_t k = 0; k < ReplayEventPayloadBytes[type]; k += 4)
        PutWord(&b.Cursor, bytes + k);
    b.BytesUsed += size;
    return 1;
}

void StopReplayRecording()
{
    ReplayBufferRecord& b = ReplayBuffer;
    if (b.Stopped || !b.Base || b.BytesUsed == 0)
        return;
    // Stopped is set before the terminate event is written, so that only this type still gets
    // through. A second call does nothing, so the recording ends in one terminate event.
    b.Stopped = 1;
    b.End = b.Cursor;
    WriteReplayEvent(REPLAY_EVENT_TERMINATE, nullptr);
    ReplayRecorderOn = 0;
}

void RecordReplayFrame()
{
    if (!ReplayRecorderOn || !ReplayBuffer.Base)
        return;
    for (GameObject* o = ObjectList.Head; o; o = o->NextObject)
        if (o->ReplayHandler)
            o->ReplayHandler(o);
}

void RecordCarReplay(GameObject* body)
{
    Player* p = body->Owner;
    if (!p)
        return;
    // Controls are written as soon as they change, while positions are only checked every half
    // second.
    if (p->Controls.ChangedMask != 0)
    {
        ControlState c = {body->ObjectId, p->Controls.PreviousSteering, p->Controls.PreviousThrottle,
                          p->Controls.PreviousFlags};
        WriteReplayEvent(REPLAY_EVENT_UPDATE_PLAYER_CTRL, &c);
    }
    body->ReplayTimer += FrameTime;
    if (body->ReplayTimer >= 0.5f)
    {
        // The timer restarts even when the car has not moved far, so the next check is another
        // half second away.
        body->ReplayTimer = 0.0f;
        if (MovedFar(body))
            WriteBodyState(REPLAY_EVENT_UPDATE_PLAYER_POS, body);
    }
}

void RecordObjectReplay(GameObject* body)
{
    body->ReplayTimer += FrameTime;
    // An object is written every 3 seconds even at rest. After 0.2 seconds it is tested on each
    // call, since the timer restarts only when an event is written.
    if (body->ReplayTimer >= 3.0f || (body->ReplayTimer >= 0.2f && MovedFar(body)))
    {
        body->ReplayTimer = 0.0f;
        WriteBodyState(REPLAY_EVENT_UPDATE_OBJECT_POS, body);
    }
}

void RecordGotPickup(GameObject* carBody)
{
    if (!ReplayRecorderOn || !carBody->Owner)
        return;
    // HeldWeapon is read here, so the weapon must have been given to the player before this call.
    int32_t v[2] = {carBody->ObjectId, carBody->Owner->HeldWeapon};
    WriteReplayEvent(REPLAY_EVENT_GOT_PICKUP, v);
}

void RecordGeneratePickup(int32_t pickupSlot)
{
    if (ReplayRecorderOn)
        WriteReplayEvent(REPLAY_EVENT_GENERATE_PICKUP, &pickupSlot);
}

void ApplyReplayCarStates()
{
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->Type == PLAYER_TYPE_REPLAY && p->CarBody)
        {
            ApplyStoredCarState(p->CarBody);
        }
    }
}

// The oldest event is the marker, which carries the time of the last event dropped, or 0 if none
// was. No recording also gives 0.
uint32_t ReplayOldestTime()
{
    if (!ReplayBuffer.Base || ReplayBuffer.BytesUsed == 0)
        return 0;
    uint32_t time = 0;
    std::memcpy(&time, ReplayBuffer.Base + ReplayBuffer.Oldest, 4);
    return time;
}

void StartReplayPlayback()
{
    ReplayBufferRecord& b = ReplayBuffer;
    // Closing comes first because the terminate event adds to BytesUsed and may push out old
    // events, moving Oldest; both are read just below.
    StopReplayRecording();
    b.Cursor = b.Oldest;
    PlayRemaining = b.Base ? b.BytesUsed : 0;
    // Ghost players keep their type and are not driven by the recording.
    for (Player* p = ActivePlayerList; p; p = p->Next)
        if (p->Type != PLAYER_TYPE_GHOST)
            SetPlayerType(p, PLAYER_TYPE_REPLAY);
    ReplayTerminated = PlayRemaining > 0 ? 0 : 1;
    // A recording that never wrapped still holds the start of the race, so it plays from the
    // countdown.
    if (!b.Wrapped)
    {
        FreezePlayers();
        StartRaceCountdown();
    }
    else
    {
        // One second past the first kept event, so the cars are put in place at once.
        StartRaceClockAt(ReplayOldestTime() + 1000);
    }
}

// Called as the race clock moves on; each call carries out the events due by then and leaves
// Cursor at the first one still to come.
void PlayReplayEvents()
{
    ReplayBufferRecord& b = ReplayBuffer;
    while (!ReplayTerminated)
    {
        if (!b.Base || PlayRemaining < REPLAY_EVENT_HEADER_BYTES)
        {
            EndPlayback(nullptr);
            return;
        }
        uint32_t time;
        // The time is read without moving Cursor, so an event that is not yet due is looked at
        // again on the next call.
        std::memcpy(&time, b.Base + b.Cursor, 4);
        if (time > RaceTime)
            return;
        int32_t at = b.Cursor;
        int32_t type;
        GetWord(&at, &time);
        GetWord(&at, &type);
        if (type < 0 || type >= REPLAY_EVENT_TYPE_COUNT)
        {
            EndPlayback("event of an unknown type refused; playback ends");
            return;
        }
        int32_t payloadBytes = ReplayEventPayloadBytes[type];
        if (PlayRemaining < REPLAY_EVENT_HEADER_BYTES + payloadBytes)
        {
            EndPlayback("event runs past the recording; playback ends");
            return;
        }
        // Holds the largest payload, 56 bytes; a bigger entry in the size table would need a
        // bigger array.
        uint8_t payload[64];
        for (int32_t k = 0; k < payloadBytes; k += 4)
            GetWord(&at, payload + k);
        b.Cursor = at;
        PlayRemaining -= REPLAY_EVENT_HEADER_BYTES + payloadBytes;
        if (type == REPLAY_EVENT_UPDATE_PLAYER_POS)
            PlayCarState(payload, time);
        else
            ReplayEventHandlers[type](payload);
    }
}
