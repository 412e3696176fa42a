// Weapon pickups.
#pragma once

// InitPickups and FreeAllPickups are defined in pickup_table.cpp, the others in pickups.cpp.
void InitPickupWeights();
void InitPickups();
void FreeAllPickups();

void UpdatePickups();
void DrawPickups();
void GeneratePickups();
void SetupStars();
void BuildPickupTables();
