/*
 * Paints the loading screen in two stages that share a LoadingView. First the whole 640x480
 * layout, with its four quarter pictures and text, goes into each buffer of the flip chain, after
 * which the pictures are freed. From then on each bar frame clears and repaints only the strip at
 * the bottom, so the rest of the screen stays as the first stage left it. DrawLoadingBackground
 * has to run first, since it fills the view that the later calls scale by.
 */
#include "shell/loading_screen_drawing.h"

#include "frontend/menu_drawing.h"
#include "platform/draw_device.h"
#include "race/cameras.h"
#include "render/bitmap_font.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/texture_pages.h"
#include "shell/loading_screen.h"
#include "shell/log.h"
#include "shell/program_entry.h"

#include <algorithm>
#include <cstring>

namespace
{
// The pictures form a 2 by 2 grid and take the texture pages TPAGE_MISC to TPAGE_MISC + 3.
constexpr int QUARTERS = 4;
constexpr int QUARTER_SIZE = 256;
// Enough presents and redraws that every buffer of a flip chain holds the background.
constexpr int BACKGROUND_PASSES = 3;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BAR_LEFT_COLOUR = 0xFF0000FF;
constexpr uint32_t NO_FOG = 0xFF000000;
constexpr uint32_t TITLE_ALPHA_REF = 240;
// The title picture fills the top of its page.
constexpr float TITLE_V = 0.2734375f;
constexpr float BAR_Y = 432.0f;
constexpr float BAR_HEIGHT = 32.0f;
// 100 percent gives 608 units, so a full bar runs from x 16 to x 624, the right edge of its box
// (15 + 609).
constexpr float BAR_UNITS_PER_PERCENT = 6.08f;
constexpr float FILE_NAME_Y = 440.0f;

// The first index is 0 when seen is 0 and 1 otherwise; the second is the quarter, in the order
// left to right, then top to bottom.
const char* const QuarterFiles[2][QUARTERS] = {
    {"gfx\\loadfront1.bmp", "gfx\\loadfront2.bmp", "gfx\\loadfront3.bmp", "gfx\\loadfront4.bmp"},
    {"gfx\\loadlevel1.bmp", "gfx\\loadlevel2.bmp", "gfx\\loadlevel3.bmp", "gfx\\loadlevel4.bmp"},
};

// A textured screen rectangle in 640x480 units, drawn as a fan.
void DrawLayoutQuad(const LoadingView& view, float x, float y, float width, float height,
                    float bottomV)
{
    // Both corners are scaled from layout units, so neighbouring quads that share an edge in the
    // layout also meet on the screen.
    float x1 = x * view.scaleX, y1 = y * view.scaleY;
    float x2 = (x + width) * view.scaleX, y2 = (y + height) * view.scaleY;
    TLVertex v[4] = {
        {x1, y1, 0.0f, 1.0f, WHITE, NO_FOG, 0.0f, 0.0f},
        {x2, y1, 0.0f, 1.0f, WHITE, NO_FOG, 1.0f, 0.0f},
        {x2, y2, 0.0f, 1.0f, WHITE, NO_FOG, 1.0f, bottomV},
        {x1, y2, 0.0f, 1.0f, WHITE, NO_FOG, 0.0f, bottomV},
    };
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, v, 4, 0);
}

// Characters are 8 units wide: a text of 10 takes 80 units and starts at (640 - 80) / 2 = 280. A
// text of more than 80 characters starts left of the screen, at a negative x.
float CentredX(const char* text)
{
    return (640.0f - 8.0f * static_cast<float>(strlen(text))) / 2.0f;
}

void DrawLoadingText(const LoadingScreenText& text)
{
    SetTextRenderStates();
    // A centred kind without a text falls through to the next test and draws nothing.
    if (text.kind == LOADING_TEXT_CENTRED && text.centred)
    {
        DrawText8x16(CentredX(text.centred), LOADING_CENTRED_Y, LOADING_LABEL_COLOUR, text.centred);
        return;
    }
    if (text.kind != LOADING_TEXT_ROWS)
    {
        return;
    }
    for (int i = 0; i < text.rowCount; ++i)
    {
        const LoadingInfoRow& row = text.rows[i];
        // Row 0 stands at y 160 and row 2 at 160 + 2 * 32 = 224.
        float y = LOADING_ROWS_Y + LOADING_ROW_SPACING * static_cast<float>(i);
        DrawText8x16(LoadingLabelX(row), y, LOADING_LABEL_COLOUR, row.label);
        // The label ends at 304 and the colon fills 304 to 312, so both kinds of label finish at
        // the same x.
        if (row.labelKind == LOADING_LABEL_TO_304_COLON)
        {
            DrawText8x16(304.0f, y, LOADING_LABEL_COLOUR, ":");
        }
        DrawText8x16(LOADING_VALUE_X, y, LOADING_VALUE_COLOUR, row.value);
    }
}

// Draws one complete background into the current back buffer. Depth testing is off, so the order
// of the calls decides what lies on top: pictures, title, frame, then text.
void DrawBackground(const LoadingScreenText& text, int seen, const LoadingView& view)
{
    DrawRect screen = {0, 0, view.width, view.height};
    DrawClear(&screen, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, BLACK, 1.0f);
    DrawBeginScene();
    ResetRenderStates();
    SetZEnable(0);
    for (int j = 0; j < QUARTERS; ++j)
    {
        SetTexturePage(TPAGE_MISC + j);
        // Bit 0 of j picks the column and bit 1 the row. As j & 2 is 0 or 2, the factor 100 gives
        // steps of 200: quarter 3 lands at x 320, y 216. Together the four cover x 16 to 624 and y
        // 16 to 416.
        DrawLayoutQuad(view, static_cast<float>((j & 1) * 304 + 16),
                       static_cast<float>((j & 2) * 100 + 16), 304.0f, 200.0f, 1.0f);
    }
    if (seen)
    {
        SetTexturePage(TPAGE_LOADING);
        SendRenderState(DRAW_RS_ALPHA_REF, TITLE_ALPHA_REF);
        DrawLayoutQuad(view, 128.0f, 32.0f, 384.0f, 105.0f, TITLE_V);
        // Puts back the program's own reference value, so the title's stricter 240 does not carry
        // over to the frame and text.
        SendRenderState(DRAW_RS_ALPHA_REF, static_cast<uint32_t>(AlphaRef));
    }
    DrawFramedBox(15.0f * view.scaleX, 15.0f * view.scaleY, 609.0f * view.scaleX,
                  401.0f * view.scaleY, 0, -1);
    DrawLoadingText(text);
    DrawEndScene();
}
} // namespace

void DrawLoadingBackground(const LoadingScreenText& text, int seen, LoadingView* view)
{
    const int row = seen ? 1 : 0;
    for (int j = 0; j < QUARTERS; ++j)
    {
        LoadTexture(QuarterFiles[row][j], TPAGE_MISC + j, QUARTER_SIZE, QUARTER_SIZE, 0, 0, 0);
    }
    // The scales are read from RenderSettings only after SetViewport has been given the full
    // screen size.
    float width = static_cast<float>(DisplayState.ScreenWidth);
    float height = static_cast<float>(DisplayState.ScreenHeight);
    SetViewport(0.0f, 0.0f, width, height, RenderSettings.Lens);
    *view = LoadingView{RenderSettings.ViewScaleX, RenderSettings.ViewScaleY,
                        static_cast<int32_t>(DisplayState.ScreenWidth),
                        static_cast<int32_t>(DisplayState.ScreenHeight)};
    // Each pass flips before it draws, so it paints a different buffer from the pass before. The
    // flip after the loop presents the last one drawn.
    for (int pass = 0; pass < BACKGROUND_PASSES; ++pass)
    {
        FlipDisplay();
        DrawBackground(text, seen, *view);
    }
    FlipDisplay();
    // The pages can go only now, because every pass above draws from them; the bar frames use no
    // picture.
    for (int j = 0; j < QUARTERS; ++j)
    {
        FreeTexture(TPAGE_MISC + j);
    }
}

void ShareDeviceWithLoadingThread(int on)
{
    if (on)
    {
        DrawBeginSharing();
    }
    else
    {
        DrawEndSharing();
    }
}

void ShowLoadThreadError()
{
    ShowDisplayError(0, "Can't create load thread");
}

void BeginLoadingThreadView(const LoadingView& view)
{
    // The device viewport only: the view settings are the main thread's, set before the start.
    DrawSetViewport(0, 0, view.width, view.height);
}

// Because it presents before it draws, each call shows the frame painted by the call before it,
// and the percentage on the screen runs one call behind.
void DrawLoadingBarFrame(const LoadingView& view, float percent)
{
    // One frame at a time: the main thread's uploads wait between frames, not inside one.
    DrawDeviceLock lock;
    FlipDisplay();
    // The clear starts at the bar's top, y 432, and reaches the bottom of the screen. Everything
    // above it is the background from DrawLoadingBackground, which is not redrawn here.
    DrawRect strip = {0, static_cast<int32_t>(BAR_Y * view.scaleY), view.width, view.height};
    DrawClear(&strip, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, BLACK, 1.0f);
    DrawBeginScene();
    ResetRenderStates();
    // The box first: its translucent fill lies under the bar, not over it.
    DrawFramedBox(15.0f * view.scaleX, 431.0f * view.scaleY, 609.0f * view.scaleX,
                  33.0f * view.scaleY, 0, 0);

    // Whatever the count did, the bar stays inside its box.
    percent = std::clamp(percent, 0.0f, 100.0f);
    float x1 = 16.0f * view.scaleX, y1 = BAR_Y * view.scaleY;
    // At 50 percent the right edge is 16 + 50 * 6.08 = 320, the middle of the layout.
    float x2 = (16.0f + percent * BAR_UNITS_PER_PERCENT) * view.scaleX;
    float y2 = (BAR_Y + BAR_HEIGHT) * view.scaleY;
    // The alpha byte is forced to full. The colour follows the clamped percentage and blends along
    // the bar from the fixed blue at its left end.
    uint32_t right = 0xFF000000 | LoadBarColour(percent);
    TLColourVertex bar[4] = {
        {x1, y1, 0.0f, 1.0f, BAR_LEFT_COLOUR, NO_FOG},
        {x2, y1, 0.0f, 1.0f, right, NO_FOG},
        {x2, y2, 0.0f, 1.0f, right, NO_FOG},
        {x1, y2, 0.0f, 1.0f, BAR_LEFT_COLOUR, NO_FOG},
    };
    SetTexturePage(TEXTURE_PAGE_NONE);
    // The alpha test is off for the untextured bar alone and back on before the text is drawn.
    SendRenderState(DRAW_RS_ALPHA_TEST, 0);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_COLOUR, bar, 4, 0);
    SendRenderState(DRAW_RS_ALPHA_TEST, 1);
    SetTextRenderStates();
    // The load can change the current name at any moment, so the frame works on a private copy;
    // measuring and drawing then see the same text.
    char name[FILE_NAME_LENGTH];
    CopyCurrentFileName(name, sizeof(name));
    DrawText8x16(CentredX(name), FILE_NAME_Y, LOADING_LABEL_COLOUR, name);
    DrawEndScene();
}
