// The object pool and the object record.
#pragma once
#include <cstdint>

#include "objects/weapons.h"
#include "physics/rigid_body.h"

struct Player;
struct GameObject;
struct GridCell;

typedef void (*ObjectHandler)(GameObject* object);

constexpr int32_t OBJECT_TYPE_OBJECT_THROWER = 42;
constexpr int32_t OBJECT_TYPE_COUNT = 75;

// Per-type data of an object thrower, which a trigger fires.
struct ObjectThrowerData
{
    int32_t ThrowerId;
    int32_t ThrowType; // ObjectType to throw
    float Strength;    // launch speed / 50
    int32_t Reuse;
};

// Only the fields the controls read and write yet.
struct GameObject
{
    RigidBody Body;
    int32_t Type; // ObjectType; -1 for a car body
    Player* Owner;
    uint64_t GlobalObjectId;
    ObjectHandler AiHandler;
    void* TypeData; // the per-type data block, or none
    GameObject* PrevObject; // links of ObjectList
    GameObject* NextObject;
    // Collision grid links: the 2 x 2 block of cells nearest the object, its own cell (-1 none)
    // and its place in that cell's object list.
    GridCell* NearCells[4];
    int32_t CellIndex;
    GameObject* PrevCellObject;
    GameObject* NextCellObject;
};

// The active objects, walked from the head; nothing links objects into it until the pool exists.
struct ObjectListRecord
{
    GameObject* Head;
    GameObject* Tail;
};
extern ObjectListRecord ObjectList;

// The current battle-tag object; its owner holds the tag. None when there is no tag.
extern GameObject* BattleTagObject;

// A new object of the type at the pose, or none when the pool is full or the type refuses.
GameObject* CreateObject(const Vector* position, const Matrix* orientation, int32_t type,
                         void* params);
// A 64-bit id unique across the network session.
uint64_t NewGlobalObjectId(int32_t networkId);

// Not yet built: until the pool exists the last call of each is recorded with a count, and each
// returns the result the record holds (none and 0 unless a test sets them).
struct ObjectPoolCallRecord
{
    int32_t CreateCount;
    Vector CreatePosition;
    Matrix CreateOrientation;
    int32_t CreateType;
    WeaponObjectParams CreateParams; // every caller yet passes weapon start parameters
    GameObject* CreateResult;
    int32_t GlobalIdCount;
    int32_t GlobalIdNetworkId;
    uint64_t GlobalIdResult;
};
extern ObjectPoolCallRecord ObjectPoolCalls;
