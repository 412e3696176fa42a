// The builder's font, sprite and effect pages hold their pictures where the drawers read them.
#include "render/bitmap_file.h"
#include "render/texture_pages.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class EffectPagesTest : public ::testing::Test
{
protected:
    TextureDataFolder data{false};

    BitmapImage Load(const char* name, size_t offset = 0)
    {
        BitmapImage image{};
        EXPECT_EQ(LoadBitmapFile(name, offset, &image), 1) << name;
        return image;
    }
};

// How many texels of a rectangle are not black.
int Ink(const BitmapImage& image, int x, int y, int w, int h)
{
    int ink = 0;
    for (int j = y; j < y + h; ++j)
    {
        for (int i = x; i < x + w; ++i)
        {
            ink += image.Pixel(i, j) != 0;
        }
    }
    return ink;
}
} // namespace

TEST_F(EffectPagesTest, GlyphsSitInsideTheirCellBorders)
{
    BitmapImage font = Load("gfx\\font.bmp");
    ASSERT_EQ(font.width, 256);
    ASSERT_EQ(font.height, 256);
    for (int g = 0; g < 255; ++g)
    {
        SCOPED_TRACE(g);
        int x = (g % 32) * 8, y = (g / 32) * 16;
        // The 2D text reads a column into the next cell on the right and the 3D text a row
        // into the cell below, and bilinear filtering blends one texel beyond either: column
        // 0 and rows 0, 1 and 15 of a cell stay black, and column 1 keeps neighbours apart
        // but where three strokes need it.
        bool wide = g == 'M' - 33 || g == 'W' - 33 || g == 'm' - 33 || g == 'w' - 33;
        EXPECT_EQ(Ink(font, x, y, 1, 16), 0);
        EXPECT_EQ(Ink(font, x + 1, y, 1, 16) == 0, !wide);
        EXPECT_EQ(Ink(font, x, y, 8, 2), 0);
        EXPECT_EQ(Ink(font, x, y + 15, 8, 1), 0);
        // Every cell shows something but the message drum's blank one.
        if (g == 100)
        {
            EXPECT_EQ(Ink(font, x, y, 8, 16), 0);
        }
        else
        {
            EXPECT_GE(Ink(font, x + 1, y + 2, 7, 13), 4);
        }
    }
    // Each character's glyph differs from every other, and from the marks past them.
    auto sameCells = [&](int a, int b)
    {
        for (int j = 0; j < 16; ++j)
        {
            for (int i = 0; i < 8; ++i)
            {
                if (font.Pixel((a % 32) * 8 + i, (a / 32) * 16 + j) !=
                    font.Pixel((b % 32) * 8 + i, (b / 32) * 16 + j))
                {
                    return false;
                }
            }
        }
        return true;
    };
    for (int a = 0; a < 97; ++a)
    {
        for (int b = a + 1; b < 97; ++b)
        {
            EXPECT_FALSE(sameCells(a, b)) << a << " and " << b;
        }
    }
}

// Bilinear filtering at the 640x480 size shows each pixel as the mean of a 2 x 2 block of
// texels, so a stroke lights a pixel fully only where it is two texels wide and two tall.
TEST_F(EffectPagesTest, GlyphStrokesAreTwoTexelsWideAndTall)
{
    BitmapImage font = Load("gfx\\font.bmp");
    auto ink = [&](int g, int i, int j)
    {
        return i >= 0 && j >= 0 && i < 8 && j < 16 &&
               font.Pixel((g % 32) * 8 + i, (g / 32) * 16 + j) != 0;
    };
    for (int g = 0; g < 94; ++g)
    {
        char c = static_cast<char>(g + 33);
        SCOPED_TRACE(c);
        // Three stems across the cell have room for one texel each, and the V between the
        // stems of M and W ends in a single-texel point.
        bool narrow = c == 'M' || c == 'W' || c == 'm' || c == 'w';
        int full = 0;
        for (int j = 0; j < 16; ++j)
        {
            for (int i = 0; i < 8; ++i)
            {
                full += ink(g, i, j) && ink(g, i + 1, j) && ink(g, i, j + 1) && ink(g, i + 1, j + 1);
                if (!ink(g, i, j) || narrow)
                {
                    continue;
                }
                // No stroke one texel wide, and none one texel tall: a diagonal's steps rest
                // on the row above or below.
                EXPECT_TRUE(ink(g, i - 1, j) || ink(g, i + 1, j)) << "at " << i << ", " << j;
                bool onNext = false;
                for (int d = -1; d <= 1; ++d)
                {
                    onNext = onNext || ink(g, i + d, j - 1) || ink(g, i + d, j + 1);
                }
                EXPECT_TRUE(onNext) << "at " << i << ", " << j;
            }
        }
        EXPECT_GE(full, 1) << "a pixel at full brightness";
    }
    // Lower-case letters with descenders reach below the baseline (row 11); the others stop
    // there.
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz"))
    {
        SCOPED_TRACE(c);
        int g = c - 33;
        bool below = false;
        for (int i = 0; i < 8; ++i)
        {
            below = below || ink(g, i, 12) || ink(g, i, 13) || ink(g, i, 14);
        }
        EXPECT_EQ(below, std::string("gjpqy").find(c) != std::string::npos);
    }
}

TEST_F(EffectPagesTest, FontFileHoldsTheWheelDiscAfterTheFont)
{
    BitmapImage disc = Load("gfx\\font.bmp", TEXTURE_EMBEDDED_OFFSET);
    ASSERT_EQ(disc.width, 128);
    ASSERT_EQ(disc.height, 128);
    EXPECT_EQ(disc.Pixel(0, 0), 0u) << "black round the disc";
    EXPECT_NE(disc.Pixel(64, 64), 0u);
}

TEST_F(EffectPagesTest, LargeDigitsAndOrdinalsFillTheLowerHalf)
{
    BitmapImage font = Load("gfx\\font.bmp");
    for (int d = 0; d < 10; ++d)
    {
        EXPECT_GT(Ink(font, (d % 8) * 32 + 1, (d / 8) * 64 + 129, 30, 62), 100) << d;
    }
    for (auto [x, y] :
         {std::pair{64, 192}, std::pair{64, 224}, std::pair{96, 192}, std::pair{96, 224}})
    {
        EXPECT_GT(Ink(font, x, y, 32, 32), 50) << x << ", " << y;
    }
}

TEST_F(EffectPagesTest, EffectRegionsHoldTheirPictures)
{
    BitmapImage fx = Load("gfx\\fxpage1.bmp");
    struct Region
    {
        const char* name;
        int x, y, w, h;
    };
    // Every fixed rectangle the drawers read from the first effects page.
    const Region regions[] = {
        {"smoke", 0, 0, 64, 64},        {"fire", 64, 0, 64, 64},
        {"glow", 128, 0, 64, 64},       {"lantern glow", 129, 1, 62, 62},
        {"gravel", 192, 0, 16, 16},     {"popcorn", 208, 0, 16, 16},
        {"snow", 224, 0, 16, 16},       {"spark", 240, 0, 16, 16},
        {"water", 192, 16, 16, 16},     {"dirt", 208, 16, 16, 16},
        {"electric", 224, 16, 16, 16},  {"position dot", 193, 49, 8, 8},
        {"arc band", 209, 33, 21, 14},  {"laser band", 225, 33, 14, 14},
        {"flare", 192, 64, 64, 64},     {"pickup flare", 193, 64, 62, 62},
        {"scorch", 130, 66, 60, 60},    {"ring", 1, 129, 62, 62},
        {"shadow", 193, 129, 62, 62},   {"target marker", 32, 224, 32, 32},
        {"splash 0", 144, 240, 16, 16}, {"splash 4", 208, 240, 16, 16},
        {"small orange spark", 192, 32, 16, 16}, {"small red spark", 240, 32, 16, 16},
        {"star spark", 241, 32, 15, 16},         {"burst trail", 225, 33, 14, 14},
        {"firework trail head", 224, 48, 16, 16}, {"firework trail end", 240, 48, 16, 16},
        {"curved arc, style 1", 209, 33, 7, 14}, {"curved arc, style 0", 216, 33, 7, 14},
    };
    for (const Region& r : regions)
    {
        EXPECT_GT(Ink(fx, r.x, r.y, r.w, r.h), r.w * r.h / 10) << r.name;
    }
    // The plain patch that stands for "untextured" is white throughout, and the shadow round
    // it is not, so a patch rectangle that is off shows.
    for (int y = 156; y < 165; ++y)
    {
        for (int x = 220; x < 229; ++x)
        {
            EXPECT_EQ(fx.Pixel(x, y), 0xFFFFFFu) << x << ", " << y;
        }
    }
    for (auto [x, y] : {std::pair{216, 160}, std::pair{232, 160}, std::pair{224, 152},
                        std::pair{224, 168}})
    {
        EXPECT_NE(fx.Pixel(x, y), 0u) << x << ", " << y;
        EXPECT_NE(fx.Pixel(x, y), 0xFFFFFFu) << x << ", " << y;
    }
    // Each band is brightest along its middle row.
    for (int x : {212, 219, 232})
    {
        EXPECT_GT(fx.Pixel(x, 40) & 0xFF00, fx.Pixel(x, 34) & 0xFF00) << x;
        EXPECT_GT(fx.Pixel(x, 40) & 0xFF00, fx.Pixel(x, 46) & 0xFF00) << x;
    }
    // Regions that lie side by side differ, so a rectangle one cell off shows: the big
    // sprites, the spark cells, the two curved-arc styles and the laser.
    const std::pair<int, int> apart[][2] = {
        {{32, 32}, {96, 32}},   {{96, 32}, {160, 32}},  {{200, 8}, {216, 8}},
        {{216, 8}, {232, 8}},   {{232, 8}, {248, 8}},   {{200, 24}, {216, 24}},
        {{216, 24}, {232, 24}}, {{200, 40}, {248, 40}}, {{200, 24}, {200, 40}},
        {{232, 56}, {248, 56}}, {{232, 24}, {232, 56}}, {{212, 40}, {219, 40}},
        {{219, 40}, {232, 40}}, {{212, 40}, {232, 40}},
    };
    for (const auto& pair : apart)
    {
        EXPECT_NE(fx.Pixel(pair[0].first, pair[0].second), fx.Pixel(pair[1].first, pair[1].second))
            << pair[0].first << ", " << pair[0].second << " and " << pair[1].first << ", "
            << pair[1].second;
    }
}

TEST_F(EffectPagesTest, OtherEffectPagesHoldTheirFrames)
{
    BitmapImage fx2 = Load("gfx\\fxpage2.bmp");
    BitmapImage fx3 = Load("gfx\\fxpage3.bmp");
    for (int cell = 0; cell < 8; ++cell)
    {
        EXPECT_GT(Ink(fx2, (cell % 4) * 64 + 1, (cell / 4) * 64 + 1, 62, 62), 800) << cell;
    }
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_GT(Ink(fx2, (k % 8) * 32, 192 + (k / 8) * 32, 32, 32), 100) << "icon " << k;
        EXPECT_GT(Ink(fx3, 16 * k + 1, 1, 14, 30), 20) << "drop " << k;
        EXPECT_GT(Ink(fx3, (k % 8) * 32 + 1, (k / 8) * 32 + 33, 30, 30), 200) << "puff " << k;
    }
    // The held weapon's holder is opaque throughout: the icon is added onto it.
    EXPECT_EQ(Ink(fx2, 190, 157, 64, 64), 64 * 64);
    // Frame pieces: every rim inked; the first variant's middle clear, so that a box's
    // translucent fill shows through it, the second's filled.
    BitmapImage sprites = Load("gfx\\spru.bmp");
    for (int style = 0; style < 3; ++style)
    {
        for (int variant = 0; variant < 2; ++variant)
        {
            const int x = 65 * variant, y = 66 * style;
            EXPECT_EQ(Ink(sprites, x, y, 66, 3), 66 * 3) << style << " " << variant;
            EXPECT_EQ(Ink(sprites, x, y + 63, 66, 3), 66 * 3) << style << " " << variant;
            EXPECT_EQ(Ink(sprites, x + 10, y + 10, 46, 46), variant ? 46 * 46 : 0)
                << style << " " << variant;
        }
    }
}

TEST_F(EffectPagesTest, LoadingPageHoldsTheLogoAndBothBanners)
{
    BitmapImage page = Load("gfx\\loading.bmp");
    ASSERT_EQ(page.width, 256);
    auto count = [&](int x, int y, int w, int h, uint32_t colour)
    {
        int n = 0;
        for (int j = y; j < y + h; ++j)
        {
            for (int i = x; i < x + w; ++i)
            {
                n += page.Pixel(i, j) == colour;
            }
        }
        return n;
    };
    struct Region
    {
        const char* name;
        int x, y, w, h;
        uint32_t letters;
        int minLetters;
    };
    // The logo (whose first 70 rows are the loading screen's title), the demo banner and the
    // replay banner: opaque throughout, and lettered.
    const Region regions[] = {
        {"logo", 0, 0, 256, 75, 0xFFF8E0, 1500},
        {"demo banner", 0, 230, 182, 26, 0xFFFFFF, 400},
        {"replay banner", 186, 235, 60, 21, 0xFFFFFF, 60},
    };
    for (const Region& r : regions)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Ink(page, r.x, r.y, r.w, r.h), r.w * r.h);
        EXPECT_GE(count(r.x, r.y, r.w, r.h, r.letters), r.minLetters);
    }
    // Round the banners the page is see-through, so a banner rectangle that is off shows; the
    // logo's last row differs from the picture under it.
    EXPECT_EQ(Ink(page, 0, 229, 256, 1), 0);
    EXPECT_EQ(Ink(page, 182, 230, 4, 26), 0);
    EXPECT_EQ(Ink(page, 186, 230, 60, 5), 0);
    EXPECT_EQ(Ink(page, 246, 230, 10, 26), 0);
    EXPECT_NE(page.Pixel(128, 74), page.Pixel(128, 75));
    EXPECT_NE(page.Pixel(10, 250), page.Pixel(190, 250)) << "the banners' bars differ";
}
