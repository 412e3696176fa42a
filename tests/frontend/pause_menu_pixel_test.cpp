// The in-race menu as a player sees it over a race on the game's own display: the box with its
// rows and the cursor row in orange, the cursor moving with Down, the quit question in its
// colours, and the race back once the menu has gone.
#include "../race/race_fixture.h"
#include "frontend/menu_globals.h"
#include "support/pixel_checks.h"

#include <gtest/gtest.h>

namespace
{
constexpr int KEY_ESCAPE = 1;
constexpr int KEY_RETURN = 28;
constexpr int KEY_DOWN = 208;
constexpr uint32_t ORANGE = 0xFF7722;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t YELLOW = 0xFFFF00;

class PauseMenuPixelTest : public RaceTest
{
protected:
    // Pixels near the colour in a rectangle of the 640x480 screen.
    static int CountNear(const std::vector<uint32_t>& shot, int x0, int y0, int x1, int y1,
                         uint32_t colour)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                n += PixelWithin(shot[static_cast<size_t>(y) * WIDTH + x], colour, 50) ? 1 : 0;
            }
        }
        return n;
    }

    // Frames after the start, counted as the script counts them.
    int framesRun = 0;
    void FramesUntil(int frame)
    {
        for (; framesRun < frame; ++framesRun)
        {
            Frame();
        }
    }

    // A row of the open menu: its label's cells, 8x12 units a character.
    struct RowRect
    {
        int x0, y0, x1, y1;
    };
    static RowRect Row(int row, int characters)
    {
        int x = static_cast<int>(GlobalMenuState.X);
        int y = static_cast<int>(GlobalMenuState.Y) + 16 * row;
        return {x, y, x + 8 * characters, y + 12};
    }
};

TEST_F(PauseMenuPixelTest, TheMenuDrawsOverThePausedRaceAndGoesAgainWithEscape)
{
    SingleRaceStartData(0, 2, 0, 0);
    // Escape pauses; Down moves the cursor; Down twice more and Return ask to quit; Escape twice
    // leaves the question, then the menu.
    Script({KeyDown(40, KEY_ESCAPE), KeyUp(41, KEY_ESCAPE), KeyDown(70, KEY_DOWN),
            KeyUp(71, KEY_DOWN), KeyDown(80, KEY_DOWN), KeyUp(81, KEY_DOWN), KeyDown(82, KEY_DOWN),
            KeyUp(83, KEY_DOWN), KeyDown(84, KEY_RETURN), KeyUp(85, KEY_RETURN),
            KeyDown(120, KEY_ESCAPE), KeyUp(121, KEY_ESCAPE), KeyDown(150, KEY_ESCAPE),
            KeyUp(151, KEY_ESCAPE)});
    Start();
    ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
    RaceDrawingOn = 0;
    FramesUntil(39);
    const std::vector<uint32_t> before = Shot();

    FramesUntil(69);
    ASSERT_EQ(GlobalMenuState.CurrentPage, &PausePage);
    ASSERT_EQ(GlobalMenuState.Phase, MENU_PHASE_IDLE);
    ASSERT_EQ(CurrentGame.Paused, 1);
    const std::vector<uint32_t> menu = Shot();
    SaveScreenshot(menu, "pause_menu");
    // "Resume" under the cursor in orange, "Restart Race" and "Quit" white.
    const RowRect resume = Row(0, 6), restart = Row(1, 12), quit = Row(3, 4);
    EXPECT_GT(CountNear(menu, resume.x0, resume.y0, resume.x1, resume.y1, ORANGE), 20);
    EXPECT_EQ(CountNear(menu, resume.x0, resume.y0, resume.x1, resume.y1, WHITE), 0);
    EXPECT_GT(CountNear(menu, restart.x0, restart.y0, restart.x1, restart.y1, WHITE), 30);
    EXPECT_GT(CountNear(menu, quit.x0, quit.y0, quit.x1, quit.y1, WHITE), 10);
    EXPECT_EQ(CountNear(before, resume.x0, resume.y0, resume.x1, resume.y1, ORANGE), 0);
    // The box darkens the race behind it: a gap between two rows is darker than before.
    auto brightness = [](const std::vector<uint32_t>& shot, int x0, int y0, int x1, int y1)
    {
        long sum = 0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                PixelRgb p = SplitPixel(shot[static_cast<size_t>(y) * WIDTH + x]);
                sum += p.r + p.g + p.b;
            }
        }
        return sum;
    };
    const int gapY = restart.y1 + 1;
    EXPECT_LT(brightness(menu, restart.x0, gapY, restart.x1, gapY + 3),
              brightness(before, restart.x0, gapY, restart.x1, gapY + 3) / 2 + 1);

    FramesUntil(75);
    const std::vector<uint32_t> moved = Shot();
    EXPECT_EQ(CountNear(moved, resume.x0, resume.y0, resume.x1, resume.y1, ORANGE), 0);
    EXPECT_GT(CountNear(moved, restart.x0, restart.y0, restart.x1, restart.y1, ORANGE), 30);

    FramesUntil(119);
    ASSERT_EQ(GlobalMenuState.CurrentPage, &MessageDialogPage);
    const std::vector<uint32_t> question = Shot();
    SaveScreenshot(question, "pause_menu_quit_question");
    // "Really Quit?" in orange, then "Yes" dim and "No" chosen in yellow.
    const int x = static_cast<int>(GlobalMenuState.X), y = static_cast<int>(GlobalMenuState.Y);
    const int noX = x + 8 * (12 + 5 + 3 + 5);
    EXPECT_GT(CountNear(question, x, y, x + 8 * 12, y + 12, ORANGE), 40);
    EXPECT_GT(CountNear(question, noX, y, noX + 16, y + 12, YELLOW), 10);
    EXPECT_EQ(CountNear(question, x + 8 * 17, y, x + 8 * 20, y + 12, YELLOW), 0);

    FramesUntil(149);
    EXPECT_EQ(GlobalMenuState.CurrentPage, &PausePage) << "Escape went back to the menu";
    EXPECT_EQ(RaceEndAction, RACE_END_NONE);
    FramesUntil(180);
    EXPECT_EQ(IsMenuOpen(&GlobalMenuState), 0);
    EXPECT_EQ(CurrentGame.Paused, 0);
    const std::vector<uint32_t> after = Shot();
    EXPECT_EQ(CountNear(after, resume.x0, resume.y0, restart.x1, quit.y1, ORANGE), 0);
}
} // namespace
