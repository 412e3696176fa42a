/*
 * Draws strings as one textured four-corner fan per glyph, finding the cell on the font page from
 * the character code alone. Flat text goes through DrawTextCells, which places the pen in the
 * virtual screen and scales it to the viewport; the sized calls wrap it and then set the states
 * they leave behind. They do not bind the font page, so SetTextRenderStates, or another bind of
 * that page, has to come first. DrawText3D binds it itself, projects one point and gives the whole
 * string that depth.
 */
#include "render/bitmap_font.h"

#include "race/cameras.h"
#include "render/render_settings.h"
#include "render/render_states.h"

namespace
{
constexpr int GLYPH_COLUMNS = 32;
constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr float PAGE_SIZE = 256.0f;
// The 2D routine reaches glyphs through signed bytes, so only codes 33..127 name one.
constexpr int FONT_2D_GLYPHS = 127 - 33 + 1;
constexpr uint32_t DRAW_FLAGS = DRAW_FLAG_NO_EXTENTS;

// Scratch corners: depth and colour are set once for a string, position and texture for each
// glyph.
TLVertex TextVerts[4];
TLVertex Text3DVerts[4];

// Corners in the order top-left, top-right, bottom-right, bottom-left.
void PlaceCell(TLVertex* v, float px, float py, float w, float h, float left, float right,
               float top, float bottom)
{
    const float xs[4] = {px, px + w, px + w, px};
    const float ys[4] = {py, py, py + h, py + h};
    const float us[4] = {left, right, right, left};
    const float vs[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i)
    {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].u = us[i];
        v[i].v = vs[i];
    }
}

void SetVertexCommon(TLVertex* v, float z, float rhw, uint32_t colour)
{
    for (int i = 0; i < 4; ++i)
    {
        v[i].z = z;
        v[i].rhw = rhw;
        v[i].diffuse = colour;
        v[i].specular = 0xFF000000u;
    }
}

// What the sized text calls leave behind: blending off and no culling, linear filters, and
// Z off, all agreed with the cache.
void LeaveTextStates()
{
    DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
    DrawSetStageState(0, DRAW_TSS_MIN_FILTER, DRAW_FILTER_LINEAR);
    DrawSetStageState(0, DRAW_TSS_MAG_FILTER, DRAW_FILTER_LINEAR);
    SetAlphaMode(ALPHA_MODE_OFF);
    SetZEnable(0);
}

// Drops the fraction of the position, so 10.9 becomes 10. The closing states are set even when the
// text is null and nothing was drawn.
void DrawSizedText(float x, float y, int16_t cellWidth, int16_t cellHeight, uint32_t colour,
                   const char* text)
{
    DrawTextCells(static_cast<int16_t>(static_cast<int>(x)),
                  static_cast<int16_t>(static_cast<int>(y)), cellWidth, cellHeight, colour, text);
    LeaveTextStates();
}
} // namespace

void SetTextRenderStates()
{
    SetZEnable(0);
    SetAlphaMode(ALPHA_MODE_OFF);
    SetFogEnable(0);
    SetTexturePage(FONT_PAGE);
}

void DrawTextCells(int16_t x, int16_t y, int16_t cellWidth, int16_t cellHeight, uint32_t colour,
                   const char* text)
{
    if (!text)
    {
        return;
    }
    const RenderSettingsRecord& r = RenderSettings;
    float px = r.ViewScaleX * x + ViewportLeft;
    float py = r.ViewScaleY * y + ViewportTop;
    float w = cellWidth * r.ViewScaleX;
    float h = cellHeight * r.ViewScaleY;
    SetVertexCommon(TextVerts, 0.0f, 1.0f, colour);
    for (const char* c = text; *c; ++c)
    {
        // 'A' is 65 - 33 = 32, so column 0 of row 1: u runs from 1/256 to 9/256 and v from 16/256
        // to 32/256. Bytes of 128 and up read as negative and are skipped.
        int g = static_cast<signed char>(*c) - 33;
        if (g >= 0 && g < FONT_2D_GLYPHS)
        {
            int col = g % GLYPH_COLUMNS;
            int row = g / GLYPH_COLUMNS;
            PlaceCell(TextVerts, px, py, w, h, (col * GLYPH_WIDTH + 1) / PAGE_SIZE,
                      (col * GLYPH_WIDTH + 9) / PAGE_SIZE, row * GLYPH_HEIGHT / PAGE_SIZE,
                      (row * GLYPH_HEIGHT + 16) / PAGE_SIZE);
            DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, TextVerts, 4, DRAW_FLAGS);
        }
        px += w;
    }
}

void DrawText8x16(float x, float y, uint32_t colour, const char* text)
{
    DrawSizedText(x, y, 8, 16, colour, text);
}

void DrawTextAlt8x16(float x, float y, uint32_t colour, const char* text)
{
    DrawSizedText(x, y, 8, 16, colour, text);
}

void DrawText12x16(float x, float y, uint32_t colour, const char* text)
{
    DrawSizedText(x, y, 12, 16, colour, text);
}

void DrawText12x24(float x, float y, uint32_t colour, const char* text)
{
    DrawSizedText(x, y, 12, 24, colour, text);
}

void DrawText3D(const Vector* p, float cellWidth, float cellHeight, uint32_t colour,
                const char* text)
{
    // Bound before the tests below, so the page changes even when nothing is drawn.
    SetTexturePage(FONT_PAGE);
    float d = p->z;
    // Callers cull at the near distance; a point at or behind the eye has no projection.
    if (!text || !(d > 0.0f))
    {
        // The negated comparison also turns away a depth that is not a number.
        return;
    }
    const RenderSettingsRecord& r = RenderSettings;
    // Perspective divide: with a lens of 500, x = 10 at depth 100 lies 50 units right of the
    // centre before the view scale.
    float px = r.Lens * p->x / d * r.ViewScaleX + r.ScreenCentreX;
    float py = r.Lens * p->y / d * r.ViewScaleY + r.ScreenCentreY;
    float w = r.ViewScaleX * r.Lens * cellWidth / d;
    float h = r.ViewScaleY * r.Lens * cellHeight / d;
    SetVertexCommon(Text3DVerts, DepthBufferZ(d), 1.0f / d, colour);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    {
        if (*c != ' ')
        {
            // Codes below 33 wrap to the end of the page: 1 gives 224, column 0 of row 7. Codes
            // from 128 up are drawn too, unlike in the 2D routine.
            int g = *c >= 33 ? *c - 33 : *c + 223;
            int col = g % GLYPH_COLUMNS;
            int row = g / GLYPH_COLUMNS;
            PlaceCell(Text3DVerts, px, py, w, h, (col * GLYPH_WIDTH + 1) / PAGE_SIZE,
                      (col * GLYPH_WIDTH + 8) / PAGE_SIZE, (row * GLYPH_HEIGHT + 1) / PAGE_SIZE,
                      (row * GLYPH_HEIGHT + 17) / PAGE_SIZE);
            DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, Text3DVerts, 4, DRAW_FLAGS);
        }
        px += w;
    }
}

int PrepareFont()
{
    return 0;
}
