/*
 * Types words through scripted keyboard events and checks what CheckTypedCheatCodes makes of them,
 * seen through the horn sample, the flags MessageDrumOn and DebugWheelDiscs, and TypedCodeBuffer.
 * Type turns text into key events, runs the frames and returns a horn count per character, which
 * the tests compare with a list built by HornsAt. The buffer and the flags are globals that
 * outlive a call, so the fixture clears them and a loop that needs a fresh start does so itself.
 * The last test works without the fixture and follows one code to its texture page.
 */
#include "shell/typed_codes.h"

#include "input/scripted_input.h"
#include "platform/draw_recorder.h"
#include "race/message_drum.h"
#include "render/car_drawing.h"
#include "render/render_settings.h"
#include "render/texture_fixture.h"
#include "render/texture_pages.h"
#include "sound/sound_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int LEFT_SHIFT = 42;

// Key codes of the lower-case letters on the US layout.
int LetterKey(char c)
{
    // Neighbouring keys in a row have consecutive codes, so the first code of each row is enough:
    // 'd' is at offset 2 in the second row, which gives 30 + 2 = 32.
    static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int firstKeys[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
    {
        const char* at = strchr(rows[r], c);
        if (at)
        {
            return firstKeys[r] + static_cast<int>(at - rows[r]);
        }
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so a value still has to be
    // returned.
    ADD_FAILURE() << "no key for " << c;
    return 0;
}

class TypedCodesTest : public SoundFixture
{
protected:
    CurrentGameRecord savedGame{};

    void SetUp() override
    {
        SoundFixture::SetUp();
        savedGame = CurrentGame;
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        StartSound(8);
        memset(TypedCodeBuffer, 0, sizeof(TypedCodeBuffer));
    }

    // Runs even when an ASSERT has ended the test body early. Clearing both key states and the
    // typed characters keeps the next test from starting with a held key or half a code.
    void TearDown() override
    {
        ReleaseInput();
        PlatformUseSdlInput();
        memset(KeyboardState, 0, sizeof(KeyboardState));
        memset(PreviousKeyboardState, 0, sizeof(PreviousKeyboardState));
        memset(TypedCodeBuffer, 0, sizeof(TypedCodeBuffer));
        CurrentGame = savedGame;
        DebugWheelDiscs = 0;
        MessageDrumOn = 0;
        SoundFixture::TearDown();
    }

    // Types the text one key a frame, checking the codes every frame as the race frame does;
    // returns after each character how many horns were playing then.
    std::vector<int> Type(const std::string& text, bool shift = false)
    {
        // Each letter takes two frames, down on an even frame and up on the next: for "ab", a is
        // down at 0 and up at 1, b down at 2 and up at 3. Shift goes down ahead of the first
        // letter and has no release event, so it holds for the whole text.
        std::vector<ScriptedInputEvent> events;
        int frame = 0;
        if (shift)
        {
            events.push_back(KeyDown(frame, LEFT_SHIFT));
        }
        for (char c : text)
        {
            events.push_back(KeyDown(frame, LetterKey(c)));
            events.push_back(KeyUp(frame + 1, LetterKey(c)));
            frame += 2;
        }
        StartScriptedInput({}, events);
        std::vector<int> horns;
        // Two frames a pass, to match the spacing of the events. Horns are counted right after the
        // press; PlayOut comes before the next press so that a horn counts for its own character
        // only. The typed characters are not cleared here, so they carry over into the next call.
        for (size_t i = 0; i < text.size(); ++i)
        {
            RunInputFrame();
            CheckTypedCheatCodes();
            horns.push_back(HornsPlaying());
            PlayOut();
            RunInputFrame();
            CheckTypedCheatCodes();
        }
        ReleaseInput();
        return horns;
    }

    // Also checks the volume, pan and rate of each horn it counts, so every Type call verifies
    // them along the way.
    static int HornsPlaying()
    {
        int n = 0;
        for (int i = 0; i < ChannelCount; ++i)
        {
            if (SoundChannels[i].Sample == SAMPLE_HONKGOOD && Status(i) == SOUND_STATUS_PLAYING)
            {
                AudioVoiceInfo v = Voice(&SoundChannels[i]);
                EXPECT_EQ(v.volume, 127);
                EXPECT_EQ(v.pan, 64);
                EXPECT_EQ(v.rate, 22050);
                ++n;
            }
        }
        return n;
    }

    // The horn sounded exactly after the given characters (0-based) of the text.
    static std::vector<int> HornsAt(size_t length, std::vector<size_t> at)
    {
        // A length of 8 with {7} gives seven zeros and then a 1. Each index must be below the
        // length.
        std::vector<int> horns(length, 0);
        for (size_t i : at)
        {
            horns[i] = 1;
        }
        return horns;
    }
};
} // namespace

TEST_F(TypedCodesTest, TheTableHoldsThreeComplementedCodes)
{
    for (int i = 0; i < TYPED_CODE_COUNT; ++i)
    {
        const TypedCodeEntry& e = TypedCodeTable[i];
        // Counts the bytes of the code up to its first zero. Zero can end a code because no
        // printable character complements to it: 's' is 0x73 and is stored as 0x8C.
        int n = 0;
        while (n < TYPED_CODE_LENGTH && e.Bytes[n])
        {
            // Complemented printable characters have the top bit set.
            EXPECT_GE(e.Bytes[n], 0x80) << i;
            ++n;
        }
        EXPECT_GE(n, 1) << i;
        for (int k = n; k < TYPED_CODE_ENTRY_SIZE; ++k)
        {
            EXPECT_EQ(e.Bytes[k], 0) << i;
        }
    }
    // The entry after the last code starts with a zero byte, so the table can also be walked
    // without its count.
    EXPECT_EQ(TypedCodeTable[TYPED_CODE_COUNT].Bytes[0], 0);
}

// In the first text the code covers characters 2 to 9, hence the horn at 9. In the last one the
// two codes end at 7 and 13.
TEST_F(TypedCodesTest, EachCodeMatchesOnItsLastCharacterAndSwitchesItsEffect)
{
    // Inside a longer run of other characters.
    EXPECT_EQ(Type("xqdrumrollzz"), HornsAt(12, {9}));
    EXPECT_EQ(MessageDrumOn, 1);
    EXPECT_EQ(DebugWheelDiscs, 0);
    // New characters enter at index 15 and move the older ones down. The zeros below 14 show that
    // a match empties the buffer, the leading "xq" included. The cast is needed because ~ works on
    // int: ~'z' is negative, while the stored byte is 0x85.
    for (int i = 0; i < TYPED_CODE_ENTRY_SIZE; ++i)
    {
        // Only the two characters after the match are left.
        EXPECT_EQ(TypedCodeBuffer[i], i >= 14 && i < 16 ? static_cast<uint8_t>(~'z') : 0) << i;
    }

    EXPECT_EQ(Type("spinny"), HornsAt(6, {5}));
    EXPECT_EQ(DebugWheelDiscs, 1);
    EXPECT_EQ(MessageDrumOn, 1);

    // Typed again, each switches back.
    EXPECT_EQ(Type("drumrollspinny"), HornsAt(14, {7, 13}));
    EXPECT_EQ(MessageDrumOn, 0);
    EXPECT_EQ(DebugWheelDiscs, 0);
}

TEST_F(TypedCodesTest, ChangingEveryCarPlaysTheHornInAnyGameAndChangesNothingElse)
{
    const int gameTypes[] = {GAME_TYPE_SINGLE_RACE, GAME_TYPE_MULTIPLAYER, GAME_TYPE_BATTLE_TAG};
    for (int type : gameTypes)
    {
        CurrentGame.GameType = type;
        CurrentGame.CarType = 5;
        // Copied after both fields are set, so the memcmp covers the whole record, the car type
        // included.
        CurrentGameRecord before = CurrentGame;
        EXPECT_EQ(Type("rollcall"), HornsAt(8, {7})) << type;
        EXPECT_EQ(memcmp(&before, &CurrentGame, sizeof(before)), 0) << type;
        EXPECT_EQ(MessageDrumOn, 0);
        EXPECT_EQ(DebugWheelDiscs, 0);
    }
}

TEST_F(TypedCodesTest, InterruptedShiftedOrOverlappingCodesDoNotMatch)
{
    // A match empties the buffer, which decides the overlapping cases: in "drumrollcall" the
    // "roll" is used up at character 7, and "call" alone completes nothing.
    struct Case
    {
        const char* name;
        const char* text;
        bool shift;
        std::vector<size_t> horns;
        int drum;
    } cases[] = {
        {"a stray letter inside", "drumxroll", false, {}, 0},
        {"the code cut short", "drumrol", false, {}, 0},
        {"letter case counts", "drumroll", true, {}, 0},
        {"the end of the first code is not the start of the next", "drumrollcall", false, {7}, 1},
        {"the next one typed in full matches", "drumrollrollcall", false, {7, 15}, 1},
        {"a code typed twice in a row toggles twice", "drumrolldrumroll", false, {7, 15}, 0},
    };
    for (const Case& c : cases)
    {
        memset(TypedCodeBuffer, 0, sizeof(TypedCodeBuffer));
        // Codes toggle, so the flag must start at 0 in each case: the case before
        // "drumrollrollcall" leaves it at 1, and one more toggle would give 0 instead of the
        // expected 1.
        MessageDrumOn = 0;
        std::string text = c.text;
        EXPECT_EQ(Type(text, c.shift), HornsAt(text.size(), c.horns)) << c.name;
        EXPECT_EQ(MessageDrumOn, c.drum) << c.name;
    }
}

// The wheel-disc code puts the image stored after the font into the still env page.
TEST(TypedCodesTexture, WheelDiscCodeReloadsTheStillEnvPageFromTheFontFile)
{
    TextureDataFolder data(false);
    // Later tests draw on the real device and read the real keyboard.
    SavedGlobals saved;
    saved.Then(
        []
        {
            DrawUseBackend(DRAW_BACKEND_GL);
            PlatformUseSdlInput();
        });
    KeepTexturePages(&saved);
    KeepInputState(&saved);
    DrawUseRecorder(DrawRecorderDefaultSetup());
    ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
    DrawDisplayRequest request{640, 480, 32, 0, 0, 16};
    ASSERT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_OK);
    ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
    PickTextureFormats();
    ClearTexturePages();
    // The page starts out with a different image, so the font file's name found in it later can
    // only come from the typed code.
    ASSERT_EQ(LoadTexture("gfx\\envstill.bmp", TPAGE_ENV_STILL, 128, 128, 0, 1, 0), 1);

    const char* code = "spinny";
    std::vector<ScriptedInputEvent> events;
    for (int i = 0; code[i]; ++i)
    {
        events.push_back(KeyDown(2 * i, LetterKey(code[i])));
        events.push_back(KeyUp(2 * i + 1, LetterKey(code[i])));
    }
    StartScriptedInput({}, events);
    // Six letters at two frames each; the code completes on the press in frame 10.
    for (int frame = 0; frame < 12; ++frame)
    {
        RunInputFrame();
        CheckTypedCheatCodes();
    }
    ReleaseInput();

    const TexturePage& page = TexturePages[TPAGE_ENV_STILL];
    EXPECT_EQ(page.loaded, 1);
    EXPECT_STREQ(page.name, "gfx\\font.bmp");
    EXPECT_EQ(page.width, 128);
    EXPECT_EQ(page.height, 128);
    EXPECT_EQ(page.mipLevels, 1);
    EXPECT_EQ(DebugWheelDiscs, 1);

    // There is no fixture to clean up here, so the flag, the typed characters and the key states
    // are cleared by hand. Textures go before the pages that hold them, and the adapter closes
    // last.
    DebugWheelDiscs = 0;
    memset(TypedCodeBuffer, 0, sizeof(TypedCodeBuffer));
    memset(KeyboardState, 0, sizeof(KeyboardState));
    memset(PreviousKeyboardState, 0, sizeof(PreviousKeyboardState));
    FreeAllTextures();
    FreeTexturePages();
    DrawCloseAdapter();
}
