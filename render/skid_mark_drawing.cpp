// The skid marks of the ring for the current view, darkening what lies under them.
#include "cars/skid_marks.h"

#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/screen_projection.h"
#include "render/texture_pages.h"
#include "render/view_transform.h"
#include "scene/visiboxes.h"

namespace
{
// Marks are short, so a depth band round the centre culls them without a sphere.
constexpr float SKID_DEPTH_BAND = 64.0f;
constexpr uint32_t SKID_ALPHA = 0x11000000;
constexpr float SKID_U[4] = {0.875f, 1.0f, 1.0f, 0.875f};
constexpr float SKID_V[4] = {0.7578125f, 0.7578125f, 0.9921875f, 0.9921875f};

void DrawSkidMark(const SkidMark& m)
{
    const Vector* corners[4] = {&m.StartA, &m.StartB, &m.EndA, &m.EndB};
    const uint32_t colours[4] = {m.StartColourA, m.StartColourB, m.EndColourA, m.EndColourB};
    for (int i = 0; i < 4; ++i)
    {
        // A corner behind the near distance would be projected at a clamped depth and smeared
        // across the screen; so small a mark is left out instead.
        if (CameraDepth(*corners[i]) < RenderSettings.NearClip)
        {
            return;
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        ProjectedPoint s;
        ProjectWorldPoint(corners[i], &s);
        QuadVerts[i] = {s.x, s.y, s.z, s.rhw, colours[i] | SKID_ALPHA, 0xFF000000, SKID_U[i],
                        SKID_V[i]};
    }
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, 4,
                  DRAW_FLAG_NO_EXTENTS);
}
} // namespace

void DrawSkidMarks()
{
    const SkidMarkRingRecord& ring = SkidMarkRing;
    if (ring.InUse <= 0 || !RenderSettings.SkidFlag)
    {
        return;
    }
    SetAlphaMode(ALPHA_MODE_BLEND);
    SetBlendMode(DRAW_BLEND_ZERO, DRAW_BLEND_INV_SRC_COLOUR);
    SetZWrite(0);
    SetTexturePage(TPAGE_SHADOW);
    int index = ring.Next;
    const int count = ring.InUse < SKID_MARK_COUNT ? ring.InUse : SKID_MARK_COUNT;
    for (int k = 0; k < count; ++k)
    {
        index = index == 0 ? SKID_MARK_COUNT - 1 : index - 1;
        const SkidMark& m = ring.Marks[index];
        if (m.VisiMask & HiddenVisiMask)
        {
            continue;
        }
        const float d = CameraDepth(m.Centre);
        if (RenderSettings.NearClip > d + SKID_DEPTH_BAND ||
            RenderSettings.FarClip <= d - SKID_DEPTH_BAND)
        {
            continue;
        }
        DrawSkidMark(m);
    }
}
