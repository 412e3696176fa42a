/*
 * Reads a body's convex hulls and spheres from a byte reader and keeps world-space copies of them
 * in step with its position and matrix. The loaders give model-space shapes, CopyCollisionSkin
 * allocates world sets of the same shape, and placing or updating recomputes hull faces and sphere
 * centres from the model, so rounding does not build up from step to step. PlaceCollisionSkin has
 * to run before the first UpdateCollisionSkin, which takes the current world centres as the start
 * of the sweep. The polygon and bounds helpers at the end work in place on whatever they are
 * given.
 */
#include "physics/collision_skin.h"

#include "physics/collision_polys.h"
#include "shell/byte_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Each hull carries three counts, its bounds and an unused vector before its arrays.
constexpr size_t HULL_HEADER_BYTES = 6 + 24 + 12;
constexpr size_t HULL_VERTEX_BYTES = 12;
constexpr size_t HULL_EDGE_BYTES = 4;
constexpr size_t HULL_FACE_BYTES = 16;
constexpr size_t SPHERE_BYTES = 16;

// The 16 bits are taken as signed, so 0xFFFF reads as -1 and is refused. Zero passes, and callers
// that need at least one item test for it themselves.
bool ReadCount(ByteReader* r, int16_t* out)
{
    uint16_t v;
    if (!r->U16(&v))
    {
        return false;
    }
    *out = static_cast<int16_t>(v);
    return *out >= 0;
}

// A failure can leave the hull with its faces already allocated; LoadHulls then frees the whole
// set.
bool ReadHull(ByteReader* r, ConvexHull* hull)
{
    int16_t vertices, edges, faces;
    if (!ReadCount(r, &vertices) || !ReadCount(r, &edges) || !ReadCount(r, &faces) || faces == 0)
    {
        return false;
    }
    for (float& b : hull->Bounds)
    {
        if (!r->FiniteF32(&b))
        {
            return false;
        }
    }
    // The unused vector, vertices and edges are skipped, but only over bytes the file has.
    size_t skipped = 12 + vertices * HULL_VERTEX_BYTES + edges * HULL_EDGE_BYTES;
    // The byte check comes before the allocation, so a large face count in a short file allocates
    // nothing. With 8 vertices and 12 edges the skip is 12 + 96 + 48 = 156 bytes, and 6 faces then
    // need 96 more.
    if (!r->Skip(skipped) || r->Remaining() / HULL_FACE_BYTES < static_cast<size_t>(faces) ||
        !AllocHullFaces(hull, faces))
    {
        return false;
    }
    for (int i = 0; i < faces; ++i)
    {
        Plane* p = &hull->Faces[i];
        if (!r->FiniteF32(&p->a) || !r->FiniteF32(&p->b) || !r->FiniteF32(&p->c) ||
            !r->FiniteF32(&p->d))
        {
            return false;
        }
    }
    return true;
}

// World faces are indexed by the model's FaceCount, so both sets must have the same shape, as
// CopyHullSet makes them. Only the planes are written; the world hulls' Bounds stay as copied.
void TransformHulls(const ConvexHull* model, ConvexHull* world, int count, const Vector* p,
                    const Matrix* m)
{
    for (int h = 0; h < count; ++h)
    {
        for (int f = 0; f < model[h].FaceCount; ++f)
        {
            TransformPlane(&model[h].Faces[f], m, p, &world[h].Faces[f]);
        }
    }
}

Vector WorldCentre(const CollisionSphere* model, const Vector* p, const Matrix* m)
{
    Vector c;
    MulVectorMatrix(&model->Centre, m, &c);
    return AddVectors(c, *p);
}

// Two world hull sets shaped like the model's, or none.
ConvexHull* CopyHullSet(const ConvexHull* model, int16_t count)
{
    ConvexHull* set = AllocHulls(count);
    if (!set)
    {
        return nullptr;
    }
    for (int h = 0; h < count; ++h)
    {
        // If this fails midway, FreeHulls can still take the full count, because the hulls not
        // reached yet have null Faces from AllocHulls.
        if (!AllocHullFaces(&set[h], model[h].FaceCount))
        {
            FreeHulls(set, count);
            return nullptr;
        }
        memcpy(set[h].Faces, model[h].Faces, sizeof(Plane) * model[h].FaceCount);
        memcpy(set[h].Bounds, model[h].Bounds, sizeof(set[h].Bounds));
    }
    return set;
}

// The copy brings the radii along; placing and updating later write only the centres.
CollisionSphere* CopySphereSet(const CollisionSphere* model, int16_t count)
{
    CollisionSphere* set =
        static_cast<CollisionSphere*>(malloc(sizeof(CollisionSphere) * count));
    if (set)
    {
        memcpy(set, model, sizeof(CollisionSphere) * count);
    }
    return set;
}
} // namespace

ConvexHull* LoadHulls(ByteReader* file, int16_t* count)
{
    *count = 0;
    if (!file)
    {
        return nullptr;
    }
    int16_t n;
    ConvexHull* hulls = nullptr;
    // The count is checked against the bytes left before anything is allocated: 3 hulls need at
    // least 3 * 42 = 126. A count of zero also leaves hulls null and ends as a failure below.
    if (ReadCount(file, &n) && n > 0 && n <= HULL_MAX_COUNT &&
        file->Remaining() / HULL_HEADER_BYTES >= static_cast<size_t>(n))
    {
        hulls = AllocHulls(n);
    }
    for (int i = 0; hulls && i < n; ++i)
    {
        if (!ReadHull(file, &hulls[i]))
        {
            FreeHulls(hulls, n);
            hulls = nullptr;
        }
    }
    if (!hulls)
    {
        // Nothing after a broken hull part is where it should be: the spheres are not read.
        file->failed = true;
        return nullptr;
    }
    *count = n;
    return hulls;
}

// The count stays 0 until every sphere has been read, so a null result always comes with a zero
// count. Unlike LoadHulls, this does not itself mark the reader as failed.
CollisionSphere* LoadSpheres(ByteReader* file, int16_t* count)
{
    *count = 0;
    int16_t n;
    if (!file || !ReadCount(file, &n) || n == 0 || n > HULL_MAX_COUNT ||
        file->Remaining() / SPHERE_BYTES < static_cast<size_t>(n))
    {
        return nullptr;
    }
    CollisionSphere* spheres = static_cast<CollisionSphere*>(malloc(sizeof(CollisionSphere) * n));
    if (!spheres)
    {
        return nullptr;
    }
    for (int i = 0; i < n; ++i)
    {
        CollisionSphere* s = &spheres[i];
        if (!file->FiniteVector(&s->Centre) || !file->FiniteF32(&s->Radius) || s->Radius < 0.0f)
        {
            FreeSpheres(spheres);
            return nullptr;
        }
    }
    *count = n;
    return spheres;
}

// The memory is zeroed so that each hull starts with null Faces, which lets FreeHulls release a
// set that was only partly filled. Null means either a count of zero or less, or no memory.
ConvexHull* AllocHulls(int16_t count)
{
    if (count <= 0)
    {
        return nullptr;
    }
    return static_cast<ConvexHull*>(calloc(static_cast<size_t>(count), sizeof(ConvexHull)));
}

// Overwrites Faces without freeing it, so the hull must not own any yet. FaceCount is set only
// once the memory exists; a count of 0 succeeds with null Faces, and new planes are uninitialised.
int AllocHullFaces(ConvexHull* hull, int16_t count)
{
    hull->Faces = nullptr;
    hull->FaceCount = 0;
    if (count < 0)
    {
        return 0;
    }
    if (count > 0)
    {
        hull->Faces = static_cast<Plane*>(malloc(sizeof(Plane) * count));
        if (!hull->Faces)
        {
            return 0;
        }
    }
    hull->FaceCount = count;
    return 1;
}

void FreeHulls(ConvexHull* hulls, int16_t count)
{
    if (!hulls)
    {
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        free(hulls[i].Faces);
    }
    free(hulls);
}

void FreeSpheres(CollisionSphere* spheres)
{
    free(spheres);
}

// With the minimum above the maximum, the first point merged in by min and max sets both sides.
// This works only for coordinates within a million units of the origin.
void SetEmptyBounds(float bounds[6])
{
    for (int axis = 0; axis < 3; ++axis)
    {
        bounds[axis * 2] = EMPTY_BOUNDS_MIN;
        bounds[axis * 2 + 1] = EMPTY_BOUNDS_MAX;
    }
}

// The model box is built from the spheres alone. The hull boxes read from the file are emptied
// here, so sets copied afterwards carry empty boxes too.
void SetSkinBounds(CollisionSkin* skin)
{
    SetEmptyBounds(skin->ModelBounds);
    for (int i = 0; i < skin->SphereCount; ++i)
    {
        AddSphereToBounds(skin->ModelBounds, &skin->ModelSpheres[i].Centre,
                          skin->ModelSpheres[i].Radius);
    }
    for (int i = 0; i < skin->HullCount; ++i)
    {
        SetEmptyBounds(skin->ModelHulls[i].Bounds);
    }
}

// Clears the world pointers without freeing them, so a skin that already owns copies must go
// through FreeCollisionSkin first. Running out of memory for hulls or spheres undoes everything
// and returns 0, while a failed polygon copy only drops the polygons and still returns 1.
int CopyCollisionSkin(CollisionSkin* skin)
{
    skin->WorldHulls = skin->PrevWorldHulls = nullptr;
    skin->WorldSpheres = skin->PrevWorldSpheres = nullptr;
    skin->WorldPolys = nullptr;
    if (skin->HullCount > 0)
    {
        skin->WorldHulls = CopyHullSet(skin->ModelHulls, skin->HullCount);
        skin->PrevWorldHulls = skin->WorldHulls ? CopyHullSet(skin->ModelHulls, skin->HullCount)
                                                : nullptr;
        // The second set is tried only when the first succeeded, so this one test covers both.
        if (!skin->PrevWorldHulls)
        {
            FreeCollisionSkin(skin);
            return 0;
        }
    }
    if (skin->SphereCount > 0)
    {
        skin->WorldSpheres = CopySphereSet(skin->ModelSpheres, skin->SphereCount);
        skin->PrevWorldSpheres =
            skin->WorldSpheres ? CopySphereSet(skin->ModelSpheres, skin->SphereCount) : nullptr;
        if (!skin->PrevWorldSpheres)
        {
            FreeCollisionSkin(skin);
            return 0;
        }
    }
    if (skin->PolyCount > 0)
    {
        skin->WorldPolys = AllocCollisionPolys(skin->PolyCount);
        if (skin->WorldPolys)
        {
            // The polygons are still in model space after this, and neither PlaceCollisionSkin nor
            // UpdateCollisionSkin moves them.
            memcpy(skin->WorldPolys, skin->ModelPolys, sizeof(CollisionPoly) * skin->PolyCount);
        }
        else
        {
            skin->PolyCount = 0;
        }
    }
    return 1;
}

// Frees only the world copies; the model arrays stay. HullCount must still be the value used for
// the copy, since it says how many face arrays to free. PolyCount becomes 0, so copying the skin
// again gives no polygons unless it is set anew.
void FreeCollisionSkin(CollisionSkin* skin)
{
    FreeHulls(skin->WorldHulls, skin->HullCount);
    FreeHulls(skin->PrevWorldHulls, skin->HullCount);
    FreeSpheres(skin->WorldSpheres);
    FreeSpheres(skin->PrevWorldSpheres);
    FreeCollisionPolys(skin->WorldPolys);
    skin->WorldHulls = skin->PrevWorldHulls = nullptr;
    skin->WorldSpheres = skin->PrevWorldSpheres = nullptr;
    skin->WorldPolys = nullptr;
    skin->PolyCount = 0;
}

// Puts the body somewhere without sweeping: current and previous sphere centres become equal, so
// no motion is left over from the old place.
void PlaceCollisionSkin(CollisionSkin* skin, const Vector* position, const Matrix* matrix)
{
    SetEmptyBounds(skin->WorldBounds);
    if (skin->WorldHulls)
    {
        TransformHulls(skin->ModelHulls, skin->WorldHulls, skin->HullCount, position, matrix);
    }
    if (skin->WorldSpheres)
    {
        for (int i = 0; i < skin->SphereCount; ++i)
        {
            Vector c = WorldCentre(&skin->ModelSpheres[i], position, matrix);
            skin->WorldSpheres[i].Centre = c;
            skin->PrevWorldSpheres[i].Centre = c;
            AddSphereToBounds(skin->WorldBounds, &c, skin->WorldSpheres[i].Radius);
        }
    }
    // Without hulls the turned model box replaces the box gathered from the spheres; with hulls
    // the spheres' box stands.
    if (skin->HullCount == 0)
    {
        TransformBounds(skin->ModelBounds, matrix, position, skin->WorldBounds);
    }
}

// Builds a box over the whole step. A sphere of radius 10 going from x = 0 to x = 100 gives -10 to
// 110. The previous sets are left as they are.
void UpdateCollisionSkin(CollisionSkin* skin, const Vector* position, const Matrix* matrix)
{
    SetEmptyBounds(skin->WorldBounds);
    if (skin->WorldHulls)
    {
        TransformHulls(skin->ModelHulls, skin->WorldHulls, skin->HullCount, position, matrix);
    }
    if (skin->WorldSpheres)
    {
        for (int i = 0; i < skin->SphereCount; ++i)
        {
            CollisionSphere* s = &skin->WorldSpheres[i];
            // The box keeps where the sphere was as well as where it is now.
            AddSphereToBounds(skin->WorldBounds, &s->Centre, s->Radius);
            // The old centre is lost here, so it had to be added to the box first.
            s->Centre = WorldCentre(&skin->ModelSpheres[i], position, matrix);
            AddSphereToBounds(skin->WorldBounds, &s->Centre, s->Radius);
        }
    }
    if (skin->HullCount == 0)
    {
        // Added to the spheres' sweep, not put in its place: a fast body's box from the end pose
        // alone misses the wall it passed through in the step.
        float end[6];
        TransformBounds(skin->ModelBounds, matrix, position, end);
        for (int axis = 0; axis < 3; ++axis)
        {
            // With no spheres the box is still empty at this point, and min and max then simply
            // take the end pose's values.
            skin->WorldBounds[axis * 2] = std::fmin(skin->WorldBounds[axis * 2], end[axis * 2]);
            skin->WorldBounds[axis * 2 + 1] =
                std::fmax(skin->WorldBounds[axis * 2 + 1], end[axis * 2 + 1]);
        }
    }
}

// Works in place, so each call adds to the last, and turning a box again and again makes it grow:
// a square of half side 10 turned by 45 degrees needs about 14.1.
void TransformCollisionPolys(CollisionPoly* polys, int count, const Matrix* matrix,
                             const Vector* position)
{
    for (int i = 0; i < count; ++i)
    {
        CollisionPoly* p = &polys[i];
        TransformPlane(&p->FacePlane, matrix, position, &p->FacePlane);
        // A triangle's fourth edge plane is left untouched.
        int edges = p->Flags & COLLISION_POLY_QUAD ? 4 : 3;
        for (int k = 0; k < edges; ++k)
        {
            TransformPlane(&p->EdgePlanes[k], matrix, position, &p->EdgePlanes[k]);
        }
        TransformBounds(p->Bounds, matrix, position, p->Bounds);
    }
}

// For pure translation: the boxes are shifted and keep their size, where TransformCollisionPolys
// would wrap them anew.
void OffsetCollisionPolys(CollisionPoly* polys, int count, const Vector* offset)
{
    for (int i = 0; i < count; ++i)
    {
        CollisionPoly* p = &polys[i];
        OffsetPlane(&p->FacePlane, offset);
        int edges = p->Flags & COLLISION_POLY_QUAD ? 4 : 3;
        for (int k = 0; k < edges; ++k)
        {
            OffsetPlane(&p->EdgePlanes[k], offset);
        }
        OffsetBounds(p->Bounds, offset);
    }
}

// Wraps an axis-aligned box around the eight moved corners. The result is gathered locally and
// copied last, so out may be the same array as box, as TransformCollisionPolys needs.
void TransformBounds(const float box[6], const Matrix* matrix, const Vector* position,
                     float out[6])
{
    float result[6];
    SetEmptyBounds(result);
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of the corner number choose maximum over minimum for x, y and z: corner
        // 5 takes x max, y min and z max.
        Vector v = {box[corner & 1], box[2 + ((corner >> 1) & 1)], box[4 + ((corner >> 2) & 1)]};
        MulVectorMatrix(&v, matrix, &v);
        v = AddVectors(v, *position);
        AddPointToBounds(result, &v);
    }
    memcpy(out, result, sizeof(result));
}

void OffsetBounds(float box[6], const Vector* offset)
{
    const float o[3] = {offset->x, offset->y, offset->z};
    for (int axis = 0; axis < 3; ++axis)
    {
        box[axis * 2] += o[axis];
        box[axis * 2 + 1] += o[axis];
    }
}

