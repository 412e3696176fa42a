/*
 * Projects a textured quad vertically onto the collision polygons below it and draws the pieces.
 * For each up-facing polygon of one grid cell, the four corners are dropped onto its plane, the
 * result is clipped against the polygon's edge planes, and what remains is shaded by depth and
 * submitted. The vertices live in a file-level pool and two index lists that are restarted for
 * every polygon, so the code handles one decal at a time and is not reentrant. Y runs down
 * throughout, so a smaller y is higher.
 */
#include "render/decals.h"

#include "maths/plane.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "render/poly_buckets.h"
#include "render/render_states.h"
#include "render/screen_projection.h"

#include <cmath>

namespace
{
// Only polygons facing at least this much upwards (y down) take a decal.
constexpr float DECAL_MIN_UP = -0.1f;
// How far above its corner the second point of each vertical drop line is placed.
constexpr float DECAL_RAISE = 256.0f;
// Corners farther above a polygon than this look for a nearer surface first.
constexpr float DECAL_NEAR_SURFACE = 64.0f;
// Applied to queued pieces only; a piece drawn at once goes out without it.
constexpr float DECAL_DEPTH_BIAS = -256.0f;
constexpr uint32_t DECAL_NO_FOG = 0xFF000000u;

// The working storage, reused for every polygon.
DecalVertex Pool[DECAL_VERTEX_POOL];
// Entries 0 to 3 are the dropped corners of the current polygon; crossings made by clipping follow
// them.
int PoolCount;
// Clipping reads one list and writes the other, and the two swap roles after each edge.
int IndexLists[2][DECAL_MAX_PIECE_VERTICES];

float Height(const Plane* plane, const Vector* p)
{
    // The sign is turned round: a point above an up-facing polygon has a negative height, and the
    // farther above it is, the lower the value.
    return -PlaneDistance(plane, p);
}

bool FacesUp(const CollisionPoly* poly)
{
    return poly->FacePlane.b <= DECAL_MIN_UP;
}

bool OverlapsXZ(const CollisionPoly* poly, const float box[6])
{
    // Bounds hold min and max pairs for x, y and z in that order, so entries 2 and 3, the y range,
    // are left to the callers. Boxes that merely touch count as overlapping.
    const float* b = poly->Bounds;
    return b[0] <= box[1] && b[1] >= box[0] && b[4] <= box[5] && b[5] >= box[4];
}

// Drops a corner along y onto the plane: the crossing between its raised copy and itself.
Vector DropOnto(const Plane* plane, const Vector* raised, const Vector* corner, float height)
{
    Vector out;
    FindPlaneCrossing(raised, Height(plane, raised), corner, height, &out);
    return out;
}

float EdgeDistance(const Plane* edge, const DecalVertex* v)
{
    // Zero or less is inside the polygon, positive is outside.
    return edge->a * v->x + edge->b * v->y + edge->c * v->z + edge->d;
}

// A new pool vertex between a and b; -1 when the pool is used up.
int AddCrossing(int a, int b, float t)
{
    if (PoolCount >= DECAL_VERTEX_POOL)
    {
        return -1;
    }
    LerpDecalVertex(&Pool[a], &Pool[b], t, &Pool[PoolCount]);
    return PoolCount++;
}

// Clips the list against one edge plane into out. Returns the new count, or -1 when the piece
// would outgrow its lists (a polygon or quad that is not convex): the polygon is then skipped.
int ClipAgainstEdge(const Plane* edge, const int* in, int count, int* out)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        int v = in[i], w = in[(i + 1) % count];
        float s = EdgeDistance(edge, &Pool[v]);
        float sw = EdgeDistance(edge, &Pool[w]);
        int emit[2] = {-1, -1};
        int emitCount = 0;
        if (s > 0.0f)
        {
            if (sw <= 0.0f)
            {
                // With s = 3 and sw = -1 the crossing lies at t = 0.75 from v to w, where the
                // distance reaches zero. The signs differ here, so the divisor is positive.
                emit[emitCount++] = AddCrossing(v, w, s / (s - sw));
            }
        }
        else
        {
            emit[emitCount++] = v;
            if (sw > 0.0f)
            {
                // Also measured from the outside vertex, here w. If v lies exactly on the edge, t
                // is 1 and the crossing repeats v's position, so a piece may hold coincident
                // vertices.
                emit[emitCount++] = AddCrossing(w, v, sw / (sw - s));
            }
        }
        for (int e = 0; e < emitCount; ++e)
        {
            // A failed AddCrossing and a full output list end the same way. The -1 also stops the
            // caller's edge loop, and its test for two or fewer vertices then skips the polygon.
            if (emit[e] < 0 || n >= DECAL_MAX_PIECE_VERTICES)
            {
                return -1;
            }
            out[n++] = emit[e];
        }
    }
    return n;
}

// 1 when every corner, far above this polygon, lies over a nearer up-facing polygon of the cell.
bool CoveredByNearerSurface(const GridCell* cell, const CollisionPoly* poly, const Vector p[4],
                            const Vector q[4], const float d[4], const float box[6])
{
    bool covered[4] = {false, false, false, false};
    int coveredCount = 0;
    for (int i = 0; i < cell->PolyCount && coveredCount < 4; ++i)
    {
        const CollisionPoly* other = GetCellPoly(cell->Entries[i]);
        // Passes over surfaces that lie wholly above the quad's highest corner or wholly below the
        // lowest point of this polygon.
        if (!other || other == poly || !FacesUp(other) || !OverlapsXZ(other, box) ||
            other->Bounds[3] < box[2] || other->Bounds[2] > poly->Bounds[3])
        {
            continue;
        }
        for (int c = 0; c < 4; ++c)
        {
            float h = Height(&other->FacePlane, &p[c]);
            // A greater height means a surface closer under the corner: -80 beats -200. A corner
            // that is already covered is not counted twice.
            if (covered[c] || !(h > d[c]))
            {
                continue;
            }
            Vector onOther = DropOnto(&other->FacePlane, &q[c], &p[c], h);
            if (PointInPoly(&onOther, other))
            {
                covered[c] = true;
                ++coveredCount;
            }
        }
    }
    return coveredCount == 4;
}

uint32_t ShadeColour(uint32_t colour, int shade)
{
    uint32_t out = 0;
    for (int byte = 0; byte < 4; ++byte)
    {
        uint32_t c = (colour >> (8 * byte)) & 0xFF;
        // Alpha is scaled along with the colours. At shade 50 a byte of 255 becomes 256 * 50 / 100
        // = 128. A shade of 100 would turn 255 into 256 and spill into the next byte, so the
        // caller uses the colour unchanged in that case.
        out |= (((c + 1) * static_cast<uint32_t>(shade)) / 100) << (8 * byte);
    }
    return out;
}

void ExtendBounds(float* bounds, const DecalVertex* v)
{
    Vector p = {v->x, v->y, v->z};
    AddPointToBounds(bounds, &p);
}

void Submit(const TLVertex* piece, int count, int semiMode, int page)
{
    if (semiMode == SEMI_NOW)
    {
        for (int i = 0; i < count; ++i)
        {
            QuadVerts[i] = piece[i];
        }
        SetTexturePage(page);
        DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, QuadVerts, count,
                      DRAW_FLAG_NO_EXTENTS);
        return;
    }
    // Splits the fan into triangles around vertex 0: five vertices give (0, 1, 2), (0, 2, 3) and
    // (0, 3, 4).
    for (int k = 0; k + 2 < count; ++k)
    {
        SortedPoly* e = AllocSortedPoly(POLY_FLAGS_CLIPPED, 3, page, 0, semiMode);
        if (!e)
        {
            // With no entry to be had, the remaining triangles of this piece are dropped.
            return;
        }
        e->depthBias = DECAL_DEPTH_BIAS;
        e->vertices[0] = piece[0];
        e->vertices[1] = piece[k + 1];
        e->vertices[2] = piece[k + 2];
    }
}
} // namespace

void LerpDecalVertex(const DecalVertex* a, const DecalVertex* b, float t, DecalVertex* out)
{
    out->x = a->x + (b->x - a->x) * t;
    out->y = a->y + (b->y - a->y) * t;
    out->z = a->z + (b->z - a->z) * t;
    out->u = a->u + (b->u - a->u) * t;
    out->v = a->v + (b->v - a->v) * t;
}

void DrawProjectedDecal(const Vector p[4], float u, float v, float du, float dv, uint32_t colour,
                        float lift, float heightLimit, int semiMode, int page, float* bounds)
{
    const float cornerU[4] = {u, u + du, u + du, u};
    const float cornerV[4] = {v, v, v + dv, v + dv};
    float averageY = 0.0f;
    float box[6];
    SetEmptyBounds(box);
    Vector q[4];
    for (int i = 0; i < 4; ++i)
    {
        averageY += p[i].y / 4.0f;
        AddPointToBounds(box, &p[i]);
        q[i] = {p[i].x, p[i].y - DECAL_RAISE, p[i].z};
    }
    const float highest = box[2];
    // Polygons whose top lies below this y are skipped: with the highest corner at y 100 and a
    // limit of 50, those starting below y 150.
    const float lowestTop = heightLimit == 0.0f ? 1000000.0f : highest + heightLimit;
    if (bounds)
    {
        // Emptied before the first early return, so the caller gets a valid empty box even when
        // nothing is drawn.
        SetEmptyBounds(bounds);
    }
    // The middle of the diagonal picks the single cell searched; polygons listed only in
    // neighbouring cells receive nothing.
    Vector centre = ScaleVector(AddVectors(p[0], p[2]), 0.5f);
    const GridCell* cell = GetGridCell(&centre);
    if (!cell)
    {
        return;
    }
    for (int e = 0; e < cell->PolyCount; ++e)
    {
        const CollisionPoly* poly = GetCellPoly(cell->Entries[e]);
        if (!poly || !FacesUp(poly) || !OverlapsXZ(poly, box) || poly->Bounds[3] < highest ||
            poly->Bounds[2] > lowestTop)
        {
            continue;
        }
        float d[4];
        bool anyAbove = false, allFarAbove = true;
        for (int i = 0; i < 4; ++i)
        {
            d[i] = Height(&poly->FacePlane, &p[i]);
            anyAbove = anyAbove || d[i] < 0.0f;
            allFarAbove = allFarAbove && d[i] < -DECAL_NEAR_SURFACE;
        }
        // At least one corner must be above the plane; a quad wholly on or under the surface
        // leaves no mark on it.
        if (!anyAbove)
        {
            continue;
        }
        PoolCount = 4;
        for (int i = 0; i < 4; ++i)
        {
            // The drop is vertical, so each corner keeps its x, z and texture coordinates and the
            // image is not stretched as seen from above.
            Vector dropped = DropOnto(&poly->FacePlane, &q[i], &p[i], d[i]);
            Pool[i] = {dropped.x, dropped.y, dropped.z, cornerU[i], cornerV[i]};
            IndexLists[0][i] = i;
        }
        if (allFarAbove && CoveredByNearerSurface(cell, poly, p, q, d, box))
        {
            continue;
        }
        int edges = poly->Flags & COLLISION_POLY_QUAD ? 4 : 3;
        int count = 4, list = 0;
        for (int k = 0; k < edges && count > 0; ++k)
        {
            count = ClipAgainstEdge(&poly->EdgePlanes[k], IndexLists[list], count,
                                    IndexLists[1 - list]);
            list = 1 - list;
        }
        if (count <= 2)
        {
            continue;
        }
        const int* piece = IndexLists[list];
        bool tooHigh = false;
        for (int i = 0; i < count; ++i)
        {
            // A steep plane can carry the dropped piece well above the quad itself; one vertex
            // more than 64 above the highest corner rejects the whole piece.
            tooHigh = tooHigh || Pool[piece[i]].y < highest - DECAL_NEAR_SURFACE;
        }
        if (tooHigh)
        {
            continue;
        }
        TLVertex out[DECAL_MAX_PIECE_VERTICES];
        for (int i = 0; i < count; ++i)
        {
            const DecalVertex& dv0 = Pool[piece[i]];
            if (bounds)
            {
                ExtendBounds(bounds, &dv0);
            }
            // Y runs down, so a negative lift raises the piece off the surface.
            Vector at = {dv0.x, dv0.y + lift, dv0.z};
            ProjectedPoint s;
            ProjectWorldPoint(&at, &s);
            // Loses one percent for every 5 units below the average corner height: 200 below gives
            // 60, and from 500 on it is 0. Points above the average are held at 100.
            int shade = static_cast<int>(std::nearbyint((averageY - at.y) * 0.2f + 100.0f));
            shade = shade < 0 ? 0 : (shade > 100 ? 100 : shade);
            out[i] = {s.x, s.y, s.z, s.rhw, shade == 100 ? colour : ShadeColour(colour, shade),
                      DECAL_NO_FOG, dv0.u, dv0.v};
        }
        Submit(out, count, semiMode, page);
    }
}
