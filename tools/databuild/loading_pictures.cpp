// The loading screen's background: two rows of four 256 x 256 quarters, the first screen's and
// every later screen's. Each quarter is a smooth sweep between two colours of its own with an
// off-centre ring, so a wrong, swapped or flipped quarter shows; none holds pure black, which
// would be transparent.
#include "tools/databuild/data_builder.h"

#include "render/bitmap_file.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
constexpr int QUARTER_SIZE = 256;
constexpr int QUARTERS = 4;

struct QuarterStyle
{
    uint32_t from, to, ring;
};

// Row 0 the first screen (warm), row 1 the later screens (cool). No colour comes near the white
// and cyan of the text drawn over them.
const QuarterStyle QuarterStyles[2][QUARTERS] = {
    {{0xB02818, 0xF08850, 0x501008},
     {0x906010, 0xE8C040, 0x402000},
     {0x802050, 0xE070A0, 0x380820},
     {0x606018, 0xC8C860, 0x202008}},
    {{0x184890, 0x70A0E0, 0x081838},
     {0x186048, 0x60C090, 0x002818},
     {0x402088, 0xA080E8, 0x180838},
     {0x205858, 0x78B0B0, 0x082020}},
};

uint32_t Blend(uint32_t a, uint32_t b, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        float ca = static_cast<float>((a >> shift) & 0xFF),
              cb = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(ca + (cb - ca) * t + 0.5f) << shift;
    }
    return out;
}

BitmapImage PaintLoadingQuarter(int row, int quarter)
{
    const QuarterStyle& s = QuarterStyles[row & 1][quarter & 3];
    BitmapImage image;
    image.width = QUARTER_SIZE;
    image.height = QUARTER_SIZE;
    image.pixels.resize(static_cast<size_t>(QUARTER_SIZE) * QUARTER_SIZE);
    for (int y = 0; y < QUARTER_SIZE; ++y)
    {
        for (int x = 0; x < QUARTER_SIZE; ++x)
        {
            float u = (x + 0.5f) / QUARTER_SIZE, v = (y + 0.5f) / QUARTER_SIZE;
            float d = std::sqrt((u - 0.62f) * (u - 0.62f) + (v - 0.4f) * (v - 0.4f));
            uint32_t colour = Blend(s.from, s.to, 0.6f * u + 0.4f * v);
            if (d > 0.18f && d < 0.24f)
            {
                colour = s.ring;
            }
            image.pixels[static_cast<size_t>(y) * QUARTER_SIZE + x] = colour;
        }
    }
    return image;
}
} // namespace

int BuildLoadingPictures(const std::string& root)
{
    const char* const rows[2] = {"gfx/loadfront", "gfx/loadlevel"};
    for (int row = 0; row < 2; ++row)
    {
        for (int quarter = 0; quarter < QUARTERS; ++quarter)
        {
            std::vector<uint8_t> bytes = EncodeBitmap(PaintLoadingQuarter(row, quarter), 24, 0);
            std::string path = rows[row] + std::to_string(quarter + 1) + ".bmp";
            if (bytes.empty() || !WriteDataFile(root, path, bytes.data(), bytes.size()))
            {
                return 0;
            }
        }
    }
    return 1;
}
