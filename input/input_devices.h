// Keyboard, mouse and joysticks: the polled states of this frame and the one before, and the
// joysticks found at start-up.
#pragma once
#include <cstdint>

#include "platform/input.h"

constexpr int MAX_JOYSTICKS = 4;
constexpr int JOYSTICK_MAX_AXES = 6;
constexpr int JOYSTICK_MAX_BUTTONS = 16;

struct JoystickInfo
{
    int32_t Device; // platform joystick handle; -1 when its set-up failed
    int32_t AxisCount;
    int32_t ButtonCount;
    int32_t IgnoreAxis[JOYSTICK_MAX_AXES]; // 1: deflected when binding capture started
    uint32_t AxisType[JOYSTICK_MAX_AXES];  // addresses the axis in the range calls
    int32_t AxisOffset[JOYSTICK_MAX_AXES]; // place in JoystickState, in 32-bit words
    char AxisNames[JOYSTICK_MAX_AXES][INPUT_NAME_SIZE];
    char ButtonNames[JOYSTICK_MAX_BUTTONS][INPUT_NAME_SIZE];
    char ProductName[INPUT_NAME_SIZE];
    InputJoystickCaps Capabilities;
    uint32_t EffectMask;    // EffectTypeBits
    int32_t TriangleEffect; // effect ids, -1 none
    int32_t ConstantForceEffect;
    int32_t SpareEffect;
    int32_t FrictionEffect;
    float VibrationTimer;
};

extern uint8_t KeyboardState[INPUT_KEY_COUNT];
extern uint8_t PreviousKeyboardState[INPUT_KEY_COUNT];
extern InputMouseState MouseState;
// The chosen joystick only.
extern InputJoystickState JoystickState;
extern InputJoystickState PreviousJoystickState;
extern JoystickInfo JoystickTable[MAX_JOYSTICKS];
extern int32_t JoystickCount;

// Starts the devices and records the attached joysticks. 1 on success; a failure has shown its
// message and set QuitRequested. Joysticks that cannot be enumerated only show theirs: the game
// goes on with the keyboard.
int InitInput();
void ReleaseInput();

// Once per frame each: the previous state becomes the one read last, then the device is read.
// A key or button held when the window comes back to the foreground is not newly pressed.
void ReadKeyboard();
void ReadMouse();
void ReadJoystick();

// The joystick the Joystick setting chooses; none for the keyboard, for a value that names no
// recorded joystick, and for one whose set-up failed.
JoystickInfo* GetChosenJoystick();
// The value of one recorded axis in a joystick state; 0 for an axis the joystick lacks.
int32_t GetJoystickAxisValue(const JoystickInfo* joystick, const InputJoystickState* state,
                             int axis);

// Dead zone and saturation (1/10000 of the travel) of one axis of the chosen joystick.
void SetJoystickAxisRange(int axis, int deadzone, int saturation);
