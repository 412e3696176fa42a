// Weapon pickups.
#pragma once

void InitPickupWeights();
