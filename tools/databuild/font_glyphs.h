// The glyphs of the printable characters 33 to 126 for the builder's font page.
#pragma once

constexpr int FONT_GLYPH_COUNT = 94;
constexpr int FONT_GLYPH_COLUMNS = 7; // texel columns 1..7 of a cell
constexpr int FONT_GLYPH_ROWS = 13;   // texel rows 2..14 of a cell
constexpr int FONT_GLYPH_LEFT = 1;
constexpr int FONT_GLYPH_TOP = 2;

struct FontGlyph
{
    char character;
    const char* rows[FONT_GLYPH_ROWS]; // '#' for ink
};

// In character order, '!' first.
extern const FontGlyph FontGlyphs[FONT_GLYPH_COUNT];
// The pictures of the cells beyond the printable characters, in the same layout.
extern const char* const FontEndMark[FONT_GLYPH_ROWS];
extern const char* const FontDeleteMark[FONT_GLYPH_ROWS];
extern const char* const FontMissingGlyph[FONT_GLYPH_ROWS];
