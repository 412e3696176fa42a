// The pictures of the font, sprite and effect pages, drawn region by region where the drawers
// read them. Pure black is transparent; every region has its own colour and shape, so a
// texture rectangle that is off shows the wrong picture or nothing.
#pragma once
#include "render/bitmap_file.h"

// Font page: 8 x 16 glyph cells with each glyph inside the cell's border (column 0, and but
// for M, W, m and w column 1, and rows 0, 1 and 15 of every cell stay black), the large
// digits, ordinals and progress icons in the lower half.
BitmapImage PaintFontPage();
// The second image of the font file: a wheel disc.
BitmapImage PaintWheelDisc();
// Frame pieces of the three box styles.
BitmapImage PaintSpritePage();
// Effect pages 1 to 3.
BitmapImage PaintEffectPage(int number);
