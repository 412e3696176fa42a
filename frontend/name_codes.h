// Name codes and the cheat flags they set.
#pragma once
#include <cstdint>

constexpr int CHEAT_FLAG_COUNT = 8;

enum CheatFlag
{
    CHEAT_ALL_CARS = 0,
    CHEAT_ALL_TRACKS = 1,
    CHEAT_WEAPON_SELECT = 2,
    CHEAT_UNUSED = 3,
    CHEAT_DEV_CAMERA = 4,
    CHEAT_SMALL_CARS = 5,
    CHEAT_CHANGE_CAR = 6,
    CHEAT_CAR_33 = 7,
};

extern int32_t CheatFlags[CHEAT_FLAG_COUNT];
// The select-weapon binding cycles the held weapon.
inline int32_t& WeaponSelectFlag = CheatFlags[CHEAT_WEAPON_SELECT];
