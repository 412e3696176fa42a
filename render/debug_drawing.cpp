/*
 * Draws simple shapes straight away, outside the sorted polygon lists. Flat quads and lines are
 * projected here into the shared QuadVerts buffer and sent at once, so each call overwrites the
 * vertices of the one before. Collision polygons and boxes are only broken into world-space
 * corners and colours here, and DrawClippedColourPoly does the rest. Lines have their own near
 * clipping, done in view space before the divide by depth.
 */
#include "render/debug_drawing.h"

#include "physics/collision_skin.h"
#include "render/poly_buckets.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/screen_projection.h"

#include <cmath>

namespace
{
constexpr int EFFECTS_PAGE = 315;
// A plain white spot of the effects page.
constexpr float LINE_U0 = 0.859375f;
constexpr float LINE_V0 = 0.609375f;
constexpr float LINE_U1 = 0.890625f;
constexpr float LINE_V1 = 0.6113281f;
constexpr float LINE_NEAR_DEPTH = 1.0f;
constexpr uint32_t NO_FOG = 0xFF000000u;

void SetVertex(TLVertex* v, const ProjectedPoint& p, uint32_t colour, float u, float tv)
{
    *v = TLVertex{p.x, p.y, p.z, p.rhw, colour, NO_FOG, u, tv};
}

// Blue, green and red move toward the other colour by k / 256; alpha stays.
uint32_t BlendColour(uint32_t from, uint32_t to, int k)
{
    // Starting from the alpha of the first colour leaves only the three lower bytes for the loop
    // to fill.
    uint32_t out = from & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        int a = (from >> shift) & 0xFF;
        int b = (to >> shift) & 0xFF;
        // The weights add up to 256, so a channel cannot leave 0..255: 200 toward 100 with k = 64
        // gives (200 * 192 + 64 * 100) / 256 = 175.
        out |= static_cast<uint32_t>((a * (256 - k) + k * b) / 256) << shift;
    }
    return out;
}

// Moves the end nearer than the near depth along the line to it.
void ClipLineEnd(Vector* nearEnd, uint32_t* nearColour, const Vector& other, uint32_t otherColour)
{
    // The fraction of the way to the other end at which depth 1 is reached: from z = -3 to z = 5
    // it is 4 / 8 = 0.5, and the colour then blends with k = 128. The other end must be at depth 1
    // or more, or the divisor could be zero.
    float t = (LINE_NEAR_DEPTH - nearEnd->z) / (other.z - nearEnd->z);
    *nearEnd = AddVectors(*nearEnd, ScaleVector(SubtractVectors(other, *nearEnd), t));
    // Set outright, so rounding in the interpolation cannot leave the end slightly off the near
    // depth.
    nearEnd->z = LINE_NEAR_DEPTH;
    int k = static_cast<int>(std::nearbyint(256.0f * t));
    *nearColour = BlendColour(*nearColour, otherColour, k);
}

bool IsFinitePoint(const Vector& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

ProjectedPoint ProjectViewPoint(const Vector& q)
{
    // Only divides by depth and adds the screen centre, so q.z must not be 0; DrawLine3D clips
    // both ends to depth 1 or more first.
    const RenderSettingsRecord& r = RenderSettings;
    return ProjectedPoint{q.x / q.z + r.ScreenCentreX, q.y / q.z + r.ScreenCentreY,
                          DepthBufferZ(q.z), 1.0f / q.z};
}
} // namespace

void DrawFlatQuad(const Vector* point, const SpriteDesc* s)
{
    // The descriptor's sizes are halved once more: a halfWidth of 64 puts the corners 32 to either
    // side of the point.
    float hw = s->halfWidth / 2.0f;
    float hh = s->halfHeight / 2.0f;
    const Vector corners[4] = {{point->x - hw, point->y, point->z + hh},
                               {point->x + hw, point->y, point->z + hh},
                               {point->x + hw, point->y, point->z - hh},
                               {point->x - hw, point->y, point->z - hh}};
    const float uv[4][2] = {
        {s->u, s->v}, {s->u + s->du, s->v}, {s->u + s->du, s->v + s->dv}, {s->u, s->v + s->dv}};
    for (int i = 0; i < 4; ++i)
    {
        ProjectedPoint p;
        ProjectWorldPoint(&corners[i], &p);
        SetVertex(&QuadVerts[i], p, s->colour, uv[i][0], uv[i][1]);
    }
    SetTexturePage(s->page);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, 4, DRAW_FLAG_NO_EXTENTS);
}

void DrawLine3D(const Vector* start, const Vector* end, uint32_t startColour, uint32_t endColour)
{
    Vector a = ToViewSpace(start);
    Vector b = ToViewSpace(end);
    // An end that is not a finite point has no place on the screen.
    if (!IsFinitePoint(a) || !IsFinitePoint(b))
    {
        return;
    }
    // With both ends too near nothing is visible. Past this test at most one end needs cutting,
    // and the other is a valid target for the cut.
    if (!(a.z >= LINE_NEAR_DEPTH) && !(b.z >= LINE_NEAR_DEPTH))
    {
        return;
    }
    if (!(a.z >= LINE_NEAR_DEPTH))
    {
        ClipLineEnd(&a, &startColour, b, endColour);
    }
    else if (!(b.z >= LINE_NEAR_DEPTH))
    {
        ClipLineEnd(&b, &endColour, a, startColour);
    }
    SetVertex(&QuadVerts[0], ProjectViewPoint(a), startColour, LINE_U0, LINE_V0);
    SetVertex(&QuadVerts[1], ProjectViewPoint(b), endColour, LINE_U1, LINE_V1);
    SetTexturePage(EFFECTS_PAGE);
    DrawPrimitive(DRAW_PRIM_LINE_LIST, DRAW_VERTEX_TEXTURED, QuadVerts, 2, DRAW_FLAG_NO_EXTENTS);
}

void DrawDebugCollPoly(const CollisionPoly* poly)
{
    static const uint32_t CornerColours[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFF00u};
    Vector corners[4];
    int count = GetPolyCorners(poly, corners);
    // Only triangles and quads are drawn, as CornerColours holds four entries.
    if (count < 3 || count > 4)
    {
        return;
    }
    DrawClippedColourPoly(corners, CornerColours, count);
}

void DrawDebugBox(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                  const uint32_t colours[6])
{
    const float x[2] = {xMin, xMax};
    const float y[2] = {yMin, yMax};
    const float z[2] = {zMin, zMax};
    SetTexturePage(TEXTURE_PAGE_NONE);
    for (int face = 0; face < 6; ++face)
    {
        // Each pair of faces shares an axis, and the remainder picks its min or max side: face 3
        // is axis 1, side 1, the yMax plane.
        int axis = face / 2;
        int side = face % 2;
        // The other two axes walk the face's four corners in order.
        static const int Walk[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        Vector corners[4];
        uint32_t faceColours[4];
        for (int i = 0; i < 4; ++i)
        {
            int c[3];
            // The fixed axis keeps its side while the other two follow Walk. Face 3 gives (xMin,
            // zMin), (xMin, zMax), (xMax, zMax), (xMax, zMin) at yMax, so neighbouring corners
            // share an edge and the outline does not cross itself.
            c[axis] = side;
            c[(axis + 1) % 3] = Walk[i][0];
            c[(axis + 2) % 3] = Walk[i][1];
            corners[i] = Vector{x[c[0]], y[c[1]], z[c[2]]};
            faceColours[i] = colours[face];
        }
        DrawClippedColourPoly(corners, faceColours, 4);
    }
}

void SaveScreenGrab(const char*) {}

