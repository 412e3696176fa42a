/*
 * Keeps a fixed pool of force fields and sums their push on one target at a time. InitForceFields
 * has to run first, since until then the free list is empty and the creators return null. A
 * creator takes a record through AllocForceField and stores two functions in it, one testing
 * whether a point is inside and one adding the impulse, so ApplyForceFields can walk the active
 * list without knowing the kinds. Positions, orientations and attached directions are read through
 * stored pointers at each query, so the memory behind them must outlive the field. The impulses
 * already include FrameTime.
 */
#include "physics/force_fields.h"

#include "race/race_clock.h"

#include <cmath>
#include <cstring>

ForceFieldListRecord ForceFieldList;
// Borrowed pointer into the pool; FreeForceField and InitForceFields clear it when its record
// goes, so test it for null before use.
ForceField* GravityField = nullptr;
Vector GravityDirection = {0.0f, 1.0f, 0.0f};
ForceField* WindField = nullptr;

namespace
{
// Which records are on the active list, so a stale or foreign pointer cannot be freed twice.
bool FieldInUse[FORCE_FIELD_COUNT];

// Gives the record's index in the pool, or -1 for null and for pointers outside the array, which
// lets FreeForceField refuse them before it touches any link.
int FieldSlot(const ForceField* field)
{
    const ForceField* first = ForceFieldList.Fields;
    if (!field || field < first || field >= first + FORCE_FIELD_COUNT)
    {
        return -1;
    }
    return static_cast<int>(field - first);
}

void CopyBounds(ForceField* f, const float bounds[6])
{
    memcpy(f->Bounds, bounds, sizeof(f->Bounds));
}

Vector Offset(const ForceField* field, const Vector* position)
{
    return SubtractVectors(*position, *field->Position);
}

// Inside the bounds (faces included) and within the half size along every axis of the box.
int BoxContains(const ForceField* field, const Vector* position)
{
    // The bounds are offsets along the world axes and form a cheap first test. The half size is
    // then measured along the rows of the orientation, so a turned box needs bounds wide enough to
    // hold its corners or they cut it.
    Vector d = Offset(field, position);
    const float* b = field->Bounds;
    if (!(d.x >= b[0] && d.x <= b[1] && d.y >= b[2] && d.y <= b[3] && d.z >= b[4] && d.z <= b[5]))
    {
        return 0;
    }
    const Matrix* m = field->Orientation;
    return std::fabs(DotProduct(d, m->right)) <= field->HalfSize.x &&
           std::fabs(DotProduct(d, m->up)) <= field->HalfSize.y &&
           std::fabs(DotProduct(d, m->look)) <= field->HalfSize.z;
}

int SphereContains(const ForceField* field, const Vector* position)
{
    Vector d = Offset(field, position);
    // Comparing squares saves the root. The surface itself is outside, which agrees with the
    // strict test in ApplySpherical.
    return DotProduct(d, d) < field->OuterRadius * field->OuterRadius;
}

void PushAlong(const Vector& direction, float s, Vector* impulse)
{
    *impulse = AddVectors(*impulse, ScaleVector(direction, s));
}

void ApplyLinear(const ForceField* f, const FieldTarget* t, Vector* impulse, Vector*)
{
    // With positive damping the push fades as the target speeds up along the direction and then
    // turns into a brake. Magnitude 100 and damping 2 give 40 at speed 30, nothing at speed 50 and
    // -20 at speed 60.
    float s = (f->Magnitude - f->Damping * DotProduct(f->Direction, *t->Velocity)) * FrameTime;
    if (f->Mode == FIELD_MODE_BY_MASS)
    {
        s *= t->Mass;
    }
    PushAlong(f->Direction, s, impulse);
}

// Pulls the speed along the direction towards the magnitude, whatever the mass.
void ApplyVelocity(const ForceField* f, const FieldTarget* t, Vector* impulse, Vector*)
{
    float s = (f->Magnitude - DotProduct(f->Direction, *t->Velocity)) * FrameTime;
    PushAlong(f->Direction, s, impulse);
}

// Turns the target's up row away from the direction.
void ApplyTorque(const ForceField* f, const FieldTarget* t, Vector*, Vector* angularImpulse)
{
    // For unit vectors the length of the cross product is the sine of the angle between them: full
    // turn at 90 degrees, half at 30, none when up lies along the direction or exactly against it.
    Vector a = CrossProduct(f->Direction, t->Rotation->up);
    float s = f->Magnitude * (1.0f - f->Damping * DotProduct(a, *t->AngularVelocity)) * FrameTime;
    PushAlong(a, s, angularImpulse);
}

// Strength blends from the inner to the outer radius; positive pushes outward. Nothing happens
// at or inside the inner radius, nor at the centre, which has no outward direction.
void ApplySpherical(const ForceField* f, const FieldTarget* t, Vector* impulse, Vector*)
{
    Vector d = Offset(f, t->Position);
    float r = std::sqrt(DotProduct(d, d));
    // The strict test on both radii also protects the divisions below: equal radii leave no r that
    // passes, and r above 0 keeps the last division finite.
    if (!(r > f->InnerRadius && r < f->OuterRadius && r > 0.0f))
    {
        return;
    }
    // With radii 100 and 300 and strengths 1000 and 0, a target at r = 200 gets 1000 - 1000 * 100
    // / 200 = 500.
    float strength = f->InnerStrength + (f->OuterStrength - f->InnerStrength) *
                                            (r - f->InnerRadius) /
                                            (f->OuterRadius - f->InnerRadius);
    // The offset d has length r, so dividing by r here makes it a unit direction without a
    // separate normalising step.
    PushAlong(d, t->Mass * (strength * FrameTime / r), impulse);
}

void ApplyAttached(const ForceField* f, const FieldTarget* t, Vector* impulse, Vector*)
{
    // Read afresh for each target, so the push turns with whatever the owner does to that vector.
    // Mode is not consulted; mass always scales the result.
    const Vector& dir = *f->DirectionPointer;
    float s = t->Mass * (f->Magnitude - f->Damping * DotProduct(dir, *t->Velocity)) * FrameTime;
    PushAlong(dir, s, impulse);
}

// Shared by the four box kinds, which differ in type, apply function and the values they leave at
// zero. A null direction is allowed and stored as zero, but halfSize and bounds are read
// unconditionally.
ForceField* AddBoxField(int32_t type, int32_t owner, int32_t priority, const Vector* position,
                        const Matrix* orientation, const float bounds[6], const Vector* halfSize,
                        const Vector* direction, float magnitude, float damping, int32_t mode,
                        FieldApplyFunc apply)
{
    ForceField* f = AllocForceField();
    if (!f)
    {
        return nullptr;
    }
    f->Type = type;
    f->Owner = owner;
    f->Priority = priority;
    f->Position = position;
    f->Orientation = orientation;
    CopyBounds(f, bounds);
    f->HalfSize = *halfSize;
    f->Direction = direction ? *direction : Vector{0.0f, 0.0f, 0.0f};
    f->DirectionPointer = nullptr;
    f->Magnitude = magnitude;
    f->Damping = damping;
    f->Mode = mode;
    f->Contains = BoxContains;
    f->Apply = apply;
    return f;
}
} // namespace

void InitForceFields()
{
    // Must come before the relinking below, while the lists and in-use flags still describe the
    // previous level's fields; afterwards FreeForceField would ignore them.
    FreeLevelFields();
    ForceFieldListRecord& list = ForceFieldList;
    for (int i = 0; i < FORCE_FIELD_COUNT; ++i)
    {
        list.Fields[i].Prev = nullptr;
        // Chains the free list in slot order, ending in null at the last record. The other members
        // stay stale until AllocForceField zeroes them.
        list.Fields[i].Next = i + 1 < FORCE_FIELD_COUNT ? &list.Fields[i + 1] : nullptr;
        FieldInUse[i] = false;
    }
    list.FreeHead = &list.Fields[0];
    list.ActiveHead = nullptr;
    list.ActiveCount = 0;
    GravityField = nullptr;
    WindField = nullptr;
}

ForceField* AllocForceField()
{
    ForceFieldListRecord& list = ForceFieldList;
    ForceField* f = list.FreeHead;
    if (!f)
    {
        return nullptr;
    }
    // Both links are taken before the memset, which wipes the record's own Next. The zeroing also
    // leaves Prev null, as the head of the list needs, and Contains and Apply null until a creator
    // fills them.
    list.FreeHead = f->Next;
    ForceField* next = list.ActiveHead;
    memset(f, 0, sizeof(*f));
    f->Next = next;
    if (next)
    {
        next->Prev = f;
    }
    list.ActiveHead = f;
    list.ActiveCount++;
    FieldInUse[FieldSlot(f)] = true;
    return f;
}

// Unlinks the record and puts it at the head of the free list, so it is the next one handed out.
// Its Next then leads into the free list: a loop that frees while walking must fetch the next
// field first.
void FreeForceField(ForceField* field)
{
    int slot = FieldSlot(field);
    if (slot < 0 || !FieldInUse[slot])
    {
        return;
    }
    ForceFieldListRecord& list = ForceFieldList;
    if (field->Prev)
    {
        field->Prev->Next = field->Next;
    }
    else
    {
        list.ActiveHead = field->Next;
    }
    if (field->Next)
    {
        field->Next->Prev = field->Prev;
    }
    field->Prev = nullptr;
    field->Next = list.FreeHead;
    list.FreeHead = field;
    list.ActiveCount--;
    FieldInUse[slot] = false;
    // Dropping the shared pointers here keeps them from pointing at a record that may soon serve
    // another field.
    if (field == GravityField)
    {
        GravityField = nullptr;
    }
    if (field == WindField)
    {
        WindField = nullptr;
    }
}

ForceField* FirstForceField()
{
    return ForceFieldList.ActiveHead;
}

ForceField* NextForceField(const ForceField* field)
{
    return field ? field->Next : nullptr;
}

ForceField* AddLinearField(int32_t owner, int32_t priority, const Vector* position,
                           const Matrix* orientation, const float bounds[6], const Vector* halfSize,
                           const Vector* direction, float magnitude, float damping, int32_t mode)
{
    return AddBoxField(FIELD_TYPE_LINEAR, owner, priority, position, orientation, bounds, halfSize,
                       direction, magnitude, damping, mode, ApplyLinear);
}

ForceField* AddVelocityField(int32_t owner, int32_t priority, const Vector* position,
                             const Matrix* orientation, const float bounds[6],
                             const Vector* halfSize, const Vector* direction, float magnitude)
{
    return AddBoxField(FIELD_TYPE_VELOCITY, owner, priority, position, orientation, bounds,
                       halfSize, direction, magnitude, 0.0f, 0, ApplyVelocity);
}

ForceField* AddTorqueField(int32_t owner, int32_t priority, const Vector* position,
                           const Matrix* orientation, const float bounds[6], const Vector* halfSize,
                           const Vector* direction, float magnitude, float damping)
{
    return AddBoxField(FIELD_TYPE_TORQUE, owner, priority, position, orientation, bounds, halfSize,
                       direction, magnitude, damping, 0, ApplyTorque);
}

ForceField* AddSphericalField(int32_t owner, int32_t priority, const Vector* position,
                              float innerRadius, float outerRadius, float innerStrength,
                              float outerStrength)
{
    // Static because the field keeps its address.
    static const Matrix Identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ForceField* f = AllocForceField();
    if (!f)
    {
        return nullptr;
    }
    f->Type = FIELD_TYPE_SPHERICAL;
    f->Owner = owner;
    f->Priority = priority;
    f->Position = position;
    f->Orientation = &Identity;
    for (int axis = 0; axis < 3; ++axis)
    {
        f->Bounds[2 * axis] = -outerRadius;
        f->Bounds[2 * axis + 1] = outerRadius;
    }
    f->InnerRadius = innerRadius;
    f->OuterRadius = outerRadius;
    f->InnerStrength = innerStrength;
    f->OuterStrength = outerStrength;
    f->Contains = SphereContains;
    f->Apply = ApplySpherical;
    return f;
}

ForceField* AddAttachedLinearField(int32_t owner, int32_t priority, const Vector* position,
                                   const Matrix* orientation, const float bounds[6],
                                   const Vector* halfSize, const Vector* direction, float magnitude,
                                   float damping)
{
    ForceField* f = AddBoxField(FIELD_TYPE_ATTACHED, owner, priority, position, orientation, bounds,
                                halfSize, nullptr, magnitude, damping, 0, ApplyAttached);
    // The pointer is set only after the pool has given a record; the vector is not copied.
    if (f)
    {
        f->DirectionPointer = direction;
    }
    return f;
}

void ApplyForceFields(const FieldTarget* target, Vector* impulse, Vector* angularImpulse)
{
    *impulse = {0.0f, 0.0f, 0.0f};
    *angularImpulse = {0.0f, 0.0f, 0.0f};
    for (const ForceField* f = FirstForceField(); f; f = f->Next)
    {
        // A field with owner -1 skips nobody, not even targets whose owner is also -1. Priority is
        // a threshold: a field of priority 2 passes over a target of 1 and acts on one of 2. A
        // record with either function unset is passed over too.
        if ((f->Owner != -1 && f->Owner == target->Owner) || target->Priority < f->Priority ||
            !f->Apply || !f->Contains || !f->Contains(f, target->Position))
        {
            continue;
        }
        f->Apply(f, target, impulse, angularImpulse);
    }
}
