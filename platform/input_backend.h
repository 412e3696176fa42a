// Platform-internal: what an input backend supplies. The shared layer in input.cpp keeps the
// open joysticks, their axis properties, the scaling of raw axes and the object names.
#pragma once
#include "platform/input.h"

// A joystick's raw state: axes -32768..32767, point-of-view angles, button bytes.
struct InputRawJoystick
{
    int32_t axes[INPUT_JOYSTICK_AXIS_WORDS];
    uint32_t pov[INPUT_JOYSTICK_POVS];
    uint8_t buttons[INPUT_JOYSTICK_BUTTONS];
};

// Axes centred, points of view centred, nothing held.
void ClearRawJoystick(InputRawJoystick* raw);

// What opening a device reports.
struct InputDeviceInfo
{
    char name[INPUT_NAME_SIZE];
    int axisCount;
    int buttonCount;
    int povCount;
    uint32_t effects;
};

struct InputBackend
{
    int (*init)();
    void (*shutdown)();
    int (*readKeyboard)(uint8_t keys[INPUT_KEY_COUNT]);
    int (*readMouse)(InputMouseState* state);
    int (*isCapsLockOn)();
    // -1 when the backend knows no layout: the shared layer then uses a US layout.
    int (*keyCodeCharacter)(int keyCode);
    int (*deviceCount)();
    // A backend device id, or -1.
    int (*openDevice)(int deviceIndex, InputDeviceInfo* info);
    void (*closeDevice)(int device);
    int (*readDevice)(int device, InputRawJoystick* raw);
    int (*setAutocentre)(int device, int on);
    int (*createEffect)(int device, int kind, const InputEffectParams* params);
    int (*startEffect)(int device, int effect, const InputEffectParams* params);
    void (*releaseEffect)(int device, int effect);
};

extern const InputBackend SdlInputBackend;
extern const InputBackend ScriptedInputBackend;

// The backend the next PlatformInputInit starts.
void SelectInputBackend(const InputBackend* backend);
