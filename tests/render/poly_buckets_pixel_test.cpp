// Textured opaque polygons and overlapping translucent ones drawn through the buckets and the
// sorted list by the OpenGL device, checked at probe pixels.
#include "render/poly_buckets.h"

#include "platform/window.h"
#include "render/display_device.h"
#include "shell/program_entry.h"
#include "support/game_process.h"
#include "texture_fixture.h"

#include "support/pixel_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr int SIZE = 128;
constexpr uint32_t BACKGROUND = 0x404040;
constexpr uint32_t NO_FOG = 0xFF000000;

enum TestPage
{
    PAGE_RED_GREEN = 1, // left half red, right half green
    PAGE_HOLE = 2,      // yellow with a black (see-through) square in the middle
    PAGE_RED = 3,
    PAGE_BLUE = 4,
};

// Builds the image row by row, taking each pixel from the callback as 0xRRGGBB. The parameter is a
// plain function pointer, so only lambdas without captures fit.
BitmapImage Picture(uint32_t (*colour)(int x, int y))
{
    BitmapImage image;
    image.width = 16;
    image.height = 16;
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            image.pixels.push_back(colour(x, y));
        }
    }
    return image;
}

struct Rgb
{
    int r, g, b;
};

// Compares the three colour bytes and ignores alpha. The tolerance of 8 per channel absorbs
// rounding yet stays far below the gap a wrong blend order makes, such as 160 instead of 80 in
// red.
testing::AssertionResult Near(uint32_t argb, Rgb expected)
{
    Rgb a{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
          static_cast<int>(argb & 0xFF)};
    const int tolerance = 8;
    if (std::abs(a.r - expected.r) <= tolerance && std::abs(a.g - expected.g) <= tolerance &&
        std::abs(a.b - expected.b) <= tolerance)
    {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "pixel (" << a.r << ", " << a.g << ", " << a.b << ") instead of (" << expected.r
           << ", " << expected.g << ", " << expected.b << ")";
}

// The corners of a screen rectangle at one view depth, showing the whole page.
void Rectangle(TLVertex* v, float x1, float y1, float x2, float y2, float depth, uint32_t diffuse)
{
    // Entry i of the four tables describes one corner, going round from (x1, y1), which gets u and
    // v 0, to (x2, y2), which gets 1 and 1, and on to (x1, y2).
    const float xs[4] = {x1, x2, x2, x1};
    const float ys[4] = {y1, y1, y2, y2};
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        v[i] = TLVertex{xs[i], ys[i], DepthBufferZ(depth), 1.0f / depth, diffuse, NO_FOG,
                        us[i], vs[i]};
    }
}

class PolyBucketPixelTest : public ::testing::Test
{
protected:
    TextureDataFolder data{true};
    SavedGlobals saved;

    void SetUp() override
    {
        // GoogleTest still runs TearDown after a skip in SetUp, which is why that method asks
        // about the display again.
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        KeepTexturePages(&saved);
        saved.Keep(RenderSettings);
        OpenGlTestDisplay("Zorvic bucket pixel test", SIZE, SIZE);
        // An assertion failing inside the helper returns from the helper alone, so the failure has
        // to be looked up here before the device is used.
        if (HasFatalFailure())
        {
            return;
        }
        DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);

        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();
        ClearTexturePages();
        // On a rectangle 64 pixels wide each texel covers 4 pixels, so the probe at x = 10 reads
        // texel 2, red, and the one at x = 54 reads texel 13, green.
        data.Write(
            "gfx/redgreen.bmp",
            EncodeBitmap(Picture([](int x, int) { return x < 8 ? 0xFF0000u : 0x00FF00u; }), 24, 0));
        data.Write("gfx/hole.bmp", EncodeBitmap(Picture(
                                                    [](int x, int y)
                                                    {
                                                        // Drawn 64 pixels wide from (64, 0), the hole covers
                                                        // x 80 to 111 and y 16 to 47. The probe (96, 32) is
                                                        // at its centre and (70, 10) lies outside it.
                                                        bool inside =
                                                            x >= 4 && x < 12 && y >= 4 && y < 12;
                                                        return inside ? 0u : 0xFFFF00u;
                                                    }),
                                                8, 0));
        data.Write("gfx/red.bmp", EncodeBitmap(Picture([](int, int) { return 0xFF0000u; }), 8, 0));
        data.Write("gfx/blue.bmp",
                   EncodeBitmap(Picture([](int, int) { return 0x0000FFu; }), 24, 1));
        ASSERT_EQ(LoadTexture("gfx\\redgreen.bmp", PAGE_RED_GREEN, 16, 16, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\hole.bmp", PAGE_HOLE, 16, 16, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\red.bmp", PAGE_RED, 16, 16, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\blue.bmp", PAGE_BLUE, 16, 16, 0, 1, 0), 1);

        AlphaRef = 128;
        ASSERT_EQ(SetNearFar(30.0f, 4096.0f), 1);
        // The buckets and the sorted list are globals that outlive a test, so both are emptied
        // before anything is queued.
        InitPolyBuckets();
        ResetSortedPolys();
    }

    void TearDown() override
    {
        if (HaveDisplay())
        {
            FreeAllTextures();
            FreeTexturePages();
            DrawCloseAdapter();
            PlatformShutdown();
        }
    }
};
} // namespace

TEST_F(PolyBucketPixelTest, OpaquePagesThenTranslucentPolygonsBackToFront)
{
    ASSERT_EQ(DrawBeginScene(), DRAW_OK);
    ResetRenderStates();
    DrawRect all{0, 0, SIZE, SIZE};
    ASSERT_EQ(DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, BACKGROUND, 1.0f),
              DRAW_OK);

    // Opaque: the red and green page on the left half, the holed page top right.
    Rectangle(ReservePolyBucket(&TexPolyBuckets[BucketVariant(0, 0)][PAGE_RED_GREEN],
                                PAGE_RED_GREEN, 0, 4),
              0, 0, 64, 128, 500.0f, 0xFFFFFFFF);
    Rectangle(ReservePolyBucket(&TexPolyBuckets[BucketVariant(0, 0)][PAGE_HOLE], PAGE_HOLE, 0, 4),
              64, 0, 128, 64, 500.0f, 0xFFFFFFFF);

    // Translucent: a near blue square queued before a far red one that it overlaps; the far one
    // also reaches behind the opaque half, where the depth test hides it.
    SortedPoly* nearBlue = AllocSortedPoly(POLY_FLAGS_CLIPPED, 4, PAGE_BLUE, 0, SEMI_ALPHA);
    ASSERT_NE(nearBlue, nullptr);
    // Alpha 0x80 with white diffuse gives an even mix: half the page's colour plus half of what is
    // already there.
    Rectangle(nearBlue->vertices, 80, 80, 128, 128, 200.0f, 0x80FFFFFF);
    SortedPoly* farRed = AllocSortedPoly(POLY_FLAGS_CLIPPED, 4, PAGE_RED, 0, SEMI_ALPHA);
    ASSERT_NE(farRed, nullptr);
    Rectangle(farRed->vertices, 40, 70, 112, 120, 1000.0f, 0x80FFFFFF);

    // The opaque polygons go first because their depths must be in the buffer before the
    // translucent ones are tested against them. The probe at (50, 100) depends on it.
    FlushPolyBuckets();
    DrawSortedPolys();
    ASSERT_EQ(DrawEndScene(), DRAW_OK);

    EXPECT_TRUE(Near(ReadPixel(10, 20), {255, 0, 0})) << "left of the opaque page";
    EXPECT_TRUE(Near(ReadPixel(54, 20), {0, 255, 0})) << "right of the opaque page";
    EXPECT_TRUE(Near(ReadPixel(70, 10), {255, 255, 0})) << "the holed page";
    EXPECT_TRUE(Near(ReadPixel(96, 32), {64, 64, 64})) << "through the hole";
    EXPECT_TRUE(Near(ReadPixel(50, 100), {0, 255, 0})) << "far translucent behind the opaque page";
    // Half of red 255 plus half of grey 64 is 160, and the other channels keep half the grey, 32.
    // Blue blended over that halves it again, giving the (80, 16, 144) expected last.
    EXPECT_TRUE(Near(ReadPixel(70, 75), {160, 32, 32})) << "far translucent over the background";
    EXPECT_TRUE(Near(ReadPixel(120, 125), {32, 32, 160})) << "near translucent alone";
    // Far first, then near over it; the other order would give (160, 16, 80).
    EXPECT_TRUE(Near(ReadPixel(100, 100), {80, 16, 144})) << "near over far";
}

// The three squares share page, fog and blend mode, so they go out together. The probes check that
// the triangles inside that single call still run from far to near.
TEST_F(PolyBucketPixelTest, ARunOfTranslucentEntriesInOneDrawBlendsBackToFront)
{
    ASSERT_EQ(DrawBeginScene(), DRAW_OK);
    ResetRenderStates();
    DrawRect all{0, 0, SIZE, SIZE};
    ASSERT_EQ(DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, BACKGROUND, 1.0f),
              DRAW_OK);
    // Untextured halves of red, green and blue, queued near first, overlapping in the middle.
    const struct
    {
        float x1, y1, depth;
        uint32_t diffuse;
    } squares[] = {
        {48, 48, 200.0f, 0x800000FF}, {32, 32, 600.0f, 0x8000FF00}, {16, 16, 1000.0f, 0x80FF0000}};
    for (const auto& q : squares)
    {
        SortedPoly* entry = AllocSortedPoly(POLY_FLAGS_CLIPPED, 4, -1, 0, SEMI_ALPHA);
        ASSERT_NE(entry, nullptr);
        // Rectangle writes textured corners, so they go through a temporary and are copied without
        // u and v into the vertex type an untextured entry uses.
        TLVertex v[4];
        Rectangle(v, q.x1, q.y1, q.x1 + 64, q.y1 + 64, q.depth, q.diffuse);
        for (int i = 0; i < 4; ++i)
        {
            entry->colourVertices[i] =
                TLColourVertex{v[i].x, v[i].y, v[i].z, v[i].rhw, v[i].diffuse, v[i].specular};
        }
    }
    DrawResetCallCounts();
    DrawSortedPolys();
    ASSERT_EQ(DrawEndScene(), DRAW_OK);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_DRAW_INDEXED_PRIMITIVE), 1);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_DRAW_PRIMITIVE), 0);

    // Each square halves what is there and adds about 128 to its own channel: grey 64 becomes
    // (160, 32, 32), then (80, 144, 16), then (40, 72, 136).
    EXPECT_TRUE(Near(ReadPixel(20, 20), {160, 32, 32})) << "red alone";
    EXPECT_TRUE(Near(ReadPixel(40, 40), {80, 144, 16})) << "green over red";
    // Red, then green, then blue; any other order gives another colour.
    EXPECT_TRUE(Near(ReadPixel(60, 60), {40, 72, 136})) << "blue over green over red";
    // The red square ends at 80 and the green one at 96, so only the blue one, from 48 to 112,
    // reaches this pixel.
    EXPECT_TRUE(Near(ReadPixel(100, 100), {32, 32, 160})) << "blue alone";
}
