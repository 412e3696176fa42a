/*
 * Draws the current menu page as screen-space quads and font cells: the box, the labels and values
 * of its rows, the title with its icon, and the bars. DrawMenuItems places the rows from the
 * MenuState's position and widths, then hands a row to its item's DrawValue, if it has one, which
 * reads a number or flag through the item's Data. Layout is in 640x480 units; boxes and icons are
 * scaled to pixels before drawing, while text positions go to the font unscaled. Texture page and
 * blend state are shared by everything drawn, so they must be set right before DrawPrimitive is
 * called.
 */
#include "frontend/menu_drawing.h"

#include "frontend/menus.h"
#include "frontend/text_table.h"
#include "race/race_clock.h"
#include "render/bitmap_font.h"
#include "render/display_device.h"
#include "render/render_states.h"
#include "render/splash_bitmaps.h"
#include "render/texture_pages.h"

#include <cstdio>
#include <cstring>

float TitleLogoFade = 0.0f;
MenuPage* MainMenuPage = nullptr;

namespace
{
constexpr uint32_t NO_FOG = 0xFF000000u;
constexpr uint32_t BOX_FILL = 0xB0181818u;
constexpr uint32_t PIECE_COLOUR = 0xFFFFFFFFu;
// Turns texel positions into texture coordinates for a page 256 texels wide and high: texel 64
// becomes 0.25.
constexpr float TEXEL = 1.0f / 256.0f;
// Each style's pieces are a 66-texel band: 32-texel corners round a 2-texel strip.
constexpr float BAND = 66.0f;
constexpr float CORNER = 32.0f;
constexpr float STRIP = 2.0f;
// The row height and column gap must match the constants of the same names in menus.cpp, where the
// box is sized; otherwise rows and values run out of the box.
constexpr float ROW_HEIGHT = 16.0f;
constexpr float COLUMN_GAP = 32.0f;
constexpr float LOGO_FADE_SECONDS = 0.5f;
constexpr uint32_t OPAQUE = 0xFF000000u;
constexpr uint32_t BAR_LEFT_COLOUR = 0xBBFF0000u;
constexpr uint32_t SLIDER_BACK_COLOUR = 0x80000000u;
constexpr float SLIDER_LENGTH = 50.0f;
// The icon sheet: 48-texel cells, five to a row.
constexpr float ICON_CELL = 0.1875f;
constexpr int ICON_COLUMNS = 5;
constexpr int ICON_ADD_PAGE = 6;
constexpr int ICON_MASK_PAGE = 5;

struct Rect
{
    float x0, y0, x1, y1;
};

void DrawPiece(const Rect& screen, const Rect& texels)
{
    const float xs[4] = {screen.x0, screen.x1, screen.x1, screen.x0};
    const float ys[4] = {screen.y0, screen.y0, screen.y1, screen.y1};
    const float us[4] = {texels.x0, texels.x1, texels.x1, texels.x0};
    const float vs[4] = {texels.y0, texels.y0, texels.y1, texels.y1};
    for (int i = 0; i < 4; ++i)
    {
        QuadVerts[i] = TLVertex{xs[i], ys[i], 0.0f, 1.0f, PIECE_COLOUR, NO_FOG,
                                us[i] * TEXEL, vs[i] * TEXEL};
    }
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, 4, DRAW_FLAG_NO_EXTENTS);
}

// Leaves the texture off and blending on, so a caller that draws textured pieces next has to set
// both again.
void FillBox(float x, float y, float width, float height)
{
    TLColourVertex fill[4] = {
        {x, y, 0.0f, 1.0f, BOX_FILL, NO_FOG},
        {x + width, y, 0.0f, 1.0f, BOX_FILL, NO_FOG},
        {x + width, y + height, 0.0f, 1.0f, BOX_FILL, NO_FOG},
        {x, y + height, 0.0f, 1.0f, BOX_FILL, NO_FOG},
    };
    SetTexturePage(TEXTURE_PAGE_NONE);
    // The vertices' alpha makes it translucent.
    SetAlphaMode(ALPHA_MODE_MODULATE);
    SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_COLOUR, fill, 4, DRAW_FLAG_NO_EXTENTS);
}

// An untextured quad in pixels, corners top-left, top-right, bottom-right, bottom-left.
void DrawColourQuad(const float xs[4], const float ys[4], const uint32_t colours[4])
{
    TLColourVertex v[4];
    for (int i = 0; i < 4; ++i)
    {
        v[i] = TLColourVertex{xs[i], ys[i], 0.0f, 1.0f, colours[i], NO_FOG};
    }
    // Blending is left to the caller, which picks SetAdditive or SetTranslucent first.
    SetTexturePage(TEXTURE_PAGE_NONE);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_COLOUR, v, 4, DRAW_FLAG_NO_EXTENTS);
}

void SetAdditive()
{
    SetAlphaMode(ALPHA_MODE_BLEND);
    SetBlendMode(DRAW_BLEND_ONE, DRAW_BLEND_ONE);
}

void SetTranslucent()
{
    SetAlphaMode(ALPHA_MODE_MODULATE);
    SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
}

// Red at 0 % through to green at 100 %, with the bars' alpha.
uint32_t BarColour(float percent)
{
    // At 50 % both channels are 127.5, cut to 127, which gives 0xBB7F7F00. The clamps handle
    // overshoot above 100, where red would go negative and green would spill into red's byte;
    // percent must not be below 0.
    float red = 255.0f - 2.55f * percent;
    float green = 2.55f * percent;
    red = red < 0.0f ? 0.0f : red;
    green = green > 255.0f ? 255.0f : green;
    return 0xBB000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8;
}

void LeaveMenuTextStates()
{
    SetAlphaMode(ALPHA_MODE_OFF);
    SetZEnable(0);
    DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
}

// Shared by both number renderers. The item's Data must point at a MenuValueRange; a null range or
// a null value draws nothing.
void DrawRangeValue(MenuState* state, MenuItem* item, int row)
{
    const MenuValueRange* r = static_cast<const MenuValueRange*>(item->Data);
    if (!r || !r->Value)
    {
        return;
    }
    bool enabled = item->Flags & MENU_ITEM_ENABLED;
    uint32_t colour = enabled ? MENU_LABEL_COLOUR : MENU_VALUE_DISABLED_COLOUR;
    float x = MenuValueColumnX(state);
    float y = MenuRowY(state, row);
    char text[24];
    // A slider prints its raw value with a percent sign, so its range should itself be a
    // percentage. The text starts 54 units in: the 50 of the bar and a gap of 4.
    if (r->Slider)
    {
        DrawSliderBar(x, y, *r->Value, r->Minimum, r->Maximum, enabled);
        std::snprintf(text, sizeof text, "%ld%%", static_cast<long>(*r->Value));
        DrawMenuText(x + 54.0f, y, colour, text);
        return;
    }
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(*r->Value));
    DrawMenuText(x, y, colour, text);
}
} // namespace

// With X at 234 and labels 80 wide, values start at 234 + 80 + 32 = 346.
float MenuValueColumnX(const MenuState* state)
{
    // With no label column there is no gap to leave, and the box has none.
    return state->X + state->LabelWidth + (state->LabelWidth > 0.0f ? COLUMN_GAP : 0.0f);
}

float MenuRowY(const MenuState* state, int row)
{
    return state->Y + ROW_HEIGHT * static_cast<float>(row);
}

void DrawMenuItems(MenuState* state)
{
    if (state->ItemCount <= 0 || !state->CurrentPage)
    {
        return;
    }
    // ComputeMenuBoxSize gives zero for a page with neither label nor value width. Such a page
    // gets no box, but its items can still draw through DrawValue.
    if (state->Width > 0.0f && state->Height > 0.0f)
    {
        DrawMenuBox(state);
    }
    for (int row = 0; row < state->ItemCount; ++row)
    {
        DrawMenuItemLabel(state, state->CurrentPage, state->Items[row], row);
    }
    // A second pass, so that a value lies over any label it overlaps, even that of a later row.
    for (int row = 0; row < state->ItemCount; ++row)
    {
        MenuItem* item = state->Items[row];
        if (item->DrawValue)
        {
            item->DrawValue(state, state->CurrentPage, item, row);
        }
    }
}

// Width and Height cover only the rows. The box adds 20 units at the left, right and bottom and 24
// at the top, and DrawFramedBox puts its border 4 units further out. SwitchMenuPage turns
// MenuBoxVisible on before a page's create function runs, so a page that wants no box must clear
// it there or later.
void DrawMenuBox(MenuState* state)
{
    if (!MenuBoxVisible)
    {
        return;
    }
    DrawFramedBox((state->X - 20.0f) * ScreenScaleX, (state->Y - 24.0f) * ScreenScaleY,
                  (state->Width + 40.0f) * ScreenScaleX, (state->Height + 44.0f) * ScreenScaleY,
                  state->FrameStyle, 0);
}

// A negative text number means a row without a label. The enabled flag and the cursor are judged
// separately, so a disabled row still shows when the cursor is on it.
void DrawMenuItemLabel(MenuState* state, MenuPage* page, MenuItem* item, int row)
{
    if (item->Text < 0)
    {
        return;
    }
    bool cursor = page && page->CurrentItem == row;
    bool enabled = item->Flags & MENU_ITEM_ENABLED;
    uint32_t colour = enabled ? (cursor ? MENU_LABEL_CURSOR_COLOUR : MENU_LABEL_COLOUR)
                              : (cursor ? MENU_LABEL_DISABLED_CURSOR_COLOUR
                                        : MENU_LABEL_DISABLED_COLOUR);
    DrawMenuText(state->X, MenuRowY(state, row), colour, TextOrEmpty(item->Text));
}

// The title stands at a fixed place and does not slide with the box. Its frame grows with the
// text: ten letters make it 16 * 10 + 64 = 224 units wide, from 108 to 332, and the letters from
// 140 to 300 leave 32 at either side. Without a title the icon is left out too.
void DrawMenuTitle(MenuState* state)
{
    const MenuPage* page = state->CurrentPage;
    if (!page || !state->Title)
    {
        return;
    }
    float sx = ScreenScaleX, sy = ScreenScaleY;
    float length = static_cast<float>(std::strlen(state->Title));
    DrawFramedBox(108.0f * sx, 40.0f * sy, (16.0f * length + 64.0f) * sx, 32.0f * sy,
                  state->FrameStyle, 0);
    if (page->Icon >= 0)
    {
        DrawFramedBox(20.0f * sx, 20.0f * sy, 72.0f * sx, 72.0f * sy, state->FrameStyle, 1);
        DrawMenuIcon(24.0f * sx, 24.0f * sy, 64.0f * sx, 64.0f * sy, state->FrameStyle, page->Icon);
        DrawTitleDecoration(96.0f * sx, 50.0f * sy, 12.0f * sx, state->FrameStyle);
    }
    SetTexturePage(TPAGE_FONT);
    SetAlphaMode(ALPHA_MODE_OFF);
    DrawTextCells(140, 48, 16, 16, 0xFFFFFFFFu, state->Title);
    LeaveMenuTextStates();
}

// The fade is kept in seconds, between 0 and LOGO_FADE_SECONDS. It steps from where it stands, so
// leaving the main page half-way through turns the fade round without a jump. At zero the logo is
// not drawn at all.
void UpdateTitleLogoFade(MenuState* state)
{
    bool main = MainMenuPage && state->CurrentPage == MainMenuPage;
    TitleLogoFade += main ? FrameTime : -FrameTime;
    if (TitleLogoFade <= 0.0f)
    {
        TitleLogoFade = 0.0f;
        return;
    }
    TitleLogoFade = TitleLogoFade > LOGO_FADE_SECONDS ? LOGO_FADE_SECONDS : TitleLogoFade;
    DrawLogo();
}

// Data points at a plain int32_t here, not at a MenuValueRange. A nonzero value shows text 76,
// zero shows text 77.
void DrawOnOffValue(MenuState* state, MenuPage*, MenuItem* item, int row)
{
    const int32_t* flag = static_cast<const int32_t*>(item->Data);
    if (!flag)
    {
        return;
    }
    uint32_t colour = item->Flags & MENU_ITEM_ENABLED ? MENU_LABEL_COLOUR : MENU_VALUE_DISABLED_COLOUR;
    DrawMenuText(MenuValueColumnX(state), MenuRowY(state, row), colour, TextOrEmpty(*flag ? 76 : 77));
}

void DrawNumberValue(MenuState* state, MenuPage*, MenuItem* item, int row)
{
    DrawRangeValue(state, item, row);
}

// Uses the same signed formatting as DrawNumberValue, so the value has to stay below 0x80000000 to
// read right.
void DrawNumberValueUnsigned(MenuState* state, MenuPage*, MenuItem* item, int row)
{
    DrawRangeValue(state, item, row);
}

// The MENU_ colours carry no alpha, so it is added here. The casts drop fractions, which come up
// while a box slides: 233.7 is drawn at 233.
void DrawMenuText(float x, float y, uint32_t colour, const char* text)
{
    SetTexturePage(TPAGE_FONT);
    DrawTextCells(static_cast<int16_t>(x), static_cast<int16_t>(y), 8, 12, OPAQUE | colour, text);
    LeaveMenuTextStates();
}

// The fill goes first, then eight border pieces over it: corners of 16 by 15 units, and edges
// stretched between them from the 2-texel strip. A box less than 24 units wide or 22 high makes
// its corners overlap, since width + 8 then falls below 2 * 16 or height + 8 below 2 * 15.
void DrawFramedBox(float x, float y, float width, float height, int style, int variant)
{
    style = style < 0 || style > 2 ? 0 : style;
    SetZEnable(0);
    SetFogEnable(0);
    // The default (-1) is the frame alone, over what is already drawn.
    const float u0 = variant == 1 ? 65.0f : 0.0f;
    const float v0 = BAND * static_cast<float>(style);
    if (variant == 0)
    {
        FillBox(x, y, width, height);
    }
    else if (variant == 1)
    {
        SetTexturePage(TPAGE_SPRITES);
        SetAlphaMode(ALPHA_MODE_OFF);
        DrawPiece({x, y, x + width, y + height}, {85.0f, v0 + 20.0f, 110.0f, v0 + 50.0f});
    }

    // Needed after FillBox, which leaves the texture off, and for variant -1, where neither state
    // has been set yet.
    SetTexturePage(TPAGE_SPRITES);
    SetAlphaMode(ALPHA_MODE_OFF);
    const Rect f = {x - 4.0f * ScreenScaleX, y - 4.0f * ScreenScaleY,
                    x + width + 4.0f * ScreenScaleX, y + height + 4.0f * ScreenScaleY};
    const float cw = 16.0f * ScreenScaleX, ch = 15.0f * ScreenScaleY;
    // Texel columns and rows of the band: corner, strip, corner.
    const float ua = u0, ub = u0 + CORNER, uc = ub + STRIP, ud = uc + CORNER;
    const float va = v0, vb = v0 + CORNER, vc = vb + STRIP, vd = vc + CORNER;
    DrawPiece({f.x0, f.y0, f.x0 + cw, f.y0 + ch}, {ua, va, ub, vb});
    DrawPiece({f.x1 - cw, f.y0, f.x1, f.y0 + ch}, {uc, va, ud, vb});
    DrawPiece({f.x1 - cw, f.y1 - ch, f.x1, f.y1}, {uc, vc, ud, vd});
    DrawPiece({f.x0, f.y1 - ch, f.x0 + cw, f.y1}, {ua, vc, ub, vd});
    DrawPiece({f.x0 + cw, f.y0, f.x1 - cw, f.y0 + ch}, {ub, va, uc, vb});
    DrawPiece({f.x0 + cw, f.y1 - ch, f.x1 - cw, f.y1}, {ub, vc, uc, vd});
    DrawPiece({f.x0, f.y0 + ch, f.x0 + cw, f.y1 - ch}, {ua, vb, ub, vc});
    DrawPiece({f.x1 - cw, f.y0 + ch, f.x1, f.y1 - ch}, {uc, vb, ud, vc});
}

// Cells count along the rows: cell 7 is column 2, row 1, so its corner is at texel 2 * 48 + 1 = 97
// across and 49 down. A negative cell draws nothing, and the style is not used.
void DrawMenuIcon(float x, float y, float width, float height, int, int cell)
{
    if (cell < 0)
    {
        return;
    }
    float u = static_cast<float>(cell % ICON_COLUMNS) * ICON_CELL + TEXEL;
    float v = static_cast<float>(cell / ICON_COLUMNS) * ICON_CELL + TEXEL;
    const uint32_t colour = 0x80FFFFFFu;
    const float xs[4] = {x, x + width, x + width, x};
    const float ys[4] = {y, y, y + height, y + height};
    const float us[4] = {u, u + ICON_CELL, u + ICON_CELL, u};
    const float vs[4] = {v, v, v + ICON_CELL, v + ICON_CELL};
    for (int i = 0; i < 4; ++i)
    {
        QuadVerts[i] = TLVertex{xs[i], ys[i], 0.0f, 1.0f, colour, NO_FOG, us[i], vs[i]};
    }
    SetZEnable(0);
    SetFogEnable(0);
    SetTexturePage(ICON_ADD_PAGE);
    SetAdditive();
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, 4, DRAW_FLAG_NO_EXTENTS);
    // The second pass multiplies the screen by one minus the mask's colour, so black texels leave
    // it alone and bright ones darken it. The alpha mode from SetAdditive stays in force; only the
    // factors change.
    SetTexturePage(ICON_MASK_PAGE);
    SetBlendMode(DRAW_BLEND_ZERO, DRAW_BLEND_INV_SRC_COLOUR);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, 4, DRAW_FLAG_NO_EXTENTS);
    SetAlphaMode(ALPHA_MODE_OFF);
}

// Uses columns 32 to 34 of the style's band, the strip DrawFramedBox stretches along the top edge
// of an unvaried frame. The bottom left corner sits 3 units further left than the top one, which
// makes the slant.
void DrawTitleDecoration(float x, float y, float width, int style)
{
    style = style < 0 || style > 2 ? 0 : style;
    float v0 = BAND * static_cast<float>(style);
    float sx = ScreenScaleX;
    const float xs[4] = {x - 1.0f * sx, x + width - 3.0f * sx, x + width - 3.0f * sx, x - 4.0f * sx};
    const float ys[4] = {y, y, y + 8.0f * ScreenScaleY, y + 8.0f * ScreenScaleY};
    const float us[4] = {32.0f, 34.0f, 34.0f, 32.0f};
    const float vs[4] = {v0 + 1.0f, v0 + 1.0f, v0 + 7.0f, v0 + 7.0f};
    for (int i = 0; i < 4; ++i)
    {
        QuadVerts[i] = TLVertex{xs[i], ys[i], 0.0f, 1.0f, PIECE_COLOUR, NO_FOG, us[i] * TEXEL,
                                vs[i] * TEXEL};
    }
    SetZEnable(0);
    SetFogEnable(0);
    SetTexturePage(TPAGE_SPRITES);
    SetAlphaMode(ALPHA_MODE_OFF);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, 4, DRAW_FLAG_NO_EXTENTS);
}

// The colour runs from red at the left to BarColour(percent) at the right end. Pixels are taken as
// given: 50 % of a length of 200 ends at x + 100, and a percentage above 100 passes the full
// length.
void DrawPercentageBar(float percent, float x, float y, float length, float height)
{
    float right = x + length * percent / 100.0f;
    const float xs[4] = {x, right, right, x};
    const float ys[4] = {y, y, y + height, y + height};
    uint32_t c = BarColour(percent);
    const uint32_t colours[4] = {BAR_LEFT_COLOUR, c, c, BAR_LEFT_COLOUR};
    SetZEnable(0);
    SetFogEnable(0);
    SetAdditive();
    DrawColourQuad(xs, ys, colours);
}

// Takes 640x480 units and scales them itself, unlike DrawPercentageBar. The whole wedge is laid
// down in translucent black, then the filled part over it.
void DrawSliderBar(float x, float y, int32_t value, int32_t minimum, int32_t maximum, int enabled)
{
    float sx = ScreenScaleX, sy = ScreenScaleY;
    float left = x * sx;
    float bottom = (y + 12.0f) * sy;
    // The wedge grows from 2 pixels at its left end to 12 units and 2 pixels at its right.
    auto top = [&](float fraction) { return bottom - 2.0f - 12.0f * sy * fraction; };
    SetZEnable(0);
    SetFogEnable(0);
    {
        float right = (x + SLIDER_LENGTH) * sx;
        const float xs[4] = {left, right, right, left};
        const float ys[4] = {top(0.0f), top(1.0f), bottom, bottom};
        const uint32_t colours[4] = {SLIDER_BACK_COLOUR, SLIDER_BACK_COLOUR, SLIDER_BACK_COLOUR,
                                     SLIDER_BACK_COLOUR};
        SetTranslucent();
        DrawColourQuad(xs, ys, colours);
    }
    // For 70 in a range of 0 to 100 the fraction is 0.7: the fill is 35 units long and rises 8.4
    // units and 2 pixels at its right end, so its upper edge runs along that of the back wedge. A
    // maximum of 0 cannot be divided by and counts as empty.
    float fraction = maximum != 0 ? static_cast<float>(value - minimum) / static_cast<float>(maximum)
                                  : 0.0f;
    fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    if (fraction <= 0.0f)
    {
        return;
    }
    float right = (x + SLIDER_LENGTH * fraction) * sx;
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top(0.0f), top(fraction), bottom, bottom};
    uint32_t c = BarColour(100.0f * fraction);
    const uint32_t colours[4] = {BAR_LEFT_COLOUR, c, c, BAR_LEFT_COLOUR};
    // Additive blending ignores the colours' alpha; the disabled bar is mixed in by its alpha of
    // 0xBB instead.
    if (enabled)
    {
        SetAdditive();
    }
    else
    {
        SetTranslucent();
    }
    DrawColourQuad(xs, ys, colours);
}
