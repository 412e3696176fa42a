// The force feedback of the local player's joystick in a race.
#pragma once

struct Player;

void UpdateForceFeedback(Player* player);
void StopForceFeedback();
