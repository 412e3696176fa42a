#include "objects/weapons.h"

// Not yet built.
void GiveWeapon(Player*, int32_t)
{
}

void SendWeaponCreate(const Vector*, const Matrix*, int32_t, int32_t, uint32_t, uint32_t)
{
}

void SendWeaponState(int32_t, int32_t)
{
}
