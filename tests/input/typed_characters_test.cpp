/*
 * Checks which character GetTypedCharacter returns for the frame just read, with 0 meaning that
 * nothing was typed. The tests script key events by frame number, start the input on them and step
 * it with RunInputFrame before asking for the character. Keys are given as key codes, results as
 * character codes.
 */
#include "input/typed_characters.h"

#include "scripted_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using TypedCharacters = ScriptedInputTest;

constexpr int LEFT_SHIFT = 42;
constexpr int RIGHT_SHIFT = 54;
constexpr int CAPS_LOCK = 58;
} // namespace

// Modifiers go down in frame 0, the typed key in frame 1.
TEST_F(TypedCharacters, FollowShiftCapsLockAndTheNumberPad)
{
    struct Case
    {
        const char* name;
        std::vector<int> modifiers;
        int key;
        int expected;
    };
    const Case cases[] = {
        {"a letter is lower case", {}, 30, 'a'},
        {"Caps Lock makes it upper case", {CAPS_LOCK}, 30, 'A'},
        {"Shift makes it upper case", {LEFT_SHIFT}, 30, 'A'},
        {"Shift with Caps Lock stays upper case", {CAPS_LOCK, LEFT_SHIFT}, 30, 'A'},
        {"Shift 2 is the double quote", {LEFT_SHIFT}, 3, '"'},
        {"Shift apostrophe is the at sign", {RIGHT_SHIFT}, 40, '@'},
        {"Shift slash", {LEFT_SHIFT}, 53, '?'},
        {"Shift grave", {LEFT_SHIFT}, 41, '~'},
        {"Shift space has no shifted form", {LEFT_SHIFT}, 57, ' '},
        {"Caps Lock leaves digits", {CAPS_LOCK}, 2, '1'},
        {"number pad 1 whatever Shift says", {LEFT_SHIFT}, 79, '1'},
        {"number pad 7", {}, 71, '7'},
        {"number pad point", {}, 83, '.'},
        {"number pad Enter", {}, 156, 13},
        {"Enter", {}, 28, 13},
        {"Backspace", {}, 14, 8},
        {"Escape", {}, 1, 27},
        {"a cursor key types nothing", {}, 203, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<ScriptedInputEvent> events;
        for (int key : c.modifiers)
        {
            events.push_back(KeyDown(0, key));
        }
        // Only the first modifier is looked at, so a case with Caps Lock must list it first.
        // {CAPS_LOCK, LEFT_SHIFT} scripts 58 down, 42 down, 58 up, all in frame 0, and leaves
        // Shift held.
        if (!c.modifiers.empty() && c.modifiers[0] == CAPS_LOCK)
        {
            events.push_back(KeyUp(0, CAPS_LOCK)); // toggled on, not held
        }
        // No key up follows, so the third frame finds the key still held and must give 0.
        events.push_back(KeyDown(1, c.key));
        StartScriptedInput({}, events);
        RunInputFrame();
        RunInputFrame();
        EXPECT_EQ(GetTypedCharacter(), c.expected) << c.name;
        RunInputFrame();
        EXPECT_EQ(GetTypedCharacter(), 0) << c.name << ": a held key types once";
        ReleaseInput();
    }
}

TEST_F(TypedCharacters, TheFirstKeyDownThisFrameWins)
{
    // Key 30 is already held from frame 0 and no longer counts. Of the three new keys, 16 comes
    // first both in the script and by code.
    StartScriptedInput({}, {KeyDown(0, 30), KeyDown(1, 16), KeyDown(1, 44), KeyDown(1, 203)});
    RunInputFrame();
    RunInputFrame();
    EXPECT_EQ(GetTypedCharacter(), 'q');
}
