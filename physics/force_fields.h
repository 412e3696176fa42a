// Force fields push bodies, cars and sparks: gravity (a level-wide linear field), the level's own
// fields from its .fld file (pushing boxes, velocity boxes, boxes that turn bodies upright,
// spherical fields, one gusting wind) and fields objects carry with them. Every query sums the
// impulses of the fields that contain the target; the caller adds them to its accumulators.
#pragma once
#include "maths/matrix.h"
#include "maths/quaternion.h"
#include "maths/vector.h"

#include <cstddef>
#include <cstdint>

constexpr int FORCE_FIELD_COUNT = 128;
constexpr float GravityStrength = 2200.0f;
// The extent of the level-wide fields (gravity, wind).
constexpr float LEVEL_FIELD_EXTENT = 1000000.0f;
constexpr int WIND_GUST_COUNT = 32;

enum FieldType : int32_t
{
    FIELD_TYPE_LINEAR = 0,
    FIELD_TYPE_SPHERICAL = 1,
    FIELD_TYPE_VELOCITY = 2,
    FIELD_TYPE_TORQUE = 4,
    FIELD_TYPE_ATTACHED = 16,
};

// Linear field modes.
enum FieldMode : int32_t
{
    FIELD_MODE_BY_MASS = 0, // an acceleration: scaled by the target's mass
    FIELD_MODE_FLAT = 1,    // the same impulse whatever the mass
};

// What a field acts on, built by the caller for each query.
struct FieldTarget
{
    int32_t Owner; // pool slot, -1 none
    int32_t Priority;
    const Vector* Position;
    const Vector* Velocity;
    const Vector* AngularVelocity;
    const Matrix* Rotation;
    const Quaternion* Orientation;
    float Mass;
};

struct ForceField;
typedef int (*FieldContainsFunc)(const ForceField* field, const Vector* position);
typedef void (*FieldApplyFunc)(const ForceField* field, const FieldTarget* target, Vector* impulse,
                               Vector* angularImpulse);

struct ForceField
{
    int32_t Type;     // FieldType
    int32_t Owner;    // pool slot of the owning object, -1 none; a field never acts on its owner
    int32_t Priority; // acts on targets of at least this priority
    const Vector* Position;    // into the owner or the level's arrays
    const Matrix* Orientation; // the box's axes as rows; the identity for spheres
    float Bounds[6];           // relative to the position
    // Kind data; which words mean something depends on the type.
    Vector HalfSize;                // box types
    Vector Direction;               // linear, velocity, torque
    const Vector* DirectionPointer; // attached: read at every application
    float Magnitude;
    float Damping;
    int32_t Mode;      // linear: FieldMode
    float InnerRadius; // spherical
    float OuterRadius;
    float InnerStrength;
    float OuterStrength;
    FieldContainsFunc Contains;
    FieldApplyFunc Apply;
    ForceField* Prev;
    ForceField* Next;
};

struct ForceFieldListRecord
{
    ForceField Fields[FORCE_FIELD_COUNT];
    ForceField* FreeHead;
    ForceField* ActiveHead;
    int32_t ActiveCount;
};

extern ForceFieldListRecord ForceFieldList;
extern ForceField* GravityField;
// The current gravity direction; (0, 1, 0) unless the level rocks.
extern Vector GravityDirection;
extern ForceField* WindField;

struct WindGust
{
    Vector Direction;
    float Strength;
    float Duration; // seconds
};

struct WindGustTableRecord
{
    WindGust Gusts[WIND_GUST_COUNT];
    float Timer;
    int32_t Index;
};

extern WindGustTableRecord WindGustTable;

// The positions and orientations of the level's .fld records, which its fields point into.
struct LevelFieldArraysRecord
{
    Vector* Positions;
    Matrix* Orientations;
    ForceField** Fields; // what each record made, none for a kind that makes nothing
    int32_t Count;
};

extern LevelFieldArraysRecord LevelFieldArrays;

// Empties the pool (every field of the previous level goes, with the level's arrays).
void InitForceFields();
// A record at the head of the active list, none when all are in use.
ForceField* AllocForceField();
// Gives a field back; a pointer that is not an active field of the pool is ignored.
void FreeForceField(ForceField* field);
ForceField* FirstForceField();
ForceField* NextForceField(const ForceField* field);

// The creators copy bounds, half sizes and direction and keep the pointers; none when the pool is
// used up.
ForceField* AddLinearField(int32_t owner, int32_t priority, const Vector* position,
                           const Matrix* orientation, const float bounds[6], const Vector* halfSize,
                           const Vector* direction, float magnitude, float damping, int32_t mode);
ForceField* AddVelocityField(int32_t owner, int32_t priority, const Vector* position,
                             const Matrix* orientation, const float bounds[6],
                             const Vector* halfSize, const Vector* direction, float magnitude);
ForceField* AddTorqueField(int32_t owner, int32_t priority, const Vector* position,
                           const Matrix* orientation, const float bounds[6], const Vector* halfSize,
                           const Vector* direction, float magnitude, float damping);
ForceField* AddSphericalField(int32_t owner, int32_t priority, const Vector* position,
                              float innerRadius, float outerRadius, float innerStrength,
                              float outerStrength);
ForceField* AddAttachedLinearField(int32_t owner, int32_t priority, const Vector* position,
                                   const Matrix* orientation, const float bounds[6],
                                   const Vector* halfSize, const Vector* direction, float magnitude,
                                   float damping);

// The summed impulse and angular impulse of every field that acts on the target, newest first.
void ApplyForceFields(const FieldTarget* target, Vector* impulse, Vector* angularImpulse);

// The .fld file: a count and 100-byte records, the same file for both directions.
constexpr size_t FORCE_FIELD_RECORD_BYTES = 100;

enum ForceFieldFileKind : uint32_t
{
    FIELD_FILE_LINEAR = 0,
    FIELD_FILE_TORQUE = 1,
    FIELD_FILE_VELOCITY = 2,
    FIELD_FILE_SPHERICAL = 3,
    FIELD_FILE_WIND = 4,
};

struct ForceFieldFileRecord
{
    uint32_t Kind; // ForceFieldFileKind; others are read and ignored
    Vector Position;
    Matrix Orientation;
    Vector HalfSize;
    Vector Direction;
    float Magnitude;
    float Damping;
    float InnerRadius;
    float OuterRadius;
    float InnerStrength;
    float OuterStrength;
};
static_assert(sizeof(ForceFieldFileRecord) == FORCE_FIELD_RECORD_BYTES,
              "ForceFieldFileRecord is a fixed file record");

// The current level's .fld: 1 when it was read to its end or holds no records, 0 when it is
// missing, short or broken (the fields of the records before the fault stay).
int LoadForceFieldFile();
// The same from the file's bytes. The count may not promise more records than the bytes hold
// (the records that are there are read); every float must be finite.
int ReadForceFieldFile(const void* bytes, size_t size);
// Frees the level's fields and their arrays, and forgets the wind.
void FreeLevelFields();

// The gust table of a wind field, drawn from the game's generator (once per world load).
void InitWindGusts(ForceField* wind);
// Back to the first, calm gust (every race set-up).
void ResetWindGusts();
// Once per physics step.
void UpdateWindGusts();
// Tilts gravity for the level's rocking: amplitudes in degrees, periods in seconds. An axis with
// no amplitude, or a period that is not above 0, does not rock.
void UpdateRockingGravity(float time, float amplitudeX, float amplitudeZ, float periodX,
                          float periodZ);
