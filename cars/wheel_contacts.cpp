/*
 * Turns the wheel contacts of a step into suspension travel, body shift, impulses and skid marks.
 * Contacts hang on a doubly linked list of the car. ProcessWheelContacts drops duplicates and
 * resolves penetration; ApplyWheelContactForces then fills in each contact's normal speed and
 * alignment, which ComputeWheelContactForce needs, and sums the results on the body.
 * UpdateCarSkids comes after that, since it reads the slide speeds and wheel flags the force step
 * leaves behind. World Y points down, so a floor's normal has a negative y.
 */
#include "cars/wheel_contacts.h"

#include <cmath>
#include <initializer_list>

#include "cars/car_wheels.h"
#include "cars/skid_marks.h"
#include "objects/objects.h"
#include "objects/sparks.h"
#include "physics/collision_polys.h"
#include "physics/contact_resolution.h"
#include "physics/contacts.h"
#include "physics/rigid_body.h"
#include "physics/surface_materials.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "shell/log.h"
#include "shell/settings.h"

WheelContactCountRecord WheelContactCounts;

namespace
{
constexpr float DUPLICATE_HEIGHT = 3.0f;
constexpr float SKID_MIN_SLIDE_SPEED = 450.0f;
constexpr float FORCE_EPSILON = 0.005f;

int SignOf(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

bool IsPolyContact(const WheelContact* c)
{
    return c->Poly != nullptr;
}

// Merges two pushes axis by axis without counting a shared one twice: the larger of two equal
// signs wins, and on opposite signs p keeps its own. (2, 0, -1) with (3, 1, 4) gives (3, 1, -1).
void CombinePush(Vector* p, const Vector& q)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        float& a = (&p->x)[axis];
        const float b = (&q.x)[axis];
        if (a == 0.0f)
        {
            a = b;
        }
        else if (SignOf(a) == SignOf(b) && std::fabs(b) > std::fabs(a))
        {
            a = b;
        }
    }
}

// The direction the wheel rolls along the surface. Its length is the sine of the angle between
// normal and axle, so it shrinks towards 0 as the wheel lies on its side.
Vector RollingAxis(const Wheel& w, const Vector& n)
{
    return CrossProduct(n, w.SteerMatrix.right);
}

// Tries both dust kinds of the surface, each with its own threshold on the friction impulse m.
// Particles are thrown along the drive and against the friction, with a lift that grows with m. A
// surface with a dust number out of range uses row 0.
void MakeDust(const Wheel& w, const WheelContact* c, const RigidBody& b, float d, const Vector& a,
              const Vector& ff, float m)
{
    const DustRow& row = DustTable[c->Surface->Dust < 0 || c->Surface->Dust >= DUST_COUNT
                                       ? 0
                                       : c->Surface->Dust];
    const float im = b.InvMass;
    const DustKind* kinds[2] = {&row.First, &row.Second};
    const float threshold[2] = {15.0f, 6.0f};
    const float scale[2] = {50.0f, 10.0f};
    for (int k = 0; k < 2; ++k)
    {
        const DustKind& kind = *kinds[k];
        if (kind.Type == 0 || kind.Type == SPARK_NONE || m <= im * threshold[k] ||
            VisualRandom() / 32767.0f >= ParticleDensity * kind.Chance)
        {
            continue;
        }
        const float s = im * scale[k];
        Vector v = SubtractVectors(ScaleVector(a, im * 0.5f * d), ScaleVector(ff, s));
        v.y -= s * 0.5f * m;
        CreateSpark(kind.Type, &c->WorldPoint, &v, kind.Size * s * m, ~uint64_t(0));
        (void)w;
    }
}
} // namespace

// Puts the contact at the head of the list and counts its pool slot as used; RemoveWheelContact
// does not give the slot back.
void AddWheelContact(Car* car, WheelContact* contact)
{
    contact->Owner = car;
    contact->Prev = nullptr;
    contact->Next = car->WheelContacts;
    if (car->WheelContacts)
    {
        car->WheelContacts->Prev = contact;
    }
    car->WheelContacts = contact;
    ++car->WheelContactCount;
    ++WheelContactPool.Used;
    ++WheelContactCounts.Added;
}

// Clears the contact's own links, so a loop that removes while walking must have saved Next
// beforehand.
void RemoveWheelContact(Car* car, WheelContact* contact)
{
    if (contact->Prev)
    {
        contact->Prev->Next = contact->Next;
    }
    else
    {
        car->WheelContacts = contact->Next;
    }
    if (contact->Next)
    {
        contact->Next->Prev = contact->Prev;
    }
    contact->Next = contact->Prev = nullptr;
    --car->WheelContactCount;
    ++WheelContactCounts.Removed;
}

// Pushes from polygon contacts add up in p, the others gather in q. Friction is scaled in place,
// so a second run on the same contacts would scale it again.
void ProcessWheelContacts(Car* car)
{
    RigidBody* b = &car->Body->Body;
    Vector p[CAR_WHEEL_COUNT] = {};
    Vector q[CAR_WHEEL_COUNT] = {};
    for (WheelContact *c = car->WheelContacts, *next; c; c = next)
    {
        next = c->Next;
        Wheel& w = car->Wheels[c->WheelIndex];
        // Not yet built: the oil slicks; a wheel only recovers from oil.
        if (w.OilTimer < WHEEL_OIL_RECOVERY_TIME)
        {
            // Grip returns gradually: a timer of 0 leaves about 0.037 of the friction, and 2.5
            // would give 0.5.
            const float f = (w.OilTimer + 0.2f) * 0.5f / 2.7f;
            c->StaticFriction *= f;
            c->KineticFriction *= f;
        }
        bool dropped = false;
        for (WheelContact *d = c->Next, *dNext; d; d = dNext)
        {
            dNext = d->Next;
            if (d->WheelIndex != c->WheelIndex || !IsPolyContact(c) || !IsPolyContact(d))
            {
                continue;
            }
            // Two polygon contacts of one wheel stay separate only if both heights differ by 3 or
            // more. Otherwise their pushes would be added together for what is nearly the same
            // touch.
            if (std::fabs(c->Point.y - d->Point.y) >= DUPLICATE_HEIGHT &&
                std::fabs(c->WorldPoint.y - d->WorldPoint.y) >= DUPLICATE_HEIGHT)
            {
                continue;
            }
            // Depth is negative inside the surface, so the smaller value is the deeper contact and
            // is kept: -2 wins over -1. The survivor takes its polygon's face plane, which the
            // push and the forces then follow.
            if (c->Depth <= d->Depth)
            {
                // The outer loop must not step onto a contact that is about to be unlinked.
                if (d == next)
                {
                    next = d->Next;
                }
                RemoveWheelContact(car, d);
                c->ContactPlane = c->Poly->FacePlane;
            }
            else
            {
                // The deeper d stays further down the list and gets its own turn, so c adds no
                // push.
                RemoveWheelContact(car, c);
                d->ContactPlane = d->Poly->FacePlane;
                dropped = true;
                break;
            }
        }
        if (dropped || c->Depth >= 0.0f)
        {
            continue;
        }
        const Vector n = {c->ContactPlane.a, c->ContactPlane.b, c->ContactPlane.c};
        if (IsPolyContact(c))
        {
            p[c->WheelIndex] = AddVectors(p[c->WheelIndex], ScaleVector(n, -c->Depth));
        }
        else
        {
            AccumulateShift(&q[c->WheelIndex], -c->Depth / 2.0f, &n);
        }
    }
    // A sleeping body is not moved, but its list has still been thinned and its friction scaled.
    if (b->Sleeping)
    {
        return;
    }
    const Vector up = b->Rotation.up;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        Wheel& w = car->Wheels[i];
        CombinePush(&p[i], q[i]);
        // The part of the push along the up row goes into the suspension, and what exceeds its
        // travel stays with the body. With MaxTravel 5, position 4 and d 3, the wheel stops at 5,
        // d becomes 1 and the remaining 2 shift the body.
        float d = DotProduct(p[i], up);
        w.SuspensionPosition += d;
        if (w.SuspensionPosition > w.MaxTravel)
        {
            d -= w.SuspensionPosition - w.MaxTravel;
            w.SuspensionPosition = w.MaxTravel;
        }
        else if (w.SuspensionPosition < -w.MaxTravel)
        {
            d -= w.SuspensionPosition + w.MaxTravel;
            w.SuspensionPosition = -w.MaxTravel;
        }
        p[i] = SubtractVectors(p[i], ScaleVector(up, d));
        const float length = VectorLength(&p[i]);
        if (length > 0.0f)
        {
            const Vector n = ScaleVector(p[i], 1.0f / length);
            AccumulateShift(&b->Shift, length, &n);
        }
    }
}

// Sums are applied after the loop, so one contact's impulse does not reach the body before the
// next is worked out.
void ApplyWheelContactForces(Car* car)
{
    RigidBody* b = &car->Body->Body;
    const Vector up = b->Rotation.up;
    const bool flatWallsNoTorque =
        CurrentGame.PlayMode == PLAY_MODE_CONSOLE || CurrentGame.PlayMode == PLAY_MODE_JUNIOR_RC;
    Vector force = {0.0f, 0.0f, 0.0f};
    Vector torque = {0.0f, 0.0f, 0.0f};
    for (WheelContact* c = car->WheelContacts; c; c = c->Next)
    {
        const Vector n = {c->ContactPlane.a, c->ContactPlane.b, c->ContactPlane.c};
        c->NormalSpeed = DotProduct(c->RelativeVelocity, n);
        c->UpAlignment = DotProduct(n, up);
        Wheel& w = car->Wheels[c->WheelIndex];
        if (c->Depth < 0.0f)
        {
            // Upright on a flat floor the alignment is -1, so a normal speed of -50 gives a
            // suspension velocity of -50, plus one step of gravity. With several contacts on a
            // wheel, the last one's value remains.
            w.SuspensionVelocity = -(c->UpAlignment * c->NormalSpeed) + up.y * w.Gravity * FrameTime;
        }
        Vector f;
        ComputeWheelContactForce(car, c, &f);
        force = AddVectors(force, f);
        // In these two play modes a steep wall pushes the car but does not turn it.
        if (!(flatWallsNoTorque && std::fabs(n.y) <= 0.3f))
        {
            torque = AddVectors(torque, CrossProduct(c->Point, f));
        }
    }
    b->AngularImpulse = AddVectors(b->AngularImpulse, torque);
    AddLinearImpulse(b, &force);
}

// Gives one contact's impulse, already multiplied by the time step: a normal part from bounce and
// spring, plus friction from drive and sideways slip. NormalSpeed and UpAlignment must be set
// first. Wheel flags are only added to here, and an early return leaves the output at zero.
void ComputeWheelContactForce(Car* car, WheelContact* c, Vector* out)
{
    RigidBody* b = &car->Body->Body;
    Wheel& w = car->Wheels[c->WheelIndex];
    const CarSpring& spring = car->Springs[c->WheelIndex];
    const Vector n = {c->ContactPlane.a, c->ContactPlane.b, c->ContactPlane.c};
    const Vector up = b->Rotation.up;
    const float dt = FrameTime;
    // Scales per-step factors so that they equal 1 at a step of 1/120 second.
    const float k = dt * 120.0f;
    *out = {0.0f, 0.0f, 0.0f};

    if (w.Radius <= 0.0f)
    {
        return;
    }
    Vector a = RollingAxis(w, n);
    const float length = VectorLength(&a);
    float t = 1.0f;
    const bool wall = std::fabs(n.y) <= 0.5f;
    const bool side = length <= 0.7f;
    if (side)
    {
        if (wall)
        {
            // A wheel's side against a wall keeps little grip: a length of 0.6 gives 0.25.
            t = length / 4.0f + 0.1f;
            w.Flags |= WHEEL_CONTACT_WALL | WHEEL_CONTACT_SIDE;
        }
        else
        {
            w.Flags |= WHEEL_CONTACT_FLOOR | WHEEL_CONTACT_SIDE;
        }
    }
    else
    {
        a = ScaleVector(a, 1.0f / length);
        w.Flags |= wall ? WHEEL_CONTACT_WALL : WHEEL_CONTACT_FLOOR;
    }

    float normal = 0.0f;
    if (c->UpAlignment < 0.9f)
    {
        // The impulse that reverses the approach speed with the contact's restitution. The
        // spring's share grows with the squared alignment, from nothing on a surface along the up
        // row to its full value on one square to it.
        const float j = CalcBodyImpulse(b, &c->Point, &n, -(c->Restitution + 1.0f) * c->NormalSpeed);
        normal = j + spring.Restitution * c->UpAlignment * c->UpAlignment * j;
    }
    const Vector e = SubtractVectors(SubtractVectors(w.Centre, b->Position), c->Point);
    float load = 0.0f;
    // The spring acts only while the wheel is displaced away from the contact. Upright on a floor
    // both signs are negative, the spring force is positive, and the alignment of -1 makes the
    // load negative, so subtracting it raises the normal impulse.
    if (SignOf(w.SuspensionPosition) == SignOf(DotProduct(e, up)))
    {
        load = c->UpAlignment *
               ComputeSpringForce(&spring, w.SuspensionPosition, w.SuspensionVelocity) * dt;
        normal -= load;
    }
    if (normal < 0.0f)
    {
        return;
    }
    const Vector fn = ScaleVector(n, normal);

    if (c->Surface && SurfaceMaterialIndex(c->Surface) == SURFACE_ROW_NO_IMPACT)
    {
        // Also wipes a stronger impact recorded by an earlier contact; otherwise the strongest one
        // and its plane are kept.
        b->ImpactStrength = 0.0f;
    }
    else if (normal * b->InvMass > b->ImpactStrength)
    {
        b->ImpactStrength = normal * b->InvMass;
        b->ImpactPlane = c->ContactPlane;
    }

    Vector v = SubtractVectors(c->RelativeVelocity, ScaleVector(n, c->NormalSpeed));
    // Takes out the rolling part and leaves the sideways slip. For a side contact the axis is not
    // unit length, so only a fraction of the rolling part goes.
    v = SubtractVectors(v, ScaleVector(a, DotProduct(v, a)));
    c->SlideSpeed = VectorLength(&v);
    const Vector lateral = ScaleVector(v, c->Grip * std::fabs(load) * k * -0.35f);

    float drive = 0.0f;
    if (w.Flags & WHEEL_POWERED)
    {
        const float ev = car->EngineVoltage * w.EngineRatio * dt;
        const float top = car->TopSpeed != 0.0f ? car->TopSpeed : 1.0f;
        // Drive falls as the rim nears top speed: with ev 10 it is 5 at half of it and would be -2
        // at 1.2 times, which the sign test turns into 0.
        drive = ev - (w.SpinVelocity * w.Radius / top) * std::fabs(ev);
        if (SignOf(drive) != SignOf(ev))
        {
            drive = 0.0f;
        }
    }
    // With the throttle released or set against the spin, axle friction brakes the wheel.
    if (std::fabs(car->EngineVoltage) < 0.01f || SignOf(car->EngineVoltage) == -SignOf(w.SpinVelocity))
    {
        drive -= w.SpinVelocity * w.Radius * w.AxleFriction * k;
    }
    if (std::fabs(drive) > std::fabs(c->StaticFriction * normal * w.Radius * t))
    {
        w.Flags |= WHEEL_SPINNING;
    }
    Vector friction = AddVectors(ScaleVector(a, drive / w.Radius), lateral);
    float m = VectorLength(&friction);
    // The divisions by m below need it non-zero; only the first such case is logged.
    if (m == 0.0f)
    {
        if (WheelContactCounts.ZeroFrictionGuards++ == 0)
        {
            AppendToLog("Protecting against divide-by-zero\n");
        }
        m = 1.0f;
    }
    const float limit = b->Mass * dt * b->FrictionLimit * 4.0f;
    if (m > limit)
    {
        friction = ScaleVector(friction, limit / m);
        w.Flags |= WHEEL_SLIDING;
        m = limit;
    }
    // Past the static limit the friction drops to the kinetic one. With normal 10, t 1 and
    // coefficients 1.0 and 0.5, an m of 12 is cut to 5.
    if (c->StaticFriction * t * normal < m)
    {
        const float kinetic = c->KineticFriction * t * normal;
        friction = ScaleVector(friction, kinetic / m);
        w.Flags |= WHEEL_SLIDING;
        m = kinetic;
    }
    // A gripping wheel closes a quarter of the gap to its rolling speed per 1/120 second: from 20
    // towards 40 it reaches 25. A spinning one keeps its own speed.
    if (!(w.Flags & WHEEL_SPINNING))
    {
        const float rolling = DotProduct(c->RelativeVelocity, a) / w.Radius;
        w.SpinVelocity += (k / 4.0f) * (rolling - w.SpinVelocity);
    }
    if (car->Drawn && c->Surface)
    {
        if (side && c->SlideSpeed > 100.0f)
        {
            b->LastSurface = SurfaceMaterialIndex(c->Surface);
            b->LastSurfaceTimer = 0.0f;
            if (2.0f * (VisualRandom() / 32767.0f) < GetSparkChance(c->SlideSpeed) &&
                (c->Surface->Flags & SURFACE_SPARKS))
            {
                const Vector sv = ScaleVector(v, 0.5f);
                CreateSpark(SPARK_SPARK, &c->WorldPoint, &sv, c->SlideSpeed / 3.0f, ~uint64_t(0));
            }
        }
        if (c->Surface->Flags & SURFACE_DUSTY)
        {
            MakeDust(w, c, *b, drive, a, friction, m);
        }
    }
    *out = AddVectors(fn, friction);
    for (float* x : {&out->x, &out->y, &out->z})
    {
        if (std::fabs(*x) < FORCE_EPSILON)
        {
            *x = 0.0f;
        }
    }
}

// Skid holds the start edge of the next quad and OpenSkidMark the quad being stretched. When a
// quad ends, Active drops to 0 and the block at the bottom starts again from the present contact,
// so the next one joins on.
void UpdateCarSkids(Car* car)
{
    const RigidBody& b = car->Body->Body;
    const float u = b.Rotation.up.y;
    for (WheelContact* c = car->WheelContacts; c; c = c->Next)
    {
        Wheel& w = car->Wheels[c->WheelIndex];
        const Vector n = {c->ContactPlane.a, c->ContactPlane.b, c->ContactPlane.c};
        if (u > 0.0f && n.y * u < -0.15f)
        {
            ++car->FloorContacts;
        }
        w.SurfaceIndex = c->Surface ? SurfaceMaterialIndex(c->Surface) : -1;
        const bool sliding = (w.Flags & (WHEEL_SPINNING | WHEEL_SLIDING)) != 0;
        const bool canSkid =
            c->Surface && (c->Surface->Flags & SURFACE_SKIDS) &&
            !(c->Poly && (c->Poly->Flags & COLLISION_POLY_NO_SKIDS)) &&
            !(c->SlideSpeed < SKID_MIN_SLIDE_SPEED && w.OilTimer >= WHEEL_OIL_RECOVERY_TIME);
        if (!canSkid)
        {
            w.Skid.Active = 0;
        }
        Vector dir = SubtractVectors(c->RelativeVelocity, ScaleVector(n, c->NormalSpeed));
        // Without motion along the surface there is no direction to normalise.
        if (DotProduct(dir, dir) <= 1e-05f)
        {
            w.Skid.Active = 0;
            continue;
        }
        NormaliseVector(&dir);
        const Vector axle = RollingAxis(w, n);
        // Rolling straight gives the full half width and sliding sideways the minimum: a width of
        // 10 gives 5 and 2.
        const float half =
            std::fmax(w.SkidWidth / 2.0f * std::fabs(DotProduct(axle, dir)), w.SkidWidth * 0.2f);
        SkidStart current = {1, 0.0f, c->WorldPoint, dir, n, half};
        if (canSkid && (sliding || w.TimeSinceSliding < 0.1f) && w.Skid.Active)
        {
            const Vector gap = SubtractVectors(c->WorldPoint, w.Skid.Point);
            const float dist = VectorLength(&gap);
            const float cd = DotProduct(dir, w.Skid.Direction);
            const float cn = DotProduct(n, w.Skid.Normal);
            uint32_t colour = 0xFFFFFF;
            if (w.OilTimer >= WHEEL_OIL_RECOVERY_TIME)
            {
                colour = c->Surface->SkidColour;
                // Slower slides leave darker marks: at 450 the level is 225 and a channel of 200
                // becomes 175. From 510 the surface's colour is used whole.
                const int level = static_cast<int>(c->SlideSpeed * 500.0f / 1000.0f);
                if (level < 255)
                {
                    uint32_t scaled = 0;
                    for (int shift = 0; shift < 24; shift += 8)
                    {
                        scaled |= ((((colour >> shift) & 0xFF) * static_cast<uint32_t>(level)) / 256)
                                  << shift;
                    }
                    colour = scaled;
                }
            }
            bool done = false;
            if (!w.OpenSkidMark)
            {
                // A first quad is not laid across a crease or between two surfaces.
                if (cn <= 0.98f || c->Surface != w.SkidSurface)
                {
                    w.Skid.Active = 0;
                    done = true;
                }
                else
                {
                    w.OpenSkidMark = AddSkidMark(&w.Skid, &current, colour);
                }
            }
            else
            {
                if (cd < 0.0f)
                {
                    // Keeps both edges on their own sides when the motion reverses; otherwise the
                    // quad would cross over itself.
                    current.Direction = ScaleVector(dir, -1.0f);
                }
                if (cn > 0.98f)
                {
                    ExtendSkidMark(w.OpenSkidMark, &current, colour);
                }
            }
            if (!done)
            {
                w.Skid.SmokeTimer += FrameTime;
                if (car->Drawn && w.Skid.SmokeTimer > 0.03f && RenderSettings.SkidFlag)
                {
                    Vector smoke = {dir.x, dir.y - 72.0f, dir.z};
                    CreateSpark(SPARK_SMOKE1, &c->WorldPoint, &smoke, 0.0f, ~uint64_t(0));
                    w.Skid.SmokeTimer = 0.0f;
                }
                // Ends the quad when it is long, when the path has turned by more than about 11
                // degrees after 10 units, or when the surface bends.
                if (dist > 128.0f || (dist > 10.0f && cd < 0.98f) || cn < 0.98f)
                {
                    w.Skid.Active = 0;
                }
            }
        }
        w.TimeSinceSliding = sliding ? 0.0f : w.TimeSinceSliding + FrameTime;
        if (!w.Skid.Active || !sliding)
        {
            w.Skid.Point = c->WorldPoint;
            w.Skid.Direction = dir;
            w.Skid.Normal = n;
            w.Skid.HalfWidth = half;
            w.SkidSurface = c->Surface;
            w.Skid.SmokeTimer = 0.0f;
            w.Skid.Active = 1;
            w.OpenSkidMark = nullptr;
        }
    }
}
