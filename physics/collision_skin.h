// Collision skins and the geometric tests. A body's shape is its skin: convex hulls (face
// planes), spheres and optionally collision polygons, kept once in model space (owned by the
// model) and again in world space for the body's pose (owned by the skin). Every test works with
// a skin of 2 units: a distance up to +2 still counts as touching or inside.
#pragma once
#include "maths/matrix.h"
#include "maths/plane.h"
#include "maths/vector.h"

#include <cmath>
#include <cstdint>

struct ByteReader;
struct CollisionPoly;
struct GameObject;
struct RigidBody;

// A plane distance up to this still touches.
constexpr float COLLISION_SKIN = 2.0f;
// The .hul reader refuses hull and sphere lists longer than this.
constexpr int HULL_MAX_COUNT = 1024;

struct CollisionSphere
{
    Vector Centre;
    float Radius;
};
static_assert(sizeof(CollisionSphere) == 16, "CollisionSphere is a fixed file record");

struct ConvexHull
{
    int16_t FaceCount;
    Plane* Faces; // normals point out of the hull
    float Bounds[6];
};

struct CollisionSkin
{
    ConvexHull* ModelHulls; // owned by the model
    ConvexHull* WorldHulls;
    ConvexHull* PrevWorldHulls; // exchanged with the current set at each integration
    int16_t HullCount;
    CollisionSphere* ModelSpheres; // owned by the model
    CollisionSphere* WorldSpheres;
    CollisionSphere* PrevWorldSpheres; // where the sweep of this step starts
    int16_t SphereCount;
    CollisionPoly* ModelPolys; // owned by the model
    CollisionPoly* WorldPolys;
    int16_t PolyCount;
    float ModelBounds[6];
    float WorldBounds[6]; // used by every broad test
};

// Which shapes of a skin meet other bodies.
enum BodyShapeType : int32_t
{
    BODY_SHAPE_HULL = 0,
    BODY_SHAPE_SPHERE = 1,
    BODY_SHAPE_POLY = 2,
};

// Results of the line tests, named so that no caller reads a hit as a miss.
enum class LineHitResult
{
    LINE_HIT,
    LINE_MISS,
};

// Skin management.

// Reads the hull part of a .hul file; any bad count, short read or non-finite float frees what
// was read and gives none with count 0, and the reader then fails every later read. A hull
// without faces is refused.
ConvexHull* LoadHulls(ByteReader* file, int16_t* count);
// Reads the sphere part that follows; none with count 0 on a bad count or sphere.
CollisionSphere* LoadSpheres(ByteReader* file, int16_t* count);
ConvexHull* AllocHulls(int16_t count);
// 1 with the face count set, 0 when the planes cannot be allocated.
int AllocHullFaces(ConvexHull* hull, int16_t count);
void FreeHulls(ConvexHull* hulls, int16_t count);
void FreeSpheres(CollisionSphere* spheres);

void SetEmptyBounds(float bounds[6]);
// Model bounds := the box of the model spheres; every model hull's bounds := empty.
void SetSkinBounds(CollisionSkin* skin);
// Allocates and fills the world copies of the model arrays the skin points at. 0 when a hull or
// sphere copy cannot be made (nothing is left allocated); a polygon copy that cannot be made
// only sets the polygon count to 0.
int CopyCollisionSkin(CollisionSkin* skin);
// Frees the skin's own world copies; the model's arrays are left alone.
void FreeCollisionSkin(CollisionSkin* skin);
// Puts the skin at a pose: current world hulls and both world sphere sets.
void PlaceCollisionSkin(CollisionSkin* skin, const Vector* position, const Matrix* matrix);
// Moves the skin to a new pose; the world box covers the spheres before and after the move (and a
// skin without hulls its model box at the new pose as well).
void UpdateCollisionSkin(CollisionSkin* skin, const Vector* position, const Matrix* matrix);
void TransformCollisionPolys(CollisionPoly* polys, int count, const Matrix* matrix,
                             const Vector* position);
void OffsetCollisionPolys(CollisionPoly* polys, int count, const Vector* offset);
void TransformBounds(const float box[6], const Matrix* matrix, const Vector* position,
                     float out[6]);
void OffsetBounds(float box[6], const Vector* offset);
// Inline: every body's step grows its box by each of its spheres twice.
inline void AddSphereToBounds(float box[6], const Vector* centre, float radius)
{
    const float c[3] = {centre->x, centre->y, centre->z};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (c[axis] - radius < box[axis * 2])
        {
            box[axis * 2] = c[axis] - radius;
        }
        if (c[axis] + radius > box[axis * 2 + 1])
        {
            box[axis * 2 + 1] = c[axis] + radius;
        }
    }
}

inline void AddPointToBounds(float box[6], const Vector* point)
{
    AddSphereToBounds(box, point, 0.0f);
}

// Geometric tests; every distance is n . p + d of a plane.

// The signed distance of a point from a plane.
inline float PlaneDistance(const Plane* plane, const Vector* p)
{
    return plane->a * p->x + plane->b * p->y + plane->c * p->z + plane->d;
}

struct SphereContact
{
    Plane ContactPlane; // the polygon's plane, or for an edge the normal from the edge to the
                        // centre with d putting the edge point on the plane
    Vector Point;       // contact point relative to the centre
    Vector WorldPoint;
    float Depth; // negative when the sphere penetrates
    float Time;  // of the sweep from the previous centre, 0..1
};

// 0 when a and b lie on one side, both beyond the skin; else 1 with the crossing fraction
// (0 when the distances differ by less than 1) and b's distance. Inline: the camera's sight
// lines test every polygon of every cell they pass.
inline int LineCrossesPlane(const Vector* a, const Vector* b, const Plane* plane, float* fraction,
                            float* distanceB)
{
    float da = PlaneDistance(plane, a);
    float db = PlaneDistance(plane, b);
    if ((da > COLLISION_SKIN && db > COLLISION_SKIN) ||
        (da < -COLLISION_SKIN && db < -COLLISION_SKIN))
    {
        return 0;
    }
    *fraction = std::fabs(da - db) < 1.0f ? 0.0f : da / (da - db);
    *distanceB = db;
    return 1;
}

// A sphere swept from prevCentre to centre against a polygon; 1 on contact.
int SphereHitsPoly(const Vector* prevCentre, const Vector* centre, float radius,
                   const CollisionPoly* poly, SphereContact* contact);
// 1 when SphereHitsPoly gives 0 for this end of the sweep wherever it starts: a caller that
// works the start out first can skip that for most polygons.
int SphereMissesPoly(const Vector* centre, float radius, const CollisionPoly* poly);
// 1 when the sphere touches the hull; the face it penetrates least.
int SphereHitsHull(const Vector* centre, float radius, const ConvexHull* hull, Vector* point,
                   Plane* plane, float* depth);
// 1 when no face distance exceeds the skin; the face of largest distance and that distance.
int PointInHull(const Vector* point, const ConvexHull* hull, const Plane** plane,
                float* distance);
// 1 when no edge plane (three, four for a quad) puts the point more than the skin outside.
int PointInPoly(const Vector* point, const CollisionPoly* poly);
// The face the segment enters the hull by, or none when b lies outside the hull. A segment with
// both ends inside hits at fraction 0.
const Plane* LineHitsHull(const Vector* a, const Vector* b, const ConvexHull* hull,
                          float* distance, float* fraction);
// The fraction of the sphere's surface nearest a, not limited to 0..1; a zero-length segment is
// a miss with fraction 1.
LineHitResult LineHitsSphere(const Vector* centre, float radius, const Vector* a, const Vector* b,
                             float* fraction);
LineHitResult LineHitsHullBody(const RigidBody* body, const Vector* a, const Vector* b,
                               float* fraction);
// By the body's shape: spheres test the first world sphere, hulls LineHitsHullBody, polygon sets
// never hit.
LineHitResult LineHitsBody(const RigidBody* body, const Vector* a, const Vector* b,
                           float* fraction);
// 1 when no world polygon that stops the camera blocks the segment.
int IsLineClear(const Vector* a, const Vector* b);
// The fraction of the nearest world polygon the segment enters (1 when none) and its plane
// (none when none; plane may be null).
void LineHitsWorld(const Vector* a, const Vector* b, float* fraction, const Plane** plane);

// The polygon's corners rebuilt from its planes; returns their count, 3 or 4 (0 when two edge
// planes are parallel and meet in no corner).
int GetPolyCorners(const CollisionPoly* poly, Vector corners[4]);
