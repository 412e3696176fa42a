// Race positions of the computer drivers.
#pragma once
#include "maths/plane.h"

#include <cstdint>

struct Player;

// The handler of point triggers: the box marks a place and the handler has no effect.
void PointTriggerHandler(Player* player, int32_t flags, int32_t parameter, const Plane* planes);
// Ranks the players by their progress along the track; once per frame before the objects.
void UpdateRacePositions();
// Resets the player's track progress for a new car on the grid.
void ResetCarTrackState(Player* player);
// Puts the player's car back on the track after a respawn countdown.
void RepositionCarOnTrack(Player* player);
