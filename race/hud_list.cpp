/*
 * Collects the race display as plain items and later replays them to the screen. The Add functions
 * append to a HudList through AddHudItem, DrawHudList walks it in order, and the Find functions
 * search it without drawing. Item positions are kept in 640x480 units; quads, fans and boxes are
 * scaled into the viewport only when drawn, so a list does not depend on the resolution.
 * ClearHudList has to run before a list is filled anew, or the new items pile up behind the old.
 */
#include "race/hud_list.h"

#include "frontend/menu_drawing.h"
#include "render/bitmap_font.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/view_transform.h"

#include <cstring>

HudList RaceHudList;

namespace
{
TLVertex HudVerts[4];

// Texture alpha times the vertices' alpha, so icons, signs and messages fade as their colours
// say.
void SetHudBlend(int32_t blend)
{
    SetAlphaMode(ALPHA_MODE_MODULATE);
    if (blend == HUD_BLEND_ADD)
    {
        // Both sides are taken whole and summed, so black adds nothing and the alpha has no weight
        // in the sum.
        SetBlendMode(DRAW_BLEND_ONE, DRAW_BLEND_ONE);
    }
    else
    {
        SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    }
}

// The four points share the first one as a fan, giving triangles 0-1-2 and 0-2-3, so the caller
// must list them in order around the outline. Unlike DrawHudQuad this allows turned or slanted
// shapes.
void DrawHudFan(const HudItem& item)
{
    const RenderSettingsRecord& r = RenderSettings;
    for (int i = 0; i < 4; ++i)
    {
        HudVerts[i].x = item.FanX[i] * r.ViewScaleX + ViewportLeft;
        HudVerts[i].y = item.FanY[i] * r.ViewScaleY + ViewportTop;
        HudVerts[i].z = 0.0f;
        HudVerts[i].rhw = 1.0f;
        HudVerts[i].u = item.FanU[i];
        HudVerts[i].v = item.FanV[i];
        HudVerts[i].diffuse = item.Colour;
        HudVerts[i].specular = 0xFF000000u;
    }
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, HudVerts, 4, DRAW_FLAG_NO_EXTENTS);
}
} // namespace

void ClearHudList(HudList* list)
{
    list->Count = 0;
    list->Overflowed = 0;
}

// Returns a zeroed slot inside the list for the caller to fill, or null when all 160 are taken.
// Overflowed then stays set until ClearHudList. The slot is used again after a clear, so the
// pointer should not be kept across frames.
HudItem* AddHudItem(HudList* list, int32_t kind)
{
    if (list->Count >= HUD_LIST_SIZE)
    {
        list->Overflowed = 1;
        return nullptr;
    }
    HudItem* item = &list->Items[list->Count++];
    // Slots still hold the items of earlier fills. Zeroing makes unset fields predictable: Blend
    // becomes HUD_BLEND_ALPHA and Text an empty string.
    std::memset(item, 0, sizeof *item);
    item->Kind = kind;
    return item;
}

void AddHudText(HudList* list, int32_t kind, float x, float y, uint32_t colour, const char* text)
{
    HudItem* item = AddHudItem(list, kind);
    if (!item)
    {
        return;
    }
    item->Page = FONT_PAGE;
    item->X = x;
    item->Y = y;
    item->Colour = colour;
    // The item is zeroed, so a short copy stays terminated.
    if (text)
    {
        std::memcpy(item->Text, text, strnlen(text, sizeof item->Text - 1));
    }
}

void AddHudQuad(HudList* list, int32_t page, int32_t blend, float x, float y, float w, float h,
                float u, float v, float du, float dv, uint32_t colour)
{
    HudItem* item = AddHudItem(list, HUD_QUAD);
    if (!item)
    {
        return;
    }
    item->Page = page;
    item->Blend = blend;
    item->X = x;
    item->Y = y;
    item->W = w;
    item->H = h;
    item->U = u;
    item->V = v;
    item->DU = du;
    item->DV = dv;
    item->Colour = colour;
}

void AddHudBox(HudList* list, float x, float y, float w, float h)
{
    HudItem* item = AddHudItem(list, HUD_BOX);
    if (item)
    {
        item->X = x;
        item->Y = y;
        item->W = w;
        item->H = h;
    }
}

// Digits come out lowest first, so they are gathered in rev and copied backwards: 7 with two
// digits is stored as "7", "0" and written as "07". The largest 64-bit value has 20 digits, which
// fits rev; padding stops at 24. The caller's buffer must also hold the terminator.
char* PutHudNumber(char* out, uint64_t v, int digits)
{
    char rev[24];
    int n = 0;
    // Runs at least once, so zero gives "0" and not an empty text.
    do
    {
        rev[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < digits && n < static_cast<int>(sizeof rev))
    {
        rev[n++] = '0';
    }
    while (n > 0)
    {
        *out++ = rev[--n];
    }
    *out = 0;
    return out;
}

char* PutHudSigned(char* out, int64_t v)
{
    if (v < 0)
    {
        *out++ = '-';
        // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating
        // it signed would overflow.
        return PutHudNumber(out, 0 - static_cast<uint64_t>(v), 1);
    }
    return PutHudNumber(out, static_cast<uint64_t>(v), 1);
}

// Each part starts where the last one ended, overwriting its terminator: 83456 ms gives
// "01:23:456". From 100 minutes on the first part simply grows wider.
char* PutHudTime(char* out, uint64_t ms)
{
    out = PutHudNumber(out, ms / 60000, 2);
    *out++ = ':';
    out = PutHudNumber(out, ms / 1000 % 60, 2);
    *out++ = ':';
    return PutHudNumber(out, ms % 1000, 3);
}

// Stored texts are cut to 47 characters, so a longer search text finds nothing.
const HudItem* FindHudText(const HudList* list, const char* text)
{
    for (int i = 0; i < list->Count; ++i)
    {
        const HudItem& item = list->Items[i];
        if ((item.Kind == HUD_TEXT_8X16 || item.Kind == HUD_TEXT_12X24) &&
            std::strcmp(item.Text, text) == 0)
        {
            return &item;
        }
    }
    return nullptr;
}

const HudItem* FindHudItemAt(const HudList* list, int32_t kind, float x, float y)
{
    for (int i = 0; i < list->Count; ++i)
    {
        const HudItem& item = list->Items[i];
        // The floats are compared exactly, so pass the same values the item was added with.
        if (item.Kind == kind && item.X == x && item.Y == y)
        {
            return &item;
        }
    }
    return nullptr;
}

void DrawHudQuad(float x, float y, float width, float height, float u, float v, float du, float dv,
                 uint32_t colour)
{
    const RenderSettingsRecord& r = RenderSettings;
    // The scale applies to position and size, the viewport offset to the position only. The
    // corners then run clockwise from the top left, as the fan needs.
    float left = x * r.ViewScaleX + ViewportLeft;
    float right = left + width * r.ViewScaleX;
    float top = y * r.ViewScaleY + ViewportTop;
    float bottom = top + height * r.ViewScaleY;
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    const float us[4] = {u, u + du, u + du, u};
    const float vs[4] = {v, v, v + dv, v + dv};
    for (int i = 0; i < 4; ++i)
    {
        QuadVerts[i].x = xs[i];
        QuadVerts[i].y = ys[i];
        QuadVerts[i].z = 0.0f;
        QuadVerts[i].rhw = 1.0f;
        QuadVerts[i].u = us[i];
        QuadVerts[i].v = vs[i];
        QuadVerts[i].diffuse = colour;
        QuadVerts[i].specular = 0xFF000000u;
    }
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, 4, DRAW_FLAG_NO_EXTENTS);
}

void DrawHudList(const HudList* list)
{
    // With Z off, the list order alone decides what covers what: later items land on top.
    SetZEnable(0);
    const RenderSettingsRecord& r = RenderSettings;
    for (int i = 0; i < list->Count; ++i)
    {
        const HudItem& item = list->Items[i];
        switch (item.Kind)
        {
        case HUD_BOX:
            // The box is scaled here because it goes straight to DrawFramedBox; quads and fans do
            // their own scaling.
            DrawFramedBox(item.X * r.ViewScaleX + ViewportLeft, item.Y * r.ViewScaleY + ViewportTop,
                          item.W * r.ViewScaleX, item.H * r.ViewScaleY, 0, 0);
            break;
        case HUD_QUAD:
            SetTexturePage(item.Page);
            SetHudBlend(item.Blend);
            DrawHudQuad(item.X, item.Y, item.W, item.H, item.U, item.V, item.DU, item.DV,
                        item.Colour);
            break;
        case HUD_FAN:
            SetTexturePage(item.Page);
            SetHudBlend(item.Blend);
            DrawHudFan(item);
            break;
        case HUD_TEXT_12X24:
        case HUD_TEXT_8X16:
        {
            // Blended so that a fading text fades.
            SetTexturePage(FONT_PAGE);
            SetHudBlend(HUD_BLEND_ALPHA);
            int16_t w = item.Kind == HUD_TEXT_8X16 ? 8 : 12;
            int16_t h = item.Kind == HUD_TEXT_8X16 ? 16 : 24;
            // The casts drop any fraction of the position, and no view scale is applied here.
            DrawTextCells(static_cast<int16_t>(item.X), static_cast<int16_t>(item.Y), w, h,
                          item.Colour, item.Text);
            break;
        }
        default:
            break;
        }
    }
    // Puts back plain alpha blending and turns the alpha mode off, so an additive last item does
    // not affect what is drawn next.
    SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    SetAlphaMode(ALPHA_MODE_OFF);
}
