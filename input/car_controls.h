// The car-control function of racing players: steering, engine voltage, catch-up and the button
// actions (flip, reposition, horn, fire, weapon select).
#pragma once
#include <cstdint>

#include "input/player_controls.h"
#include "objects/weapons.h"

// The object type each weapon fires, indexed by WeaponType.
extern const int32_t WeaponObjectTable[WEAPON_TYPE_COUNT];
// The weapon the select control gave last, for the whole program; -1 before the first.
extern int32_t SelectedWeapon;

void ApplyCarControls(PlayerControls* controls, GameObject* body);
// Fires one use of the weapon held by the body's player.
void FireHeldWeapon(GameObject* body);
