#include "objects/objects.h"

GameObject* BattleTagObject = nullptr;

// Not yet built: the pool.
GameObject* CreateObject(const Vector*, const Matrix*, int32_t, void*)
{
    return nullptr;
}

uint64_t NewGlobalObjectId(int32_t)
{
    return 0;
}
