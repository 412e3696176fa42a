#include "input/typed_characters.h"

#include "input/input_devices.h"

#include <cstdint>

namespace
{
constexpr int LEFT_SHIFT_KEY = 42;
constexpr int RIGHT_SHIFT_KEY = 54;
constexpr uint8_t TABLE_END = 0xFF;

// Pairs of key code and character, ended by 0xFF; number-pad keys type digits whatever Shift
// and Num Lock say.
const uint8_t NumPadChars[] = {
    82,  '0', 79,  '1', 80,  '2', 81,  '3', 75,  '4', 76, '5',       77,
    '6', 71,  '7', 72,  '8', 73,  '9', 83,  '.', 156, 13, TABLE_END,
};

// Pairs of character and its shifted form, ended by 0xFF.
const uint8_t ShiftedChars[] = {
    '0', ')', '1',  '!', '2', '"', '3', '#', '4', '$',  '5', '%', '6', '^', '7',
    '&', '8', '*',  '9', '(', '-', '_', '=', '+', '\\', '|', '[', '{', ']', '}',
    ';', ':', '\'', '@', '#', '~', ',', '<', '.', '>',  '/', '?', '`', '~', TABLE_END,
};

// The second byte of the pair whose first byte is key; 0 when there is none.
int FindPair(const uint8_t* table, int key)
{
    for (int i = 0; table[i] != TABLE_END; i += 2)
    {
        if (table[i] == key)
        {
            return table[i + 1];
        }
    }
    return 0;
}
} // namespace

int GetTypedCharacter()
{
    for (int code = 0; code < INPUT_KEY_COUNT - 1; ++code)
    {
        if (!KeyboardState[code] || PreviousKeyboardState[code])
        {
            continue;
        }
        int c = FindPair(NumPadChars, code);
        if (c)
        {
            return c;
        }
        c = PlatformKeyCodeCharacter(code);
        if (!c)
        {
            continue;
        }
        if (KeyboardState[LEFT_SHIFT_KEY] || KeyboardState[RIGHT_SHIFT_KEY])
        {
            int shifted = FindPair(ShiftedChars, c);
            return shifted ? shifted : c;
        }
        if (c >= 'A' && c <= 'Z' && !PlatformIsCapsLockOn())
        {
            return c - 'A' + 'a';
        }
        return c;
    }
    return 0;
}
