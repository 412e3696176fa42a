// Weapons and their network messages.
#pragma once
#include <cstdint>

#include "maths/matrix.h"
#include "maths/vector.h"

struct Player;

enum WeaponType
{
    WEAPON_NONE = -1,
    WEAPON_SHOCKWAVE = 0,
    WEAPON_FIREWORK,
    WEAPON_FIREWORK_PACK,
    WEAPON_PUTTY_BOMB,
    WEAPON_WATER_BOMB,
    WEAPON_ELECTRO_PULSE,
    WEAPON_OIL_SLICK,
    WEAPON_BALL,
    WEAPON_TURBO,
    WEAPON_FAKE_PICKUP,
    WEAPON_GLOBAL_PULSE,
    WEAPON_GROUND_POUND,
    WEAPON_REMOTE = 13, // held by a remote car until its real weapon arrives
};

// The weapons that fire an object.
constexpr int WEAPON_TYPE_COUNT = 12;

// The block CreateObject hands to the init of a weapon type.
struct WeaponObjectParams
{
    Player* Owner;
    int32_t Option;
};

struct GameObject;

void GiveWeapon(Player* player, int32_t weapon);
// The car body the car's homing weapons should go for, or none.
GameObject* FindWeaponTarget(GameObject* carBody);
// Queues the weapon-create message; the id halves are -1 when no object was created.
void SendWeaponCreate(const Vector* position, const Matrix* orientation, int32_t networkId,
                      int32_t objectType, uint32_t idLow, uint32_t idHigh);
// Queues the weapon-state message; state 0 when the player holds no weapon.
void SendWeaponState(int32_t networkId, int32_t state);

// Not yet built: the last call of each of these is recorded with a count, so their callers can
// be tested until they exist. FindWeaponTarget finds none.
struct WeaponCallRecord
{
    int32_t GiveCount;
    Player* GivePlayer;
    int32_t GiveWeapon;
    int32_t TargetSearchCount;
    int32_t CreateMessageCount;
    Vector CreatePosition;
    Matrix CreateOrientation;
    int32_t CreateNetworkId;
    int32_t CreateObjectType;
    uint32_t CreateIdLow;
    uint32_t CreateIdHigh;
    int32_t StateMessageCount;
    int32_t StateNetworkId;
    int32_t State;
};
extern WeaponCallRecord WeaponCalls;

// The oil slicks the wheels test, gathered again every frame.
void ResetOilSlickList();
// The speed-up gates the car's body passes through push it along.
void ApplySpeedupsToCar(struct Car* car);
