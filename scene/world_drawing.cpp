#include "scene/world_drawing.h"

int32_t WorldTriangleCount;
