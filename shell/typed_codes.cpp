/*
 * Each call of CheckTypedCheatCodes shifts one typed character, complemented, into the end of a
 * sliding buffer, then compares the buffer's tail with each table entry. Both sides are
 * complemented, so they compare directly and no code is ever turned back into text. A match clears
 * the buffer, plays the horn and switches on the index found.
 */
#include "shell/typed_codes.h"

#include "cars/car_messages.h"
#include "input/typed_characters.h"
#include "race/message_drum.h"
#include "render/car_drawing.h"
#include "render/texture_pages.h"
#include "shell/settings.h"
#include "sound/sound.h"

#include <cstddef>
#include <cstring>

uint8_t TypedCodeBuffer[TYPED_CODE_ENTRY_SIZE];

namespace
{
// Complemented at compile time, so the plain codes never reach the program's bytes.
template <size_t N> constexpr TypedCodeEntry Complemented(const char (&code)[N])
{
    // N counts the literal's closing zero, so N - 1 is the number of characters.
    static_assert(N >= 2 && N - 1 <= TYPED_CODE_LENGTH, "a code has 1 to 16 characters");
    TypedCodeEntry entry{};
    for (size_t i = 0; i + 1 < N; ++i)
    {
        // 's' is 0x73 and is stored as 0x8C. Bytes left at zero mark the end for CodeLength.
        entry.Bytes[i] = static_cast<uint8_t>(~static_cast<uint8_t>(code[i]));
    }
    return entry;
}

// These values are indexes into TypedCodeTable, so both must keep the same order.
enum TypedCode
{
    TYPED_CODE_WHEEL_DISCS = 0,
    TYPED_CODE_CHANGE_ALL_CARS,
    TYPED_CODE_MESSAGE_DRUM,
};

constexpr int HORN_VOLUME = 127;
constexpr int HORN_PAN = 64;
constexpr int HORN_RATE = 22050;
constexpr int WHEEL_DISC_PAGE_SIZE = 128;

int CodeLength(const TypedCodeEntry& entry)
{
    int n = 0;
    while (n < TYPED_CODE_LENGTH && entry.Bytes[n] != 0)
    {
        ++n;
    }
    return n;
}

// The first code whose characters end the buffer; -1 for none.
int FindTypedCode()
{
    for (int i = 0; i < TYPED_CODE_COUNT && TypedCodeTable[i].Bytes[0] != 0; ++i)
    {
        int n = CodeLength(TypedCodeTable[i]);
        // A 6-character code is compared with buffer bytes 10 to 15, the newest six; whatever was
        // typed before it does not matter.
        if (memcmp(TypedCodeTable[i].Bytes, TypedCodeBuffer + TYPED_CODE_LENGTH - n, n) == 0)
        {
            return i;
        }
    }
    return -1;
}
} // namespace

constexpr TypedCodeEntry TypedCodeTable[TYPED_CODE_COUNT + 1] = {
    Complemented("spinny"),
    Complemented("rollcall"),
    Complemented("drumroll"),
    {},
};

void CheckTypedCheatCodes()
{
    int c = GetTypedCharacter();
    if (!c)
    {
        return;
    }
    // The ranges overlap, which memmove allows; the oldest character drops out.
    memmove(TypedCodeBuffer, TypedCodeBuffer + 1, TYPED_CODE_LENGTH - 1);
    TypedCodeBuffer[TYPED_CODE_LENGTH - 1] = static_cast<uint8_t>(~c);
    TypedCodeBuffer[TYPED_CODE_LENGTH] = 0;

    int code = FindTypedCode();
    if (code < 0)
    {
        return;
    }
    // Cleared, so no code can reuse characters of the one just completed.
    memset(TypedCodeBuffer, 0, TYPED_CODE_LENGTH);
    PlaySample(SAMPLE_HONKGOOD, HORN_VOLUME, HORN_PAN, HORN_RATE, 0);
    switch (code)
    {
    case TYPED_CODE_WHEEL_DISCS:
        // The page takes the second image stored in the font file; toggling off keeps it.
        FreeTexture(TPAGE_ENV_STILL);
        LoadTexture("gfx\\font.bmp", TPAGE_ENV_STILL, WHEEL_DISC_PAGE_SIZE, WHEEL_DISC_PAGE_SIZE, 0,
                    1, 1);
        DebugWheelDiscs = !DebugWheelDiscs;
        break;
    case TYPED_CODE_CHANGE_ALL_CARS:
        // In other game types the code is still used up and the horn still sounds, but no car
        // changes.
        if (CurrentGame.GameType == GAME_TYPE_MULTIPLAYER ||
            CurrentGame.GameType == GAME_TYPE_BATTLE_TAG)
        {
            ChangeAllCars(CurrentGame.CarType);
        }
        break;
    case TYPED_CODE_MESSAGE_DRUM:
        MessageDrumOn = !MessageDrumOn;
        break;
    }
}
