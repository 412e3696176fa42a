// A page of text drawn by the OpenGL device from the builder's font at the two common display
// sizes, written out as a screenshot for a person to read and checked at the strokes.
#include "effects_fixture.h"
#include "platform/window.h"
#include "render/bitmap_font.h"
#include "render/texture_pages.h"
#include "shell/program_entry.h"
#include "support/game_process.h"
#include "support/pixel_checks.h"
#include "support/png_writer.h"
#include "texture_fixture.h"

#include <filesystem>
#include <string>

namespace
{
constexpr uint32_t BACKGROUND = 0x202838;
constexpr uint32_t BAND = 0x8090A0;

struct TextLine
{
    float x, y;
    int cellWidth, cellHeight;
    uint32_t colour;
    const char* text;
};

// Every character, a few sentences as the game shows them, each cell size, over a dark
// background and over a light band.
const TextLine TextPage[] = {
    {8, 8, 8, 16, 0xFFFFFFFF, "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"},
    {8, 28, 8, 16, 0xFFFFFFFF, "abcdefghijklmnopqrstuvwxyz{|}~"},
    {8, 56, 8, 16, 0xFFFFFFFF, "The quick brown fox jumps over the lazy dog."},
    {8, 76, 8, 16, 0xFFFFFFFF, "PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS!"},
    {8, 96, 8, 16, 0xFF00FFFF, "Best Lap 0:41.27   Last Lap 0:43.90   Lap 2/3"},
    {8, 116, 8, 16, 0xFFFFFF00, "Loading levels\\hall2\\hall2.w  (63%)"},
    {8, 144, 8, 12, 0xFFFFFFFF, "Menu text: Single Race  Time Trial  Championship  Options"},
    {8, 160, 8, 12, 0xFFFFC040, "Quit game? Yes / No    Player name: [Jimmy_jumps]"},
    {8, 184, 12, 16, 0xFFFFFFFF, "12x16: Waiting for host..."},
    {8, 208, 12, 24, 0xFF40FF40, "12x24: 1st  Race 1:58.03"},
    {8, 252, 8, 16, 0xFF000000, "Dark text on a light band: minimum, jigsaw, query."},
    {8, 272, 8, 16, 0xFFFFFFFF, "Light text on the band: Mirror Workshop, quiz, joy."},
    {8, 312, 8, 16, 0xFFFF8080, "Names: Rotor Rex  Vixen  Jumping Jack  Quasar 9"},
    {8, 336, 8, 16, 0xFFFFFFFF, "Debug: x 1024.50 y -36.25 z 880.00  fps 59.9  polys 4096"},
};

class TextPagePixelTest : public ::testing::Test
{
protected:
    TextureDataFolder data{false};
    int width = 0, height = 0;
    int32_t savedAlphaRef = AlphaRef;

    void TearDown() override
    {
        AlphaRef = savedAlphaRef;
    }

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
    }

    void Open(int w, int h)
    {
        width = w;
        height = h;
        OpenGlTestDisplay("Zorvic text page", w, h);
        ASSERT_FALSE(HasFatalFailure());
        DisplayState.ScreenWidth = static_cast<uint32_t>(w);
        DisplayState.ScreenHeight = static_cast<uint32_t>(h);
        DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();
        ClearTexturePages();
        ASSERT_EQ(LoadTexture("gfx\\font.bmp", FONT_PAGE, 256, 256, 0, 1, 0), 1);
        AlphaRef = 128;
        SetTestView(w, h);
        ResetRenderStates();
        // The filters the game's display set-up leaves, as text finds them.
        DrawSetStageState(0, DRAW_TSS_MIN_FILTER, DRAW_FILTER_LINEAR);
        DrawSetStageState(0, DRAW_TSS_MAG_FILTER, DRAW_FILTER_LINEAR);
    }

    void Close()
    {
        FreeAllTextures();
        FreeTexturePages();
        DrawReleaseDisplay();
        DrawCloseAdapter();
        PlatformShutdown();
    }

    void DrawPage() const
    {
        DrawRect all{0, 0, width, height};
        DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, BACKGROUND, 1.0f);
        DrawRect band{0, static_cast<int>(246 * height / 480), width,
                      static_cast<int>(294 * height / 480)};
        DrawClear(&band, 1, DRAW_CLEAR_TARGET, BAND, 1.0f);
        SetTextRenderStates();
        for (const TextLine& line : TextPage)
        {
            DrawTextCells(static_cast<int16_t>(line.x), static_cast<int16_t>(line.y),
                          static_cast<int16_t>(line.cellWidth),
                          static_cast<int16_t>(line.cellHeight), line.colour, line.text);
        }
    }

    // The brightest red channel across a row of screen pixels.
    static int BrightestAcross(const std::vector<uint32_t>& screen, int w, int x1, int x2, int y)
    {
        int best = 0;
        for (int x = x1; x <= x2; ++x)
        {
            int r = static_cast<int>((screen[static_cast<size_t>(y) * w + x] >> 16) & 0xFF);
            best = r > best ? r : best;
        }
        return best;
    }
};
} // namespace

TEST_F(TextPagePixelTest, TextPageReadsAtBothDisplaySizes)
{
    const std::filesystem::path folder =
        std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    struct Size
    {
        int width, height;
    };
    for (Size size : {Size{640, 480}, Size{1024, 768}})
    {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        Open(size.width, size.height);
        if (HasFatalFailure())
        {
            return;
        }
        DrawPage();
        std::vector<uint32_t> screen(static_cast<size_t>(size.width) * size.height);
        ASSERT_EQ(DrawReadPixels(0, 0, size.width, size.height, screen.data()), DRAW_OK);
        std::string name = "text_page_" + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + ".png";
        EXPECT_TRUE(WritePngFile((folder / name).string(), screen.data(), size.width, size.height))
            << (folder / name);

        // The H of the first line (character 39 of it) at full white across each stem and
        // along its bar, scaled with the display.
        const float sx = size.width / 640.0f, sy = size.height / 480.0f;
        const float cellX = (8 + 39 * 8) * sx, cellY = 8 * sy;
        auto at = [&](float u, float v) // texels of the cell from its top-left
        { return std::pair{static_cast<int>(cellX + (u - 1) * sx), static_cast<int>(cellY + v * sy)}; };
        for (float v : {4.0f, 9.5f})
        {
            auto [xl, y] = at(2.0f, v);
            auto [xr, y2] = at(6.0f, v);
            EXPECT_GE(BrightestAcross(screen, size.width, xl - 1, xl + 2, y), 250) << "left stem " << v;
            EXPECT_GE(BrightestAcross(screen, size.width, xr - 1, xr + 2, y2), 250) << "right stem " << v;
        }
        auto [xb, yb] = at(4.5f, 7.0f);
        int bar = 0;
        for (int y = yb - 2; y <= yb + 2; ++y)
        {
            int r = static_cast<int>((screen[static_cast<size_t>(y) * size.width + xb] >> 16) & 0xFF);
            bar = r > bar ? r : bar;
        }
        EXPECT_GE(bar, 250) << "bar";
        // Between the stems, above and below the bar, the background shows.
        auto [xg, yg] = at(4.5f, 4.0f);
        EXPECT_TRUE(PixelNear(screen[static_cast<size_t>(yg) * size.width + xg], BACKGROUND, 8));
        Close();
    }
}
