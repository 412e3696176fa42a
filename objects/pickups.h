// Weapon pickups.
#pragma once

void InitPickupWeights();
void InitPickups();
void FreeAllPickups();
