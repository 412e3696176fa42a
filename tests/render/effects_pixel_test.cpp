// Text, a sprite, an arc, the fade and a splash drawn by the OpenGL device from the builder's
// pages, checked at probe pixels where the drawers place them.
#include "effects_fixture.h"
#include "platform/random.h"
#include "platform/window.h"
#include "render/bitmap_font.h"
#include "render/electric_arcs.h"
#include "render/screen_fades.h"
#include "render/splash_bitmaps.h"
#include "render/sprites.h"
#include "render/texture_pages.h"
#include "shell/program_entry.h"
#include "support/game_process.h"
#include "support/pixel_checks.h"
#include "texture_fixture.h"

#include <cstdlib>

namespace
{
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr uint32_t GREY = 0x404040;

testing::AssertionResult Near(uint32_t argb, uint32_t expected, int tolerance = 6)
{
    return PixelNear(argb, expected, tolerance);
}

class EffectsPixelTest : public ::testing::Test
{
protected:
    TextureDataFolder data{false};
    BitmapImage font;
    uint32_t savedVisualRandom = GetVisualRandomState();
    SavedGlobals saved;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        KeepTexturePages(&saved);
        saved.Keep(DisplayState);
        saved.Keep(RenderSettings);
        OpenGlTestDisplay("Zorvic effects pixel test", WIDTH, HEIGHT);
        if (HasFatalFailure())
        {
            return;
        }
        DisplayState.ScreenWidth = WIDTH;
        DisplayState.ScreenHeight = HEIGHT;
        DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();
        ClearTexturePages();
        ASSERT_EQ(LoadTexture("gfx\\font.bmp", FONT_PAGE, 256, 256, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\fxpage1.bmp", TPAGE_FX1, 256, 256, 0, 1, 0), 1);
        ASSERT_EQ(LoadBitmapFile("gfx\\font.bmp", 0, &font), 1);
        AlphaRef = 128;
        SetTestView(WIDTH, HEIGHT);
        ResetRenderStates();
        Clear(GREY);
    }

    void TearDown() override
    {
        FreeAllTextures();
        FreeTexturePages();
        DrawReleaseDisplay();
        DrawCloseAdapter();
        PlatformShutdown();
        SetVisualRandomState(savedVisualRandom);
    }

    static void Clear(uint32_t colour)
    {
        DrawRect all{0, 0, WIDTH, HEIGHT};
        DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, colour, 1.0f);
    }

    static uint32_t Pixel(int x, int y)
    {
        return ReadPixel(x, y);
    }

    // How much of the font's ink the bilinear filter gathers for pixel (i, j) of a glyph's
    // cell drawn at its own size: the pixel centre falls between texels, so it is the mean
    // of two across and two down, one of them beyond the cell.
    float GlyphCoverage(int glyph, int i, int j) const
    {
        int x = (glyph % 32) * 8 + i, y = (glyph / 32) * 16 + j - 1;
        auto lit = [&](int tx, int ty)
        { return tx >= 0 && ty >= 0 && tx < 256 && ty < 256 && font.Pixel(tx, ty) != 0; };
        return (lit(x, y) + lit(x + 1, y) + lit(x, y + 1) + lit(x + 1, y + 1)) / 4.0f;
    }
};
} // namespace

TEST_F(EffectsPixelTest, TextShowsEachGlyphInItsCellUnderBilinearFiltering)
{
    // The game draws text with the linear filters its display set-up and the text calls
    // leave behind.
    DrawSetStageState(0, DRAW_TSS_MIN_FILTER, DRAW_FILTER_LINEAR);
    DrawSetStageState(0, DRAW_TSS_MAG_FILTER, DRAW_FILTER_LINEAR);
    const int x0 = 40, y0 = 100;
    SetTextRenderStates();
    DrawText8x16(x0, y0, 0xFFFFFF00, "HAB Dg");
    const char text[] = "HAB Dg";
    int full = 0;
    for (int k = 0; k < 6; ++k)
    {
        int glyph = text[k] - 33;
        for (int j = 0; j < 16; ++j)
        {
            for (int i = 0; i < 8; ++i)
            {
                SCOPED_TRACE(testing::Message() << "cell " << k << " at " << i << ", " << j);
                float c = text[k] == ' ' ? 0.0f : GlyphCoverage(glyph, i, j);
                uint32_t p = Pixel(x0 + 8 * k + i, y0 + j);
                uint32_t level = static_cast<uint32_t>(c * 255.0f + 0.5f);
                uint32_t ink = level << 16 | level << 8;
                // Texels are opaque or not: what gathers under half their alpha is cut away.
                if (c > 0.5f)
                {
                    EXPECT_TRUE(Near(p, ink));
                }
                else if (c < 0.5f)
                {
                    EXPECT_TRUE(Near(p, GREY));
                }
                else
                {
                    EXPECT_TRUE(Near(p, ink) || Near(p, GREY));
                }
                full += c == 1.0f;
            }
        }
    }
    EXPECT_GT(full, 60) << "most of every stroke lights fully";
    // The stems and bar of the H, and the g's tail below the baseline, at full brightness.
    for (int j : {3, 5, 7, 9, 11})
    {
        EXPECT_TRUE(Near(Pixel(x0 + 2, y0 + j), 0xFFFF00)) << j;
        EXPECT_TRUE(Near(Pixel(x0 + 6, y0 + j), 0xFFFF00)) << j;
    }
    for (int i = 2; i <= 6; ++i)
    {
        EXPECT_TRUE(Near(Pixel(x0 + i, y0 + 7), 0xFFFF00)) << i;
    }
    EXPECT_TRUE(Near(Pixel(x0 + 40 + 4, y0 + 14), 0xFFFF00)) << "the g's tail";
}

TEST_F(EffectsPixelTest, SpriteCoversItsSquareAroundItsCentre)
{
    // The page's plain white patch, tinted, 16 units either side at depth 512: 32 pixels.
    SpriteDesc patch{16,         16,         220 / 256.0f, 156 / 256.0f,
                     8 / 256.0f, 8 / 256.0f, TPAGE_FX1,    0xFFFF8000};
    Vector at{200, -100, 512};
    SetZEnable(0);
    DrawSprite(&at, &patch, SEMI_NOW, 0.0f);
    const int cx = 320 + 200, cy = 240 - 100;
    EXPECT_TRUE(Near(Pixel(cx, cy), 0xFF8000));
    EXPECT_TRUE(Near(Pixel(cx - 15, cy - 15), 0xFF8000));
    EXPECT_TRUE(Near(Pixel(cx + 15, cy + 15), 0xFF8000));
    EXPECT_TRUE(Near(Pixel(cx - 18, cy), GREY));
    EXPECT_TRUE(Near(Pixel(cx + 18, cy), GREY));
    EXPECT_TRUE(Near(Pixel(cx, cy - 18), GREY));
    EXPECT_TRUE(Near(Pixel(cx, cy + 18), GREY));
}

TEST_F(EffectsPixelTest, ArcLightsABandBetweenItsEnds)
{
    TicksPerSecond = 156250;
    CurrentTicks = 123456789;
    SeedVisualRandom(5);
    InitArcJitter();
    ResetSortedPolys();
    // From x -100 to 50 at depth 300 and height 0: screen x 149 to 405.
    Vector a{-100, 0, 300};
    Vector b{50, 0, 300};
    DrawElectricArc(&a, &b);
    DrawSortedPolys();
    // Up to 6 units of sway and jitter and a strip 4 units either side keep it within 18
    // pixels of the line; nothing lies 40 pixels away.
    for (int x : {180, 260, 380})
    {
        int bright = 0;
        for (int y = 240 - 18; y <= 240 + 18; ++y)
        {
            PixelRgb p = SplitPixel(Pixel(x, y));
            bright += p.b > 0x60 && p.b > p.r;
        }
        EXPECT_GT(bright, 0) << "x " << x;
        EXPECT_TRUE(Near(Pixel(x, 240 - 40), GREY));
        EXPECT_TRUE(Near(Pixel(x, 240 + 40), GREY));
    }
    // Beyond its ends, nothing.
    for (int y = 240 - 18; y <= 240 + 18; y += 6)
    {
        EXPECT_TRUE(Near(Pixel(129, y), GREY));
        EXPECT_TRUE(Near(Pixel(425, y), GREY));
    }
}

TEST_F(EffectsPixelTest, FadeDarkensTheWholeScreenStepByStep)
{
    InitFadeQuad();
    SetFadeType(FADE_OUT);
    FrameTime = 1.0f / 16; // a quarter of the way each frame
    // Levels 0.75, 0.5, 0.25 and 0: alphas 64, 128, 192 and 255 over white.
    const int expected[4] = {255 - 64, 255 - 128, 255 - 192, 0};
    for (int step = 0; step < 4; ++step)
    {
        SCOPED_TRACE(step);
        Clear(0xFFFFFF);
        UpdateFade();
        DrawFade();
        uint32_t grey = static_cast<uint32_t>(expected[step]) * 0x010101u;
        for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 479}, std::pair{320, 240}})
        {
            EXPECT_TRUE(Near(Pixel(x, y), grey, 3)) << x << ", " << y;
        }
    }
    EXPECT_EQ(GetFadeType(), FADE_OUT);
    Clear(0xFFFFFF);
    UpdateFade();
    DrawFade();
    EXPECT_EQ(GetFadeType(), FADE_OUT_DONE);
    EXPECT_TRUE(Near(Pixel(100, 100), 0x000000, 0));
    SetFadeType(FADE_NONE);
}

TEST_F(EffectsPixelTest, SplashIsStretchedOverTheDisplay)
{
    TextureDataFolder slides{true};
    // Four columns and three rows of colours, one pixel each: each becomes 160 x 160.
    BitmapImage picture;
    picture.width = 4;
    picture.height = 3;
    for (int i = 0; i < 12; ++i)
    {
        picture.pixels.push_back(i == 5 ? 0 : 0x102030u * (i + 1));
    }
    slides.Write("gfx/slide.bmp", EncodeBitmap(picture, 24, 0));
    SplashBitmap* slide = LoadSplashBitmap("gfx\\slide.bmp", nullptr);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(BlitSplashBitmap(slide), 0);
    for (int i = 0; i < 12; ++i)
    {
        int x = (i % 4) * 160 + 80, y = (i / 4) * 160 + 80;
        EXPECT_TRUE(Near(Pixel(x, y), picture.pixels[i], 2)) << i;
        EXPECT_TRUE(Near(Pixel(x - 75, y - 75), picture.pixels[i], 2)) << i;
    }
    FreeSplashBitmap(slide);
}

TEST_F(EffectsPixelTest, SlideAfterTextIsAPlainCopyWithoutSeams)
{
    // Text leaves linear filtering behind, over the device's wrapping addressing.
    SetTextRenderStates();
    DrawText8x16(0, 0, 0xFFFFFFFF, "Zorvic");
    ASSERT_EQ(DrawGetStageState(0, DRAW_TSS_ADDRESS), static_cast<uint32_t>(DRAW_ADDRESS_WRAP));

    // A slide of the display's size with edges unlike the opposite ones and a different
    // colour at every pixel inside.
    TextureDataFolder slides{true};
    BitmapImage picture;
    picture.width = WIDTH;
    picture.height = HEIGHT;
    for (int y = 0; y < HEIGHT; ++y)
    {
        for (int x = 0; x < WIDTH; ++x)
        {
            uint32_t c = (static_cast<uint32_t>(x * 7 + 16) & 0xFF) << 16 |
                         (static_cast<uint32_t>(y * 5 + 16) & 0xFF) << 8 |
                         (static_cast<uint32_t>(x + y + 16) & 0xFF);
            c = y == 0 ? 0xFF2020 : y == HEIGHT - 1 ? 0x2020FF : c;
            c = x == 0 ? 0x20FF20 : x == WIDTH - 1 ? 0xFFFF20 : c;
            picture.pixels.push_back(c);
        }
    }
    slides.Write("gfx/slide.bmp", EncodeBitmap(picture, 24, 0));
    SplashBitmap* slide = LoadSplashBitmap("gfx\\slide.bmp", nullptr);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(BlitSplashBitmap(slide), 0);
    std::vector<uint32_t> screen(static_cast<size_t>(WIDTH) * HEIGHT);
    ASSERT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, screen.data()), DRAW_OK);
    int wrong = 0;
    for (int y = 0; y < HEIGHT; ++y)
    {
        for (int x = 0; x < WIDTH; ++x)
        {
            size_t i = static_cast<size_t>(y) * WIDTH + x;
            if (!PixelWithin(screen[i], picture.pixels[i], 1) && ++wrong <= 8)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": "
                              << PixelNear(screen[i], picture.pixels[i], 1).message();
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    FreeSplashBitmap(slide);
}
