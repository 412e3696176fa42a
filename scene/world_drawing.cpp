/*
 * Draws the level's cubes for the current camera. DrawWorld lists the cubes that may be seen,
 * sorts them nearest first and splits them at the fog start; each is then lit, projected and its
 * polygons copied into the buckets or the sorted list. Reflections follow in a second pass over
 * the same list, using the lighting stored by the first. The fog phase, environment mask and
 * bucket set are shared globals that must be set before a cube is submitted. Texture animations
 * step separately, and DrawWorldCube copies their current frames into the polygons.
 */
#include "scene/world_drawing.h"

#include "race/race_clock.h"
#include "race/cameras.h"
#include "render/debug_drawing.h"
#include "render/mesh_fx.h"
#include "render/poly_buckets.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/view_transform.h"
#include "scene/lights.h"
#include "scene/mirror_planes.h"
#include "scene/visiboxes.h"
#include "shell/program_entry.h"

#include <cmath>
#include <vector>

// Length of VisibleCubeList for the last DrawWorld; the wireframe pass reads the same list
// afterwards.
int16_t VisibleCubeCount;
// 0 while cubes wholly nearer than the fog start are drawn, 1 from the first cube that reaches it.
// It picks the transform and submit variants.
int16_t WorldFogPhase;
int16_t WorldEnvMask;
int32_t WireframeFlag;
int32_t WorldBigCubesDrawn;
int32_t WorldTriangleCount;

namespace
{
// One bit per side, so combining the corners of a polygon answers two questions: a bit set in all
// of them means the polygon lies beyond that side, and no bit set in any means it needs no
// clipping.
enum ClipBits : uint32_t
{
    CLIP_LEFT = 0x01,
    CLIP_RIGHT = 0x02,
    CLIP_TOP = 0x04,
    CLIP_BOTTOM = 0x08,
    CLIP_NEAR = 0x10,
    CLIP_FAR = 0x20,
};

// Keeps 24 bits of the rounded depth, so whole values up to 16777215 sort correctly.
constexpr int32_t DEPTH_KEY_MASK = 0xFFFFFF;
// Vertices this close to the eye plane are projected as if this far, keeping their side, so
// nothing divides by zero; the device clips them by their depth.
constexpr float MIN_VIEW_DEPTH = 0.001f;

// Which cubes a pass has already listed: a cube in two big cubes is drawn once. Grown once per
// level, never per frame.
std::vector<uint32_t> CubePassStamp;
// The number of the current pass; a cube whose stamp equals it is already listed, so the stamps
// need no clearing between passes.
uint32_t PassStamp;

// The bucket set of the current fog phase.
EnvPolyBucket* EnvUnclipped;
EnvPolyBucket* EnvClipped;
int BucketFog;

// Must run before polygons are submitted, since TexBucket and the environment buckets both go by
// the set chosen here.
void SelectBucketSet(int fog)
{
    BucketFog = fog;
    EnvUnclipped = &EnvPolyBuckets[BucketVariant(fog, 0)];
    EnvClipped = &EnvPolyBuckets[BucketVariant(fog, 1)];
}

PolyBucket* TexBucket(int page, int clipped)
{
    return &TexPolyBuckets[BucketVariant(BucketFog, clipped)][page];
}

// The view and screen settings, copied once per mesh so all of its vertices are projected with the
// same values.
struct ViewConstants
{
    Matrix view;
    Vector offset;
    float centreX, centreY;
    float nearDistance, farDistance, farOverRange, nearFarOverRange;
    float fogScale;
    float clipLeft, clipRight, clipTop, clipBottom;
};

ViewConstants CurrentView()
{
    const RenderSettingsRecord& r = RenderSettings;
    ViewConstants k;
    k.view = ViewMatrix;
    k.offset = ViewPosition;
    k.centreX = r.ScreenCentreX;
    k.centreY = r.ScreenCentreY;
    k.nearDistance = r.NearClip;
    k.farDistance = r.FarClip;
    k.farOverRange = r.FarOverFarMinusNear;
    k.nearFarOverRange = r.NearTimesFar / r.FarMinusNear;
    k.fogScale = r.FogScale;
    k.clipLeft = r.ClipLeft;
    k.clipRight = r.ClipRight;
    k.clipTop = r.ClipTop;
    k.clipBottom = r.ClipBottom;
    return k;
}

struct Projected
{
    float x, y, z, rhw, depth;
};

inline Projected Project(const ViewConstants& k, const Vector& p)
{
    Vector q;
    TransformPoint(&k.view, &k.offset, &p, &q);
    float vz = q.z;
    // A depth of -0.0004 becomes -0.001, which gives an rhw of -1000. The depth handed back below
    // is the unchanged one, so the near test still sees the true distance.
    if (std::fabs(vz) < MIN_VIEW_DEPTH)
    {
        vz = vz < 0.0f ? -MIN_VIEW_DEPTH : MIN_VIEW_DEPTH;
    }
    float rhw = 1.0f / vz;
    // With a near distance of 10 and a far one of 110, farOverRange is 1.1 and nearFarOverRange is
    // 11: depth 10 gives a z of 0 and depth 110 a z of 1.
    return Projected{q.x * rhw + k.centreX, q.y * rhw + k.centreY,
                     k.farOverRange - k.nearFarOverRange * rhw, rhw, q.z};
}

// A point exactly on a screen edge counts as inside. Opposite sides exclude each other, so at most
// three bits are set.
inline uint32_t Outcode(const ViewConstants& k, const Projected& s)
{
    uint32_t code = 0;
    if (s.x < k.clipLeft)
    {
        code |= CLIP_LEFT;
    }
    else if (s.x > k.clipRight)
    {
        code |= CLIP_RIGHT;
    }
    if (s.y < k.clipTop)
    {
        code |= CLIP_TOP;
    }
    else if (s.y > k.clipBottom)
    {
        code |= CLIP_BOTTOM;
    }
    // Near is tested on the view depth and comes first: behind the eye rhw is negative, which
    // pushes z above 1, and such a point would otherwise count as far.
    if (s.depth < k.nearDistance)
    {
        code |= CLIP_NEAR;
    }
    else if (s.z >= 1.0f)
    {
        code |= CLIP_FAR;
    }
    return code;
}

// The fog factor in the specular alpha, less the vertex's own height fog (or mirror fade).
inline uint32_t FogSpecular(const ViewConstants& k, float depth, float less)
{
    // 255 means no fog and 0 full fog. With a far distance of 1000, a scale of 0.5 and a depth of
    // 800 the factor is 100; a height fog of 20 leaves 80. The cap comes before the subtraction,
    // so height fog shows on near vertices too.
    float f = (k.farDistance - depth) * k.fogScale;
    if (f > 255.0f)
    {
        f = 255.0f;
    }
    f -= less;
    // Written as a negated test so that a NaN also ends as 0 and is not converted to an integer.
    if (!(f > 0.0f))
    {
        f = 0.0f;
    }
    return static_cast<uint32_t>(std::nearbyint(f)) << 24;
}

// Without FOG the old specular stays in the vertex, and without CLIP the old outcode. The submit
// variant must therefore match: one that reads outcodes needs a CLIP transform before it.
template <bool ALT, bool CLIP, bool FOG>
void TransformWorldVertices(WorldMesh* mesh)
{
    const ViewConstants k = CurrentView();
    WorldVertex* v = mesh->vertices;
    for (int i = 0; i < mesh->vertexCount; ++i, ++v)
    {
        Projected s = Project(k, ALT ? v->altPosition : v->position);
        v->screen.x = s.x;
        v->screen.y = s.y;
        v->screen.z = s.z;
        v->screen.rhw = s.rhw;
        if constexpr (FOG)
        {
            v->screen.specular = FogSpecular(k, s.depth, v->heightFog);
        }
        if constexpr (CLIP)
        {
            v->outcode = Outcode(k, s);
        }
    }
}

// Reflections have one form for all cubes: fog and outcodes are worked out each time. The fade is
// taken off the fog factor, and the six outcode bits fit the byte they are stored in.
template <bool ALT>
void TransformMirrorVertices(WorldMesh* mesh)
{
    const ViewConstants k = CurrentView();
    MirrorVertex* v = mesh->mirrorVertices;
    for (int i = 0; i < mesh->mirrorVertexCount; ++i, ++v)
    {
        Projected s = Project(k, ALT ? v->altPosition : v->position);
        v->screenX = s.x;
        v->screenY = s.y;
        v->screenZ = s.z;
        v->rhw = s.rhw;
        v->specular = FogSpecular(k, s.depth, v->fade);
        v->outcode = static_cast<uint8_t>(Outcode(k, s));
    }
}

// Light may be negative, so both ends are clamped: 200 plus 100 gives 255, and 20 less 50 gives 0.
// Without this a channel would wrap around.
inline uint8_t AddLight(uint32_t colour, int shift, int32_t light)
{
    int32_t c = static_cast<int32_t>((colour >> shift) & 0xFF) + light;
    return static_cast<uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
}

// Adds the vertex light to red, green and blue; the alpha passes through unchanged, so lighting
// does not alter how see-through a polygon is.
inline uint32_t LitColour(uint32_t colour, const WorldVertex* v)
{
    return (colour & 0xFF000000u) | static_cast<uint32_t>(AddLight(colour, 16, v->lightR)) << 16 |
           static_cast<uint32_t>(AddLight(colour, 8, v->lightG)) << 8 |
           AddLight(colour, 0, v->lightB);
}

// The sign of the cross product at the middle corner gives the winding. Corners (0,0), (1,0),
// (1,1), clockwise with y running down, give -1 and face the viewer. A polygon seen edge on gives
// 0 and is kept.
bool BackFacingOnScreen(const TLVertex& s0, const TLVertex& s1, const TLVertex& s2)
{
    return (s0.x - s1.x) * (s2.y - s1.y) - (s0.y - s1.y) * (s2.x - s1.x) > 0.0f;
}

// Tests the eye against the plane in world space, so it needs no projected corners. The positive
// side of a plane is its back.
bool FacesAway(const Plane& p)
{
    const Vector& e = CameraWorldPosition;
    return p.a * e.x + p.b * e.y + p.c * e.z + p.d > 0.0f;
}

// Where the polygon's corners go: the sorted list for translucent ones, else its page's bucket.
TLVertex* ReserveCorners(const WorldPoly& p, int n, bool clipped, int sortedFog)
{
    // Null means no room was given, and callers then drop the polygon. Clipped and unclipped
    // polygons go to separate places, as do additive and plain blending for translucent ones.
    if (p.flags & POLY_SEMI)
    {
        SortedPoly* entry =
            AllocSortedPoly(clipped ? POLY_FLAGS_CLIPPED : POLY_FLAGS_UNCLIPPED, n, p.page,
                            sortedFog, (p.flags & POLY_ADDITIVE) ? SEMI_ADD : SEMI_ALPHA);
        return entry ? entry->vertices : nullptr;
    }
    return ReservePolyBucket(TexBucket(p.page, clipped), p.page, clipped ? 1 : 0, n);
}

enum SubmitKind
{
    SUBMIT_INSIDE, // no clip flag: every polygon lies on screen
    SUBMIT_CLIP,   // outcodes decide
    SUBMIT_NEAR,   // outcodes, with polygons crossing the near plane kept for the device
};

// Takes the polygons through the cheapest tests first: hidden id, facing, outcodes, and only then
// reserves room and copies corners. The corners must already have been transformed and, for LIT,
// lit.
template <int KIND, bool LIT, bool FOG>
void SubmitPolys(WorldMesh* mesh)
{
    const uint64_t hidden = HiddenVisiMask;
    const int16_t envMask = WorldEnvMask;
    const int sortedFog = WorldFogPhase;
    WorldPoly* p = mesh->polys;
    for (int i = 0; i < mesh->polyCount; ++i, ++p)
    {
        if (p->visiMask & hidden)
        {
            continue;
        }
        const int n = p->flags & POLY_QUAD ? 4 : 3;
        WorldVertex* const* v = reinterpret_cast<WorldVertex* const*>(p->vertex);
        if (!(p->flags & POLY_DOUBLE))
        {
            // A corner behind the eye is projected mirrored, which can turn the winding on screen
            // around, so cubes touching the near plane use the polygon's plane instead.
            bool away = KIND == SUBMIT_NEAR
                            ? FacesAway(p->plane)
                            : BackFacingOnScreen(v[0]->screen, v[1]->screen, v[2]->screen);
            if (away)
            {
                continue;
            }
        }
        bool clipped = false;
        if constexpr (KIND != SUBMIT_INSIDE)
        {
            // Corners left, left and top, and left share the left bit, so the polygon is dropped.
            // Corners left, inside and right share none: it is kept, but marked as clipped.
            uint32_t all = v[0]->outcode, any = v[0]->outcode;
            for (int k = 1; k < n; ++k)
            {
                all &= v[k]->outcode;
                any |= v[k]->outcode;
            }
            // Screen outcodes mean nothing behind the eye: a polygon crossing the near plane
            // goes only when all of it lies behind it.
            bool reject = KIND == SUBMIT_NEAR && (any & CLIP_NEAR) ? (all & CLIP_NEAR) != 0
                                                                    : all != 0;
            if (reject)
            {
                continue;
            }
            clipped = any != 0;
        }
        TLVertex* out = ReserveCorners(*p, n, clipped, sortedFog);
        if (!out)
        {
            continue;
        }
        for (int k = 0; k < n; ++k)
        {
            const TLVertex& s = v[k]->screen;
            TLVertex& o = out[k];
            o.x = s.x;
            o.y = s.y;
            o.z = s.z;
            o.rhw = s.rhw;
            o.u = p->u[k];
            o.v = p->v[k];
            o.diffuse = LIT ? LitColour(p->colour[k], v[k]) : p->colour[k];
            if constexpr (FOG)
            {
                o.specular = s.specular;
            }
            else
            {
                // The same alpha as an unfogged vertex in FogSpecular, so corners submitted in the
                // first phase carry no fog.
                o.specular = 0xFF000000u;
            }
        }
        // The mask is 0 with environment mapping off, so no polygon passes. The environment layer
        // is a second copy of the polygon on top of the one just submitted; its u, v and diffuse
        // were put in the screen block by DrawWorldCube, so the block can be copied as it is.
        if (p->flags & envMask)
        {
            TLVertex* env = ReserveEnvPolyBucket(clipped ? EnvClipped : EnvUnclipped, n);
            if (env)
            {
                for (int k = 0; k < n; ++k)
                {
                    env[k] = v[k]->screen;
                }
            }
        }
    }
}

// Picks the template once per mesh, so the loops over polygons hold no tests for light or fog.
template <int KIND>
void SubmitByLightAndFog(WorldMesh* mesh, int lights)
{
    if (WorldFogPhase)
    {
        lights ? SubmitPolys<KIND, true, true>(mesh) : SubmitPolys<KIND, false, true>(mesh);
    }
    else
    {
        lights ? SubmitPolys<KIND, true, false>(mesh) : SubmitPolys<KIND, false, false>(mesh);
    }
}

template <bool LIT>
void SubmitMirrors(WorldMesh* mesh)
{
    const uint64_t hidden = HiddenVisiMask;
    WorldPoly* p = mesh->mirrorPolys;
    for (int i = 0; i < mesh->mirrorPolyCount; ++i, ++p)
    {
        if (p->visiMask & hidden)
        {
            continue;
        }
        const int n = p->flags & POLY_QUAD ? 4 : 3;
        MirrorVertex* const* v = reinterpret_cast<MirrorVertex* const*>(p->vertex);
        // Facing is taken from the plane, as for near cubes, because reflections have no variant
        // without near plane crossings.
        if (!(p->flags & POLY_DOUBLE) && FacesAway(p->plane))
        {
            continue;
        }
        uint8_t all = v[0]->outcode, any = v[0]->outcode;
        for (int k = 1; k < n; ++k)
        {
            all &= v[k]->outcode;
            any |= v[k]->outcode;
        }
        if (all)
        {
            continue;
        }
        TLVertex* out = ReserveCorners(*p, n, any != 0, 0);
        if (!out)
        {
            continue;
        }
        for (int k = 0; k < n; ++k)
        {
            TLVertex& o = out[k];
            o.x = v[k]->screenX;
            o.y = v[k]->screenY;
            o.z = v[k]->screenZ;
            o.rhw = v[k]->rhw;
            o.u = p->u[k];
            o.v = p->v[k];
            // The light comes from the world vertex behind the reflected one, so the cube must
            // have been lit earlier in the frame.
            o.diffuse = LIT ? LitColour(p->colour[k], v[k]->source) : p->colour[k];
            o.specular = v[k]->specular;
        }
    }
}

typedef void (*TransformFunction)(WorldMesh*);
// Indexed by alternate positions x 4 + outcodes x 2 + fog.
const TransformFunction Transforms[8] = {
    TransformWorldCube,    TransformWorldCubeFog,    TransformWorldCubeClip,
    TransformWorldCubeClipFog, TransformWorldCubeAlt, TransformWorldCubeAltFog,
    TransformWorldCubeAltClip, TransformWorldCubeAltClipFog,
};

// Depth and side-plane culling of a sphere: 1 and its plane distances when it may be seen.
bool SphereMayBeSeen(const Vector& c, float r, float* depth, float* distances)
{
    // The distances are complete only when the result is true; a rejecting plane ends the loop
    // early. Positive distances lie outside the view, so a sphere of radius 50 is rejected at 50
    // or more.
    const RenderSettingsRecord& rs = RenderSettings;
    *depth = CameraDepth(c);
    if (*depth + r < rs.NearClip || *depth - r >= rs.FarClip)
    {
        return false;
    }
    for (int i = 0; i < FRUSTUM_PLANE_COUNT; ++i)
    {
        const Plane& p = FrustumPlanes[i];
        distances[i] = p.a * c.x + p.b * c.y + p.c * c.z + p.d;
        if (distances[i] >= r)
        {
            return false;
        }
    }
    return true;
}

void ListVisibleCubes()
{
    // A change in the number of cubes resizes the stamps and starts the count afresh.
    if (CubePassStamp.size() != static_cast<size_t>(WorldCubeCount))
    {
        CubePassStamp.assign(static_cast<size_t>(WorldCubeCount), 0);
        PassStamp = 0;
    }
    // When the counter wraps to 0, old stamps could match new passes, so all are cleared and
    // counting restarts at 1.
    if (++PassStamp == 0)
    {
        std::fill(CubePassStamp.begin(), CubePassStamp.end(), 0);
        PassStamp = 1;
    }
    const float farDistance = RenderSettings.FarClip;
    const float nearDistance = RenderSettings.NearClip;
    float depth, distances[FRUSTUM_PLANE_COUNT];
    for (int b = 0; b < WorldBigCubeCount; ++b)
    {
        const WorldBigCube& big = WorldBigCubes[b];
        Vector c = {big.centreX, big.centreY, big.centreZ};
        if (!SphereMayBeSeen(c, big.radius, &depth, distances))
        {
            continue;
        }
        if (!ConsumerMode)
        {
            ++WorldBigCubesDrawn;
        }
        for (int i = 0; i < big.cubeCount; ++i)
        {
            WorldCube* cube = big.cubes[i];
            // The stamp is found by the cube's place in the array, so the big cubes' pointers must
            // lead into WorldCubes.
            size_t index = static_cast<size_t>(cube - WorldCubes);
            if (CubePassStamp[index] == PassStamp || (cube->visiMask & HiddenVisiMask))
            {
                continue;
            }
            Vector centre = {cube->centreX, cube->centreY, cube->centreZ};
            const float r = cube->radius;
            if (!SphereMayBeSeen(centre, r, &depth, distances))
            {
                continue;
            }
            // Stamped only once the cube is accepted. One rejected by its sphere is tested again
            // if another big cube holds it, with the same result.
            CubePassStamp[index] = PassStamp;
            int flags = 0;
            for (float d : distances)
            {
                // With a radius of 50, a distance of -80 lies wholly inside this plane, while -30
                // crosses it and needs outcodes.
                if (d > -r)
                {
                    flags |= CUBE_CLIP;
                }
            }
            if (depth + r >= farDistance)
            {
                flags |= CUBE_CLIP;
            }
            // This flag can stand without CUBE_CLIP. DrawWorldCube allows for that: it tests this
            // one first, and any flag at all selects a transform that writes outcodes.
            if (depth - r < nearDistance)
            {
                flags |= CUBE_NEAR;
            }
            cube->clipFlags = flags;
            // The key is the far edge of the sphere, not its centre: a depth of 300.4 and a radius
            // of 50 give 350. A cube therefore counts as fogged as soon as its farthest part
            // reaches the fog start.
            cube->depthKey = static_cast<int32_t>(std::nearbyint(depth + r)) & DEPTH_KEY_MASK;
            cube->altPos = 0;
            // The list needs room for WorldCubeCount entries at most, since the stamp lets each
            // cube in once per pass.
            VisibleCubeList[VisibleCubeCount++] = cube;
        }
    }
}

// A shell sort, nearest cube first. DrawWorld depends on this order to split the list at the fog
// start with a single scan. The last gap of 1 is a full insertion sort, so the result is in order
// whatever the wider gaps left.
void SortVisibleCubes()
{
    WorldCube** list = VisibleCubeList;
    const int n = VisibleCubeCount;
    for (int gap : {13, 4, 1})
    {
        for (int k = gap; k < n; ++k)
        {
            WorldCube* entry = list[k];
            int j = k;
            while (j >= gap && list[j - gap]->depthKey > entry->depthKey)
            {
                list[j] = list[j - gap];
                j -= gap;
            }
            list[j] = entry;
        }
    }
}
} // namespace

// These wrappers give each template variant a plain function, so that the table can pick one by
// number.
void TransformWorldCube(WorldMesh* mesh)
{
    TransformWorldVertices<false, false, false>(mesh);
}

void TransformWorldCubeFog(WorldMesh* mesh)
{
    TransformWorldVertices<false, false, true>(mesh);
}

void TransformWorldCubeClip(WorldMesh* mesh)
{
    TransformWorldVertices<false, true, false>(mesh);
}

void TransformWorldCubeClipFog(WorldMesh* mesh)
{
    TransformWorldVertices<false, true, true>(mesh);
}

void TransformWorldCubeAlt(WorldMesh* mesh)
{
    TransformWorldVertices<true, false, false>(mesh);
}

void TransformWorldCubeAltFog(WorldMesh* mesh)
{
    TransformWorldVertices<true, false, true>(mesh);
}

void TransformWorldCubeAltClip(WorldMesh* mesh)
{
    TransformWorldVertices<true, true, false>(mesh);
}

void TransformWorldCubeAltClipFog(WorldMesh* mesh)
{
    TransformWorldVertices<true, true, true>(mesh);
}

void TransformMirrorVerts(WorldMesh* mesh)
{
    TransformMirrorVertices<false>(mesh);
}

void TransformMirrorVertsAlt(WorldMesh* mesh)
{
    TransformMirrorVertices<true>(mesh);
}

void SubmitWorldPolys(WorldMesh* mesh, int lights)
{
    SubmitByLightAndFog<SUBMIT_INSIDE>(mesh, lights);
}

void SubmitWorldPolysClip(WorldMesh* mesh, int lights)
{
    SubmitByLightAndFog<SUBMIT_CLIP>(mesh, lights);
}

void SubmitWorldPolysNear(WorldMesh* mesh, int lights)
{
    SubmitByLightAndFog<SUBMIT_NEAR>(mesh, lights);
}

void SubmitMirrorPolys(WorldMesh* mesh, int lights)
{
    lights ? SubmitMirrors<true>(mesh) : SubmitMirrors<false>(mesh);
}

// The order matters: lighting comes first because the environment colours and the corners use it,
// and animated pages are set before submitting because the page chooses the bucket.
void DrawWorldCube(WorldCube* cube)
{
    WorldMesh* mesh = &cube->mesh;
    // Kept in the cube because the mirror pass runs later and must know whether vertex light is to
    // be added.
    cube->lightsApplied = LightWorldCube(cube);
    const int lit = cube->lightsApplied;
    if (RenderSettings.EnvFlag)
    {
        const Vector& eye = CameraWorldPosition;
        const Vector& up = CameraOrientation.up;
        for (int i = 0; i < mesh->envVertexCount; ++i)
        {
            WorldVertex* v = mesh->envVertices[i];
            Vector d = SubtractVectors(v->position, eye);
            NormaliseVector(&d);
            // The two axes lie across the line of sight, so the coordinates follow the normal as
            // seen from the camera. A dot product from -1 to 1 becomes 0 to 1: 0.6 gives 0.8, and
            // a normal pointing straight at the eye gives the middle, 0.5 and 0.5.
            Vector a = CrossProduct(up, d);
            Vector b = CrossProduct(d, a);
            v->screen.u = DotProduct(v->normal, a) * 0.5f + 0.5f;
            v->screen.v = DotProduct(v->normal, b) * 0.5f + 0.5f;
            v->screen.diffuse = lit ? LitColour(v->envColour, v) : v->envColour;
        }
    }
    for (int i = 0; i < mesh->animatedPolyCount; ++i)
    {
        AnimatedPoly& a = mesh->animatedPolys[i];
        // An animation past the loaded count, or one with no current frame, leaves the polygon's
        // page and coordinates as they were.
        if (a.anim - TextureAnimTable >= TextureAnimCount || !a.anim->current)
        {
            continue;
        }
        const TextureAnimFrame& f = *a.anim->current;
        a.poly->page = static_cast<int16_t>(f.page);
        // All four corners are written, for triangles too; drawing a triangle reads just the first
        // three.
        for (int k = 0; k < 4; ++k)
        {
            a.poly->u[k] = f.u[k];
            a.poly->v[k] = f.v[k];
        }
    }
    // A cube with clip flags in the fog phase and plain positions gives 0 + 2 + 1 = 3, the clip
    // and fog transform.
    int variant = ((cube->altPos & CUBE_ALT_POS) ? 4 : 0) + (cube->clipFlags ? 2 : 0) +
                  (WorldFogPhase ? 1 : 0);
    Transforms[variant](mesh);
    if (cube->clipFlags & CUBE_NEAR)
    {
        SubmitWorldPolysNear(mesh, lit);
    }
    else if (cube->clipFlags & CUBE_CLIP)
    {
        SubmitWorldPolysClip(mesh, lit);
    }
    else
    {
        SubmitWorldPolys(mesh, lit);
    }
    if (!ConsumerMode)
    {
        // Counts the whole mesh, a quad as two triangles, including polygons that were culled.
        WorldTriangleCount += 2 * (mesh->texturedQuads + mesh->untexturedQuads) +
                              mesh->texturedTris + mesh->untexturedTris;
    }
}

// Needs DrawWorldCube to have run for this cube in the same frame, as it takes over its lighting
// rather than working it out again.
void DrawWorldCubeMirror(WorldCube* cube)
{
    WorldMesh* mesh = &cube->mesh;
    if (cube->altPos & CUBE_ALT_POS)
    {
        TransformMirrorVertsAlt(mesh);
    }
    else
    {
        TransformMirrorVerts(mesh);
    }
    SubmitMirrorPolys(mesh, cube->lightsApplied);
    if (!ConsumerMode)
    {
        WorldTriangleCount += 2 * (mesh->mirrorTexturedQuads + mesh->mirrorUntexturedQuads) +
                              mesh->mirrorTexturedTris + mesh->mirrorUntexturedTris;
    }
}

void DrawWorld()
{
    if (!ConsumerMode)
    {
        WorldBigCubesDrawn = 0;
    }
    VisibleCubeCount = 0;
    // The count is already zero here, so the wireframe pass finds nothing to draw after an early
    // return.
    if (!VisibleCubeList || WorldCubeCount <= 0)
    {
        return;
    }
    ListVisibleCubes();
    if (VisibleCubeCount == 0)
    {
        return;
    }
    SortVisibleCubes();
    // Runs between the listing, which clears altPos, and the drawing, which reads it, so a flag
    // set on a cube here holds for this frame only.
    RunWorldMeshFx();

    WorldEnvMask = RenderSettings.EnvFlag ? POLY_ENV : 0;
    WorldFogPhase = 0;
    SelectBucketSet(0);
    const float fogStart = RenderSettings.FogStart;
    int i = 0;
    for (; i < VisibleCubeCount; ++i)
    {
        // With a fog start of 500 and keys 200, 480 and 510, the first two cubes are drawn without
        // fog and the scan stops at the third. As the list is sorted, all the rest belong to the
        // fog phase.
        if (static_cast<float>(VisibleCubeList[i]->depthKey) >= fogStart)
        {
            break;
        }
        DrawWorldCube(VisibleCubeList[i]);
    }
    if (i < VisibleCubeCount)
    {
        // The phase, the bucket set and the device state change together: vertices with a fog
        // factor must land in the fogged buckets.
        WorldFogPhase = 1;
        SelectBucketSet(1);
        SetFogEnable(1);
        for (; i < VisibleCubeCount; ++i)
        {
            DrawWorldCube(VisibleCubeList[i]);
        }
    }
    if (RenderSettings.MirrorFlag && MirrorZoneCount > 0)
    {
        // Reflections use the fogged set even when no cube reached the fog start, because their
        // fade is carried in the fog factor.
        SetFogEnable(1);
        SelectBucketSet(1);
        for (int k = 0; k < VisibleCubeCount; ++k)
        {
            WorldCube* cube = VisibleCubeList[k];
            if (cube->highestMirror > CameraWorldPosition.y)
            {
                DrawWorldCubeMirror(cube);
            }
        }
    }
    // Fog may have been turned on by either pass above, so the cached state decides whether it
    // must be turned off for what is drawn next.
    if (RenderStateCache.FogEnable == 1)
    {
        SetFogEnable(0);
    }
}

// Works from world positions rather than the projected ones, and skips hidden and back-facing
// polygons. An edge shared by two visible polygons is drawn twice.
void DrawWorldCubeEdges(const WorldCube* cube)
{
    const WorldMesh& mesh = cube->mesh;
    for (int i = 0; i < mesh.polyCount; ++i)
    {
        const WorldPoly& p = mesh.polys[i];
        if ((p.visiMask & HiddenVisiMask) || (!(p.flags & POLY_DOUBLE) && FacesAway(p.plane)))
        {
            continue;
        }
        const int n = p.flags & POLY_QUAD ? 4 : 3;
        for (int k = 0; k < n; ++k)
        {
            const WorldVertex* a = static_cast<const WorldVertex*>(p.vertex[k]);
            // The remainder closes the outline: in a quad, corner 3 joins back to corner 0.
            const WorldVertex* b = static_cast<const WorldVertex*>(p.vertex[(k + 1) % n]);
            DrawLine3D(&a->position, &b->position, 0xFFFFFFFFu, 0xFFFFFFFFu);
        }
    }
}

void DrawWorldWireframe()
{
    // Waiting polygons are drawn first, so the lines land on top of them. With the depth test off,
    // edges behind walls show as well. The cubes are those listed by the last DrawWorld.
    FlushPolyBuckets();
    SetTexturePage(TEXTURE_PAGE_NONE);
    SetZEnable(0);
    for (int i = 0; i < VisibleCubeCount; ++i)
    {
        DrawWorldCubeEdges(VisibleCubeList[i]);
    }
    SetZEnable(1);
}

void UpdateTextureAnims()
{
    for (int i = 0; i < TextureAnimCount && i < TEXTURE_ANIM_MAX; ++i)
    {
        TextureAnim& a = TextureAnimTable[i];
        if (a.frameCount <= 0 || !a.frames || !a.current)
        {
            continue;
        }
        a.time += FrameTime;
        // Steps at most one frame per call and carries the rest over: a duration of 0.1 and a time
        // of 0.12 leave 0.02 for the next frame. After a long pause the surplus is worked off over
        // the following calls. The last frame wraps to the first.
        if (a.time >= a.current->duration)
        {
            a.time -= a.current->duration;
            a.currentIndex = (a.currentIndex + 1) % a.frameCount;
            a.current = &a.frames[a.currentIndex];
        }
    }
}

int32_t SkyBoxOn = 0;

// Not yet built.
void DrawSkyBox()
{
}

void DrawWaterTint()
{
}
