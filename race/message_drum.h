// The message drum over the main view.
#pragma once
#include <cstdint>

// The drum is neither turned nor drawn while it is 0; it lasts across races.
extern int32_t MessageDrumOn;

void LoadMessageDrum();
void FreeMessageDrum();

// Turns the drum; every frame the race runs.
void UpdateMessageDrum();
void DrawMessageDrum();
