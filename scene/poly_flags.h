// The flag word of model and world polygons.
#pragma once
#include <cstdint>

enum PolyFlags : uint16_t
{
    POLY_QUAD = 0x1,
    POLY_DOUBLE = 0x2,
    POLY_SEMI = 0x4,
    POLY_MIRROR = 0x80, // a mirror surface: drawn see-through over its reflection
    POLY_ADDITIVE = 0x100,
    POLY_TEXANIM = 0x200, // the page field names a texture animation
    POLY_NO_ENV = 0x400,
    POLY_ENV = 0x800,
};
