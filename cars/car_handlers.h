// The car body's per-frame update handlers, one for each kind of player, and the car and player
// state they keep running between the physics steps: timers, effects, the start boost, the
// pickup spin and the homing-weapon target lock.
#pragma once
#include <cstdint>

struct Car;
struct GameObject;
struct Player;

void LocalCarUpdate(GameObject* body);
void RemoteCarUpdate(GameObject* body);
void ComputerCarUpdate(GameObject* body);
void GhostCarUpdate(GameObject* body);
void ReplayCarUpdate(GameObject* body);

// 5 mph in units a second: what a well-timed start adds.
constexpr float START_BOOST_SPEED = 89.445435f * 5.0f;
// Countdown ms left at a throttle press that earns the boost, both ends excluded.
constexpr uint32_t START_BOOST_EARLIEST_MS = 900;
constexpr uint32_t START_BOOST_LATEST_MS = 800;
// Above this the landing is heard.
constexpr float LANDING_BUMP_IMPULSE = 500.0f;

// The car's best times from standing to 15 and to 25 mph.
void UpdateCarAccelTiming(Car* car);
// Environment roll, the effect timers, the aerial's growth, the ground pound, the landing bump
// and the start boost.
void UpdateCarEffects(Player* player);
// The pickup spin down to the weapon it lands on, and the homing target while tracking.
void UpdatePlayerPickupTimers(Player* player);
void StartTargetTracking(Player* player);
void StopTargetTracking(Player* player);
