/*
 * Checks how an action gets its binding, how a stored binding is validated, when a binding counts
 * as pressed and what a key is called. A binding is one 32-bit number, kept both in KeyBindings
 * and in the registry settings, and the tests compare the two copies after each change. Which
 * defaults apply depends on the joystick setting and on the devices attached.
 */
#include "input/key_bindings.h"

#include "scripted_input.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using KeyBindingsTest = ScriptedInputTest;

// Treats the settings fields from KeyLeft on as an array, which needs them to stay adjacent and in
// the order of the actions.
uint32_t* StoredBinding(int action)
{
    return &RegistrySettings.KeyLeft + action;
}
} // namespace

TEST_F(KeyBindingsTest, DefaultsFollowTheChosenController)
{
    const KeyBinding keyboard[KEY_ACTION_COUNT] = {203, 205, 200, 208,        29,         207, 199,
                                                   42,  57,  54,  0xFFFFFFFF, 0xFFFFFFFF, 1};
    // The top byte is the kind: 1 a button, 2 the negative and 3 the positive direction of an
    // axis; the low bits are its index. Actions 7 to 9 keep their keys even with a joystick.
    const KeyBinding joystick[KEY_ACTION_COUNT] = {
        0x2000000, 0x3000000, 0x2000001, 0x3000001,  0x1000000,  0x1000001, 0x1000002,
        42,        57,        54,        0xFFFFFFFF, 0xFFFFFFFF, 0x1000003};
    struct Case
    {
        int32_t joystickSetting;
        const KeyBinding* expected;
    };
    // Setting 2 points past the single attached pad, so it gives the keyboard defaults just as -1
    // does.
    const Case cases[] = {{-1, keyboard}, {0, joystick}, {2, keyboard}};
    StartScriptedInput({TestPad()}, {});
    for (const Case& c : cases)
    {
        RegistrySettings.Joystick = c.joystickSetting;
        SetDefaultBindings();
        for (int action = 0; action < KEY_ACTION_COUNT; ++action)
        {
            EXPECT_EQ(KeyBindings[action], c.expected[action])
                << c.joystickSetting << " " << action;
            EXPECT_EQ(*StoredBinding(action), c.expected[action])
                << c.joystickSetting << " " << action;
        }
    }
}

TEST_F(KeyBindingsTest, StoredBindingsThatCannotBeReadFallBackToTheirDefault)
{
    struct Case
    {
        const char* name;
        uint32_t stored;
        int kept;
    };
    // The low 16 bits are a signed index, so 0xFFFB is key -5 and 0x200FFFF is axis -1. 0x0001001E
    // would be key 30, but a bit in the second byte makes it unreadable.
    const Case cases[] = {
        {"a key", 30, 1},
        {"code 0 names no key", 0, 0},
        {"the last key", 255, 1},
        {"a key past the keyboard", 256, 0},
        {"a negative key", 0xFFFB, 0},
        {"a button", 0x1000003, 1},
        {"the last button a joystick record holds", 0x100000F, 1},
        {"a button of the state past the recorded sixteen", 0x1000010, 0},
        {"the last button of the state", 0x100001F, 0},
        {"a button past the state", 0x1000020, 0},
        {"an axis", 0x3000005, 1},
        {"an axis past six", 0x2000006, 0},
        {"a negative axis", 0x200FFFF, 0},
        {"an unknown kind", 0x4000001, 0},
        {"bits in the zero byte", 0x0001001E, 0},
        {"no binding", 0xFFFFFFFF, 1},
    };
    // With the keyboard chosen the fallback is the keyboard default, while a readable joystick
    // binding such as 0x1000003 is still kept.
    RegistrySettings.Joystick = -1;
    for (const Case& c : cases)
    {
        for (int action = 0; action < KEY_ACTION_COUNT; ++action)
        {
            *StoredBinding(action) = c.stored;
        }
        RestoreBindings();
        for (int action = 0; action < KEY_ACTION_COUNT; ++action)
        {
            KeyBinding expected = c.kept ? c.stored : GetDefaultBinding(action, 0);
            EXPECT_EQ(KeyBindings[action], expected) << c.name << " " << action;
            EXPECT_EQ(*StoredBinding(action), expected) << c.name << " " << action;
        }
    }
}

TEST_F(KeyBindingsTest, OnlyKeysAndButtonsOfTheChosenJoystickArePressed)
{
    RegistrySettings.Joystick = 0;
    StartScriptedInput({TestPad()},
                       {KeyDown(0, 57), ButtonDown(0, 0, 3), AxisMove(0, 0, 0, -32768)});
    RunInputFrame();
    struct Case
    {
        KeyBinding binding;
        int pressed;
    };
    const Case cases[] = {
        {MakeKeyBinding(BINDING_KEY, 57), 1},          {MakeKeyBinding(BINDING_KEY, 58), 0},
        {MakeKeyBinding(BINDING_BUTTON, 3), 1},        {MakeKeyBinding(BINDING_BUTTON, 2), 0},
        {MakeKeyBinding(BINDING_BUTTON, 12), 0}, // the pad has eight
        {MakeKeyBinding(BINDING_AXIS_NEGATIVE, 0), 0}, {KEY_BINDING_NONE, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsBindingPressed(&c.binding), c.pressed) << std::hex << c.binding;
    }
    // No frame is read after this change, so button 3 is still down in the last state; the setting
    // alone turns the answer to 0.
    RegistrySettings.Joystick = -1;
    KeyBinding button = MakeKeyBinding(BINDING_BUTTON, 3);
    EXPECT_EQ(IsBindingPressed(&button), 0) << "with the keyboard chosen";
}

TEST_F(KeyBindingsTest, KeyNames)
{
    struct Case
    {
        int code;
        const char* name;
    };
    const Case cases[] = {
        {30, "A"},        {2, "1"},        {53, "/"},         {0, ""},
        {1, "ESCAPE"},    {28, "ENTER"},   {156, "ENTER"},    {157, "CTRL"},
        {54, "SHIFT"},    {57, "SPACE"},   {58, "CAPS LOCK"}, {183, "PRINT SCREEN"},
        {201, "PAGE UP"}, {211, "DELETE"}, {59, ""},          {220, ""},
        {-3, ""},         {400, ""},
    };
    StartScriptedInput({}, {});
    for (const Case& c : cases)
    {
        // The conversion to std::string makes the check compare the text and not two pointers.
        // Codes without a name and codes outside the keyboard give an empty string.
        EXPECT_EQ(std::string(GetKeyName(c.code)), c.name) << c.code;
    }
}
