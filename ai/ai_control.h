// The control laws of the computer driver: the steering look-ahead with its hysteresis, racing
// steering, skid correction, keeping off the track edges, speed limits by node type, and the
// snapping of the controls before they are written.
#pragma once
#include <cstdint>

#include "maths/vector.h"

struct Car;
struct Player;
struct PlayerControls;

// 3, 20, 15, 25 and 30 mph in units a second.
constexpr float AI_SPEED_3_MPH = 268.3363f;
constexpr float AI_SPEED_15_MPH = 1341.6815f;
constexpr float AI_SPEED_20_MPH = 1788.9087f;
constexpr float AI_SPEED_25_MPH = 2236.1357f;
constexpr float AI_SPEED_30_MPH = 2683.363f;

constexpr float AI_DEAD_BAND = 50.0f;
constexpr float AI_DEAD_BAND_CAP = 100.0f;
constexpr float AI_EDGE_OFFSET = 150.0f;
constexpr float AI_DEAD_BAND_GROW = 50.0f;
constexpr float AI_DEAD_BAND_SHRINK = 300.0f;

// The wheels touching anything.
int AiWheelsInContact(const Car& car);
// The alignment of the car with its look-ahead target, in [-1, 1]; fills the look-ahead node,
// the target and the steering error. dt is the driver's tick.
float ComputeAiSteering(Player* player, float dt, Vector* toTarget, Vector* across,
                        float* steeringError);
void SteerTowardsTarget(Player* player);
// Eases off steering further into a turn the car already yaws through faster than its tyres hold.
void HoldYawWithinGrip(Player* player);
void CorrectSkid(Player* player);
void AvoidTrackEdges(Player* player);
// The throttle the current node's type allows.
void ApplyNodeSpeedLimit(Player* player);
// The fastest the car may go now to take the bends of its route ahead, braking before them;
// AI_NO_BEND_SPEED when none is near.
constexpr float AI_NO_BEND_SPEED = 1.0e9f;
float BendSpeedAhead(Player* player);
// Lifts off or brakes when the car is over that speed.
void BrakeForBends(Player* player);
// Lifts off a car driving forwards while its tyres slide sideways.
void LiftOffWhenSliding(Player* player);
// Snaps a control value to a multiple of 8 within -127 .. 127.
int8_t QuantizeControl(int32_t value);
void QuantizeControls(PlayerControls* controls);
