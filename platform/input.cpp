/*
 * Turns what an input backend reports into the states the game polls. The selected backend becomes
 * the running one only when PlatformInputInit succeeds, so a selection made while one runs waits
 * for a shutdown and a new init. Joystick handles are indexes into a fixed table whose slots hold
 * the backend's device id, its reported controls and the axis properties. A joystick read looks up
 * the slot, fetches raw values from the backend, then scales the axes with those properties into
 * the caller's state.
 */
#include "platform/input.h"

#include "platform/input_backend.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int MAX_OPEN_JOYSTICKS = 16;
constexpr int RAW_AXIS_MAX = 32767;
constexpr int FULL_TRAVEL = 10000;

// The range is in the caller's units, but dead zone and saturation are in 1/10000 of the travel
// from the centre to either end, so changing the range leaves them valid.
struct AxisProperties
{
    int32_t minimum;
    int32_t maximum;
    int32_t deadzone;
    int32_t saturation;
};

struct OpenJoystick
{
    int used;
    // The backend's own id, which need not equal the handle; backend calls take this one.
    int device;
    InputDeviceInfo info;
    AxisProperties axes[INPUT_JOYSTICK_AXIS_WORDS];
};

const InputBackend* Backend = &SdlInputBackend;
// Null before a successful init and after shutdown, so it also serves as the test for whether
// input is running.
const InputBackend* RunningBackend = nullptr;
OpenJoystick Joysticks[MAX_OPEN_JOYSTICKS];

const char* const AxisNames[INPUT_JOYSTICK_AXIS_WORDS] = {
    "X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation", "Slider", "Dial",
};

// Unshifted characters of keys 0-127 on a US layout; the extended keys (128 and up) type none.
struct KeyLayout
{
    char characters[128];
};

// The table starts zeroed, so a key that no row or assignment names, such as 42, stays 0 and types
// nothing.
constexpr KeyLayout BuildUsLayout()
{
    KeyLayout layout{};
    auto row = [&layout](int firstCode, const char* keys)
    {
        for (int i = 0; keys[i]; ++i)
        {
            layout.characters[firstCode + i] = keys[i];
        }
    };
    // Each string fills consecutive codes from its first: here '1' gets 2, '0' gets 11 and '='
    // gets 13.
    row(2, "1234567890-=");
    row(16, "QWERTYUIOP[]");
    row(30, "ASDFGHJKL;'`");
    row(43, "\\ZXCVBNM,./");
    layout.characters[1] = 27;
    layout.characters[14] = 8;
    layout.characters[15] = 9;
    layout.characters[28] = 13;
    layout.characters[55] = '*';
    layout.characters[57] = ' ';
    layout.characters[74] = '-';
    layout.characters[78] = '+';
    layout.characters[86] = '\\';
    return layout;
}

constexpr KeyLayout UsLayout = BuildUsLayout();

// Null for a handle out of range, a free slot or stopped input. A caller that gets a pointer may
// therefore use RunningBackend without testing it again.
OpenJoystick* FindJoystick(int handle)
{
    if (handle < 0 || handle >= MAX_OPEN_JOYSTICKS || !Joysticks[handle].used || !RunningBackend)
    {
        return nullptr;
    }
    return &Joysticks[handle];
}

// Limits the reported count to the words the state has: 10 axes count as 8, a negative count as 0.
// Loops over axes rely on this to stay inside the arrays, as do the two counts below for buttons
// and hats.
int AxisWordCount(const OpenJoystick& joystick)
{
    int n = joystick.info.axisCount;
    return n < INPUT_JOYSTICK_AXIS_WORDS ? (n < 0 ? 0 : n) : INPUT_JOYSTICK_AXIS_WORDS;
}

int ButtonCount(const OpenJoystick& joystick)
{
    int n = joystick.info.buttonCount;
    return n < INPUT_JOYSTICK_BUTTONS ? (n < 0 ? 0 : n) : INPUT_JOYSTICK_BUTTONS;
}

int PovCount(const OpenJoystick& joystick)
{
    int n = joystick.info.povCount;
    return n < INPUT_JOYSTICK_POVS ? (n < 0 ? 0 : n) : INPUT_JOYSTICK_POVS;
}

// The kind sits above the low eight bits and the instance in them, so hat 1 is 2 * 256 + 1 = 513.
// Axes are kind 0, so their ids equal their indexes; ForAxes takes ids apart the same way.
uint32_t MakeTypeId(int kind, int instance)
{
    return static_cast<uint32_t>(kind) << 8 | static_cast<uint32_t>(instance);
}

// Applies one property to the addressed axis or to all; 0 when the id names no axis.
template <typename Apply> int ForAxes(int handle, int typeId, Apply apply)
{
    OpenJoystick* joystick = FindJoystick(handle);
    if (!joystick)
    {
        return 0;
    }
    if (typeId == -1)
    {
        // Sets all eight entries, including those beyond the device's own axes, which reads skip.
        for (AxisProperties& axis : joystick->axes)
        {
            apply(axis);
        }
        return 1;
    }
    int kind = typeId >> 8;
    int instance = typeId & 0xFF;
    if (typeId < 0 || kind != INPUT_OBJECT_AXIS || instance >= AxisWordCount(*joystick))
    {
        return 0;
    }
    apply(joystick->axes[instance]);
    return 1;
}

// A raw position scaled to the axis range: positions within the dead zone give the centre,
// positions past the saturation give the end of the range, and the travel between is linear.
int32_t ScaleAxis(int32_t raw, const AxisProperties& axis)
{
    // 64 bits, because the width of a range such as the full int32_t one does not fit in 32.
    int64_t minimum = axis.minimum;
    int64_t maximum = axis.maximum;
    int64_t centre = minimum + (maximum - minimum) / 2;
    if (raw > RAW_AXIS_MAX)
    {
        raw = RAW_AXIS_MAX;
    }
    if (raw < -RAW_AXIS_MAX - 1)
    {
        raw = -RAW_AXIS_MAX - 1;
    }
    // Each side has its own divisor, so both -32768 and 32767 reach exactly 1.0.
    double travel = raw >= 0 ? raw / double(RAW_AXIS_MAX) : -raw / double(RAW_AXIS_MAX + 1);
    double position = travel * FULL_TRAVEL;
    double fraction;
    // Testing the dead zone first settles a dead zone at or above the saturation: positions up to
    // it give the centre, all others the end. The division below then runs only with saturation
    // above dead zone, so its divisor is never zero.
    if (position <= axis.deadzone)
    {
        fraction = 0.0;
    }
    else if (position >= axis.saturation)
    {
        fraction = 1.0;
    }
    else
    {
        // With dead zone 1000 and saturation 9000, position 5000 gives 4000 / 8000 = 0.5; in a
        // range of -1000..1000 that is 500 from the centre.
        fraction = (position - axis.deadzone) / double(axis.saturation - axis.deadzone);
    }
    // The halves can differ by one: 0..255 has its centre at 127, leaving 127 below and 128 above.
    // Using the matching half makes full travel land exactly on the end.
    double span = raw >= 0 ? double(maximum - centre) : double(centre - minimum);
    int64_t offset = static_cast<int64_t>(fraction * span);
    return static_cast<int32_t>(raw >= 0 ? centre + offset : centre - offset);
}
} // namespace

void SelectInputBackend(const InputBackend* backend)
{
    Backend = backend;
}

int PlatformIsScriptedInputSelected()
{
    return Backend == &ScriptedInputBackend;
}

void ClearJoystickState(InputJoystickState* state)
{
    memset(state->axes, 0, sizeof(state->axes));
    for (uint32_t& pov : state->pov)
    {
        pov = INPUT_POV_CENTRED;
    }
    memset(state->buttons, 0, sizeof(state->buttons));
}

void ClearRawJoystick(InputRawJoystick* raw)
{
    memset(raw->axes, 0, sizeof(raw->axes));
    for (uint32_t& pov : raw->pov)
    {
        pov = INPUT_POV_CENTRED;
    }
    memset(raw->buttons, 0, sizeof(raw->buttons));
}

int PlatformInputInit()
{
    // Starts are not counted: a repeated init succeeds without effect, and a single shutdown ends
    // input.
    if (RunningBackend)
    {
        return 1;
    }
    if (!Backend->init())
    {
        return 0;
    }
    RunningBackend = Backend;
    return 1;
}

void PlatformInputShutdown()
{
    if (!RunningBackend)
    {
        return;
    }
    // Joysticks close while the backend still runs, since FindJoystick finds nothing once
    // RunningBackend is null and the slots would stay marked as used.
    for (int handle = 0; handle < MAX_OPEN_JOYSTICKS; ++handle)
    {
        PlatformCloseJoystick(handle);
    }
    RunningBackend->shutdown();
    RunningBackend = nullptr;
}

int PlatformReadKeyboard(uint8_t keys[INPUT_KEY_COUNT])
{
    return RunningBackend ? RunningBackend->readKeyboard(keys) : INPUT_READ_FAILED;
}

int PlatformReadMouse(InputMouseState* state)
{
    return RunningBackend ? RunningBackend->readMouse(state) : INPUT_READ_FAILED;
}

int PlatformIsCapsLockOn()
{
    return RunningBackend ? RunningBackend->isCapsLockOn() : 0;
}

int PlatformKeyCodeCharacter(int keyCode)
{
    if (keyCode < 0 || keyCode >= INPUT_KEY_COUNT)
    {
        return 0;
    }
    int c = RunningBackend ? RunningBackend->keyCodeCharacter(keyCode) : -1;
    // Zero from the backend is an answer, a key that types nothing; only a negative value falls
    // back to the US table. Without a running backend the table is used too.
    if (c >= 0)
    {
        return c;
    }
    return keyCode < 128 ? static_cast<unsigned char>(UsLayout.characters[keyCode]) : 0;
}

int PlatformJoystickDeviceCount()
{
    return RunningBackend ? RunningBackend->deviceCount() : -1;
}

int PlatformOpenJoystick(int deviceIndex)
{
    if (!RunningBackend)
    {
        return -1;
    }
    for (int handle = 0; handle < MAX_OPEN_JOYSTICKS; ++handle)
    {
        OpenJoystick& joystick = Joysticks[handle];
        if (joystick.used)
        {
            continue;
        }
        // Clears what an earlier device left in the slot. It stays free until the open has
        // succeeded, so a failed open uses up no handle.
        joystick = OpenJoystick{};
        joystick.device = RunningBackend->openDevice(deviceIndex, &joystick.info);
        if (joystick.device < 0)
        {
            return -1;
        }
        // Guarantees a terminated name whatever the backend wrote, as PlatformGetJoystickName
        // hands it out as a C string.
        joystick.info.name[INPUT_NAME_SIZE - 1] = '\0';
        for (AxisProperties& axis : joystick.axes)
        {
            // The default range is symmetric, which puts the centre at exactly 0.
            axis = AxisProperties{-RAW_AXIS_MAX, RAW_AXIS_MAX, 0, FULL_TRAVEL};
        }
        joystick.used = 1;
        return handle;
    }
    return -1;
}

void PlatformCloseJoystick(int handle)
{
    OpenJoystick* joystick = FindJoystick(handle);
    if (!joystick)
    {
        return;
    }
    RunningBackend->closeDevice(joystick->device);
    // The handle may be given out again by the next open, which takes the lowest free slot.
    joystick->used = 0;
}

int PlatformGetJoystickCaps(int handle, InputJoystickCaps* caps)
{
    OpenJoystick* joystick = FindJoystick(handle);
    if (!joystick)
    {
        return 0;
    }
    caps->flags = joystick->info.effects ? INPUT_CAPS_FORCE_FEEDBACK : 0;
    caps->axes = static_cast<uint32_t>(AxisWordCount(*joystick));
    caps->buttons = static_cast<uint32_t>(ButtonCount(*joystick));
    caps->povs = static_cast<uint32_t>(PovCount(*joystick));
    return 1;
}

// The pointer leads into the slot, so its text changes when another device is opened there.
const char* PlatformGetJoystickName(int handle)
{
    OpenJoystick* joystick = FindJoystick(handle);
    return joystick ? joystick->info.name : "";
}

int PlatformJoystickObjectCount(int handle)
{
    OpenJoystick* joystick = FindJoystick(handle);
    if (!joystick)
    {
        return 0;
    }
    return AxisWordCount(*joystick) + ButtonCount(*joystick) + PovCount(*joystick);
}

int PlatformGetJoystickObject(int handle, int index, InputJoystickObject* object)
{
    OpenJoystick* joystick = FindJoystick(handle);
    if (!joystick || index < 0)
    {
        return 0;
    }
    // The index runs through axes, buttons, then hats, less each group's count as it passes. With
    // 6 axes and 10 buttons, index 17 becomes 11, then 1: the second hat.
    int axes = AxisWordCount(*joystick);
    int buttons = ButtonCount(*joystick);
    if (index < axes)
    {
        object->kind = INPUT_OBJECT_AXIS;
        object->typeId = MakeTypeId(INPUT_OBJECT_AXIS, index);
        object->dataOffset = static_cast<int32_t>(offsetof(InputJoystickState, axes) + 4 * index);
        snprintf(object->name, sizeof(object->name), "%s", AxisNames[index]);
        return 1;
    }
    index -= axes;
    if (index < buttons)
    {
        object->kind = INPUT_OBJECT_BUTTON;
        object->typeId = MakeTypeId(INPUT_OBJECT_BUTTON, index);
        object->dataOffset = static_cast<int32_t>(offsetof(InputJoystickState, buttons) + index);
        snprintf(object->name, sizeof(object->name), "Button %d", index + 1);
        return 1;
    }
    index -= buttons;
    if (index < PovCount(*joystick))
    {
        object->kind = INPUT_OBJECT_POV;
        object->typeId = MakeTypeId(INPUT_OBJECT_POV, index);
        object->dataOffset = static_cast<int32_t>(offsetof(InputJoystickState, pov) + 4 * index);
        snprintf(object->name, sizeof(object->name), "Hat Switch %d", index + 1);
        return 1;
    }
    return 0;
}

uint32_t PlatformGetJoystickEffects(int handle)
{
    OpenJoystick* joystick = FindJoystick(handle);
    return joystick ? joystick->info.effects : 0;
}

int PlatformSetJoystickRange(int handle, int typeId, int32_t minimum, int32_t maximum)
{
    // An empty or reversed range is refused before any axis changes, so ScaleAxis can count on
    // minimum below maximum.
    if (minimum >= maximum)
    {
        return 0;
    }
    return ForAxes(handle, typeId,
                   [&](AxisProperties& axis)
                   {
                       axis.minimum = minimum;
                       axis.maximum = maximum;
                   });
}

int PlatformSetJoystickDeadzone(int handle, int typeId, int32_t deadzone)
{
    if (deadzone < 0 || deadzone > FULL_TRAVEL)
    {
        return 0;
    }
    return ForAxes(handle, typeId, [&](AxisProperties& axis) { axis.deadzone = deadzone; });
}

int PlatformSetJoystickSaturation(int handle, int typeId, int32_t saturation)
{
    if (saturation < 0 || saturation > FULL_TRAVEL)
    {
        return 0;
    }
    return ForAxes(handle, typeId, [&](AxisProperties& axis) { axis.saturation = saturation; });
}

int PlatformReadJoystick(int handle, InputJoystickState* state)
{
    OpenJoystick* joystick = FindJoystick(handle);
    if (!joystick)
    {
        ClearJoystickState(state);
        return INPUT_READ_NO_DEVICE;
    }
    InputRawJoystick raw;
    // Controls the backend leaves unwritten then read as at rest.
    ClearRawJoystick(&raw);
    int result = RunningBackend->readDevice(joystick->device, &raw);
    if (result == INPUT_READ_NO_DEVICE)
    {
        ClearJoystickState(state);
        return result;
    }
    // The caller's state must stay untouched here, which is why it is not cleared before the read.
    if (result == INPUT_READ_FAILED)
    {
        return result;
    }
    ClearJoystickState(state);
    for (int i = 0; i < AxisWordCount(*joystick); ++i)
    {
        state->axes[i] = ScaleAxis(raw.axes[i], joystick->axes[i]);
    }
    for (int i = 0; i < PovCount(*joystick); ++i)
    {
        state->pov[i] = raw.pov[i];
    }
    for (int i = 0; i < ButtonCount(*joystick); ++i)
    {
        state->buttons[i] = raw.buttons[i] ? INPUT_DOWN : 0;
    }
    // Passed on unchanged so the caller can tell INPUT_READ_REFOCUSED from a plain success.
    return result;
}

int PlatformSetJoystickAutocentre(int handle, int on)
{
    OpenJoystick* joystick = FindJoystick(handle);
    return joystick ? RunningBackend->setAutocentre(joystick->device, on) : 0;
}

int PlatformCreateJoystickEffect(int handle, int kind, const InputEffectParams* params)
{
    OpenJoystick* joystick = FindJoystick(handle);
    return joystick ? RunningBackend->createEffect(joystick->device, kind, params) : -1;
}

int PlatformStartJoystickEffect(int handle, int effect, const InputEffectParams* params)
{
    OpenJoystick* joystick = FindJoystick(handle);
    // Refuses the -1 of a failed creation before it reaches the backend.
    if (!joystick || effect < 0)
    {
        return 0;
    }
    return RunningBackend->startEffect(joystick->device, effect, params);
}

void PlatformReleaseJoystickEffect(int handle, int effect)
{
    OpenJoystick* joystick = FindJoystick(handle);
    if (joystick && effect >= 0)
    {
        RunningBackend->releaseEffect(joystick->device, effect);
    }
}
