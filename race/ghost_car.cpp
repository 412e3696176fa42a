#include "race/ghost_car.h"

int32_t GhostCarShown = 0;
