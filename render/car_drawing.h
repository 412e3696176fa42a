// Drawing the cars.
#pragma once
#include <cstdint>

// While set the wheels are drawn as camera-facing discs from the still env page.
extern uint8_t DebugWheelDiscs;

// The car passes of a camera view, and the car part matrices they draw with.
void UpdateCarPartMatrices();
void DrawCars();
void DrawCarShadows();
void DrawTranslucentCars();
