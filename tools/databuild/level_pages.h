// The ten level pages of the built-in levels, painted as their themes' materials.
#pragma once
#include "render/bitmap_file.h"

// The picture of page 0..9 (a..j) of a level of the table, size x size; paletted keeps it to the
// 256 colours an 8-bit file holds.
BitmapImage PaintLevelPage(int level, int page, int size, int paletted);
// 1 when the page's material has see-through (black) holes.
int LevelPageHasHoles(int level, int page);
// 1 when a material is dark: a mirror over it is added to it, a mirror over a bright floor is
// blended with it (added over a bright floor it would blow out to white).
int LevelMaterialIsDark(int material);
