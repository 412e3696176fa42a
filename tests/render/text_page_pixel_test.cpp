// A page of text drawn by the OpenGL device from the builder's font at the two common display
// sizes, written out as a screenshot for a person to read and checked at the strokes.
#include "effects_fixture.h"
#include "platform/window.h"
#include "render/bitmap_font.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/texture_pages.h"
#include "render/view_transform.h"
#include "shell/program_entry.h"
#include "support/game_process.h"
#include "support/pixel_checks.h"
#include "support/png_writer.h"
#include "support/saved_globals.h"
#include "texture_fixture.h"

#include <algorithm>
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

    bool open = false;

    void TearDown() override
    {
        if (open)
        {
            FreeAllTextures();
            FreeTexturePages();
            DrawReleaseDisplay();
            DrawCloseAdapter();
            PlatformShutdown();
        }
        AlphaRef = savedAlphaRef;
    }

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        // The display size and view the page sets are not the next test's.
        saved.Keep(DisplayState);
        saved.Keep(RenderSettings);
        saved.Keep(ViewMatrix);
        KeepTexturePages(&saved);
    }

    SavedGlobals saved;

    void Open(int w, int h)
    {
        width = w;
        height = h;
        open = true;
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

    void CheckTextPage(int w, int h);
};
} // namespace

// Draws the page at one display size, writes its screenshot into the build folder and checks
// that an H lights fully across its stems and along its bar, with the background between.
void TextPagePixelTest::CheckTextPage(int w, int h)
{
    Open(w, h);
    if (HasFatalFailure())
    {
        return;
    }
    DrawPage();
    std::vector<uint32_t> screen(static_cast<size_t>(w) * h);
    ASSERT_EQ(DrawReadPixels(0, 0, w, h, screen.data()), DRAW_OK);
    const std::filesystem::path folder =
        std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    std::string name = "text_page_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    EXPECT_TRUE(WritePngFile((folder / name).string(), screen.data(), w, h)) << (folder / name);

    // The H of the first line, its 40th character, scaled with the display; (u, v) are texels
    // of its cell.
    const float sx = w / 640.0f, sy = h / 480.0f;
    const float cellX = (8 + 39 * 8) * sx, cellY = 8 * sy;
    auto at = [&](float u, float v)
    { return std::pair{static_cast<int>(cellX + (u - 1) * sx), static_cast<int>(cellY + v * sy)}; };
    auto red = [&](int x, int y)
    { return static_cast<int>((screen[static_cast<size_t>(y) * w + x] >> 16) & 0xFF); };
    for (float v : {4.0f, 9.5f})
    {
        for (float u : {3.0f, 7.0f})
        {
            auto [x, y] = at(u, v);
            int best = 0;
            for (int i = x - 2; i <= x + 2; ++i)
            {
                best = std::max(best, red(i, y));
            }
            EXPECT_GE(best, 250) << "stem at " << u << ", " << v;
        }
    }
    auto [xb, yb] = at(5.0f, 7.0f);
    int bar = 0;
    for (int y = yb - 2; y <= yb + 2; ++y)
    {
        bar = std::max(bar, red(xb, y));
    }
    EXPECT_GE(bar, 250) << "bar";
    // Between the stems, above and below the bar, the background shows.
    for (float v : {4.0f, 10.0f})
    {
        auto [xg, yg] = at(5.0f, v);
        EXPECT_TRUE(PixelNear(screen[static_cast<size_t>(yg) * w + xg], BACKGROUND, 8)) << v;
    }
}

TEST_F(TextPagePixelTest, TextPageReadsAt640x480)
{
    CheckTextPage(640, 480);
}

TEST_F(TextPagePixelTest, TextPageReadsAt1024x768)
{
    CheckTextPage(1024, 768);
}
