/*
 * Sets up, pushes and integrates point masses and rigid bodies, and bounces bare point masses off
 * world polygons. Impulses and push-out shifts pile up in the record until the next update
 * consumes and clears them, so contact code never moves a body directly. Both updates share one
 * linear integration; the rigid one adds spin, then rebuilds everything derived from the pose:
 * matrix, world inverse inertia and collision skin. A result that is not finite is replaced by a
 * resting pose before those are rebuilt. Mass and the skin's model bounds must be in place before
 * the inertia is set, because the tensor is built from both.
 */
#include "physics/rigid_body.h"

#include "physics/collision_polys.h"
#include "physics/physics_log.h"
#include "race/race_clock.h"
#include "shell/log.h"

#include <cmath>
#include <cstdio>

RigidBody WorldBody = {};

namespace
{
bool IsFiniteVector(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFiniteQuaternion(const Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool IsFiniteMatrix(const Matrix& m)
{
    return IsFiniteVector(m.right) && IsFiniteVector(m.up) && IsFiniteVector(m.look);
}

bool IsZeroMatrix(const Matrix& m)
{
    // Walks the matrix as nine consecutive floats, which relies on the three rows lying packed in
    // the order right, up, look.
    const float* e = &m.right.x;
    for (int i = 0; i < 9; ++i)
    {
        if (e[i] != 0.0f)
        {
            return false;
        }
    }
    return true;
}

// Steps 1 to 5 of a point mass's integration.
void IntegrateLinear(PointMass* p, float dt)
{
    // The push-out goes in before the old position is recorded, so the segment from old to new
    // position holds only the motion due to velocity and a swept test does not see the correction
    // as travel.
    p->Position = AddVectors(p->Position, p->Shift);
    p->Shift = {0.0f, 0.0f, 0.0f};
    p->OldPosition = p->Position;
    Vector before = p->Velocity;
    Vector v = AddVectors(before, ScaleVector(p->Impulse, p->InvMass));
    // Not clamped: a resistance above one step's worth turns the velocity round.
    float f = 1.0f - p->Resistance * dt * 120.0f;
    v = ScaleVector(v, f);
    p->Position = AddVectors(p->Position, ScaleVector(v, dt));
    p->Velocity = v;
    p->Impulse = {0.0f, 0.0f, 0.0f};
    // Taken after resistance, so it is the net change of the step and not just impulse times
    // inverse mass.
    p->Acceleration = SubtractVectors(v, before);
}

void LogFrozen(const char* what, const Vector& at)
{
    char line[160];
    snprintf(line, sizeof(line), "Physics: %s not finite after a step; frozen at %.1f %.1f %.1f\n",
             what, at.x, at.y, at.z);
    LogPhysicsLine(PHYSICS_LOG_FROZEN_BODY, line);
}

// A point mass whose step went wrong stays where the step began, at rest. A start that was
// already broken (placed there by its creator) falls back to the origin rather than carry on.
void FreezePointMass(PointMass* p, const Vector& start)
{
    // Impulse and shift are dropped along with the velocity, since a bad value left in either
    // would break the next step too.
    p->Position = IsFiniteVector(start) ? start : Vector{0.0f, 0.0f, 0.0f};
    p->OldPosition = p->Position;
    p->Velocity = {0.0f, 0.0f, 0.0f};
    p->Acceleration = {0.0f, 0.0f, 0.0f};
    p->Impulse = {0.0f, 0.0f, 0.0f};
    p->Shift = {0.0f, 0.0f, 0.0f};
}

// Speed and step length past what the contact tests are built for.
void CheckBodyBounds(const RigidBody* body, const Vector& start)
{
    // The start was taken before the shift was applied, so a large push-out counts towards the
    // jump even when the speed is low.
    const Vector moved = SubtractVectors(body->Position, start);
    const float speed = VectorLength(&body->Velocity);
    const float jump = VectorLength(&moved);
    if (speed > BODY_SPEED_BOUND || jump > BODY_JUMP_BOUND)
    {
        char line[200];
        snprintf(line, sizeof(line),
                 "Physics: a body at %.1f %.1f %.1f moves at %.0f units a second and went %.1f "
                 "units in one step\n",
                 body->Position.x, body->Position.y, body->Position.z, speed, jump);
        LogPhysicsLine(PHYSICS_LOG_FAST_BODY, line);
    }
}

// Tests the box around the segment a to b against bounds stored as minimum and maximum for x, then
// y, then z. Boxes that only touch count as overlapping.
bool BoxesOverlap(const Vector& a, const Vector& b, const float bounds[6])
{
    return std::fmin(a.x, b.x) <= bounds[1] && std::fmax(a.x, b.x) >= bounds[0] &&
           std::fmin(a.y, b.y) <= bounds[3] && std::fmax(a.y, b.y) >= bounds[2] &&
           std::fmin(a.z, b.z) <= bounds[5] && std::fmax(a.z, b.z) >= bounds[4];
}
} // namespace

// Pose, velocities and the world inverse inertia are left alone here; PlaceBody fills those in.
void InitBody(RigidBody* body)
{
    body->Mass = 0.0f;
    body->InvMass = 0.0f;
    body->Hardness = 0.0f;
    body->Resistance = 0.0f;
    body->Grip = 0.0f;
    body->StaticFriction = 0.0f;
    body->KineticFriction = 0.0f;
    body->FrictionLimit = DEFAULT_FRICTION_LIMIT;
    body->Thrust = 0.0f;
    SetIdentityMatrix(&body->Inertia);
    SetIdentityMatrix(&body->InvInertia);
    body->Shape = BODY_SHAPE_HULL;
    body->PairPriority = 1;
    body->WorldCollision = 1;
    body->ObjectCollision = 1;
    CollisionSkin& skin = body->Skin;
    skin.ModelHulls = skin.WorldHulls = skin.PrevWorldHulls = nullptr;
    skin.HullCount = 0;
    skin.ModelSpheres = skin.WorldSpheres = skin.PrevWorldSpheres = nullptr;
    skin.SphereCount = 0;
    skin.ModelPolys = skin.WorldPolys = nullptr;
    skin.PolyCount = 0;
    SetEmptyBounds(skin.ModelBounds);
    SetEmptyBounds(skin.WorldBounds);
    body->BaseAngularDamping = 0.0f;
    body->AirborneDampingFactor = 1.0f;
    body->AngularDamping = 0.0f;
    body->WorldContactCount = 0;
    body->ObjectContactCount = 0;
    body->AirborneTime = 0.0f;
    body->Sleeping = 0;
    body->ScrapeEffects = 0;
    body->RestTimer = 0.0f;
    body->Impact = 0;
    body->ImpactStrength = 0.0f;
    body->LastSurface = -1;
    body->LastSurfaceTimer = 0.0f;
    body->ImpactPlane = {0.0f, -1.0f, 0.0f, 0.0f};
}

void PlaceBody(RigidBody* body, const Vector* position, const Matrix* matrix)
{
    body->Position = *position;
    body->OldPosition = *position;
    body->Rotation = *matrix;
    body->OldRotation = *matrix;
    MatrixToQuaternion(matrix, &body->Orientation);
    const Vector zero = {0.0f, 0.0f, 0.0f};
    body->Velocity = zero;
    body->Impulse = zero;
    body->AngularVelocity = zero;
    body->AngularImpulse = zero;
    body->Shift = zero;
    // SetBodyInertia does this again with the current rotation, so the inertia may be set before
    // or after the body is placed.
    RotateInertia(&body->InvInertia, &body->Rotation, &body->WorldInvInertia);
    PlaceCollisionSkin(&body->Skin, position, matrix);
    UpdateCollisionSkin(&body->Skin, position, matrix);
    body->WorldContactCount = 0;
    body->ObjectContactCount = 0;
    body->RestTimer = 0.0f;
    body->AirborneTime = 0.0f;
    body->Thrust = 0.0f;
    body->LastSurfaceTimer = 0.0f;
    body->LastSurface = -1;
}

void SetPointMass(PointMass* p, float mass)
{
    p->Mass = mass;
    p->InvMass = 1.0f / mass;
}

int SetBodyInertia(RigidBody* body, const Matrix* inertia)
{
    const float* b = body->Skin.ModelBounds;
    // Minimum plus maximum is twice the centre of the box: x from -10 to 14 gives 4. Bounds
    // centred on the body's origin add nothing to the tensor.
    Vector offset = {b[0] + b[1], b[2] + b[3], b[4] + b[5]};
    Matrix tensor = *inertia;
    AddPointMassInertia(&tensor, body->Mass, &offset);
    Matrix inverse = tensor;
    InvertMatrix(&inverse);
    // An all-zero inverse of a tensor that is not zero is taken as the sign of a failed inversion.
    // The work is done on local copies, so a refusal leaves the body untouched.
    if (!IsFiniteMatrix(tensor) || (IsZeroMatrix(inverse) && !IsZeroMatrix(tensor)))
    {
        AppendToLog(
            "Physics: a body's inertia tensor cannot be inverted; it keeps the one it had\n");
        return 0;
    }
    body->Inertia = tensor;
    body->InvInertia = inverse;
    RotateInertia(&body->InvInertia, &body->Rotation, &body->WorldInvInertia);
    return 1;
}

// For mass 2 at offset (1, 2, 0) the diagonal gains 8, 2 and 10, and both xy places gain 4. The
// tensor stays symmetric if it was so before.
void AddPointMassInertia(Matrix* tensor, float mass, const Vector* offset)
{
    const float x = offset->x, y = offset->y, z = offset->z;
    tensor->right.x += mass * (y * y + z * z);
    tensor->up.y += mass * (x * x + z * z);
    tensor->look.z += mass * (x * x + y * y);
    const float xy = mass * x * y, xz = mass * x * z, yz = mass * y * z;
    tensor->right.y += xy;
    tensor->up.x += xy;
    tensor->right.z += xz;
    tensor->look.x += xz;
    tensor->up.z += yz;
    tensor->look.y += yz;
}

// Has to be run again whenever the body tensor or the rotation changes, because UpdateBody turns
// angular impulse into spin through the world form alone.
void RotateInertia(const Matrix* tensor, const Matrix* matrix, Matrix* out)
{
    Matrix half;
    MulMatrix(tensor, matrix, &half);
    MulTransposedMatrix(matrix, &half, out);
}

void AddLinearImpulse(PointMass* p, const Vector* impulse)
{
    p->Impulse = AddVectors(p->Impulse, *impulse);
}

// Adds to what is already pending, so several contacts in one step sum up. The offset r is in
// world axes, and an impulse along r gives a zero cross product and so no spin.
void ApplyBodyImpulse(RigidBody* body, const Vector* impulse, const Vector* r)
{
    body->Impulse = AddVectors(body->Impulse, *impulse);
    body->AngularImpulse = AddVectors(body->AngularImpulse, CrossProduct(*r, *impulse));
}

void ApplyBodyThrust(RigidBody* body)
{
    if (body->Thrust >= MIN_BODY_THRUST)
    {
        // Multiplying by the mass cancels the inverse mass in the integration, so light and heavy
        // bodies gain the same speed: a thrust of 600 over a 0.01 s frame adds 6 units per second
        // before resistance. A negative thrust fails the test above and pushes nothing.
        Vector push = ScaleVector(body->Rotation.look, body->Thrust * FrameTime * body->Mass);
        body->Impulse = AddVectors(body->Impulse, push);
    }
}

void GetBodyPointVelocity(const RigidBody* body, const Vector* r, Vector* out)
{
    *out = AddVectors(body->Velocity, CrossProduct(body->AngularVelocity, *r));
}

void UpdatePointMass(PointMass* p, float dt)
{
    // Kept from before the shift, so that freezing also undoes a shift that was itself not finite.
    const Vector start = p->Position;
    IntegrateLinear(p, dt);
    if (!IsFiniteVector(p->Position) || !IsFiniteVector(p->Velocity))
    {
        FreezePointMass(p, start);
        LogFrozen("a point mass's position or velocity", p->Position);
    }
}

void UpdateBody(RigidBody* body, float dt)
{
    const Vector start = body->Position;
    const Quaternion before = body->Orientation;
    IntegrateLinear(body, dt);

    // Uses the inverse inertia of the pose the step began with, so it must run before the rotation
    // is rebuilt below. The result is the spin change of the step, before damping.
    MulMatrixVector(&body->WorldInvInertia, &body->AngularImpulse, &body->AngularAcceleration);
    Vector w = AddVectors(body->AngularVelocity, body->AngularAcceleration);
    // Unlike the linear factor this one stops the spin rather than turn it round.
    float g = 1.0f - dt * body->AngularDamping * 120.0f;
    w = g > 0.0f ? ScaleVector(w, g) : Vector{0.0f, 0.0f, 0.0f};
    body->AngularVelocity = w;

    // q += dt/2 (0, w) q, with w in world axes.
    const float h = dt * 0.5f;
    const Quaternion& q = before;
    Quaternion n;
    // From the identity with a spin of 2 about z and a step of 0.01, h is 0.005, so z becomes 0.01
    // while w stays 1: half of the 0.02 radians turned. The sum drifts off unit length, hence the
    // division below.
    n.x = q.x + h * (w.x * q.w + w.y * q.z - w.z * q.y);
    n.y = q.y + h * (w.y * q.w + w.z * q.x - w.x * q.z);
    n.z = q.z + h * (w.z * q.w + w.x * q.y - w.y * q.x);
    n.w = q.w + h * (-w.x * q.x - w.y * q.y - w.z * q.z);
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w);
    // A length that is not a number fails this test as well and takes the matrix's orientation,
    // which may be finite; the check on angular velocity below still catches the bad spin behind
    // it.
    if (length > QUATERNION_MIN_LENGTH)
    {
        n = {n.x / length, n.y / length, n.z / length, n.w / length};
    }
    else
    {
        // Too short to say which way the body faces: it keeps the orientation its matrix had.
        MatrixToQuaternion(&body->Rotation, &n);
    }
    body->Orientation = n;

    if (!IsFiniteVector(body->Position) || !IsFiniteVector(body->Velocity) ||
        !IsFiniteVector(body->AngularVelocity) || !IsFiniteQuaternion(body->Orientation))
    {
        FreezePointMass(body, start);
        body->AngularVelocity = {0.0f, 0.0f, 0.0f};
        body->AngularAcceleration = {0.0f, 0.0f, 0.0f};
        // The orientation goes back to the one at the start of the step, or to the identity if
        // that was already broken.
        body->Orientation =
            IsFiniteQuaternion(before) ? before : Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        LogFrozen("a body's position, velocity or orientation", body->Position);
    }
    else
    {
        CheckBodyBounds(body, start);
    }

    // Runs for a frozen body too, so matrix, inertia and skin agree with whichever pose was kept.
    // The old matrix must be saved before it is overwritten.
    body->OldRotation = body->Rotation;
    QuaternionToMatrix(&body->Orientation, &body->Rotation);
    RotateInertia(&body->InvInertia, &body->Rotation, &body->WorldInvInertia);

    CollisionSkin& skin = body->Skin;
    // Swapping the pointers turns the last step's world shapes into the previous ones without a
    // copy, and the update then writes over the older buffers. Updating before the swap would lose
    // the shapes of the last step.
    ConvexHull* hulls = skin.WorldHulls;
    skin.WorldHulls = skin.PrevWorldHulls;
    skin.PrevWorldHulls = hulls;
    CollisionSphere* spheres = skin.WorldSpheres;
    skin.WorldSpheres = skin.PrevWorldSpheres;
    skin.PrevWorldSpheres = spheres;
    UpdateCollisionSkin(&skin, &body->Position, &body->Rotation);

    // The count comes from contacts gathered before this step, so three steps of 0.01 without one
    // give 0.03, and a single contact sets it back to 0.
    body->AirborneTime = body->WorldContactCount != 0 ? 0.0f : body->AirborneTime + dt;
    body->AngularImpulse = {0.0f, 0.0f, 0.0f};
}

// Tests the segment left by the last UpdatePointMass, so it belongs after that call. Only the cell
// holding the end position is searched, and a position with no cell is left as it is. Each hit
// changes position and velocity at once, and the polygons after it see the corrected values.
void CollidePointMassWithWorld(PointMass* p)
{
    const GridCell* cell = GetGridCell(&p->Position);
    if (!cell)
    {
        return;
    }
    for (int32_t i = 0; i < cell->PolyCount; ++i)
    {
        const CollisionPoly* poly = GetCellPoly(cell->Entries[i]);
        if (!poly || (poly->Flags & COLLISION_POLY_NO_OBJECTS) ||
            !BoxesOverlap(p->OldPosition, p->Position, poly->Bounds))
        {
            continue;
        }
        float t, d;
        if (!LineCrossesPlane(&p->OldPosition, &p->Position, &poly->FacePlane, &t, &d))
        {
            continue;
        }
        const Vector n = {poly->FacePlane.a, poly->FacePlane.b, poly->FacePlane.c};
        const float vn = DotProduct(p->Velocity, n);
        // Already moving off this face, perhaps after a bounce earlier in the loop; treating it as
        // a hit would turn it back into the surface.
        if (vn > 0.0f)
        {
            continue;
        }
        // The plane has no edges, so the crossing point must also lie inside the polygon.
        Vector cross = AddVectors(p->OldPosition,
                                  ScaleVector(SubtractVectors(p->Position, p->OldPosition), t));
        if (!PointInPoly(&cross, poly))
        {
            continue;
        }
        // Ends on the skin, 2 units in front of the plane.
        p->Position = AddVectors(p->Position, ScaleVector(n, COLLISION_SKIN - d));
        // With normal (0, -1, 0), velocity (100, 40, 0), friction 0.2 and hardness 0.5, vn is -40
        // and the slide is (100, 0, 0); the result is (80, -20, 0), upwards since y points down.
        Vector slide = SubtractVectors(p->Velocity, ScaleVector(n, vn));
        p->Velocity = SubtractVectors(ScaleVector(slide, 1.0f - p->KineticFriction),
                                      ScaleVector(n, p->Hardness * vn));
    }
}
