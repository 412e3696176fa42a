// Key bindings: one word per action naming a key, a joystick button or an axis direction, so the
// control code reads any device the same way.
#pragma once
#include <cstdint>

// Bits 0-15 the key code, button or axis number (signed), bits 16-23 zero, bits 24-31 the kind.
typedef uint32_t KeyBinding;

enum BindingKind
{
    BINDING_KEY = 0,
    BINDING_BUTTON = 1,
    BINDING_AXIS_NEGATIVE = 2,
    BINDING_AXIS_POSITIVE = 3,
};

// No binding; never reads as pressed.
constexpr KeyBinding KEY_BINDING_NONE = 0xFFFFFFFF;

constexpr KeyBinding MakeKeyBinding(int kind, int code)
{
    return static_cast<uint32_t>(kind) << 24 | (static_cast<uint32_t>(code) & 0xFFFF);
}

constexpr int GetBindingKind(KeyBinding binding)
{
    return static_cast<int>(binding >> 24);
}

constexpr int GetBindingCode(KeyBinding binding)
{
    return static_cast<int16_t>(binding & 0xFFFF);
}

enum KeyAction
{
    KEY_LEFT = 0,
    KEY_RIGHT,
    KEY_FWD,
    KEY_BACK,
    KEY_FIRE,
    KEY_RESET,
    KEY_REPOSITION,
    KEY_HONKA,
    KEY_HANDBRAKE,
    KEY_SEL_WEAPON,
    KEY_SEL_CAMERA,
    KEY_FULL_BRAKE,
    KEY_PAUSE,
};

constexpr int KEY_ACTION_COUNT = 13;

// The live bindings in KeyAction order.
extern KeyBinding KeyBindings[KEY_ACTION_COUNT];
// Squared steering response for local players; on by default.
extern int32_t NonLinearSteering;

// The default binding of an action for the keyboard (joystick 0) or for a joystick (1).
KeyBinding GetDefaultBinding(int action, int joystick);
// 1 when the binding can be read: no binding, or a key (1-255), a button a joystick record
// can hold (0-15) or an axis (0-5).
int IsBindingValid(KeyBinding binding);

// Defaults for the keyboard, or for a joystick while the Joystick setting chooses a recorded one,
// into RegistrySettings and KeyBindings.
void SetDefaultBindings();
// The 13 RegistrySettings bindings into KeyBindings; a stored binding that cannot be read is
// replaced, there and in the store, by its default.
void RestoreBindings();

// 1 while a key binding's key or a button binding's button of the chosen joystick is down;
// axes and no binding give 0.
int IsBindingPressed(const KeyBinding* binding);
// 1 when any key, or any button of the chosen joystick, went down this frame.
int IsAnyInputNewlyPressed();

// The display name of a key code (one shared buffer, overwritten by the next call); an empty
// text for a key without one.
const char* GetKeyName(int keyCode);
