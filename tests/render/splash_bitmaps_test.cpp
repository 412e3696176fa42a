/*
 * Follows a splash slide from a bitmap file to the screen and checks the device calls that a
 * recorder logs on the way. LoadSplashBitmap reads the file, BlitSplashBitmap makes the texture
 * when it needs one and draws the quad, and FreeSplashBitmap ends the slide's life. The tests read
 * the log and the cached states to check the stretched quad, the sampling states, when the texture
 * is built again, and what a failure returns.
 */
#include "render/splash_bitmaps.h"

#include "effects_fixture.h"
#include "texture_fixture.h"

namespace
{
class SplashBitmapsTest : public EffectsTest
{
protected:
    TextureDataFolder data{true};

    // The handle starts as a non-null dummy, so the check shows that the loader stores its result
    // there as well as returning it. The result can be null, so callers assert on it before use,
    // and they also free it.
    SplashBitmap* LoadSlide(int width, int height)
    {
        data.Write("gfx/slide.bmp", EncodeBitmap(NumberedImage(width, height), 24, 0));
        SplashBitmap* handle = reinterpret_cast<SplashBitmap*>(1);
        SplashBitmap* bitmap = LoadSplashBitmap("gfx\\slide.bmp", &handle);
        EXPECT_EQ(handle, bitmap);
        return bitmap;
    }
};
} // namespace

TEST_F(SplashBitmapsTest, SlideIsStretchedOverTheWholeDisplay)
{
    struct Case
    {
        int slideW, slideH, displayW, displayH;
    };
    // The sizes cover a plain enlargement, an exact fit, a scale of 1.25, and a change of shape:
    // 320x200 is 8:5 and still has to fill a 4:3 display without borders.
    const Case cases[] = {
        {640, 480, 1024, 768}, {640, 480, 640, 480}, {640, 480, 800, 600}, {320, 200, 1024, 768}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.slideW << "x" << c.slideH << " on " << c.displayW << "x" << c.displayH);
        OpenTestDisplay(c.displayW, c.displayH);
        SplashBitmap* slide = LoadSlide(c.slideW, c.slideH);
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(BlitSplashBitmap(slide), 0);

        std::vector<DrawRecord> created = DrawRecorderCalls(DRAW_CALL_CREATE_TEXTURE);
        ASSERT_EQ(created.size(), 1u);
        // The texture keeps the slide's own size, so all the stretching is left to the corners of
        // the quad.
        EXPECT_EQ(created[0].args[0], c.slideW);
        EXPECT_EQ(created[0].args[1], c.slideH);
        std::vector<DrawRecord> uploads = DrawRecorderCalls(DRAW_CALL_UPLOAD_TEXTURE);
        ASSERT_EQ(uploads.size(), 1u);
        // Opaque everywhere: the slide's own colours with a full alpha.
        BitmapImage expected = NumberedImage(c.slideW, c.slideH);
        const uint32_t* texels = reinterpret_cast<const uint32_t*>(uploads[0].data.data());
        EXPECT_EQ(texels[0], 0xFF000000u | expected.pixels[0]);
        EXPECT_EQ(texels[expected.pixels.size() - 1], 0xFF000000u | expected.pixels.back());

        std::vector<DrawRecord> draws = LoggedDraws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].args[DRAW_ARG_TYPE], DRAW_PRIM_TRIANGLE_FAN);
        // Half a pixel beyond the outer pixel centres on every side.
        const float w = c.displayW - 0.5f, h = c.displayH - 0.5f;
        // Each row is x, y, u, v, clockwise from the top left. On 1024x768 the quad runs from -0.5
        // to 1023.5 and from -0.5 to 767.5, which is exactly 1024 by 768 pixels.
        const float corners[4][4] = {
            {-0.5f, -0.5f, 0, 0}, {w, -0.5f, 1, 0}, {w, h, 1, 1}, {-0.5f, h, 0, 1}};
        for (int i = 0; i < 4; ++i)
        {
            const DrawVertex& v = draws[0].Vertices()[i];
            EXPECT_EQ(v.x, corners[i][0]);
            EXPECT_EQ(v.y, corners[i][1]);
            EXPECT_EQ(v.u, corners[i][2]);
            EXPECT_EQ(v.v, corners[i][3]);
            EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
        }
        // With blending and the depth test off, the slide replaces what is on the display,
        // whatever depths are stored there.
        EXPECT_EQ(DrawGetRenderState(DRAW_RS_ALPHA_BLEND), 0u);
        EXPECT_EQ(DrawGetRenderState(DRAW_RS_Z_ENABLE), 0u);
        FreeSplashBitmap(slide);
    }
}

TEST_F(SplashBitmapsTest, SlideSetsItsOwnAddressingAndFilter)
{
    SplashBitmap* slide = LoadSlide(64, 48);
    ASSERT_NE(slide, nullptr);
    // What earlier drawing may leave: wrapping, and point or linear sampling.
    for (uint32_t filter : {DRAW_FILTER_POINT, DRAW_FILTER_LINEAR, DRAW_FILTER_ANISOTROPIC})
    {
        SCOPED_TRACE(filter);
        DrawSetStageState(0, DRAW_TSS_ADDRESS, DRAW_ADDRESS_WRAP);
        DrawSetStageState(0, DRAW_TSS_MIN_FILTER, filter);
        DrawSetStageState(0, DRAW_TSS_MAG_FILTER, filter);
        int changes = RenderStateChanges;
        EXPECT_EQ(BlitSplashBitmap(slide), 0);
        EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_ADDRESS), static_cast<uint32_t>(DRAW_ADDRESS_CLAMP));
        EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_MIN_FILTER),
                  static_cast<uint32_t>(DRAW_FILTER_POINT));
        EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_MAG_FILTER),
                  static_cast<uint32_t>(DRAW_FILTER_POINT));
        // In the point pass both filters already hold the wanted value, yet at least three changes
        // must still be counted.
        EXPECT_GE(RenderStateChanges - changes, 3) << "sent, and counted";
    }
    FreeSplashBitmap(slide);
}

TEST_F(SplashBitmapsTest, TextureIsMadeOnceAndAgainForANewDisplay)
{
    SplashBitmap* slide = LoadSlide(64, 48);
    ASSERT_NE(slide, nullptr);
    // Puts page 5 in the state cache first, so that the blit has an entry to make stale.
    SetTexturePage(5);
    EXPECT_EQ(BlitSplashBitmap(slide), 0);
    EXPECT_EQ(BlitSplashBitmap(slide), 0);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_CREATE_TEXTURE), 1);
    EXPECT_EQ(LoggedDraws().size(), 2u);
    // The splash took the stage from page 5, so binding page 5 again must reach the device.
    EXPECT_EQ(RenderStateCache.TexturePage, TEXTURE_PAGE_STALE);
    int binds = DrawCallCount(DRAW_CALL_SET_TEXTURE);
    SetTexturePage(5);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_SET_TEXTURE), binds + 1);

    // The same slide is drawn after the loss and again on the new display without being loaded
    // again, so it has to keep enough to rebuild its texture. The create count runs on across
    // both: 1, 2, 3.
    DrawSimulateSurfaceLoss();
    EXPECT_EQ(BlitSplashBitmap(slide), 0);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_CREATE_TEXTURE), 2);

    DrawDisplayRequest request{800, 600, 32, 0, 0, 16};
    ASSERT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_OK);
    EXPECT_EQ(BlitSplashBitmap(slide), 0);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_CREATE_TEXTURE), 3);
    FreeSplashBitmap(slide);
}

TEST_F(SplashBitmapsTest, UnreadableSlideGivesNoHandleAndDrawsNothing)
{
    // Five bytes carry the BM signature but end inside the file header, so this file exists and
    // still cannot be read.
    data.Write("gfx/broken.bmp", {'B', 'M', 1, 2, 3});
    for (const char* name : {"gfx\\missing.bmp", "gfx\\broken.bmp"})
    {
        SCOPED_TRACE(name);
        // A non-null start shows that a failed load clears the handle instead of leaving it alone.
        SplashBitmap* handle = reinterpret_cast<SplashBitmap*>(1);
        EXPECT_EQ(LoadSplashBitmap(name, &handle), nullptr);
        EXPECT_EQ(handle, nullptr);
    }
    EXPECT_NE(BlitSplashBitmap(nullptr), 0);
    FreeSplashBitmap(nullptr);
    EXPECT_TRUE(LoggedDraws().empty());
}

TEST_F(SplashBitmapsTest, SlideThatCannotBeMadeATextureReportsIt)
{
    SplashBitmap* slide = LoadSlide(64, 48);
    ASSERT_NE(slide, nullptr);
    // Both the 32-bit and the 16-bit texture are refused.
    DrawRecorderFail(DRAW_CALL_CREATE_TEXTURE, DRAW_ERR_OUT_OF_MEMORY);
    DrawRecorderFail(DRAW_CALL_CREATE_TEXTURE, DRAW_ERR_OUT_OF_MEMORY);
    EXPECT_NE(BlitSplashBitmap(slide), 0);
    EXPECT_TRUE(LoggedDraws().empty());
    // A slide whose texture could not be made is still owned by the caller and has to be freed.
    FreeSplashBitmap(slide);
}
