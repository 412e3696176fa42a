// Thin see-through quads gathered during a frame (the aerials' motion trails) and drawn after
// everything else in each view.
#pragma once
#include "maths/vector.h"

#include <cstdint>

constexpr int LINE_QUAD_COUNT = 1500;

struct LineQuad
{
    Vector Points[4];
    uint32_t ColourA, ColourB;
};

struct LineQuadBufferRecord
{
    LineQuad Quads[LINE_QUAD_COUNT];
    int32_t Count;
};

extern LineQuadBufferRecord LineQuadBuffer;

// Emptied once a frame; every view of the frame draws what all views so far have added.
void ResetLineQuads();
// Dropped once the buffer is full.
void AddLineQuad(const Vector* p0, const Vector* p1, const Vector* p2, const Vector* p3,
                 uint32_t colourA, uint32_t colourB);
// Points 0 and 1 get A and B at alpha 32, points 2 and 3 B and A as given.
void DrawLineQuads();
