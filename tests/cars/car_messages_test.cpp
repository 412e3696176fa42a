// The car network messages: the wire layout, what a receiver refuses, the ring of received
// states, the car changes, and a remote car following the states of a car driven elsewhere.
#include "cars/car_messages.h"
#include "cars/remote_car_states.h"
#include "input/player_controls.h"
#include "net/net_session.h"
#include "physics/rigid_body.h"
#include "race/player_fixture.h"
#include "race/race_clock.h"
#include "scene/world_mesh.h"
#include "shell/settings.h"
#include "support/maths_checks.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Checks the car messages mostly by pushing encoded bytes through the receiving functions and
// reading what ends up in the player and car records. A state travels from a rigid body and
// controls into a message, then into bytes, and on receipt into a three-slot ring that the
// interpolation reads to steer the body. Outgoing messages are caught in NetSessionCalls, so a
// test can decode what was queued. Who may send what depends on the network ids, which the fixture
// sets up with the local machine as host and one remote player.
constexpr int32_t REMOTE_ID = 7;
constexpr int32_t HOST_ID = 1;

class CarMessagesTest : public PlayerTableTest
{
protected:
    Player* remote = nullptr;

    void SetUp() override
    {
        PlayerTableTest::SetUp();
        // The records outlive the test; a network id left on one would be found by the next.
        for (int i = 0; i < PLAYER_TABLE_SIZE; ++i)
        {
            saved.Keep(PlayerTable[i].NetworkId);
        }
        saved.Keep(NetSessionCalls);
        saved.Keep(LocalNetPlayerId);
        saved.Keep(NetHostPlayerId);
        saved.Keep(LevelBounds);
        saved.Keep(RaceTime);
        saved.Keep(FrameTime);
        saved.Keep(CurrentGame);
        NetSessionCalls = {};
        LocalNetPlayerId = HOST_ID;
        NetHostPlayerId = HOST_ID;
        // The limits run in pairs, least then greatest, for x, y and z. Positions outside them are
        // refused, so every state a test expects to be accepted has to lie within.
        LevelBounds = {-20000.0f, 20000.0f, -5000.0f, 5000.0f, -20000.0f, 20000.0f};
        RaceTime = 10000;
        remote = Create(PLAYER_TYPE_REMOTE);
        ASSERT_NE(remote, nullptr);
        // The receiver finds the car by the sender's id, so without this the remote player's own
        // messages would count as coming from an unknown sender.
        remote->NetworkId = REMOTE_ID;
    }

    static std::vector<uint8_t> StateBytes(const CarStateMessage& m)
    {
        std::vector<uint8_t> bytes(CAR_STATE_MESSAGE_SIZE);
        EncodeCarState(&m, bytes.data());
        return bytes;
    }

    // Gives a message that passes the receiver's checks as long as the position is inside the
    // level. The 100 is a w of 1.0 on the wire; left at zero, the quaternion would be unusable and
    // the receiver would keep the previous orientation instead.
    static CarStateMessage StateAt(Vector position, uint32_t ms, uint16_t flags = 0)
    {
        CarStateMessage m = {};
        m.Position = position;
        m.Orientation[3] = 100;
        m.Flags = flags;
        m.RaceTime = ms;
        return m;
    }

    // Goes through the real byte form, so the decoding and the receiver's checks are part of every
    // test that uses it.
    int Receive(const CarStateMessage& m, int32_t sender = REMOTE_ID)
    {
        std::vector<uint8_t> bytes = StateBytes(m);
        return ReceiveCarState(bytes.data(), bytes.size(), sender);
    }

    // The order array lists slots from oldest to newest, so its last entry names the newest. After
    // a reset that is slot 2, which holds no received state.
    const RemoteCarState& Newest() const
    {
        return remote->Car.RemoteStates[remote->Car.RemoteStateOrder[2]];
    }

    // The message type is a parameter so that a test can hand a receiver a well-formed message of
    // the wrong kind.
    static std::vector<uint8_t> ChangeBytes(uint16_t type, int32_t carType)
    {
        std::vector<uint8_t> bytes(CAR_CHANGE_MESSAGE_SIZE);
        EncodeCarChange(type, carType, bytes.data());
        return bytes;
    }
};

float F32At(const std::vector<uint8_t>& b, size_t at)
{
    float v;
    // Copied byte by byte because an offset such as 6 need not be aligned for a float.
    memcpy(&v, &b[at], 4);
    return v;
}

int16_t I16At(const uint8_t* b, size_t at)
{
    // The low byte comes first. The sum is an int, and the cast brings the sign back: A6 FF gives
    // 65446, which becomes -90.
    return int16_t(b[at] | (b[at + 1] << 8));
}

TEST_F(CarMessagesTest, TheSenderNarrowsEachFieldAtItsOffsetAndTheReceiverScalesItBack)
{
    RigidBody& b = remote->CarBody->Body;
    b.Position = {12.5f, -300.25f, 4000.0f};
    b.Velocity = {100.4f, -0.2f, 3000.0f};
    b.AngularVelocity = {1.2345f, -0.0009f, 32.0f};
    b.Orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    PlayerControls c = {};
    c.Steering = -90;
    c.Throttle = 127;
    // Left and right both held: the sender clears the pair.
    c.Accumulated = 0x3 | CONTROL_FIRE;
    CarStateMessage m;
    BuildCarStateMessage(&b, &c, 123456, &m);
    std::vector<uint8_t> bytes = StateBytes(m);

    EXPECT_EQ(bytes[0] | (bytes[1] << 8), NET_MSG_CAR_STATE);
    EXPECT_EQ(F32At(bytes, 6), 12.5f);
    EXPECT_EQ(F32At(bytes, 10), -300.25f);
    EXPECT_EQ(F32At(bytes, 14), 4000.0f);
    // Velocity is sent in thirds of a unit and spin in thousandths, with the fraction cut off
    // towards zero: 100.4 * 3 = 301.2 gives 301, -0.2 * 3 = -0.6 gives 0, and 1.2345 * 1000 gives
    // 1234.
    const int16_t velocity[3] = {301, 0, 9000};
    const int16_t spin[3] = {1234, 0, 32000};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(I16At(bytes.data(), 18 + 2 * i), velocity[i]) << i;
        EXPECT_EQ(I16At(bytes.data(), 24 + 2 * i), spin[i]) << i;
    }
    EXPECT_EQ(int8_t(bytes[33]), 100);
    EXPECT_EQ(int8_t(bytes[34]), -90);
    EXPECT_EQ(int8_t(bytes[35]), 127);
    EXPECT_EQ(bytes[36] | (bytes[37] << 8), CONTROL_FIRE);
    EXPECT_EQ(bytes[38] | (bytes[39] << 8) | (bytes[40] << 16) | (uint32_t(bytes[41]) << 24), 123456u);

    CarStateMessage back;
    ASSERT_EQ(DecodeCarState(bytes.data(), bytes.size(), &back), 1);
    // Encoding the decoded message again must give the same bytes, which shows that decoding loses
    // none of them.
    EXPECT_EQ(StateBytes(back), bytes);

    b.Position = {12.5f, -300.25f, 4000.0f};
    ASSERT_EQ(ReceiveCarState(bytes.data(), bytes.size(), REMOTE_ID), 1);
    const RemoteCarState& s = Newest();
    // The receiver gets back only what the wire kept: 301 / 3 = 100.333 rather than 100.4, and
    // 1234 / 1000 = 1.234.
    EXPECT_TRUE(VectorsNear(s.Velocity, {100.333f, 0.0f, 3000.0f}, 0.001f)) << s.Velocity;
    EXPECT_TRUE(VectorsNear(s.AngularVelocity, {1.234f, 0.0f, 32.0f}, 0.0001f)) << s.AngularVelocity;
    EXPECT_EQ(s.Orientation.w, 1.0f);
    EXPECT_EQ(s.Steering, -90);
    EXPECT_EQ(s.Flags, CONTROL_FIRE);
    // The sender's stamp is stored as it came, although it is far ahead of the local clock, which
    // stands at 10000.
    EXPECT_EQ(s.RaceTime, 123456u);
    EXPECT_EQ(s.Valid, 1);
    EXPECT_EQ(remote->CarStateCount, 1);
}

TEST_F(CarMessagesTest, ValuesPastTheirWireRangeSaturateInsteadOfWrapping)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        // The scales are 3, 1000 and 100. The first case still fits, as 10922 * 3 = 32766; in the
        // second, 20000 * 3 = 60000 and 1.5 * 100 = 150 stop at 32767 and 127. Infinities go to
        // the limits and NaN to 0. Converting such floats to a narrow integer without a clamp is
        // undefined in C++.
        float velocity, spin, quaternion;
        int16_t sentVelocity, sentSpin;
        int8_t sentQuaternion;
    } cases[] = {
        {10922.0f, 32.0f, 1.0f, 32766, 32000, 100},
        {20000.0f, 40.0f, 1.5f, 32767, 32767, 127},
        {-20000.0f, -40.0f, -1.5f, -32768, -32768, -128},
        {inf, -inf, inf, 32767, -32768, 127},
        {nan, nan, nan, 0, 0, 0},
    };
    for (const Case& k : cases)
    {
        RigidBody b = {};
        // Each value sits in a different component, x, y and z in turn, so a mix-up of the indices
        // would show as well.
        b.Velocity = {k.velocity, 0.0f, 0.0f};
        b.AngularVelocity = {0.0f, k.spin, 0.0f};
        b.Orientation = {0.0f, 0.0f, k.quaternion, 0.0f};
        PlayerControls c = {};
        CarStateMessage m;
        BuildCarStateMessage(&b, &c, 0, &m);
        EXPECT_EQ(m.Velocity[0], k.sentVelocity) << k.velocity;
        EXPECT_EQ(m.AngularVelocity[1], k.sentSpin) << k.spin;
        EXPECT_EQ(m.Orientation[2], k.sentQuaternion) << k.quaternion;
    }
}

TEST_F(CarMessagesTest, SendingQueuesTheOwnersStateAndClearsItsAccumulatedControls)
{
    remote->Controls.Accumulated = CONTROL_HORN;
    remote->CarBody->Body.Position = {1.0f, 2.0f, 3.0f};
    SendCarState(remote->CarBody);
    ASSERT_EQ(NetSessionCalls.QueueCount, 1);
    ASSERT_EQ(NetSessionCalls.LastSize, CAR_STATE_MESSAGE_SIZE);
    CarStateMessage m;
    ASSERT_EQ(DecodeCarState(NetSessionCalls.LastMessage, NetSessionCalls.LastSize, &m), 1);
    EXPECT_EQ(m.Flags, CONTROL_HORN);
    EXPECT_EQ(m.RaceTime, RaceTime);
    EXPECT_EQ(m.Position.z, 3.0f);
    // The accumulated presses go out once: if they stayed set after queueing, the next message
    // would report the same horn press again.
    EXPECT_EQ(remote->Controls.Accumulated, 0);
}

TEST_F(CarMessagesTest, BadCarStatesAreDroppedAndTheRingIsLeftAsItWas)
{
    Player* computer = Create(PLAYER_TYPE_COMPUTER);
    // Ids 8 and 9 belong to players that do exist, so the last two cases are refused for the kind
    // of player and not for an unknown id.
    computer->NetworkId = 8;
    Player* local = Create(PLAYER_TYPE_LOCAL);
    local->NetworkId = 9;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t sender;
    };
    // The other cases are built from this message or one like it, and it is accepted at the end,
    // so each refusal comes from the one thing its case changes.
    const std::vector<uint8_t> good = StateBytes(StateAt({0.0f, 0.0f, 0.0f}, 10000));
    std::vector<uint8_t> wrongType = good;
    wrongType[0] = NET_MSG_CHANGE_CAR;
    // The size has to match exactly; a spare byte at the end is refused just like a missing one.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    const std::vector<Case> cases = {
        {"empty", {}, REMOTE_ID},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), REMOTE_ID},
        {"one byte long", longer, REMOTE_ID},
        {"another message type", wrongType, REMOTE_ID},
        {"NaN position", StateBytes(StateAt({nan, 0.0f, 0.0f}, 10000)), REMOTE_ID},
        {"infinite position", StateBytes(StateAt({0.0f, 0.0f, -inf}, 10000)), REMOTE_ID},
        {"past the level's x", StateBytes(StateAt({20001.0f, 0.0f, 0.0f}, 10000)), REMOTE_ID},
        {"below the level", StateBytes(StateAt({0.0f, 5001.0f, 0.0f}, 10000)), REMOTE_ID},
        {"unknown sender", good, 99},
        {"sender's player is a computer car", good, 8},
        {"sender's player is a local car", good, 9},
    };
    for (const Case& k : cases)
    {
        const Car before = remote->Car;
        const Car localBefore = local->Car;
        // An empty vector may hand over a null pointer, so the size has to be judged before any
        // byte is read.
        EXPECT_EQ(ReceiveCarState(k.bytes.data(), k.bytes.size(), k.sender), 0) << k.what;
        // The whole record is compared, so a refused message may not even disturb the slot order
        // or write into a slot that is not yet counted.
        EXPECT_EQ(memcmp(&before, &remote->Car, sizeof(Car)), 0) << k.what;
        EXPECT_EQ(memcmp(&localBefore, &local->Car, sizeof(Car)), 0) << k.what;
        EXPECT_EQ(remote->CarStateCount + computer->CarStateCount + local->CarStateCount, 0) << k.what;
    }
    EXPECT_EQ(ReceiveCarState(good.data(), good.size(), REMOTE_ID), 1);
}

TEST_F(CarMessagesTest, TheRingKeepsTheNewestThreeStatesOldestFirst)
{
    // Four states go into three slots, so the first is overwritten. The count stops at 3, and the
    // x values read through the order array are 2, 3 and 4, hence k + 2 below.
    for (uint32_t i = 1; i <= 4; ++i)
    {
        ASSERT_EQ(Receive(StateAt({float(i), 0.0f, 0.0f}, 1000 * i)), 1);
        EXPECT_EQ(remote->Car.RemoteStateCount, int32_t(std::min(i, 3u)));
    }
    const Car& car = remote->Car;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(car.RemoteStates[car.RemoteStateOrder[k]].Position.x, float(k + 2)) << k;
    }
    // A reset empties the ring but does not zero it: the slots return to their natural order, are
    // marked invalid and take the body's present position.
    ResetRemoteCarStates(&remote->Car);
    EXPECT_EQ(car.RemoteStateCount, 0);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(car.RemoteStateOrder[k], k);
        EXPECT_EQ(car.RemoteStates[k].Valid, 0);
        EXPECT_TRUE(VectorsNear(car.RemoteStates[k].Position, remote->CarBody->Body.Position, 0.0f));
    }
}

TEST_F(CarMessagesTest, AZeroQuaternionKeepsThePreviousOrientationAndCatchUpBitsAreDropped)
{
    CarStateMessage turned = StateAt({0.0f, 0.0f, 0.0f}, 10000);
    // 60 and 80 stand for 0.6 and 0.8, which is already a unit quaternion (0.36 + 0.64 = 1), so
    // normalising would not change the expected y.
    turned.Orientation[1] = 60;
    turned.Orientation[3] = 80;
    ASSERT_EQ(Receive(turned), 1);
    const Quaternion before = Newest().Orientation;
    EXPECT_NEAR(before.y, 0.6f, 1e-6f);

    CarStateMessage zero = StateAt({0.0f, 0.0f, 0.0f}, 10100, CONTROL_CATCHUP_MASK | CONTROL_FIRE);
    // StateAt fills in a w of 100, so it has to be cleared to get the all-zero quaternion.
    zero.Orientation[3] = 0;
    ASSERT_EQ(Receive(zero), 1);
    EXPECT_EQ(Newest().RaceTime, 10100u);
    // Only the orientation falls back to the previous state; the message itself is accepted, with
    // its own time and its remaining flags.
    EXPECT_EQ(memcmp(&Newest().Orientation, &before, sizeof(Quaternion)), 0) << Newest().Orientation;
    EXPECT_EQ(Newest().Flags, CONTROL_FIRE);
}

TEST_F(CarMessagesTest, FlipAndRepositionPressesAreTakenAtMostOncePerInterval)
{
    // Each step: the race clock, the flags the peer sends, the flags kept.
    struct Step
    {
        // This value sets both the local clock and the stamp in the message, so the two agree at
        // every step.
        uint32_t ms;
        // The interval counts from the press that was taken, not from the last message that held
        // it. Reposition is taken at 10000, still refused at 10640 and taken again at 11000. Flip
        // is taken at 10480 and held until 11000; after its release it is refused at 11400, 920 ms
        // after the press, and taken at 11480, 1000 ms after it. The two flags are timed apart, so
        // flip passes at 10480 while reposition is dropped.
        uint16_t sent, kept;
    } steps[] = {
        {10000, CONTROL_REPOSITION, CONTROL_REPOSITION}, // first press
        {10160, CONTROL_REPOSITION, CONTROL_REPOSITION}, // still held: one press
        {10320, 0, 0},
        {10480, CONTROL_REPOSITION | CONTROL_FLIP, CONTROL_FLIP}, // a new press too soon
        {10640, CONTROL_REPOSITION | CONTROL_FLIP, CONTROL_FLIP},
        {11000, CONTROL_REPOSITION | CONTROL_FLIP, CONTROL_REPOSITION | CONTROL_FLIP},
        {11160, 0, 0},
        {11400, CONTROL_FLIP, 0},
        {11480, CONTROL_FLIP, CONTROL_FLIP},
    };
    for (const Step& s : steps)
    {
        RaceTime = s.ms;
        ASSERT_EQ(Receive(StateAt({0.0f, 0.0f, 0.0f}, s.ms, s.sent)), 1);
        EXPECT_EQ(Newest().Flags, s.kept) << s.ms;
    }
}

TEST_F(CarMessagesTest, ACarChangeTakesOnlyBuiltInTypesForTheSendersOwnRemoteCar)
{
    Player* local = Create(PLAYER_TYPE_LOCAL);
    local->NetworkId = 9;
    // A place away from the origin, so that the check after the accepted change can tell a car
    // that kept its position from one that was put back to zero.
    remote->CarBody->Body.Position = {500.0f, -20.0f, 700.0f};
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t sender;
    };
    std::vector<uint8_t> shortChange = ChangeBytes(NET_MSG_CHANGE_CAR, 1);
    shortChange.pop_back();
    // Type 3 is refused while type 2 is accepted further down, so the number of loaded cars is a
    // limit as well as the number of built-in ones. An all-cars message is no substitute for a
    // single change, even with a valid type.
    const std::vector<Case> bad = {
        {"one byte short", shortChange, REMOTE_ID},
        {"all-cars type", ChangeBytes(NET_MSG_CHANGE_ALL_CARS, 1), REMOTE_ID},
        {"negative car type", ChangeBytes(NET_MSG_CHANGE_CAR, -1), REMOTE_ID},
        {"past the loaded table", ChangeBytes(NET_MSG_CHANGE_CAR, 3), REMOTE_ID},
        {"past the built-in cars", ChangeBytes(NET_MSG_CHANGE_CAR, BUILT_IN_CAR_TYPE_COUNT), REMOTE_ID},
        {"unknown sender", ChangeBytes(NET_MSG_CHANGE_CAR, 1), 99},
        {"sender's player is local", ChangeBytes(NET_MSG_CHANGE_CAR, 1), 9},
    };
    for (const Case& k : bad)
    {
        EXPECT_EQ(ReceiveCarChange(k.bytes.data(), k.bytes.size(), k.sender), 0) << k.what;
        // Both cars are checked after every bad message, because a wrong lookup of the sender
        // could change the other player's car.
        EXPECT_EQ(remote->Car.Type, 0) << k.what;
        EXPECT_EQ(local->Car.Type, 0) << k.what;
    }
    std::vector<uint8_t> good = ChangeBytes(NET_MSG_CHANGE_CAR, 2);
    ASSERT_EQ(ReceiveCarChange(good.data(), good.size(), REMOTE_ID), 1);
    EXPECT_EQ(remote->Car.Type, 2);
    EXPECT_TRUE(VectorsNear(remote->CarBody->Body.Position, {500.0f, -20.0f, 700.0f}, 0.0f));
    EXPECT_EQ(local->Car.Type, 0);
}

TEST_F(CarMessagesTest, OnlyTheHostChangesEveryHumanCarAndComputerCarsKeepTheirs)
{
    Player* local = Create(PLAYER_TYPE_LOCAL);
    Player* computer = Create(PLAYER_TYPE_COMPUTER);

    // With an id other than the host's, this machine is a client: its own attempt is neither
    // queued nor applied locally.
    LocalNetPlayerId = 5;
    ChangeAllCars(1);
    EXPECT_EQ(NetSessionCalls.QueueCount, 0);
    EXPECT_EQ(local->Car.Type, 0);
    std::vector<uint8_t> fromClient = ChangeBytes(NET_MSG_CHANGE_ALL_CARS, 1);
    // The message is well formed and its sender is a known player, but the sender is not the host,
    // and that alone is enough to refuse it.
    EXPECT_EQ(ReceiveAllCarsChange(fromClient.data(), fromClient.size(), REMOTE_ID), 0);
    EXPECT_EQ(remote->Car.Type, 0);
    std::vector<uint8_t> notBuiltIn = ChangeBytes(NET_MSG_CHANGE_ALL_CARS, 40);
    EXPECT_EQ(ReceiveAllCarsChange(notBuiltIn.data(), notBuiltIn.size(), HOST_ID), 0);

    std::vector<uint8_t> fromHost = ChangeBytes(NET_MSG_CHANGE_ALL_CARS, 1);
    // The local machine is still a client here. One message from the host changes its own car and
    // the remote one, and passes over the computer car.
    ASSERT_EQ(ReceiveAllCarsChange(fromHost.data(), fromHost.size(), HOST_ID), 1);
    EXPECT_EQ(local->Car.Type, 1);
    EXPECT_EQ(remote->Car.Type, 1);
    EXPECT_EQ(computer->Car.Type, 0);

    LocalNetPlayerId = HOST_ID;
    // As host, the same call both queues the message and changes the cars on this machine, so the
    // host does not depend on receiving its own message.
    ChangeAllCars(2);
    ASSERT_EQ(NetSessionCalls.QueueCount, 1);
    int32_t sent = -1;
    ASSERT_EQ(DecodeCarChange(NetSessionCalls.LastMessage, NetSessionCalls.LastSize,
                              NET_MSG_CHANGE_ALL_CARS, &sent),
              1);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(local->Car.Type, 2);
    EXPECT_EQ(remote->Car.Type, 2);
    EXPECT_EQ(computer->Car.Type, 0);

    // A change of one's own car goes out under the single-car type and needs no host rights on the
    // receiving side.
    SendCarChange(1);
    ASSERT_EQ(NetSessionCalls.QueueCount, 2);
    ASSERT_EQ(DecodeCarChange(NetSessionCalls.LastMessage, NetSessionCalls.LastSize, NET_MSG_CHANGE_CAR,
                              &sent),
              1);
    EXPECT_EQ(sent, 1);
    // A negative type is stopped before it is queued, so the count stays at 2.
    SendCarChange(-1);
    EXPECT_EQ(NetSessionCalls.QueueCount, 2);
}

// The path of a car driven on another machine: a circle of radius 3000 at 1500 units a second.
Vector PathAt(float t, Vector* velocity)
{
    // The speed is r * w = 3000 * 0.5 = 1500. The velocity is the exact derivative of the
    // position, so a sender built from both is consistent with itself.
    const float r = 3000.0f, w = 0.5f;
    *velocity = {-r * w * std::sin(w * t), 0.0f, r * w * std::cos(w * t)};
    return {r * std::cos(w * t), 0.0f, r * std::sin(w * t)};
}

TEST_F(CarMessagesTest, ARemoteCarFedRecordedStatesFollowsTheDrivenPath)
{
    FrameTime = 0.008f;
    RigidBody& b = remote->CarBody->Body;
    Vector v;
    // The body starts on the path, so the worst distance measures how well it follows and not how
    // long it takes to catch up.
    b.Position = PathAt(0.0f, &v);
    const uint32_t start = RaceTime;
    float worst = 0.0f;
    // Six states a second, as the sender's batch goes out.
    for (int step = 0; step <= 1250; ++step)
    {
        const float t = step * FrameTime;
        // Whole milliseconds are counted from the step number, matching the 0.008 s frame without
        // adding up rounding errors.
        RaceTime = start + uint32_t(step * 8);
        // 21 steps of 8 ms make 168 ms between states, close to six a second, and the 1250 steps
        // cover ten seconds.
        if (step % 21 == 0)
        {
            CarStateMessage m = StateAt(PathAt(t, &v), RaceTime);
            RigidBody sender = {};
            sender.Position = m.Position;
            sender.Velocity = v;
            sender.Orientation = {0.0f, 0.0f, 0.0f, 1.0f};
            PlayerControls c = {};
            // The message is built afresh by the sender's own code, so the velocity carries the
            // rounding to thirds that a real one would have.
            BuildCarStateMessage(&sender, &c, RaceTime, &m);
            ASSERT_EQ(Receive(m), 1);
        }
        // The interpolation corrects the body first and the physics step then moves it on by one
        // frame, which is why the result is compared with the path at t + FrameTime.
        InterpolateRemoteCar(remote->CarBody);
        UpdateBody(&b, FrameTime);
        Vector truth = PathAt(t + FrameTime, &v);
        worst = std::max(worst, std::sqrt(DotProduct(SubtractVectors(b.Position, truth),
                                                      SubtractVectors(b.Position, truth))));
    }
    // Going on the velocities alone, the car leaves the curve by about 10 units a state and
    // by several hundred over the ten seconds; the blend keeps it within about 50.
    EXPECT_LT(worst, 80.0f);
    // The mark is 0 after a blend and 1 after a snap, so the run must end while blending.
    EXPECT_EQ(remote->Car.RemoteInterpolationStarted, 0);
}

TEST_F(CarMessagesTest, AFreshCarKeepsItsPlaceUntilItsHistoryFailsAndThenTakesStatesWhole)
{
    FrameTime = 0.008f;
    RigidBody& b = remote->CarBody->Body;
    b.Position = {0.0f, 0.0f, 0.0f};
    // A single state is not enough history to blend or snap, so the body stays at the origin
    // although the state lies 1000 units away. The interpolation still clears the valid mark that
    // receiving had set.
    ASSERT_EQ(Receive(StateAt({1000.0f, 0.0f, 0.0f}, RaceTime)), 1);
    InterpolateRemoteCar(remote->CarBody);
    EXPECT_EQ(b.Position.x, 0.0f);
    EXPECT_EQ(Newest().Valid, 0);

    // A gap of a second between the states: the history fails and the car snaps to the newest.
    ASSERT_EQ(Receive(StateAt({1100.0f, 0.0f, 0.0f}, RaceTime + 1000)), 1);
    ASSERT_EQ(Receive(StateAt({1200.0f, 0.0f, 0.0f}, RaceTime + 2000)), 1);
    // The clock moves up to the stamp of the newest state. The next two messages reuse this time,
    // so they share it with the state the car snaps to.
    RaceTime += 2000;
    InterpolateRemoteCar(remote->CarBody);
    EXPECT_EQ(b.Position.x, 1200.0f);
    // The snap discards the older history and starts again from the newest state alone.
    EXPECT_EQ(remote->Car.RemoteStateCount, 1);
    EXPECT_EQ(remote->Car.RemoteInterpolationStarted, 1);

    // Two states within the same millisecond: the position blends, the orientation is kept.
    b.Orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    CarStateMessage turned = StateAt({1200.0f, 0.0f, 0.0f}, RaceTime);
    turned.Orientation[1] = 100;
    // With w cleared, the message asks for half a turn about y. A body that took it over would
    // lose its w of 1.
    turned.Orientation[3] = 0;
    ASSERT_EQ(Receive(turned), 1);
    // The second copy brings the count from 1 to 3, a full ring in which all stamps are equal. The
    // time between states is then zero, and a rate worked out by dividing by it would not be
    // finite.
    ASSERT_EQ(Receive(turned), 1);
    InterpolateRemoteCar(remote->CarBody);
    EXPECT_EQ(remote->Car.RemoteInterpolationStarted, 0);
    EXPECT_TRUE(std::isfinite(b.Orientation.y));
    EXPECT_EQ(b.Orientation.w, 1.0f);
}
} // namespace
