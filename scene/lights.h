// Level and dynamic lights.
#pragma once
#include <cstdint>

constexpr int32_t SHADOW_BOX_LEVEL_DEFAULT = -96;

// The light a vertex inside a square-shadow box takes on each of r, g and b.
extern int32_t ShadowBoxLevel;
