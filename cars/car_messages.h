// The car network messages: each machine sends the state of its own cars, and the states
// received for a remote car go into a three-slot ring the car's step blends it towards.
#pragma once
#include <cstddef>
#include <cstdint>

#include "maths/vector.h"

struct GameObject;
struct PlayerControls;
struct RigidBody;

enum NetCarMessageType : uint16_t
{
    NET_MSG_CAR_STATE = 1,
    NET_MSG_CHANGE_CAR = 2,
    NET_MSG_CHANGE_ALL_CARS = 3,
};

constexpr size_t CAR_STATE_MESSAGE_SIZE = 42;
constexpr size_t CAR_CHANGE_MESSAGE_SIZE = 10;
// Scales of the fields narrowed on the wire.
constexpr float CAR_STATE_VELOCITY_SCALE = 3.0f;
constexpr float CAR_STATE_SPIN_SCALE = 1000.0f;
constexpr float CAR_STATE_QUATERNION_SCALE = 100.0f;
// A flip or reposition request of a remote car is taken at most this often.
constexpr uint32_t REMOTE_CAR_ACTION_INTERVAL_MS = 1000;

// The payload of a car state as it stands on the wire.
struct CarStateMessage
{
    Vector Position;
    int16_t Velocity[3];
    int16_t AngularVelocity[3];
    int8_t Orientation[4]; // x, y, z, w
    int8_t Steering;
    int8_t Throttle;
    uint16_t Flags;
    uint32_t RaceTime; // ms
};

// The car state of a body as it is sent: every narrowed field saturates at its range.
void BuildCarStateMessage(const RigidBody* body, const PlayerControls* controls, uint32_t raceTime,
                          CarStateMessage* out);
void EncodeCarState(const CarStateMessage* m, uint8_t bytes[CAR_STATE_MESSAGE_SIZE]);
// 1 when the bytes are a whole car state with a finite position.
int DecodeCarState(const uint8_t* bytes, size_t size, CarStateMessage* out);
void EncodeCarChange(uint16_t type, int32_t carType, uint8_t bytes[CAR_CHANGE_MESSAGE_SIZE]);
// 1 when the bytes are a whole car change of the type.
int DecodeCarChange(const uint8_t* bytes, size_t size, uint16_t type, int32_t* carType);

// The network handler of a local or computer car body: queues the car's state.
void SendCarState(GameObject* body);
// Stores a received car state in the sender's remote car; 1 when it was taken.
int ReceiveCarState(const uint8_t* message, size_t size, int32_t senderId);
// Tells the session that the local player's car is now of carType.
void SendCarChange(int32_t carType);
// The sender's remote car becomes of the received type where it stands; 1 when it was taken.
int ReceiveCarChange(const uint8_t* message, size_t size, int32_t senderId);
// On the host: tells the session that every human player's car is now of carType and changes
// them where they stand.
void ChangeAllCars(int32_t carType);
// Every human player's car becomes of the host's received type; 1 when it was taken.
int ReceiveAllCarsChange(const uint8_t* message, size_t size, int32_t senderId);
