// The four model polygon submitters: screen polygons of a transformed model into the texture
// buckets, the depth-sorted list and the env buckets, written in place.
#include "render/model_drawing.h"

#include "render/render_states.h"
#include "scene/models.h"
#include "shell/program_entry.h"

namespace
{
// Selects how back faces, outcodes and clipping are treated; the rest of the loop is common to the
// four kinds.
enum SubmitKind
{
    SUBMIT_CLIP,
    SUBMIT_INSIDE,
    SUBMIT_NEAR,
    SUBMIT_MIRROR,
};

// The sign gives the winding on screen from the first three corners. Corners (0,0), (10,0),
// (10,10) give -10 * 10 - 0 = -100, a front face in the ordinary view; a reflection reverses the
// sign.
float ScreenCross(const ModelPoly& p)
{
    const TLVertex& s0 = p.vertex[0]->screen;
    const TLVertex& s1 = p.vertex[1]->screen;
    const TLVertex& s2 = p.vertex[2]->screen;
    return (s0.x - s1.x) * (s2.y - s1.y) - (s0.y - s1.y) * (s2.x - s1.x);
}

uint32_t LitColour(uint32_t c, const ModelVertex& v)
{
    int32_t r = static_cast<int32_t>((c >> 16) & 0xFF) + v.lightR;
    int32_t g = static_cast<int32_t>((c >> 8) & 0xFF) + v.lightG;
    int32_t b = static_cast<int32_t>(c & 0xFF) + v.lightB;
    r = r < 0 ? 0 : (r > 255 ? 255 : r);
    g = g < 0 ? 0 : (g > 255 ? 255 : g);
    b = b < 0 ? 0 : (b > 255 ? 255 : b);
    return (c & 0xFF000000u) | static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// Works for both vertex layouts by leaving texture coordinates to the caller. Without fog the
// specular gets a full top byte, since the vertex may still hold a value from an earlier fogged
// draw.
template <typename V>
void FillCorner(V* out, const ModelPoly& p, const PolyColours& colours, int k, int lit,
                bool specular)
{
    const ModelVertex& mv = *p.vertex[k];
    out->x = mv.screen.x;
    out->y = mv.screen.y;
    out->z = mv.screen.z;
    out->rhw = mv.screen.rhw;
    out->diffuse = lit ? LitColour(colours.colour[k], mv) : colours.colour[k];
    out->specular = specular ? mv.screen.specular : 0xFF000000u;
}

void Submit(Model* m, int lit, int env, SubmitKind kind)
{
    ModelDrawStateRecord& s = ModelDrawState;
    // Counts before any culling, a quad as two triangles, and doubles the total when an env layer
    // is asked for.
    if (!ConsumerMode)
    {
        int count = 2 * m->texturedQuads + m->texturedTris;
        s.ModelPolyCount = static_cast<int16_t>(s.ModelPolyCount + (env ? 2 * count : count));
    }
    const bool fogOn = kind == SUBMIT_MIRROR || s.FogOn;
    for (int i = 0; i < m->polyCount; ++i)
    {
        const ModelPoly& p = m->polys[i];
        const int16_t page = p.page == s.PageFrom ? s.PageTo : p.page;
        const PolyColours& colours = m->colours[i];
        const int n = ModelPolyCorners(p.flags);
        // A bit left in all means every corner is outside the same side, so the polygon can't be
        // seen. Any bit in any means it may cross an edge and needs clipping.
        uint32_t all = 0xFFFFFFFFu, any = 0;
        for (int k = 0; k < n; ++k)
        {
            all &= p.vertex[k]->outcode;
            any |= p.vertex[k]->outcode;
        }
        bool clip = false;
        if (kind == SUBMIT_NEAR)
        {
            // Corners behind the eye project mirrored and spoil the screen winding, so the
            // polygon's plane is tested against the eye instead; a positive distance means the
            // back is seen.
            const Vector& e = s.CameraInModel;
            if (!(p.flags & POLY_DOUBLE) &&
                p.plane.a * e.x + p.plane.b * e.y + p.plane.c * e.z + p.plane.d > 0.0f)
            {
                continue;
            }
            // Shared side codes are trusted only when no corner is nearer than the near distance,
            // as such a corner's projected position can land on the wrong side.
            if (!(any & CLIP_NEAR) && all)
            {
                continue;
            }
            clip = any != 0;
        }
        else if (kind != SUBMIT_INSIDE)
        {
            float cross = ScreenCross(p);
            if (!(p.flags & POLY_DOUBLE) && (kind == SUBMIT_MIRROR ? cross < 0.0f : cross > 0.0f))
            {
                continue;
            }
            if (all)
            {
                continue;
            }
            // In the mirror pass CLIP_FADED also sits in the outcode, and the mask stops a faded
            // corner from asking for clipping by itself.
            clip = (kind == SUBMIT_MIRROR ? any & CLIP_SIX_SIDES : any) != 0;
        }
        else
        {
            // Outcodes were not written for a model wholly in view, so they are not consulted and
            // clip stays false.
            if (!(p.flags & POLY_DOUBLE) && ScreenCross(p) > 0.0f)
            {
                continue;
            }
        }
        if (p.flags & POLY_SEMI)
        {
            int semi = p.flags & POLY_ADDITIVE ? SEMI_ADD : SEMI_ALPHA;
            SortedPoly* entry = AllocSortedPoly(clip ? POLY_FLAGS_CLIPPED : POLY_FLAGS_UNCLIPPED, n,
                                                page, fogOn, semi);
            if (!entry)
            {
                continue; // and no env layer either
            }
            for (int k = 0; k < n; ++k)
            {
                if (entry->vertexFormat == DRAW_VERTEX_COLOUR)
                {
                    FillCorner(&entry->colourVertices[k], p, colours, k, lit, fogOn);
                    continue;
                }
                FillCorner(&entry->vertices[k], p, colours, k, lit, fogOn);
                entry->vertices[k].u = p.u[k];
                entry->vertices[k].v = p.v[k];
            }
        }
        else
        {
            // Reserving may draw and empty the bucket first, so the returned corners have to be
            // filled before the next reservation.
            PolyBucket* bucket = &(clip ? s.ClippedBuckets : s.UnclippedBuckets)[page];
            TLVertex* out = ReservePolyBucket(bucket, page, clip, n);
            for (int k = 0; k < n; ++k)
            {
                FillCorner(&out[k], p, colours, k, lit, fogOn);
                out[k].u = p.u[k];
                out[k].v = p.v[k];
            }
        }
        if (env && kind != SUBMIT_MIRROR && !(p.flags & POLY_NO_ENV))
        {
            // The env layer reuses the body's screen corners, with the coordinates and colour
            // stored there by the env step. A full env bucket returns null and the polygon simply
            // goes without its layer.
            TLVertex* out =
                ReserveEnvPolyBucket(clip ? s.ClippedEnvBucket : s.UnclippedEnvBucket, n);
            for (int k = 0; out && k < n; ++k)
            {
                out[k] = p.vertex[k]->screen;
            }
        }
    }
}
} // namespace

void SubmitModelPolysClip(Model* model, int lit, int env)
{
    Submit(model, lit, env, SUBMIT_CLIP);
}

void SubmitModelPolys(Model* model, int lit, int env)
{
    Submit(model, lit, env, SUBMIT_INSIDE);
}

void SubmitModelPolysNear(Model* model, int lit, int env)
{
    Submit(model, lit, env, SUBMIT_NEAR);
}

void SubmitModelMirrorPolys(Model* model, int lit)
{
    Submit(model, lit, 0, SUBMIT_MIRROR);
}
