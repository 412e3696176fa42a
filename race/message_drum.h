// The message drum over the main view: a turning drum of text bands, each band rewritten with
// the next message just before it turns to face the viewer.
#pragma once
#include <cstddef>
#include <cstdint>

struct Model;

// The drum is neither turned nor drawn while it is 0; it lasts across races.
extern int32_t MessageDrumOn;

constexpr int DRUM_BANDS = 66;
constexpr int DRUM_CELLS = 30;
constexpr int DRUM_MESSAGE_LENGTH = 30;
constexpr int DRUM_BLANK_GLYPH = 100;
constexpr int DRUM_START_BAND = 16;
// Each message is two colours, a length and at least no characters.
constexpr size_t DRUM_MESSAGE_HEADER_SIZE = 12;
constexpr size_t DRUM_TEXT_MAX_BYTES = 1u << 20;

// A stored character byte and its font glyph: each is the other negated less this constant, in
// 8-bit arithmetic, so the same step turns either into the other.
constexpr uint8_t DRUM_CHARACTER_KEY = 0x5A;
inline uint8_t DrumCharacterTransform(uint8_t b)
{
    return static_cast<uint8_t>(-static_cast<int>(b) - DRUM_CHARACTER_KEY);
}

struct DrumMessage
{
    uint32_t TopColour; // 0xAARRGGBB
    uint32_t BottomColour;
    int32_t Length;
    const uint8_t* Characters; // stored bytes, inside the text block
};

struct MessageDrumRecord
{
    Model* Drum; // none when the model did not load
    uint8_t* Text; // the messages of mt.bin; none when there is no text
    size_t TextSize;
    int32_t MessageCount;
    int32_t MessageIndex;
    size_t MessageOffset; // of the current message in the text block
    float Angle;          // revolutions
    float BandTimer;
    int32_t CurrentBand;
};
extern MessageDrumRecord MessageDrum;

// 1 when bytes are a whole text file: messages end to end, each of at most 30 characters, then
// the message count, which must match them. 0 and a reason otherwise.
int CheckDrumText(const uint8_t* bytes, size_t size, const char** reason);
// The message at the offset of a checked text block.
DrumMessage DrumMessageAt(const uint8_t* text, size_t offset);

void LoadMessageDrum();
void FreeMessageDrum();
// Writes the message into the drum model's band: centred glyphs, blanks either side.
void WriteDrumBand(Model* drum, int32_t band, const DrumMessage& message);

// Turns the drum; every frame the race runs.
void UpdateMessageDrum();
void DrawMessageDrum();
