// Polygon buckets and the depth-sorted translucent list. Opaque screen polygons go into a bucket
// chosen by texture page, fog and clipping, and each bucket is drawn with one indexed call;
// translucent ones go into one list drawn back to front after them. World-space translucent
// polygons made by game code wait in a small list and are projected for every camera.
#pragma once
#include "maths/vector.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/texture_pages.h"

#include <cstdint>

constexpr int POLY_BUCKET_VERTICES = 200;
constexpr int POLY_BUCKET_INDICES = 400;
// A bucket holding more vertices than this is drawn before the next polygon goes in.
constexpr int POLY_BUCKET_EARLY_DRAW = 195;
constexpr int ENV_BUCKET_VERTICES = 4000;
constexpr int ENV_BUCKET_INDICES = 8000;
// An environment bucket holding more vertices than this takes no more polygons.
constexpr int ENV_BUCKET_LIMIT = 3996;
constexpr int SORTED_POLY_COUNT = 14000;
constexpr int SORTED_POLY_DEPTHS = 10000;
constexpr int SEMI_POLY_COUNT = 1280;
constexpr int CLIPPED_COLOUR_POLY_MAX = 7;

// The four buckets of a page: index fog + 2 x clipped.
constexpr int BUCKET_VARIANTS = 4;
inline int BucketVariant(int fog, int clipped)
{
    return (fog ? 1 : 0) + (clipped ? 2 : 0);
}

// Clipped polygons are left to the device's clipping; unclipped ones lie wholly on screen.
constexpr uint32_t POLY_FLAGS_CLIPPED = DRAW_FLAG_NO_EXTENTS;
constexpr uint32_t POLY_FLAGS_UNCLIPPED = DRAW_FLAG_NO_EXTENTS | DRAW_FLAG_NO_CLIP;

struct PolyBucket
{
    uint16_t indices[POLY_BUCKET_INDICES];
    int32_t indexCount;
    int32_t vertexCount;
    TLVertex vertices[POLY_BUCKET_VERTICES];
};

struct ColourPolyBucket
{
    uint16_t indices[POLY_BUCKET_INDICES];
    int32_t indexCount;
    int32_t vertexCount;
    TLColourVertex vertices[POLY_BUCKET_VERTICES];
};

struct EnvPolyBucket
{
    uint16_t indices[ENV_BUCKET_INDICES];
    int32_t indexCount;
    int32_t vertexCount;
    TLVertex vertices[ENV_BUCKET_VERTICES];
};

extern PolyBucket TexPolyBuckets[BUCKET_VARIANTS][TEXTURE_PAGE_COUNT];
extern ColourPolyBucket ColourPolyBuckets[BUCKET_VARIANTS];
// The four variants of the still environment page, then the four of the rolling one.
extern EnvPolyBucket EnvPolyBuckets[2 * BUCKET_VARIANTS];

// How a translucent polygon is blended.
enum SemiMode
{
    SEMI_NOW = -1, // drawn at once with the states in force (queued world polygons only)
    SEMI_ALPHA = 0,
    SEMI_ADD = 1,
    SEMI_SUB = 2, // and any other value
};

struct SortedPoly
{
    int32_t flags; // POLY_FLAGS_CLIPPED or POLY_FLAGS_UNCLIPPED
    int32_t vertexCount;
    int32_t texturePage; // -1: untextured
    int32_t fog;
    int32_t semiMode;
    float depthBias; // world units added to the average depth before sorting
    // DRAW_VERTEX_COLOUR for page -1, whose corners are colourVertices; else vertices.
    int32_t vertexFormat;
    SortedPoly* next;
    union
    {
        TLVertex vertices[4];
        TLColourVertex colourVertices[4];
    };
};

struct SortedPolyListRecord
{
    SortedPoly entries[SORTED_POLY_COUNT];
    int32_t count;
};

extern SortedPolyListRecord SortedPolyList;
// Heads of the depth slots; slot 0 is the farthest.
extern SortedPoly* SortedPolyBuckets[SORTED_POLY_DEPTHS];

struct SemiPoly
{
    int32_t vertexCount;
    int32_t texturePage;
    int32_t fog;
    int32_t semiMode;
    Vector positions[4];
    // The caller fills diffuse, specular, u and v; every camera pass writes x, y, z and rhw.
    TLVertex vertices[4];
};

struct SemiPolyListRecord
{
    SemiPoly entries[SEMI_POLY_COUNT];
    int32_t count;
};

extern SemiPolyListRecord SemiPolyList;

// Where to write the corners (3 or 4) of a polygon of the bucket's page. A bucket already
// holding more than 195 vertices is drawn first, with the fog state in force.
TLVertex* ReservePolyBucket(PolyBucket* bucket, int page, int clipped, int corners);
TLColourVertex* ReserveColourPolyBucket(ColourPolyBucket* bucket, int clipped, int corners);
// None once the bucket holds more than 3996 vertices: the polygon gets no environment layer.
TLVertex* ReserveEnvPolyBucket(EnvPolyBucket* bucket, int corners);
// The next entry of the sorted list for a polygon of 3 or 4 corners, its depth bias 0; none
// when the list is full (the polygon is not drawn). The caller writes colourVertices for page
// -1 and vertices for any other page.
SortedPoly* AllocSortedPoly(int flags, int corners, int page, int fog, int semiMode);

void InitPolyBuckets();
void FreePolyBuckets();
// Draw one bucket now and empty it; the texture bucket's page is bound by the caller.
void DrawTextureBucket(PolyBucket* bucket, int clipped);
void DrawColourBucket(ColourPolyBucket* bucket, int clipped);
void DrawEnvBucket(EnvPolyBucket* bucket, int clipped);
// Colour buckets, then every page's buckets, each group by fog and clipping.
void FlushPolyBuckets();
void FlushEnvBuckets();

void ResetSemiPolys();
SemiPoly* AllocSemiPoly();
// Projects every queued world polygon for the current view: SEMI_NOW ones are drawn, the others
// join the sorted list.
void FlushSemiPolys();

void ResetSortedPolys();
// Sorts the list into its depth slots and draws it back to front; entries in one slot are
// drawn last-queued first, and neighbours in that order that share page, fog, blend and vertex
// format go to the device as one draw. The list stays filled until the next reset.
void DrawSortedPolys();

// An untextured world-space polygon of up to 7 corners, clipped against the camera plane.
void DrawClippedColourPoly(const Vector* points, const uint32_t* colours, int count);
