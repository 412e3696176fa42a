// Starts the game's input on the scripted backend and plays it frame by frame.
#pragma once
#include <vector>

#include "input/input_devices.h"
#include "input/key_bindings.h"
#include "platform/input.h"
#include "shell/settings.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

inline void StartScriptedInput(const std::vector<ScriptedJoystick>& joysticks,
                               const std::vector<ScriptedInputEvent>& events)
{
    PlatformUseScriptedInput(joysticks.data(), static_cast<int>(joysticks.size()), events.data(),
                             static_cast<int>(events.size()));
    InitInput();
}

// The keys, mouse and joystick state as the last frame read them, put back when saved restores.
inline void KeepInputState(SavedGlobals* saved)
{
    saved->Keep(KeyboardState);
    saved->Keep(PreviousKeyboardState);
    saved->Keep(MouseState);
    saved->Keep(JoystickState);
    saved->Keep(PreviousJoystickState);
}

// Tests on the scripted backend: input is released and SDL chosen again when they end, and the
// settings, bindings and input state they set are put back, so a later test reads the real
// keyboard from a clean start.
class ScriptedInputTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    ScriptedInputTest()
    {
        saved.Keep(RegistrySettings);
        saved.Keep(KeyBindings);
        saved.Keep(CurrentGame);
        KeepInputState(&saved);
        saved.Then(
            []
            {
                ReleaseInput();
                PlatformUseSdlInput();
            });
    }
};

// One frame as the race frame reads it.
inline void RunInputFrame()
{
    PlatformAdvanceScriptedInput();
    ReadMouse();
    ReadKeyboard();
    ReadJoystick();
}

inline ScriptedInputEvent KeyDown(int frame, int key)
{
    return ScriptedInputEvent{frame, SCRIPTED_KEY_DOWN, 0, key, 0};
}

inline ScriptedInputEvent KeyUp(int frame, int key)
{
    return ScriptedInputEvent{frame, SCRIPTED_KEY_UP, 0, key, 0};
}

inline ScriptedInputEvent ButtonDown(int frame, int device, int button)
{
    return ScriptedInputEvent{frame, SCRIPTED_BUTTON_DOWN, device, button, 0};
}

inline ScriptedInputEvent ButtonUp(int frame, int device, int button)
{
    return ScriptedInputEvent{frame, SCRIPTED_BUTTON_UP, device, button, 0};
}

inline ScriptedInputEvent AxisMove(int frame, int device, int axis, int raw)
{
    return ScriptedInputEvent{frame, SCRIPTED_AXIS, device, axis, raw};
}

inline ScriptedInputEvent FocusLost(int frame)
{
    return ScriptedInputEvent{frame, SCRIPTED_FOCUS_LOST, 0, 0, 0};
}

inline ScriptedInputEvent FocusGained(int frame)
{
    return ScriptedInputEvent{frame, SCRIPTED_FOCUS_GAINED, 0, 0, 0};
}

// A pad with two axes, eight buttons and force feedback.
inline ScriptedJoystick TestPad(const char* name = "Test Pad")
{
    return ScriptedJoystick{
        name, 2, 8, 1, EFFECT_TYPE_CONSTANT_FORCE | EFFECT_TYPE_TRIANGLE | EFFECT_TYPE_FRICTION, 0};
}
