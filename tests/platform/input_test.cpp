/*
 * Drives the input layer with scripted events in place of real devices and checks what a game
 * would read from it. A typical test hands over events stamped with a step number, starts the
 * input, then calls PlatformAdvanceScriptedInput once for each step before it reads the keyboard,
 * mouse or joystick. The chosen backend is state that outlives a test, so the fixture puts it back
 * afterwards.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{
// The scripted backend is shut down and SDL chosen again for the tests that follow.
struct PlatformInput : ::testing::Test
{
    // Runs even when an ASSERT has ended the test early, so the cleanup does not depend on the
    // test bodies. Shutdown comes first, while the scripted backend is still the chosen one.
    void TearDown() override
    {
        PlatformInputShutdown();
        PlatformUseSdlInput();
    }
};

// Starts the input with a single scripted joystick and returns the handle from opening device 0.
// The check is an EXPECT because an ASSERT cannot stand in a function that returns a value, so a
// failed start is recorded and the test goes on.
int OpenScriptedDevice(const ScriptedJoystick& joystick, const ScriptedInputEvent* events,
                       int eventCount)
{
    PlatformUseScriptedInput(&joystick, 1, events, eventCount);
    EXPECT_EQ(PlatformInputInit(), 1);
    return PlatformOpenJoystick(0);
}
} // namespace

// Raw positions against the ranges the game sets: -127..127, dead zone 15 %, saturation 90 %.
TEST_F(PlatformInput, ScalesRawAxesWithDeadzoneAndSaturation)
{
    struct Case
    {
        int raw;
        int expected;
    };
    // Of a full scale of 32767 the dead zone ends at 4915.05 and saturation starts at 29490.3.
    // Between them the position is stretched over 0 to 127 and cut toward zero: 16384 gives (16384
    // - 4915) * 127 / (29490 - 4915) = 59.27, so 59. Raw values past the scale, such as 100000,
    // stop at the end of the range.
    const Case cases[] = {
        {0, 0},       {4915, 0},    {4916, 0},      {16384, 59},    {-16384, -59}, {29490, 126},
        {29491, 127}, {32767, 127}, {-32768, -127}, {-29492, -127}, {100000, 127}, {-100000, -127},
    };
    std::vector<ScriptedInputEvent> events;
    for (const Case& c : cases)
    {
        // The step of an event is its place in the list, so each advance delivers one raw value
        // and the reading loop below stays level with the cases.
        events.push_back({static_cast<int>(events.size()), SCRIPTED_AXIS, 0, 0, c.raw});
    }
    ScriptedJoystick pad{"Pad", 1, 0, 0, 0, 0};
    int handle = OpenScriptedDevice(pad, events.data(), static_cast<int>(events.size()));
    ASSERT_GE(handle, 0);
    ASSERT_EQ(PlatformSetJoystickRange(handle, -1, -127, 127), 1);
    ASSERT_EQ(PlatformSetJoystickDeadzone(handle, -1, 1500), 1);
    ASSERT_EQ(PlatformSetJoystickSaturation(handle, -1, 9000), 1);
    for (const Case& c : cases)
    {
        PlatformAdvanceScriptedInput();
        InputJoystickState state;
        ASSERT_EQ(PlatformReadJoystick(handle, &state), INPUT_READ_OK);
        EXPECT_EQ(state.axes[0], c.expected) << "raw " << c.raw;
    }
}

TEST_F(PlatformInput, AxisPropertiesAddressOneAxisByItsTypeId)
{
    ScriptedJoystick pad{"Pad", 2, 0, 0, 0, 0};
    const ScriptedInputEvent events[] = {{0, SCRIPTED_AXIS, 0, 0, 8000},
                                         {0, SCRIPTED_AXIS, 0, 1, 8000}};
    int handle = OpenScriptedDevice(pad, events, 2);
    ASSERT_GE(handle, 0);
    PlatformSetJoystickRange(handle, -1, -127, 127);
    InputJoystickObject second;
    ASSERT_EQ(PlatformGetJoystickObject(handle, 1, &second), 1);
    // 5000 is 50 %, a dead zone that ends near 16383 and so swallows the raw 8000. The first axis
    // keeps its full travel: 8000 * 127 / 32767 = 31.006, cut to 31.
    ASSERT_EQ(PlatformSetJoystickDeadzone(handle, static_cast<int>(second.typeId), 5000), 1);
    PlatformAdvanceScriptedInput();
    InputJoystickState state;
    PlatformReadJoystick(handle, &state);
    EXPECT_EQ(state.axes[0], 31); // 8000 of 32767, no dead zone
    EXPECT_EQ(state.axes[1], 0);  // inside the dead zone of the second axis only

    // Dead zone and saturation are hundredths of a percent, so 10001 and -1 fall outside 0 to
    // 10000. A range with equal ends has nothing to scale onto. All three are refused with 0.
    EXPECT_EQ(PlatformSetJoystickDeadzone(handle, -1, 10001), 0);
    EXPECT_EQ(PlatformSetJoystickSaturation(handle, -1, -1), 0);
    EXPECT_EQ(PlatformSetJoystickRange(handle, -1, 5, 5), 0);
    InputJoystickObject button;
    ScriptedJoystick withButton{"Pad", 1, 1, 0, 0, 0};
    handle = OpenScriptedDevice(withButton, nullptr, 0);
    ASSERT_EQ(PlatformGetJoystickObject(handle, 1, &button), 1);
    EXPECT_EQ(PlatformSetJoystickDeadzone(handle, static_cast<int>(button.typeId), 100), 0);
}

TEST_F(PlatformInput, ListsAxesButtonsAndPointsOfViewWithTheirPlaces)
{
    ScriptedJoystick pad{"Wheel", 9, 40, 1, 0, 0};
    int handle = OpenScriptedDevice(pad, nullptr, 0);
    ASSERT_GE(handle, 0);
    EXPECT_STREQ(PlatformGetJoystickName(handle), "Wheel");
    // Only the axes, buttons and points of view with a place in the state are listed.
    ASSERT_EQ(PlatformJoystickObjectCount(handle), 8 + 32 + 1);
    InputJoystickObject o;
    ASSERT_EQ(PlatformGetJoystickObject(handle, 0, &o), 1);
    EXPECT_EQ(o.kind, INPUT_OBJECT_AXIS);
    EXPECT_EQ(o.dataOffset, 0);
    EXPECT_STREQ(o.name, "X Axis");
    ASSERT_EQ(PlatformGetJoystickObject(handle, 7, &o), 1);
    // Axis values lie four bytes apart from the start of the state, so the eighth is at 7 * 4 =
    // 28.
    EXPECT_EQ(o.dataOffset, 28);
    ASSERT_EQ(PlatformGetJoystickObject(handle, 8, &o), 1);
    EXPECT_EQ(o.kind, INPUT_OBJECT_BUTTON);
    EXPECT_EQ(o.dataOffset, static_cast<int>(offsetof(InputJoystickState, buttons)));
    EXPECT_STREQ(o.name, "Button 1");
    // Objects are numbered axes first, then buttons, then points of view: 0 to 7, 8 to 39, and 40.
    // Index 41 is therefore one past the end.
    ASSERT_EQ(PlatformGetJoystickObject(handle, 40, &o), 1);
    EXPECT_EQ(o.kind, INPUT_OBJECT_POV);
    EXPECT_EQ(PlatformGetJoystickObject(handle, 41, &o), 0);

    InputJoystickCaps caps;
    ASSERT_EQ(PlatformGetJoystickCaps(handle, &caps), 1);
    EXPECT_EQ(caps.axes, 8u);
    EXPECT_EQ(caps.buttons, 32u);
    EXPECT_EQ(caps.flags & INPUT_CAPS_FORCE_FEEDBACK, 0u);
}

TEST_F(PlatformInput, ReadsFailInTheBackgroundAndReportTheReturn)
{
    ScriptedJoystick pad{"Pad", 1, 2, 1, 0, 0};
    const ScriptedInputEvent events[] = {
        {0, SCRIPTED_KEY_DOWN, 0, 30, 0},    {0, SCRIPTED_BUTTON_DOWN, 0, 1, 0},
        {1, SCRIPTED_FOCUS_LOST, 0, 0, 0},   {1, SCRIPTED_KEY_UP, 0, 30, 0},
        {2, SCRIPTED_FOCUS_GAINED, 0, 0, 0}, {3, SCRIPTED_DEVICE_REMOVED, 0, 0, 0},
    };
    int handle = OpenScriptedDevice(pad, events, 6);
    uint8_t keys[INPUT_KEY_COUNT] = {};
    InputJoystickState state;

    PlatformAdvanceScriptedInput();
    EXPECT_EQ(PlatformReadKeyboard(keys), INPUT_READ_OK);
    EXPECT_EQ(keys[30], INPUT_DOWN);
    EXPECT_EQ(PlatformReadJoystick(handle, &state), INPUT_READ_OK);
    EXPECT_EQ(state.buttons[1], INPUT_DOWN);
    EXPECT_EQ(state.pov[0], INPUT_POV_CENTRED);

    PlatformAdvanceScriptedInput();
    EXPECT_EQ(PlatformReadKeyboard(keys), INPUT_READ_FAILED);
    EXPECT_EQ(keys[30], INPUT_DOWN) << "a failed read leaves the state";
    EXPECT_EQ(PlatformReadJoystick(handle, &state), INPUT_READ_FAILED);
    EXPECT_EQ(state.buttons[1], INPUT_DOWN);

    PlatformAdvanceScriptedInput();
    // The return of the focus is reported by one read, which also clears the keys; the read after
    // it is an ordinary OK.
    EXPECT_EQ(PlatformReadKeyboard(keys), INPUT_READ_REFOCUSED);
    EXPECT_EQ(keys[30], 0);
    EXPECT_EQ(PlatformReadKeyboard(keys), INPUT_READ_OK);

    PlatformAdvanceScriptedInput();
    EXPECT_EQ(PlatformReadJoystick(handle, &state), INPUT_READ_NO_DEVICE);
    // The state still held button 1 as down from the earlier reads, so the 0 must have been
    // written by this one, unlike a read that fails for lack of focus.
    EXPECT_EQ(state.buttons[1], 0) << "a device that is gone reads as released";
}

TEST_F(PlatformInput, CapsLockTogglesOnEachPress)
{
    const ScriptedInputEvent events[] = {
        {0, SCRIPTED_KEY_DOWN, 0, 58, 0},
        {1, SCRIPTED_KEY_DOWN, 0, 58, 0},
        {2, SCRIPTED_KEY_UP, 0, 58, 0},
        {3, SCRIPTED_KEY_DOWN, 0, 58, 0},
    };
    PlatformUseScriptedInput(nullptr, 0, events, 4);
    PlatformInputInit();
    // The second press comes with no release before it, as when a held key repeats, and must not
    // switch the lock back. The release changes nothing either; the next real press turns it off.
    const int expected[] = {1, 1, 1, 0};
    for (int on : expected)
    {
        PlatformAdvanceScriptedInput();
        EXPECT_EQ(PlatformIsCapsLockOn(), on);
    }
}

TEST_F(PlatformInput, MouseMovementIsRelativeToTheLastRead)
{
    const ScriptedInputEvent events[] = {
        {0, SCRIPTED_MOUSE_MOVE, 0, 0, 5},
        {0, SCRIPTED_MOUSE_MOVE, 0, 0, 3},
        {0, SCRIPTED_MOUSE_MOVE, 0, 2, 120},
        {0, SCRIPTED_MOUSE_DOWN, 0, 1, 0},
    };
    PlatformUseScriptedInput(nullptr, 0, events, 4);
    PlatformInputInit();
    InputMouseState mouse{};
    PlatformAdvanceScriptedInput();
    ASSERT_EQ(PlatformReadMouse(&mouse), INPUT_READ_OK);
    // The moves of 5 and 3 in one step add up to 8. Reading uses the movement up, so the next read
    // gives 0, while a button stays down until it is released.
    EXPECT_EQ(mouse.x, 8);
    EXPECT_EQ(mouse.z, 120);
    EXPECT_EQ(mouse.buttons[1], INPUT_DOWN);
    PlatformAdvanceScriptedInput();
    ASSERT_EQ(PlatformReadMouse(&mouse), INPUT_READ_OK);
    EXPECT_EQ(mouse.x, 0);
    EXPECT_EQ(mouse.buttons[1], INPUT_DOWN);
}

TEST_F(PlatformInput, KeyCharactersFollowTheUsLayout)
{
    struct Case
    {
        int code;
        int character;
    };
    // Letters come back in upper case, and some keys give control characters, such as 28 for 13
    // and 1 for 27. Keys without a character and codes outside 0 to 255 give 0.
    const Case cases[] = {
        {30, 'A'}, {2, '1'}, {11, '0'}, {3, '2'}, {40, '\''}, {41, '`'}, {43, '\\'},
        {57, ' '}, {28, 13}, {14, 8},   {15, 9},  {1, 27},    {55, '*'}, {74, '-'},
        {203, 0},  {42, 0},  {59, 0},   {181, 0}, {-1, 0},    {256, 0},
    };
    PlatformUseScriptedInput(nullptr, 0, nullptr, 0);
    PlatformInputInit();
    for (const Case& c : cases)
    {
        EXPECT_EQ(PlatformKeyCodeCharacter(c.code), c.character) << "key " << c.code;
    }
}
