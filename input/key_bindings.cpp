/*
 * Translates between actions, the packed binding words stored in the settings, and the polled
 * device states. SetDefaultBindings or RestoreBindings fills KeyBindings and keeps the stored copy
 * equal to it, choosing the keyboard or joystick defaults by whether GetChosenJoystick finds a
 * device; joysticks therefore have to be recorded before either is called. The press tests read
 * the states left by ReadKeyboard and ReadJoystick and poll nothing themselves.
 */
#include "input/key_bindings.h"

#include "input/input_devices.h"
#include "shell/settings.h"

#include <cstdio>

KeyBinding KeyBindings[KEY_ACTION_COUNT];
int32_t NonLinearSteering = 1;

namespace
{
constexpr KeyBinding Key(int code)
{
    return MakeKeyBinding(BINDING_KEY, code);
}

constexpr KeyBinding Button(int number)
{
    return MakeKeyBinding(BINDING_BUTTON, number);
}

// Rows: keyboard, joystick; columns in KeyAction order.
const KeyBinding DefaultBindings[2][KEY_ACTION_COUNT] = {
    {Key(203), Key(205), Key(200), Key(208), Key(29), Key(207), Key(199), Key(42), Key(57), Key(54),
     KEY_BINDING_NONE, KEY_BINDING_NONE, Key(1)},
    {MakeKeyBinding(BINDING_AXIS_NEGATIVE, 0), MakeKeyBinding(BINDING_AXIS_POSITIVE, 0),
     MakeKeyBinding(BINDING_AXIS_NEGATIVE, 1), MakeKeyBinding(BINDING_AXIS_POSITIVE, 1), Button(0),
     Button(1), Button(2), Key(42), Key(57), Key(54), KEY_BINDING_NONE, KEY_BINDING_NONE,
     Button(3)},
};

// The stored binding of each action.
uint32_t RegistrySettingsRecord::*const StoredBindings[KEY_ACTION_COUNT] = {
    &RegistrySettingsRecord::KeyLeft,       &RegistrySettingsRecord::KeyRight,
    &RegistrySettingsRecord::KeyFwd,        &RegistrySettingsRecord::KeyBack,
    &RegistrySettingsRecord::KeyFire,       &RegistrySettingsRecord::KeyReset,
    &RegistrySettingsRecord::KeyReposition, &RegistrySettingsRecord::KeyHonka,
    &RegistrySettingsRecord::KeyHandbrake,  &RegistrySettingsRecord::KeySelWeapon,
    &RegistrySettingsRecord::KeySelCamera,  &RegistrySettingsRecord::KeyFullBrake,
    &RegistrySettingsRecord::KeyPause,
};

struct KeyName
{
    int code;
    const char* name;
};

// Several codes share a name, such as 28 and 156 for ENTER, so a name cannot be turned back into
// one code.
const KeyName KeyNames[] = {
    {1, "ESCAPE"},      {14, "BACKSPACE"}, {15, "TAB"},         {28, "ENTER"},
    {156, "ENTER"},     {29, "CTRL"},      {157, "CTRL"},       {42, "SHIFT"},
    {54, "SHIFT"},      {56, "ALT"},       {184, "ALT"},        {57, "SPACE"},
    {58, "CAPS LOCK"},  {69, "NUMLOCK"},   {70, "SCROLL LOCK"}, {183, "PRINT SCREEN"},
    {197, "PAUSE"},     {199, "HOME"},     {200, "UP"},         {201, "PAGE UP"},
    {203, "LEFT"},      {205, "RIGHT"},    {207, "END"},        {208, "DOWN"},
    {209, "PAGE DOWN"}, {210, "INSERT"},   {211, "DELETE"},
};

char KeyNameBuffer[32];

int JoystickDefaultsApply()
{
    return GetChosenJoystick() != nullptr;
}
} // namespace

KeyBinding GetDefaultBinding(int action, int joystick)
{
    if (action < 0 || action >= KEY_ACTION_COUNT)
    {
        return KEY_BINDING_NONE;
    }
    // Any non-zero value picks the joystick row, which still leaves some actions on the keyboard,
    // such as KEY_HANDBRAKE on key 57.
    return DefaultBindings[joystick ? 1 : 0][action];
}

int IsBindingValid(KeyBinding binding)
{
    // Tested first because this value has bits 16-23 set and would fail the next check.
    if (binding == KEY_BINDING_NONE)
    {
        return 1;
    }
    if (binding & 0x00FF0000)
    {
        return 0;
    }
    // The code is sign-extended, so a low word of 0xFFFF becomes -1 and fails the lower bounds
    // below.
    int code = GetBindingCode(binding);
    switch (GetBindingKind(binding))
    {
    case BINDING_KEY:
        return code > 0 && code < INPUT_KEY_COUNT; // no key has code 0
    case BINDING_BUTTON:
        // The state has room for 32 buttons, but no joystick record names more than 16.
        return code >= 0 && code < JOYSTICK_MAX_BUTTONS;
    case BINDING_AXIS_NEGATIVE:
    case BINDING_AXIS_POSITIVE:
        return code >= 0 && code < JOYSTICK_MAX_AXES;
    default:
        return 0;
    }
}

void SetDefaultBindings()
{
    int joystick = JoystickDefaultsApply();
    for (int action = 0; action < KEY_ACTION_COUNT; ++action)
    {
        KeyBinding binding = GetDefaultBinding(action, joystick);
        // The store and the live table are written together, so a later RestoreBindings brings
        // back the same bindings.
        RegistrySettings.*StoredBindings[action] = binding;
        KeyBindings[action] = binding;
    }
}

void RestoreBindings()
{
    int joystick = JoystickDefaultsApply();
    for (int action = 0; action < KEY_ACTION_COUNT; ++action)
    {
        KeyBinding binding = RegistrySettings.*StoredBindings[action];
        // A stored 0 means key code 0, which no key has, so it is replaced: for KEY_LEFT on the
        // keyboard by key 203, the word 0x000000CB. A stored 0xFFFFFFFF passes and the action
        // stays unbound.
        if (!IsBindingValid(binding))
        {
            binding = GetDefaultBinding(action, joystick);
            RegistrySettings.*StoredBindings[action] = binding;
        }
        KeyBindings[action] = binding;
    }
}

int IsBindingPressed(const KeyBinding* binding)
{
    // The check also bounds the code, so the array reads below stay inside the key and button
    // states. No binding counts as valid and needs its own test.
    if (!binding || !IsBindingValid(*binding) || *binding == KEY_BINDING_NONE)
    {
        return 0;
    }
    int code = GetBindingCode(*binding);
    switch (GetBindingKind(*binding))
    {
    case BINDING_KEY:
        return KeyboardState[code] != 0;
    case BINDING_BUTTON:
    {
        const JoystickInfo* joystick = GetChosenJoystick();
        // The binding may have been made for a joystick with more buttons: button 5 on a device
        // that recorded four gives 0.
        return joystick && code < joystick->ButtonCount &&
               (JoystickState.buttons[code] & INPUT_DOWN);
    }
    default:
        return 0;
    }
}

int IsAnyInputNewlyPressed()
{
    for (int code = 0; code < INPUT_KEY_COUNT; ++code)
    {
        if (KeyboardState[code] && !PreviousKeyboardState[code])
        {
            return 1;
        }
    }
    // Without this, states left over from a joystick that is no longer chosen could count as a
    // press.
    if (!GetChosenJoystick())
    {
        return 0;
    }
    // Covers the whole button state, so a button numbered too high to be bound still counts as
    // input.
    for (int i = 0; i < INPUT_JOYSTICK_BUTTONS; ++i)
    {
        if ((JoystickState.buttons[i] & INPUT_DOWN) &&
            !(PreviousJoystickState.buttons[i] & INPUT_DOWN))
        {
            return 1;
        }
    }
    return 0;
}

const char* GetKeyName(int keyCode)
{
    for (const KeyName& entry : KeyNames)
    {
        // The table is searched before the platform is asked, so keys such as SPACE or ENTER get a
        // word instead of a character.
        if (entry.code == keyCode)
        {
            snprintf(KeyNameBuffer, sizeof(KeyNameBuffer), "%s", entry.name);
            return KeyNameBuffer;
        }
    }
    int c = PlatformKeyCodeCharacter(keyCode);
    // A result of 0 or less is treated as no character, and the buffer is emptied so that the name
    // from an earlier call does not show.
    if (c > 0)
    {
        snprintf(KeyNameBuffer, sizeof(KeyNameBuffer), "%c", c);
    }
    else
    {
        KeyNameBuffer[0] = '\0';
    }
    return KeyNameBuffer;
}
