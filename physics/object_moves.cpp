#include "physics/object_moves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "physics/contact_resolution.h"
#include "physics/contacts.h"
#include "physics/object_control.h"
#include "physics/force_fields.h"
#include "physics/rigid_body.h"
#include "race/players.h"
#include "race/race_clock.h"

uint8_t CarTouchTable[CAR_TOUCH_TABLE_SIZE][CAR_TOUCH_TABLE_SIZE];

namespace
{
// Rows and columns below it may hold a mark made since the last clear; the first clear takes
// the whole table.
int TouchTableBound = CAR_TOUCH_TABLE_SIZE;
} // namespace

const WorldCollideHandler WorldCollideHandlers[3] = {NoWorldCollide, BodyWorldCollide,
                                                     CarWorldCollide};
const PairCollideHandler PairCollideHandlers[9] = {
    NoPairCollide, NoPairCollide,   NoPairCollide,  NoPairCollide, BodyBodyCollide,
    BodyCarCollide, NoPairCollide, CarBodyCollide, CarCarCollide,
};

namespace
{
// Within the skin counts, as in the contact tests the pair goes on to.
bool Overlap(const float a[6], const float b[6])
{
    const float k = COLLISION_SKIN;
    return a[0] <= b[1] + k && b[0] <= a[1] + k && a[2] <= b[3] + k && b[2] <= a[3] + k &&
           a[4] <= b[5] + k && b[4] <= a[5] + k;
}

int KindOf(const GameObject* o)
{
    return o->CollisionKind >= COLLISION_KIND_NONE && o->CollisionKind <= COLLISION_KIND_CAR
               ? o->CollisionKind
               : COLLISION_KIND_NONE;
}

// The player's row of the touch table, -1 when the car has no player in the table.
int PlayerIndex(const GameObject* car)
{
    if (!car->Owner || !PlayerTable)
    {
        return -1;
    }
    ptrdiff_t i = car->Owner - PlayerTable;
    return i >= 0 && i < CAR_TOUCH_TABLE_SIZE ? int(i) : -1;
}

void RelieveHosePressure(GameObject* o)
{
    if (o->Type != OBJECT_TYPE_SPRINKLER_HOSE || !o->TypeData)
    {
        return;
    }
    // The hose finds its sprinkler in its own ai handler; until then there is none to relieve.
    SprinklerHoseData* hose = static_cast<SprinklerHoseData*>(o->TypeData);
    if (hose->Sprinkler)
    {
        hose->Sprinkler->PressureTime = 0.0f;
    }
}

void AfterPairCollided(GameObject* q, GameObject* p)
{
    q->Body.Sleeping = 0;
    p->Body.Sleeping = 0;
    if (q->Type == OBJECT_TYPE_CAR_BODY && p->Type == OBJECT_TYPE_CAR_BODY)
    {
        MarkCarsTouched(q, p);
    }
    else if (q->Type == OBJECT_TYPE_SPRINKLER_HOSE)
    {
        RelieveHosePressure(q);
    }
    else
    {
        RelieveHosePressure(p);
    }
}

void TestPair(GameObject* q, GameObject* p)
{
    ++ContactLog.PairTests;
    if (PairCollideHandlers[KindOf(q) * 3 + KindOf(p)](q, p))
    {
        AfterPairCollided(q, p);
    }
}

void ApplyFieldsToBody(GameObject* object)
{
    RigidBody* b = &object->Body;
    FieldTarget target = {object->PoolSlot, object->FieldPriority, &b->Position, &b->Velocity,
                          &b->AngularVelocity, &b->Rotation, &b->Orientation, b->Mass};
    Vector impulse = {0.0f, 0.0f, 0.0f}, angular = {0.0f, 0.0f, 0.0f};
    ApplyForceFields(&target, &impulse, &angular);
    b->Impulse = AddVectors(b->Impulse, impulse);
    b->AngularImpulse = AddVectors(b->AngularImpulse, angular);
}

// A partner that moves, or one that comes at the body, wakes it. One at rest against it does not:
// woken by every still neighbour, the bodies of a stack woke each other in turn and never slept.
// It stays put for them (a sleeper is not integrated) and takes their weight.
bool WokenByContacts(const RigidBody* b)
{
    for (const BodyContact* c = b->Contacts; c; c = c->Next)
    {
        const RigidBody* partner = c->Body == b ? c->Other : c->Body;
        if (partner == &WorldBody)
        {
            continue;
        }
        const Vector n = {c->ContactPlane.a, c->ContactPlane.b, c->ContactPlane.c};
        if (!partner->Sleeping && !IsBodyStill(partner))
        {
            return true;
        }
        if (std::fabs(DotProduct(c->RelativeVelocity, n)) > CONTACT_KEEP_SPEED)
        {
            return true;
        }
    }
    return false;
}

void UpdateLastSurface(RigidBody* b)
{
    if (b->LastSurfaceTimer > 0.05f)
    {
        b->LastSurface = -1;
        b->LastSurfaceTimer = 0.0f;
    }
    else
    {
        b->LastSurfaceTimer += FrameTime;
    }
}
} // namespace

void ProcessObjectMoves()
{
    DetectCollisions();
    BeginObjectPass();
    for (GameObject *o = FirstPassObject(), *next; o; o = next)
    {
        next = NextPassObject(o);
        if (ObjectLive(o) && o->MoveHandler)
        {
            o->MoveHandler(o);
        }
    }
    EndObjectPass();
}

void DetectCollisions()
{
    ResetContactPools();
    ClearTouchTable();
    for (GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        RigidBody* b = &o->Body;
        if (b->WorldCollision || b->ObjectCollision)
        {
            b->Contacts = nullptr;
            b->ContactCount = 0;
            b->WorldContactCount = 0;
            b->ObjectContactCount = 0;
            if (o->CollisionKind == COLLISION_KIND_CAR && o->Owner)
            {
                o->Owner->Car.WheelContacts = nullptr;
                o->Owner->Car.WheelContactCount = 0;
            }
        }
    }
    // Every world contact before any pair contact: filled in list order, the pool ran out on the
    // late objects' floors in a crowded scene and they fell through the world.
    BeginObjectPass();
    for (GameObject *q = FirstPassObject(), *nextQ; q; q = nextQ)
    {
        nextQ = NextPassObject(q);
        if (ObjectLive(q) && q->Body.WorldCollision)
        {
            WorldCollideHandlers[KindOf(q)](q);
        }
    }
    EndObjectPass();
    BeginObjectPass();
    for (GameObject *q = FirstPassObject(), *nextQ; q; q = nextQ)
    {
        nextQ = NextPassObject(q);
        if (!ObjectLive(q))
        {
            continue;
        }
        if (!q->Body.ObjectCollision)
        {
            continue;
        }
        if (q->NearCells[0])
        {
            for (GridCell* cell : q->NearCells)
            {
                if (!cell)
                {
                    break;
                }
                for (GameObject *p = cell->Objects, *nextP; p; p = nextP)
                {
                    nextP = p->NextCellObject;
                    if (!ObjectLive(p) || !p->Body.ObjectCollision ||
                        uint32_t(q->ObjectId) >= uint32_t(p->ObjectId) ||
                        (q->Body.Sleeping && p->Body.Sleeping))
                    {
                        continue;
                    }
                    TestPair(q, p);
                    if (!ObjectLive(q))
                    {
                        break;
                    }
                }
            }
        }
        else
        {
            for (GameObject* s = ObjectList.Head; s && s->Body.ObjectCollision; s = s->NextObject)
            {
                if (s != q && ObjectLive(s))
                {
                    TestPair(q, s);
                }
            }
        }
    }
    EndObjectPass();
}

void NoWorldCollide(GameObject*)
{
}

void BodyWorldCollide(GameObject* object)
{
    CollideBodyWithWorld(&object->Body);
}

int NoPairCollide(GameObject*, GameObject*)
{
    return 0;
}

int BodyBodyCollide(GameObject* first, GameObject* second)
{
    if (first->Body.Sleeping && second->Body.Sleeping)
    {
        return 0;
    }
    if (!Overlap(first->Body.Skin.WorldBounds, second->Body.Skin.WorldBounds))
    {
        return 0;
    }
    return CollideBodies(&first->Body, &second->Body) > 0;
}

// An 8-car race clears 8 x 8 bytes a step, not 300 x 300.
void ClearTouchTable()
{
    int bound = TouchTableBound;
    for (const GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        bound = std::max(bound, PlayerIndex(o) + 1);
    }
    for (int a = 0; a < bound; ++a)
    {
        std::memset(CarTouchTable[a], 0, static_cast<size_t>(bound));
    }
    TouchTableBound = 0;
}

void MarkCarsTouched(const GameObject* first, const GameObject* second)
{
    int a = PlayerIndex(first), b = PlayerIndex(second);
    if (a < 0 || b < 0)
    {
        return;
    }
    CarTouchTable[a < b ? a : b][a < b ? b : a] |= 1;
    TouchTableBound = std::max(TouchTableBound, std::max(a, b) + 1);
}

int HaveCarsTouched(const GameObject* first, const GameObject* second)
{
    int a = PlayerIndex(first), b = PlayerIndex(second);
    if (a < 0 || b < 0)
    {
        return 0;
    }
    return CarTouchTable[a < b ? a : b][a < b ? b : a] & 1;
}

void BodyMove(GameObject* object)
{
    RigidBody* b = &object->Body;
    UpdateLastSurface(b);
    ApplyFieldsToBody(object);
    if (!b->Contacts)
    {
        return;
    }
    PrepareBodyContacts(b);
    if (b->Contacts)
    {
        ResolveBodyContacts(b);
        CountBodyContacts(b);
    }
}

void SleepingBodyMove(GameObject* object)
{
    RigidBody* b = &object->Body;
    if (b->Contacts)
    {
        PrepareBodyContacts(b);
        CountBodyContacts(b);
    }
    if (!b->Contacts || b->ObjectContactCount == 0 || !WokenByContacts(b))
    {
        // The pair pass clears the flag for a hit that may leave no contact here: the body sleeps
        // on, and without the flag it would be neither integrated nor left out of the pair tests.
        b->Sleeping = 1;
        return;
    }
    b->Impulse = {0.0f, 0.0f, 0.0f};
    b->AngularImpulse = {0.0f, 0.0f, 0.0f};
    object->MoveHandler = object->SavedMoveHandler;
    object->AiHandler = object->SavedAiHandler;
    b->RestTimer = 0.0f;
    b->WorldCollision = 1;
    // Asleep, it had no world contacts this step: without them it would take its weight and the
    // bodies' on it with nothing under it, and drop, shaking everything it carries awake.
    CollideBodyWithWorld(b);
    b->Shift = {0.0f, 0.0f, 0.0f};
    PrepareBodyContacts(b);
    b->WorldContactCount = 0;
    b->ObjectContactCount = 0;
    CountBodyContacts(b);
    UpdateLastSurface(b);
    ApplyFieldsToBody(object);
    ApplyBodyThrust(b);
    if (b->Contacts)
    {
        ResolveBodyContacts(b);
    }
}
