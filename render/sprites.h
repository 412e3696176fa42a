// Sprites: textured quads centred on a world point and facing the camera, drawn at once or
// queued in the depth-sorted translucent list.
#pragma once
#include "maths/matrix.h"

#include <cstdint>

struct SpriteDesc
{
    float halfWidth; // world units; DrawFlatQuad takes both sizes as full sizes
    float halfHeight;
    float u, v; // top-left on the page
    float du, dv;
    int16_t page;
    uint32_t colour;
};

// semiMode is a SemiMode; SEMI_NOW draws at once with the states in force. depthBias (world
// units) moves the Z value only, never the place in the sorted list.
void DrawSprite(const Vector* position, const SpriteDesc* sprite, int semiMode, float depthBias);
// The quad turned in the camera-facing plane by rotation.
void DrawRotatedSprite(const Vector* position, const Matrix* rotation, const SpriteDesc* sprite,
                       int semiMode, float depthBias);
// The reflection of a rotated sprite in the horizontal mirror plane at planeHeight, faded by
// its height above the plane; nothing when the camera is not above the plane or the sprite
// lies 2 units or more below it.
void DrawRotatedSpriteReflection(const Vector* position, const Matrix* rotation,
                                 const SpriteDesc* sprite, int semiMode, float depthBias,
                                 float planeHeight);
// DrawRotatedSprite and its reflection in the mirror plane under it.
void DrawRotatedSpriteMirrored(const Vector* position, const Matrix* rotation,
                               const SpriteDesc* sprite, int semiMode, float depthBias);
// The axes of a matrix as coloured lines from origin, each tipped with its letter.
void DrawDebugAxes(const Matrix* matrix, const Vector* origin);
