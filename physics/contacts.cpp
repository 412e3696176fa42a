#include "physics/contacts.h"

#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "physics/physics_log.h"
#include "physics/rigid_body.h"
#include "physics/surface_materials.h"

#include <cmath>
#include <cstdio>

BodyContactPoolRecord BodyContactPool;
WheelContactPoolRecord WheelContactPool;
ContactLogRecord ContactLog;
uint32_t ContactPassSerial = 0;

namespace
{
// Within the skin counts: the tests after it still make contacts up to COLLISION_SKIN apart, and a
// body resting on another that far off would lose and regain its contact as it settled.
bool BoxesOverlap(const float a[6], const float b[6])
{
    const float k = COLLISION_SKIN;
    return a[0] <= b[1] + k && a[1] + k >= b[0] && a[2] <= b[3] + k && a[3] + k >= b[2] &&
           a[4] <= b[5] + k && a[5] + k >= b[4];
}

Vector NormalOf(const Plane& p)
{
    return {p.a, p.b, p.c};
}

Vector PointVelocity(const RigidBody* body, const Vector& r)
{
    return AddVectors(CrossProduct(body->AngularVelocity, r), body->Velocity);
}

void NoteRefusal(int32_t* stepCount, int32_t* total, const char* what, int used, int size)
{
    ++*total;
    if ((*stepCount)++ == 0)
    {
        char line[200];
        snprintf(line, sizeof(line),
                 "Physics: %s refused (%d of %d pool records used, high-water %d); later "
                 "contacts of this step are lost\n",
                 what, used, size,
                 size == BODY_CONTACT_POOL_SIZE ? ContactLog.BodyPoolHighWater
                                                : ContactLog.WheelPoolHighWater);
        LogPhysicsLine(PHYSICS_LOG_REFUSED_CONTACTS, line);
    }
}

enum PolyPartner
{
    POLY_OF_WORLD,
    POLY_OF_BODY,
};

// Steps 1 to 7 of a sphere body's contact with one polygon, for each sphere. The partner body
// of a polygon-set contact lends only its linear velocity. The number made; exhausted is set
// when no record was left.
int CollideSpheresWithPoly(RigidBody* b, const CollisionPoly* poly, const RigidBody* owner,
                           PolyPartner kind, bool* exhausted)
{
    const CollisionSkin& skin = b->Skin;
    int made = 0;
    for (int i = 0; i < skin.SphereCount; ++i)
    {
        BodyContact* c = NewBodyContact(b);
        if (!c)
        {
            *exhausted = true;
            return made;
        }
        const CollisionSphere& now = skin.WorldSpheres[i];
        // Clear of the plane, or beyond the polygon's edges, at the end of the step: no hit
        // wherever the sweep starts, so the start is not worked out (most spheres near a floor's
        // polygons are above them, and most of the rest stand off one of the edges).
        if (SphereMissesPoly(&now.Centre, now.Radius, poly))
        {
            continue;
        }
        // The sweep starts before or after the last push-out, whichever stands further in front:
        // one that shoved the sphere behind the polygon is caught from before it, and one that
        // brought it back out of a wall does not leave the next sweep starting behind the wall.
        const Vector& before = skin.PrevWorldSpheres[i].Centre;
        Vector after;
        MulVectorMatrix(&skin.ModelSpheres[i].Centre, &b->OldRotation, &after);
        after = AddVectors(after, b->OldPosition);
        const Vector& start = PlaneDistance(&poly->FacePlane, &after) >
                                      PlaneDistance(&poly->FacePlane, &before)
                                  ? after
                                  : before;
        SphereContact hit;
        if (!SphereHitsPoly(&start, &now.Centre, now.Radius, poly, &hit))
        {
            continue;
        }
        c->ContactPlane = hit.ContactPlane;
        c->WorldPoint = hit.WorldPoint;
        c->Depth = hit.Depth;
        c->Time = hit.Time;
        c->Point = SubtractVectors(AddVectors(hit.Point, now.Centre), b->Position);
        c->RelativeVelocity = PointVelocity(b, c->Point);
        if (kind == POLY_OF_BODY)
        {
            c->RelativeVelocity = SubtractVectors(c->RelativeVelocity, owner->Velocity);
        }
        // A sphere found deep behind is kept whatever its speed: only the push-out brings it back.
        if (DotProduct(c->RelativeVelocity, NormalOf(c->ContactPlane)) > CONTACT_KEEP_SPEED &&
            hit.Depth > -COLLISION_SKIN)
        {
            continue; // separating: the record is handed out again
        }
        c->Body = b;
        c->Other = &WorldBody;
        c->OtherPoint = {0.0f, 0.0f, 0.0f};
        c->ContactPlane = poly->FacePlane;
        const SurfaceMaterial* s = GetSurfaceMaterial(poly->Surface);
        const SurfaceMaterial fallback = SurfaceMaterialTable[0];
        const SurfaceMaterial& row = s ? *s : fallback;
        c->Grip = b->Grip * row.Grip;
        c->StaticFriction = b->StaticFriction * row.Friction;
        c->KineticFriction = b->KineticFriction * row.Friction;
        c->Restitution = b->Hardness * row.Hardness;
        c->Surface = s;
        c->Poly = poly;
        if (std::fabs(c->ContactPlane.b) < WALL_NORMAL_Y)
        {
            c->StaticFriction *= 0.1f;
            c->KineticFriction *= 0.1f;
            if (kind == POLY_OF_WORLD)
            {
                c->Restitution += 0.1f;
            }
        }
        AdjustContactForSurface(c, s);
        AddBodyContact(b, c);
        ++made;
    }
    return made;
}

// The first spheres of a and b, moved through the step from where they were: when they closed
// by more than the smaller radius and were apart at the start, the fraction of the step at which
// they first touched and the normal from b to a there.
bool SweepSpheres(const RigidBody* a, const RigidBody* b, float* time, Vector* normal)
{
    const CollisionSkin& sa = a->Skin;
    const CollisionSkin& sb = b->Skin;
    if (!sa.PrevWorldSpheres || !sb.PrevWorldSpheres)
    {
        return false;
    }
    const float reach = sa.WorldSpheres[0].Radius + sb.WorldSpheres[0].Radius;
    const float smaller = std::fmin(sa.WorldSpheres[0].Radius, sb.WorldSpheres[0].Radius);
    const Vector start = SubtractVectors(sa.PrevWorldSpheres[0].Centre, sb.PrevWorldSpheres[0].Centre);
    const Vector end = SubtractVectors(sa.WorldSpheres[0].Centre, sb.WorldSpheres[0].Centre);
    const Vector path = SubtractVectors(end, start);
    const float pp = DotProduct(path, path);
    const float ss = DotProduct(start, start);
    if (pp <= smaller * smaller || ss <= reach * reach)
    {
        return false;
    }
    // |start + t path| = reach at the smaller root.
    const float sp = DotProduct(start, path);
    const float disc = sp * sp - pp * (ss - reach * reach);
    if (sp >= 0.0f || disc < 0.0f)
    {
        return false;
    }
    const float t = (-sp - std::sqrt(disc)) / pp;
    if (t > 1.0f)
    {
        return false;
    }
    const Vector touch = AddVectors(start, ScaleVector(path, t));
    const float length = VectorLength(&touch);
    if (!(length > 0.00001f))
    {
        return false;
    }
    *time = t < 0.0f ? 0.0f : t;
    *normal = ScaleVector(touch, 1.0f / length);
    return true;
}

void SetPairCoefficients(BodyContact* c, const RigidBody* a, const RigidBody* b)
{
    c->Grip = a->Grip * b->Grip;
    c->StaticFriction = a->StaticFriction * b->StaticFriction;
    c->KineticFriction = a->KineticFriction * b->KineticFriction;
    c->Restitution = a->Hardness * b->Hardness;
    c->Surface = nullptr;
    c->Poly = nullptr;
}
} // namespace

void ResetContactPools()
{
    if (ContactLog.StepRefusedBodyContacts > 0 || ContactLog.StepRefusedWheelContacts > 0)
    {
        char line[160];
        snprintf(line, sizeof(line),
                 "Physics: %d body contacts and %d wheel contacts refused in the last step\n",
                 ContactLog.StepRefusedBodyContacts, ContactLog.StepRefusedWheelContacts);
        LogPhysicsLine(PHYSICS_LOG_REFUSAL_TOTALS, line);
    }
    ContactLog.StepRefusedBodyContacts = 0;
    ContactLog.StepRefusedWheelContacts = 0;
    ++ContactPassSerial;
    BodyContactPool.Used = 0;
    WheelContactPool.Used = 0;
}

BodyContact* NewBodyContact(RigidBody* body)
{
    if (body->ContactCount >= BODY_CONTACT_MAX)
    {
        NoteRefusal(&ContactLog.StepRefusedBodyContacts, &ContactLog.RefusedBodyContacts,
                    "A contact of a body already holding 320", BodyContactPool.Used,
                    BODY_CONTACT_POOL_SIZE);
        return nullptr;
    }
    if (BodyContactPool.Used < 0 || BodyContactPool.Used >= BODY_CONTACT_POOL_SIZE)
    {
        NoteRefusal(&ContactLog.StepRefusedBodyContacts, &ContactLog.RefusedBodyContacts,
                    "A body contact", BodyContactPool.Used, BODY_CONTACT_POOL_SIZE);
        return nullptr;
    }
    BodyContact* c = &BodyContactPool.Records[BodyContactPool.Used];
    c->InUse = 0;
    c->Next = nullptr;
    c->Prev = nullptr;
    return c;
}

void AddBodyContact(RigidBody* body, BodyContact* contact)
{
    contact->Prev = nullptr;
    contact->Next = body->Contacts;
    if (body->Contacts)
    {
        body->Contacts->Prev = contact;
    }
    body->Contacts = contact;
    contact->InUse = 1;
    ++body->ContactCount;
    ++BodyContactPool.Used;
    if (BodyContactPool.Used > ContactLog.BodyPoolHighWater)
    {
        ContactLog.BodyPoolHighWater = BodyContactPool.Used;
    }
    if (body->ContactCount > ContactLog.BodyContactHighWater)
    {
        ContactLog.BodyContactHighWater = body->ContactCount;
    }
}

void RemoveBodyContact(RigidBody* body, BodyContact* contact)
{
    if (!contact->InUse)
    {
        return;
    }
    if (contact->Prev)
    {
        contact->Prev->Next = contact->Next;
    }
    else
    {
        body->Contacts = contact->Next;
    }
    if (contact->Next)
    {
        contact->Next->Prev = contact->Prev;
    }
    contact->Next = nullptr;
    contact->Prev = nullptr;
    contact->InUse = 0;
    --body->ContactCount;
}

void CountBodyContacts(RigidBody* body)
{
    for (BodyContact* c = body->Contacts; c; c = c->Next)
    {
        if (c->Other == &WorldBody)
        {
            ++body->WorldContactCount;
        }
        else
        {
            ++body->ObjectContactCount;
        }
    }
}

WheelContact* NewWheelContact()
{
    if (WheelContactPool.Used < 0 || WheelContactPool.Used >= WHEEL_CONTACT_POOL_SIZE)
    {
        NoteRefusal(&ContactLog.StepRefusedWheelContacts, &ContactLog.RefusedWheelContacts,
                    "A wheel contact", WheelContactPool.Used, WHEEL_CONTACT_POOL_SIZE);
        return nullptr;
    }
    // The car code counts the record as used when it links it; this is the mark it can reach.
    if (WheelContactPool.Used + 1 > ContactLog.WheelPoolHighWater)
    {
        ContactLog.WheelPoolHighWater = WheelContactPool.Used + 1;
    }
    WheelContact* c = &WheelContactPool.Records[WheelContactPool.Used];
    c->Next = nullptr;
    c->Prev = nullptr;
    return c;
}

void CollideBodyWithWorld(RigidBody* body)
{
    GridCell* cell = GetGridCell(&body->Position);
    // A body that went through the last wall in one step stands outside the grid: the cell it
    // left holds the wall.
    cell = cell ? cell : GetGridCell(&body->OldPosition);
    if (!cell)
    {
        return;
    }
    // The box reaches up by the largest sphere, so a floor that a body has sunk behind is still
    // tested (and can bring it back).
    float box[6];
    for (int k = 0; k < 6; ++k)
    {
        box[k] = body->Skin.WorldBounds[k];
    }
    float largest = 0.0f;
    for (int k = 0; k < body->Skin.SphereCount; ++k)
    {
        largest = std::fmax(largest, body->Skin.WorldSpheres[k].Radius);
    }
    box[2] -= largest + COLLISION_SKIN;
    for (int i = 0; i < cell->PolyCount; ++i)
    {
        if (cell->Boxes && ((cell->Boxes[i].Flags & COLLISION_POLY_NO_OBJECTS) ||
                            !BoxesOverlap(cell->Boxes[i].Bounds, box)))
        {
            continue;
        }
        const CollisionPoly* poly = GetCellPoly(cell->Entries[i]);
        if (!poly || (poly->Flags & COLLISION_POLY_NO_OBJECTS) || !BoxesOverlap(poly->Bounds, box))
        {
            continue;
        }
        CollideBodyWithPoly(body, poly);
    }
}

int CollideBodyWithPoly(RigidBody* body, const CollisionPoly* poly)
{
    bool exhausted = false;
    return CollideSpheresWithPoly(body, poly, &WorldBody, POLY_OF_WORLD, &exhausted);
}

int CollideBodies(RigidBody* a, RigidBody* b)
{
    switch (a->Shape)
    {
    case BODY_SHAPE_HULL:
        switch (b->Shape)
        {
        case BODY_SHAPE_HULL:
            return b->PairPriority >= a->PairPriority ? CollideHullBodies(a, b)
                                                      : CollideHullBodies(b, a);
        case BODY_SHAPE_SPHERE:
            return CollideHullBodies(b, a);
        case BODY_SHAPE_POLY:
            return CollideBodyWithPolyBody(a, b);
        }
        return 0;
    case BODY_SHAPE_SPHERE:
        switch (b->Shape)
        {
        case BODY_SHAPE_HULL:
            return CollideHullBodies(a, b);
        case BODY_SHAPE_SPHERE:
            return CollideSpheres(a, b);
        case BODY_SHAPE_POLY:
            return CollideBodyWithPolyBody(a, b);
        }
        return 0;
    case BODY_SHAPE_POLY:
        if (b->Shape == BODY_SHAPE_HULL || b->Shape == BODY_SHAPE_SPHERE)
        {
            return CollideBodyWithPolyBody(b, a);
        }
        return 0;
    }
    return 0;
}

int CollideBodyWithPolyBody(RigidBody* a, RigidBody* b)
{
    if (!BoxesOverlap(a->Skin.WorldBounds, b->Skin.WorldBounds))
    {
        return 0;
    }
    int made = 0;
    for (int p = 0; p < b->Skin.PolyCount; ++p)
    {
        const CollisionPoly* poly = &b->Skin.WorldPolys[p];
        if (!BoxesOverlap(poly->Bounds, a->Skin.WorldBounds))
        {
            continue;
        }
        bool exhausted = false;
        made += CollideSpheresWithPoly(a, poly, b, POLY_OF_BODY, &exhausted);
        if (exhausted)
        {
            break;
        }
    }
    return made;
}

int CollideSpheres(RigidBody* a, RigidBody* b)
{
    if (a->Skin.SphereCount < 1 || b->Skin.SphereCount < 1)
    {
        return 0;
    }
    const CollisionSphere& s1 = a->Skin.WorldSpheres[0];
    const CollisionSphere& s2 = b->Skin.WorldSpheres[0];
    Vector between = SubtractVectors(s1.Centre, s2.Centre);
    float d = VectorLength(&between);
    float sweptTime = -1.0f;
    Vector sweptNormal = {1.0f, 0.0f, 0.0f};
    if (!SweepSpheres(a, b, &sweptTime, &sweptNormal) && d > s1.Radius + s2.Radius)
    {
        return 0;
    }
    BodyContact* ca = NewBodyContact(a);
    if (!ca)
    {
        return 0;
    }
    AddBodyContact(a, ca);
    BodyContact* cb = NewBodyContact(b);
    if (!cb)
    {
        RemoveBodyContact(a, ca);
        return 0;
    }
    AddBodyContact(b, cb);

    float depth = (d - s1.Radius - s2.Radius) / 2.0f;
    Vector n = {1.0f, 0.0f, 0.0f};
    float time = 1.0f;
    if (sweptTime >= 0.0f)
    {
        n = sweptNormal;
        depth = (DotProduct(between, n) - s1.Radius - s2.Radius) / 2.0f;
        time = sweptTime;
    }
    else if (d > 0.00001f)
    {
        n = ScaleVector(between, 1.0f / d);
        time = 1.0f - depth / d;
    }
    ca->Depth = cb->Depth = depth;
    ca->Time = cb->Time = time;
    ca->Body = a;
    ca->Other = b;
    cb->Body = b;
    cb->Other = a;
    ca->Point = SubtractVectors(SubtractVectors(s1.Centre, ScaleVector(n, s1.Radius)), a->Position);
    ca->OtherPoint =
        SubtractVectors(AddVectors(s2.Centre, ScaleVector(n, s2.Radius)), b->Position);
    ca->WorldPoint = ScaleVector(AddVectors(s1.Centre, s2.Centre), 0.5f);
    ca->ContactPlane = {n.x, n.y, n.z, -DotProduct(n, ca->WorldPoint)};
    cb->Point = ca->OtherPoint;
    cb->OtherPoint = ca->Point;
    cb->WorldPoint = ca->WorldPoint;
    cb->ContactPlane = {-n.x, -n.y, -n.z, -ca->ContactPlane.d};
    ca->RelativeVelocity =
        SubtractVectors(PointVelocity(a, ca->Point), PointVelocity(b, cb->Point));
    cb->RelativeVelocity = ScaleVector(ca->RelativeVelocity, -1.0f);
    SetPairCoefficients(ca, a, b);
    SetPairCoefficients(cb, a, b);
    return 1;
}

int CollideHullBodies(RigidBody* a, RigidBody* b)
{
    if (!BoxesOverlap(a->Skin.WorldBounds, b->Skin.WorldBounds))
    {
        return 0;
    }
    int hits = 0;
    for (int s = 0; s < a->Skin.SphereCount; ++s)
    {
        const CollisionSphere& sphere = a->Skin.WorldSpheres[s];
        for (int h = 0; h < b->Skin.HullCount; ++h)
        {
            BodyContact* c = NewBodyContact(a);
            if (!c)
            {
                return hits;
            }
            Vector point;
            if (!SphereHitsHull(&sphere.Centre, sphere.Radius, &b->Skin.WorldHulls[h], &point,
                                &c->ContactPlane, &c->Depth))
            {
                continue;
            }
            ++hits;
            Vector n = NormalOf(c->ContactPlane);
            c->Body = a;
            c->Other = b;
            c->Point = SubtractVectors(point, a->Position);
            // On the face the sphere touches. Put under the body's position instead, every
            // contact of a crate standing on another fell on one point and merged into one: the
            // upper crate tipped over it and slid off.
            c->WorldPoint = SubtractVectors(sphere.Centre, ScaleVector(n, sphere.Radius + c->Depth));
            c->OtherPoint = SubtractVectors(c->WorldPoint, b->Position);
            c->RelativeVelocity =
                SubtractVectors(PointVelocity(a, c->Point), PointVelocity(b, c->OtherPoint));
            if (DotProduct(c->RelativeVelocity, n) > CONTACT_KEEP_SPEED)
            {
                continue;
            }
            AddBodyContact(a, c);
            BodyContact* c2 = NewBodyContact(b);
            if (!c2)
            {
                RemoveBodyContact(a, c);
                return hits;
            }
            AddBodyContact(b, c2);
            c2->Body = b;
            c2->Other = a;
            c2->Point = c->OtherPoint;
            c2->OtherPoint = c->Point;
            c2->WorldPoint = c->WorldPoint;
            c2->RelativeVelocity = ScaleVector(c->RelativeVelocity, -1.0f);
            c2->ContactPlane = {-c->ContactPlane.a, -c->ContactPlane.b, -c->ContactPlane.c,
                                -c->ContactPlane.d};
            c->Depth /= 2.0f;
            c2->Depth = c->Depth;
            c->Time = c2->Time = 0.0f;
            SetPairCoefficients(c, a, b);
            SetPairCoefficients(c2, a, b);
        }
    }
    return hits;
}
