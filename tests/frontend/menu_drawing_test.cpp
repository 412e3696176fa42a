// The menu drawing on the recorder device: what the slider draws at either end of its range, a
// box the page hides while its rows still draw, and the value column of an item with no label.
#include "frontend/menu_globals.h"
#include "platform/draw_recorder.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/render_states.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The display is 640 by 480 and each scale is 1, so menu units and pixels coincide and the tests
// can state vertex positions as plain numbers.
class MenuDrawingTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        // The globals are kept before anything below changes them; a Keep placed after a change
        // would save the changed value.
        KeepMenuGlobals(saved);
        saved.Keep(RenderSettings);
        saved.Keep(ScreenScaleX);
        saved.Keep(ScreenScaleY);
        saved.Keep(RenderStateCache);
        DrawUseRecorder();
        ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
        DrawDisplayRequest request{640, 480, 32, 0, 0, 16};
        ASSERT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_OK);
        ScreenScaleX = 1.0f;
        ScreenScaleY = 1.0f;
        RenderSettings.ViewScaleX = 1.0f;
        RenderSettings.ViewScaleY = 1.0f;
        ResetRenderStates();
        // Opening the display and resetting the states come first, so the log each test reads
        // starts with its own draws.
        DrawRecorderClearLog();
        InitMenuState(&GlobalMenuState);
    }

    void TearDown() override
    {
        // The adapter is closed while the recorder is still the chosen backend; only then does the
        // choice go back to GL for later tests.
        DrawCloseAdapter();
        DrawUseBackend(DRAW_BACKEND_GL);
    }

    // Picks the primitive draws whose vertex format, held in args[1], matches. The records are
    // copied out because the slider test still reads its first result after clearing the log.
    static std::vector<DrawRecord> Draws(int format)
    {
        std::vector<DrawRecord> draws;
        for (const DrawRecord& r : DrawRecorderCalls(DRAW_CALL_DRAW_PRIMITIVE))
        {
            if (r.args[1] == format)
            {
                draws.push_back(r);
            }
        }
        return draws;
    }
};

TEST_F(MenuDrawingTest, TheSliderFillsFromNothingAtItsMinimumToGreenAtItsMaximum)
{
    DrawSliderBar(100.0f, 200.0f, 0, 0, 100, 1);
    std::vector<DrawRecord> atMinimum = Draws(DRAW_VERTEX_COLOUR);
    ASSERT_EQ(atMinimum.size(), 1u) << "only the background wedge";
    const DrawColourVertex* back = atMinimum[0].ColourVertices();
    EXPECT_EQ(back[0].diffuse, 0x80000000u);
    // The bar is 50 units wide, from 100 to 150. Vertices 0 and 1 are the left and right of the
    // top edge, 2 and 3 the right and left of the bottom one. The top edge climbs to 212 - 14 =
    // 198 at the right.
    EXPECT_FLOAT_EQ(back[1].x, 150.0f);
    EXPECT_FLOAT_EQ(back[2].y, 212.0f) << "the bottom edge 12 units down";
    EXPECT_FLOAT_EQ(back[2].y - back[1].y, 14.0f) << "12 units and 2 pixels at the right";
    EXPECT_FLOAT_EQ(back[3].y - back[0].y, 2.0f) << "2 pixels at the left";

    DrawRecorderClearLog();
    DrawSliderBar(100.0f, 200.0f, 100, 0, 100, 1);
    std::vector<DrawRecord> atMaximum = Draws(DRAW_VERTEX_COLOUR);
    ASSERT_EQ(atMaximum.size(), 2u);
    // The background is drawn first, so the fill is the second record.
    const DrawColourVertex* fill = atMaximum[1].ColourVertices();
    EXPECT_FLOAT_EQ(fill[1].x, back[1].x) << "the fill covers the whole wedge";
    EXPECT_FLOAT_EQ(fill[1].y, back[1].y);
    EXPECT_EQ(fill[0].diffuse, 0xBBFF0000u) << "red at the left";
    EXPECT_EQ(fill[1].diffuse, 0xBB00FF00u) << "pure green at the right";

    DrawRecorderClearLog();
    DrawSliderBar(100.0f, 200.0f, 50, 0, 100, 0);
    std::vector<DrawRecord> half = Draws(DRAW_VERTEX_COLOUR);
    ASSERT_EQ(half.size(), 2u);
    // Half of the range fills half of the width: 100 + 50 * 50 / 100 = 125.
    EXPECT_FLOAT_EQ(half[1].ColourVertices()[1].x, 125.0f);
    EXPECT_EQ(RenderStateCache.DestBlend, DRAW_BLEND_INV_SRC_ALPHA)
        << "a disabled item's fill is blended, not added";
}

TEST_F(MenuDrawingTest, AHiddenBoxLeavesTheRowsAndAnUnlabelledValueSitsAtTheBoxEdge)
{
    // Static, so the lambda can write it without a capture.
    static float valueX = -1.0f;
    MenuItem labelled = {145, 0.0f, nullptr, nullptr, nullptr, 0, {}};
    MenuItem unlabelled = {-1, 64.0f, nullptr,
                           [](MenuState* state, MenuPage*, MenuItem*, int)
                           { valueX = MenuValueColumnX(state); },
                           nullptr, 0, {}};
    MenuPage page = {-1, -1, -1, MENU_CENTRE_X | MENU_CENTRE_Y, 0, nullptr, 0.0f, 0.0f, 0, nullptr};
    SetNextMenuPage(&GlobalMenuState, &page);
    RunMenuFrame();
    // The page has no create function, so the row is added by hand once the update has made the
    // page current.
    AddMenuItem(&GlobalMenuState, &page, &unlabelled);
    DrawMenuItems(&GlobalMenuState);
    EXPECT_EQ(valueX, GlobalMenuState.X) << "no label column, no gap before the value";

    // Boxes show only while the state has a size; give it one with the labelled row.
    InitMenuState(&GlobalMenuState);
    SetNextMenuPage(&GlobalMenuState, &page);
    RunMenuFrame();
    AddMenuItem(&GlobalMenuState, &page, &labelled);
    // Six letters of 8 units and one row of 16.
    GlobalMenuState.Width = 48.0f;
    GlobalMenuState.Height = 16.0f;
    auto fills = [&]
    {
        int n = 0;
        for (const DrawRecord& r : Draws(DRAW_VERTEX_COLOUR))
        {
            n += r.ColourVertices()[0].diffuse == 0xB0181818u;
        }
        return n;
    };
    DrawRecorderClearLog();
    DrawMenuItems(&GlobalMenuState);
    EXPECT_EQ(fills(), 1);
    const size_t withBox = Draws(DRAW_VERTEX_TEXTURED).size();
    EXPECT_GE(withBox, 8u + 6u) << "the frame's eight pieces and the six letters of Resume";

    MenuBoxVisible = 0;
    DrawRecorderClearLog();
    DrawMenuItems(&GlobalMenuState);
    EXPECT_EQ(fills(), 0);
    // The count must drop by exactly the eight frame pieces, so a lost letter fails too.
    EXPECT_EQ(Draws(DRAW_VERTEX_TEXTURED).size(), withBox - 8) << "the letters still drawn";
}
} // namespace
