// Point masses and rigid bodies: their records, set-up, impulse accumulation and the integration
// over one physics step. Distances are world units (y down), velocities units per second, angular
// velocity radians per second about world axes; impulses are forces times the step time. Damping
// and resistance coefficients are per 1/120 s.
//
// A body always moves with the impulses of the step before: the object control pass integrates
// it, then the collision and move passes collect field and contact impulses for the next step.
#pragma once
#include <cstdint>

#include "maths/matrix.h"
#include "maths/plane.h"
#include "maths/quaternion.h"
#include "maths/vector.h"
#include "physics/collision_skin.h"

struct BodyContact;

constexpr float DEFAULT_FRICTION_LIMIT = 2000.0f;
// A quaternion no longer than this has lost its orientation and is not normalised.
constexpr float QUATERNION_MIN_LENGTH = 0.00001f;
// Thrust below this pushes nothing.
constexpr float MIN_BODY_THRUST = 0.00001f;
// The fastest a body is built to move: the swept contact tests hold up to this speed. A body
// past it, or one that moves further than the jump bound in one step (push-out included), is
// logged.
constexpr float BODY_SPEED_BOUND = 10000.0f;
constexpr float BODY_JUMP_BOUND = 200.0f;

struct PointMass
{
    float Mass; // 0 for a body no impulse moves
    float InvMass;
    Vector OldPosition; // at the start of the last integration, after the shift
    Vector Position;
    Vector Velocity;
    Vector Acceleration; // velocity change of the last integration, not divided by the step
    Vector Impulse;      // applied and cleared by the next integration
    Quaternion Orientation;
    Matrix Rotation; // rows right, up, look; built from the quaternion after each integration
    Matrix OldRotation;
    float Hardness; // restitution factor; a bare point mass's bounce factor
    float Resistance;
    float Grip;
    float StaticFriction;
    float KineticFriction; // a bare point mass keeps 1 - this of its sliding speed per bounce
    float FrictionLimit;
    float Thrust; // push along the look row, units per second squared
    Vector Shift; // push-out added to the position by the next integration
};

// A rigid body begins with its point mass.
struct RigidBody : PointMass
{
    Matrix Inertia; // body axes
    Matrix InvInertia;
    Matrix WorldInvInertia; // transpose(R) x InvInertia x R for the current Rotation R
    Vector AngularVelocity;
    Vector AngularAcceleration;
    Vector AngularImpulse; // applied and cleared by the next integration
    float BaseAngularDamping;
    float AirborneDampingFactor;
    float AngularDamping; // what the integrator uses
    CollisionSkin Skin;
    int32_t Shape; // BodyShapeType
    int32_t PairPriority;
    int32_t WorldCollision;
    int32_t ObjectCollision;
    BodyContact* Contacts;
    int32_t ContactCount;
    int32_t WorldContactCount;
    int32_t ObjectContactCount;
    float AirborneTime; // seconds since a step last counted a world contact
    int32_t Sleeping;
    int32_t ScrapeEffects;
    int32_t LastSurface; // row of SurfaceMaterialTable, -1 none
    float LastSurfaceTimer;
    float RestTimer;
    int32_t Impact;
    float ImpactStrength;
    Plane ImpactPlane;
    // Scratch of the computer driver; the body code never reads them.
    Vector SteeringPointVelocity[2];
    float SteeringPointSpeed[2];
};

// The all-zero partner of every world contact; never integrated, never written.
extern RigidBody WorldBody;

// Resets a body to no mass, identity inertia, an empty skin and the default coefficients.
void InitBody(RigidBody* body);
// Puts the body at rest at a pose, with its skin and world inverse inertia there.
void PlaceBody(RigidBody* body, const Vector* position, const Matrix* matrix);
// mass must not be 0; immovable bodies keep the 0 mass and inverse mass InitBody gives.
void SetPointMass(PointMass* p, float mass);
// The given tensor plus the body's own mass at the offset min + max of the skin's model bounds,
// and its inverse; the world inverse inertia follows. A tensor that cannot be inverted (or is not
// finite) is refused with 0 and the body keeps the tensors it had; the all-zero tensor is the
// immovable body's and gives a zero inverse.
int SetBodyInertia(RigidBody* body, const Matrix* inertia);
// Adds m(y2 + z2), m(x2 + z2), m(x2 + y2) to the diagonal and m xy, m xz, m yz to both places
// off it (a plus sign off the diagonal, as the bodies' tensors were tuned with).
void AddPointMassInertia(Matrix* tensor, float mass, const Vector* offset);
// out = transpose(R) x tensor x R: a body-space tensor taken to world axes, where world vectors
// are body vectors times R.
void RotateInertia(const Matrix* tensor, const Matrix* matrix, Matrix* out);

void AddLinearImpulse(PointMass* p, const Vector* impulse);
// An impulse at the point r relative to the body's position: linear and angular parts.
void ApplyBodyImpulse(RigidBody* body, const Vector* impulse, const Vector* r);
void ApplyBodyThrust(RigidBody* body);
// out = velocity + angular velocity x r.
void GetBodyPointVelocity(const RigidBody* body, const Vector* r, Vector* out);

// One step of a point mass. A position or velocity that comes out not finite is logged and the
// point mass frozen where the step began.
void UpdatePointMass(PointMass* p, float dt);
// One step of a rigid body, orientation and skin included; frozen likewise when its position,
// velocity, angular velocity or orientation comes out not finite, and logged when it passes the
// speed or jump bound.
void UpdateBody(RigidBody* body, float dt);
// Bounces a point mass off the world polygons of its grid cell.
void CollidePointMassWithWorld(PointMass* p);
