/*
 * Builds the texels of one texture level from a bitmap, in 16-bit or 32-bit form. Both builders
 * first work out the source column of each texel column, then walk the rows, fetch one source
 * pixel per texel, convert it and store it without padding between rows. Transparency is decided
 * on the source pixel before any remapping, and both formats index the remap table by a 15-bit
 * colour.
 */
#include "render/texture_texels.h"

#include <vector>

namespace
{
constexpr uint32_t COLOUR_15_MASK = 0x7FFF;
constexpr uint16_t ALPHA_1555 = 0x8000;
constexpr uint32_t ALPHA_8888 = 0xFF000000;

// For each texel column, the source column it samples.
std::vector<int> SourceColumns(int width, int sourceWidth)
{
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
    {
        // Worked out once per level, since the columns are the same for each row: 8 source pixels
        // into 2 texels gives columns 2 and 6.
        columns[x] = SourcePixelOf(x, width, sourceWidth);
    }
    return columns;
}
} // namespace

void BuildTexels1555(const BitmapImage& image, int width, int height, const uint16_t* remap,
                     uint16_t* texels)
{
    std::vector<int> columns = SourceColumns(width, image.width);
    for (int y = 0; y < height; ++y)
    {
        int sy = SourcePixelOf(y, height, image.height);
        for (int x = 0; x < width; ++x)
        {
            uint32_t c = image.Pixel(columns[x], sy);
            // Near-black pixels that round to texel 0 still stay opaque: only true black is clear.
            uint16_t t = 0;
            if (c != 0)
            {
                // Keeps the top five bits of each channel: 0xFF8040 becomes 0x7E08, or 0xFE08 once
                // alpha is set.
                t = static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) |
                                          ((c >> 3) & 0x1F));
                if (remap)
                {
                    t = static_cast<uint16_t>(remap[t & COLOUR_15_MASK] & COLOUR_15_MASK);
                }
                t |= ALPHA_1555;
            }
            texels[static_cast<size_t>(y) * width + x] = t;
        }
    }
}

void BuildTexels8888(const BitmapImage& image, int width, int height, const uint16_t* remap,
                     uint32_t* texels)
{
    std::vector<int> columns = SourceColumns(width, image.width);
    for (int y = 0; y < height; ++y)
    {
        int sy = SourcePixelOf(y, height, image.height);
        for (int x = 0; x < width; ++x)
        {
            uint32_t c = image.Pixel(columns[x], sy) & 0xFFFFFF;
            uint32_t t = 0;
            if (c != 0)
            {
                if (remap)
                {
                    uint32_t index =
                        ((c >> 3) & 0x1F) | ((c & 0xF800) >> 6) | ((c & 0xF80000) >> 9);
                    uint32_t e = remap[index & COLOUR_15_MASK];
                    // Widens each five-bit channel by shifting alone, so a full 31 comes out as
                    // 248, not 255.
                    c = ((e & 0x1F) << 3) | ((e & 0x3E0) << 6) | ((e & 0x7C00) << 9);
                }
                t = c | ALPHA_8888;
            }
            texels[static_cast<size_t>(y) * width + x] = t;
        }
    }
}
