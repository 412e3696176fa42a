// The force feedback of the local player's car on the chosen joystick in a race.
#pragma once

struct Player;

// Once per frame after the physics steps: vibration from the bumps under the wheels, friction
// from their grip and the speed, and a pull for a landing knock.
void UpdateForceFeedback(Player* player);
// While a replay is watched: every effect stops, the wheel held where the player last steered.
void StopForceFeedback(Player* player);
