/*
 * Tests spheres, points and line segments against the world's polygons and against convex hulls,
 * and reports contacts, fractions and planes. Nearly everything rests on signed plane distances:
 * face and edge planes point outwards, so a positive distance is outside, a negative one inside,
 * and COLLISION_SKIN is the slack allowed in front. Sphere tests against polygons share
 * MeetSpherePoly, hull line tests build on PointInHull, and world line tests walk the collision
 * grid with WalkGrid and finish with PointInPoly. Outputs are written through pointers, so callers
 * should look at the return value before using them.
 */
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "physics/contacts.h"
#include "physics/rigid_body.h"

#include <cmath>

namespace
{
Vector NormalOf(const Plane* p)
{
    return {p->a, p->b, p->c};
}

// Loops over EdgePlanes must stop at this count, as a triangle uses only the first three.
int EdgeCount(const CollisionPoly* poly)
{
    return poly->Flags & COLLISION_POLY_QUAD ? 4 : 3;
}

// Bounds are ordered min x, max x, min y, max y, min z, max z, and the faces count as inside.
bool InsideBounds(const float b[6], const Vector* p)
{
    return p->x >= b[0] && p->x <= b[1] && p->y >= b[2] && p->y <= b[3] && p->z >= b[4] &&
           p->z <= b[5];
}

// Walks the grid cells the segment a-b passes, in order, calling visit(cell) until it returns
// false, the end cell is done or the walk leaves the grid. The walk takes at most one step per
// cell line crossed, so it always ends.
template <typename Visit>
void WalkGrid(const Vector* a, const Vector* b, Visit visit)
{
    if (!CollisionGrid.Cells)
    {
        return;
    }
    // Zero columns and rows stand for a grid of one cell, which has no lines to cross, so the
    // segment's place is not checked.
    if (CollisionGrid.Columns == 0.0f && CollisionGrid.Rows == 0.0f)
    {
        visit(&CollisionGrid.Cells[0]);
        return;
    }
    int columns = static_cast<int>(CollisionGrid.Columns + 0.5f);
    int rows = static_cast<int>(CollisionGrid.Rows + 0.5f);
    float size = CollisionGrid.CellSize;
    Vector dir = SubtractVectors(*b, *a);
    int column, row;
    GetGridCellCoords(a, &column, &row);
    int end = GetGridCellIndex(b);
    for (int steps = 0; steps < columns + rows + 2; ++steps)
    {
        if (column < 0 || column >= columns || row < 0 || row >= rows)
        {
            return;
        }
        int index = column + columns * row;
        if (!visit(&CollisionGrid.Cells[index]) || index == end)
        {
            return;
        }
        // The side of the cell the segment is heading for, with the normal pointing back into the
        // cell. With size 100, origin 0 and column 2, a move towards +x gets the plane 300 - x: 50
        // at x = 250 and 0 at the line.
        Plane xPlane = dir.x < 0.0f
                           ? Plane{1.0f, 0.0f, 0.0f, -(column * size + CollisionGrid.XOrigin)}
                           : Plane{-1.0f, 0.0f, 0.0f, (column + 1) * size + CollisionGrid.XOrigin};
        Plane zPlane = dir.z < 0.0f
                           ? Plane{0.0f, 0.0f, 1.0f, -(row * size + CollisionGrid.ZOrigin)}
                           : Plane{0.0f, 0.0f, -1.0f, (row + 1) * size + CollisionGrid.ZOrigin};
        float tx, tz, unused;
        bool crossX = LineCrossesPlane(a, b, &xPlane, &tx, &unused) && tx < 2.0f;
        bool crossZ = LineCrossesPlane(a, b, &zPlane, &tz, &unused) && tz < 2.0f;
        if (!crossX && !crossZ)
        {
            return;
        }
        // The nearer line decides the step. On a tie, as through a cell corner, the column moves
        // first and the row follows on a later step, so the walk only ever moves to a cell sharing
        // a side.
        if (crossX && (!crossZ || tx <= tz))
        {
            column += dir.x < 0.0f ? -1 : 1;
        }
        else
        {
            row += dir.z < 0.0f ? -1 : 1;
        }
    }
}
} // namespace

namespace
{
enum SphereMeeting
{
    SPHERE_MISSES,
    SPHERE_ON_FACE,
    SPHERE_ON_EDGE,
};

// What the sphere at its end point meets of a polygon whose plane it reaches, whatever the start
// of its sweep: nothing, the face, or one edge (v from the centre to the edge, its length and the
// point there).
struct SphereEdgeMeeting
{
    int Edge;
    Vector V;
    float Length;
    Vector WorldPoint;
};

// The caller supplies d1, the centre's distance from the face plane, and has already rejected
// spheres too far in front. The struct m is filled only for SPHERE_ON_EDGE.
SphereMeeting MeetSpherePoly(const Vector* centre, float radius, float d1, const CollisionPoly* poly,
                             SphereEdgeMeeting* m)
{
    int edges = EdgeCount(poly);
    int outside = 0, edge = -1;
    float edgeDistance = 0.0f;
    for (int k = 0; k < edges && outside < 2; ++k)
    {
        float e = PlaneDistance(&poly->EdgePlanes[k], centre);
        // A centre exactly over an edge counts as outside it, so it is handled as an edge contact.
        // Two such edges settle the matter as a miss, which is why the loop stops there.
        if (e >= 0.0f)
        {
            ++outside;
            edge = k;
            edgeDistance = e;
        }
    }
    if (outside == 0)
    {
        return SPHERE_ON_FACE;
    }
    if (outside > 1)
    {
        return SPHERE_MISSES;
    }
    Vector faceNormal = NormalOf(&poly->FacePlane);
    Vector edgeNormal = NormalOf(&poly->EdgePlanes[edge]);
    // From the centre to the nearest point of the edge line.
    Vector v = SubtractVectors(ScaleVector(edgeNormal, -edgeDistance), ScaleVector(faceNormal, d1));
    // Most spheres outside one edge stand well off it: the square of the length, as the length
    // works it out, beyond that of a radius a few float steps longer rounds to a float above the
    // radius, so the root is not needed to reject them.
    const double x = v.x, y = v.y, z = v.z;
    const double far = static_cast<double>(radius) * (1.0 + 0x1p-20);
    // Squaring would lose the sign of a negative radius, so a radius of zero or less goes on to
    // the exact test below.
    if (radius > 0.0f && x * x + y * y + z * z > far * far)
    {
        return SPHERE_MISSES;
    }
    float length = VectorLength(&v);
    if (!(length <= radius))
    {
        return SPHERE_MISSES;
    }
    // The point found is on the endless line through the edge. The bounds and the other edge
    // planes then make sure it lies on the edge itself and not past one of its ends.
    Vector worldPoint = AddVectors(*centre, v);
    if (!InsideBounds(poly->Bounds, &worldPoint))
    {
        return SPHERE_MISSES;
    }
    for (int k = 0; k < edges; ++k)
    {
        if (k != edge && PlaneDistance(&poly->EdgePlanes[k], &worldPoint) > 0.0f)
        {
            return SPHERE_MISSES;
        }
    }
    *m = {edge, v, length, worldPoint};
    return SPHERE_ON_EDGE;
}
} // namespace

// Makes the tests of SphereHitsPoly that do not depend on the start of the sweep. A 1 therefore
// means SphereHitsPoly finds nothing from any start, while a 0 does not promise a hit, as the
// start can still rule it out.
int SphereMissesPoly(const Vector* centre, float radius, const CollisionPoly* poly)
{
    float d1 = PlaneDistance(&poly->FacePlane, centre);
    SphereEdgeMeeting unused;
    return d1 - radius > COLLISION_SKIN ||
           MeetSpherePoly(centre, radius, d1, poly, &unused) == SPHERE_MISSES;
}

int SphereHitsPoly(const Vector* prevCentre, const Vector* centre, float radius,
                   const CollisionPoly* poly, SphereContact* contact)
{
    float d1 = PlaneDistance(&poly->FacePlane, centre);
    if (d1 - radius > COLLISION_SKIN)
    {
        return 0;
    }
    float d0 = PlaneDistance(&poly->FacePlane, prevCentre);
    // Already deep behind at the start: it went through earlier. A floor still catches a sphere
    // whose centre is up to its diameter behind: a push-out that came up short leaves a body
    // there, and it would fall through for good.
    float reach = radius + COLLISION_SKIN;
    // Y grows downwards, so a floor's normal has a negative y. With radius 10 a wall gives up on a
    // start more than 10 plus the skin behind it, a floor at 20 plus the skin.
    if (poly->FacePlane.b < -WALL_NORMAL_Y)
    {
        reach += radius;
    }
    if (d0 < -reach)
    {
        return 0;
    }
    SphereEdgeMeeting m;
    const SphereMeeting meeting = MeetSpherePoly(centre, radius, d1, poly, &m);
    if (meeting == SPHERE_MISSES)
    {
        return 0;
    }
    Vector faceNormal = NormalOf(&poly->FacePlane);
    // When both distances are almost equal the sphere moves along the plane, and dividing by their
    // difference would give a huge or undefined time; such contacts get time 0.
    bool sweeps = std::fabs(d0 - d1) >= 0.0001f;
    if (meeting == SPHERE_ON_FACE)
    {
        // Negative when the sphere has sunk in, up to COLLISION_SKIN when it only comes close.
        contact->Depth = d1 - radius;
        // The share of the sweep at which the surface first touches the plane. From d0 = 30 to d1
        // = 5 with radius 10 it is 20 / 25 = 0.8; a start already touching comes out below 0 and
        // is clamped.
        float t = sweeps ? (d0 - radius) / (d0 - d1) : 0.0f;
        contact->Time = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        contact->ContactPlane = poly->FacePlane;
        // Relative to the sphere's centre, unlike WorldPoint.
        contact->Point = ScaleVector(faceNormal, -radius);
        contact->WorldPoint = SubtractVectors(*centre, ScaleVector(faceNormal, d1));
        return 1;
    }
    Plane plane = poly->FacePlane;
    // A centre practically on the edge gives no usable direction, so the face plane stays.
    // Otherwise the contact plane passes through the edge point and faces the centre, which pushes
    // the sphere straight off the edge.
    if (m.Length > 0.00001f)
    {
        Vector n = ScaleVector(m.V, -1.0f / m.Length);
        plane = {n.x, n.y, n.z, -DotProduct(n, m.WorldPoint)};
    }
    contact->ContactPlane = plane;
    contact->WorldPoint = m.WorldPoint;
    contact->Depth = m.Length - radius;
    contact->Time = sweeps ? d0 / (d0 - d1) : 0.0f;
    contact->Point = ScaleVector(NormalOf(&plane), -radius);
    return 1;
}

// One face with the sphere wholly in front of it separates the two. Otherwise the face with the
// largest distance wins, being the shortest way out: of -8, -2 and -5 it is -2. The outputs are
// written as the loop goes, so after a return of 0 they may hold a face that was overruled.
int SphereHitsHull(const Vector* centre, float radius, const ConvexHull* hull, Vector* point,
                   Plane* plane, float* depth)
{
    float best = -1000000.0f;
    int chosen = 0;
    for (int f = 0; f < hull->FaceCount; ++f)
    {
        const Plane* face = &hull->Faces[f];
        float e = PlaneDistance(face, centre) - radius;
        if (e > COLLISION_SKIN)
        {
            return 0;
        }
        if (e > best)
        {
            best = e;
            *point = SubtractVectors(*centre, ScaleVector(NormalOf(face), radius));
            *depth = e;
            *plane = *face;
            chosen = 1;
        }
    }
    return chosen;
}

// Goes through all faces even once the point is known to be outside, because the plane and
// distance are reported either way. Both outputs may be null; the plane points into the hull.
int PointInHull(const Vector* point, const ConvexHull* hull, const Plane** plane, float* distance)
{
    float best = -1000000.0f;
    const Plane* chosen = nullptr;
    for (int f = 0; f < hull->FaceCount; ++f)
    {
        float d = PlaneDistance(&hull->Faces[f], point);
        if (!chosen || d > best)
        {
            best = d;
            chosen = &hull->Faces[f];
        }
    }
    if (plane)
    {
        *plane = chosen;
    }
    if (distance)
    {
        *distance = best;
    }
    // A hull without faces holds nothing.
    return chosen && best <= COLLISION_SKIN;
}

// Checks the edges only, so the point must already lie on the face plane, as the crossing points
// passed in by the line tests do. The skin lets a line through the seam of two polygons hit
// instead of slipping between them.
int PointInPoly(const Vector* point, const CollisionPoly* poly)
{
    int edges = EdgeCount(poly);
    for (int k = 0; k < edges; ++k)
    {
        if (PlaneDistance(&poly->EdgePlanes[k], point) > COLLISION_SKIN)
        {
            return 0;
        }
    }
    return 1;
}

// Finds a hit only if b itself is in the hull, within the skin; a segment passing right through
// with both ends outside gives null. The first pass checks that and keeps the face b is closest
// to, the second looks for the face where the line comes in.
const Plane* LineHitsHull(const Vector* a, const Vector* b, const ConvexHull* hull,
                          float* distance, float* fraction)
{
    const Plane* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (int f = 0; f < hull->FaceCount; ++f)
    {
        float db = PlaneDistance(&hull->Faces[f], b);
        if (db > COLLISION_SKIN)
        {
            return nullptr;
        }
        if (!nearest || db > nearestDistance)
        {
            nearest = &hull->Faces[f];
            nearestDistance = db;
        }
    }
    if (!nearest)
    {
        return nullptr;
    }
    float best = 0.0f, bestDistance = 0.0f;
    const Plane* hit = nullptr;
    Vector dir = SubtractVectors(*b, *a);
    for (int f = 0; f < hull->FaceCount; ++f)
    {
        float t, db;
        if (!LineCrossesPlane(a, b, &hull->Faces[f], &t, &db) || !(t > best))
        {
            continue;
        }
        Vector p = AddVectors(*a, ScaleVector(dir, t));
        // A line crosses many face planes outside the hull; only a crossing that lies within all
        // the other faces is on the surface. Of those the latest is kept.
        if (PointInHull(&p, hull, nullptr, nullptr))
        {
            best = t;
            hit = &hull->Faces[f];
            bestDistance = db;
        }
    }
    if (hit && best < 1.0f)
    {
        *fraction = best;
        *distance = bestDistance;
        return hit;
    }
    *distance = nearestDistance;
    if (!hit)
    {
        // No face crossed between a and b: both ends are inside, a hit at once.
        *fraction = 0.0f;
        return nearest;
    }
    // Reached when the crossing found is at b or later. The fraction then comes from the face
    // nearest to b: distances of 6 at a and -2 at b give 6 / 8 = 0.75.
    float da = PlaneDistance(nearest, a);
    *fraction = std::fabs(da - nearestDistance) < 0.0001f ? 0.0f : da / (da - nearestDistance);
    return nearest;
}

// Solves for the endless line, so a hit may have a fraction below 0 or above 1, which the caller
// has to check against the segment.
LineHitResult LineHitsSphere(const Vector* centre, float radius, const Vector* a, const Vector* b,
                             float* fraction)
{
    *fraction = 1.0f;
    Vector ab = SubtractVectors(*b, *a);
    float length = VectorLength(&ab);
    if (!(length > 0.0f))
    {
        return LineHitResult::LINE_MISS;
    }
    Vector u = ScaleVector(ab, 1.0f / length);
    Vector w = SubtractVectors(*a, *centre);
    float B = 2.0f * DotProduct(u, w);
    float disc = B * B - 4.0f * (DotProduct(w, w) - radius * radius);
    if (!(disc >= 0.0f))
    {
        return LineHitResult::LINE_MISS;
    }
    float root = std::sqrt(disc);
    *fraction = B > 0.0f ? (root - B) / 2.0f / length : (-B - root) / 2.0f / length;
    return LineHitResult::LINE_HIT;
}

LineHitResult LineHitsHullBody(const RigidBody* body, const Vector* a, const Vector* b,
                               float* fraction)
{
    *fraction = 1.0f;
    Vector ab = SubtractVectors(*b, *a);
    float length = VectorLength(&ab);
    if (!(length > 0.0f))
    {
        return LineHitResult::LINE_MISS;
    }
    Vector q;
    // LineHitsHull needs an end inside the hull, so it is given the point of the line closest to
    // the body's position in place of b. If that point is outside the body's bounds, no hull is
    // tried.
    float s = ClosestPointOnLine(a, b, &body->Position, &q);
    const CollisionSkin* skin = &body->Skin;
    if (!InsideBounds(skin->WorldBounds, &q) || !skin->WorldHulls)
    {
        return LineHitResult::LINE_MISS;
    }
    float best = 1000000.0f;
    bool hit = false;
    for (int h = 0; h < skin->HullCount; ++h)
    {
        float distance, t;
        if (LineHitsHull(a, &q, &skin->WorldHulls[h], &distance, &t))
        {
            best = distance < best ? distance : best;
            hit = true;
        }
    }
    if (!hit)
    {
        return LineHitResult::LINE_MISS;
    }
    *fraction = best / length + s;
    return LineHitResult::LINE_HIT;
}

LineHitResult LineHitsBody(const RigidBody* body, const Vector* a, const Vector* b,
                           float* fraction)
{
    *fraction = 1.0f;
    switch (body->Shape)
    {
    case BODY_SHAPE_SPHERE:
        // Only the first world sphere is tested, and a skin without one is a miss with the
        // fraction left at 1.
        if (body->Skin.SphereCount < 1 || !body->Skin.WorldSpheres)
        {
            return LineHitResult::LINE_MISS;
        }
        return LineHitsSphere(&body->Skin.WorldSpheres[0].Centre, body->Skin.WorldSpheres[0].Radius,
                              a, b, fraction);
    case BODY_SHAPE_HULL:
        return LineHitsHullBody(body, a, b, fraction);
    default:
        return LineHitResult::LINE_MISS;
    }
}

// Any blocking polygon will do, so both the loop and the walk end at the first one. Polygons
// flagged as open to objects or to the camera do not block.
int IsLineClear(const Vector* a, const Vector* b)
{
    Vector dir = SubtractVectors(*b, *a);
    bool clear = true;
    WalkGrid(a, b, [&](const GridCell* cell) {
        for (int i = 0; i < cell->PolyCount && clear; ++i)
        {
            float t, db;
            // The cell's copies reject most polygons without reading them; the same tests follow.
            if (cell->Planes &&
                ((cell->Boxes[i].Flags & (COLLISION_POLY_NO_OBJECTS | COLLISION_POLY_NO_CAMERA)) ||
                 !LineCrossesPlane(a, b, &cell->Planes[i], &t, &db)))
            {
                continue;
            }
            const CollisionPoly* p = GetCellPoly(cell->Entries[i]);
            if (!p || (p->Flags & (COLLISION_POLY_NO_OBJECTS | COLLISION_POLY_NO_CAMERA)) ||
                !LineCrossesPlane(a, b, &p->FacePlane, &t, &db))
            {
                continue;
            }
            Vector at = AddVectors(*a, ScaleVector(dir, t));
            clear = !PointInPoly(&at, p);
        }
        return clear;
    });
    return clear ? 1 : 0;
}

// No hit leaves the fraction at 1 and the plane null. Unlike IsLineClear it ignores polygon flags,
// and it passes over crossings with db above 0. The plane returned belongs to the polygon and is
// not a copy.
void LineHitsWorld(const Vector* a, const Vector* b, float* fraction, const Plane** plane)
{
    Vector dir = SubtractVectors(*b, *a);
    *fraction = 1.0f;
    if (plane)
    {
        *plane = nullptr;
    }
    WalkGrid(a, b, [&](const GridCell* cell) {
        for (int i = 0; i < cell->PolyCount; ++i)
        {
            const CollisionPoly* p = GetCellPoly(cell->Entries[i]);
            float t, db;
            if (!p || !LineCrossesPlane(a, b, &p->FacePlane, &t, &db) || db > 0.0f)
            {
                continue;
            }
            Vector at = AddVectors(*a, ScaleVector(dir, t));
            if (PointInPoly(&at, p) && t < *fraction)
            {
                *fraction = t;
                if (plane)
                {
                    *plane = &p->FacePlane;
                }
            }
        }
        // The walk goes on after a hit, since a crossing is not checked to lie in the current cell
        // and a later cell may hold a nearer one.
        return true;
    });
}

// Corner k is where edges k and k + 1 meet on the face, so a quad's last corner joins edges 3 and
// 0. If three planes have no common point the result is 0, with earlier corners already written.
int GetPolyCorners(const CollisionPoly* poly, Vector corners[4])
{
    int count = EdgeCount(poly);
    for (int k = 0; k < count; ++k)
    {
        if (!IntersectThreePlanes(&poly->FacePlane, &poly->EdgePlanes[k],
                                  &poly->EdgePlanes[(k + 1) % count], &corners[k]))
        {
            return 0;
        }
    }
    return count;
}
