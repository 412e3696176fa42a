// The time-trial ghost car.
#pragma once
#include <cstdint>

// Ghost cars are loaded, drawn and offered to the picture-in-picture window only while it is
// set; nothing sets it.
extern int32_t GhostCarShown;

struct Player;
// The player of the time-trial ghost car; none when there is no ghost.
extern Player* GhostPlayer;

void RemoveGhostLight();
