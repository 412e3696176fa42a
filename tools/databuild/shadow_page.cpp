#include "tools/databuild/shadow_page.h"

#include "render/car_drawing.h"

#include <cmath>

namespace
{
constexpr float PAGE_PIXELS = 256.0f;
// The skid strip's texels, in pixels.
constexpr float SKID_LEFT = 224.0f, SKID_TOP = 194.0f, SKID_BOTTOM = 254.0f;
constexpr uint32_t SKID_TREAD = 0x707070, SKID_GROOVE = 0x404040;

uint32_t Grey(float k)
{
    const uint32_t c = static_cast<uint32_t>(std::lround(k < 0.0f ? 0.0f : (k > 1.0f ? 255.0f : k * 255.0f)));
    return c << 16 | c << 8 | c;
}

// Dark across the middle, fading out over the outer fifth of each side: a car's footprint with
// soft edges, so no hard line shows where the rectangle meets the road.
float CarFootprint(float x, float y, const CarShadowBox& b)
{
    const float fu = (x - b.U) / b.DU * 2.0f - 1.0f;
    const float fv = (y - b.V) / b.DV * 2.0f - 1.0f;
    const float edge = std::fmax(std::fabs(fu), std::fabs(fv));
    if (edge >= 1.0f)
    {
        return 0.0f;
    }
    return 0.75f * std::fmin(1.0f, (1.0f - edge) * 5.0f);
}
} // namespace

uint32_t ShadowPageTexel(float u, float v)
{
    const float x = u * PAGE_PIXELS, y = v * PAGE_PIXELS;
    if (x >= SKID_LEFT && y >= SKID_TOP && y < SKID_BOTTOM)
    {
        // Tread blocks across the strip, so a mark reads as a tyre's print along its length.
        return static_cast<int>(y - SKID_TOP) % 6 < 4 ? SKID_TREAD : SKID_GROOVE;
    }
    float k = 0.0f;
    for (const CarShadowBox& b : CarShadowTable)
    {
        if (x >= b.U && x < b.U + b.DU && y >= b.V && y < b.V + b.DV)
        {
            k = std::fmax(k, CarFootprint(x, y, b));
        }
    }
    if (x >= SpareCarShadow.U && x < SpareCarShadow.U + SpareCarShadow.DU &&
        y >= SpareCarShadow.V && y < SpareCarShadow.V + SpareCarShadow.DV)
    {
        k = std::fmax(k, CarFootprint(x, y, SpareCarShadow));
    }
    return Grey(k);
}
