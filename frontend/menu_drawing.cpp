#include "frontend/menu_drawing.h"

#include "render/display_device.h"
#include "render/render_states.h"
#include "render/texture_pages.h"

namespace
{
constexpr uint32_t NO_FOG = 0xFF000000u;
constexpr uint32_t BOX_FILL = 0xB0181818u;
constexpr uint32_t PIECE_COLOUR = 0xFFFFFFFFu;
constexpr float TEXEL = 1.0f / 256.0f;
// Each style's pieces are a 66-texel band: 32-texel corners round a 2-texel strip.
constexpr float BAND = 66.0f;
constexpr float CORNER = 32.0f;
constexpr float STRIP = 2.0f;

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
} // namespace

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
