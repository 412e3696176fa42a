/*
 * Collects coloured quads in a fixed buffer and draws them blended in one pass. Points are copied
 * on adding, so callers need not keep theirs. Drawing leaves the buffer as it is, and only
 * ResetLineQuads empties it.
 */
#include "render/line_quads.h"

#include "render/poly_buckets.h"
#include "render/render_states.h"
#include "render/texture_pages.h"

LineQuadBufferRecord LineQuadBuffer;

namespace
{
constexpr uint32_t LINE_QUAD_EDGE_ALPHA = 0x20000000u;
} // namespace

void ResetLineQuads()
{
    LineQuadBuffer.Count = 0;
}

void AddLineQuad(const Vector* p0, const Vector* p1, const Vector* p2, const Vector* p3,
                 uint32_t colourA, uint32_t colourB)
{
    if (LineQuadBuffer.Count < 0 || LineQuadBuffer.Count >= LINE_QUAD_COUNT)
    {
        return;
    }
    LineQuad& q = LineQuadBuffer.Quads[LineQuadBuffer.Count++];
    q.Points[0] = *p0;
    q.Points[1] = *p1;
    q.Points[2] = *p2;
    q.Points[3] = *p3;
    q.ColourA = colourA;
    q.ColourB = colourB;
}

void DrawLineQuads()
{
    if (LineQuadBuffer.Count <= 0)
    {
        return;
    }
    SetFogEnable(0);
    // Without depth writes, overlapping quads blend instead of hiding one another. Depth writing
    // and the alpha mode are set again after the loop; fog, texture page and blend factors stay as
    // set here.
    SetZWrite(0);
    SetTexturePage(TEXTURE_PAGE_NONE);
    SetAlphaMode(ALPHA_MODE_MODULATE);
    SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    const int count = LineQuadBuffer.Count < LINE_QUAD_COUNT ? LineQuadBuffer.Count : LINE_QUAD_COUNT;
    for (int i = 0; i < count; ++i)
    {
        const LineQuad& q = LineQuadBuffer.Quads[i];
        // Corners 0 and 3 share colour A, 1 and 2 colour B. The alpha is ORed in: 0x00808080
        // becomes 0x20808080.
        const uint32_t colours[4] = {q.ColourA | LINE_QUAD_EDGE_ALPHA,
                                     q.ColourB | LINE_QUAD_EDGE_ALPHA, q.ColourB, q.ColourA};
        DrawClippedColourPoly(q.Points, colours, 4);
    }
    SetAlphaMode(ALPHA_MODE_OFF);
    SetZWrite(1);
}
