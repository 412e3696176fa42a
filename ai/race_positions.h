// Race positions, the cars around each car, catch-up, route choice and the computer drivers'
// weapon use.
#pragma once
#include "maths/plane.h"

#include <cstdint>

struct Player;

// Players in race order from index 1; index 0 is unused.
constexpr int RACE_POSITION_SLOTS = 301;
extern Player* RacePositions[RACE_POSITION_SLOTS];
// The player with the greatest race distance; none before the first ranking.
extern Player* RaceLeader;

// The handler of point triggers: the box marks a place and the handler has no effect.
void PointTriggerHandler(Player* player, int32_t flags, int32_t parameter, const Plane* planes);
// Every active player's distance covered in the race.
void UpdateRaceDistances();
// Ranks the players by their progress along the track; once per frame before the objects.
void UpdateRacePositions();
// The nearest cars in front of and behind the player's heading, in nearby zones.
void FindCarsAheadAndBehind(Player* player, Player** ahead, Player** behind, float* distanceAhead,
                            float* distanceBehind);
// Boosts or holds back a computer car against the first player through its control flags.
void UpdateAiCatchUp(Player* player);
// The branch the car takes from its current node.
void ChooseAiRoute(Player* player);
// Fires the held weapon when it would hit something.
void UseAiWeapon(Player* player, float dt);
// 1 when the held weapon would hit something now: the firing table by weapon type.
int AiWantsToFire(const Player* player);
// Resets the player's track progress for a new car on the grid.
void ResetCarTrackState(Player* player);
// Puts the player's car back on the track after a respawn countdown: just past its node, or the
// next free one when another car stands there.
void RepositionCarOnTrack(Player* player);
// 1 while the car rests on its body rather than its wheels.
int TestCarStuck(Player* player);
// Turns a car over that rests on its body; the car that drives either way up never needs it.
void RequestCarFlip(Player* player);
// Per frame: a car lost off the zones or the line, resting on its body, or hardly moving asks to
// be put back or turned over.
void UpdateCarStuckState(Player* player, float dt);
