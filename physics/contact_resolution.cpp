#include "physics/contact_resolution.h"

#include "objects/sparks.h"
#include "physics/collision_polys.h"
#include "physics/contacts.h"
#include "physics/force_fields.h"
#include "physics/physics_log.h"
#include "physics/rigid_body.h"
#include "physics/surface_materials.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "shell/settings.h"

#include <cmath>
#include <cstdio>

ContactSystemRecord ContactSystem;

namespace
{
// Contacts this close on every axis (body points) stand for one another.
constexpr float NEAR_POINT_SPAN = 30.0f;
// Or this close in height and NEAR_POINT_SPAN across (world points).
constexpr float NEAR_HEIGHT_SPAN = 2.0f;
// Walls this steep give no torque in the console and junior modes.
constexpr float NO_TORQUE_NORMAL_Y = 0.3f;
constexpr float SCRAPE_SPEED = 100.0f;
// Contacts whose normals stray further than this (a cosine) from one axis press from several
// sides; held friction is not shared over them.
constexpr float HOLD_NORMAL_SPREAD = 0.9f;
// Pushing contacts further apart than this across the normal press a body over an area.
constexpr float HOLD_AREA_SPREAD = 1.0f;

int SparksMade = 0;

// The right-hand sides of the first n contacts, with a velocity and spin the body is to be given
// besides its pending impulses (none for the plain system).
void FillRightHand(const RigidBody* body, int n, const Vector& addedVelocity,
                   const Vector& addedSpin, DenseVector* rightHand);

Vector NormalOf(const BodyContact* c)
{
    return {c->ContactPlane.a, c->ContactPlane.b, c->ContactPlane.c};
}

// Sparks and dust only show: their rolls leave the race's generator alone, which the particle
// level would otherwise steer.
float VisualFraction()
{
    return static_cast<float>(VisualRandom()) / static_cast<float>(RANDOM_MAX);
}

int Sign(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

// The list body's own point of a contact.
const Vector& OwnPoint(const RigidBody* body, const BodyContact* c)
{
    return c->Body == body ? c->Point : c->OtherPoint;
}

bool Near(const BodyContact* p, const BodyContact* q)
{
    if (std::fabs(p->Point.x - q->Point.x) < NEAR_POINT_SPAN &&
        std::fabs(p->Point.y - q->Point.y) < NEAR_POINT_SPAN &&
        std::fabs(p->Point.z - q->Point.z) < NEAR_POINT_SPAN)
    {
        return true;
    }
    return std::fabs(p->WorldPoint.y - q->WorldPoint.y) < NEAR_HEIGHT_SPAN &&
           std::fabs(p->WorldPoint.x - q->WorldPoint.x) < NEAR_POINT_SPAN &&
           std::fabs(p->WorldPoint.z - q->WorldPoint.z) < NEAR_POINT_SPAN;
}

void ResetToPolyPlane(BodyContact* c)
{
    if (c->Poly)
    {
        c->ContactPlane = c->Poly->FacePlane;
    }
}

// One system holds CONTACT_SYSTEM_MAX contacts: the shallowest of the rest go.
void KeepDeepestContacts(RigidBody* body)
{
    int trimmed = 0;
    while (body->ContactCount > CONTACT_SYSTEM_MAX)
    {
        BodyContact* shallowest = body->Contacts;
        for (BodyContact* c = body->Contacts; c; c = c->Next)
        {
            if (c->Depth > shallowest->Depth)
            {
                shallowest = c;
            }
        }
        RemoveBodyContact(body, shallowest);
        ++trimmed;
    }
    if (trimmed > 0)
    {
        ContactLog.TrimmedContacts += trimmed;
        char line[160];
        snprintf(line, sizeof(line),
                 "Physics: a body kept its %d deepest contacts, %d shallower ones dropped\n",
                 CONTACT_SYSTEM_MAX, trimmed);
        LogPhysicsLine(PHYSICS_LOG_TRIMMED_CONTACTS, line);
    }
}

void LogDiscard(const RigidBody* body, float residual)
{
    ++ContactLog.DiscardedSolutions;
    char line[200];
    snprintf(line, sizeof(line),
             "Physics: contact impulses of a body at %.1f %.1f %.1f discarded (residual %g, %d "
             "contacts, %d discarded in all, most contacts on one body %d)\n",
             body->Position.x, body->Position.y, body->Position.z, residual, body->ContactCount,
             ContactLog.DiscardedSolutions, ContactLog.BodyContactHighWater);
    LogPhysicsLine(PHYSICS_LOG_DISCARDED_SOLUTION, line);
}
// Solves the system so that no contact pulls: a pull feeds energy into a pile. The plain solve
// first; when it asks any contact to pull, or cannot meet every contact's speed (contacts that
// ask for more than a rigid body can give, as in a pile, where throwing the answer away let the
// body sink), projected Gauss-Seidel sweeps from its answer with the pulls cut to zero, each impulse kept at or above zero, until no impulse moves by more than the
// tolerance of the largest (at most 2n sweeps). Its residual is the complementarity one (speed
// errors at pushing contacts, approach left where a contact was let go) over the largest
// right-hand side: sweeps that stop short still give pushes that only fall short.
float SolveWithoutPulling(ContactSystemRecord* s, int n)
{
    float residual = 0.0f;
    int iterations = 0;
    if (!SolveConjugateGradient(&s->Matrix, &s->RightHand, CONTACT_SOLVE_TOLERANCE, 2 * n,
                                &s->Solution, &residual, &iterations))
    {
        return residual;
    }
    bool pulls = false;
    for (int i = 0; i < n; ++i)
    {
        pulls = pulls || s->Solution.v[i] < 0.0f;
    }
    if (!pulls && residual <= CONTACT_DISCARD_RESIDUAL)
    {
        return residual;
    }
    float* x = s->Solution.v;
    for (int i = 0; i < n; ++i)
    {
        x[i] = 0.0f;
    }
    for (int sweep = 0; sweep < 2 * n; ++sweep)
    {
        float largest = 0.0f, biggest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float* row = s->Matrix.m[i];
            if (!(row[i] > CONTACT_MIN_RESPONSE))
            {
                continue;
            }
            float r = s->RightHand.v[i];
            for (int j = 0; j < n; ++j)
            {
                r -= row[j] * x[j];
            }
            float next = x[i] + r / row[i];
            next = next > 0.0f ? next : 0.0f;
            largest = std::fmax(largest, std::fabs(next - x[i]));
            biggest = std::fmax(biggest, next);
            x[i] = next;
        }
        if (largest <= CONTACT_SOLVE_TOLERANCE * std::fmax(1.0f, biggest))
        {
            break;
        }
    }
    float sum = 0.0f, scale = 1.0f;
    for (int i = 0; i < n; ++i)
    {
        float r = s->RightHand.v[i];
        scale = std::fmax(scale, std::fabs(r));
        for (int j = 0; j < n; ++j)
        {
            r -= s->Matrix.m[i][j] * x[j];
        }
        const float error = x[i] > 0.0f ? r : std::fmax(r, 0.0f);
        sum += error * error;
    }
    return std::sqrt(sum) / scale - CONTACT_SOLVE_TOLERANCE;
}

// A contact holds a body up, or carries a body resting on it, when its normal stands within this
// (a cosine) of gravity.
constexpr float RESTING_NORMAL = 0.7f;
// A partner resting on the body that meets it slower than this is only a load on it.
constexpr float RESTING_SPEED = 2.0f * CONTACT_KEEP_SPEED;
constexpr int LOAD_DEPTH_MAX = 16;
constexpr int LOAD_CACHE_SIZE = 1024;

struct LoadCacheEntry
{
    const RigidBody* Body;
    uint32_t Serial;
    float Load;
};
LoadCacheEntry LoadCache[LOAD_CACHE_SIZE];

const RigidBody* PartnerOf(const RigidBody* body, const BodyContact* c)
{
    return c->Body == body ? c->Other : c->Body;
}

// Gravity along the normal that points at the body; 0 with no gravity.
float RestingAlong(const RigidBody* body, const BodyContact* c)
{
    if (!GravityField)
    {
        return 0.0f;
    }
    const float sign = c->Body == body ? 1.0f : -1.0f;
    return sign * DotProduct(NormalOf(c), GravityDirection);
}

int CountHoldingContacts(const RigidBody* body);

// The body rests on a movable partner that is itself held up: that partner does not give way
// under it (a partner in the air still does).
bool RestsOnPartner(const RigidBody* body, const BodyContact* c)
{
    const RigidBody* partner = PartnerOf(body, c);
    return partner->InvMass != 0.0f && RestingAlong(body, c) < -RESTING_NORMAL &&
           (partner->Sleeping || CountHoldingContacts(partner) > 0);
}

// A movable partner rests on the body through this contact.
bool CarriesPartner(const RigidBody* body, const BodyContact* c)
{
    return PartnerOf(body, c)->InvMass != 0.0f && RestingAlong(body, c) > RESTING_NORMAL;
}

// The contacts that hold the body up, world ones included.
int CountHoldingContacts(const RigidBody* body)
{
    int count = 0;
    for (const BodyContact* c = body->Contacts; c; c = c->Next)
    {
        count += RestingAlong(body, c) < -RESTING_NORMAL;
    }
    return count;
}

// The impulse of one step's gravity with which the body presses on what holds it up: its own
// weight and every load resting on it, shared by the contacts that carry it.
float RestingLoad(const RigidBody* body, int depth)
{
    const size_t slot = (reinterpret_cast<uintptr_t>(body) / sizeof(void*)) % LOAD_CACHE_SIZE;
    LoadCacheEntry& cached = LoadCache[slot];
    if (cached.Body == body && cached.Serial == ContactPassSerial)
    {
        return cached.Load;
    }
    float load = body->Mass * GravityStrength * FrameTime;
    if (depth < LOAD_DEPTH_MAX)
    {
        for (const BodyContact* c = body->Contacts; c; c = c->Next)
        {
            if (CarriesPartner(body, c))
            {
                const RigidBody* partner = PartnerOf(body, c);
                const int held = CountHoldingContacts(partner);
                load += held > 0 ? RestingLoad(partner, depth + 1) / float(held) : 0.0f;
            }
        }
    }
    cached = {body, ContactPassSerial, load};
    return load;
}

// What bodies resting on this one press on it, pending, so its own contacts carry them as well as
// its weight. Each body's system holds only its own side of a pair: without this the lower of two
// never took the upper's weight. Only the push is passed on, not its turn about the body: the
// pending turn enters the right-hand sides in the form the coefficients were tuned with, which a
// pile's loads (ten crates' weight at the bottom) are far too large for, and the pile blew apart.
void TakeRestingLoads(RigidBody* body)
{
    for (BodyContact *c = body->Contacts, *next; c; c = next)
    {
        next = c->Next;
        if (!CarriesPartner(body, c))
        {
            continue;
        }
        const RigidBody* partner = PartnerOf(body, c);
        const int held = CountHoldingContacts(partner);
        if (held > 0)
        {
            const Vector push = ScaleVector(GravityDirection, RestingLoad(partner, 1) / float(held));
            AddLinearImpulse(body, &push);
        }
        // Its weight taken, a partner at rest on the body needs nothing more from this side; left
        // in, its contacts pushed the body down against its floor with impulses the system cannot
        // bound (any squeeze between the two sides is a solution), and their friction threw it.
        if (std::fabs(DotProduct(c->RelativeVelocity, NormalOf(c))) <= RESTING_SPEED)
        {
            RemoveBodyContact(body, c);
        }
    }
}

// The push of contact i on the body, along the normal that points at the body.
Vector OwnNormal(const RigidBody* body, const BodyContact* c)
{
    const Vector n = NormalOf(c);
    return c->Body == body ? n : ScaleVector(n, -1.0f);
}

bool TurnsBody(const Vector& normal)
{
    return CurrentGame.PlayMode < PLAY_MODE_CONSOLE || std::fabs(normal.y) > NO_TORQUE_NORMAL_Y;
}

// Static friction of a body pressed along one axis (a floor, a slope, the top of another body,
// or both ways between two):
// the one friction impulse, shared out over the pushing contacts by their normal impulses, that
// stops the slide of the contact patch the next integration would give (the pending impulses and
// this step's normal impulses counted). 1 with it when the contacts' static friction can hold
// it; 0 when they cannot, when the body is pressed from several sides, or when it has no grip,
// and the contacts slide (or stick) one by one. Friction taken from the speed before the step
// could only answer a slide after the step's gravity had made it: the body crept down every
// slope.
int FindHoldingFriction(const RigidBody* body, const ContactSystemRecord& s, int n, Vector* hold)
{
    if (!(body->Grip > 0.0f) || body->InvMass <= 0.0f)
    {
        return 0;
    }
    float total = 0.0f, limit = 0.0f;
    Vector linear = body->Impulse, angular = body->AngularImpulse;
    const BodyContact* c = body->Contacts;
    for (int i = 0; i < n && c; ++i, c = c->Next)
    {
        const float x = s.Solution.v[i];
        if (x > 0.0f)
        {
            const Vector push = ScaleVector(OwnNormal(body, c), x);
            total += x;
            limit += c->StaticFriction * x;
            linear = AddVectors(linear, push);
            if (TurnsBody(NormalOf(c)))
            {
                angular = AddVectors(angular, CrossProduct(OwnPoint(body, c), push));
            }
        }
    }
    // The axis the body is pressed along: the largest push's normal, pushes from both sides of
    // it allowed (a body between the one under it and the one on top).
    float largest = 0.0f;
    Vector normal = {0.0f, 0.0f, 0.0f};
    c = body->Contacts;
    for (int i = 0; i < n && c; ++i, c = c->Next)
    {
        if (s.Solution.v[i] > largest)
        {
            largest = s.Solution.v[i];
            normal = OwnNormal(body, c);
        }
    }
    if (!(total > 0.0f) || !(largest > 0.0f))
    {
        return 0;
    }
    // What the pending and normal impulses will add to the speeds the contacts measured.
    const Vector dv = ScaleVector(linear, body->InvMass);
    Vector dw;
    MulMatrixVector(&body->WorldInvInertia, &angular, &dw);
    const Vector w = AddVectors(body->AngularVelocity, dw);
    // The patch: the contacts' points and slide speeds weighed by their pushes.
    Vector centre = {0.0f, 0.0f, 0.0f}, slide = {0.0f, 0.0f, 0.0f};
    float partnerResponse = 0.0f;
    c = body->Contacts;
    for (int i = 0; i < n && c; ++i, c = c->Next)
    {
        const float x = s.Solution.v[i];
        if (!(x > 0.0f))
        {
            continue;
        }
        if (std::fabs(DotProduct(OwnNormal(body, c), normal)) < HOLD_NORMAL_SPREAD)
        {
            return 0;
        }
        const float share = x / total;
        const Vector& r = OwnPoint(body, c);
        const Vector& measured = c->RelativeVelocity;
        Vector u = AddVectors(c->Body == body ? measured : ScaleVector(measured, -1.0f),
                              AddVectors(dv, CrossProduct(dw, r)));
        const RigidBody* partner = c->Body == body ? c->Other : c->Body;
        if (partner->InvMass != 0.0f)
        {
            partnerResponse += share * partner->InvMass;
        }
        centre = AddVectors(centre, ScaleVector(r, share));
        slide = AddVectors(slide, ScaleVector(u, share));
    }
    // Pressed over an area, the contacts' own pushes keep the body from tipping over the patch,
    // and what must stop is its centre; a body on one point turns over it (a ball rolls) and
    // only the point stops.
    float spread = 0.0f;
    c = body->Contacts;
    for (int i = 0; i < n && c; ++i, c = c->Next)
    {
        if (s.Solution.v[i] > 0.0f)
        {
            Vector d = SubtractVectors(OwnPoint(body, c), centre);
            d = SubtractVectors(d, ScaleVector(normal, DotProduct(d, normal)));
            spread = std::fmax(spread, VectorLength(&d));
        }
    }
    const bool area = spread > HOLD_AREA_SPREAD;
    if (area)
    {
        slide = SubtractVectors(slide, CrossProduct(w, centre));
    }
    slide = SubtractVectors(slide, ScaleVector(normal, DotProduct(slide, normal)));
    const float speed = VectorLength(&slide);
    if (!(speed > 0.0f))
    {
        *hold = {0.0f, 0.0f, 0.0f};
        return 1;
    }
    const Vector along = ScaleVector(slide, 1.0f / speed);
    const Vector lever = CrossProduct(centre, along);
    Vector turn;
    MulMatrixVector(&body->WorldInvInertia, &lever, &turn);
    const float response =
        body->InvMass + (area ? 0.0f : DotProduct(lever, turn)) + partnerResponse;
    const float needed = speed / response;
    if (needed > limit)
    {
        return 0;
    }
    *hold = ScaleVector(along, -needed);
    return 1;
}
} // namespace

void AccumulateShift(Vector* shift, float s, const Vector* normal)
{
    float* axis[3] = {&shift->x, &shift->y, &shift->z};
    const float n[3] = {normal->x, normal->y, normal->z};
    for (int i = 0; i < 3; ++i)
    {
        float a = n[i] * s;
        float& now = *axis[i];
        if (Sign(a) == Sign(now))
        {
            now = std::fabs(a) > std::fabs(now) ? a : now;
        }
        else
        {
            now += a;
        }
    }
}

void PrepareBodyContacts(RigidBody* body)
{
    const Vector shift = body->Shift;
    // A shift on all three axes already pushes the body clear of what it explains.
    if (shift.x != 0.0f && shift.y != 0.0f && shift.z != 0.0f)
    {
        for (BodyContact* c = body->Contacts; c;)
        {
            BodyContact* next = c->Next;
            if (-c->Depth < DotProduct(shift, NormalOf(c)))
            {
                RemoveBodyContact(body, c);
            }
            c = next;
        }
    }
    for (BodyContact* p = body->Contacts; p;)
    {
        BodyContact* next = nullptr;
        if (p->Depth < 0.0f)
        {
            float sum = p->Body->InvMass + p->Other->InvMass;
            float share = sum <= 0.00001f ? 0.0f : p->Body->InvMass / sum;
            Vector n = NormalOf(p);
            AccumulateShift(&body->Shift, -share * p->Depth, &n);
        }
        for (BodyContact* q = p->Next; q && p->InUse;)
        {
            BodyContact* after = q->Next;
            if (Near(p, q))
            {
                if (q->Depth > p->Depth)
                {
                    RemoveBodyContact(body, q);
                    ResetToPolyPlane(p);
                }
                else
                {
                    next = p->Next;
                    RemoveBodyContact(body, p);
                    ResetToPolyPlane(q);
                    break;
                }
            }
            q = after;
        }
        p = p->InUse ? p->Next : next;
    }
}

void BuildImpulseMatrix(const RigidBody* body, const Vector* ri, const Vector* rj, Matrix* out)
{
    Matrix left, k;
    MulSkewMatrix(ri, &body->WorldInvInertia, &left);
    MulMatrixSkew(&left, rj, &k);
    const float m = body->InvMass;
    SetMatrix(out, m - k.right.x, -k.right.y, -k.right.z, -k.up.x, m - k.up.y, -k.up.z, -k.look.x,
              -k.look.y, m - k.look.z);
}

void BuildPairImpulseMatrix(const RigidBody* body, const RigidBody* partner,
                            const Vector* bodyRi, const Vector* bodyRj, const Vector* partnerRi,
                            const Vector* partnerRj, Matrix* out)
{
    Matrix a, b;
    BuildImpulseMatrix(body, bodyRi, bodyRj, &a);
    BuildImpulseMatrix(partner, partnerRi, partnerRj, &b);
    SetMatrix(out, a.right.x + b.right.x, a.right.y + b.right.y, a.right.z + b.right.z,
              a.up.x + b.up.x, a.up.y + b.up.y, a.up.z + b.up.z, a.look.x + b.look.x,
              a.look.y + b.look.y, a.look.z + b.look.z);
}

float CalcBodyImpulse(const RigidBody* body, const Vector* r, const Vector* normal, float change)
{
    Vector torque = CrossProduct(*r, *normal);
    Vector spin;
    MulMatrixVector(&body->WorldInvInertia, &torque, &spin);
    float response = body->InvMass + DotProduct(*normal, CrossProduct(spin, *r));
    return response > 0.0f ? change / response : 0.0f;
}

void BuildContactSystem(const RigidBody* body, DenseMatrix* matrix, DenseVector* rightHand)
{
    int n = body->ContactCount < CONTACT_SYSTEM_MAX ? body->ContactCount : CONTACT_SYSTEM_MAX;
    n = n < 0 ? 0 : n;
    matrix->rows = matrix->columns = n;
    rightHand->count = n;
    ZeroDenseMatrix(matrix);
    // Entry i j is the normal speed change at contact i of a unit impulse along normal j:
    // m (ni . nj) + (ri x ni) . W (rj x nj). The lever and its turn are prepared once a contact,
    // so an entry is two dot products.
    ContactRowRecord* rows = ContactSystem.Rows;
    const BodyContact* c = body->Contacts;
    int filled = 0;
    for (; filled < n && c; ++filled, c = c->Next)
    {
        const int i = filled;
        ContactRowRecord& row = rows[i];
        row.Normal = NormalOf(c);
        row.Lever = CrossProduct(OwnPoint(body, c), row.Normal);
        MulMatrixVector(&body->WorldInvInertia, &row.Lever, &row.Turn);
        row.PartnerResponse = 0.0f;
        const RigidBody* partner = c->Body == body ? c->Other : c->Body;
        // A sleeping partner is not integrated: it does not give way.
        if (partner->InvMass != 0.0f && !partner->Sleeping && !RestsOnPartner(body, c))
        {
            const Vector& q = c->Body == body ? c->OtherPoint : c->Point;
            Vector lever = CrossProduct(q, row.Normal), turn;
            MulMatrixVector(&partner->WorldInvInertia, &lever, &turn);
            row.PartnerResponse = partner->InvMass + DotProduct(lever, turn);
        }
    }
    // A list shorter than its count leaves the missing rows out.
    n = filled;
    matrix->rows = matrix->columns = n;
    rightHand->count = n;
    const float m = body->InvMass;
    for (int i = 0; i < n; ++i)
    {
        for (int j = i; j < n; ++j)
        {
            const float e = m * DotProduct(rows[i].Normal, rows[j].Normal) +
                            DotProduct(rows[i].Lever, rows[j].Turn);
            matrix->m[i][j] = e;
            matrix->m[j][i] = e;
        }
        matrix->m[i][i] += rows[i].PartnerResponse;
    }
    const Vector none = {0.0f, 0.0f, 0.0f};
    FillRightHand(body, n, none, none, rightHand);
}

namespace
{
void FillRightHand(const RigidBody* body, int n, const Vector& addedVelocity,
                   const Vector& addedSpin, DenseVector* rightHand)
{
    const ContactRowRecord* rows = ContactSystem.Rows;
    const BodyContact* c = body->Contacts;
    for (int i = 0; i < n && c; ++i, c = c->Next)
    {
        const Vector& ni = rows[i].Normal;
        const Vector& pi = OwnPoint(body, c);
        float b = -(1.0f + c->Restitution) * DotProduct(c->RelativeVelocity, ni);
        b -= DotProduct(ni, AddVectors(addedVelocity, CrossProduct(addedSpin, pi)));
        // What the pending impulses already do at the point. The angular part is the pending
        // angular impulse crossed with the point, then turned by the inverse inertia: the form
        // the bodies' coefficients were tuned with.
        Vector spin, u;
        Vector lever = CrossProduct(body->AngularImpulse, pi);
        MulMatrixVector(&body->WorldInvInertia, &lever, &spin);
        u = AddVectors(ScaleVector(body->Impulse, body->InvMass), spin);
        float already = DotProduct(ni, u);
        rightHand->v[i] = b > already ? b - already : 0.0f;
    }
}
} // namespace

void ResolveBodyContacts(RigidBody* body)
{
    if (body->ContactCount <= 0 || !body->Contacts)
    {
        return;
    }
    KeepDeepestContacts(body);
    TakeRestingLoads(body);
    ContactSystemRecord& s = ContactSystem;
    BuildContactSystem(body, &s.Matrix, &s.RightHand);
    const int n = s.RightHand.count;
    if (n > ContactLog.SystemHighWater)
    {
        ContactLog.SystemHighWater = n;
    }
    s.Solution.count = n;
    float residual = 0.0f;
    if (n < 2)
    {
        float a = s.Matrix.m[0][0];
        if (!(std::fabs(a) > CONTACT_MIN_RESPONSE))
        {
            ++ContactLog.SkippedSystems;
            return;
        }
        s.Solution.v[0] = s.RightHand.v[0] / a;
    }
    else
    {
        residual = SolveWithoutPulling(&s, n);
    }
    if (!(std::fabs(residual) <= CONTACT_DISCARD_RESIDUAL) || !std::isfinite(s.Solution.v[0]))
    {
        LogDiscard(body, residual);
        return;
    }

    SparksMade = 0;
    body->Impact = 1;
    Vector linear = {0.0f, 0.0f, 0.0f}, angular = {0.0f, 0.0f, 0.0f};
    Vector hold = {0.0f, 0.0f, 0.0f};
    bool holding = FindHoldingFriction(body, s, n, &hold);
    if (holding && n >= 2)
    {
        // The held friction acts below the centre and would tip the body the normal impulses
        // have just steadied (and walk it down a slope step by step): the normals are solved
        // again with it, and the friction found again for them.
        Vector centre = {0.0f, 0.0f, 0.0f}, torque;
        float total = 0.0f;
        const BodyContact* p = body->Contacts;
        for (int i = 0; i < n && p; ++i, p = p->Next)
        {
            if (s.Solution.v[i] > 0.0f && TurnsBody(NormalOf(p)))
            {
                centre = AddVectors(centre, ScaleVector(OwnPoint(body, p), s.Solution.v[i]));
            }
            total += s.Solution.v[i];
        }
        torque = CrossProduct(ScaleVector(centre, 1.0f / total), hold);
        Vector spin;
        MulMatrixVector(&body->WorldInvInertia, &torque, &spin);
        BuildContactSystem(body, &s.Matrix, &s.RightHand);
        FillRightHand(body, n, ScaleVector(hold, body->InvMass), spin, &s.RightHand);
        residual = SolveWithoutPulling(&s, n);
        if (!(std::fabs(residual) <= CONTACT_DISCARD_RESIDUAL))
        {
            LogDiscard(body, residual);
            return;
        }
        holding = FindHoldingFriction(body, s, n, &hold);
    }
    float total = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        total += s.Solution.v[i];
    }
    BodyContact* c = body->Contacts;
    for (int i = 0; i < n && c; ++i, c = c->Next)
    {
        const float x = s.Solution.v[i];
        const Vector normal = NormalOf(c);
        Vector j = ScaleVector(normal, c->Body == body ? x : -x);
        if (holding)
        {
            j = AddVectors(j, ScaleVector(hold, x / total));
        }
        else
        {
            ApplyContactFriction(body, &j, c);
        }
        linear = AddVectors(linear, j);
        if (TurnsBody(normal))
        {
            angular = AddVectors(angular, CrossProduct(OwnPoint(body, c), j));
        }
        if (SurfaceMaterialIndex(c->Surface) == SURFACE_ROW_NO_IMPACT)
        {
            body->ImpactStrength = 0.0f;
        }
        else if (body->InvMass * std::fabs(x) > body->ImpactStrength)
        {
            body->ImpactStrength = body->InvMass * std::fabs(x);
            body->ImpactPlane = c->ContactPlane;
        }
    }
    body->AngularImpulse = AddVectors(body->AngularImpulse, angular);
    AddLinearImpulse(body, &linear);
}

void ApplyContactFriction(RigidBody* body, Vector* impulse, const BodyContact* c)
{
    const Vector n = NormalOf(c);
    const float jn = DotProduct(*impulse, n);
    if (jn < 0.0f)
    {
        return;
    }
    const Vector& v = c->RelativeVelocity;
    const Vector vt = SubtractVectors(v, ScaleVector(n, DotProduct(v, n)));
    const float speed = VectorLength(&vt);
    const SurfaceMaterial* surface = c->Surface;

    if (surface && speed > SCRAPE_SPEED && body->ScrapeEffects)
    {
        body->LastSurface = SurfaceMaterialIndex(surface);
        body->LastSurfaceTimer = 0.0f;
        if ((surface->Flags & SURFACE_SPARKS) && SparksMade < CONTACT_MAX_SPARKS &&
            GetSparkChance(speed) > VisualFraction())
        {
            Vector velocity = ScaleVector(vt, -0.5f);
            CreateSpark(SPARK_SPARK, &c->WorldPoint, &velocity, 0.5f * speed, 0);
            ++SparksMade;
        }
    }

    // The body's own grip, not the contact's.
    const float k = body->Grip * jn * FrameTime * 120.0f;
    Vector f = ScaleVector(vt, -k);
    float magnitude = k * speed;

    if (surface && (surface->Flags & SURFACE_DUSTY) && magnitude > 15.0f * body->InvMass &&
        surface->Dust >= 0 && surface->Dust < DUST_COUNT)
    {
        const DustKind& dust = DustTable[surface->Dust].First;
        if (ParticleDensity * dust.Chance > VisualFraction() && dust.Type >= 0)
        {
            // y points down: the kick is upwards.
            Vector velocity = ScaleVector(vt, -1.0f);
            velocity.y -= 0.1f * speed;
            CreateSpark(dust.Type, &c->WorldPoint, &velocity, dust.Size * speed * 0.5f, 0);
        }
    }

    const float limit = FrameTime * 0.5f * body->FrictionLimit * body->Mass;
    if (magnitude > limit)
    {
        f = magnitude > 0.0f ? ScaleVector(f, limit / magnitude) : f;
        magnitude = limit;
    }
    if (c->StaticFriction * jn < magnitude && magnitude > 0.0f)
    {
        f = ScaleVector(f, c->KineticFriction * jn / magnitude);
    }
    *impulse = AddVectors(*impulse, f);
}
