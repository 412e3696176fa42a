// Changes to a vertex colour (0xAARRGGBB) that the model and world loaders and the model drawing
// share.
#pragma once
#include <cstdint>

// Each colour channel scaled to percent of (channel + 1), wrapping within its byte; alpha kept.
inline uint32_t BrightenColour(uint32_t c, int32_t percent)
{
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        int64_t channel = (c >> shift) & 0xFF;
        out |= static_cast<uint32_t>(((channel + 1) * percent / 100) & 0xFF) << shift;
    }
    return out;
}

// The grey of the colour's brightness, for the old film look; the alpha byte is cleared.
inline uint32_t GreyColour(uint32_t c)
{
    uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    uint32_t y = (77 * r + 150 * g + 29 * b) >> 8;
    return y << 16 | y << 8 | y;
}
