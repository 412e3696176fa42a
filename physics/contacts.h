// The per-step contact records of bodies and of car wheels, their pools and the body lists, and
// the tests that turn overlaps into contacts: a body against the world polygons of its grid cell
// and against another body by their shapes. Contacts live for one physics step.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"

#include <cstdint>

struct Car;
struct CollisionPoly;
struct RigidBody;
struct SurfaceMaterial;

constexpr int BODY_CONTACT_POOL_SIZE = 7000;
constexpr int WHEEL_CONTACT_POOL_SIZE = 5000;
constexpr int BODY_CONTACT_MAX = 320; // in one body's list
// Polygons whose normal is flatter than this are walls: they slide and bounce more.
constexpr float WALL_NORMAL_Y = 0.15f;
// A contact whose point separates slower than this still rests and is kept (its impulse is never
// a pull): dropped at exactly zero, a resting body lost its contact every other step. A bit more
// than one step of gravity.
constexpr float CONTACT_KEEP_SPEED = 20.0f;

// One contact as one body sees it.
struct BodyContact
{
    int32_t InUse; // 1 while linked in a body's list
    RigidBody* Body;
    Vector Point; // relative to the body's position
    RigidBody* Other; // WorldBody for world polygons and polygon-set bodies
    Vector OtherPoint; // relative to the partner's position; zero for world contacts
    Vector WorldPoint;
    Vector RelativeVelocity; // the body's point velocity minus the partner's
    Plane ContactPlane;      // normal towards the body, the way it is pushed
    float Depth;             // negative when penetrating, up to +2 inside the skin
    float Time;              // of the step at which a swept sphere reached the plane
    float Grip;
    float StaticFriction;
    float KineticFriction;
    float Restitution;
    const SurfaceMaterial* Surface; // none for body-body contacts
    const CollisionPoly* Poly;      // none for body-body contacts
    BodyContact* Next;
    BodyContact* Prev;
};

// One contact of a car wheel; the car code fills, links, counts and resolves it.
struct WheelContact
{
    Car* Owner;
    int32_t WheelIndex;
    RigidBody* Partner; // WorldBody for world polygons and polygon-set bodies
    Vector Point;        // relative to the car body
    Vector PartnerPoint; // zero for the world
    Vector WorldPoint;
    Vector RelativeVelocity;
    float NormalSpeed;
    float UpAlignment; // normal . the car body's up row
    float SlideSpeed;  // across the wheel
    Plane ContactPlane;
    float Depth;
    float Time;
    float Grip;
    float StaticFriction;
    float KineticFriction;
    float Restitution;
    const SurfaceMaterial* Surface;
    const CollisionPoly* Poly;
    WheelContact* Next;
    WheelContact* Prev;
};

struct BodyContactPoolRecord
{
    BodyContact Records[BODY_CONTACT_POOL_SIZE];
    int32_t Used;
};

struct WheelContactPoolRecord
{
    WheelContact Records[WHEEL_CONTACT_POOL_SIZE];
    int32_t Used; // counted up by the car code as it links records
};

extern BodyContactPoolRecord BodyContactPool;
extern WheelContactPoolRecord WheelContactPool;

// What the contact code refused or threw away, so that a body that sinks can be explained. The
// totals run from program start (tests may clear them); the high-water marks are the most pool
// records used in one step and the most contacts one body held.
struct ContactLogRecord
{
    int32_t RefusedBodyContacts;  // pool full or body at its limit
    int32_t RefusedWheelContacts; // pool full
    int32_t TrimmedContacts;      // beyond what one contact system holds, the shallowest
    int32_t DiscardedSolutions;   // residual too large: no impulse that step
    int32_t SkippedSystems;       // one contact with no response to solve for
    int32_t BodyPoolHighWater;
    int32_t WheelPoolHighWater;
    int32_t BodyContactHighWater;
    int32_t SystemHighWater; // the most contacts one resolution kept
    int64_t PairTests;       // object pairs handed to a pair handler
    // This step's refusals, each logged once a step.
    int32_t StepRefusedBodyContacts;
    int32_t StepRefusedWheelContacts;
};

extern ContactLogRecord ContactLog;
// Counts the collision passes, so what is worked out from one pass's contacts can tell it is new.
extern uint32_t ContactPassSerial;

// The start of a collision pass: both pools empty again. A step that refused contacts gets one
// line in the log with the numbers.
void ResetContactPools();

// The next unused record (in use, links cleared), or none when the body holds its limit or the
// pool is used up; the pool's used count does not change until the record is added.
BodyContact* NewBodyContact(RigidBody* body);
// Links the contact at the head of the body's list.
void AddBodyContact(RigidBody* body, BodyContact* contact);
// Unlinks it; the record stays consumed for this step.
void RemoveBodyContact(RigidBody* body, BodyContact* contact);
// Adds each listed contact to the body's world or object contact count.
void CountBodyContacts(RigidBody* body);
// The next unused wheel record with its links cleared, none when the pool is used up.
WheelContact* NewWheelContact();

// Contacts of the body with the world polygons of its grid cell.
void CollideBodyWithWorld(RigidBody* body);
// Contacts of the body's spheres with one polygon; the number made.
int CollideBodyWithPoly(RigidBody* body, const CollisionPoly* poly);
// Body against body by their shapes; above 0 when they collided.
int CollideBodies(RigidBody* a, RigidBody* b);
// The first body's spheres against the second's world polygons; only the first is pushed.
int CollideBodyWithPolyBody(RigidBody* a, RigidBody* b);
// First sphere against first sphere. Two spheres that close by more than the smaller radius in
// the step are swept: the contact takes the normal of their first touch, so a pair that passed
// through each other is pushed back the way it came.
int CollideSpheres(RigidBody* a, RigidBody* b);
// The spheres of a against the hulls of b; the number of sphere-hull hits.
int CollideHullBodies(RigidBody* a, RigidBody* b);
