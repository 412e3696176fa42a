/*
 * Keeps a fixed pool of object records and moves them between the active list and the free list,
 * which share one pair of links. InitObjects must succeed before AllocObject can hand out records,
 * and FreeObject sends them back through ReleaseObject. Between BeginObjectPass and EndObjectPass
 * a free only marks the object, so a walk never loses its place; the end of the outermost pass
 * releases the marked ones. UpdateObjects is such a pass, run over the update handlers and the
 * level bounds.
 */
#include "objects/objects.h"

#include <cstdlib>
#include <new>

#include "ai/race_positions.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "race/players.h"
#include "scene/lights.h"
#include "scene/world_mesh.h"
#include "sound/sound_3d.h"

GameObject* BattleTagObject = nullptr;
ObjectListRecord ObjectList = {nullptr, nullptr};
GameObject* ObjectPool = nullptr;
GameObject* ObjectFreeList = nullptr;
int32_t ObjectCount = 0;
int32_t ObjectIdCounter = 0;
int32_t FixedObjectIdCounter = 0;
ObjectPoolCallRecord ObjectPoolCalls;

namespace
{
// Passes open now; while it is above 0, FreeObject marks instead of releasing.
int32_t PassDepth = 0;
// Goes up by one with each outermost pass; an object whose VisitedPass equals it has had its turn.
uint32_t PassSerial = 0;
// Objects marked by FreeObject that EndObjectPass still has to release.
int32_t PendingFrees = 0;

// Takes o out of ObjectList, with Head or Tail standing in for a neighbour that is absent. Both
// links end up null, which the callers rely on when they link the record elsewhere.
void UnlinkFromList(GameObject* o)
{
    if (o->PrevObject)
    {
        o->PrevObject->NextObject = o->NextObject;
    }
    else
    {
        ObjectList.Head = o->NextObject;
    }
    if (o->NextObject)
    {
        o->NextObject->PrevObject = o->PrevObject;
    }
    else
    {
        ObjectList.Tail = o->PrevObject;
    }
    o->PrevObject = nullptr;
    o->NextObject = nullptr;
}

void LinkAtTail(GameObject* o)
{
    o->PrevObject = ObjectList.Tail;
    o->NextObject = nullptr;
    if (ObjectList.Tail)
    {
        ObjectList.Tail->NextObject = o;
    }
    else
    {
        ObjectList.Head = o;
    }
    ObjectList.Tail = o;
}

// Does the real freeing, in an order that matters: the free handler runs first, while the type
// data, lights, sound and field are still there for it. The record leaves the grid and ObjectList
// before it goes to the front of the free list, because that list reuses the same links.
void ReleaseObject(GameObject* o)
{
    // A free handler that frees its own object again finds it already going.
    o->FreePending = 1;
    if (o->FreeHandler)
    {
        o->FreeHandler(o);
    }
    if (o->Sound)
    {
        FreeSound3D(o->Sound);
        o->Sound = nullptr;
    }
    FreeLight(o->Light1);
    FreeLight(o->Light2);
    o->Light1 = nullptr;
    o->Light2 = nullptr;
    std::free(o->TypeData);
    o->TypeData = nullptr;
    if (o->Field)
    {
        FreeForceField(o->Field);
        o->Field = nullptr;
    }
    FreeCollisionSkin(&o->Body.Skin);
    if (o->Body.Shape == BODY_SHAPE_SPHERE)
    {
        // A sphere-shaped object allocated its own model spheres.
        std::free(o->Body.Skin.ModelSpheres);
        o->Body.Skin.ModelSpheres = nullptr;
        o->Body.Skin.SphereCount = 0;
    }
    // The cell's object list would otherwise go on pointing at a record that AllocObject may hand
    // out again.
    RemoveObjectFromGrid(o);
    if (BattleTagObject == o)
    {
        BattleTagObject = nullptr;
    }
    o->DrawHandler = nullptr;
    o->AiHandler = nullptr;
    o->MoveHandler = nullptr;
    o->SavedAiHandler = nullptr;
    o->SavedMoveHandler = nullptr;
    o->UpdateHandler = nullptr;
    o->FreeHandler = nullptr;
    UnlinkFromList(o);
    o->NextObject = ObjectFreeList;
    if (ObjectFreeList)
    {
        ObjectFreeList->PrevObject = o;
    }
    ObjectFreeList = o;
    o->InUse = 0;
    o->FreePending = 0;
    --ObjectCount;
}
} // namespace

int32_t InitObjects()
{
    // A second call starts afresh: objects of the old pool get their free handlers before the
    // block goes.
    FreeObjectPool();
    // The empty parentheses zero every record, so InUse, FreePending and all pointers start clear.
    ObjectPool = new (std::nothrow) GameObject[OBJECT_POOL_SIZE]();
    if (!ObjectPool)
    {
        return 0;
    }
    for (int32_t i = 0; i < OBJECT_POOL_SIZE; ++i)
    {
        GameObject& o = ObjectPool[i];
        o.PoolSlot = i;
        // Zero would name the first grid cell, so a record outside the grid needs -1.
        o.CellIndex = -1;
        o.PrevObject = i > 0 ? &ObjectPool[i - 1] : nullptr;
        o.NextObject = i + 1 < OBJECT_POOL_SIZE ? &ObjectPool[i + 1] : nullptr;
    }
    ObjectFreeList = ObjectPool;
    ObjectList = {nullptr, nullptr};
    ObjectCount = 0;
    ObjectIdCounter = 0;
    FixedObjectIdCounter = 0;
    PassDepth = 0;
    PendingFrees = 0;
    return 1;
}

// With the pass depth forced to 0, an object freed by a free handler is released at once instead
// of marked. The head is read anew each round because a handler may have released the next object
// too.
void FreeObjectPool()
{
    if (ObjectPool)
    {
        PassDepth = 0;
        while (ObjectList.Head)
        {
            ReleaseObject(ObjectList.Head);
        }
        delete[] ObjectPool;
    }
    ObjectPool = nullptr;
    ObjectFreeList = nullptr;
    ObjectList = {nullptr, nullptr};
    ObjectCount = 0;
    PendingFrees = 0;
    BattleTagObject = nullptr;
}

// Takes the first free record, so the one released last is reused first. The body, type, flags,
// collision kind and model slot are not reset here and still hold the values of the record's last
// use; the caller has to set them.
GameObject* AllocObject()
{
    GameObject* o = ObjectFreeList;
    if (!o)
    {
        return nullptr;
    }
    ObjectFreeList = o->NextObject;
    if (ObjectFreeList)
    {
        ObjectFreeList->PrevObject = nullptr;
    }
    LinkAtTail(o);

    o->Owner = nullptr;
    o->TypeData = nullptr;
    o->Field = nullptr;
    o->FieldPriority = 2;
    o->RelatedObject = nullptr;
    o->Light1 = nullptr;
    o->Light2 = nullptr;
    o->Sound = nullptr;
    o->AiHandler = o->MoveHandler = o->UpdateHandler = o->DrawHandler = nullptr;
    o->FreeHandler = o->ReplayHandler = o->NetworkHandler = nullptr;
    o->SavedAiHandler = o->SavedMoveHandler = nullptr;
    o->GlobalObjectId = NO_GLOBAL_OBJECT_ID;
    o->Remote = 0;
    o->HistoryCount = 0;
    o->CameraDistanceFactor = 1.0f;
    o->ReplayTimer = 0.0f;
    // Counts up from 0, while NextFixedObjectId counts down from -1, so the two kinds of id stay
    // apart.
    o->ObjectId = ObjectIdCounter++;
    o->ReplayPosition = {OBJECT_NO_REPLAY_POSITION, OBJECT_NO_REPLAY_POSITION,
                         OBJECT_NO_REPLAY_POSITION};
    for (GridCell*& cell : o->NearCells)
    {
        cell = nullptr;
    }
    o->PrevCellObject = nullptr;
    o->NextCellObject = nullptr;
    o->CellIndex = -1;
    o->InUse = 1;
    o->FreePending = 0;
    // A record reused inside a pass is new to that pass.
    o->VisitedPass = PassSerial - 1;
    ++ObjectCount;
    return o;
}

int32_t FreeObject(GameObject* object)
{
    // A marked object must not be counted twice in PendingFrees, and a free record must not enter
    // the free list again.
    if (!object || !object->InUse || object->FreePending)
    {
        return 1;
    }
    if (PassDepth > 0)
    {
        object->FreePending = 1;
        ++PendingFrees;
        return 1;
    }
    ReleaseObject(object);
    return 1;
}

// Runs as a pass, so all objects are marked first and released together at its end; inside an
// outer pass they wait for that one's end.
void FreeAllObjects()
{
    BeginObjectPass();
    for (GameObject *o = FirstPassObject(), *next; o; o = next)
    {
        next = NextPassObject(o);
        FreeObject(o);
    }
    EndObjectPass();
}

bool ObjectLive(const GameObject* o)
{
    return o && o->InUse && !o->FreePending;
}

GameObject* FindObjectById(int32_t id)
{
    for (GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        if (ObjectLive(o) && o->ObjectId == id)
        {
            return o;
        }
    }
    return nullptr;
}

GameObject* FindObjectByGlobalId(int32_t low, int32_t high)
{
    // Going through uint32_t stops a negative low half from spreading its sign: low -1 with high 0
    // gives 0x00000000FFFFFFFF, not all ones.
    uint64_t id = uint64_t(uint32_t(low)) | (uint64_t(uint32_t(high)) << 32);
    for (GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        if (ObjectLive(o) && o->GlobalObjectId == id)
        {
            return o;
        }
    }
    return nullptr;
}

// To look for a further match, pass the NextObject of the last one found.
GameObject* FindObjectByType(GameObject* start, int32_t type)
{
    for (GameObject* o = start; o; o = o->NextObject)
    {
        if (ObjectLive(o) && o->Type == type)
        {
            return o;
        }
    }
    return nullptr;
}

void MoveObjectToListHead(GameObject* object)
{
    // The links of a record not in use belong to the free list, so moving it would tangle the two
    // lists.
    if (!object || !object->InUse || ObjectList.Head == object)
    {
        return;
    }
    UnlinkFromList(object);
    object->NextObject = ObjectList.Head;
    if (ObjectList.Head)
    {
        ObjectList.Head->PrevObject = object;
    }
    else
    {
        ObjectList.Tail = object;
    }
    ObjectList.Head = object;
}

void MoveObjectToListTail(GameObject* object)
{
    if (!object || !object->InUse || ObjectList.Tail == object)
    {
        return;
    }
    UnlinkFromList(object);
    LinkAtTail(object);
}

int32_t NextFixedObjectId()
{
    return --FixedObjectIdCounter;
}

// Only the outermost pass takes a new serial; a nested one shares the visited marks of the pass
// around it.
void BeginObjectPass()
{
    if (PassDepth++ == 0)
    {
        ++PassSerial;
    }
}

// Closing a nested pass, or one with nothing marked, only lowers the depth. Otherwise the marked
// objects are released here, in as many sweeps as it takes, since a free handler may mark an
// object the sweep has already gone by. A call without an open pass does nothing.
void EndObjectPass()
{
    if (PassDepth <= 0)
    {
        return;
    }
    if (PassDepth > 1 || PendingFrees == 0)
    {
        --PassDepth;
        return;
    }
    // Still inside the pass while flushing, so a free handler that frees another object only
    // marks it and every next link read here stays in the list.
    while (PendingFrees > 0)
    {
        bool found = false;
        GameObject* o = ObjectList.Head;
        while (o)
        {
            // Read before the release, which turns o's links into free list links.
            GameObject* next = o->NextObject;
            if (o->FreePending)
            {
                found = true;
                // Lowered before the release, because the free handler may raise it again by
                // marking others.
                --PendingFrees;
                ReleaseObject(o);
            }
            o = next;
        }
        if (!found)
        {
            // Ends the loop if the count is above 0 but no object in the list is marked.
            PendingFrees = 0;
        }
    }
    PassDepth = 0;
}

namespace
{
// The first object from o on that this pass has not visited, marked visited. An object moved to
// the head during a pass sends the walk back over objects already seen; they are skipped.
GameObject* ClaimFrom(GameObject* o)
{
    for (; o; o = o->NextObject)
    {
        if (o->VisitedPass != PassSerial)
        {
            // Marked objects are ticked off as well, so the walk does not come back to them.
            o->VisitedPass = PassSerial;
            if (!o->FreePending)
            {
                return o;
            }
        }
    }
    return nullptr;
}
} // namespace

GameObject* FirstPassObject()
{
    return ClaimFrom(ObjectList.Head);
}

GameObject* NextPassObject(GameObject* o)
{
    // Works even when o has been freed during the pass, as a marked object keeps its links until
    // the end.
    return ClaimFrom(o->NextObject);
}

void UpdateObjects()
{
    UpdateRacePositions();
    BeginObjectPass();
    for (GameObject *o = FirstPassObject(), *next; o; o = next)
    {
        next = NextPassObject(o);
        // An earlier handler may have freed this object after it was claimed as next.
        if (!ObjectLive(o))
        {
            continue;
        }
        if (o->UpdateHandler)
        {
            o->UpdateHandler(o);
        }
        // The handler may have freed its own object.
        if (!ObjectLive(o))
        {
            continue;
        }
        const Vector& p = o->Body.Position;
        // A position that is not a number fails every comparison, so it counts as outside.
        bool inside = p.x >= LevelBounds.xMin && p.x <= LevelBounds.xMax &&
                      p.y >= LevelBounds.yMin && p.y <= LevelBounds.yMax &&
                      p.z >= LevelBounds.zMin && p.z <= LevelBounds.zMax;
        if (inside)
        {
            continue;
        }
        // The player still needs the car, so its body is kept and a reposition is requested
        // through the owner's controls.
        if (o->Type == OBJECT_TYPE_CAR_BODY)
        {
            if (o->Owner)
            {
                o->Owner->Controls.Flags |= CONTROL_REPOSITION;
            }
        }
        else
        {
            FreeObject(o);
        }
    }
    EndObjectPass();
}

// Not yet built: typed creation.
GameObject* CreateObject(const Vector* position, const Matrix* orientation, int32_t type,
                         void* params)
{
    // Position and orientation are copied and must not be null; params may be null, but otherwise
    // must point to WeaponObjectParams, whatever the type.
    ++ObjectPoolCalls.CreateCount;
    ObjectPoolCalls.CreatePosition = *position;
    ObjectPoolCalls.CreateOrientation = *orientation;
    ObjectPoolCalls.CreateType = type;
    ObjectPoolCalls.CreateParams =
        params ? *static_cast<const WeaponObjectParams*>(params) : WeaponObjectParams{};
    return ObjectPoolCalls.CreateResult;
}

uint64_t NewGlobalObjectId(int32_t networkId)
{
    ++ObjectPoolCalls.GlobalIdCount;
    ObjectPoolCalls.GlobalIdNetworkId = networkId;
    return ObjectPoolCalls.GlobalIdResult;
}

// Not yet built.
void DrawObjects()
{
}
