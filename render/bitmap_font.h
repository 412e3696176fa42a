// Text from the bitmap font on texture page 310: 8 x 16 texel glyph cells, 32 to a row, the
// glyph of a character being its code minus 33. 2D text is placed in the virtual 640x480
// screen and scaled to the viewport; 3D text sits at a camera-space point.
#pragma once
#include "maths/vector.h"

#include <cstdint>

constexpr int FONT_PAGE = 310;

// Z off, alpha blending off, fog off and the font page bound, for a block of 2D text.
void SetTextRenderStates();
// One quad per byte with the texture and states in force; the space and bytes outside the
// font's glyphs only move the pen.
void DrawTextCells(int16_t x, int16_t y, int16_t cellWidth, int16_t cellHeight, uint32_t colour,
                   const char* text);
void DrawText8x16(float x, float y, uint32_t colour, const char* text);
void DrawTextAlt8x16(float x, float y, uint32_t colour, const char* text);
void DrawText12x16(float x, float y, uint32_t colour, const char* text);
void DrawText12x24(float x, float y, uint32_t colour, const char* text);
// Text at a camera-space point (x right, y down, z forward) with cells in world units.
void DrawText3D(const Vector* position, float cellWidth, float cellHeight, uint32_t colour,
                const char* text);
int PrepareFont();
