/*
 * Finds where a car's wheels and body touch world polygons, other bodies and other cars, and
 * records each touch as a contact for its body or car. The entry points narrow the candidates with
 * box tests, then pass the survivors to a routine for the shape met. Those routines take a record
 * from a pool, test the geometry, fill the record and link it with AddWheelContact or
 * AddBodyContact. Contacts with another car, and most with a loose body, are made as two mirrored
 * records, so a pool that runs out halfway must leave neither side linked. The last two functions
 * read the wheels' contact flags to adjust the body's impulse and angular damping.
 */
#include "cars/car_collision.h"

#include <cmath>

#include "cars/wheel_contacts.h"
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "physics/contacts.h"
#include "physics/rigid_body.h"
#include "physics/surface_materials.h"
#include "race/race_clock.h"
#include "shell/settings.h"

namespace
{
// At or below this distance between centres, SpheresTouch stops deriving a direction from them,
// since dividing by so small a length would give a useless normal or a division by zero.
constexpr float COINCIDENT_DISTANCE = 1e-05f;

// The six floats are three min/max pairs, one for each axis, and the boxes meet only if all three
// intervals overlap. The comparisons accept equality, so intervals 0 to 2 and 2 to 5 count as
// meeting.
bool BoxesMeet(const float a[6], const float b[6])
{
    return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3] && a[4] <= b[5] &&
           b[4] <= a[5];
}

Vector NormalOf(const Plane& p)
{
    return {p.a, p.b, p.c};
}

// The offset r runs from the body's Position to the point, in world axes. Callers therefore
// subtract Position from a world point before they ask for its velocity.
Vector PointVelocity(const RigidBody* body, const Vector& r)
{
    Vector v;
    GetBodyPointVelocity(body, &r, &v);
    return v;
}

// The wheel half of a wheel-body pair, from the wheel's point of view.
void FillWheelSide(WheelContact* w, Car* car, int i, RigidBody* body, const Vector& worldPoint,
                   const Plane& plane, float depth, float time)
{
    const RigidBody* carBody = &car->Body->Body;
    const Wheel& wheel = car->Wheels[i];
    w->Owner = car;
    w->WheelIndex = i;
    w->Partner = body;
    w->WorldPoint = worldPoint;
    // Both offsets have to be set before the relative velocity, which reads them back from the
    // record.
    w->Point = SubtractVectors(worldPoint, carBody->Position);
    w->PartnerPoint = SubtractVectors(worldPoint, body->Position);
    // The sign convention is car minus partner. AddWheelBodyPair negates the result for the body's
    // record, so changing the order here would change both sides.
    w->RelativeVelocity =
        SubtractVectors(PointVelocity(carBody, w->Point), PointVelocity(body, w->PartnerPoint));
    w->ContactPlane = plane;
    w->Depth = depth;
    w->Time = time;
    // Coefficients of wheel and body multiply, so a zero on either side removes that effect from
    // the contact.
    w->Grip = wheel.Grip * body->Grip;
    w->StaticFriction = wheel.StaticFriction * body->StaticFriction;
    w->KineticFriction = wheel.KineticFriction * body->KineticFriction;
    w->Restitution = car->Springs[i].Restitution;
    w->Surface = nullptr;
    w->Poly = nullptr;
}

// A wheel contact and the body's reaction; 0 when either pool is out.
int AddWheelBodyPair(Car* car, int i, RigidBody* body, const Vector& worldPoint, const Plane& plane,
                     float depth, float time)
{
    // Both records are obtained before either is filled or linked. If the second request fails,
    // the first has not been attached to the car, so no wheel is left with a contact the body
    // knows nothing of.
    WheelContact* w = NewWheelContact();
    if (!w)
    {
        return 0;
    }
    BodyContact* c = NewBodyContact(body);
    if (!c)
    {
        return 0;
    }
    // The wheel side goes first because the body side below copies its points, velocity and
    // coefficients from w.
    FillWheelSide(w, car, i, body, worldPoint, plane, depth, time);
    c->Body = body;
    c->Other = &car->Body->Body;
    c->Point = w->PartnerPoint;
    c->OtherPoint = w->Point;
    c->WorldPoint = worldPoint;
    c->RelativeVelocity = ScaleVector(w->RelativeVelocity, -1.0f);
    // Negating all four coefficients keeps the same plane but turns its face round: (0, 1, 0, -5)
    // and (0, -1, 0, 5) both hold the points at height 5.
    c->ContactPlane = {-plane.a, -plane.b, -plane.c, -plane.d};
    c->Depth = depth;
    c->Time = time;
    c->Grip = w->Grip;
    c->StaticFriction = w->StaticFriction;
    c->KineticFriction = w->KineticFriction;
    c->Restitution = w->Restitution;
    c->Surface = nullptr;
    c->Poly = nullptr;
    AddBodyContact(body, c);
    AddWheelContact(car, w);
    // The pair counts as one in the caller's total, although two records were linked.
    return 1;
}

// Depth, normal (from b to a) and time of two touching spheres; false when apart.
bool SpheresTouch(const Vector& ca, float ra, const Vector& cb, float rb, float depthScale,
                  float* depth, Vector* normal, float* time)
{
    const Vector d = SubtractVectors(ca, cb);
    const float dist = VectorLength(&d);
    // Spheres that just touch pass with depth 0; deeper overlap gives a negative depth. With radii
    // 3 and 2, distance 4 and depthScale 1, the depth is -1 and the time 1 + 1/4 = 1.25; with
    // depthScale 0.5 they are -0.5 and 1.125.
    if (dist > ra + rb)
    {
        return false;
    }
    *depth = (dist - ra - rb) * depthScale;
    // Coincident centres have no direction between them, so a fixed +x normal and a time of 1
    // stand in and the divisions below are avoided.
    if (dist <= COINCIDENT_DISTANCE)
    {
        *normal = {1.0f, 0.0f, 0.0f};
        *time = 1.0f;
    }
    else
    {
        *normal = ScaleVector(d, 1.0f / dist);
        *time = 1.0f - *depth / dist;
    }
    return true;
}
} // namespace

void CollideCarWithWorld(Car* car)
{
    RigidBody* b = &car->Body->Body;
    GridCell* cell = GetGridCell(&b->Position);
    // With no cell under the body the function leaves before the wheel flags are touched, so they
    // keep the values of the previous call and no wheel is tested, not even against its own cell.
    if (!cell)
    {
        return;
    }
    for (Wheel& w : car->Wheels)
    {
        // This reads the contact flag left by the previous pass, so it must come before the mask
        // below. A wheel that was off the ground ends its skid here.
        if (!(w.Flags & WHEEL_IN_CONTACT))
        {
            w.Skid.Active = 0;
        }
        // Flags outside WHEEL_KEPT_FLAGS are dropped before new contacts are gathered. The oil
        // flag is tested after the mask, so the branch below depends on the mask letting it
        // through.
        w.Flags &= WHEEL_KEPT_FLAGS;
        if (w.Flags & WHEEL_ON_OIL)
        {
            // The oil flag is used up once: it restarts the timer at zero, and later passes
            // without the flag count up from there.
            w.Flags &= ~WHEEL_ON_OIL;
            w.OilTimer = 0.0f;
        }
        else
        {
            // The cap stops the timer at the full recovery time, so it does not grow without limit
            // on a wheel that never meets oil.
            w.OilTimer = std::fmin(w.OilTimer + FrameTime, WHEEL_OIL_RECOVERY_TIME);
        }
    }
    int first = 0, end = 0;
    // Elements 2 and 3 are the minimum and maximum of one axis of the box; they limit the walk to
    // part of the cell's entries.
    FindCellPolyRange(cell, car->BoundingBox[2], car->BoundingBox[3], &first, &end);
    const uint64_t squares = BoxSquares(car->BoundingBox);
    int32_t found[CELL_WALK_BLOCK];
    // The loop has no step of its own: GatherCellEntries moves from forward through the pointer. A
    // batch that yields no entries does not end the walk; only reaching end does.
    for (int from = first; from < end;)
    {
        const int n = GatherCellEntries(cell, squares, &from, end, found);
        for (int k = 0; k < n; ++k)
        {
            const int e = found[k];
            // Where the cell keeps its own boxes, an entry can be dropped before its polygon is
            // fetched. The boxes are optional, so the same flag and bounds tests are repeated on
            // the polygon below.
            if (cell->Boxes && ((cell->Boxes[e].Flags & COLLISION_POLY_NO_OBJECTS) ||
                                !BoxesMeet(cell->Boxes[e].Bounds, car->BoundingBox)))
            {
                continue;
            }
            const CollisionPoly* poly = GetCellPoly(cell->Entries[e]);
            if (!poly || (poly->Flags & COLLISION_POLY_NO_OBJECTS) ||
                !BoxesMeet(poly->Bounds, car->BoundingBox))
            {
                continue;
            }
            for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
            {
                // A polygon gets this far only if it meets car->BoundingBox. That box must
                // therefore enclose the swept boxes of the wheels and the body's bounds, or
                // contacts are lost before these tests.
                if ((car->Wheels[i].Flags & WHEEL_PRESENT) &&
                    BoxesMeet(car->Wheels[i].SweptBox, poly->Bounds))
                {
                    CollideWheelWithPoly(car, i, poly);
                }
            }
            if (BoxesMeet(b->Skin.WorldBounds, poly->Bounds))
            {
                CollideBodyWithPoly(b, poly);
            }
        }
    }
    // A long car's wheel can stand past the reach of the body's cell: it meets the floor of its
    // own cell too (the duplicate pass keeps one of two contacts with one polygon).
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        const Wheel& w = car->Wheels[i];
        GridCell* own = (w.Flags & WHEEL_PRESENT) ? GetGridCell(&w.Centre) : nullptr;
        // A wheel in the body's cell has already been tested against that cell's polygons above,
        // so only wheels standing in another cell go on.
        if (!own || own == cell)
        {
            continue;
        }
        // The range and the squares come from this wheel's swept box instead of the car's, since
        // only the one wheel is being tested. The variables first and end are reused, the walk
        // above being finished with them.
        FindCellPolyRange(own, w.SweptBox[2], w.SweptBox[3], &first, &end);
        const uint64_t wheelSquares = BoxSquares(w.SweptBox);
        for (int from = first; from < end;)
        {
            const int n = GatherCellEntries(own, wheelSquares, &from, end, found);
            for (int k = 0; k < n; ++k)
            {
                const int e = found[k];
                if (own->Boxes && ((own->Boxes[e].Flags & COLLISION_POLY_NO_OBJECTS) ||
                                   !BoxesMeet(w.SweptBox, own->Boxes[e].Bounds)))
                {
                    continue;
                }
                const CollisionPoly* poly = GetCellPoly(own->Entries[e]);
                if (poly && !(poly->Flags & COLLISION_POLY_NO_OBJECTS) &&
                    BoxesMeet(w.SweptBox, poly->Bounds))
                {
                    CollideWheelWithPoly(car, i, poly);
                }
            }
        }
    }
}

int CollideWheelWithPoly(Car* car, int i, const CollisionPoly* poly)
{
    Wheel& wheel = car->Wheels[i];
    const RigidBody* b = &car->Body->Body;
    // The record is requested before the geometry is known. Nothing reaches the car until
    // AddWheelContact at the end, so the early returns have nothing to unlink.
    WheelContact* c = NewWheelContact();
    if (!c)
    {
        return 0;
    }
    // The sphere test's own first rejection, without the call: most wheels stand clear.
    if (PlaneDistance(&poly->FacePlane, &wheel.Centre) - wheel.Radius > COLLISION_SKIN)
    {
        // Only a centre too far in front of the face is turned away here: distance 12 with radius
        // 10 leaves a gap of 2 to compare with the skin. A centre behind the plane gives a
        // negative distance and goes on to the full test.
        return 0;
    }
    SphereContact hit;
    // The test gets the centre before and after the move, so it can judge the path of the wheel
    // and not just where it ended.
    if (!SphereHitsPoly(&wheel.PreviousCentre, &wheel.Centre, wheel.Radius, poly, &hit))
    {
        return 0;
    }
    const Vector n = NormalOf(hit.ContactPlane);
    // The stored world point is lifted 2 units along the normal, so a hit on a floor at height 100
    // is recorded at 102. The offset used for velocity, c->Point, is not lifted.
    c->WorldPoint = AddVectors(hit.WorldPoint, ScaleVector(n, 2.0f));
    // The hit point is relative to the wheel's centre. Adding the centre and subtracting the car's
    // Position turns it into an offset from the body, as PointVelocity needs.
    c->Point = SubtractVectors(AddVectors(hit.Point, wheel.Centre), b->Position);
    c->RelativeVelocity = PointVelocity(b, c->Point);
    // The wheel also moves along the body's up axis on its suspension. That motion counts only in
    // the separation test; the stored RelativeVelocity leaves it out.
    const Vector withSuspension =
        AddVectors(c->RelativeVelocity, ScaleVector(b->Rotation.up, wheel.SuspensionVelocity));
    // A positive component along the normal means the wheel is already leaving the surface. With
    // an upward normal, a body falling at 3 and a suspension velocity of 5 give +2, so there is no
    // contact. Exactly zero is kept, which covers a wheel at rest.
    if (DotProduct(withSuspension, n) > 0.0f)
    {
        return 0;
    }
    c->ContactPlane = hit.ContactPlane;
    c->Depth = hit.Depth;
    c->Time = hit.Time;
    const SurfaceMaterial* surface = GetSurfaceMaterial(poly->Surface);
    c->Surface = surface;
    c->Owner = car;
    c->WheelIndex = i;
    c->Grip = wheel.Grip;
    c->StaticFriction = wheel.StaticFriction;
    c->KineticFriction = wheel.KineticFriction;
    // The adjustment runs while the record still holds the wheel's own coefficients, before the
    // material scales them. Without a material they stay unscaled.
    if (surface)
    {
        AdjustWheelContactForSurface(c, surface);
        c->Grip *= surface->Grip;
        c->StaticFriction *= surface->Friction;
        c->KineticFriction *= surface->Friction;
    }
    c->Restitution = 0.0f;
    c->Partner = &WorldBody;
    c->Poly = poly;
    c->PartnerPoint = {0.0f, 0.0f, 0.0f};
    AddWheelContact(car, c);
    return 1;
}

int CollideCars(Car* a, Car* b)
{
    // Outside simulation mode the cars meet only as simple spheres, and no hull or wheel is
    // tested.
    if (CurrentGame.PlayMode != PLAY_MODE_SIMULATION)
    {
        return CollideCarsSimple(a, b);
    }
    RigidBody* ab = &a->Body->Body;
    RigidBody* bb = &b->Body->Body;
    // Both wheel-body calls are needed, as each tests only the wheels of its first argument. C++
    // does not fix the order in which the terms of a sum are evaluated, so none of these calls may
    // rely on another having run.
    return CollideBodies(ab, bb) + CollideWheelsWithBody(a, bb) + CollideWheelsWithBody(b, ab) +
           CollideWheelsWithWheels(a, b);
}

int CollideCarWithBody(Car* car, RigidBody* body)
{
    return CollideBodies(&car->Body->Body, body) + CollideWheelsWithBody(car, body);
}

int CollideWheelsWithBody(Car* car, RigidBody* body)
{
    int made = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        const Wheel& w = car->Wheels[i];
        if (!(w.Flags & WHEEL_PRESENT) || !BoxesMeet(w.SweptBox, body->Skin.WorldBounds))
        {
            continue;
        }
        // A body of any other shape gets no wheel contacts, and that is not treated as an error.
        switch (body->Shape)
        {
        case BODY_SHAPE_HULL: made += CollideWheelWithHullBody(car, i, body); break;
        case BODY_SHAPE_SPHERE: made += CollideWheelWithSphereBody(car, i, body); break;
        case BODY_SHAPE_POLY: made += CollideWheelWithPolyBody(car, i, body); break;
        default: break;
        }
    }
    return made;
}

int CollideWheelWithHullBody(Car* car, int i, RigidBody* body)
{
    const Wheel& w = car->Wheels[i];
    int made = 0;
    // Missing world hulls end the loop before its first pass, so the result is 0. One wheel can
    // make a separate contact with each hull it touches.
    for (int h = 0; body->Skin.WorldHulls && h < body->Skin.HullCount; ++h)
    {
        Vector point;
        Plane plane;
        float depth;
        if (!SphereHitsHull(&w.Centre, w.Radius, &body->Skin.WorldHulls[h], &point, &plane, &depth))
        {
            continue;
        }
        if (!AddWheelBodyPair(car, i, body, point, plane, depth, 0.0f))
        {
            // An empty pool ends the search, but pairs already linked stay and are counted.
            break;
        }
        ++made;
    }
    return made;
}

int CollideWheelWithSphereBody(Car* car, int i, RigidBody* body)
{
    // This guard protects the read of element 0 below. Only that first sphere is used, however
    // many the skin holds.
    if (!body->Skin.WorldSpheres || body->Skin.SphereCount <= 0)
    {
        return 0;
    }
    const Wheel& w = car->Wheels[i];
    const CollisionSphere& s = body->Skin.WorldSpheres[0];
    float depth, time;
    Vector n;
    if (!SpheresTouch(w.Centre, w.Radius, s.Centre, s.Radius, 0.5f, &depth, &n, &time))
    {
        return 0;
    }
    // The contact lies midway between the centres whatever the radii: centres at 0 and 10 give 5.
    // With radii 4 and 8 the overlap of 2 is halved by the 0.5 scale above to a depth of -1.
    const Vector world =
        AddVectors(w.Centre, ScaleVector(SubtractVectors(s.Centre, w.Centre), 0.5f));
    // The last coefficient is chosen so that the plane passes through the contact point: the
    // normal dotted with that point, plus d, is zero.
    const Plane plane = {n.x, n.y, n.z, -DotProduct(n, world)};
    return AddWheelBodyPair(car, i, body, world, plane, depth, time);
}

// Follows the steps of CollideWheelWithPoly for each polygon of the body's skin, but measures
// velocity against the moving body and records a contact for the wheel only.
int CollideWheelWithPolyBody(Car* car, int i, RigidBody* body)
{
    Wheel& wheel = car->Wheels[i];
    const RigidBody* b = &car->Body->Body;
    int made = 0;
    for (int k = 0; body->Skin.WorldPolys && k < body->Skin.PolyCount; ++k)
    {
        const CollisionPoly* poly = &body->Skin.WorldPolys[k];
        if (!BoxesMeet(poly->Bounds, wheel.SweptBox))
        {
            continue;
        }
        WheelContact* c = NewWheelContact();
        if (!c)
        {
            break;
        }
        SphereContact hit;
        if (!SphereHitsPoly(&wheel.PreviousCentre, &wheel.Centre, wheel.Radius, poly, &hit))
        {
            continue;
        }
        const Vector n = NormalOf(hit.ContactPlane);
        c->WorldPoint = AddVectors(hit.WorldPoint, ScaleVector(n, 2.0f));
        c->Point = SubtractVectors(AddVectors(hit.Point, wheel.Centre), b->Position);
        // Only the body's linear velocity is subtracted here; FillWheelSide, by contrast, takes
        // the velocity of the touched point.
        c->RelativeVelocity = SubtractVectors(PointVelocity(b, c->Point), body->Velocity);
        const Vector withSuspension =
            AddVectors(c->RelativeVelocity, ScaleVector(b->Rotation.up, wheel.SuspensionVelocity));
        if (DotProduct(withSuspension, n) > 0.0f)
        {
            continue;
        }
        const SurfaceMaterial* surface = GetSurfaceMaterial(poly->Surface);
        c->ContactPlane = hit.ContactPlane;
        c->Depth = hit.Depth;
        c->Time = hit.Time;
        c->Surface = surface;
        c->Owner = car;
        c->WheelIndex = i;
        // A polygon without a known material counts as factor 1, leaving the wheel's own
        // coefficients.
        c->Grip = wheel.Grip * (surface ? surface->Grip : 1.0f);
        c->StaticFriction = wheel.StaticFriction * (surface ? surface->Friction : 1.0f);
        c->KineticFriction = wheel.KineticFriction * (surface ? surface->Friction : 1.0f);
        c->Restitution = 0.0f;
        c->Partner = &WorldBody;
        c->Poly = nullptr;
        c->PartnerPoint = {0.0f, 0.0f, 0.0f};
        AddWheelContact(car, c);
        ++made;
    }
    return made;
}

int CollideWheelsWithWheels(Car* a, Car* b)
{
    int made = 0;
    RigidBody* ab = &a->Body->Body;
    RigidBody* bb = &b->Body->Body;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        const Wheel& wa = a->Wheels[i];
        if (!(wa.Flags & WHEEL_PRESENT))
        {
            continue;
        }
        for (int j = 0; j < CAR_WHEEL_COUNT; ++j)
        {
            const Wheel& wb = b->Wheels[j];
            if (!(wb.Flags & WHEEL_PRESENT) || !BoxesMeet(wa.SweptBox, wb.SweptBox))
            {
                continue;
            }
            float depth, time;
            Vector n;
            if (!SpheresTouch(wa.Centre, wa.Radius, wb.Centre, wb.Radius, 1.0f, &depth, &n, &time))
            {
                continue;
            }
            WheelContact* ca = NewWheelContact();
            if (!ca)
            {
                return made;
            }
            // The first record is linked before the second is requested, and is filled later
            // through the same pointer. If the second request fails it has to be removed again, or
            // car a would keep an unfilled contact.
            AddWheelContact(a, ca);
            WheelContact* cb = NewWheelContact();
            if (!cb)
            {
                RemoveWheelContact(a, ca);
                return made;
            }
            const Vector world =
                AddVectors(wa.Centre, ScaleVector(SubtractVectors(wb.Centre, wa.Centre), 0.5f));
            // The normal points from b's wheel to a's, so each surface point lies against or along
            // it. With centres at x = 10 and x = 3 and radii of 4, the normal is +x, a's point is
            // at 6, b's at 7, and the overlap is 1.
            const Vector pa = SubtractVectors(AddVectors(wa.Centre, ScaleVector(n, -wa.Radius)),
                                              ab->Position);
            const Vector pb = SubtractVectors(AddVectors(wb.Centre, ScaleVector(n, wb.Radius)),
                                              bb->Position);
            const Vector rel = SubtractVectors(PointVelocity(ab, pa), PointVelocity(bb, pb));
            struct Side
            {
                WheelContact* c;
                Car* car;
                int wheel;
                Vector point;
                Vector normal;
                // Relative velocity is a minus b on the first side; the second negates it together
                // with the normal, so both sides agree on whether the wheels are closing.
                Vector rel;
            } sides[2] = {{ca, a, i, pa, n, rel},
                          {cb, b, j, pb, ScaleVector(n, -1.0f), ScaleVector(rel, -1.0f)}};
            for (const Side& s : sides)
            {
                s.c->Owner = s.car;
                s.c->WheelIndex = s.wheel;
                s.c->Partner = &s.car->Body->Body;
                s.c->Point = s.point;
                s.c->PartnerPoint = {0.0f, 0.0f, 0.0f};
                s.c->WorldPoint = world;
                s.c->RelativeVelocity = s.rel;
                s.c->ContactPlane = {s.normal.x, s.normal.y, s.normal.z,
                                     -DotProduct(s.normal, world)};
                s.c->Depth = depth;
                s.c->Time = time;
                s.c->Grip = wa.Grip * wb.Grip;
                s.c->StaticFriction = wa.StaticFriction * wb.StaticFriction;
                s.c->KineticFriction = wa.KineticFriction * wb.KineticFriction;
                // Grip and friction are the same product on both sides, but each side takes the
                // restitution of its own spring, so the two may differ.
                s.c->Restitution = s.car->Springs[s.wheel].Restitution;
                s.c->Surface = nullptr;
                s.c->Poly = nullptr;
            }
            AddWheelContact(b, cb);
            made += 2;
        }
    }
    return made;
}

// Makes at most one pair of contacts, from the sphere pair whose centres lie nearest by their
// largest axis difference.
int CollideCarsSimple(Car* a, Car* b)
{
    const CollisionSphere* sa = a->SimpleWorldSpheres;
    const CollisionSphere* sb = b->SimpleWorldSpheres;
    struct Pair
    {
        int i, j;
    } pairs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A pair is allowed only if each car has the spheres it names. The first is always allowed, so
    // best is valid after the loop, and each car must have at least one sphere.
    bool allowed[4] = {true, a->SimpleSphereCount > 1,
                       a->SimpleSphereCount > 1 && b->SimpleSphereCount > 1,
                       b->SimpleSphereCount > 1};
    int best = -1;
    float bestGap = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        if (!allowed[k])
        {
            continue;
        }
        const Vector d = SubtractVectors(sa[pairs[k].i].Centre, sb[pairs[k].j].Centre);
        // The largest axis difference stands in for distance without a square root: (3, -7, 2)
        // gives 7. On a tie the earlier pair stays, because the comparison below is strict.
        const float gap = std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z)));
        if (best < 0 || gap < bestGap)
        {
            best = k;
            bestGap = gap;
        }
    }
    const CollisionSphere& A = sa[pairs[best].i];
    const CollisionSphere& B = sb[pairs[best].j];
    const float reach = A.Radius + B.Radius;
    const Vector d = SubtractVectors(A.Centre, B.Centre);
    // The gap never exceeds the true distance, so a gap beyond reach settles the matter cheaply.
    // The second test compares squared lengths for the exact answer.
    if (bestGap > reach || DotProduct(d, d) > reach * reach)
    {
        return 0;
    }
    float depth, time;
    Vector n;
    SpheresTouch(A.Centre, A.Radius, B.Centre, B.Radius, 0.5f, &depth, &n, &time);
    RigidBody* ab = &a->Body->Body;
    RigidBody* bb = &b->Body->Body;
    BodyContact* ca = NewBodyContact(ab);
    if (!ca)
    {
        return 0;
    }
    // The order is the same as for two wheels: link the first, request the second, and unlink the
    // first if that fails.
    AddBodyContact(ab, ca);
    BodyContact* cb = NewBodyContact(bb);
    if (!cb)
    {
        RemoveBodyContact(ab, ca);
        return 0;
    }
    const Vector world = AddVectors(A.Centre, ScaleVector(SubtractVectors(B.Centre, A.Centre), 0.5f));
    // Linear velocities suffice because both contact offsets are set to zero below: the contact
    // acts at each body's Position, so spin plays no part.
    const Vector rel = SubtractVectors(ab->Velocity, bb->Velocity);
    struct Side
    {
        BodyContact* c;
        RigidBody* body;
        RigidBody* other;
        Vector normal;
        Vector rel;
    } sides[2] = {{ca, ab, bb, n, rel}, {cb, bb, ab, ScaleVector(n, -1.0f), ScaleVector(rel, -1.0f)}};
    for (const Side& s : sides)
    {
        s.c->Body = s.body;
        s.c->Other = s.other;
        s.c->Point = {0.0f, 0.0f, 0.0f};
        s.c->OtherPoint = {0.0f, 0.0f, 0.0f};
        s.c->WorldPoint = world;
        s.c->RelativeVelocity = s.rel;
        s.c->ContactPlane = {s.normal.x, s.normal.y, s.normal.z, -DotProduct(s.normal, world)};
        s.c->Depth = depth;
        s.c->Time = time;
        s.c->Grip = s.c->StaticFriction = s.c->KineticFriction = s.c->Restitution = 0.0f;
        s.c->Surface = nullptr;
        s.c->Poly = nullptr;
    }
    AddBodyContact(bb, cb);
    return 2;
}

void ApplySideRightingForce(Car* car)
{
    unsigned mask = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        const Wheel& w = car->Wheels[i];
        if ((w.Flags & WHEEL_PRESENT) && (w.Flags & WHEEL_IN_CONTACT))
        {
            mask |= 1u << i;
        }
    }
    // The mask has one bit for each wheel: 5 is wheels 0 and 2, 10 is wheels 1 and 3. A third
    // wheel on the ground, or any other pair, gives another value and no force.
    if (mask != 5 && mask != 10)
    {
        return;
    }
    RigidBody* b = &car->Body->Body;
    const Vector up = b->Rotation.up;
    // The factor grows with the tilt: a level car, up.y = 1, gets 0.5, and once up.y is within 0.5
    // of zero it stays at the full 1.
    const float f = std::fmin(1.5f - std::fabs(up.y), 1.0f);
    // The forward speed keeps its sign, so a car rolling backwards is pushed the opposite way
    // along its up axis. FrameTime makes the push an impulse for one step, which is added to what
    // the body has already gathered.
    const float s = car->DownForceMod * DotProduct(b->Velocity, b->Rotation.look) * FrameTime * f;
    b->Impulse = AddVectors(b->Impulse, ScaleVector(up, s));
}

void UpdateCarAngularResistance(Car* car)
{
    RigidBody* b = &car->Body->Body;
    bool inContact = false;
    for (const Wheel& w : car->Wheels)
    {
        inContact = inContact || (w.Flags & WHEEL_IN_CONTACT);
    }
    // The damping is worked out from the base value on each call, so the airborne factor never
    // builds up. One wheel in contact is enough for the full base damping.
    b->AngularDamping =
        inContact ? b->BaseAngularDamping : b->BaseAngularDamping * b->AirborneDampingFactor;
}
