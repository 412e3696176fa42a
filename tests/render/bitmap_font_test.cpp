/*
 * Checks text drawing by reading back the draws that a recorder logs instead of looking at pixels.
 * A test sets up the view, calls a text routine, then turns the log into cells with screen
 * positions and texel edges. The log keeps growing until it is cleared, so loops that inspect one
 * case at a time clear it before drawing. Two families are covered: flat text placed in screen
 * units, and text placed in the scene, which shrinks with depth and treats bytes without a normal
 * glyph differently.
 */
#include "render/bitmap_font.h"

#include "effects_fixture.h"

#include <string>

namespace
{
// One drawn character: its place and size on screen, and the edges of the part of the font page it
// shows.
struct Cell
{
    float x, y, w, h;
    float left, right, top, bottom; // texels
};

// The quads of the logged draws, each checked to be an axis-aligned fan in corner order.
std::vector<Cell> DrawnCells()
{
    std::vector<Cell> cells;
    for (const DrawRecord& d : LoggedDraws())
    {
        EXPECT_EQ(d.args[DRAW_ARG_TYPE], DRAW_PRIM_TRIANGLE_FAN);
        EXPECT_EQ(d.args[DRAW_ARG_FORMAT], DRAW_VERTEX_TEXTURED);
        EXPECT_EQ(d.args[DRAW_ARG_VERTICES], 4);
        // Corners run top-left, top-right, bottom-right, bottom-left. The comparisons below hold
        // both the screen and the texture rectangle to that order, which lets three corners
        // describe the whole cell.
        const DrawVertex* v = d.Vertices();
        EXPECT_EQ(v[1].y, v[0].y);
        EXPECT_EQ(v[2].x, v[1].x);
        EXPECT_EQ(v[3].x, v[0].x);
        EXPECT_EQ(v[3].y, v[2].y);
        EXPECT_EQ(v[1].v, v[0].v);
        EXPECT_EQ(v[2].u, v[1].u);
        EXPECT_EQ(v[3].u, v[0].u);
        // Texture coordinates run from 0 to 1 over a page 256 texels wide. Scaling by a power of
        // two adds no rounding, so tests can compare texels exactly.
        cells.push_back(Cell{v[0].x, v[0].y, v[1].x - v[0].x, v[3].y - v[0].y, v[0].u * 256,
                             v[1].u * 256, v[0].v * 256, v[3].v * 256});
    }
    return cells;
}

class BitmapFontTest : public EffectsTest
{
};
} // namespace

TEST_F(BitmapFontTest, CellsAdvanceByTheirWidthAndTheSpaceDrawsNothing)
{
    DrawText8x16(0.0f, 0.0f, 0xFFFFFFFF, "AB D");
    std::vector<Cell> cells = DrawnCells();
    ASSERT_EQ(cells.size(), 3u);
    // The space would sit at 16. It gets no quad but still moves the pen, so D lands at 24.
    const float x[3] = {0, 8, 24};
    // A is glyph 32: column 0 of row 1.
    const float left[3] = {1, 9, 25};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(cells[i].x, x[i]);
        EXPECT_EQ(cells[i].y, 0.0f);
        EXPECT_EQ(cells[i].w, 8.0f);
        EXPECT_EQ(cells[i].h, 16.0f);
        EXPECT_EQ(cells[i].left, left[i]);
        EXPECT_EQ(cells[i].right, left[i] + 8);
        EXPECT_EQ(cells[i].top, 16.0f);
        EXPECT_EQ(cells[i].bottom, 32.0f);
    }
    // Depth 0 and rhw 1 at each corner: flat text has no perspective.
    for (const DrawRecord& d : LoggedDraws())
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(d.Vertices()[i].z, 0.0f);
            EXPECT_EQ(d.Vertices()[i].rhw, 1.0f);
            EXPECT_EQ(d.Vertices()[i].diffuse, 0xFFFFFFFFu);
        }
    }
}

// The glyph number is the character code less 33, in rows of 32 cells of 8 x 16 texels. For 'z',
// 122 - 33 = 89, which is row 2, column 25: top 32 and left 25 * 8 + 1 = 201.
TEST_F(BitmapFontTest, GlyphsComeFromTheirCellsOfThePage)
{
    struct Case
    {
        char c;
        float left, top; // texels of the cell's top-left as the 2D routine reads it
    };
    const Case cases[] = {
        {'!', 1, 0},           // glyph 0
        {'@', 31 * 8 + 1, 0},  // glyph 31, the end of row 0
        {'z', 25 * 8 + 1, 32}, // glyph 89
        {'~', 29 * 8 + 1, 32}, // glyph 93
        {'\x7F', 30 * 8 + 1, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.c);
        DrawRecorderClearLog();
        const char text[2] = {c.c, 0};
        DrawTextCells(0, 0, 8, 16, 0xFFFFFFFF, text);
        std::vector<Cell> cells = DrawnCells();
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].left, c.left);
        EXPECT_EQ(cells[0].top, c.top);
        EXPECT_EQ(cells[0].bottom, c.top + 16);
    }
}

TEST_F(BitmapFontTest, BytesWithoutAGlyphOnlyMoveThePen)
{
    // The literal is split because a hex escape takes in any hex digits after it: "\x01A" would be
    // one character, not two. A is the second byte, at 10 + 8 = 18, and B the sixth, at 10 + 5 * 8
    // = 50.
    DrawTextCells(10, 20, 8, 16, 0xFFFFFFFF,
                  "\x01"
                  "A\x1F\x80\xFF"
                  "B");
    std::vector<Cell> cells = DrawnCells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].x, 18.0f);
    EXPECT_EQ(cells[1].x, 50.0f);
    for (const Cell& c : cells)
    {
        EXPECT_GE(c.left, 0.0f);
        EXPECT_LE(c.right, 256.0f);
        EXPECT_GE(c.top, 0.0f);
        EXPECT_LE(c.bottom, 256.0f);
    }
}

TEST_F(BitmapFontTest, TextScalesWithTheViewAndStartsAtTheViewportCorner)
{
    // Cell sizes follow the view's ratio to 640 x 480. The viewport corner is added in real
    // pixels, unscaled.
    struct Case
    {
        int width, height;
        float left, top;
        float cellW, cellH;
    };
    const Case cases[] = {{640, 480, 0, 0, 8, 16},
                          {1280, 960, 0, 0, 16, 32},
                          {1280, 960, 100, 50, 16, 32},
                          {320, 240, 0, 0, 4, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        SetTestView(c.width, c.height);
        ViewportLeft = c.left;
        ViewportTop = c.top;
        DrawRecorderClearLog();
        DrawText8x16(0.0f, 10.0f, 0xFFFFFFFF, "AB D");
        std::vector<Cell> cells = DrawnCells();
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells[0].x, c.left);
        // The text's own position scales too: in the 1280 x 960 view with its corner at 50, y is
        // 50 + 10 * 32 / 16 = 70.
        EXPECT_EQ(cells[0].y, c.top + 10 * c.cellH / 16);
        EXPECT_EQ(cells[1].x, c.left + c.cellW);
        EXPECT_EQ(cells[2].x, c.left + 3 * c.cellW);
        EXPECT_EQ(cells[2].w, c.cellW);
        EXPECT_EQ(cells[2].h, c.cellH);
    }
}

TEST_F(BitmapFontTest, SizedCallsUseTheirCellsAndTruncatePositions)
{
    struct Case
    {
        // The four calls share one signature, so a plain function pointer lets one loop cover
        // them.
        void (*draw)(float, float, uint32_t, const char*);
        float w, h;
    };
    const Case cases[] = {{DrawText8x16, 8, 16},
                          {DrawTextAlt8x16, 8, 16},
                          {DrawText12x16, 12, 16},
                          {DrawText12x24, 12, 24}};
    for (const Case& c : cases)
    {
        DrawRecorderClearLog();
        // The fractions are cut towards zero: 10.9 becomes 10 and -3.7 becomes -3, where rounding
        // down would give -4.
        c.draw(10.9f, -3.7f, 0xFF00FF00, "AA");
        std::vector<Cell> cells = DrawnCells();
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(cells[0].x, 10.0f);
        EXPECT_EQ(cells[0].y, -3.0f);
        EXPECT_EQ(cells[1].x, 10.0f + c.w);
        EXPECT_EQ(cells[0].h, c.h);
    }
}

TEST_F(BitmapFontTest, EmptyTextDrawsNothing)
{
    // Both an empty string and a null pointer count as no text, so the pointer has to be tested
    // before the first character is read.
    DrawTextCells(0, 0, 8, 16, 0, "");
    DrawTextCells(0, 0, 8, 16, 0, nullptr);
    EXPECT_TRUE(LoggedDraws().empty());
}

TEST_F(BitmapFontTest, TextStatesAgreeWithTheCacheAfterwards)
{
    // A translucent, Z-tested pass before the text.
    SetAlphaMode(ALPHA_MODE_MODULATE);
    SetZEnable(1);
    SetTextRenderStates();
    EXPECT_EQ(RenderStateCache.TexturePage, FONT_PAGE);
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_Z_ENABLE), 0u);
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_FOG_ENABLE), 0u);

    // Set again because the call above has already switched them; the draw has to set up its
    // states by itself.
    SetAlphaMode(ALPHA_MODE_MODULATE);
    SetZEnable(1);
    DrawText8x16(0, 0, 0xFFFFFFFF, "A");
    // The cache and the device are both read back, since a change made to just one of them would
    // leave the two disagreeing.
    EXPECT_EQ(RenderStateCache.ZEnable, 0);
    EXPECT_EQ(RenderStateCache.AlphaMode, ALPHA_MODE_OFF);
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_Z_ENABLE), 0u);
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_ALPHA_BLEND), 0u);
    EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_ALPHA_OP), static_cast<uint32_t>(DRAW_TOP_SELECT_ARG1));
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_CULL_MODE), static_cast<uint32_t>(DRAW_CULL_NONE));
    EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_MIN_FILTER), static_cast<uint32_t>(DRAW_FILTER_LINEAR));
    EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_MAG_FILTER), static_cast<uint32_t>(DRAW_FILTER_LINEAR));
}

TEST_F(BitmapFontTest, TextInTheSceneShrinksWithDepth)
{
    // Projection scales by 512 / z around the screen centre, 320 x 240. At depth 512 the scale is
    // 1, so x is 320 - 64 = 256 and the cell keeps its 8 x 16 size. The next letter is 8 units on
    // in the scene, at -56.
    Vector at{-64.0f, 0.0f, 512.0f};
    DrawText3D(&at, 8.0f, 16.0f, 0xFF123456, "AB");
    EXPECT_EQ(RenderStateCache.TexturePage, FONT_PAGE);
    std::vector<Cell> cells = DrawnCells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_FLOAT_EQ(cells[0].x, 320.0f - 64.0f);
    EXPECT_FLOAT_EQ(cells[0].y, 240.0f);
    EXPECT_FLOAT_EQ(cells[0].w, 8.0f);
    EXPECT_FLOAT_EQ(cells[0].h, 16.0f);
    EXPECT_FLOAT_EQ(cells[1].x, 320.0f - 56.0f);
    // The scene routine reads one texel in from the top and seven across.
    EXPECT_EQ(cells[0].left, 1.0f);
    EXPECT_EQ(cells[0].right, 8.0f);
    EXPECT_EQ(cells[0].top, 17.0f);
    EXPECT_EQ(cells[0].bottom, 33.0f);
    const DrawVertex v = LoggedDraws()[0].Vertices()[0];
    EXPECT_FLOAT_EQ(v.rhw, 1.0f / 512);
    EXPECT_FLOAT_EQ(v.z, DepthBufferZ(512.0f));

    DrawRecorderClearLog();
    // Twice the depth halves the scale, so the 8-unit cell is 4 pixels wide.
    at.z = 1024.0f;
    DrawText3D(&at, 8.0f, 16.0f, 0xFF123456, "A");
    EXPECT_FLOAT_EQ(DrawnCells()[0].w, 4.0f);
}

// Here the code less 33 wraps around within a byte instead of being skipped: 1 - 33 = -32 becomes
// 224, and 31 gives 254. Glyph 254 is row 7, column 30, so its left edge is 241 and its top 113,
// still inside the page.
TEST_F(BitmapFontTest, SceneTextMapsEveryByteIntoThePage)
{
    struct Case
    {
        // Unsigned, so that 128 and 255 keep their values; the text array converts them back to
        // char.
        unsigned char c;
        int glyph;
    };
    const Case cases[] = {{'!', 0}, {255, 222}, {128, 95}, {1, 224}, {31, 254}};
    Vector at{0.0f, 0.0f, 512.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.c));
        DrawRecorderClearLog();
        const char text[2] = {static_cast<char>(c.c), 0};
        DrawText3D(&at, 8.0f, 16.0f, 0xFFFFFFFF, text);
        std::vector<Cell> cells = DrawnCells();
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].left, (c.glyph % 32) * 8 + 1.0f);
        EXPECT_EQ(cells[0].top, (c.glyph / 32) * 16 + 1.0f);
        EXPECT_LE(cells[0].bottom, 256.0f);
    }
}

TEST_F(BitmapFontTest, SceneTextAtOrBehindTheEyeDrawsNothing)
{
    // Depth 0 would divide by zero and a negative depth would mirror the text through the eye. The
    // log is not cleared between the two, so the one check at the end covers both.
    for (float z : {0.0f, -100.0f})
    {
        Vector at{0.0f, 0.0f, z};
        DrawText3D(&at, 8.0f, 16.0f, 0xFFFFFFFF, "A");
    }
    EXPECT_TRUE(LoggedDraws().empty());
}
