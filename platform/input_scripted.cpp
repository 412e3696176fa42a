// The scripted input backend: devices and events given by a test, played one frame at a time.
#include "platform/input_backend.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Replays frame-stamped input events into one shared state, Script, and answers the input
// backend's calls from that state instead of from hardware. PlatformUseScriptedInput resets the
// state and selects this backend; PlatformAdvanceScriptedInput then moves one frame on and applies
// the events stamped with that frame. The read functions report only what has been applied so far,
// so a test advances first and reads afterwards. Created and started effects are recorded in the
// same state, where the functions at the end let a test inspect them.
constexpr int CAPS_LOCK_KEY = 58;

// An effect's id is its index in the device's list, so a released effect stays in place with live
// at 0 and the other ids do not shift.
struct ScriptedEffect
{
    int kind;
    int live;
};

struct ScriptedDevice
{
    ScriptedJoystick description;
    std::string name;
    int removed;
    InputRawJoystick raw;
    std::vector<ScriptedEffect> effects;
};

struct ScriptState
{
    std::vector<ScriptedDevice> devices;
    std::vector<ScriptedInputEvent> events;
    std::vector<ScriptedEffectStart> starts;
    // Starts at -1 so that the first advance lands on frame 0.
    int frame = -1;
    uint8_t keys[INPUT_KEY_COUNT] = {};
    int capsLock = 0;
    int focused = 1;
    int joysticksFail = 0;
    // Set when focus returns and cleared by the next successful keyboard read, so a regained focus
    // is reported once.
    int refocused = 0;
    // Movement adds up here until a mouse read takes it; the three entries become x, y and z.
    int32_t mouseMove[3] = {};
    uint8_t mouseButtons[4] = {};
};

ScriptState Script;

// Gives null for an index out of range. The pointer holds until the next PlatformUseScriptedInput
// rebuilds the device list.
ScriptedDevice* FindDevice(int device)
{
    if (device < 0 || device >= static_cast<int>(Script.devices.size()))
    {
        return nullptr;
    }
    return &Script.devices[device];
}

// Other kinds give 0, which matches no bit in a device's effects, so ScriptedCreateEffect refuses
// them.
uint32_t EffectBit(int kind)
{
    switch (kind)
    {
    case INPUT_EFFECT_CONSTANT_FORCE:
        return EFFECT_TYPE_CONSTANT_FORCE;
    case INPUT_EFFECT_TRIANGLE:
        return EFFECT_TYPE_TRIANGLE;
    case INPUT_EFFECT_FRICTION:
        return EFFECT_TYPE_FRICTION;
    default:
        return 0;
    }
}

void ApplyDeviceEvent(const ScriptedInputEvent& e)
{
    ScriptedDevice* device = FindDevice(e.device);
    if (!device)
    {
        return;
    }
    InputRawJoystick& raw = device->raw;
    switch (e.type)
    {
    case SCRIPTED_BUTTON_DOWN:
    case SCRIPTED_BUTTON_UP:
        if (e.index >= 0 && e.index < INPUT_JOYSTICK_BUTTONS)
        {
            raw.buttons[e.index] = e.type == SCRIPTED_BUTTON_DOWN ? INPUT_DOWN : 0;
        }
        break;
    case SCRIPTED_AXIS:
        if (e.index >= 0 && e.index < INPUT_JOYSTICK_AXIS_WORDS)
        {
            raw.axes[e.index] = e.value;
        }
        break;
    case SCRIPTED_POV:
        if (e.index >= 0 && e.index < INPUT_JOYSTICK_POVS)
        {
            // A script writes any negative value for a centred hat.
            raw.pov[e.index] = e.value < 0 ? INPUT_POV_CENTRED : static_cast<uint32_t>(e.value);
        }
        break;
    case SCRIPTED_DEVICE_REMOVED:
        device->removed = 1;
        break;
    default:
        break;
    }
}

void ApplyEvent(const ScriptedInputEvent& e)
{
    switch (e.type)
    {
    case SCRIPTED_KEY_DOWN:
        if (e.index >= 0 && e.index < INPUT_KEY_COUNT)
        {
            // The lock flips only when the key goes from up to down. Down, down, up, down flips it
            // twice, because the second down finds the key already held.
            if (e.index == CAPS_LOCK_KEY && !Script.keys[e.index])
            {
                Script.capsLock = !Script.capsLock;
            }
            Script.keys[e.index] = INPUT_DOWN;
        }
        break;
    case SCRIPTED_KEY_UP:
        if (e.index >= 0 && e.index < INPUT_KEY_COUNT)
        {
            Script.keys[e.index] = 0;
        }
        break;
    case SCRIPTED_MOUSE_MOVE:
        if (e.index >= 0 && e.index < 3)
        {
            // Several moves on one axis before a read are summed: 5 and then -2 read as 3.
            Script.mouseMove[e.index] += e.value;
        }
        break;
    case SCRIPTED_MOUSE_DOWN:
    case SCRIPTED_MOUSE_UP:
        if (e.index >= 0 && e.index < 4)
        {
            Script.mouseButtons[e.index] = e.type == SCRIPTED_MOUSE_DOWN ? INPUT_DOWN : 0;
        }
        break;
    case SCRIPTED_FOCUS_LOST:
        Script.focused = 0;
        break;
    case SCRIPTED_FOCUS_GAINED:
        // A focus gain without an earlier loss changes nothing, so it does not cause a refocus
        // report.
        if (!Script.focused)
        {
            Script.focused = 1;
            Script.refocused = 1;
        }
        break;
    default:
        ApplyDeviceEvent(e);
        break;
    }
}

int ScriptedInit()
{
    return 1;
}

void ScriptedShutdown() {}

int ScriptedReadKeyboard(uint8_t keys[INPUT_KEY_COUNT])
{
    if (!Script.focused)
    {
        return INPUT_READ_FAILED;
    }
    memcpy(keys, Script.keys, INPUT_KEY_COUNT);
    if (Script.refocused)
    {
        Script.refocused = 0;
        return INPUT_READ_REFOCUSED;
    }
    return INPUT_READ_OK;
}

int ScriptedReadMouse(InputMouseState* state)
{
    int32_t move[3];
    memcpy(move, Script.mouseMove, sizeof(move));
    // The movement is taken before the focus check, so a read without focus discards it and it
    // cannot show up as a jump once focus returns.
    memset(Script.mouseMove, 0, sizeof(Script.mouseMove));
    if (!Script.focused)
    {
        return INPUT_READ_FAILED;
    }
    state->x = move[0];
    state->y = move[1];
    state->z = move[2];
    memcpy(state->buttons, Script.mouseButtons, sizeof(state->buttons));
    return INPUT_READ_OK;
}

int ScriptedIsCapsLockOn()
{
    return Script.capsLock;
}

int ScriptedKeyCodeCharacter(int)
{
    return -1;
}

int ScriptedDeviceCount()
{
    if (Script.joysticksFail)
    {
        return -1;
    }
    return static_cast<int>(Script.devices.size());
}

// The handle returned is the device index itself, so the other device calls look up the same
// entry. A device removed by an event can no longer be opened.
int ScriptedOpenDevice(int deviceIndex, InputDeviceInfo* info)
{
    ScriptedDevice* device = FindDevice(deviceIndex);
    if (!device || device->description.failsOpen || device->removed)
    {
        return -1;
    }
    snprintf(info->name, sizeof(info->name), "%s", device->name.c_str());
    info->axisCount = device->description.axisCount;
    info->buttonCount = device->description.buttonCount;
    info->povCount = device->description.povCount;
    info->effects = device->description.effects;
    return deviceIndex;
}

void ScriptedCloseDevice(int) {}

int ScriptedReadDevice(int deviceIndex, InputRawJoystick* raw)
{
    ScriptedDevice* device = FindDevice(deviceIndex);
    // Removal is checked before focus, so a lost device is reported even while the window is in
    // the background.
    if (!device || device->removed)
    {
        return INPUT_READ_NO_DEVICE;
    }
    if (!Script.focused)
    {
        return INPUT_READ_FAILED;
    }
    *raw = device->raw;
    return INPUT_READ_OK;
}

// Succeeds for a device that has at least one effect bit; the requested setting is not recorded.
int ScriptedSetAutocentre(int deviceIndex, int)
{
    ScriptedDevice* device = FindDevice(deviceIndex);
    return device && device->description.effects != 0;
}

int ScriptedCreateEffect(int deviceIndex, int kind, const InputEffectParams*)
{
    ScriptedDevice* device = FindDevice(deviceIndex);
    if (!device || !(device->description.effects & EffectBit(kind)))
    {
        return -1;
    }
    device->effects.push_back(ScriptedEffect{kind, 1});
    return static_cast<int>(device->effects.size()) - 1;
}

int ScriptedStartEffect(int deviceIndex, int effect, const InputEffectParams* params)
{
    ScriptedDevice* device = FindDevice(deviceIndex);
    if (!device || effect < 0 || effect >= static_cast<int>(device->effects.size()) ||
        !device->effects[effect].live)
    {
        return 0;
    }
    // The parameters are copied as they are at this moment, so each start keeps its own values
    // even if the caller reuses the struct.
    Script.starts.push_back(
        ScriptedEffectStart{deviceIndex, device->effects[effect].kind, *params});
    return 1;
}

void ScriptedReleaseEffect(int deviceIndex, int effect)
{
    ScriptedDevice* device = FindDevice(deviceIndex);
    if (device && effect >= 0 && effect < static_cast<int>(device->effects.size()))
    {
        device->effects[effect].live = 0;
    }
}
} // namespace

const InputBackend ScriptedInputBackend = {
    ScriptedInit,         ScriptedShutdown,         ScriptedReadKeyboard,  ScriptedReadMouse,
    ScriptedIsCapsLockOn, ScriptedKeyCodeCharacter, ScriptedDeviceCount,   ScriptedOpenDevice,
    ScriptedCloseDevice,  ScriptedReadDevice,       ScriptedSetAutocentre, ScriptedCreateEffect,
    ScriptedStartEffect,  ScriptedReleaseEffect,
};

void PlatformUseScriptedInput(const ScriptedJoystick* joysticks, int joystickCount,
                              const ScriptedInputEvent* events, int eventCount)
{
    // Everything from an earlier script goes here, including recorded starts and the frame number,
    // so events must be appended after this call.
    Script = ScriptState{};
    // A negative count makes ScriptedDeviceCount report failure, which differs from a count of 0,
    // meaning no joysticks. The loop below then adds no devices.
    Script.joysticksFail = joystickCount < 0;
    for (int i = 0; i < joystickCount; ++i)
    {
        ScriptedDevice device{};
        device.description = joysticks[i];
        device.name = joysticks[i].productName ? joysticks[i].productName : "";
        ClearRawJoystick(&device.raw);
        Script.devices.push_back(device);
    }
    Script.events.assign(events, events + (eventCount > 0 ? eventCount : 0));
    SelectInputBackend(&ScriptedInputBackend);
}

void PlatformUseSdlInput()
{
    SelectInputBackend(&SdlInputBackend);
}

void PlatformAppendScriptedInput(const ScriptedInputEvent* events, int eventCount)
{
    for (int i = 0; i < eventCount; ++i)
    {
        ScriptedInputEvent e = events[i];
        // Appended frames count from the next advance. With frame 4 already played, an event
        // stamped 0 becomes 5; before the first advance the offset is 0.
        e.frame += Script.frame + 1;
        Script.events.push_back(e);
    }
}

void PlatformAdvanceScriptedInput()
{
    ++Script.frame;
    // The whole list is scanned every frame, so events need not be sorted by frame. Those sharing
    // a frame apply in list order.
    for (const ScriptedInputEvent& e : Script.events)
    {
        if (e.frame == Script.frame)
        {
            ApplyEvent(e);
        }
    }
}

int PlatformScriptedEffectStartCount()
{
    return static_cast<int>(Script.starts.size());
}

// Starts are kept in the order they happened. The pointer may dangle after another start is
// recorded, as the list can move when it grows.
const ScriptedEffectStart* PlatformScriptedEffectStart(int index)
{
    if (index < 0 || index >= static_cast<int>(Script.starts.size()))
    {
        return nullptr;
    }
    return &Script.starts[index];
}

int PlatformScriptedLiveEffectCount(int device)
{
    ScriptedDevice* d = FindDevice(device);
    int count = 0;
    if (d)
    {
        for (const ScriptedEffect& e : d->effects)
        {
            // live is 1 or 0, so the sum counts effects created and not yet released, whether or
            // not they were started.
            count += e.live;
        }
    }
    return count;
}
