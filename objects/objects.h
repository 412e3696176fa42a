// The object pool and the object record.
#pragma once
#include <cstdint>

#include "maths/quaternion.h"
#include "maths/vector.h"
#include "objects/weapons.h"
#include "physics/rigid_body.h"

struct Player;
struct GameObject;
struct GridCell;
struct ForceField;
struct Light;
struct Sound3D;

typedef void (*ObjectHandler)(GameObject* object);

constexpr int32_t OBJECT_POOL_SIZE = 1024;
constexpr int32_t OBJECT_TYPE_CAR_BODY = -1;
constexpr int32_t OBJECT_TYPE_SPRINKLER = 40;
constexpr int32_t OBJECT_TYPE_SPRINKLER_HOSE = 41;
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

// Only the fields the collision pass uses yet.
struct SprinklerData
{
    float PressureTime; // seconds since the hose was last squashed, up to 1
};

struct SprinklerHoseData
{
    int32_t Parameter;
    SprinklerData* Sprinkler; // the sprinkler with the same parameter; none until found
};

// Both halves -1: the object has no network identity.
constexpr uint64_t NO_GLOBAL_OBJECT_ID = ~uint64_t(0);
constexpr float OBJECT_NO_REPLAY_POSITION = 1.0e6f;

enum ObjectFlags : uint32_t
{
    OBJECT_FLAG_DRAW = 0x1,
    OBJECT_FLAG_AI = 0x2,
};

enum ObjectRenderFlags : uint32_t
{
    OBJECT_RENDER_ENV = 0x1,
    OBJECT_RENDER_REFLECT = 0x2,
    OBJECT_RENDER_LIT = 0x8,
    OBJECT_RENDER_MIRROR = 0x20,
    OBJECT_RENDER_FOG = 0x40,
    OBJECT_RENDER_VISIBLE = 0x80,
    OBJECT_RENDER_GLINT = 0x100,
    OBJECT_RENDER_MESH_FX = 0x200,
    OBJECT_RENDER_SHADOW = 0x400,
};

enum CollisionKind : int32_t
{
    COLLISION_KIND_NONE = 0,
    COLLISION_KIND_BODY = 1,
    COLLISION_KIND_CAR = 2,
};

// One received network state of an object; Time is the sender's race clock in ms.
struct ObjectStateSlot
{
    uint32_t Time;
    Vector Position;
    Quaternion Orientation;
    Vector Velocity;
    Vector AngularVelocity;
    int32_t Fresh; // 1 until the smoothing has taken it
};

struct GameObject
{
    RigidBody Body;
    int32_t Type; // ObjectType; OBJECT_TYPE_CAR_BODY for a player's car
    int32_t PoolSlot;
    uint32_t Flags;       // ObjectFlags
    uint32_t RenderFlags; // ObjectRenderFlags
    float EnvUOffset;
    float EnvVOffset;
    float EnvScale;
    Player* Owner;
    GameObject* RelatedObject;
    float CameraDistanceFactor;
    int32_t ObjectId;
    float ReplayTimer;
    Vector ReplayPosition;
    Vector NetworkPosition;
    Quaternion NetworkOrientation;
    uint32_t EnvColour; // 0xRRGGBB
    int32_t ModelSlot;  // -1 none
    int32_t CollisionKind;
    ForceField* Field;
    int32_t FieldPriority;
    Light* Light1;
    Light* Light2;
    Sound3D* Sound;
    void* TypeData; // the per-type data block, owned by the object; or none
    ObjectHandler AiHandler;
    ObjectHandler MoveHandler;
    ObjectHandler UpdateHandler;
    ObjectHandler DrawHandler;
    ObjectHandler FreeHandler;
    ObjectHandler ReplayHandler;
    ObjectHandler NetworkHandler;
    ObjectStateSlot StateHistory[3];
    int32_t Remote;
    int32_t HistoryOrder[3]; // oldest, middle and newest slot
    int32_t HistoryCount;    // 0..3
    uint64_t GlobalObjectId; // low half in the low 32 bits
    ObjectHandler SavedAiHandler;
    ObjectHandler SavedMoveHandler;
    GameObject* PrevObject; // links of ObjectList or ObjectFreeList
    GameObject* NextObject;
    // Collision grid links: the 2 x 2 block of cells nearest the object, its own cell (-1 none)
    // and its place in that cell's object list.
    GridCell* NearCells[4];
    int32_t CellIndex;
    GameObject* PrevCellObject;
    GameObject* NextCellObject;
    // Pool bookkeeping: in ObjectList; freed during a pass and waiting for its end; the serial of
    // the last pass that visited the object.
    int32_t InUse;
    int32_t FreePending;
    uint32_t VisitedPass;
};

// The active objects, walked from the head; colliding objects stand before all others.
struct ObjectListRecord
{
    GameObject* Head;
    GameObject* Tail;
};
extern ObjectListRecord ObjectList;
extern GameObject* ObjectPool; // OBJECT_POOL_SIZE records while a level is loaded; else none
extern GameObject* ObjectFreeList;
extern int32_t ObjectCount;
extern int32_t ObjectIdCounter;
extern int32_t FixedObjectIdCounter;

// The current battle-tag object; its owner holds the tag. None when there is no tag.
extern GameObject* BattleTagObject;

// Allocates the pool with every record free; 0 when the block cannot be had.
int32_t InitObjects();
// Frees every object, then the pool.
void FreeObjectPool();
// A record at the tail of ObjectList with its bookkeeping reset, or none when the pool is full.
GameObject* AllocObject();
// Ends an object: its free handler first, then what it owns, then back to the free list. During a
// pass the object is only marked: passes skip it and it is freed when the outermost pass ends.
// Freeing an object that is not in use does nothing. Always 1.
int32_t FreeObject(GameObject* object);
void FreeAllObjects();
GameObject* FindObjectById(int32_t id);
GameObject* FindObjectByGlobalId(int32_t low, int32_t high);
// From start (included) along the list; none when start is none.
GameObject* FindObjectByType(GameObject* start, int32_t type);
void MoveObjectToListHead(GameObject* object);
// Behind every other object, where a walk for colliding objects has already stopped.
void MoveObjectToListTail(GameObject* object);
// The next value of FixedObjectIdCounter: -1, -2, ...
int32_t NextFixedObjectId();

// A walk over ObjectList that tolerates handlers freeing or moving objects: each object is
// visited at most once, objects freed during the walk are skipped, and their frees happen when
// the outermost pass ends. The next object is taken before the current one's handler runs:
//     BeginObjectPass();
//     for (GameObject *o = FirstPassObject(), *next; o; o = next)
//     {
//         next = NextPassObject(o);
//         if (!ObjectLive(o)) continue; // freed by an earlier handler
//         ...
//     }
//     EndObjectPass();
void BeginObjectPass();
void EndObjectPass();
GameObject* FirstPassObject();
// The first object after o still to visit; call before running o's handler.
GameObject* NextPassObject(GameObject* o);
// True when a pass may call o's handlers now (in use, not freed during this pass).
bool ObjectLive(const GameObject* o);

// The per-frame pass: update handlers, then objects that left LevelBounds are freed (car bodies
// get a reposition request instead).
void UpdateObjects();

// A new object of the type at the pose, or none when the pool is full or the type refuses.
GameObject* CreateObject(const Vector* position, const Matrix* orientation, int32_t type,
                         void* params);
// A 64-bit id unique across the network session.
uint64_t NewGlobalObjectId(int32_t networkId);

// Not yet built: until typed creation exists the last call of each is recorded with a count, and
// each returns the result the record holds (none and 0 unless a test sets them).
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

// The draw handlers of the objects in view.
void DrawObjects();
