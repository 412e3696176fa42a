// The object pool and the object record.
#pragma once
#include <cstdint>

#include "physics/rigid_body.h"

struct Player;
struct GameObject;

typedef void (*ObjectHandler)(GameObject* object);

// Only the fields the controls read and write yet.
struct GameObject
{
    RigidBody Body;
    int32_t Type; // ObjectType; -1 for a car body
    Player* Owner;
    uint64_t GlobalObjectId;
    ObjectHandler AiHandler;
};

// The current battle-tag object; its owner holds the tag. None when there is no tag.
extern GameObject* BattleTagObject;

// A new object of the type at the pose, or none when the pool is full or the type refuses.
GameObject* CreateObject(const Vector* position, const Matrix* orientation, int32_t type,
                         void* params);
// A 64-bit id unique across the network session.
uint64_t NewGlobalObjectId(int32_t networkId);
