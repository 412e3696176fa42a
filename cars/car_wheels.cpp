/*
 * Builds wheels from the car parameters and advances their suspension, spin and steering. Between
 * steps, forces gather in SuspensionForce and SpinTorque; UpdateWheel uses them up and sets them
 * back to zero. A wheel's place is derived afresh from the body's pose and the suspension travel,
 * so the body has to be moved first. Wheels must be updated in rising order, because an odd wheel
 * copies the matrices of the even one before it.
 */
#include "cars/car_wheels.h"

#include <cmath>

#include "maths/rotation.h"
#include "objects/objects.h"
#include "physics/rigid_body.h"
#include "shell/wrap_float.h"

namespace
{
constexpr float WHEEL_TURN = 6.2831855f;
constexpr float WHEEL_TORQUE_SCALE = 15000.0f;

int SignOf(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

// Encloses the wheel at both ends of its step: with radius 10, a move in x from 0 to 30 gives -10
// to 40. The indexing relies on x, y and z lying one after another in Vector.
void SetSweptBox(Wheel* w)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float a = (&w->PreviousCentre.x)[axis];
        const float b = (&w->Centre.x)[axis];
        w->SweptBox[axis * 2] = std::fmin(a, b) - w->Radius;
        w->SweptBox[axis * 2 + 1] = std::fmax(a, b) + w->Radius;
    }
}
} // namespace

void BuildWheelFromInfo(Wheel* w, const WheelInfo* info)
{
    w->Flags = (info->IsPresent ? WHEEL_PRESENT : 0u) | (info->IsTurnable ? WHEEL_TURNABLE : 0u) |
               (info->IsPowered ? WHEEL_POWERED : 0u);
    w->Mass = info->Mass;
    w->Radius = info->Radius;
    // The moment of inertia of a solid disc: radius 10 and mass 0.2 give 10.
    w->Inertia = info->Radius * info->Radius * info->Mass / 2.0f;
    // A record the loader never checked (a blank one) gives a wheel nothing moves, not a division
    // by zero.
    w->InvMass = info->Mass > 0.0f ? 1.0f / info->Mass : 0.0f;
    w->InvInertia = w->Inertia > 0.0f ? 1.0f / w->Inertia : 0.0f;
    w->Gravity = info->Gravity;
    w->Grip = info->Grip;
    w->StaticFriction = w->BaseStaticFriction = info->StaticFriction;
    w->KineticFriction = w->BaseKineticFriction = info->KineticFriction;
    w->AxleFriction = info->AxleFriction;
    w->SteerRatio = info->SteerRatio;
    w->EngineRatio = info->EngineRatio;
    // Centred on the origin for now; ResetWheel and UpdateWheel replace it with a box in world
    // space.
    for (int axis = 0; axis < 3; ++axis)
    {
        w->SweptBox[axis * 2] = -info->Radius;
        w->SweptBox[axis * 2 + 1] = info->Radius;
    }
    w->MaxTravel = info->MaxPos;
    w->SkidWidth = info->SkidWidth;
    // No surface yet; SkiddingSurface skips negative values.
    w->SurfaceIndex = -1;
    w->OilTimer = WHEEL_OIL_RECOVERY_TIME;
    w->EngineTorqueFactor = info->Mass * WHEEL_TORQUE_SCALE * info->Radius;
    w->TimeSinceSliding = 0.0f;
    w->SteerAngle = 0.0f;
}

void SetCarSpring(CarSpring* spring, const SpringInfo* info)
{
    spring->Stiffness = info->Stiffness;
    spring->Damping = info->Damping;
    spring->Restitution = info->Restitution;
}

float ComputeSpringForce(const CarSpring* spring, float x, float v)
{
    const float f = -(spring->Stiffness * x) - spring->Damping * v;
    // Damping may cancel the spring but not push the wheel further out. With stiffness 100,
    // damping 5 and x = 2, a speed of 10 gives -250, while -50 would give +50, the sign of x, and
    // so yields 0.
    return SignOf(f) == SignOf(x) ? 0.0f : f;
}

void ResetWheel(Car* car, int i)
{
    Wheel* w = &car->Wheels[i];
    const RigidBody& b = car->Body->Body;
    w->SuspensionPosition = w->SuspensionVelocity = 0.0f;
    w->SuspensionAcceleration = w->SuspensionForce = 0.0f;
    w->SpinAngle = w->SpinVelocity = w->SpinAcceleration = w->SpinTorque = 0.0f;
    w->SteerAngle = 0.0f;
    w->Skid.Active = 0;
    w->OpenSkidMark = nullptr;
    TransformPoint(&b.Rotation, &b.Position, &car->PartOffsets[CAR_OFFSET_WHEEL_POSITION + i],
                   &w->Position);
    // Previous and current places are made equal, so the first swept box does not stretch back to
    // where the car stood before.
    w->PreviousPosition = w->Position;
    TransformPoint(&b.Rotation, &b.Position, &car->PartOffsets[CAR_OFFSET_WHEEL_CENTRE + i],
                   &w->Centre);
    w->PreviousCentre = w->Centre;
    SetSweptBox(w);
    w->SteerMatrix = b.Rotation;
    w->SpinMatrix = b.Rotation;
}

void UpdateWheel(Car* car, int i, float dt)
{
    Wheel* w = &car->Wheels[i];
    const CarSpring* s = &car->Springs[i];
    const RigidBody& b = car->Body->Body;
    const Vector& up = b.Rotation.up;
    const bool inContact = (w->Flags & WHEEL_IN_CONTACT) != 0;

    // The engine turns a powered wheel directly while it is in the air, or a wheel that spins on
    // the ground. A wheel that grips gets no engine torque here.
    if (((w->Flags & WHEEL_POWERED) && !inContact) || ((w->Flags & WHEEL_SPINNING) && inContact))
    {
        const float torque = car->EngineVoltage * w->EngineTorqueFactor * dt;
        // Just the sign of EngineRatio counts here: a negative ratio turns the wheel the other
        // way.
        w->SpinTorque += w->EngineRatio < 0.0f ? -torque : torque;
    }
    w->SuspensionAcceleration = w->InvMass * w->SuspensionForce;
    w->SpinAcceleration = w->InvInertia * w->SpinTorque;

    // The body's turn and its change of speed move the wheel along its suspension.
    const Vector r = SubtractVectors(w->Position, b.Position);
    // The outward pull of the body's rotation at the wheel; its part along the body's up axis
    // works on the suspension.
    const Vector a = CrossProduct(b.AngularVelocity, CrossProduct(r, b.AngularVelocity));
    w->SuspensionAcceleration += DotProduct(a, up) * dt;
    w->SuspensionAcceleration -= DotProduct(b.Acceleration, up);

    // Added without dt, so the acceleration fields hold a change of speed for the whole step.
    w->SuspensionVelocity += w->SuspensionAcceleration;
    w->SpinVelocity += w->SpinAcceleration;
    // Friction removes a share of the spin: with dt = 0.01 and AxleFriction = 0.02 the factor is
    // 0.976.
    w->SpinVelocity *= 1.0f - dt * 120.0f * w->AxleFriction;
    w->SuspensionPosition += w->SuspensionVelocity * dt;
    // Limits the travel before the spring force is computed, so the spring never sees a position
    // beyond MaxTravel.
    w->SuspensionPosition = std::fmax(-w->MaxTravel, std::fmin(w->MaxTravel, w->SuspensionPosition));
    w->SpinAngle += w->SpinVelocity * dt;
    WrapFloat(&w->SpinAngle, 0.0f, WHEEL_TURN);

    const float f = ComputeSpringForce(s, w->SuspensionPosition, w->SuspensionVelocity) * dt;
    w->SuspensionVelocity += inContact ? w->InvMass * f / 2.0f : w->InvMass * f;

    w->PreviousPosition = w->Position;
    // Saved before the new centre is computed, since SetSweptBox needs both ends of the movement.
    w->PreviousCentre = w->Centre;
    Vector offset = car->PartOffsets[CAR_OFFSET_WHEEL_CENTRE + i];
    offset.y += w->SuspensionPosition;
    TransformPoint(&b.Rotation, &b.Position, &offset, &w->Centre);
    offset = car->PartOffsets[CAR_OFFSET_WHEEL_POSITION + i];
    offset.y += w->SuspensionPosition;
    TransformPoint(&b.Rotation, &b.Position, &offset, &w->Position);

    // Wheels work in pairs, 0 with 1 and 2 with 3. The even one computes steering and spin, so its
    // flags, ratio and spin angle decide the matrices of both.
    if ((i & 1) == 0)
    {
        if (!(w->Flags & WHEEL_TURNABLE))
        {
            w->SteerMatrix = b.Rotation;
        }
        else
        {
            w->SteerAngle = car->Steering * w->SteerRatio;
            Matrix steer;
            BuildRotationYRadians(&steer, w->SteerAngle);
            MulMatrix(&steer, &b.Rotation, &w->SteerMatrix);
        }
        Matrix spin;
        BuildRotationXRadians(&spin, w->SpinAngle);
        MulMatrix(&spin, &w->SteerMatrix, &w->SpinMatrix);
    }
    else
    {
        w->SteerMatrix = car->Wheels[i - 1].SteerMatrix;
        w->SpinMatrix = car->Wheels[i - 1].SpinMatrix;
    }
    SetSweptBox(w);
    // Cleared at the end so that the next step uses just what is added after this one.
    w->SuspensionForce = 0.0f;
    w->SpinTorque = 0.0f;
}
