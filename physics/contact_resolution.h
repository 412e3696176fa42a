// Contact resolution: a body's contacts of the step become a push-out shift and one set of
// normal impulses solved together, plus a friction impulse per contact, all collected in the
// body's accumulators for its next integration. Sparks, dust, the last surface scraped and the
// impact record come out of the same pass.
#pragma once
#include "maths/dense_solver.h"
#include "maths/matrix.h"
#include "maths/vector.h"

struct BodyContact;
struct RigidBody;

// The most contacts one system holds; a body with more keeps its deepest.
constexpr int CONTACT_SYSTEM_MAX = DENSE_MAX;
constexpr float CONTACT_SOLVE_TOLERANCE = 0.001f;
// A solution whose residual is above this is thrown away.
constexpr float CONTACT_DISCARD_RESIDUAL = 1000.0f * CONTACT_SOLVE_TOLERANCE;
// A single contact whose response is no larger than this has nothing to solve for.
constexpr float CONTACT_MIN_RESPONSE = 1e-12f;
constexpr int CONTACT_MAX_SPARKS = 10;

// What every matrix entry of one contact needs, prepared once a contact: its normal, the lever
// r x n, the lever turned by the body's world inverse inertia, and a movable partner's own
// response along the normal.
struct ContactRowRecord
{
    Vector Normal;
    Vector Lever;
    Vector Turn;
    float PartnerResponse;
};

// The solver workspace, used by one body at a time.
struct ContactSystemRecord
{
    DenseMatrix Matrix;
    DenseVector RightHand;
    DenseVector Solution;
    ContactRowRecord Rows[DENSE_MAX];
};
extern ContactSystemRecord ContactSystem;

// Removes redundant contacts and merges the push-out of the rest into the body's shift.
void PrepareBodyContacts(RigidBody* body);
// Merges s x normal into the shift per axis: the larger of two pushes the same way, the sum of
// two opposed ones.
void AccumulateShift(Vector* shift, float s, const Vector* normal);
// out x J is the velocity change at point i of an impulse J at point j; the transpose gives the
// change at j of an impulse at i.
void BuildImpulseMatrix(const RigidBody* body, const Vector* ri, const Vector* rj, Matrix* out);
// The same for a contact between two bodies: both bodies' responses summed.
void BuildPairImpulseMatrix(const RigidBody* body, const RigidBody* partner,
                            const Vector* bodyRi, const Vector* bodyRj, const Vector* partnerRi,
                            const Vector* partnerRj, Matrix* out);
// The impulse that changes the normal speed of point r by change (used by the wheels); 0 for a
// body that does not respond.
float CalcBodyImpulse(const RigidBody* body, const Vector* r, const Vector* normal, float change);
// Fills the system for the body's listed contacts, in list order, at most CONTACT_SYSTEM_MAX.
void BuildContactSystem(const RigidBody* body, DenseMatrix* matrix, DenseVector* rightHand);
// Solves and applies the contact impulses (the body has at least one contact); no normal impulse
// pulls.
void ResolveBodyContacts(RigidBody* body);
// Adds the friction impulse of one contact to J.
void ApplyContactFriction(RigidBody* body, Vector* impulse, const BodyContact* contact);
