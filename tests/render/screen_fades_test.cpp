/*
 * Checks the screen fades, the pulsing flash and the old film effect by reading back the vertices
 * and states they send to the recording backend. FadeFrame plays one frame, setting FrameTime,
 * updating and then drawing, and returns the quad's alpha, so a test can follow a fade frame by
 * frame. Fade level, fade type, timers and scratches are globals that carry over between calls.
 * Random effects are seeded and tested against ranges, while fades are held to exact frame counts.
 */
#include "render/screen_fades.h"

#include "effects_fixture.h"
#include "platform/random.h"

#include <cmath>

namespace
{
// Adds a known start to the effects fixture: a quad built for the current display, no fade and no
// elapsed time.
class ScreenFadesTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the quad is built for the display in use.
        EffectsTest::SetUp();
        InitFadeQuad();
        SetFadeType(FADE_NONE);
        FrameTime = 0.0f;
    }

    // Draws one frame of the fade; the quad's alpha, or -1 when nothing was drawn.
    int FadeFrame(float frameTime)
    {
        FrameTime = frameTime;
        DrawRecorderClearLog();
        // Update runs before draw, so the alpha returned belongs to the level already moved by
        // this frame.
        UpdateFade();
        DrawFade();
        std::vector<DrawRecord> draws = LoggedDraws();
        if (draws.empty())
        {
            return -1;
        }
        EXPECT_EQ(draws.size(), 1u);
        // Alpha is the top byte of the colour. Only the first corner is read.
        return static_cast<int>(draws[0].ColourVertices()[0].diffuse >> 24);
    }
};

// The first frame whose level, moved by 4 per second in float steps, passes the end value.
int FramesToPass(float start, float end, float frameTime)
{
    float level = start;
    int frames = 0;
    float step = 4.0f * frameTime * (end > start ? 1.0f : -1.0f);
    while (end > start ? level <= end : level >= end)
    {
        level += step;
        ++frames;
    }
    return frames;
}
} // namespace

// The level falls from 1 to below -0.2, and anything at or below 0 is fully black, so the picture
// is black for a moment before the fade reports that it is done. At 1/16 s it is black on frame 4
// and done on frame 5.
TEST_F(ScreenFadesTest, FadeOutEndsOnTheFrameItPassesTheEndAndIsBlackThen)
{
    for (float dt : {1.0f / 64, 1.0f / 32, 1.0f / 16, 1.0f / 10})
    {
        SCOPED_TRACE(dt);
        // Each pass starts again from level 1, although the one before left the level below -0.2.
        EXPECT_EQ(SetFadeType(FADE_OUT), FADE_OUT);
        int doneFrame = FramesToPass(1.0f, -0.2f, dt);
        int firstBlack = 0;
        for (int frame = 1; frame <= doneFrame; ++frame)
        {
            int alpha = FadeFrame(dt);
            if (alpha == 255 && firstBlack == 0)
            {
                firstBlack = frame;
            }
            EXPECT_EQ(GetFadeType(), frame < doneFrame ? FADE_OUT : FADE_OUT_DONE) << frame;
        }
        // A finished fade out keeps drawing its black quad; it does not uncover the picture.
        EXPECT_EQ(FadeFrame(dt), 255);
        EXPECT_EQ(FadeFrame(dt), 255);
        EXPECT_EQ(GetFadeType(), FADE_OUT_DONE);
        // Black once the level reaches 0, a quarter second in; done after 0.3 s.
        EXPECT_GE(firstBlack * dt, 0.25f - 1e-6f);
        // Together with the line above this pins the frame: black is reached no earlier than 0.25
        // s and at most one frame after it.
        EXPECT_LT((firstBlack - 1) * dt, 0.25f);
        EXPECT_GT(doneFrame * dt, 0.3f - 1e-6f);
        EXPECT_LE((doneFrame - 1) * dt, 0.3f + 1e-6f);
    }
}

TEST_F(ScreenFadesTest, FadeInClearsAndThenStopsDrawing)
{
    const float dt = 1.0f / 64;
    SetFadeType(FADE_IN);
    EXPECT_EQ(FadeLevel, 0.0f);
    // The level is 0.0625 after one frame; 0.0625 x 255 is cut down to 15, which leaves an alpha
    // of 240.
    EXPECT_EQ(FadeFrame(dt), 255 - static_cast<int>(4 * dt * 255));
    // Steps of 0.0625 pass 1.2 on frame 20. The picture is clear from frame 16, where the level
    // reaches 1, yet the quad is still drawn with alpha 0 up to and including the last frame.
    int doneFrame = FramesToPass(0.0f, 1.2f, dt);
    for (int frame = 2; frame <= doneFrame; ++frame)
    {
        int alpha = FadeFrame(dt);
        if (FadeLevel >= 1.0f)
        {
            EXPECT_EQ(alpha, 0) << frame;
        }
        EXPECT_EQ(GetFadeType(), frame < doneFrame ? FADE_IN : FADE_IN_DONE) << frame;
    }
    EXPECT_EQ(FadeFrame(dt), -1);
    // Not even a state change is sent once the fade in is done.
    EXPECT_EQ(DrawRecorderLog().size(), 0u);
}

// FADE_DOWN goes on from the level it finds. A fade in at this frame time ends at 1.25, so the
// first four frames down, to level 1, stay clear, and black comes on frame 20, after about 0.31 s.
TEST_F(ScreenFadesTest, FadeDownAfterAFadeInHoldsTheClearPictureFirst)
{
    const float dt = 1.0f / 64;
    SetFadeType(FADE_IN);
    while (GetFadeType() == FADE_IN)
    {
        FadeFrame(dt);
    }
    EXPECT_EQ(SetFadeType(FADE_DOWN), FADE_DOWN);
    EXPECT_GT(FadeLevel, 1.2f);
    int clearFrames = 0;
    int frames = 0;
    int alpha = 0;
    // The frame limit keeps a fade that never turns black from hanging the test.
    while (alpha < 255 && frames < 1000)
    {
        alpha = FadeFrame(dt);
        ++frames;
        if (alpha == 0)
        {
            ++clearFrames;
        }
    }
    EXPECT_GE(clearFrames * dt, 0.05f);
    EXPECT_GE(frames * dt, 0.3f);
    // It never ends by itself.
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(FadeFrame(dt), 255);
    }
    EXPECT_EQ(GetFadeType(), FADE_DOWN);
}

// FADE_UP also starts from the level it finds, here -0.25, so its first frame at -0.1875 is still
// black.
TEST_F(ScreenFadesTest, FadeUpAfterAFadeOutClearsFromBeyondBlack)
{
    const float dt = 1.0f / 64;
    SetFadeType(FADE_OUT);
    while (GetFadeType() == FADE_OUT)
    {
        FadeFrame(dt);
    }
    float held = FadeLevel;
    EXPECT_LT(held, -0.2f);
    SetFadeType(FADE_UP);
    EXPECT_EQ(FadeLevel, held);
    EXPECT_EQ(FadeFrame(dt), 255);
    for (int i = 0; i < 100; ++i)
    {
        FadeFrame(dt);
    }
    // Once clear, the quad is still drawn with alpha 0 and the type stays FADE_UP, unlike FADE_IN,
    // which changes to done and stops drawing.
    EXPECT_EQ(FadeFrame(dt), 0);
    EXPECT_EQ(GetFadeType(), FADE_UP);
}

// Two frames of zero length in a row must leave both the level and the drawn alpha as they were.
TEST_F(ScreenFadesTest, AFrameWithNoTimeMovesNothing)
{
    SetFadeType(FADE_OUT);
    FadeFrame(0.1f);
    float level = FadeLevel;
    int alpha = FadeFrame(0.0f);
    EXPECT_EQ(FadeLevel, level);
    EXPECT_EQ(FadeFrame(0.0f), alpha);

}

TEST_F(ScreenFadesTest, DrawingTheFlashLeavesItsTimerToTheUpdate)
{
    // The pickup update counts the flash down; drawing reads the timer whatever the frame
    // time, so a frame drawn twice pulses alike.
    for (float frameTime : {0.0f, 0.02f, 0.1f})
    {
        SCOPED_TRACE(frameTime);
        FrameTime = frameTime;
        FlashTimer = 0.3f;
        DrawRecorderClearLog();
        DrawFlash();
        DrawFlash();
        std::vector<DrawRecord> draws = LoggedDraws();
        ASSERT_EQ(draws.size(), 2u);
        // An exact comparison is right here, since drawing must not write the timer at all.
        EXPECT_EQ(FlashTimer, 0.3f);
        EXPECT_EQ(draws[1].ColourVertices()[0].diffuse, draws[0].ColourVertices()[0].diffuse);
    }
    // The set-up of ScreenFadesTest clears FrameTime but not FlashTimer, so the timer is put back
    // here.
    FlashTimer = 0.0f;
    FrameTime = 0.0f;
}

TEST_F(ScreenFadesTest, WithNoFadeNothingReachesTheDevice)
{
    for (int type : {FADE_NONE, FADE_IN_DONE})
    {
        SetFadeType(type);
        EXPECT_EQ(FadeFrame(0.05f), -1);
        EXPECT_TRUE(DrawRecorderLog().empty());
    }
}

TEST_F(ScreenFadesTest, FadeDrawsABlackQuadOverTheWholeDisplayThroughTheCache)
{
    OpenTestDisplay(1024, 768);
    // Built again after the display changes size, because the corners checked below follow the
    // display's 1024 x 768.
    InitFadeQuad();
    // Depth and fog are switched on first, so the zeros read back later prove that the fade
    // switched them off.
    SetZEnable(1);
    SetFogEnable(1);
    SetFadeType(FADE_OUT);
    FadeFrame(0.1f);

    std::vector<DrawRecord> draws = LoggedDraws();
    ASSERT_EQ(draws.size(), 1u);
    const DrawRecord& d = draws[0];
    EXPECT_EQ(d.args[DRAW_ARG_TYPE], DRAW_PRIM_TRIANGLE_FAN);
    EXPECT_EQ(d.args[DRAW_ARG_FORMAT], DRAW_VERTEX_COLOUR);
    EXPECT_EQ(d.args[DRAW_ARG_VERTICES], 4);
    EXPECT_EQ(d.args[DRAW_ARG_FLAGS], DRAW_FLAG_NO_EXTENTS | DRAW_FLAG_NO_CLIP);
    // Clockwise from the top left, the order a triangle fan needs to cover the rectangle.
    const float corners[4][2] = {{0, 0}, {1024, 0}, {1024, 768}, {0, 768}};
    for (int i = 0; i < 4; ++i)
    {
        const DrawColourVertex& v = d.ColourVertices()[i];
        EXPECT_EQ(v.x, corners[i][0]);
        EXPECT_EQ(v.y, corners[i][1]);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.diffuse & 0x00FFFFFFu, 0u);
    }
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_Z_ENABLE), 0u);
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_FOG_ENABLE), 0u);
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_ALPHA_BLEND), 1u);
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_SRC_BLEND), static_cast<uint32_t>(DRAW_BLEND_SRC_ALPHA));
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_DEST_BLEND),
              static_cast<uint32_t>(DRAW_BLEND_INV_SRC_ALPHA));
    EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_ALPHA_OP), static_cast<uint32_t>(DRAW_TOP_MODULATE));
    EXPECT_EQ(DrawGetTexture(0), 0u);
    // The cache must agree with the device values above; if it did not, a later setter could skip
    // a call that is needed.
    EXPECT_EQ(RenderStateCache.ZEnable, 0);
    EXPECT_EQ(RenderStateCache.FogEnable, 0);
    EXPECT_EQ(RenderStateCache.AlphaMode, ALPHA_MODE_MODULATE);
    // Alpha testing is off for the draw and on again after it.
    std::vector<DrawRecord> states = DrawRecorderCalls(DRAW_CALL_SET_RENDER_STATE);
    ASSERT_GE(states.size(), 2u);
    // Reads the last two render state calls, so nothing else may be set between turning the test
    // off and on again, nor after it.
    EXPECT_EQ(states[states.size() - 2].args[0], DRAW_RS_ALPHA_TEST);
    EXPECT_EQ(states[states.size() - 2].args[1], 0);
    EXPECT_EQ(states.back().args[0], DRAW_RS_ALPHA_TEST);
    EXPECT_EQ(states.back().args[1], 1);
}

// The expected values fit 128 + 127 x sin(2 pi x 12 x timer): 128 at rest, 255 after a quarter
// pulse and 1 after three quarters. A timer of 0 still draws.
TEST_F(ScreenFadesTest, FlashPulsesBlueAdditively)
{
    struct Case
    {
        float timer;
        uint32_t blue;
    };
    // 12 pulses a second: a quarter pulse is 1/48 s.
    const Case cases[] = {{0.0f, 128}, {1.0f / 48, 255}, {2.0f / 48, 128}, {3.0f / 48, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.timer);
        FlashTimer = c.timer;
        DrawRecorderClearLog();
        DrawFlash();
        std::vector<DrawRecord> draws = LoggedDraws();
        ASSERT_EQ(draws.size(), 1u);
        for (int i = 0; i < 4; ++i)
        {
            // Comparing the whole colour also proves that the alpha, red and green bytes are 0.
            EXPECT_EQ(draws[0].ColourVertices()[i].diffuse, c.blue);
        }
    }
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_ALPHA_BLEND), 1u);
    // Source and destination are both taken in full, so the flash only ever adds blue to the
    // picture.
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_SRC_BLEND), static_cast<uint32_t>(DRAW_BLEND_ONE));
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_DEST_BLEND), static_cast<uint32_t>(DRAW_BLEND_ONE));
    EXPECT_EQ(RenderStateCache.AlphaMode, ALPHA_MODE_BLEND);
}

TEST_F(ScreenFadesTest, OldFilmVeilFlickersAndDarkensBetweenFlickers)
{
    SeedVisualRandom(7);
    for (FilmScratch& s : FilmScratches)
    {
        // Far longer than the 0.6 s played here, so no scratch appears and the veil is the only
        // draw.
        s.wait = 1000.0f;
    }
    // A timer that has run out makes the first frame start a flicker, which the check on index 0
    // below relies on.
    FilmFlickerTimer = 0.0f;
    const float dt = 0.01f;
    std::vector<int> alphas;
    std::vector<float> timers;
    for (int frame = 0; frame < 60; ++frame)
    {
        FrameTime = dt;
        DrawRecorderClearLog();
        DrawOldFilmEffect();
        std::vector<DrawRecord> draws = LoggedDraws();
        ASSERT_EQ(draws.size(), 1u) << "only the veil: every scratch is waiting";
        alphas.push_back(static_cast<int>(draws[0].ColourVertices()[0].diffuse >> 24));
        EXPECT_EQ(draws[0].ColourVertices()[0].diffuse & 0x00FFFFFFu, 0u);
        timers.push_back(FilmFlickerTimer);
    }
    int flickers = 0;
    for (size_t i = 0; i < alphas.size(); ++i)
    {
        // A flicker level of 100..256 shows as an alpha of 0..156, and thickens by at most
        // 64 x 0.1 before the next flicker.
        EXPECT_GE(alphas[i], 0);
        // 156 plus at most 6.4 of thickening gives 162.4, rounded up to 163.
        EXPECT_LE(alphas[i], 163);
        // The timer counts down between flickers, so a rise from one frame to the next marks a new
        // one.
        bool flickered = i == 0 || timers[i] > timers[i - 1];
        if (flickered)
        {
            ++flickers;
            EXPECT_GE(timers[i], 0.05f - 1e-6f);
            EXPECT_LE(timers[i], 0.1f + 1e-6f);
        }
        else
        {
            // The veil thickens by 64 levels a second until the next flicker.
            EXPECT_GE(alphas[i], alphas[i - 1]);
            // 64 levels a second over 0.01 s is 0.64 a frame, so the whole-number alpha can grow
            // by at most 1.
            EXPECT_LE(alphas[i], alphas[i - 1] + 1);
        }
    }
    // 0.6 s of flickers that last 0.05 to 0.1 s each.
    EXPECT_GE(flickers, 6);
    // At 0.05 s each, twelve flickers fit into 0.6 s, and one more allows for the first frame.
    EXPECT_LE(flickers, 13);
    // With a source factor of zero the quad adds no colour of its own; it only darkens what is
    // there.
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_SRC_BLEND), static_cast<uint32_t>(DRAW_BLEND_ZERO));
}

TEST_F(ScreenFadesTest, ScratchStartsWhenItsWaitEnds)
{
    SeedVisualRandom(11);
    FilmScratch s{};
    s.wait = 0.5f;
    UpdateFilmScratch(&s, 0.25f);
    EXPECT_FLOAT_EQ(s.wait, 0.25f);
    EXPECT_EQ(s.life, 0.0f);
    // Tries many seeds because each start draws random values, and a single one could miss a value
    // out of range.
    for (int seed = 0; seed < 50; ++seed)
    {
        SeedVisualRandom(static_cast<uint32_t>(seed));
        FilmScratch t{};
        t.wait = 0.25f;
        // A leftover value that the start has to clear.
        t.spare = 99;
        // The step uses up the wait exactly. Reaching 0 is enough to start the scratch, and a
        // negative wait then marks it as shown.
        UpdateFilmScratch(&t, 0.25f);
        EXPECT_LT(t.wait, 0.0f) << "shown";
        EXPECT_EQ(t.spare, 0);
        EXPECT_EQ(t.colour & 0x00FFFFFFu, 0u);
        EXPECT_GE(t.colour >> 24, 32u);
        EXPECT_LE(t.colour >> 24, 95u);
        EXPECT_GE(t.life, 0.5f);
        EXPECT_LE(t.life, 3.5f);
        EXPECT_GE(t.x, 0.0f);
        EXPECT_LE(t.x, 1.0f);
        // Drift may go either way but is never close to 0, so a scratch always moves.
        EXPECT_GE(std::fabs(t.drift), 0.1f);
        EXPECT_LE(std::fabs(t.drift), 0.3f);
    }
}

TEST_F(ScreenFadesTest, ShownScratchIsAOnePixelLineThatDriftsAway)
{
    for (FilmScratch& s : FilmScratches)
    {
        s = FilmScratch{1000.0f, 0, 0, 0, 0, 0};
    }
    // In order: wait, life, x, drift, spare and colour. x is a fraction of the display width, so
    // 0.5 is column 320 of 640.
    FilmScratches[3] = FilmScratch{-1.0f, 2.0f, 0.5f, 0.25f, 0, 0x40000000u};
    FrameTime = 0.1f;
    DrawRecorderClearLog();
    DrawFilmScratches();
    std::vector<DrawRecord> draws = LoggedDraws();
    ASSERT_EQ(draws.size(), 1u);
    const DrawRecord& d = draws[0];
    EXPECT_EQ(d.call, DRAW_CALL_DRAW_INDEXED_PRIMITIVE);
    EXPECT_EQ(d.args[DRAW_ARG_TYPE], DRAW_PRIM_TRIANGLE_LIST);
    EXPECT_EQ(d.args[DRAW_ARG_FORMAT], DRAW_VERTEX_TEXTURED);
    EXPECT_EQ(d.args[DRAW_ARG_VERTICES], 4);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // Drawn at the old position and moved afterwards: x becomes 0.5 + 0.25 x 0.1 = 0.525 only
    // after the draw.
    const float corners[4][2] = {{320, 0}, {321, 0}, {321, 479}, {320, 479}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(d.Vertices()[i].x, corners[i][0]);
        EXPECT_EQ(d.Vertices()[i].y, corners[i][1]);
        // Only the alpha comes from the scratch. The white in the other bytes does not show,
        // because the source blend factor is zero.
        EXPECT_EQ(d.Vertices()[i].diffuse, 0x40FFFFFFu);
    }
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_SRC_BLEND), static_cast<uint32_t>(DRAW_BLEND_ZERO));
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_DEST_BLEND),
              static_cast<uint32_t>(DRAW_BLEND_INV_SRC_ALPHA));
    EXPECT_FLOAT_EQ(FilmScratches[3].x, 0.525f);
    EXPECT_FLOAT_EQ(FilmScratches[3].life, 1.9f);

    // No time: the line stays where it is.
    FrameTime = 0.0f;
    DrawRecorderClearLog();
    DrawFilmScratches();
    // The position stored by the previous call is drawn now: 0.525 x 640 = 336.
    EXPECT_FLOAT_EQ(LoggedDraws()[0].Vertices()[0].x, 336.0f);
    EXPECT_FLOAT_EQ(FilmScratches[3].x, 0.525f);

    // Past the right edge it disappears and waits 1 to 4 s.
    FilmScratches[3].x = 0.99f;
    FrameTime = 0.1f;
    DrawFilmScratches();
    EXPECT_GE(FilmScratches[3].wait, 1.0f);
    EXPECT_LE(FilmScratches[3].wait, 4.0f);
    DrawRecorderClearLog();
    // The new wait is at least 1 s and this frame lasts 0.1 s, so the scratch cannot be back yet.
    DrawFilmScratches();
    EXPECT_TRUE(LoggedDraws().empty());
}

// The line is one pixel wide, from x to x + 1. At 639 its right side would be 640, the display
// width, so it is left out. A drift of 0 keeps it in that column.
TEST_F(ScreenFadesTest, ScratchAtTheLastColumnIsNotDrawn)
{
    for (FilmScratch& s : FilmScratches)
    {
        s = FilmScratch{1000.0f, 0, 0, 0, 0, 0};
    }
    FilmScratches[0] = FilmScratch{-1.0f, 2.0f, 639.0f / 640.0f, 0.0f, 0, 0x40000000u};
    FrameTime = 0.01f;
    DrawRecorderClearLog();
    DrawFilmScratches();
    EXPECT_TRUE(LoggedDraws().empty());
}

TEST_F(ScreenFadesTest, ResetGivesEveryScratchAWaitOfUpToThreeSeconds)
{
    SeedVisualRandom(3);
    for (FilmScratch& s : FilmScratches)
    {
        // A negative wait means shown, so all scratches start visible and the reset has to put
        // each of them back to waiting.
        s.wait = -1.0f;
    }
    ResetFilmScratches();
    for (const FilmScratch& s : FilmScratches)
    {
        EXPECT_GE(s.wait, 0.0f);
        EXPECT_LE(s.wait, 3.0f);
    }
}
