// The car record embedded in every player.
#pragma once
#include <cstdint>

#include "maths/matrix.h"
#include "maths/quaternion.h"
#include "maths/vector.h"

struct GameObject;
struct Player;

constexpr int CAR_WHEEL_COUNT = 4;
constexpr int REMOTE_CAR_STATE_COUNT = 3;
// The car that drives either way up.
constexpr int32_t REVERSIBLE_CAR_TYPE = 22;

// Only the fields the controls read and write yet.
enum WheelFlags : uint32_t
{
    WHEEL_PRESENT = 0x1,
    WHEEL_CONTACT_FLOOR = 0x100,
    WHEEL_CONTACT_WALL = 0x200,
    WHEEL_CONTACT_SIDE = 0x400,
};
constexpr uint32_t WHEEL_IN_CONTACT = WHEEL_CONTACT_FLOOR | WHEEL_CONTACT_WALL | WHEEL_CONTACT_SIDE;

struct Wheel
{
    uint32_t Flags;
    Vector Centre; // world position
    float StaticFriction;
    float KineticFriction;
    float BaseStaticFriction;
    float BaseKineticFriction;
};

// A car state received from the network or the replay.
struct RemoteCarState
{
    int32_t Valid;
    Vector Position;
    Vector Velocity;
    Vector AngularVelocity;
    Quaternion Orientation;
    int8_t Steering;
    int8_t Throttle;
    uint16_t Flags;
    uint32_t RaceTime;
};

enum CarDrawMode
{
    CAR_DRAW_NONE = 0,
    CAR_DRAW_NORMAL = 1,
    CAR_DRAW_TRANSLUCENT = 2,
};

// Only the fields the controls and the player table read and write yet.
struct Car
{
    int32_t Type;
    int32_t DrawMode; // CarDrawMode
    // Set by the car drawing, cleared by the race frame before each frame's views.
    int32_t Drawn;
    float Steering; // -1 full left .. 1
    float PreviousSteering;
    float SteerRate;
    float EngineVoltage; // -1 .. 1, positive forward
    float EngineRate;
    float TopSpeed;
    float BaseTopSpeed;
    GameObject* Body;
    Wheel Wheels[CAR_WHEEL_COUNT];
    float ZappedTimer;
    float RepositionTimer;
    int32_t FloorContacts;
    int32_t RemoteStateCount;
    RemoteCarState RemoteStates[REMOTE_CAR_STATE_COUNT];
    int32_t RemoteStateOrder[REMOTE_CAR_STATE_COUNT]; // slots oldest .. newest
    int32_t Repositioning;
    int32_t RepositionKeepShift;
    int32_t RepositionWaitForRest;
    int32_t Flipping;
    float FlipTimer;
};

// For the reversible car: swaps the sign of the wheel ratios once the car has turned over.
void FlipWheelRatiosIfInverted(Car* car);
// Starts putting the player's car back on the track.
void StartCarReposition(Player* player);
// Ends the homing-weapon target tracking of the player.
void StopTargetTracking(Player* player);
// Clears a car before its first set-up.
void InitCar(Car* car);
// Frees the player's car models and the body's working collision.
void FreeCar(Player* player);
// The start pose of a grid slot on the current level.
void GetStartGridPosition(int32_t slot, Vector* position, Matrix* orientation);
// Turns car type carType of the car-info table into the player's car.
void SetupCar(Player* player, int32_t carType);
// Puts the car's body at the pose, at rest.
void PlaceCar(Car* car, const Vector* position, const Matrix* orientation);
// Lays the aerial straight up from its base, still.
void ResetAerial(Car* car);

// Not yet built: the calls of StartCarReposition and StopTargetTracking are recorded, so their
// callers can be tested until they exist.
struct CarCallRecord
{
    int32_t RepositionCount;
    Player* RepositionPlayer;
    int32_t StopTrackingCount;
    Player* StopTrackingPlayer;
};
extern CarCallRecord CarCalls;
