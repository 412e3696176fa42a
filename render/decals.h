// Decals: a flat textured quad laid onto the upward-facing collision polygons under it (car and
// object shadows, weapon ground marks), cut to each polygon's outline, lifted a little and faded
// with depth below its corners.
#pragma once
#include "maths/vector.h"
#include "render/texture_pages.h"

#include <cstdint>

struct DecalVertex
{
    float x, y, z, u, v;
};

constexpr int DECAL_VERTEX_POOL = 32;
constexpr int DECAL_MAX_PIECE_VERTICES = 8;

// out = a + (b - a) t for position and texture coordinates.
void LerpDecalVertex(const DecalVertex* a, const DecalVertex* b, float t, DecalVertex* out);

// Lays the quad of corners p[0..3] (in order around it, convex seen from above) on the collision
// polygons of the grid cell under its centre. Texture u, v to u + du, v + dv from corner 0 round
// to corner 3; lift is added to every vertex's y; a height limit of 0 means none; SEMI_NOW
// draws each piece at once, any other blend mode queues it in the sorted list. bounds (may be
// null) receives the box of every drawn vertex before the lift, or the empty box.
void DrawProjectedDecal(const Vector p[4], float u, float v, float du, float dv, uint32_t colour,
                        float lift, float heightLimit, int semiMode, int page, float* bounds);
