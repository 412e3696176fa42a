// Seeds: gfx *.bmq
// Arbitrary bytes as a BMP file: the reader must stay inside them, and a picture it accepts must
// be whole and scale to texture levels of both formats.
#include "render/bitmap_file.h"
#include "render/texture_texels.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BitmapImage image;
    if (!DecodeBitmap(data, size, &image))
    {
        return 0;
    }
    bool whole = image.width > 0 && image.width <= BITMAP_MAX_SIDE && image.height > 0 &&
                 image.height <= BITMAP_MAX_SIDE &&
                 image.pixels.size() == static_cast<size_t>(image.width) * image.height;
    if (!whole)
    {
        __builtin_trap();
    }
    for (uint32_t c : image.pixels)
    {
        if (c > 0xFFFFFF)
        {
            __builtin_trap();
        }
    }
    uint16_t texels16[16 * 8];
    uint32_t texels32[8 * 16];
    BuildTexels1555(image, 16, 8, nullptr, texels16);
    BuildTexels8888(image, 8, 16, nullptr, texels32);
    return 0;
}
