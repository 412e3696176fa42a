#include "render/car_drawing.h"

uint8_t DebugWheelDiscs = 0;

// Not yet built.
void UpdateCarPartMatrices()
{
}

void DrawCars()
{
}

void DrawCarShadows()
{
}

void DrawTranslucentCars()
{
}
