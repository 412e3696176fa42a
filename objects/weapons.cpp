/*
 * Records weapon calls in WeaponCalls, a count and the last arguments for each kind, and sends or
 * fires nothing. The oil slick and speed-up functions are empty.
 */
#include "objects/weapons.h"

WeaponCallRecord WeaponCalls;

// Not yet built.
void GiveWeapon(Player* player, int32_t weapon)
{
    ++WeaponCalls.GiveCount;
    WeaponCalls.GivePlayer = player;
    WeaponCalls.GiveWeapon = weapon;
}

GameObject* FindWeaponTarget(GameObject*)
{
    // Only the count is kept, not the car body that asked; callers always get no target.
    ++WeaponCalls.TargetSearchCount;
    return nullptr;
}

void SendWeaponCreate(const Vector* position, const Matrix* orientation, int32_t networkId,
                      int32_t objectType, uint32_t idLow, uint32_t idHigh)
{
    ++WeaponCalls.CreateMessageCount;
    // Copied by value, so the caller's vector and matrix may go after the call; neither may be
    // null.
    WeaponCalls.CreatePosition = *position;
    WeaponCalls.CreateOrientation = *orientation;
    WeaponCalls.CreateNetworkId = networkId;
    WeaponCalls.CreateObjectType = objectType;
    WeaponCalls.CreateIdLow = idLow;
    WeaponCalls.CreateIdHigh = idHigh;
}

void SendWeaponState(int32_t networkId, int32_t state)
{
    ++WeaponCalls.StateMessageCount;
    WeaponCalls.StateNetworkId = networkId;
    WeaponCalls.State = state;
}

void ResetOilSlickList()
{
}

void ApplySpeedupsToCar(Car*)
{
}
