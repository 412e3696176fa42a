/*
 * Draws small scenes through the GL backend into a 128 by 128 display and judges them by the
 * pixels read back, or by the number of GL calls a draw took. The fixture brings up the platform,
 * window, backend, adapter and display in that order, and closes the adapter before the platform.
 * A test sets viewport, render or stage state, draws through the quad helpers or directly, then
 * compares colours with Pixel and Near. The draw calls take no device argument, so state set by
 * one case is still there for the next; loops over cases therefore set what they depend on again,
 * and most clear first.
 */
#include "platform/draw_device.h"

#include "platform/window.h"
#include "support/game_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr int SIZE = 128;
// The top byte of the specular colour is the fog factor: 0xFF leaves the vertex colour as it is,
// 0x00 replaces it with the fog colour.
constexpr uint32_t OPAQUE_FOG_FREE = 0xFF000000; // specular: no fog

struct Rgb
{
    int r, g, b;
};

// Takes the colour bytes out of an ARGB word and drops the alpha, so no comparison built on it
// looks at alpha. 0x00FF8000 gives (255, 128, 0).
Rgb Split(uint32_t argb)
{
    return Rgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
               static_cast<int>(argb & 0xFF)};
}

// The tolerance is inclusive and applies to each channel by itself. It returns an AssertionResult
// rather than a bool so that a failing EXPECT_TRUE prints both colours.
testing::AssertionResult Near(uint32_t actual, Rgb expected, int tolerance)
{
    Rgb a = Split(actual);
    if (std::abs(a.r - expected.r) <= tolerance && std::abs(a.g - expected.g) <= tolerance &&
        std::abs(a.b - expected.b) <= tolerance)
    {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "pixel (" << a.r << ", " << a.g << ", " << a.b << ") instead of (" << expected.r
           << ", " << expected.g << ", " << expected.b << ")";
}

// The default reciprocal depth of 1 is the same at each corner of a shape, which makes its
// interpolation plain and linear; the clipping tests pass 1 / d instead.
DrawColourVertex ColourVertex(float x, float y, float z, uint32_t diffuse,
                              uint32_t specular = OPAQUE_FOG_FREE, float rhw = 1.0f)
{
    return DrawColourVertex{x, y, z, rhw, diffuse, specular};
}

// An untextured screen rectangle as a fan.
uint32_t ColourQuad(float x1, float y1, float x2, float y2, float z, uint32_t diffuse,
                    uint32_t specular = OPAQUE_FOG_FREE)
{
    // The corners run round the rectangle from the top left, since a fan joins corner 0 to each
    // later pair: triangles 0, 1, 2 and 0, 2, 3. Listing them row by row would fold the shape over
    // itself.
    DrawColourVertex v[4] = {
        ColourVertex(x1, y1, z, diffuse, specular), ColourVertex(x2, y1, z, diffuse, specular),
        ColourVertex(x2, y2, z, diffuse, specular), ColourVertex(x1, y2, z, diffuse, specular)};
    return DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_COLOUR, v, 4, 0);
}

// A textured screen rectangle showing the whole texture.
uint32_t TexturedQuad(float x1, float y1, float x2, float y2, uint32_t diffuse = 0xFFFFFFFF)
{
    DrawVertex v[4] = {{x1, y1, 0.5f, 1.0f, diffuse, OPAQUE_FOG_FREE, 0.0f, 0.0f},
                       {x2, y1, 0.5f, 1.0f, diffuse, OPAQUE_FOG_FREE, 1.0f, 0.0f},
                       {x2, y2, 0.5f, 1.0f, diffuse, OPAQUE_FOG_FREE, 1.0f, 1.0f},
                       {x1, y2, 0.5f, 1.0f, diffuse, OPAQUE_FOG_FREE, 0.0f, 1.0f}};
    // The same two triangles that a fan would make, spelled out as a list, so textured quads
    // exercise the indexed path while ColourQuad exercises the plain one.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_TEXTURED, v, 4, indices, 6, 0);
}

// Each test gets a fresh window and display. CreateDisplay may be called again inside a test to
// replace the display with one of another depth.
class GlDrawDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip ends SetUp here and the test body does not run, but GoogleTest still calls
        // TearDown, which therefore runs with nothing opened.
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        ASSERT_EQ(PlatformInit(), 1);
        ASSERT_EQ(PlatformCreateWindow("Zorvic draw device test", 0, SIZE, SIZE), 1);
        // The backend is chosen before the adapter is opened, so that the adapter and all that
        // follows belong to GL.
        DrawUseBackend(DRAW_BACKEND_GL);
        ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
        // A failed ASSERT inside the helper returns from the helper alone. As the last step of
        // SetUp that is enough: GoogleTest sees the fatal failure and leaves the test body out.
        CreateDisplay(32);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the device goes while the platform and its window still exist.
        DrawCloseAdapter();
        PlatformShutdown();
    }

    void CreateDisplay(int bits)
    {
        DrawDisplayRequest request{SIZE, SIZE, bits, 0, 0, 24};
        DrawDisplayInfo info{};
        int step = 0;
        ASSERT_EQ(DrawCreateDisplay(request, &info, &step), DRAW_OK) << "step " << step;
        ASSERT_GE(info.depthBits, 16);
        // The tests draw triangles of either winding, for example through reversed indices, so
        // culling would drop some of them. It is set here, after creation, so that each display
        // made by this helper has it.
        DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
        ClearAll(0);
    }

    // Also resets the depth to 1.0, the farthest value. Without that, a quad from an earlier case
    // could hide a later one under a less-equal test.
    static void ClearAll(uint32_t colour)
    {
        DrawRect all{0, 0, SIZE, SIZE};
        ASSERT_EQ(DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, colour, 1.0f),
                  DRAW_OK);
    }

    static uint32_t Pixel(int x, int y)
    {
        uint32_t argb = 0;
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. If the
        // read fails, the test goes on with argb still 0, which compares as black.
        EXPECT_EQ(DrawReadPixels(x, y, 1, 1, &argb), DRAW_OK);
        return argb;
    }

    // Texels are passed as 32-bit values for both formats. Each level needs (width >> level) x
    // (height >> level) of them, and levels may be at most 2 because there are two image
    // arguments. The caller owns the handle and releases it.
    static DrawTexture MakeTexture(int format, int width, int height, int levels,
                                   const std::vector<uint32_t>& level0,
                                   const std::vector<uint32_t>& level1 = {})
    {
        DrawTexture texture = 0;
        EXPECT_EQ(DrawCreateTexture(width, height, levels, format, &texture), DRAW_OK);
        const std::vector<uint32_t>* images[2] = {&level0, &level1};
        for (int level = 0; level < levels; ++level)
        {
            int w = width >> level;
            if (format == DRAW_TEXTURE_1555)
            {
                // Narrowing keeps the low 16 bits, so a 1555 texel is written as an ordinary
                // number such as 0xFC00. The row pitch is in bytes: two a texel here, four in the
                // other branch.
                std::vector<uint16_t> words(images[level]->begin(), images[level]->end());
                EXPECT_EQ(DrawUploadTexture(texture, level, words.data(), w * 2), DRAW_OK);
            }
            else
            {
                EXPECT_EQ(DrawUploadTexture(texture, level, images[level]->data(), w * 4), DRAW_OK);
            }
        }
        return texture;
    }
};
} // namespace

TEST_F(GlDrawDeviceTest, ClearStaysInsideTheViewport)
{
    // Covers x 32 to 95 and y 40 to 87; the far edges, 96 and 88, are outside. The probes below
    // sit in pairs on either side of these edges.
    ASSERT_EQ(DrawSetViewport(32, 40, 64, 48), DRAW_OK);
    DrawRect all{0, 0, SIZE, SIZE};
    ASSERT_EQ(DrawClear(&all, 1, DRAW_CLEAR_TARGET, 0x00FF8000, 1.0f), DRAW_OK);
    // A rectangle across the viewport's edge is cut at the edge.
    DrawRect part{80, 80, 120, 120};
    // The part of 80 to 120 that lies inside the viewport is x 80 to 95, y 80 to 87. So (95, 87)
    // turns blue, (100, 100) stays black and (79, 85) keeps the orange of the first clear.
    ASSERT_EQ(DrawClear(&part, 1, DRAW_CLEAR_TARGET, 0x000000FF, 1.0f), DRAW_OK);
    const struct
    {
        int x, y;
        Rgb colour;
    } probes[] = {
        {31, 50, {0, 0, 0}},   {32, 40, {255, 128, 0}}, {95, 40, {255, 128, 0}},
        {96, 50, {0, 0, 0}},   {50, 39, {0, 0, 0}},     {50, 87, {255, 128, 0}},
        {50, 88, {0, 0, 0}},   {85, 85, {0, 0, 255}},   {95, 87, {0, 0, 255}},
        {100, 100, {0, 0, 0}}, {79, 85, {255, 128, 0}},
    };
    for (const auto& p : probes)
    {
        EXPECT_TRUE(Near(Pixel(p.x, p.y), p.colour, 0)) << p.x << ", " << p.y;
    }
    // Drawing is held inside the viewport too.
    ASSERT_EQ(ColourQuad(0, 0, SIZE, SIZE, 0.5f, 0xFF00FF00), DRAW_OK);
    EXPECT_TRUE(Near(Pixel(20, 20), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(60, 60), {0, 255, 0}, 0));
}

// Each expected colour is source x source factor + destination x destination factor, held to 255 a
// channel. Alpha: 200 x 128/255 + 100 x 127/255 = 150. Additive: 200 + 100 is cut to 255.
// Subtractive: 100 x (1 - 200/255) = 22 and 100 x (1 - 50/255) = 80.
TEST_F(GlDrawDeviceTest, BlendModesCombineSourceAndDestination)
{
    struct Case
    {
        const char* name;
        int blend;
        uint32_t source, destination;
        Rgb expected;
    };
    // Destination (100, 100, 100); source (200, 50, 0) with alpha 128.
    const Case cases[] = {
        {"off", 0, DRAW_BLEND_ONE, DRAW_BLEND_ZERO, {200, 50, 0}},
        {"alpha", 1, DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA, {150, 75, 50}},
        {"additive", 1, DRAW_BLEND_ONE, DRAW_BLEND_ONE, {255, 150, 100}},
        {"subtractive", 1, DRAW_BLEND_ZERO, DRAW_BLEND_INV_SRC_COLOUR, {22, 80, 100}},
    };
    // Translucent drawing modulates the (white) texture alpha by the vertex alpha.
    DrawSetStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_MODULATE);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The destination is part of the result, so it has to be put back to 100 a channel before
        // each case; otherwise a case would blend over the one before it.
        ClearAll(0x00646464);
        DrawSetRenderState(DRAW_RS_ALPHA_BLEND, static_cast<uint32_t>(c.blend));
        DrawSetRenderState(DRAW_RS_SRC_BLEND, c.source);
        DrawSetRenderState(DRAW_RS_DEST_BLEND, c.destination);
        ASSERT_EQ(ColourQuad(16, 16, 112, 112, 0.5f, 0x80C83200), DRAW_OK);
        EXPECT_TRUE(Near(Pixel(64, 64), c.expected, 3));
        // Outside the quad the cleared colour must be untouched, which also shows that the blend
        // really had (100, 100, 100) to work on.
        EXPECT_TRUE(Near(Pixel(8, 8), {100, 100, 100}, 0));
    }
}

TEST_F(GlDrawDeviceTest, ZTestAndZWriteFollowTheirStates)
{
    struct Case
    {
        const char* name;
        int zEnable, zWrite;
        uint32_t zFunc;
        Rgb expected; // after green at z 0.5, then red at z 0.7, then blue at z 0.6
    };
    // Less-equal with writing: green leaves 0.5, so 0.7 and 0.6 both fail. Without writing the
    // depth stays at the cleared 1.0, all three pass and blue, the last, shows. Greater: red
    // passes as 0.7 > 0.5, then blue fails as 0.6 is not above 0.7.
    const Case cases[] = {
        {"less-equal keeps the nearest", 1, 1, DRAW_CMP_LESS_EQUAL, {0, 255, 0}},
        {"no Z write lets later quads through", 1, 0, DRAW_CMP_LESS_EQUAL, {0, 0, 255}},
        {"greater takes the farther", 1, 1, DRAW_CMP_GREATER, {255, 0, 0}},
        {"no Z test draws in order", 0, 1, DRAW_CMP_LESS_EQUAL, {0, 0, 255}},
        {"always", 1, 1, DRAW_CMP_ALWAYS, {0, 0, 255}},
        {"never", 1, 1, DRAW_CMP_NEVER, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearAll(0);
        DrawSetRenderState(DRAW_RS_Z_ENABLE, static_cast<uint32_t>(c.zEnable));
        DrawSetRenderState(DRAW_RS_Z_WRITE, static_cast<uint32_t>(c.zWrite));
        DrawSetRenderState(DRAW_RS_Z_FUNC, c.zFunc);
        ColourQuad(16, 16, 112, 112, 0.5f, 0xFF00FF00);
        // The first green quad has just failed against 1.0 here. Drawing it again under ALWAYS
        // puts 0.5 into the depth buffer; then the tested comparison is restored before red and
        // blue arrive.
        if (c.zFunc == DRAW_CMP_GREATER)
        {
            // Greater than the cleared 1.0 never passes: start from a known nearer value.
            DrawSetRenderState(DRAW_RS_Z_FUNC, DRAW_CMP_ALWAYS);
            ColourQuad(16, 16, 112, 112, 0.5f, 0xFF00FF00);
            DrawSetRenderState(DRAW_RS_Z_FUNC, c.zFunc);
        }
        ColourQuad(16, 16, 112, 112, 0.7f, 0xFFFF0000);
        ColourQuad(16, 16, 112, 112, 0.6f, 0xFF0000FF);
        EXPECT_TRUE(Near(Pixel(64, 64), c.expected, 0));
    }
}

TEST_F(GlDrawDeviceTest, VertexFogMixesTowardsTheFogColour)
{
    struct Case
    {
        int fog;
        uint32_t specular;
        Rgb expected;
    };
    // The result is vertex colour x factor + fog colour x (1 - factor). For white under blue fog
    // at 0x80, red and green are 255 x 128/255 = 128 while blue stays 255, so blue alone could not
    // tell these cases apart. The first row has a factor of 0 but fog off, so it must stay white.
    const Case cases[] = {
        {0, 0x00000000, {255, 255, 255}}, {1, 0xFF000000, {255, 255, 255}},
        {1, 0x80000000, {128, 128, 255}}, {1, 0x40000000, {64, 64, 255}},
        {1, 0x00000000, {0, 0, 255}},
    };
    DrawSetRenderState(DRAW_RS_FOG_COLOUR, 0x000000FF);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fog << " " << std::hex << c.specular);
        ClearAll(0);
        DrawSetRenderState(DRAW_RS_FOG_ENABLE, static_cast<uint32_t>(c.fog));
        ColourQuad(16, 16, 112, 112, 0.5f, 0xFFFFFFFF, c.specular);
        EXPECT_TRUE(Near(Pixel(64, 64), c.expected, 2));
    }
}

TEST_F(GlDrawDeviceTest, ColourKeyAndAlphaTestDropTexels)
{
    // Left texels transparent black; right ones red, the bottom one with alpha 0x80.
    std::vector<uint32_t> texels = {0x00000000, 0xFFFF0000, 0x00000000, 0x80FF0000};
    DrawTexture texture = MakeTexture(DRAW_TEXTURE_8888, 2, 2, 1, texels);
    ASSERT_NE(texture, 0u);
    ASSERT_EQ(DrawSetTexture(0, texture), DRAW_OK);
    struct Case
    {
        const char* name;
        int keyed, keyState, alphaTest;
        uint32_t alphaRef;
        Rgb left, topRight, bottomRight;
    };
    const Rgb background{0, 255, 0}, black{0, 0, 0}, red{255, 0, 0};
    // The key needs both the texture's flag and the render state; with either missing the
    // transparent black texels are drawn as black. Keying leaves the half-transparent red in
    // place. At a reference of 200 the alphas 0 and 128 are dropped and 255 stays; at 0 even alpha
    // 0 passes, so equality passes.
    const Case cases[] = {
        {"keyed", 1, 1, 0, 0, background, red, red},
        {"key state off", 1, 0, 0, 0, black, red, red},
        {"texture not keyed", 0, 1, 0, 0, black, red, red},
        {"alpha test at 200", 0, 0, 1, 200, background, red, background},
        {"alpha test at 0", 0, 0, 1, 0, black, red, red},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearAll(0x0000FF00);
        DrawSetTextureColourKey(texture, c.keyed);
        DrawSetRenderState(DRAW_RS_COLOUR_KEY, static_cast<uint32_t>(c.keyState));
        DrawSetRenderState(DRAW_RS_ALPHA_TEST, static_cast<uint32_t>(c.alphaTest));
        DrawSetRenderState(DRAW_RS_ALPHA_REF, c.alphaRef);
        ASSERT_EQ(TexturedQuad(0, 0, SIZE, SIZE), DRAW_OK);
        // Each texel covers 64 by 64 pixels of the full-screen quad, so these probes fall well
        // within the top left, top right and bottom right texels. The green clear shows through
        // where a texel was dropped.
        EXPECT_TRUE(Near(Pixel(30, 30), c.left, 0));
        EXPECT_TRUE(Near(Pixel(100, 30), c.topRight, 0));
        EXPECT_TRUE(Near(Pixel(100, 100), c.bottomRight, 0));
    }
    EXPECT_EQ(DrawReleaseTexture(texture), DRAW_OK);
    // The released handle must be refused, not bound again.
    EXPECT_EQ(DrawSetTexture(0, texture), DRAW_ERR_BAD_HANDLE);
}

TEST_F(GlDrawDeviceTest, TheNearPlaneCutsATriangleThatCrossesIt)
{
    // View-space points projected as the game does: x = c + X s / d, z from near 30, far 4096.
    const float n = 30.0f, f = 4096.0f, s = 128.0f, centre = 64.0f;
    auto project = [&](float x, float y, float d)
    {
        // Maps depth n to 0 and f to 1. A point nearer than n comes out negative: the apex at
        // depth 15 gets about -1.007, the base at 60 about 0.504. Clipping has to happen at z = 0,
        // not at the edge of the screen.
        float z = f / (f - n) - n * f / ((f - n) * d);
        return ColourVertex(centre + x * s / d, centre + y * s / d, z, 0xFFFFFFFF, OPAQUE_FOG_FREE,
                            1.0f / d);
    };
    // The apex lies between the eye and the near plane; the base well beyond it. The edges
    // cross the near plane a third of the way down, at screen y = 64 + 13.33 x 128 / 30 = 120.9.
    DrawColourVertex triangle[3] = {project(0, 0, 15), project(-40, 40, 60), project(40, 40, 60)};
    ASSERT_EQ(DrawPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR, triangle, 3, 0), DRAW_OK);
    // The screen triangle runs from the apex (64, 64) down to y = 149; only the part below the
    // crossing is in front of the near plane.
    EXPECT_TRUE(Near(Pixel(64, 80), {0, 0, 0}, 0));
    // Together with the next probe this brackets the cut at 120.9: three pixels above it nothing
    // is drawn, three below it the triangle shows.
    EXPECT_TRUE(Near(Pixel(64, 118), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(64, 124), {255, 255, 255}, 0));
    // The edges have |x| = y in view space, so on screen the half width at y = 126 is 126 - 64 =
    // 62. x = 30 is 34 from the centre and lies inside.
    EXPECT_TRUE(Near(Pixel(30, 126), {255, 255, 255}, 0));
}

TEST_F(GlDrawDeviceTest, TexturesArePerspectiveCorrect)
{
    // A floor strip from depth 40 to 400; the texture is red for u below a half, green above.
    DrawTexture texture = MakeTexture(DRAW_TEXTURE_8888, 2, 1, 1, {0xFFFF0000, 0xFF00FF00});
    DrawSetTexture(0, texture);
    // Keeps u at the strip's two ends from wrapping round to the texel of the other colour.
    DrawSetStageState(0, DRAW_TSS_ADDRESS, DRAW_ADDRESS_CLAMP);
    const float s = 128.0f, centre = 64.0f;
    // The height of 10 below the eye makes screen y = 64 + 1280 / d: 96 at depth 40 and 67.2 at
    // depth 400. The reciprocal depth passed with each corner is what lets u be interpolated in
    // perspective.
    auto project = [&](float x, float d, float u)
    {
        return DrawVertex{centre + x * s / d, centre + 10.0f * s / d, 0.5f, 1.0f / d,
                          0xFFFFFFFF,         OPAQUE_FOG_FREE,        u,    0.5f};
    };
    DrawVertex quad[4] = {project(-10, 40, 0), project(10, 40, 0), project(10, 400, 1),
                          project(-10, 400, 1)};
    ASSERT_EQ(DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, quad, 4, 0), DRAW_OK);
    // u = 0.5 lies at depth 220, screen y 69.8; drawn without perspective it would be at 81.6.
    EXPECT_TRUE(Near(Pixel(64, 68), {0, 255, 0}, 0));
    // This probe and the one at 78 decide the test. Both lie above 81.6, so interpolation that is
    // linear on the screen would show green there. 68 and 94 have the same colour either way and
    // check the two ends.
    EXPECT_TRUE(Near(Pixel(64, 72), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(64, 78), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(64, 94), {255, 0, 0}, 0));
}

TEST_F(GlDrawDeviceTest, BothTextureFormatsCarryTwoMipLevels)
{
    struct Case
    {
        const char* name;
        int format;
        uint32_t top, half; // texel values of the two levels
        Rgb topColour, halfColour;
    };
    // In 1555 the top bit is alpha, followed by 5 bits each of red, green and blue: 0xFC00 is
    // opaque full red, 0x801F opaque full blue. The two levels differ in colour so that the pixel
    // tells which one was sampled.
    const Case cases[] = {
        {"16-bit", DRAW_TEXTURE_1555, 0xFC00, 0x801F, {255, 0, 0}, {0, 0, 255}},
        {"32-bit", DRAW_TEXTURE_8888, 0xFFFF8000, 0xFF0080FF, {255, 128, 0}, {0, 128, 255}},
    };
    // Picks one level instead of mixing two, so each quad shows the pure colour of its level.
    DrawSetStageState(0, DRAW_TSS_MIP_FILTER, DRAW_MIP_POINT);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DrawTexture texture = MakeTexture(c.format, 16, 16, 2, std::vector<uint32_t>(256, c.top),
                                          std::vector<uint32_t>(64, c.half));
        ASSERT_NE(texture, 0u);
        DrawSetTexture(0, texture);
        ClearAll(0);
        ASSERT_EQ(TexturedQuad(0, 0, 16, 16), DRAW_OK);   // one texel a pixel: the top level
        // Four texels a pixel along each axis asks for level 2, since log2(4) = 2. The texture
        // ends at level 1, so the choice is held to that.
        ASSERT_EQ(TexturedQuad(64, 64, 68, 68), DRAW_OK); // four texels a pixel: the half level
        EXPECT_TRUE(Near(Pixel(8, 8), c.topColour, 4));
        EXPECT_TRUE(Near(Pixel(66, 66), c.halfColour, 4));
        DrawReleaseTexture(texture);
    }
}

TEST_F(GlDrawDeviceTest, SixteenBitDisplayKeepsItsChannelDepth)
{
    // Replaces the 32-bit display made in SetUp.
    CreateDisplay(16);
    ClearAll(0x00FF8040);
    // 5, 6 and 5 bits: 0x80 and 0x40 come back as the nearest values those bits hold.
    EXPECT_TRUE(Near(Pixel(10, 10), {255, 130, 66}, 4));
    EXPECT_EQ(DrawGetDisplayInfo().bitsPerPixel, 16);
}

// The frame goes straight into a window of the mode's size and through the off-screen buffer
// otherwise; either way a read-back after the present sees the frame just shown, not an older
// one or the other buffer, and going back and forth between the two keeps it so.
TEST_F(GlDrawDeviceTest, EveryWayOfShowingAFrameReadsBackTheFrameShown)
{
    struct Case
    {
        const char* what;
        int bits;
        int fullScreen;
    };
    const Case cases[] = {
        {"a window of the mode", 32, 0},
        {"stretched over the whole screen", 32, 1},
        {"16 bits", 16, 0},
        {"a window of the mode again", 32, 0},
    };
    // Indexed by fullScreen. Later cases and frames overwrite earlier counts, so the comparison at
    // the end uses the last windowed present and the last full-screen one.
    uint32_t presentCalls[2] = {};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DrawDisplayRequest request{SIZE, SIZE, c.bits, 0, c.fullScreen, 24};
        DrawDisplayInfo info{};
        int step = 0;
        ASSERT_EQ(DrawCreateDisplay(request, &info, &step), DRAW_OK) << "step " << step;
        // Display creation is called directly here because the helper does not ask for full
        // screen, so the culling state has to be set here too.
        DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
        // Each pair is the clear colour and the colour of the left half. The two frames have no
        // colour in common, so reading back the previous frame fails at both probes.
        const uint32_t frames[2][2] = {{0x00FF0000, 0xFF00FF00}, {0x000000FF, 0xFFFFFF00}};
        for (const auto& colours : frames)
        {
            ClearAll(colours[0]);
            ASSERT_EQ(ColourQuad(0, 0, SIZE / 2, SIZE, 0.5f, colours[1]), DRAW_OK);
            // Taken right before the present, after the clear and the quad, so the difference
            // counts the calls of the present alone.
            uint64_t before = DrawGlCallCount();
            ASSERT_EQ(DrawPresent(0), DRAW_OK);
            presentCalls[c.fullScreen] = static_cast<uint32_t>(DrawGlCallCount() - before);
            EXPECT_TRUE(Near(Pixel(SIZE / 4, SIZE / 2), Split(colours[1]), 0));
            EXPECT_TRUE(Near(Pixel(SIZE * 3 / 4, SIZE / 2), Split(colours[0]), 0));
        }
    }
    EXPECT_LT(presentCalls[0], presentCalls[1]) << "a window of the mode needs no copy";
}

TEST_F(GlDrawDeviceTest, LinesPointsAndIndexedTrianglesDraw)
{
    DrawColourVertex line[2] = {ColourVertex(10, 20, 0.5f, 0xFFFF0000),
                                ColourVertex(110, 20, 0.5f, 0xFFFF0000)};
    ASSERT_EQ(DrawPrimitive(DRAW_PRIM_LINE_LIST, DRAW_VERTEX_COLOUR, line, 2, 0), DRAW_OK);
    DrawColourVertex points[2] = {ColourVertex(30, 40, 0.5f, 0xFF00FF00),
                                  ColourVertex(90, 40, 0.5f, 0xFF0000FF)};
    ASSERT_EQ(DrawPrimitive(DRAW_PRIM_POINT_LIST, DRAW_VERTEX_COLOUR, points, 2, 0), DRAW_OK);
    DrawColourVertex corners[4] = {
        ColourVertex(20, 60, 0.5f, 0xFFFFFF00), ColourVertex(100, 60, 0.5f, 0xFFFFFF00),
        ColourVertex(100, 100, 0.5f, 0xFFFFFF00), ColourVertex(20, 100, 0.5f, 0xFFFFFF00)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR, corners, 4, indices,
                                   6, 0),
              DRAW_OK);
    EXPECT_TRUE(Near(Pixel(60, 20), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(30, 40), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(Pixel(90, 40), {0, 0, 255}, 0));
    EXPECT_TRUE(Near(Pixel(60, 30), {0, 0, 0}, 0));
    // The quad is split along the line from (20, 60) to (100, 100). This pixel is just below it,
    // in the second indexed triangle, and (99, 99) is just above it, in the first, so both
    // triangles are checked.
    EXPECT_TRUE(Near(Pixel(21, 61), {255, 255, 0}, 0));
    EXPECT_TRUE(Near(Pixel(99, 99), {255, 255, 0}, 0));

    // An index past the vertices is refused and draws nothing.
    const uint16_t bad[3] = {0, 1, 4};
    // Removes the yellow rectangle first; the probe at (60, 62) lies inside it and would otherwise
    // still be yellow.
    ClearAll(0);
    // Four vertices allow indices 0 to 3, so 4 is the first value out of range. The two good
    // indices before it do not save the draw.
    EXPECT_EQ(
        DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR, corners, 4, bad, 3, 0),
        DRAW_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(Near(Pixel(60, 62), {0, 0, 0}, 0));
}

TEST_F(GlDrawDeviceTest, ASecondThreadDrawsUnderTheLock)
{
    // Opens the period in which another thread may use the device. It is closed after the loader
    // has been joined.
    DrawBeginSharing();
    std::thread loader(
        []
        {
            for (int i = 0; i < 20; ++i)
            {
                // Held for one pass of the loop and released at its end, not kept for the loader's
                // whole run.
                DrawDeviceLock lock;
                DrawRect left{0, 0, SIZE / 2, SIZE};
                DrawClear(&left, 1, DRAW_CLEAR_TARGET, 0x00FF0000 + static_cast<uint32_t>(i), 1.0f);
            }
        });
    // Meanwhile this thread uploads textures, as level loading does.
    for (int i = 0; i < 20; ++i)
    {
        DrawTexture texture =
            MakeTexture(DRAW_TEXTURE_8888, 4, 4, 1, std::vector<uint32_t>(16, 0xFF0000FF));
        // The two threads clear separate halves, so the final picture does not depend on how their
        // work interleaves.
        DrawRect right{SIZE / 2, 0, SIZE, SIZE};
        DrawClear(&right, 1, DRAW_CLEAR_TARGET, 0x000000FF, 1.0f);
        DrawReleaseTexture(texture);
    }
    loader.join();
    DrawEndSharing();
    // The loader's clears count up in blue, so the last one, 0xFF0000 + 19, leaves exactly (255,
    // 0, 19).
    EXPECT_TRUE(Near(Pixel(10, 10), {255, 0, 19}, 0));
    EXPECT_TRUE(Near(Pixel(100, 10), {0, 0, 255}, 0));
    // The main thread holds the context again and draws.
    ASSERT_EQ(ColourQuad(0, 0, SIZE, SIZE, 0.5f, 0xFF00FF00), DRAW_OK);
    EXPECT_TRUE(Near(Pixel(10, 10), {0, 255, 0}, 0));
}

// The thread that ends the sharing may end too; the context must not go with it.
TEST_F(GlDrawDeviceTest, SharingEndedOnAnotherThreadLeavesTheDeviceToThisOne)
{
    DrawBeginSharing();
    std::thread stopper([] { DrawEndSharing(); });
    // The join makes certain that sharing has ended, and the thread with it, before this thread
    // draws.
    stopper.join();
    ASSERT_EQ(ColourQuad(0, 0, SIZE, SIZE, 0.5f, 0xFF00FF00), DRAW_OK);
    EXPECT_TRUE(Near(Pixel(10, 10), {0, 255, 0}, 0));
}

TEST_F(GlDrawDeviceTest, ScreenCoordinatesAddressPixelCentres)
{
    // Whole coordinates are pixel centres: a quad from 20.4 to 100.4 covers pixels 21 to 100.
    ASSERT_EQ(ColourQuad(20.4f, 20.4f, 100.4f, 100.4f, 0.5f, 0xFFFFFFFF), DRAW_OK);
    // Pixel 20 has its centre at 20.0, left of the edge at 20.4, so it is not covered. Pixel 100
    // has its centre at 100.0, still inside 100.4.
    EXPECT_TRUE(Near(Pixel(20, 50), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(21, 50), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(Pixel(100, 50), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(Pixel(101, 50), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(50, 20), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(50, 100), {255, 255, 255}, 0));

    // Quads that share edges cover every pixel exactly once, the target's edges included.
    ClearAll(0);
    // Adding one to one turns coverage into a sum: a pixel missed stays 0, one drawn once holds
    // 0x40 a channel, one drawn twice 0x80.
    DrawSetRenderState(DRAW_RS_ALPHA_BLEND, 1);
    DrawSetRenderState(DRAW_RS_SRC_BLEND, DRAW_BLEND_ONE);
    DrawSetRenderState(DRAW_RS_DEST_BLEND, DRAW_BLEND_ONE);
    for (float x : {0.0f, 64.0f})
    {
        for (float y : {0.0f, 64.0f})
        {
            // Pixel centres at 64 lie exactly on the shared edges, those at 0 on the target's
            // edge, and others on the diagonal inside each fan. The fill rule has to give each of
            // them to one triangle.
            ASSERT_EQ(ColourQuad(x, y, x + 64, y + 64, 0.5f, 0xFF404040), DRAW_OK);
        }
    }
    std::vector<uint32_t> all(SIZE * SIZE);
    ASSERT_EQ(DrawReadPixels(0, 0, SIZE, SIZE, all.data()), DRAW_OK);
    int wrong = 0;
    for (uint32_t p : all)
    {
        // Alpha is masked off, since the additive blend is judged by colour. The comparison adds 1
        // for each wrong pixel.
        wrong += (p & 0xFFFFFF) != 0x404040;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GlDrawDeviceTest, ACornerBehindTheEyeIsClippedAtTheNearPlane)
{
    // Projected as the game does, with the reciprocal depth of a point behind the eye negative.
    const float n = 30.0f, f = 4096.0f, s = 64.0f, centre = 64.0f;
    auto project = [&](float x, float y, float d)
    {
        // For the apex at depth -30 this gives about 2.01, beyond the far end, while its
        // reciprocal depth is -1/30. The sign of the latter is what tells that the point is behind
        // the eye.
        float z = f / (f - n) - n * f / ((f - n) * d);
        return ColourVertex(centre + x * s / d, centre + y * s / d, z, 0xFFFFFFFF, OPAQUE_FOG_FREE,
                            1.0f / d);
    };
    // The apex is 30 behind the eye; the base 120 in front. The sides cross the near plane 0.4
    // of the way from the apex, at (+-16, 16, 30): screen y = 64 + 16 x 64 / 30 = 98.1, x =
    // 64 +- 34.1. What is drawn is the band between the base (y = 85.3) and that line.
    DrawColourVertex triangle[3] = {project(0, 0, -30), project(-40, 40, 120),
                                    project(40, 40, 120)};
    ASSERT_EQ(DrawPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR, triangle, 3, 0), DRAW_OK);
    EXPECT_TRUE(Near(Pixel(64, 70), {0, 0, 0}, 0)) << "nothing between the eye and the base";
    EXPECT_TRUE(Near(Pixel(64, 84), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(64, 87), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(Pixel(64, 97), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(Pixel(64, 99), {0, 0, 0}, 0)) << "cut at the near plane";
    // The band widens towards the near line: at y = 97 its half width is 33.
    EXPECT_TRUE(Near(Pixel(33, 97), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(Pixel(95, 97), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(Pixel(29, 97), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(99, 97), {0, 0, 0}, 0));

    // Wholly behind the eye: nothing.
    ClearAll(0);
    // A negative depth mirrors the points: the base corners land at (85.3, 42.7) and (42.7, 42.7),
    // with the apex at (64, 64). That is well inside the target, so a triangle drawn without
    // regard to the sign could be seen.
    DrawColourVertex behind[3] = {project(0, 0, -30), project(-40, 40, -120),
                                  project(40, 40, -120)};
    ASSERT_EQ(DrawPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR, behind, 3, 0), DRAW_OK);
    // Reads the whole target instead of probing, so a stray pixel anywhere fails the test.
    std::vector<uint32_t> all(SIZE * SIZE);
    ASSERT_EQ(DrawReadPixels(0, 0, SIZE, SIZE, all.data()), DRAW_OK);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }),
              0);
}

TEST_F(GlDrawDeviceTest, UnusableReciprocalDepthDrawsAtTheScreenPlane)
{
    const float inf = std::numeric_limits<float>::infinity();
    // None of these can be used as a plain divisor for the position. 1e-38 is below the smallest
    // normal float; its reciprocal is finite, but multiplied by a coordinate of 120 it overflows.
    const float rhws[] = {0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-38f};
    for (float rhw : rhws)
    {
        SCOPED_TRACE(rhw);
        ClearAll(0);
        DrawColourVertex v[3] = {ColourVertex(10, 10, 0.5f, 0xFFFFFFFF, OPAQUE_FOG_FREE, rhw),
                                 ColourVertex(120, 10, 0.5f, 0xFFFFFFFF, OPAQUE_FOG_FREE, rhw),
                                 ColourVertex(10, 120, 0.5f, 0xFFFFFFFF, OPAQUE_FOG_FREE, rhw)};
        ASSERT_EQ(DrawPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR, v, 3, 0), DRAW_OK);
        // Inside the triangle, whose long side is x + y = 130. The shape must appear at the screen
        // position given, whatever the reciprocal depth was.
        EXPECT_TRUE(Near(Pixel(30, 30), {255, 255, 255}, 0));
    }
}

TEST_F(GlDrawDeviceTest, DrawsKeepTheirOwnVerticesAcrossManyFrames)
{
    // Far more vertex data than the device streams through before reusing its space: every
    // draw must still show its own corners, indexed and not.
    std::vector<DrawColourVertex> corners(DRAW_MAX_VERTICES);
    const int count = DRAW_MAX_VERTICES - 1; // whole triangles
    std::vector<uint16_t> indices(count);
    for (int i = 0; i < count; ++i)
    {
        // Indices run backwards from count - 1 to 0, so an indexed draw reads the same corners in
        // the opposite order.
        indices[i] = static_cast<uint16_t>(count - 1 - i);
    }
    for (int pass = 0; pass < 40; ++pass)
    {
        SCOPED_TRACE(pass);
        // Red rises by 6 a pass and blue falls by 6, from (0, 0, 255) to (234, 0, 21) at pass 39,
        // so corners left over from another pass would show in the wrong colour.
        uint32_t colour = 0xFF000000 | static_cast<uint32_t>(pass * 6) << 16 |
                          static_cast<uint32_t>(255 - pass * 6);
        // Zero-sized triangles everywhere but in the last three corners of the list.
        float x = static_cast<float>(pass % 4) * 32.0f;
        std::fill(corners.begin(), corners.end(), ColourVertex(0, 0, 0.5f, 0xFFFFFFFF));
        // Corners 0 to 2 are the first triangle of a plain draw and the last of an indexed one, so
        // the visible triangle comes from opposite ends of the draw in turn.
        corners[0] = ColourVertex(x, 0, 0.5f, colour);
        corners[1] = ColourVertex(x + 32, 0, 0.5f, colour);
        corners[2] = ColourVertex(x, 32, 0.5f, colour);
        bool indexed = pass % 2 == 1;
        if (indexed)
        {
            // The reversed indices name corners 2, 1, 0 last.
            ASSERT_EQ(DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR,
                                           corners.data(), DRAW_MAX_VERTICES, indices.data(), count,
                                           0),
                      DRAW_OK);
        }
        else
        {
            ASSERT_EQ(DrawPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR, corners.data(),
                                    count, 0),
                      DRAW_OK);
        }
        EXPECT_TRUE(Near(Pixel(static_cast<int>(x) + 4, 4), Split(colour), 0));
        // Presents after passes 7, 15, 23, 31 and 39, so vertex space is also used across frame
        // boundaries and not just within one frame.
        if (pass % 8 == 7)
        {
            ASSERT_EQ(DrawPresent(0), DRAW_OK);
        }
    }
}

TEST_F(GlDrawDeviceTest, ADrawSendsGlOnlyWhatChangedSinceTheLastOne)
{
    DrawTexture red = MakeTexture(DRAW_TEXTURE_8888, 2, 2, 1, std::vector<uint32_t>(4, 0xFFFF0000));
    DrawTexture blue =
        MakeTexture(DRAW_TEXTURE_8888, 2, 2, 1, std::vector<uint32_t>(4, 0xFF0000FF));
    DrawSetTexture(0, red);
    // An uncounted first draw sends the state that is still pending, so the count taken next is
    // that of a settled draw.
    ASSERT_EQ(TexturedQuad(0, 0, 64, 64), DRAW_OK);
    // Applies the change before the count starts, so the result is what the following draw costs,
    // including any state the change left for it to send.
    auto callsFor = [](auto change)
    {
        change();
        uint64_t before = DrawGlCallCount();
        EXPECT_EQ(TexturedQuad(0, 0, 64, 64), DRAW_OK);
        return static_cast<int>(DrawGlCallCount() - before);
    };
    int plain = callsFor([] {});
    EXPECT_EQ(callsFor([] {}), plain) << "the same again";
    EXPECT_EQ(callsFor([] { DrawSetRenderState(DRAW_RS_FOG_ENABLE, 0); }), plain)
        << "a state set to what it was";
    struct Case
    {
        const char* what;
        void (*change)();
        int extra; // GL calls beyond a plain draw
    };
    // Static because the cases hold plain function pointers: a lambda that captures cannot become
    // one, while a static can be used without capture.
    static DrawTexture bound[2];
    bound[0] = red;
    bound[1] = blue;
    const Case cases[] = {
        {"the alpha operation is a uniform, not the sampler",
         [] { DrawSetStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_SELECT_ARG2); }, 1},
        {"the minification filter", [] { DrawSetStageState(0, DRAW_TSS_MIN_FILTER, 2); }, 1},
        {"addressing sets both directions",
         [] { DrawSetStageState(0, DRAW_TSS_ADDRESS, DRAW_ADDRESS_CLAMP); }, 2},
        {"another texture", [] { DrawSetTexture(0, bound[1]); }, 1},
        {"blending", [] { DrawSetRenderState(DRAW_RS_ALPHA_BLEND, 1); }, 1},
        {"source and destination blend together",
         []
         {
             DrawSetRenderState(DRAW_RS_SRC_BLEND, DRAW_BLEND_SRC_ALPHA);
             DrawSetRenderState(DRAW_RS_DEST_BLEND, DRAW_BLEND_INV_SRC_ALPHA);
         },
         1},
    };
    // The changes pile up from case to case, so the blend factors are set with blending already
    // on. The second draw shows that a change is sent once and not repeated.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(callsFor(c.change), plain + c.extra);
        EXPECT_EQ(callsFor([] {}), plain);
    }
    // A state that changes what the shader computes switches to that family's program, built
    // at its first use: after that a switch there and back is one call each way.
    callsFor([] { DrawSetStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_MODULATE); });
    // Starts with the modulating program in use, so each round switches away and back again.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(callsFor([] { DrawSetStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_SELECT_ARG2); }),
                  plain + 1);
        EXPECT_EQ(callsFor([] { DrawSetStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_MODULATE); }),
                  plain + 1);
    }
    // Drawing the other vertex format switches program and vertex layout, and back.
    DrawColourVertex v[3] = {ColourVertex(0, 0, 0.5f, 0xFFFFFFFF),
                             ColourVertex(8, 0, 0.5f, 0xFFFFFFFF),
                             ColourVertex(0, 8, 0.5f, 0xFFFFFFFF)};
    ASSERT_EQ(DrawPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_COLOUR, v, 3, 0), DRAW_OK);
    // The colour-vertex draw is not counted itself. The textured draw after it pays for both
    // switches, one call for the program and one for the layout, and the next is back at the plain
    // count.
    EXPECT_EQ(callsFor([] {}), plain + 2);
    EXPECT_EQ(callsFor([] {}), plain);
    DrawReleaseTexture(red);
    DrawReleaseTexture(blue);
}
