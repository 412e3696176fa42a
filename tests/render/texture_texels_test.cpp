/*
 * Checks how 24-bit pictures become 16-bit 1555 and 32-bit 8888 texels, with and without a 15-bit
 * colour table. One-pixel pictures isolate the colour rules: pure black turns into 0, while the
 * other colours tried get their opaque bits set. The scaling tests pin the texel-to-pixel mapping
 * first, then check whole levels, where a texel copies one source pixel instead of an average.
 */
#include "render/texture_texels.h"

#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
BitmapImage OnePixel(uint32_t colour)
{
    BitmapImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = {colour};
    return image;
}

// A table unlike the identity, in a block of exactly 32768 entries so that a lookup outside it
// is caught by the address checker.
std::vector<uint16_t> ScrambledTable()
{
    std::vector<uint16_t> table(32768);
    for (int i = 0; i < 32768; ++i)
    {
        // Multiplying by 7, an odd number, modulo 32768 reaches each 15-bit value once, so no two
        // lookups share a result. Entry 0 is 3, so black sent through the table by mistake would
        // show.
        table[i] = static_cast<uint16_t>((i * 7 + 3) & 0x7FFF);
    }
    return table;
}
} // namespace

TEST(TextureTexels, OnlyPureBlackIsTransparentInBothFormats)
{
    struct Case
    {
        uint32_t colour;
        uint16_t texel16;
        uint32_t texel32;
    };
    // The 16-bit form drops the low three bits of each channel: 0x08 >> 3 = 1 in all three gives
    // 0x0421, and the opaque bit makes it 0x8421.
    const Case cases[] = {
        {0x000000, 0x0000, 0x00000000}, // transparent
        {0x000001, 0x8000, 0xFF000001}, // rounds to 16-bit black but stays opaque
        {0x070707, 0x8000, 0xFF070707}, {0x080808, 0x8421, 0xFF080808},
        {0xFF0000, 0xFC00, 0xFFFF0000}, {0x00FF00, 0x83E0, 0xFF00FF00},
        {0x0000FF, 0x801F, 0xFF0000FF}, {0xFFFFFF, 0xFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        // These starting values match no expected texel, so a builder that writes nothing fails
        // the case.
        uint16_t t16 = 0xDEAD;
        uint32_t t32 = 0xDEADBEEF;
        BuildTexels1555(OnePixel(c.colour), 1, 1, nullptr, &t16);
        BuildTexels8888(OnePixel(c.colour), 1, 1, nullptr, &t32);
        EXPECT_EQ(t16, c.texel16);
        EXPECT_EQ(t32, c.texel32);
    }
}

TEST(TextureTexels, RemapGoesThroughTheColourTableAndLeavesBlackClear)
{
    std::vector<uint16_t> table = ScrambledTable();
    struct Case
    {
        uint32_t colour;
        uint16_t index; // the 15-bit colour looked up
    };
    // The index packs the top five bits of each channel: 0x84C610 has red 16, green 24 and blue 2,
    // so 16 << 10 | 24 << 5 | 2 = 0x4302.
    const Case cases[] = {
        {0x000001, 0x0000},
        {0xFFFFFF, 0x7FFF},
        {0x84C610, 0x4302},
        {0xF80000, 0x7C00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        uint16_t e = table[c.index];
        uint16_t t16 = 0;
        uint32_t t32 = 0;
        BuildTexels1555(OnePixel(c.colour), 1, 1, table.data(), &t16);
        BuildTexels8888(OnePixel(c.colour), 1, 1, table.data(), &t32);
        EXPECT_EQ(t16, e | 0x8000);
        // Each 5-bit channel moves to the top of its byte with the low three bits left 0, so 31
        // becomes 0xF8, not 0xFF. Entry 0 holds 3, which gives 0xFF000018.
        uint32_t expanded = ((e & 0x1F) << 3) | ((e & 0x3E0) << 6) | ((e & 0x7C00) << 9);
        EXPECT_EQ(t32, expanded | 0xFF000000);
    }
    // Starting from 1 proves that the 0 for black is really written.
    uint16_t t16 = 1;
    uint32_t t32 = 1;
    BuildTexels1555(OnePixel(0), 1, 1, table.data(), &t16);
    BuildTexels8888(OnePixel(0), 1, 1, table.data(), &t32);
    EXPECT_EQ(t16, 0);
    EXPECT_EQ(t32, 0u);
}

TEST(TextureTexels, EachTexelTakesThePixelUnderItsCentre)
{
    struct Case
    {
        int texel, levelSize, sourceSize, expected;
    };
    // The expected pixel is floor((texel + 0.5) x source / level): texel 2 of 3 over 5 pixels
    // gives 2.5 x 5 / 3 = 4.17, so 4.
    const Case cases[] = {
        {0, 4, 8, 1}, {3, 4, 8, 7}, {0, 128, 256, 1},   {127, 128, 256, 255}, {0, 8, 4, 0},
        {1, 8, 4, 0}, {2, 8, 4, 1}, {7, 8, 4, 3},       {0, 3, 5, 0},         {1, 3, 5, 2},
        {2, 3, 5, 4}, {5, 6, 6, 5}, {0, 1, 4096, 2048}, {255, 256, 1, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SourcePixelOf(c.texel, c.levelSize, c.sourceSize), c.expected)
            << c.texel << " of " << c.levelSize << " over " << c.sourceSize;
    }
}

TEST(TextureTexels, ScalingNeverBlendsBlackIntoItsNeighbours)
{
    // One-pixel black and white checks: every texel of a smaller level is one of the two, and
    // both appear.
    BitmapImage checks;
    checks.width = 8;
    checks.height = 8;
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            checks.pixels.push_back((x + y) % 2 ? 0xFFFFFF : 0);
        }
    }
    std::vector<uint32_t> t32(9);
    std::vector<uint16_t> t16(9);
    // Texels 0, 1 and 2 sample pixels 1, 4 and 6 on both axes, so 5 of the 9 come out black and 4
    // white.
    BuildTexels8888(checks, 3, 3, nullptr, t32.data());
    BuildTexels1555(checks, 3, 3, nullptr, t16.data());
    int clear = 0;
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_TRUE(t32[i] == 0 || t32[i] == 0xFFFFFFFF) << i;
        EXPECT_EQ(t16[i], t32[i] ? 0xFFFF : 0) << i;
        clear += t32[i] == 0;
    }
    EXPECT_GT(clear, 0);
    EXPECT_LT(clear, 9);

    // Scaling a numbered picture picks whole pixels at the texel centres, rows top first.
    BitmapImage numbered = NumberedImage(4, 2);
    std::vector<uint32_t> up(8 * 4);
    BuildTexels8888(numbered, 8, 4, nullptr, up.data());
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            EXPECT_EQ(up[y * 8 + x], numbered.Pixel(x / 2, y / 2) | 0xFF000000) << x << "," << y;
        }
    }
}
