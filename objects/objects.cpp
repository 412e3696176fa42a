#include "objects/objects.h"

GameObject* BattleTagObject = nullptr;
ObjectListRecord ObjectList = {nullptr, nullptr};
ObjectPoolCallRecord ObjectPoolCalls;

// Not yet built: the pool.
GameObject* CreateObject(const Vector* position, const Matrix* orientation, int32_t type,
                         void* params)
{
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
