#include "render/sprites.h"

#include "maths/rotation.h"
#include "race/cameras.h"
#include "render/debug_drawing.h"
#include "render/poly_buckets.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/screen_projection.h"
#include "scene/mirror_planes.h"

#include <cmath>

namespace
{
constexpr float ROTATED_DEPTH_MARGIN = 128.0f;
constexpr float MIRROR_BELOW_LIMIT = -2.0f;

uint32_t FogSpecular(float depth)
{
    return static_cast<uint32_t>(DistanceFogFactor(depth)) << 24;
}

// Z of view depth d moved by bias. A bias that would bring a point in front of the near plane
// stops at the plane: past it the depth mapping turns around and the point would land beyond
// the far plane instead.
float BiasedDepthZ(float d, float bias)
{
    float nearClip = RenderSettings.NearClip;
    float biased = d + bias;
    if (!(biased > nearClip))
    {
        biased = d < nearClip ? d : nearClip;
    }
    return DepthBufferZ(biased);
}

// Where the sprite's corners go: QuadVerts to draw now, or a new sorted-list entry.
TLVertex* SpriteTarget(const SpriteDesc* s, int semiMode)
{
    if (semiMode == SEMI_NOW)
    {
        return QuadVerts;
    }
    SortedPoly* e = AllocSortedPoly(DRAW_FLAG_NO_EXTENTS, 4, s->page, 1, semiMode);
    return e ? e->vertices : nullptr;
}

void SetCornerTexture(TLVertex* v, const SpriteDesc* s)
{
    v[0].u = s->u;
    v[0].v = s->v;
    v[1].u = s->u + s->du;
    v[1].v = s->v;
    v[2].u = s->u + s->du;
    v[2].v = s->v + s->dv;
    v[3].u = s->u;
    v[3].v = s->v + s->dv;
}

void DrawNow(const SpriteDesc* s)
{
    SetTexturePage(s->page);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, 4, DRAW_FLAG_NO_EXTENTS);
}

bool InRotatedDepthRange(float d)
{
    const RenderSettingsRecord& r = RenderSettings;
    // A centre at or behind the eye has no projection to turn about.
    return d > 0.0f && d >= r.NearClip - ROTATED_DEPTH_MARGIN &&
           d < r.FarClip + ROTATED_DEPTH_MARGIN;
}

// Projects the turned corners around the view-space centre c. Fog: a negative fogFade keeps
// plain distance fog; otherwise the reflection's fade is taken off it.
void ProjectRotatedCorners(TLVertex* v, const Matrix* m, const Vector* c, const SpriteDesc* s,
                           float bias, float fogFade)
{
    const Vector corners[4] = {{-s->halfWidth, -s->halfHeight, 0.0f},
                               {s->halfWidth, -s->halfHeight, 0.0f},
                               {s->halfWidth, s->halfHeight, 0.0f},
                               {-s->halfWidth, s->halfHeight, 0.0f}};
    ProjectionConstants k = CurrentProjectionConstants();
    const RenderSettingsRecord& r = RenderSettings;
    for (int i = 0; i < 4; ++i)
    {
        ProjectedPoint p;
        ProjectVertexDepthBias(&k, m, c, &corners[i], &p, bias);
        float depth = 1.0f / p.rhw;
        v[i].x = p.x;
        v[i].y = p.y;
        v[i].z = BiasedDepthZ(depth, bias);
        v[i].rhw = p.rhw;
        v[i].diffuse = s->colour;
        if (fogFade < 0.0f)
        {
            v[i].specular = FogSpecular(depth);
        }
        else
        {
            float f = (r.FarClip - depth) * r.FogScale;
            f = (f < 255.0f ? f : 255.0f) - fogFade;
            int factor = f > 0.0f ? static_cast<int>(std::nearbyint(f)) : 0;
            v[i].specular = static_cast<uint32_t>(factor > 255 ? 255 : factor) << 24;
        }
    }
    SetCornerTexture(v, s);
}

// The frame of a camera-facing quad at p, turned by rotation, in view space.
void CameraFacingMatrix(const Vector* p, const Matrix* rotation, Matrix* out)
{
    Matrix look, facing;
    BuildLookMatrix(p, &CameraWorldPosition, &look);
    RotateMatrix(&ViewMatrix, &look, &facing);
    RotateMatrix(&facing, rotation, out);
}
} // namespace

void DrawSprite(const Vector* p, const SpriteDesc* s, int semiMode, float bias)
{
    const RenderSettingsRecord& r = RenderSettings;
    Vector q = ToViewSpace(p);
    float d = q.z;
    if (!(d >= r.NearClip) || d >= r.FarClip)
    {
        return;
    }
    TLVertex* v = SpriteTarget(s, semiMode);
    if (!v)
    {
        return;
    }
    float x = q.x / d + r.ScreenCentreX;
    float y = q.y / d + r.ScreenCentreY;
    float z = BiasedDepthZ(d, bias);
    float rhw = 1.0f / d;
    float dx = s->halfWidth * r.ProjectionScaleX / d;
    float dy = s->halfHeight * r.ProjectionScaleY / d;
    const float corners[4][2] = {
        {x - dx, y - dy}, {x + dx, y - dy}, {x + dx, y + dy}, {x - dx, y + dy}};
    uint32_t specular = FogSpecular(d);
    for (int i = 0; i < 4; ++i)
    {
        v[i].x = corners[i][0];
        v[i].y = corners[i][1];
        v[i].z = z;
        v[i].rhw = rhw;
        v[i].diffuse = s->colour;
        v[i].specular = specular;
    }
    SetCornerTexture(v, s);
    if (semiMode == SEMI_NOW)
    {
        DrawNow(s);
    }
}

void DrawRotatedSprite(const Vector* p, const Matrix* rotation, const SpriteDesc* s, int semiMode,
                       float bias)
{
    Vector c = ToViewSpace(p);
    if (!InRotatedDepthRange(c.z))
    {
        return;
    }
    TLVertex* v = SpriteTarget(s, semiMode);
    if (!v)
    {
        return;
    }
    Matrix m;
    CameraFacingMatrix(p, rotation, &m);
    ProjectRotatedCorners(v, &m, &c, s, bias, -1.0f);
    if (semiMode == SEMI_NOW)
    {
        DrawNow(s);
    }
}

void DrawRotatedSpriteReflection(const Vector* p, const Matrix* rotation, const SpriteDesc* s,
                                 int semiMode, float bias, float planeHeight)
{
    float h = planeHeight;
    // Nothing to reflect when the camera is not above the plane or the sprite is under it.
    if (h <= CameraWorldPosition.y || h - p->y <= MIRROR_BELOW_LIMIT)
    {
        return;
    }
    Vector reflected{p->x, 2.0f * h - p->y, p->z};
    Vector c = ToViewSpace(&reflected);
    if (!InRotatedDepthRange(c.z))
    {
        return;
    }
    TLVertex* v = SpriteTarget(s, semiMode);
    if (!v)
    {
        return;
    }
    Matrix flipped = *rotation;
    flipped.up = ScaleVector(flipped.up, -1.0f);
    // The frame faces the camera from the sprite itself, not from its reflection.
    Matrix m;
    CameraFacingMatrix(p, &flipped, &m);
    float fade = (h - p->y) * MirrorParams.FadeSlope + MirrorParams.IntensityBase;
    ProjectRotatedCorners(v, &m, &c, s, bias, fade > 0.0f ? fade : 0.0f);
    if (semiMode == SEMI_NOW)
    {
        DrawNow(s);
    }
}

void DrawRotatedSpriteMirrored(const Vector* p, const Matrix* rotation, const SpriteDesc* s,
                               int semiMode, float bias)
{
    DrawRotatedSprite(p, rotation, s, semiMode, bias);
    if (RenderSettings.MirrorFlag && FindMirrorPlane(p))
    {
        DrawRotatedSpriteReflection(p, rotation, s, semiMode, bias, MirrorHeight);
    }
}

void DrawDebugAxes(const Matrix* m, const Vector* o)
{
    static const float GlyphU[3] = {0.71875f, 0.75f, 0.78125f}; // X, Y, Z on the font page
    static const uint32_t LineColour[3] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
    for (int axis = 0; axis < 3; ++axis)
    {
        SpriteDesc desc{8.0f, 8.0f, GlyphU[axis], 0.0625f, 0.03125f, 0.0625f, 310, 0xFFFFFFu};
        Vector along{axis == 0 ? 64.0f : 0.0f, axis == 1 ? 64.0f : 0.0f, axis == 2 ? 64.0f : 0.0f};
        Vector turned;
        RotateVector(m, &along, &turned);
        Vector tip = AddVectors(*o, turned);
        DrawSprite(&tip, &desc, SEMI_NOW, 0.0f);
        DrawLine3D(o, &tip, LineColour[axis], LineColour[axis]);
    }
}
