// Texels of one texture level made from a bitmap: the whole picture scaled to the level, in the
// 16-bit (1555) or 32-bit (8888) texture format, black pixels transparent and every other pixel
// opaque, optionally remapped through a 15-bit colour table.
#pragma once
#include "render/bitmap_file.h"

#include <cstdint>

// The source row or column under the centre of texel t of a level size texels wide. Each texel
// takes one source pixel, so a black (transparent) pixel never bleeds into its neighbours.
inline int SourcePixelOf(int t, int levelSize, int sourceSize)
{
    return static_cast<int>((static_cast<int64_t>(2 * t + 1) * sourceSize) /
                            (2 * static_cast<int64_t>(levelSize)));
}

// width x height texels, rows packed; remap is the colour table, or none.
void BuildTexels1555(const BitmapImage& image, int width, int height, const uint16_t* remap,
                     uint16_t* texels);
void BuildTexels8888(const BitmapImage& image, int width, int height, const uint16_t* remap,
                     uint32_t* texels);
