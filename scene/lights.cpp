#include "scene/lights.h"

// Not yet built: the lights themselves.
int32_t ShadowBoxLevel = SHADOW_BOX_LEVEL_DEFAULT;
