/*
 * Feeds scripted joysticks, key presses and focus changes to the input layer and checks what lands
 * in the joystick table and the input state. A test starts the input with its devices and events,
 * then calls RunInputFrame once per frame; the first number of an event is the frame it belongs
 * to. The input layer keeps its state in globals, so the table-driven tests release the input
 * after each row.
 */
#include "input/input_devices.h"

#include "input/key_bindings.h"
#include "scripted_input.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using InputDevices = ScriptedInputTest;

ScriptedJoystick Named(const char* name, int failsOpen = 0)
{
    return ScriptedJoystick{name, 2, 4, 0, 0, failsOpen};
}
} // namespace

// The limit of four counts recorded devices, not attached ones. In the last row A and D fail, so
// B, C, E and F fill entries 0 to 3 without a gap, and G is left out.
TEST_F(InputDevices, RecordsAtMostFourJoysticksAndSkipsOnesThatFail)
{
    struct Case
    {
        const char* name;
        std::vector<ScriptedJoystick> attached;
        std::vector<std::string> recorded;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"a fifth is not enumerated",
         {Named("A"), Named("B"), Named("C"), Named("D"), Named("E")},
         {"A", "B", "C", "D"}},
        {"a failed one leaves its entry to the next",
         {Named("A"), Named("B", 1), Named("C")},
         {"A", "C"}},
        {"failures do not count towards four",
         {Named("A", 1), Named("B"), Named("C"), Named("D", 1), Named("E"), Named("F"), Named("G")},
         {"B", "C", "E", "F"}},
    };
    for (const Case& c : cases)
    {
        StartScriptedInput(c.attached, {});
        ASSERT_EQ(JoystickCount, static_cast<int>(c.recorded.size())) << c.name;
        for (size_t i = 0; i < c.recorded.size(); ++i)
        {
            EXPECT_EQ(JoystickTable[i].ProductName, c.recorded[i]) << c.name;
            EXPECT_GE(JoystickTable[i].Device, 0) << c.name;
        }
        ReleaseInput();
    }
}

TEST_F(InputDevices, AJoystickSubsystemThatCannotStartLeavesTheKeyboard)
{
    const uint8_t savedQuit = QuitRequested;
    const int32_t savedJoystick = RegistrySettings.Joystick;
    QuitRequested = 0;
    RegistrySettings.Joystick = 0;
    const ScriptedInputEvent events[] = {KeyDown(0, 30), KeyUp(1, 30)};
    // No joystick list and a count of -1 make the joystick subsystem fail to start. InitInput is
    // called directly because its return value is part of the check.
    PlatformUseScriptedInput(nullptr, -1, events, 2);
    EXPECT_EQ(InitInput(), 1);
    EXPECT_EQ(QuitRequested, 0) << "joystick problems never stop the program";
    EXPECT_EQ(JoystickCount, 0);
    EXPECT_EQ(GetChosenJoystick(), nullptr);
    RunInputFrame();
    EXPECT_TRUE(KeyboardState[30]);
    RunInputFrame();
    RunInputFrame();
    ReleaseInput();
    QuitRequested = savedQuit;
    RegistrySettings.Joystick = savedJoystick;
}

TEST_F(InputDevices, RecordsTheFirstSixAxesAndSixteenButtons)
{
    // The wheel offers more than a record holds: eight axes are cut to six and twenty buttons to
    // sixteen, so the last button index is 15.
    StartScriptedInput({ScriptedJoystick{"Wheel", 8, 20, 1, 0, 0}}, {});
    ASSERT_EQ(JoystickCount, 1);
    const JoystickInfo& j = JoystickTable[0];
    EXPECT_EQ(j.AxisCount, 6);
    EXPECT_EQ(j.ButtonCount, 16);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(j.AxisOffset[i], i);
    }
    EXPECT_STREQ(j.AxisNames[0], "X Axis");
    EXPECT_STREQ(j.AxisNames[5], "Z Rotation");
    EXPECT_STREQ(j.ButtonNames[15], "Button 16");
}

TEST_F(InputDevices, NewlyPressedMeansDownNowAndNotBefore)
{
    RegistrySettings.Joystick = 0;
    StartScriptedInput({TestPad()}, {KeyDown(0, 30), KeyUp(2, 30), KeyDown(3, 30),
                                     ButtonDown(5, 0, 2), ButtonUp(6, 0, 2), ButtonDown(7, 0, 2)});
    const int keyNew[] = {1, 0, 0, 1, 0, 0, 0, 0};
    // The key stays down from frame 3 on, yet button 2 still makes frames 5 and 7 new: a held
    // input does not hide a press of another one.
    const int anyNew[] = {1, 0, 0, 1, 0, 1, 0, 1};
    for (int frame = 0; frame < 8; ++frame)
    {
        RunInputFrame();
        EXPECT_EQ(KeyboardState[30] && !PreviousKeyboardState[30], keyNew[frame] != 0) << frame;
        EXPECT_EQ(IsAnyInputNewlyPressed(), anyNew[frame]) << frame;
    }
}

TEST_F(InputDevices, NothingIsNewlyPressedWhenTheWindowComesBack)
{
    RegistrySettings.Joystick = 0;
    StartScriptedInput({TestPad()}, {FocusLost(1), KeyDown(2, 30), ButtonDown(2, 0, 1),
                                     FocusGained(3), KeyUp(5, 30), KeyDown(6, 30)});
    // The key and the button go down in frame 2 while the focus is away, and its return in frame 3
    // must not report them. Only the release in 5 and the press in 6 give a new press.
    const int newlyPressed[] = {0, 0, 0, 0, 0, 0, 1};
    for (int frame = 0; frame < 7; ++frame)
    {
        RunInputFrame();
        EXPECT_EQ(IsAnyInputNewlyPressed(), newlyPressed[frame]) << frame;
    }
    EXPECT_TRUE(KeyboardState[30]);
    EXPECT_TRUE(JoystickState.buttons[1] & INPUT_DOWN);
}

TEST_F(InputDevices, AChosenJoystickWithoutDeviceReadsAsReleased)
{
    struct Case
    {
        const char* name;
        int32_t joystick;
        int removeDevice;
    };
    const Case cases[] = {
        {"the keyboard", -1, 0},
        {"an index past the table", 3, 0},
        {"a device that was unplugged", 0, 1},
    };
    for (const Case& c : cases)
    {
        // The first frame is read with the pad chosen, so a button and an axis are already held
        // when the row takes effect. The zeros below therefore mean released input, not input that
        // never arrived.
        RegistrySettings.Joystick = 0;
        std::vector<ScriptedInputEvent> events = {ButtonDown(0, 0, 0), ButtonDown(0, 1, 0),
                                                  AxisMove(0, 0, 0, -32768)};
        if (c.removeDevice)
        {
            events.push_back({1, SCRIPTED_DEVICE_REMOVED, 0, 0, 0});
        }
        StartScriptedInput({TestPad(), Named("Broken", 1)}, events);
        RunInputFrame();
        RegistrySettings.Joystick = c.joystick;
        RunInputFrame();
        KeyBinding button = MakeKeyBinding(BINDING_BUTTON, 0);
        EXPECT_EQ(IsBindingPressed(&button), 0) << c.name;
        EXPECT_EQ(GetJoystickAxisValue(GetChosenJoystick(), &JoystickState, 0), 0) << c.name;
        ReleaseInput();
    }
}

TEST_F(InputDevices, AxisRangeChangesOneAxisOfTheChosenJoystick)
{
    RegistrySettings.Joystick = 0;
    StartScriptedInput({TestPad()}, {AxisMove(0, 0, 0, 16384), AxisMove(0, 0, 1, 16384)});
    // Both axes get the same raw 16384; axis 1 keeps its default range and reads 59.
    SetJoystickAxisRange(0, 6000, 10000);
    SetJoystickAxisRange(7, 0, 0); // no such axis: ignored
    RunInputFrame();
    EXPECT_EQ(JoystickState.axes[0], 0);
    EXPECT_EQ(JoystickState.axes[1], 59);
}
