/*
 * Moves a car's aerial as a chain of point masses whose first section is pinned to the body and
 * whose later sections swing behind it. SetupCar sends the numbers through InitAerial and
 * SetAerialSpring, and ResetAerial then lays the chain straight. UpdateAerial walks from the base
 * outwards, since a section takes its length and its spring direction from the one below, already
 * moved in the same step. A car that was not drawn goes through the reset instead.
 */
#include "cars/aerial.h"

#include <algorithm>
#include <cmath>

#include "cars/car.h"
#include "objects/objects.h"
#include "physics/rigid_body.h"
#include "platform/random.h"

namespace
{
constexpr float AERIAL_MIN_LENGTH = 0.00001f;
constexpr float AERIAL_TWITCH_RATE = 80.0f;
constexpr float AERIAL_TWITCH_SPEED_SQUARED = 1000000.0f;
constexpr float AERIAL_TWITCH_MIN = 100.0f;

float Length(const Vector& v)
{
    // A zero vector gives 0 here, so a caller that divides by the result has to test it first.
    return std::sqrt(DotProduct(v, v));
}

void AerialBase(const Car* car, Vector* base, Vector* worldDirection)
{
    // The offset is turned by the body's rotation and then moved to its position; the direction is
    // only turned, as it has no place of its own.
    const RigidBody& b = car->Body->Body;
    MulVectorMatrix(&car->PartOffsets[CAR_OFFSET_AERIAL], &b.Rotation, base);
    *base = AddVectors(*base, b.Position);
    MulVectorMatrix(&car->Aerial.Direction, &b.Rotation, worldDirection);
}

void StillAt(PointMass* p, const Vector& position)
{
    p->Position = position;
    // The old position moves too, so the jump does not look like movement between two steps.
    p->OldPosition = position;
    p->Velocity = {0.0f, 0.0f, 0.0f};
    p->Acceleration = {0.0f, 0.0f, 0.0f};
    p->Impulse = {0.0f, 0.0f, 0.0f};
}

// Puts section k back at the section length from the one below it; the unit direction between
// them. Two sections at one point have no direction: the body-space one stands in.
Vector KeepLength(Aerial* a, int k)
{
    Vector d = SubtractVectors(a->Sections[k].Position, a->Sections[k - 1].Position);
    float length = Length(d);
    if (length <= AERIAL_MIN_LENGTH)
    {
        length = 1.0f;
        d = a->Direction;
    }
    else
    {
        d = ScaleVector(d, 1.0f / length);
    }
    // With a section length of 10 and a gap of 12 the section moves 2 back along the line.
    a->Sections[k].Position = AddVectors(a->Sections[k].Position, ScaleVector(d, a->SectionLength - length));
    return d;
}
} // namespace

void InitAerial(Aerial* aerial, const Vector* direction, float sectionLength, float mass,
                float hardness, float resistance, float frictionLimit)
{
    aerial->Direction = *direction;
    aerial->SectionLength = sectionLength;
    for (PointMass& s : aerial->Sections)
    {
        SetPointMass(&s, mass);
        s.Hardness = hardness;
        s.Resistance = resistance;
        s.FrictionLimit = frictionLimit;
    }
}

int CarHasAerial(const Car* car)
{
    return car->Models && (car->Models->PartFlags & CAR_PART_AERIAL);
}

void SetAerialSpring(Aerial* aerial, float stiffness, float damping, float third)
{
    aerial->Stiffness = stiffness;
    aerial->Damping = damping;
    aerial->ThirdSpring = third;
}

void ResetAerial(Car* car)
{
    // A car without a body has nothing to hang the aerial on.
    if (!car->Body)
    {
        return;
    }
    Aerial* a = &car->Aerial;
    Vector base;
    AerialBase(car, &base, &a->WorldDirection);
    StillAt(&a->Sections[0], base);
    for (int k = 1; k < AERIAL_SECTION_COUNT; ++k)
    {
        StillAt(&a->Sections[k], AddVectors(base, ScaleVector(a->WorldDirection, k * a->SectionLength)));
    }
}

void UpdateAerial(Car* car, float dt)
{
    if (!car->Body)
    {
        return;
    }
    if (!car->Drawn)
    {
        // Laid out afresh while unseen, the aerial does not come back into view stretched from
        // where the car was last drawn.
        ResetAerial(car);
        return;
    }
    Aerial* a = &car->Aerial;
    Vector base, p;
    AerialBase(car, &base, &p);
    a->Sections[0].Position = base;
    for (int k = 1; k < AERIAL_SECTION_COUNT; ++k)
    {
        PointMass& s = a->Sections[k];
        UpdatePointMass(&s, dt);
        Vector d = KeepLength(a, k);
        // The bending spring pulls the section back in line with the one below it.
        const Vector bend = CrossProduct(d, p);
        // This is d times the cosine of the bend, less p, so its negative points from the section
        // back towards p, square to d. Both it and the spring factor shrink to zero as the two
        // directions line up.
        const Vector back = CrossProduct(d, bend);
        const float spring = a->SectionLength * a->Stiffness * Length(bend);
        Vector rv = SubtractVectors(s.Velocity, a->Sections[0].Velocity);
        // Damping acts on sideways swing, so the part of the speed along p is taken out first.
        rv = SubtractVectors(rv, ScaleVector(p, DotProduct(rv, p)));
        Vector impulse = ScaleVector(
            SubtractVectors(ScaleVector(rv, -a->Damping), ScaleVector(back, spring)), dt);
        AddLinearImpulse(&s, &impulse);
        p = d;
        KeepLength(a, k);
        CollidePointMassWithWorld(&s);
        // The collision may have moved the section, so its length and direction are taken again
        // before the speed is corrected.
        d = KeepLength(a, k);
        // The sections do not stretch: no speed along the line between them.
        const Vector along = SubtractVectors(s.Velocity, a->Sections[k - 1].Velocity);
        s.Velocity = SubtractVectors(s.Velocity, ScaleVector(d, DotProduct(along, d)));
    }
    // Twitches only change the picture, so they draw from the visual generator.
    const RigidBody& b = car->Body->Body;
    // The chance follows the step: with dt at 0.005 the draw has to fall below 0.4.
    if (VisualRandom() / 32767.0f < dt * AERIAL_TWITCH_RATE)
    {
        // With dt at 0.01, a squared speed of 1000 gives 100, which is just not enough; the cap
        // holds the strength at 100000.
        const float strength =
            std::min(DotProduct(b.Velocity, b.Velocity), AERIAL_TWITCH_SPEED_SQUARED) * dt * 10.0f;
        if (strength > AERIAL_TWITCH_MIN)
        {
            const Vector& r = b.Rotation.right;
            Vector impulse;
            impulse.x = (0.001f - VisualRandom() / 32767.0f * 0.002f) * strength * r.x;
            impulse.y = (0.001f - VisualRandom() / 32767.0f * 0.002f) * strength * r.y;
            impulse.z = (0.001f - VisualRandom() / 32767.0f * 0.002f) * strength * r.z;
            AddLinearImpulse(&a->Sections[2], &impulse);
        }
    }
}
