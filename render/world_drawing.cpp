/*
 * Defines WorldPolyCount, a shared integer that starts at zero.
 */
#include "render/world_drawing.h"

int32_t WorldPolyCount;
