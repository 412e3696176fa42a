/*
 * Turns held keys, joystick buttons and deflected axes into bindings, one action at a time.
 * StartBindingCapture must run first; then each frame UpdateBindingCapture takes an input from
 * CaptureInput, has IsBindingFree check it and writes it to KeyBindings for the action at
 * CaptureOrder[CaptureCount]. LastCapturedInput carries the last input from frame to frame, so a
 * key that stays down is not treated as a fresh press.
 */
#include "input/binding_capture.h"

#include "input/input_devices.h"

const int32_t CaptureOrder[CAPTURE_ORDER_SIZE] = {
    KEY_LEFT,  KEY_RIGHT,      KEY_FWD,   KEY_BACK,  KEY_FIRE,
    KEY_RESET, KEY_REPOSITION, KEY_HONKA, KEY_PAUSE, -1,
};
const int32_t CaptureLabels[CAPTURE_LABEL_COUNT] = {448, 449, 272, 273, 274, 275, 276, 450, 279};
int32_t CaptureCount;
KeyBinding LastCapturedInput;

namespace
{
constexpr int ESCAPE_KEY = 1;
constexpr int ENTER_KEY = 28;
constexpr int PAUSE_KEY = 197;
constexpr int FIRST_REFUSED_KEY = 59; // F1 .. F12 with the lock keys and the number pad between
constexpr int LAST_REFUSED_KEY = 88;
constexpr int32_t CAPTURE_DEFLECTION = 63;
constexpr KeyBinding KIND_RELEASED = 0xFF000000;

int IsRefusedKey(int code)
{
    return (code >= FIRST_REFUSED_KEY && code <= LAST_REFUSED_KEY) || code == PAUSE_KEY;
}
} // namespace

int CaptureInput(KeyBinding* binding)
{
    int result = CAPTURE_NOTHING;
    for (int code = 0; code < INPUT_KEY_COUNT - 1; ++code)
    {
        if (!KeyboardState[code])
        {
            continue;
        }
        if (!IsRefusedKey(code))
        {
            *binding = MakeKeyBinding(BINDING_KEY, code);
            return CAPTURE_TAKEN;
        }
        // Only the first refused key is noted and the search goes on, so a key that can be bound,
        // or a joystick input, still wins while F1 is down.
        if (result == CAPTURE_NOTHING)
        {
            *binding = MakeKeyBinding(BINDING_KEY, code);
            result = CAPTURE_REFUSED;
        }
    }
    const JoystickInfo* joystick = GetChosenJoystick();
    if (!joystick)
    {
        return result;
    }
    for (int button = 0; button < joystick->ButtonCount; ++button)
    {
        if (JoystickState.buttons[button] & INPUT_DOWN)
        {
            *binding = MakeKeyBinding(BINDING_BUTTON, button);
            return CAPTURE_TAKEN;
        }
    }
    for (int axis = 0; axis < joystick->AxisCount; ++axis)
    {
        if (joystick->IgnoreAxis[axis])
        {
            continue;
        }
        int32_t value = GetJoystickAxisValue(joystick, &JoystickState, axis);
        // The limit itself does not count: 63 is ignored, 64 is taken.
        if (value < -CAPTURE_DEFLECTION || value > CAPTURE_DEFLECTION)
        {
            int kind = value < 0 ? BINDING_AXIS_NEGATIVE : BINDING_AXIS_POSITIVE;
            *binding = MakeKeyBinding(kind, axis);
            return CAPTURE_TAKEN;
        }
    }
    return result;
}

int IsBindingFree(const KeyBinding* binding)
{
    if (*binding == MakeKeyBinding(BINDING_KEY, ESCAPE_KEY))
    {
        return 0;
    }
    // Only actions passed on this visit are compared. A later action may still hold the same input
    // from before without blocking it.
    for (int i = 0; i < CaptureCount && i < CAPTURE_ORDER_SIZE; ++i)
    {
        int action = CaptureOrder[i];
        if (action >= 0 && KeyBindings[action] == *binding)
        {
            return 0;
        }
    }
    return 1;
}

void StartBindingCapture()
{
    CaptureCount = 0;
    // Without this, the Enter still down would be bound to KEY_LEFT, the first action.
    LastCapturedInput = MakeKeyBinding(BINDING_KEY, ENTER_KEY);
    JoystickInfo* joystick = GetChosenJoystick();
    if (!joystick)
    {
        return;
    }
    for (int axis = 0; axis < joystick->AxisCount; ++axis)
    {
        int32_t value = GetJoystickAxisValue(joystick, &JoystickState, axis);
        // Written for every axis, so marks from an earlier visit are cleared as well.
        joystick->IgnoreAxis[axis] = value < -CAPTURE_DEFLECTION || value > CAPTURE_DEFLECTION;
    }
}

int UpdateBindingCapture()
{
    if (CaptureCount < 0 || CaptureCount >= CAPTURE_ORDER_SIZE || CaptureOrder[CaptureCount] < 0)
    {
        return BINDING_CAPTURE_FINISHED;
    }
    KeyBinding input = KEY_BINDING_NONE;
    int result = CaptureInput(&input);
    if (result == CAPTURE_NOTHING || !IsBindingFree(&input))
    {
        // With its kind byte changed, the stored value no longer equals a fresh capture, so
        // pressing the same input again counts as new.
        LastCapturedInput |= KIND_RELEASED;
        return BINDING_CAPTURE_WAITING;
    }
    // Keeps a refused key that stays down from reporting its refusal on every frame.
    if (input == LastCapturedInput)
    {
        return BINDING_CAPTURE_WAITING;
    }
    LastCapturedInput = input;
    if (result == CAPTURE_REFUSED)
    {
        return BINDING_CAPTURE_REFUSED;
    }
    KeyBindings[CaptureOrder[CaptureCount]] = input;
    ++CaptureCount;
    return BINDING_CAPTURE_BOUND;
}
