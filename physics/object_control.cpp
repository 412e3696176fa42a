/*
 * Runs the control step of objects: the pass calls each live object's ai handler, and the handlers
 * here correct, integrate or put to sleep the body. They build on one another: the pinned handler
 * trims impulses and passes on to the settling one, which ends in BodyAi unless the body falls
 * asleep. Falling asleep swaps the object's handlers, and SleepingBodyMove in the move pass puts
 * them back. Remote bodies in network games are first drawn towards their received states, then
 * integrated like the others.
 */
#include "physics/object_control.h"

#include <cmath>
#include <cstdlib>

#include "maths/curves.h"
#include "maths/quaternion.h"
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/contacts.h"
#include "physics/object_moves.h"
#include "physics/rigid_body.h"
#include "race/race_clock.h"
#include "shell/settings.h"

namespace
{
bool NetworkGame()
{
    return CurrentGame.GameType == GAME_TYPE_MULTIPLAYER ||
           CurrentGame.GameType == GAME_TYPE_BATTLE_TAG;
}
} // namespace

// The unsigned difference wraps, and the signed cast keeps its direction: from 4294967290 to 10 is
// 16 ms, so 0.016, and the other way round gives -0.016.
float RemoteClockGap(uint32_t from, uint32_t to)
{
    return float(int64_t(int32_t(to - from))) / 1000.0f;
}

void NormaliseRemoteQuaternion(Quaternion* q)
{
    float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (length > QUATERNION_MIN_LENGTH)
    {
        q->x /= length;
        q->y /= length;
        q->z /= length;
        q->w /= length;
    }
}

void ProjectOutOfContact(Vector* d, const Plane* plane)
{
    const Vector n = {plane->a, plane->b, plane->c};
    d->x -= n.x * DotProduct(*d, n);
    d->y -= n.y * DotProduct(*d, n);
    d->z -= n.z * DotProduct(*d, n);
}

void ProjectOutOfWorldContacts(const RigidBody* body, Vector* d)
{
    for (const BodyContact* c = body->Contacts; c; c = c->Next)
    {
        // Contacts with other bodies do not limit the move.
        if (c->Other == &WorldBody)
        {
            ProjectOutOfContact(d, &c->ContactPlane);
        }
    }
}

int BlendTowardsRemoteHistory(RigidBody* b, const RemotePose poses[3], Vector* d)
{
    const RemotePose &o = poses[0], &m = poses[1], &n = poses[2];
    // Times are measured from the oldest pose: poses at 1000, 1100 and 1200 ms with the race clock
    // at 1250 give tM 0.1, tN 0.2 and t 0.25.
    const float t = RemoteClockGap(o.Time, RaceTime);
    const float tM = RemoteClockGap(o.Time, m.Time);
    const float tN = RemoteClockGap(o.Time, n.Time);
    if (!(tM < REMOTE_HISTORY_MAX_GAP && std::fabs(tN - tM) < REMOTE_HISTORY_MAX_GAP &&
          std::fabs(t - tN) < REMOTE_HISTORY_MAX_GAP))
    {
        return 0;
    }
    Vector p;
    InterpolateLagrange(o.Position, 0.0f, m.Position, tM, n.Position, tN, t, &p);
    // One hundredth of the way per call: from 10 towards 20 the move is 0.1. The position itself
    // is left to the caller, which first trims the move against the world contacts.
    Vector towards = AddVectors(ScaleVector(b->Position, 0.99f), ScaleVector(p, 0.01f));
    *d = SubtractVectors(towards, b->Position);
    // Equal times give no direction to turn in; the orientation is left as it is.
    if (std::fabs(tN - tM) > REMOTE_BLEND_MIN_GAP)
    {
        Quaternion r;
        // The fraction can pass 1 and then turns beyond the newest pose: with t 0.25, tM 0.1 and
        // tN 0.2 it is 1.5.
        SlerpQuaternion(m.Orientation, n.Orientation, (t - tM) / (tN - tM), &r);
        Quaternion& q = b->Orientation;
        q = {0.9f * q.x + 0.1f * r.x, 0.9f * q.y + 0.1f * r.y, 0.9f * q.z + 0.1f * r.z,
             0.9f * q.w + 0.1f * r.w};
        // A weighted sum of two unit quaternions is generally shorter than 1, so it is normalised
        // before the matrix is rebuilt from it.
        NormaliseRemoteQuaternion(&q);
        QuaternionToMatrix(&q, &b->Rotation);
    }
    return 1;
}

void ProcessObjectAi()
{
    BeginObjectPass();
    for (GameObject *o = FirstPassObject(), *next; o; o = next)
    {
        // Fetched before the handler runs, so the walk does not depend on what the handler does to
        // o.
        next = NextPassObject(o);
        if (!ObjectLive(o))
        {
            continue;
        }
        // A sleeping body has a null handler and is passed over here; it is woken from the move
        // pass.
        if (o->AiHandler && (o->Flags & OBJECT_FLAG_AI))
        {
            o->AiHandler(o);
        }
        o->RenderFlags &= ~uint32_t(OBJECT_RENDER_VISIBLE);
    }
    EndObjectPass();
}

void BodyAi(GameObject* object)
{
    if (NetworkGame() && object->Remote)
    {
        // Comes before the integration, so that UpdateBody starts from the corrected pose and
        // velocities.
        InterpolateRemoteBody(object);
    }
    UpdateBody(&object->Body, FrameTime);
    UpdateObjectGridCells(object);
}

// Each axis is tested alone: a velocity of 29, 29, 29 is still, though its length is about 50.
// Exactly 30 on one axis is not.
bool IsBodyStill(const RigidBody* b)
{
    const Vector& v = b->Velocity;
    const Vector& w = b->AngularVelocity;
    return std::fabs(v.x) < BODY_REST_SPEED && std::fabs(v.y) < BODY_REST_SPEED &&
           std::fabs(v.z) < BODY_REST_SPEED && std::fabs(w.x) < BODY_REST_SPIN &&
           std::fabs(w.y) < BODY_REST_SPIN && std::fabs(w.z) < BODY_REST_SPIN;
}

void SettlingBodyAi(GameObject* object)
{
    RigidBody* b = &object->Body;
    bool still = IsBodyStill(b);
    // One moving step starts the wait again. With steps of 0.03 s the seventh still step in a row
    // brings 0.21 and the body sleeps.
    b->RestTimer = still ? b->RestTimer + FrameTime : 0.0f;
    if (b->RestTimer > BODY_SLEEP_TIME)
    {
        object->SavedMoveHandler = object->MoveHandler;
        // Saves whichever handler is installed, not this function, so a body that came here
        // through PinnedBodyAi gets that handler back on waking.
        object->SavedAiHandler = object->AiHandler;
        object->MoveHandler = SleepingBodyMove;
        object->AiHandler = nullptr;
        b->RestTimer = 0.0f;
        b->Sleeping = 1;
        b->Velocity = {0.0f, 0.0f, 0.0f};
        b->AngularVelocity = {0.0f, 0.0f, 0.0f};
        // The sleeper gets no more ai calls, so its cells are brought up to date now.
        UpdateObjectGridCells(object);
        // Leaves the sleeper out of the world contact pass; SleepingBodyMove sets it again on
        // waking. ObjectCollision is untouched, so other bodies can still hit it.
        b->WorldCollision = 0;
        return;
    }
    BodyAi(object);
}

namespace
{
// Keeps only the up and down push and the turn about the body's up row.
void PinImpulses(RigidBody* b)
{
    b->Impulse.x = 0.0f;
    b->Impulse.z = 0.0f;
    const Vector up = b->Rotation.up;
    b->AngularImpulse =
        SubtractVectors(b->AngularImpulse, ScaleVector(up, DotProduct(b->AngularImpulse, up)));
}
} // namespace

void PinnedBodyAi(GameObject* object)
{
    // Trimmed first, because SettlingBodyAi may integrate the body within this call.
    PinImpulses(&object->Body);
    SettlingBodyAi(object);
}

void FrozenCarAi(GameObject* object)
{
    PinImpulses(&object->Body);
    CarAi(object);
}

void TrainAi(GameObject* object)
{
    RigidBody* b = &object->Body;
    b->OldPosition = b->Position;
    b->Position.z -= TRAIN_SPEED * FrameTime;
    if (b->Position.z < TRAIN_WRAP_Z)
    {
        b->Position.z = TRAIN_RESTART_Z;
    }
    // Taken after the wrap, so the polygons make the jump too: a step from -11499 to -11501
    // restarts at -400 and moves them by 11099.
    Vector moved = SubtractVectors(b->Position, b->OldPosition);
    OffsetCollisionPolys(b->Skin.WorldPolys, b->Skin.PolyCount, &moved);
    UpdateCollisionSkin(&b->Skin, &b->Position, &b->Rotation);
    UpdateObjectGridCells(object);
}

void InterpolateRemoteBody(GameObject* object)
{
    RigidBody* b = &object->Body;
    // Snapping to the newest state is the default; only a successful blend through three states
    // turns it off.
    int snap = 1;
    const ObjectStateSlot* n = nullptr;
    if (object->HistoryCount > 0)
    {
        int newest = object->HistoryOrder[2];
        if (newest >= 0 && newest < 3)
        {
            n = &object->StateHistory[newest];
        }
    }
    if (object->HistoryCount == 3)
    {
        int io = object->HistoryOrder[0], im = object->HistoryOrder[1];
        if (io >= 0 && io < 3 && im >= 0 && im < 3 && n)
        {
            const ObjectStateSlot* o = &object->StateHistory[io];
            const ObjectStateSlot* m = &object->StateHistory[im];
            const RemotePose poses[3] = {{&o->Position, &o->Orientation, o->Time},
                                         {&m->Position, &m->Orientation, m->Time},
                                         {&n->Position, &n->Orientation, n->Time}};
            Vector d;
            bool usable = BlendTowardsRemoteHistory(b, poses, &d);
            if (usable)
            {
                ProjectOutOfWorldContacts(b, &d);
                b->Position = AddVectors(b->Position, d);
                snap = 0;
            }
            else
            {
                // With the count below 3 no blend is tried, and fresh states are snapped to
                // instead.
                object->HistoryCount = 1;
            }
        }
    }
    // Each received state is applied once. Its velocities are taken even when the pose was
    // blended, and between arrivals the body runs on with its own.
    if (n && n->Fresh)
    {
        if (snap)
        {
            b->Position = n->Position;
            b->Orientation = n->Orientation;
            NormaliseRemoteQuaternion(&b->Orientation);
            QuaternionToMatrix(&b->Orientation, &b->Rotation);
        }
        b->Velocity = n->Velocity;
        b->AngularVelocity = n->AngularVelocity;
        object->StateHistory[object->HistoryOrder[2]].Fresh = 0;
    }
}
