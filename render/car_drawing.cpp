#include "render/car_drawing.h"

uint8_t DebugWheelDiscs = 0;
