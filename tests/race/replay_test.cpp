#include "race/replay.h"

#include "cars/car.h"
#include "frontend/menu_globals.h"
#include "input/player_controls.h"
#include "maths/quaternion.h"
#include "objects/objects.h"
#include "objects/weapons.h"
#include "physics/force_fields.h"
#include "physics/object_control.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "player_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class ReplayTest : public PlayerTableTest
{
protected:
    Player* car = nullptr;

    void SetUp() override
    {
        PlayerTableTest::SetUp();
        saved.Keep(ReplayBuffer);
        saved.Keep(ReplayTerminated);
        saved.Keep(ReplayRecorderOn);
        saved.Keep(WatchingReplay);
        KeepMenuGlobals(saved);
        InitMenuState(&GlobalMenuState);
        saved.Keep(RaceTime);
        saved.Keep(FrameTime);
        saved.Then([] { FreeReplayBuffer(); });
        ReplayBuffer = {};
        car = Create();
        ASSERT_NE(car, nullptr);
        RaceTime = 0;
        FrameTime = 0.008f;
    }

    int32_t CarId() const
    {
        return car->CarBody->ObjectId;
    }

    const RemoteCarState& Newest() const
    {
        return car->Car.RemoteStates[car->Car.RemoteStateOrder[REMOTE_CAR_STATE_COUNT - 1]];
    }

    void WriteSteering(uint32_t time, int8_t steering)
    {
        RaceTime = time;
        uint8_t payload[8];
        int32_t id = CarId();
        std::memcpy(payload, &id, 4);
        payload[4] = static_cast<uint8_t>(steering);
        payload[5] = 0;
        payload[6] = payload[7] = 0;
        ASSERT_EQ(WriteReplayEvent(REPLAY_EVENT_UPDATE_PLAYER_CTRL, payload), 1);
    }

    void WriteCarState(uint32_t time, Vector position, Quaternion orientation)
    {
        RaceTime = time;
        uint8_t payload[56];
        int32_t id = CarId();
        const Vector velocity = {1, 2, 3};
        const Vector spin = {0.5f, 0, 0};
        std::memcpy(payload, &id, 4);
        std::memcpy(payload + 4, &position, 12);
        std::memcpy(payload + 16, &velocity, 12);
        std::memcpy(payload + 28, &spin, 12);
        std::memcpy(payload + 40, &orientation, 16);
        ASSERT_EQ(WriteReplayEvent(REPLAY_EVENT_UPDATE_PLAYER_POS, payload), 1);
    }

    // Plays up to each time in turn and notes the steering the car's newest state holds.
    std::vector<int> SteeringAt(const std::vector<uint32_t>& times)
    {
        std::vector<int> seen;
        for (uint32_t t : times)
        {
            RaceTime = t;
            PlayReplayEvents();
            seen.push_back(Newest().Steering);
        }
        return seen;
    }
};

// A car recorded while it drives is fed back through its remote-state slots at the recorded
// times, and playback stops at the end without reading further.
TEST_F(ReplayTest, ARecordedCarComesBackThroughItsStateSlots)
{
    ASSERT_EQ(AllocReplayBuffer(REPLAY_BUFFER_SIZE), 1);
    StartReplayRecording();
    GameObject* body = car->CarBody;
    struct Step
    {
        float x;        // body position at the step
        int8_t steer;   // the control used in the step
    };
    // 63 steps of 8 ms reach the half-second check once (0.504 s).
    std::vector<Step> steps;
    for (int k = 0; k < 200; ++k)
        steps.push_back({k < 150 ? 5.0f : 400.0f + k, static_cast<int8_t>(k < 50 ? 0 : 30)});
    for (size_t k = 0; k < steps.size(); ++k)
    {
        RaceTime = static_cast<uint32_t>(8 * k);
        body->Body.Position = {steps[k].x, 0, 0};
        body->Body.Velocity = {1, 2, 3};
        body->Body.Orientation = {0, 0, 0, 1};
        car->Controls.ChangedMask = (k == 50) ? 1u : 0u;
        car->Controls.PreviousSteering = steps[k].steer;
        RecordReplayFrame();
    }
    StopReplayRecording();
    EXPECT_EQ(ReplayRecorderOn, 0);

    car->Car.RemoteStateCount = 0;
    for (int k = 0; k < REMOTE_CAR_STATE_COUNT; ++k)
        car->Car.RemoteStates[k] = {};
    StartReplayPlayback();
    EXPECT_EQ(car->Type, PLAYER_TYPE_REPLAY);
    EXPECT_EQ(ReplayTerminated, 0);

    // The half-second checks come at steps 62 (a body starts with no remembered position: an
    // event at x 5), 125 (still at 5: none) and 188, when it stands at 588.
    RaceTime = 399;
    PlayReplayEvents();
    EXPECT_EQ(Newest().Steering, 0);
    RaceTime = 400;
    PlayReplayEvents();
    EXPECT_EQ(Newest().Steering, 30);
    EXPECT_EQ(car->Car.RemoteStateCount, 0);
    RaceTime = 500;
    PlayReplayEvents();
    ASSERT_EQ(car->Car.RemoteStateCount, 1);
    EXPECT_FLOAT_EQ(Newest().Position.x, 5.0f);
    EXPECT_EQ(Newest().RaceTime, 8u * 62);
    RaceTime = 100000;
    PlayReplayEvents();
    ASSERT_EQ(car->Car.RemoteStateCount, 2);
    EXPECT_EQ(Newest().Valid, 1);
    EXPECT_FLOAT_EQ(Newest().Position.x, 588.0f);
    EXPECT_FLOAT_EQ(Newest().Velocity.z, 3.0f);
    EXPECT_EQ(Newest().RaceTime, 8u * 188);
    EXPECT_EQ(Newest().Steering, 30);
    EXPECT_EQ(ReplayTerminated, 1);
    EXPECT_EQ(GlobalMenuState.NextPage, &PausePage) << "the end of the replay opens the menu";

    int32_t cursor = ReplayBuffer.Cursor;
    PlayReplayEvents();
    EXPECT_EQ(ReplayBuffer.Cursor, cursor);
}

// A played state stands the car where it was recorded, in the step it was recorded for and only
// then: a body's own quaternion is taken bit for bit (normalised once more it can come out an ulp
// apart, which a pack of cars grows into a drift), one that is not of unit length is normalised.
TEST_F(ReplayTest, APlayedCarStateStandsTheCarWhereItWasRecordedOnce)
{
    Quaternion own = {2.0f / 70.0f, 0.3f, -0.2f, 1.0f};
    NormaliseRemoteQuaternion(&own);
    Quaternion again = own;
    NormaliseRemoteQuaternion(&again);
    ASSERT_NE(std::memcmp(&again, &own, sizeof own), 0) << "the fixture needs an ulp-apart quaternion";
    struct Case
    {
        const char* name;
        Quaternion recorded;
        Quaternion taken;
    };
    const Case cases[] = {
        {"a body's own quaternion", own, own},
        {"a quaternion of length 2", {0, 0, 0, 2}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AllocReplayBuffer(4096), 1);
        StartReplayRecording();
        WriteCarState(100, {10, 20, 30}, c.recorded);
        StopReplayRecording();
        StartReplayPlayback();
        RigidBody& b = car->CarBody->Body;
        RaceTime = 100;
        PlayReplayEvents();
        ApplyReplayCarStates();
        EXPECT_EQ(b.Position.x, 10.0f);
        EXPECT_EQ(b.Velocity.z, 3.0f);
        EXPECT_EQ(b.AngularVelocity.x, 0.5f);
        EXPECT_EQ(std::memcmp(&b.Orientation, &c.taken, sizeof c.taken), 0);
        Matrix m;
        QuaternionToMatrix(&c.taken, &m);
        EXPECT_EQ(std::memcmp(&b.Rotation, &m, sizeof m), 0) << "the matrix follows the quaternion";
        // Put back after it, the car is not sent back to the state it has used.
        const Vector elsewhere = {500, 0, 0};
        const Matrix upright = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        PlaceCar(&car->Car, &elsewhere, &upright);
        RaceTime = 108;
        PlayReplayEvents();
        ApplyReplayCarStates();
        EXPECT_EQ(b.Position.x, 500.0f);
    }
}

// A car being turned over when its state comes takes it in that step, as the recorder took it,
// not when its own handler is back: that would throw it back to where it was half a second before.
TEST_F(ReplayTest, ACarBeingTurnedOverTakesItsRecordedStateInItsStep)
{
    saved.Keep(TicksPerSecond);
    saved.Keep(FrameTicks);
    saved.Keep(StepRemainderTicks);
    saved.Keep(PhysicsStepCount);
    saved.Keep(GravityDirection);
    saved.Keep(CountdownTime);
    ASSERT_EQ(AllocReplayBuffer(4096), 1);
    StartReplayRecording();
    WriteCarState(0, {10, 20, 30}, {0, 0, 0, 1});
    StopReplayRecording();
    StartReplayPlayback();
    car->CarBody->AiHandler = CarRepositionAi;
    TicksPerSecond = 1000;
    FrameTicks = 8;
    StepRemainderTicks = 0;
    RaceTime = 0;
    RunReplaySteps();
    ASSERT_EQ(PhysicsStepCount, 1u);
    const Vector& at = car->CarBody->Body.Position;
    EXPECT_NEAR(at.x, 10.0f, 1.0f);
    EXPECT_NEAR(at.z, 30.0f, 1.0f);
}

// Put back on the track, a replay car drives on with the controls it holds until the next
// recorded change, as the recorded car did; a car set up in a record an earlier car used starts
// with none.
TEST_F(ReplayTest, APutBackReplayCarDrivesOnWithTheControlsItHolds)
{
    ASSERT_EQ(AllocReplayBuffer(4096), 1);
    StartReplayRecording();
    WriteSteering(50, 30);
    StopReplayRecording();
    StartReplayPlayback();
    RaceTime = 50;
    PlayReplayEvents();
    const Vector elsewhere = {500, 0, 0};
    const Matrix upright = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    PlaceCar(&car->Car, &elsewhere, &upright);
    ReadReplayControls(car);
    EXPECT_EQ(car->Controls.Steering, 30);

    Player* used = car;
    RemovePlayer(car);
    car = Create();
    ASSERT_EQ(car, used) << "the fixture needs the record used again";
    EXPECT_EQ(Newest().Steering, 0);
}

// A small ring keeps the newest events: the oldest go one at a time, the recording still starts
// with a marker carrying the time of the event dropped last, and playback starts there. The ring
// of 102 bytes wraps at 98, so fields land 2 bytes before the wrap and continue at the base.
TEST_F(ReplayTest, AFullRingDropsItsOldestEventsAndPlaysTheRest)
{
    struct Case
    {
        int size;
        int events;
        int32_t wrapped;
        uint32_t oldestTime;
        std::vector<int> steering; // seen at 70, 80, 115 and 1000 ms
    };
    const Case cases[] = {
        {REPLAY_BUFFER_SIZE, 12, 0, 0, {7, 8, 11, 12}},
        {102, 5, 0, 0, {5, 5, 5, 5}},
        {102, 12, 1, 70, {-1, 8, 11, 12}},
        {100, 12, 1, 70, {-1, 8, 11, 12}},
        {64, 12, 1, 100, {-1, -1, 11, 12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.events);
        ASSERT_EQ(AllocReplayBuffer(c.size), 1);
        StartReplayRecording();
        for (int i = 1; i <= c.events; ++i)
            WriteSteering(static_cast<uint32_t>(10 * i), static_cast<int8_t>(i));
        StopReplayRecording();
        EXPECT_EQ(ReplayBuffer.Wrapped, c.wrapped);
        EXPECT_EQ(ReplayOldestTime(), c.oldestTime);
        EXPECT_LE(ReplayBuffer.BytesUsed, ReplayBuffer.WrapSize);

        car->Car.RemoteStates[car->Car.RemoteStateOrder[REMOTE_CAR_STATE_COUNT - 1]].Steering = -1;
        StartReplayPlayback();
        EXPECT_EQ(SteeringAt({70, 80, 115, 1000}), c.steering);
        EXPECT_EQ(ReplayTerminated, 1);
    }
}

// Events that name a type outside their tables are refused; an unknown event type ends the
// playback there, since nothing after it can be framed.
TEST_F(ReplayTest, EventsOutsideTheirTablesAreRefused)
{
    ASSERT_EQ(AllocReplayBuffer(4096), 1);
    StartReplayRecording();
    EXPECT_EQ(WriteReplayEvent(REPLAY_EVENT_TYPE_COUNT, nullptr), 0);
    EXPECT_EQ(WriteReplayEvent(-1, nullptr), 0);

    int32_t create[13] = {OBJECT_TYPE_COUNT, 777, 0, 0, 0, 0};
    float pose[7] = {1, 2, 3, 0, 0, 0, 1};
    std::memcpy(create + 6, pose, sizeof pose);
    EXPECT_EQ(WriteReplayEvent(REPLAY_EVENT_CREATE_OBJECT, create), 1);
    int32_t pickup[2] = {CarId(), WEAPON_TYPE_COUNT};
    EXPECT_EQ(WriteReplayEvent(REPLAY_EVENT_GOT_PICKUP, pickup), 1);
    WriteSteering(0, 9);
    int32_t badTypeAt = ReplayBuffer.Cursor;
    WriteSteering(0, 10);
    WriteSteering(0, 11);
    StopReplayRecording();
    int32_t unknown = 99;
    std::memcpy(ReplayBuffer.Base + badTypeAt + 4, &unknown, 4);

    int32_t objects = ObjectCount;
    int32_t weapon = car->HeldWeapon;
    StartReplayPlayback();
    RaceTime = 1000;
    PlayReplayEvents();
    EXPECT_EQ(ObjectCount, objects);
    EXPECT_EQ(FindObjectById(777), nullptr);
    EXPECT_EQ(car->HeldWeapon, weapon);
    EXPECT_EQ(Newest().Steering, 9);
    EXPECT_EQ(ReplayTerminated, 1);
}

// With no buffer nothing is recorded and playback ends at once.
TEST_F(ReplayTest, NoBufferRecordsAndPlaysNothing)
{
    EXPECT_EQ(AllocReplayBuffer(10), 0);
    StartReplayRecording();
    EXPECT_EQ(WriteReplayEvent(REPLAY_EVENT_NONE, nullptr), 0);
    RecordReplayFrame();
    StopReplayRecording();
    StartReplayPlayback();
    PlayReplayEvents();
    EXPECT_EQ(ReplayTerminated, 1);
}
} // namespace
