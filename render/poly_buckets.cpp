/*
 * Collects screen polygons and draws them in batches. Opaque ones go into buckets by page, fog and
 * clipping, which are drawn when nearly full or at a flush; env layers wait in their own buckets
 * to be added over them. Semi-transparent ones go into one list that DrawSortedPolys orders from
 * far to near and joins into runs of equal state. World-space semi polygons are projected by
 * FlushSemiPolys, which feeds that list and so must run before it is drawn. The lists hold their
 * entries until their reset calls.
 */
#include "render/poly_buckets.h"

#include "maths/projection.h"
#include "race/cameras.h"
#include "render/screen_projection.h"

#include <cmath>

// In the variant index bit 0 means fogged and the bit above means clipped, as the flush loops
// decode it.
PolyBucket TexPolyBuckets[BUCKET_VARIANTS][TEXTURE_PAGE_COUNT];
ColourPolyBucket ColourPolyBuckets[BUCKET_VARIANTS];
EnvPolyBucket EnvPolyBuckets[2 * BUCKET_VARIANTS];
SortedPolyListRecord SortedPolyList;
// Heads of linked lists through SortedPoly::next, one for each depth slot. They are rebuilt on
// every DrawSortedPolys call.
SortedPoly* SortedPolyBuckets[SORTED_POLY_DEPTHS];
SemiPolyListRecord SemiPolyList;

namespace
{
constexpr int ENV_STILL_PAGE = TPAGE_ENV_STILL;
constexpr int ENV_ROLL_PAGE = TPAGE_ENV_ROLL;

uint32_t BucketFlags(int clipped)
{
    return clipped ? POLY_FLAGS_CLIPPED : POLY_FLAGS_UNCLIPPED;
}

// Appends the indices of a triangle or a quad (as two triangles) over the next corners and
// returns the first of them.
template <typename Bucket> int AddCorners(Bucket* bucket, int corners)
{
    // A quad added to a bucket holding 8 vertices gets indices 8, 9, 10 and 8, 10, 11, and 8 is
    // returned. Nothing here checks for room; the reserve functions do that beforehand.
    int n = bucket->vertexCount;
    uint16_t* index = bucket->indices + bucket->indexCount;
    index[0] = static_cast<uint16_t>(n);
    index[1] = static_cast<uint16_t>(n + 1);
    index[2] = static_cast<uint16_t>(n + 2);
    if (corners == 4)
    {
        index[3] = static_cast<uint16_t>(n);
        index[4] = static_cast<uint16_t>(n + 2);
        index[5] = static_cast<uint16_t>(n + 3);
        bucket->indexCount += 6;
        bucket->vertexCount += 4;
    }
    else
    {
        bucket->indexCount += 3;
        bucket->vertexCount += 3;
    }
    return n;
}

template <typename Bucket> void DrawBucket(Bucket* bucket, int format, int clipped)
{
    if (bucket->vertexCount > 0)
    {
        DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, format, bucket->vertices, bucket->vertexCount,
                             bucket->indices, bucket->indexCount, BucketFlags(clipped));
    }
    bucket->indexCount = 0;
    bucket->vertexCount = 0;
}

template <typename Bucket> void EmptyBucket(Bucket* bucket)
{
    bucket->indexCount = 0;
    bucket->vertexCount = 0;
}

// Untextured draws must not be dropped by the alpha test: there is no texture alpha.
struct AlphaTestOff
{
    AlphaTestOff()
    {
        SendRenderState(DRAW_RS_ALPHA_TEST, 0);
    }
    // Leaves the test on whatever it was before, so the guard belongs only where the test is
    // normally on.
    ~AlphaTestOff()
    {
        SendRenderState(DRAW_RS_ALPHA_TEST, 1);
    }
};

void ProjectInto(const ProjectionConstants& k, const Vector& p, float* xyzw)
{
    ProjectedPoint q;
    ProjectVertex(&k, &ViewMatrix, &ViewPosition, &p, &q);
    xyzw[0] = q.x;
    xyzw[1] = q.y;
    xyzw[2] = q.z;
    xyzw[3] = q.rhw;
}

template <typename Vertex> void Project(const ProjectionConstants& k, const Vector& p, Vertex* v)
{
    float xyzw[4];
    ProjectInto(k, p, xyzw);
    v->x = xyzw[0];
    v->y = xyzw[1];
    v->z = xyzw[2];
    v->rhw = xyzw[3];
}

// Alpha mixes by source alpha, additive sums the colours, and everything else darkens by scaling
// what is on screen by one minus the source colour.
void SetSemiBlend(int semiMode)
{
    switch (semiMode)
    {
    case SEMI_ALPHA:
        SetAlphaMode(ALPHA_MODE_MODULATE);
        SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
        break;
    case SEMI_ADD:
        SetAlphaMode(ALPHA_MODE_BLEND);
        SetBlendMode(DRAW_BLEND_ONE, DRAW_BLEND_ONE);
        break;
    default:
        SetAlphaMode(ALPHA_MODE_BLEND);
        SetBlendMode(DRAW_BLEND_ZERO, DRAW_BLEND_INV_SRC_COLOUR);
        break;
    }
}

// The page a sorted entry binds, as the cache takes it: its low 16 bits.
int16_t BoundPage(int32_t page)
{
    return static_cast<int16_t>(page);
}

// Untextured entries keep the shorter corners; the rest of the union is unused.
float CornerRhw(const SortedPoly& entry, int i)
{
    return entry.vertexFormat == DRAW_VERTEX_COLOUR ? entry.colourVertices[i].rhw
                                                    : entry.vertices[i].rhw;
}

// The depth slot of an entry: 0 farthest, 9999 nearest; -1 at or beyond the far distance.
int DepthSlot(const SortedPoly& entry)
{
    // Only three or four corners fit the entry; a count spoilt after allocation draws nothing.
    if (entry.vertexCount != 3 && entry.vertexCount != 4)
    {
        return -1;
    }
    // rhw is one over the depth, so inverting it gives back each corner's depth for the average.
    float sum = 0.0f;
    for (int i = 0; i < entry.vertexCount; ++i)
    {
        sum += 1.0f / CornerRhw(entry, i);
    }
    float average = sum / static_cast<float>(entry.vertexCount);
    // With a far distance of 20000 and 10000 slots, an average depth of 5000 gives a key of 2500
    // and so slot 7499. A negative bias moves the entry nearer and it is drawn later.
    float key = (average + entry.depthBias) * static_cast<float>(SORTED_POLY_DEPTHS) /
                RenderSettings.FarClip;
    // Not a number and infinities are as far as anything gets.
    if (!(key < static_cast<float>(SORTED_POLY_DEPTHS)))
    {
        return -1;
    }
    // An average at or behind the eye, or biased there, goes in the nearest slot.
    if (key <= 0.0f)
    {
        return SORTED_POLY_DEPTHS - 1;
    }
    return SORTED_POLY_DEPTHS - 1 - static_cast<int>(key);
}

// The blend a semi mode draws with: every mode other than alpha and additive darkens.
int SemiBlendClass(int semiMode)
{
    return semiMode == SEMI_ALPHA || semiMode == SEMI_ADD ? semiMode : SEMI_SUB;
}

// Consecutive sorted entries that draw with the same states go to the device as one list of
// triangles; GL blends the triangles of one draw in their order, so the picture is the same.
struct SortedRun
{
    // Points into SortedPolyList, so the list must not be reset while a run is being gathered.
    const SortedPoly* first;
    int entries;
    int vertexCount;
    int indexCount;
    uint32_t flags;
    // One run has one vertex format, so the two layouts can share the space. The arrays have room
    // for the whole list as quads, which is why AddToRun needs no bounds check.
    union
    {
        TLVertex vertices[SORTED_POLY_COUNT * 4];
        TLColourVertex colourVertices[SORTED_POLY_COUNT * 4];
    };
    uint16_t indices[SORTED_POLY_COUNT * 6];
};

SortedRun Run;

// Flags are left out on purpose: differing clip flags are merged by AddToRun and need not split a
// run.
bool SameRun(const SortedPoly& a, const SortedPoly& b)
{
    return BoundPage(a.texturePage) == BoundPage(b.texturePage) && a.fog == b.fog &&
           a.vertexFormat == b.vertexFormat &&
           SemiBlendClass(a.semiMode) == SemiBlendClass(b.semiMode);
}

// Draws the run gathered so far, as the one entry's fan when it holds only one.
void DrawRun()
{
    if (Run.entries == 0)
    {
        return;
    }
    const SortedPoly& first = *Run.first;
    SetTexturePage(BoundPage(first.texturePage));
    SetFogEnable(first.fog);
    SetSemiBlend(first.semiMode);
    bool colour = first.vertexFormat == DRAW_VERTEX_COLOUR;
    if (colour)
    {
        SendRenderState(DRAW_RS_ALPHA_TEST, 0);
    }
    // A lone entry is drawn from its own corners with its own flags; the copy in the run serves
    // only when entries are joined.
    if (Run.entries == 1)
    {
        const void* corners = colour ? static_cast<const void*>(first.colourVertices)
                                     : static_cast<const void*>(first.vertices);
        DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, first.vertexFormat, corners, first.vertexCount,
                      static_cast<uint32_t>(first.flags));
    }
    else
    {
        const void* corners = colour ? static_cast<const void*>(Run.colourVertices)
                                     : static_cast<const void*>(Run.vertices);
        DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, first.vertexFormat, corners, Run.vertexCount,
                             Run.indices, Run.indexCount, Run.flags);
    }
    if (colour)
    {
        SendRenderState(DRAW_RS_ALPHA_TEST, 1);
    }
    Run.entries = 0;
}

void AddToRun(const SortedPoly& entry)
{
    // A change of state draws the gathered run first, which keeps the far-to-near order across
    // runs.
    if (Run.entries > 0 && !SameRun(*Run.first, entry))
    {
        DrawRun();
    }
    if (Run.entries == 0)
    {
        Run.first = &entry;
        Run.vertexCount = 0;
        Run.indexCount = 0;
        // All bits set, so the first entry's flags come through the AND below unchanged.
        Run.flags = ~0u;
    }
    ++Run.entries;
    // A clipped entry makes the whole run clipped.
    Run.flags &= static_cast<uint32_t>(entry.flags);
    int n = Run.vertexCount;
    for (int i = 0; i < entry.vertexCount; ++i)
    {
        if (entry.vertexFormat == DRAW_VERTEX_COLOUR)
        {
            Run.colourVertices[n + i] = entry.colourVertices[i];
        }
        else
        {
            Run.vertices[n + i] = entry.vertices[i];
        }
    }
    // Turns the fan into separate triangles: a quad starting at n gives n, n+1, n+2 and n, n+2,
    // n+3.
    for (int i = 1; i + 1 < entry.vertexCount; ++i)
    {
        uint16_t* index = Run.indices + Run.indexCount;
        index[0] = static_cast<uint16_t>(n);
        index[1] = static_cast<uint16_t>(n + i);
        index[2] = static_cast<uint16_t>(n + i + 1);
        Run.indexCount += 3;
    }
    Run.vertexCount += entry.vertexCount;
}

// from + (to - from) x k / 256 for each of the four bytes.
uint32_t InterpolateColour(uint32_t from, uint32_t to, int k)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        int a = static_cast<int>((from >> shift) & 0xFF);
        int b = static_cast<int>((to >> shift) & 0xFF);
        // Halfway from 0 to 255 is 255 * 128 >> 8 = 127, while k = 256 gives the target exactly.
        // Each byte is masked so that it can't spill into its neighbour.
        out |= (static_cast<uint32_t>(a + (((b - a) * k) >> 8)) & 0xFF) << shift;
    }
    return out;
}

// Only the depth part of the view transform, enough to clip by before projecting.
float ViewDepth(const Vector& p)
{
    return p.x * ViewMatrix.right.z + p.y * ViewMatrix.up.z + p.z * ViewMatrix.look.z +
           ViewPosition.z;
}
} // namespace

TLVertex* ReservePolyBucket(PolyBucket* bucket, int page, int clipped, int corners)
{
    // The test comes before the addition, so the arrays need room for one more quad past the
    // threshold. The early draw uses the current fog state, which the caller must have set to suit
    // this bucket.
    if (bucket->vertexCount > POLY_BUCKET_EARLY_DRAW)
    {
        SetTexturePage(page);
        DrawTextureBucket(bucket, clipped);
    }
    return bucket->vertices + AddCorners(bucket, corners);
}

TLColourVertex* ReserveColourPolyBucket(ColourPolyBucket* bucket, int clipped, int corners)
{
    if (bucket->vertexCount > POLY_BUCKET_EARLY_DRAW)
    {
        SetTexturePage(TEXTURE_PAGE_NONE);
        DrawColourBucket(bucket, clipped);
    }
    return bucket->vertices + AddCorners(bucket, corners);
}

TLVertex* ReserveEnvPolyBucket(EnvPolyBucket* bucket, int corners)
{
    // Not drawn early like the others: the layer needs the additive state that FlushEnvBuckets
    // sets, and the polygon beneath may still be waiting in its bucket. The caller must check for
    // null.
    if (bucket->vertexCount > ENV_BUCKET_LIMIT)
    {
        return nullptr;
    }
    return bucket->vertices + AddCorners(bucket, corners);
}

// Returns null when the list is full or the corner count is not 3 or 4, without using up an entry.
// The caller fills the vertex array that vertexFormat names and may change depthBias until the
// list is drawn.
SortedPoly* AllocSortedPoly(int flags, int corners, int page, int fog, int semiMode)
{
    if (SortedPolyList.count >= SORTED_POLY_COUNT || (corners != 3 && corners != 4))
    {
        return nullptr;
    }
    SortedPoly* entry = &SortedPolyList.entries[SortedPolyList.count++];
    entry->flags = flags;
    entry->vertexCount = corners;
    entry->texturePage = page;
    entry->fog = fog;
    entry->semiMode = semiMode;
    entry->depthBias = 0.0f;
    entry->vertexFormat =
        BoundPage(page) == TEXTURE_PAGE_NONE ? DRAW_VERTEX_COLOUR : DRAW_VERTEX_TEXTURED;
    entry->next = nullptr;
    return entry;
}

void InitPolyBuckets()
{
    for (auto& variant : TexPolyBuckets)
    {
        for (PolyBucket& bucket : variant)
        {
            EmptyBucket(&bucket);
        }
    }
    for (ColourPolyBucket& bucket : ColourPolyBuckets)
    {
        EmptyBucket(&bucket);
    }
    for (EnvPolyBucket& bucket : EnvPolyBuckets)
    {
        EmptyBucket(&bucket);
    }
}

// Nothing to release, since InitPolyBuckets only zeroes counts.
void FreePolyBuckets() {}

void DrawTextureBucket(PolyBucket* bucket, int clipped)
{
    DrawBucket(bucket, DRAW_VERTEX_TEXTURED, clipped);
}

void DrawColourBucket(ColourPolyBucket* bucket, int clipped)
{
    // Returns before the guard so that an empty bucket does not switch the alpha test off and on.
    if (bucket->vertexCount == 0)
    {
        return;
    }
    AlphaTestOff untextured;
    DrawBucket(bucket, DRAW_VERTEX_COLOUR, clipped);
}

void DrawEnvBucket(EnvPolyBucket* bucket, int clipped)
{
    DrawBucket(bucket, DRAW_VERTEX_TEXTURED, clipped);
}

void FlushPolyBuckets()
{
    for (int v = 0; v < BUCKET_VARIANTS; ++v)
    {
        ColourPolyBucket* bucket = &ColourPolyBuckets[v];
        if (bucket->vertexCount > 0)
        {
            SetFogEnable(v & 1);
            SetTexturePage(TEXTURE_PAGE_NONE);
            DrawColourBucket(bucket, v >> 1);
        }
    }
    // Goes page by page with the variants inside, so the texture changes at most once a page.
    // Variant 3, for example, is drawn fogged and clipped.
    for (int page = 0; page < TEXTURE_PAGE_COUNT; ++page)
    {
        for (int v = 0; v < BUCKET_VARIANTS; ++v)
        {
            PolyBucket* bucket = &TexPolyBuckets[v][page];
            if (bucket->vertexCount > 0)
            {
                SetFogEnable(v & 1);
                SetTexturePage(page);
                DrawTextureBucket(bucket, v >> 1);
            }
        }
    }
    SetFogEnable(0);
}

void FlushEnvBuckets()
{
    // Env layers lie at the same depth as the polygons already drawn, so they are added to the
    // picture without writing depth. Call this after FlushPolyBuckets, or there is nothing beneath
    // them to brighten.
    SetZWrite(0);
    SetAlphaMode(ALPHA_MODE_BLEND);
    SetBlendMode(DRAW_BLEND_ONE, DRAW_BLEND_ONE);
    const int pages[2] = {ENV_STILL_PAGE, ENV_ROLL_PAGE};
    for (int set = 0; set < 2; ++set)
    {
        for (int v = 0; v < BUCKET_VARIANTS; ++v)
        {
            EnvPolyBucket* bucket = &EnvPolyBuckets[set * BUCKET_VARIANTS + v];
            if (bucket->vertexCount > 0)
            {
                SetTexturePage(pages[set]);
                SetFogEnable(v & 1);
                DrawEnvBucket(bucket, v >> 1);
            }
        }
    }
    SetFogEnable(0);
    SetAlphaMode(ALPHA_MODE_OFF);
    SetZWrite(1);
}

void ResetSemiPolys()
{
    SemiPolyList.count = 0;
}

// The caller fills world positions, colours and coordinates; projection waits until the flush.
// Null means the list is full.
SemiPoly* AllocSemiPoly()
{
    if (SemiPolyList.count >= SEMI_POLY_COUNT)
    {
        return nullptr;
    }
    return &SemiPolyList.entries[SemiPolyList.count++];
}

// The count is left as it was, so ResetSemiPolys has to run before the next batch or these
// polygons are submitted again.
void FlushSemiPolys()
{
    if (SemiPolyList.count == 0)
    {
        return;
    }
    ProjectionConstants k = CurrentProjectionConstants();
    for (int i = 0; i < SemiPolyList.count; ++i)
    {
        SemiPoly& semi = SemiPolyList.entries[i];
        // Game code fills these; a count the vertex arrays cannot hold is not drawn.
        if (semi.vertexCount != 3 && semi.vertexCount != 4)
        {
            continue;
        }
        // Drawn at once, outside the depth order, with whatever blend state is in force at the
        // time.
        if (semi.semiMode == SEMI_NOW)
        {
            for (int c = 0; c < semi.vertexCount; ++c)
            {
                Project(k, semi.positions[c], &semi.vertices[c]);
            }
            SetTexturePage(static_cast<int16_t>(semi.texturePage & 0xFFFF));
            SetFogEnable(semi.fog);
            DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, semi.vertices,
                          semi.vertexCount, POLY_FLAGS_CLIPPED);
            continue;
        }
        // If the sorted list has no room the polygon is dropped and the loop goes on, as SEMI_NOW
        // entries further along can still be drawn.
        SortedPoly* entry = AllocSortedPoly(POLY_FLAGS_CLIPPED, semi.vertexCount, semi.texturePage,
                                            semi.fog, semi.semiMode);
        if (!entry)
        {
            continue;
        }
        for (int c = 0; c < semi.vertexCount; ++c)
        {
            const TLVertex& from = semi.vertices[c];
            if (entry->vertexFormat == DRAW_VERTEX_COLOUR)
            {
                TLColourVertex& v = entry->colourVertices[c];
                Project(k, semi.positions[c], &v);
                v.diffuse = from.diffuse;
                v.specular = from.specular;
                continue;
            }
            TLVertex& v = entry->vertices[c];
            Project(k, semi.positions[c], &v);
            v.diffuse = from.diffuse;
            v.specular = from.specular;
            v.u = from.u;
            v.v = from.v;
        }
    }
    SetFogEnable(0);
}

void ResetSortedPolys()
{
    SortedPolyList.count = 0;
}

// Sorts by dropping entries into depth slots, so the cost is one pass over the list and one over
// the slots. It returns with depth writes off and the last run's blend in force.
void DrawSortedPolys()
{
    if (SortedPolyList.count == 0)
    {
        return;
    }
    SetAlphaMode(ALPHA_MODE_BLEND);
    SetZWrite(0);
    for (SortedPoly*& head : SortedPolyBuckets)
    {
        head = nullptr;
    }
    for (int i = 0; i < SortedPolyList.count; ++i)
    {
        SortedPoly& entry = SortedPolyList.entries[i];
        int slot = DepthSlot(entry);
        if (slot >= 0)
        {
            // Entries are pushed at the head, so within a slot the one added last is drawn first.
            entry.next = SortedPolyBuckets[slot];
            SortedPolyBuckets[slot] = &entry;
        }
    }
    Run.entries = 0;
    // Slot 0 is the farthest, so walking upwards draws far polygons before near ones, as blending
    // needs.
    for (SortedPoly* head : SortedPolyBuckets)
    {
        for (SortedPoly* entry = head; entry; entry = entry->next)
        {
            AddToRun(*entry);
        }
    }
    DrawRun();
    SetFogEnable(0);
}

// Cuts a world-space polygon by depth, blending colours at the cuts, and draws it as a fan. The
// page, fog and blend are not set here, so they are the caller's to choose.
void DrawClippedColourPoly(const Vector* points, const uint32_t* colours, int count)
{
    if (!points || !colours || count < 1 || count > CLIPPED_COLOUR_POLY_MAX)
    {
        return;
    }
    float depth[CLIPPED_COLOUR_POLY_MAX];
    for (int i = 0; i < count; ++i)
    {
        depth[i] = ViewDepth(points[i]);
    }
    Vector kept[COLOUR_VERTS_COUNT];
    uint32_t keptColour[COLOUR_VERTS_COUNT];
    int n = 0;
    // Only a polygon that is not convex can make more points than the scratch vertices hold.
    auto keep = [&](const Vector& p, uint32_t c)
    {
        if (n < COLOUR_VERTS_COUNT)
        {
            kept[n] = p;
            keptColour[n] = c;
            ++n;
        }
    };
    auto crossing = [&](int from, int to, float t)
    {
        int k = static_cast<int>(std::nearbyint(t * 256.0f));
        Vector p =
            AddVectors(points[from], ScaleVector(SubtractVectors(points[to], points[from]), t));
        keep(p, InterpolateColour(colours[from], colours[to], k));
    };
    const float nearDistance = RenderSettings.NearClip;
    for (int i = 0; i < count; ++i)
    {
        int j = (i + 1) % count;
        if (depth[i] >= 0.0f)
        {
            keep(points[i], colours[i]);
            if (depth[j] < 0.0f)
            {
                // Depths of 30 and -10 give t = 30 / 40 = 0.75, so the new corner lies three
                // quarters of the way to j and its colour uses k = 192.
                crossing(i, j, depth[i] / (depth[i] - depth[j]));
            }
        }
        else if (depth[j] >= nearDistance)
        {
            // The edge is walked from j, the end in front, so t is again measured from the visible
            // corner.
            crossing(j, i, depth[j] / (depth[j] - depth[i]));
        }
    }
    // Fewer than three points cover nothing.
    if (n < 3)
    {
        return;
    }
    ProjectionConstants k = CurrentProjectionConstants();
    for (int i = 0; i < n; ++i)
    {
        // ColourVerts is shared scratch space and is overwritten by each call; it is drawn at once
        // below. Sides of the screen are not cut here, hence the clipped flags.
        Project(k, kept[i], &ColourVerts[i]);
        ColourVerts[i].diffuse = keptColour[i];
    }
    AlphaTestOff untextured;
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_COLOUR, ColourVerts, n, POLY_FLAGS_CLIPPED);
}
