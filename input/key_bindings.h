// Key bindings: one word per action naming a key, a joystick button or an axis direction.
#pragma once
#include <cstdint>

constexpr int KEY_ACTION_COUNT = 13;

extern uint32_t KeyBindings[KEY_ACTION_COUNT];

// Defaults for the keyboard or the chosen joystick, into RegistrySettings and KeyBindings.
void SetDefaultBindings();
// The 13 RegistrySettings bindings into KeyBindings.
void RestoreBindings();
