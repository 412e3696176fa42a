/*
 * Opens the input devices through the platform layer and keeps their last polled states in
 * globals. InitInput fills JoystickTable from the front, so the first JoystickCount entries are
 * the ones that were set up. The keyboard and joystick reads move the current state into the
 * previous one before polling, and a press shows as a difference between the two. Joystick reads
 * and range changes go through GetChosenJoystick, which turns the Joystick setting into a table
 * entry or null.
 */
#include "input/input_devices.h"

#include "input/force_feedback.h"
#include "render/display_device.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstring>

uint8_t KeyboardState[INPUT_KEY_COUNT];
uint8_t PreviousKeyboardState[INPUT_KEY_COUNT];
InputMouseState MouseState;
InputJoystickState JoystickState;
InputJoystickState PreviousJoystickState;
JoystickInfo JoystickTable[MAX_JOYSTICKS];
int32_t JoystickCount;

namespace
{
constexpr int32_t AXIS_RANGE = 127;
// In 1/10000 of the travel: the first 15 percent gives no response, and 90 percent already counts
// as full deflection.
constexpr int32_t DEFAULT_DEADZONE = 1500;
constexpr int32_t DEFAULT_SATURATION = 9000;

int KeyboardReadFailed = 0;
int JoystickReadFailed = 0;
// The table entry the joystick state was last read from; -1 none.
int JoystickStateSource = -1;

void ClearJoystickInfo(JoystickInfo* joystick)
{
    memset(joystick, 0, sizeof(*joystick));
    // 0 can be a real handle, so the cleared record needs -1 to mean none.
    joystick->Device = -1;
    joystick->TriangleEffect = -1;
    joystick->ConstantForceEffect = -1;
    joystick->SpareEffect = -1;
    joystick->FrictionEffect = -1;
}

void AddJoystickObject(JoystickInfo* joystick, const InputJoystickObject& object)
{
    if (object.kind == INPUT_OBJECT_AXIS)
    {
        if (joystick->AxisCount >= JOYSTICK_MAX_AXES)
        {
            return;
        }
        int i = joystick->AxisCount++;
        snprintf(joystick->AxisNames[i], INPUT_NAME_SIZE, "%s", object.name);
        joystick->AxisType[i] = object.typeId;
        // The device reports a byte offset while the state is indexed in 32-bit words: offset 8
        // becomes index 2.
        joystick->AxisOffset[i] = object.dataOffset / 4;
    }
    else if (object.kind == INPUT_OBJECT_BUTTON)
    {
        if (joystick->ButtonCount >= JOYSTICK_MAX_BUTTONS)
        {
            return;
        }
        int i = joystick->ButtonCount++;
        snprintf(joystick->ButtonNames[i], INPUT_NAME_SIZE, "%s", object.name);
    }
}

// Records the device at deviceIndex in the next free table entry. A device that cannot be set
// up is skipped and its entry reused by the next.
void AddJoystick(int deviceIndex)
{
    // JoystickCount goes up only at the very end, so an early return leaves this entry uncounted
    // and its Device at -1.
    JoystickInfo* joystick = &JoystickTable[JoystickCount];
    ClearJoystickInfo(joystick);
    int device = PlatformOpenJoystick(deviceIndex);
    if (device < 0)
    {
        return;
    }
    // The -1 stands where SetJoystickAxisRange passes one axis's type id, so these defaults are
    // not tied to a single axis. One refusal is enough to give the device up, and its handle is
    // closed here because no table entry keeps it.
    if (!PlatformSetJoystickRange(device, -1, -AXIS_RANGE, AXIS_RANGE) ||
        !PlatformSetJoystickDeadzone(device, -1, DEFAULT_DEADZONE) ||
        !PlatformSetJoystickSaturation(device, -1, DEFAULT_SATURATION) ||
        !PlatformGetJoystickCaps(device, &joystick->Capabilities))
    {
        PlatformCloseJoystick(device);
        return;
    }
    // Stored before the effects are made, since CreateForceFeedbackEffects is given nothing but
    // the entry.
    joystick->Device = device;
    int objects = PlatformJoystickObjectCount(device);
    for (int i = 0; i < objects; ++i)
    {
        InputJoystickObject object;
        if (PlatformGetJoystickObject(device, i, &object))
        {
            AddJoystickObject(joystick, object);
        }
    }
    joystick->EffectMask = PlatformGetJoystickEffects(device);
    CreateForceFeedbackEffects(joystick);
    snprintf(joystick->ProductName, INPUT_NAME_SIZE, "%s", PlatformGetJoystickName(device));
    ++JoystickCount;
}
} // namespace

int InitInput()
{
    // Handles left in the table are overwritten without being closed, so ReleaseInput has to come
    // before a second InitInput.
    for (JoystickInfo& joystick : JoystickTable)
    {
        ClearJoystickInfo(&joystick);
    }
    JoystickCount = 0;
    ClearJoystickState(&JoystickState);
    ClearJoystickState(&PreviousJoystickState);
    if (!PlatformInputInit())
    {
        ShowDisplayError(0, "Can't create input object!");
        QuitRequested = 1;
        return 0;
    }
    // Joystick problems never stop the program: without a joystick subsystem the game is
    // played from the keyboard.
    int devices = PlatformJoystickDeviceCount();
    if (devices < 0)
    {
        ShowDisplayError(0, "Can't enumerate joysticks!");
        return 1;
    }
    for (int i = 0; i < devices && JoystickCount < MAX_JOYSTICKS; ++i)
    {
        AddJoystick(i);
    }
    return 1;
}

void ReleaseInput()
{
    for (int i = 0; i < JoystickCount; ++i)
    {
        JoystickInfo* joystick = &JoystickTable[i];
        // The effects go first, while the device handle is still open.
        ReleaseForceFeedbackEffects(joystick);
        PlatformCloseJoystick(joystick->Device);
        joystick->Device = -1;
    }
    JoystickCount = 0;
    PlatformInputShutdown();
}

void ReadKeyboard()
{
    memcpy(PreviousKeyboardState, KeyboardState, INPUT_KEY_COUNT);
    int result = PlatformReadKeyboard(KeyboardState);
    // After a refocus or a failed read the old state says nothing about when a key went down.
    // Copying the new state over it makes both equal: a key held on return reads 1 now and 1
    // before, so edge hotkeys and IsAnyInputNewlyPressed ignore it until it is released and
    // pressed again.
    if (result == INPUT_READ_REFOCUSED || (result == INPUT_READ_OK && KeyboardReadFailed))
    {
        memcpy(PreviousKeyboardState, KeyboardState, INPUT_KEY_COUNT);
    }
    KeyboardReadFailed = result == INPUT_READ_FAILED;
}

void ReadMouse()
{
    PlatformReadMouse(&MouseState);
}

void ReadJoystick()
{
    JoystickInfo* joystick = GetChosenJoystick();
    // Both states keep their last values here, so a reader has to ask GetChosenJoystick before
    // trusting them, as IsBindingPressed does.
    if (!joystick)
    {
        return;
    }
    int source = static_cast<int>(joystick - JoystickTable);
    PreviousJoystickState = JoystickState;
    int result = PlatformReadJoystick(joystick->Device, &JoystickState);
    // A change of source counts like a refocus: when the setting moves from entry 0 to entry 1,
    // the previous state belongs to another device, and a button held on the new one would look
    // freshly pressed. Starting from -1 makes the first read take this path too.
    if (result == INPUT_READ_REFOCUSED || source != JoystickStateSource ||
        (result == INPUT_READ_OK && JoystickReadFailed))
    {
        PreviousJoystickState = JoystickState;
    }
    JoystickReadFailed = result == INPUT_READ_FAILED;
    JoystickStateSource = source;
}

JoystickInfo* GetChosenJoystick()
{
    int32_t chosen = RegistrySettings.Joystick;
    if (chosen < 0 || chosen >= JoystickCount || JoystickTable[chosen].Device < 0)
    {
        return nullptr;
    }
    return &JoystickTable[chosen];
}

int32_t GetJoystickAxisValue(const JoystickInfo* joystick, const InputJoystickState* state,
                             int axis)
{
    if (!joystick || axis < 0 || axis >= joystick->AxisCount)
    {
        return 0;
    }
    int32_t offset = joystick->AxisOffset[axis];
    // The offset came from the device's own description, so it is checked before it indexes the
    // state.
    if (offset < 0 || offset >= INPUT_JOYSTICK_AXIS_WORDS)
    {
        return 0;
    }
    return state->axes[offset];
}

void SetJoystickAxisRange(int axis, int deadzone, int saturation)
{
    JoystickInfo* joystick = GetChosenJoystick();
    if (!joystick || axis < 0 || axis >= joystick->AxisCount)
    {
        return;
    }
    uint32_t typeId = joystick->AxisType[axis];
    if (!PlatformSetJoystickDeadzone(joystick->Device, static_cast<int>(typeId), deadzone))
    {
        ShowDisplayError(0, "Can't set axis deadzone");
    }
    // Tried even when the dead zone was refused; each setting reports its own failure.
    if (!PlatformSetJoystickSaturation(joystick->Device, static_cast<int>(typeId), saturation))
    {
        ShowDisplayError(0, "Can't set axis range");
    }
}
