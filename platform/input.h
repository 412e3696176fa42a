// Keyboard, mouse and joysticks with force feedback, read as polled states. Two backends: SDL2,
// and a scripted one that plays recorded events frame by frame for tests. Keys are numbered with
// the classic scan-code numbering of the game's tables (Escape 1, cursor left 203 ...).
#pragma once
#include <cstdint>

constexpr int INPUT_KEY_COUNT = 256;
constexpr int INPUT_NAME_SIZE = 260;
constexpr int INPUT_JOYSTICK_AXIS_WORDS = 8; // six axes, then two sliders
constexpr int INPUT_JOYSTICK_POVS = 4;
constexpr int INPUT_JOYSTICK_BUTTONS = 32;
constexpr uint8_t INPUT_DOWN = 0x80;
constexpr uint32_t INPUT_POV_CENTRED = 0xFFFFFFFF;
constexpr uint32_t INPUT_EFFECT_INFINITE = 0xFFFFFFFF;

// Results of a device read.
enum InputReadResult
{
    INPUT_READ_NO_DEVICE = -1, // the device is gone; the state was set to rest
    INPUT_READ_FAILED = 0,     // not in the foreground; the state was left as it was
    INPUT_READ_OK = 1,
    INPUT_READ_REFOCUSED =
        2, // read, and the window came back to the foreground since the last read
};

// Three relative axes (x, y, wheel in 120ths of a notch) and four button bytes.
struct InputMouseState
{
    int32_t x;
    int32_t y;
    int32_t z;
    uint8_t buttons[4];
};
static_assert(sizeof(InputMouseState) == 16);

// Axes and sliders scaled to the device's range; points of view in hundredths of a degree
// clockwise from up (INPUT_POV_CENTRED at rest); INPUT_DOWN in a button byte while held.
struct InputJoystickState
{
    int32_t axes[INPUT_JOYSTICK_AXIS_WORDS];
    uint32_t pov[INPUT_JOYSTICK_POVS];
    uint8_t buttons[INPUT_JOYSTICK_BUTTONS];
};
static_assert(sizeof(InputJoystickState) == 80);

// The state of a joystick at rest: axes centred, points of view centred, nothing held.
void ClearJoystickState(InputJoystickState* state);

// Device capabilities; INPUT_CAPS_FORCE_FEEDBACK in flags when the device has effects.
constexpr uint32_t INPUT_CAPS_FORCE_FEEDBACK = 0x100;
struct InputJoystickCaps
{
    uint32_t flags;
    uint32_t axes;
    uint32_t buttons;
    uint32_t povs;
};

enum InputObjectKind
{
    INPUT_OBJECT_AXIS = 0,
    INPUT_OBJECT_BUTTON,
    INPUT_OBJECT_POV,
};

// One control of a joystick, in enumeration order: axes, buttons, points of view.
struct InputJoystickObject
{
    int32_t kind;
    uint32_t typeId;    // addresses the object in the range calls
    int32_t dataOffset; // byte offset of its value in InputJoystickState
    char name[INPUT_NAME_SIZE];
};

// Supported force-feedback effect kinds, one bit each.
enum EffectTypeBits : uint32_t
{
    EFFECT_TYPE_CONSTANT_FORCE = 0x1,
    EFFECT_TYPE_RAMP_FORCE = 0x2,
    EFFECT_TYPE_SQUARE = 0x4,
    EFFECT_TYPE_SINE = 0x8,
    EFFECT_TYPE_TRIANGLE = 0x10,
    EFFECT_TYPE_SAWTOOTH_UP = 0x20,
    EFFECT_TYPE_SAWTOOTH_DOWN = 0x40,
    EFFECT_TYPE_SPRING = 0x80,
    EFFECT_TYPE_DAMPER = 0x100,
    EFFECT_TYPE_INERTIA = 0x200,
    EFFECT_TYPE_FRICTION = 0x400,
    EFFECT_TYPE_CUSTOM_FORCE = 0x800,
};

// The effects the game creates.
enum InputEffectKind
{
    INPUT_EFFECT_CONSTANT_FORCE = 0,
    INPUT_EFFECT_TRIANGLE,
    INPUT_EFFECT_FRICTION,
};

// Effect parameters in units of 1/10000 of full strength, times in microseconds.
struct InputEffectParams
{
    int32_t direction[2];        // Cartesian x, y
    int32_t magnitude;           // constant force and periodic: 0..10000
    int32_t offset;              // periodic: -10000..10000
    uint32_t phase;              // periodic: hundredths of a degree
    uint32_t period;             // periodic: microseconds
    int32_t positiveCoefficient; // condition: -10000..10000
    int32_t negativeCoefficient;
    uint32_t positiveSaturation; // condition: 0..10000
    uint32_t negativeSaturation;
    int32_t deadBand;
    uint32_t duration; // microseconds, INPUT_EFFECT_INFINITE for ever; 0 stops the effect
};

// Starts the input devices of the current backend (SDL2 unless the scripted one was chosen).
// 1 on success.
int PlatformInputInit();
void PlatformInputShutdown();

// Reads the 256 key bytes (INPUT_DOWN while held).
int PlatformReadKeyboard(uint8_t keys[INPUT_KEY_COUNT]);
int PlatformReadMouse(InputMouseState* state);
int PlatformIsCapsLockOn();
// The character a key types unshifted on the keyboard layout, letters in upper case, Enter 13,
// Backspace 8, Tab 9, Escape 27; 0 for keys that type nothing (cursor keys, modifiers).
int PlatformKeyCodeCharacter(int keyCode);

// Attached joysticks; -1 when joysticks cannot be listed at all.
int PlatformJoystickDeviceCount();
// Opens the device at index; a handle, or -1 when it cannot be opened.
int PlatformOpenJoystick(int deviceIndex);
void PlatformCloseJoystick(int handle);
int PlatformGetJoystickCaps(int handle, InputJoystickCaps* caps);
const char* PlatformGetJoystickName(int handle);
int PlatformJoystickObjectCount(int handle);
int PlatformGetJoystickObject(int handle, int index, InputJoystickObject* object);
// Supported effects as EffectTypeBits.
uint32_t PlatformGetJoystickEffects(int handle);
// Axis properties; typeId -1 means every axis. Dead zone and saturation in 1/10000 of the
// travel (0..10000). 1 on success.
int PlatformSetJoystickRange(int handle, int typeId, int32_t minimum, int32_t maximum);
int PlatformSetJoystickDeadzone(int handle, int typeId, int32_t deadzone);
int PlatformSetJoystickSaturation(int handle, int typeId, int32_t saturation);
int PlatformReadJoystick(int handle, InputJoystickState* state);

// Force feedback. 0 from the auto-centre call means the device has no force feedback.
int PlatformSetJoystickAutocentre(int handle, int on);
// An effect id, or -1 when the device cannot make that effect.
int PlatformCreateJoystickEffect(int handle, int kind, const InputEffectParams* params);
// Changes the effect's parameters and starts it (a duration of 0 stops it). 1 on success.
int PlatformStartJoystickEffect(int handle, int effect, const InputEffectParams* params);
void PlatformReleaseJoystickEffect(int handle, int effect);

// The scripted backend.
struct ScriptedJoystick
{
    const char* productName;
    int axisCount;   // raw axes; the first eight have a place in the state
    int buttonCount; // the first 32 have a place in the state
    int povCount;
    uint32_t effects; // EffectTypeBits the device can make; 0 for a device without force feedback
    int failsOpen;    // the device cannot be opened
};

enum ScriptedInputEventType
{
    SCRIPTED_KEY_DOWN = 0, // index: key code
    SCRIPTED_KEY_UP,
    SCRIPTED_BUTTON_DOWN, // device, index: button
    SCRIPTED_BUTTON_UP,
    SCRIPTED_AXIS,       // device, index: axis, value: raw position -32768..32767
    SCRIPTED_POV,        // device, index: point of view, value: hundredths of a degree or -1
    SCRIPTED_MOUSE_MOVE, // index: 0 x, 1 y, 2 wheel; value: movement
    SCRIPTED_MOUSE_DOWN, // index: button
    SCRIPTED_MOUSE_UP,
    SCRIPTED_FOCUS_LOST,
    SCRIPTED_FOCUS_GAINED,
    SCRIPTED_DEVICE_REMOVED, // device
};

struct ScriptedInputEvent
{
    int32_t frame;
    int32_t type;
    int32_t device;
    int32_t index;
    int32_t value;
};

// One start of an effect, as the scripted backend saw it.
struct ScriptedEffectStart
{
    int32_t device;
    int32_t kind;
    InputEffectParams params;
};

// Chooses the scripted backend for the next PlatformInputInit, with the attached joysticks and
// the events to play. Caps Lock starts off and toggles when key 58 goes down. A negative
// joystickCount is a joystick subsystem that cannot start: the device count is -1.
void PlatformUseScriptedInput(const ScriptedJoystick* joysticks, int joystickCount,
                              const ScriptedInputEvent* events, int eventCount);
// Chooses SDL again (the backend a run starts with) for the next PlatformInputInit.
void PlatformUseSdlInput();
int PlatformIsScriptedInputSelected();
// Adds events to the script being played, their frames counted from the next frame (0), so a
// test can drive by what it sees.
void PlatformAppendScriptedInput(const ScriptedInputEvent* events, int eventCount);
// Moves to the next frame (the first call starts frame 0) and applies that frame's events.
void PlatformAdvanceScriptedInput();
int PlatformScriptedEffectStartCount();
const ScriptedEffectStart* PlatformScriptedEffectStart(int index);
// Effects of a scripted device not yet released.
int PlatformScriptedLiveEffectCount(int device);
