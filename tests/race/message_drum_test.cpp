// The message drum's text file from the builder and broken by hand, and how bands are written.
#include "platform/files.h"
#include "shell/log.h"
#include "race/message_drum.h"
#include "race/race_clock.h"
#include "scene/models.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
#include "tools/databuild/drum_text_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Writes the low byte first whatever the machine's own byte order, as the drum file's words are
// stored.
void PutWord(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A drum of 66 x 30 cells with a colour row each.
struct FakeDrum
{
    std::vector<ModelPoly> polys = std::vector<ModelPoly>(DRUM_BANDS * DRUM_CELLS);
    std::vector<PolyColours> colours = std::vector<PolyColours>(DRUM_BANDS * DRUM_CELLS);
    Model model{};
    // The model points into this object's own vectors, so they must not be resized, and a copied
    // FakeDrum would still point at the first one's cells. 66 * 30 = 1980 polygons fit the 16-bit
    // count.
    FakeDrum()
    {
        model.polyCount = static_cast<int16_t>(polys.size());
        model.polys = polys.data();
        model.colours = colours.data();
    }
    // The glyph a cell shows, from its top-left corner.
    int Glyph(int band, int cell) const
    {
        // Polygons are stored cell by cell, with the bands of one cell side by side. Vertex 1 is
        // the top-left corner, set one texel in from the glyph's edge on a 256-texel page of 8 x
        // 16 glyphs, 32 to a row. For 'A', u is 1/256 and v is 17/256, giving column 0 and row 1,
        // so glyph 32.
        const ModelPoly& p = polys[cell * DRUM_BANDS + band];
        int column = static_cast<int>(p.u[1] * 256 - 1) / 8;
        int row = static_cast<int>(p.v[1] * 256 - 1) / 16;
        return row * 32 + column;
    }
};

TEST(MessageDrumTextTest, BuiltMessagesComeBackAsTheirGlyphsAndColours)
{
    // A short message, one of the full 30 characters and an empty one.
    const std::vector<DrumTextLine> lines = {
        {0xFF112233, 0xFF445566, "Go"},
        {0x80FFFFFF, 0x00000000, "abcdefghijklmnopqrstuvwxyz0123"},
        {0xFFFFFFFF, 0xFFFFFFFF, ""},
    };
    std::vector<uint8_t> bytes = EncodeDrumText(lines);
    const char* reason = nullptr;
    ASSERT_EQ(CheckDrumText(bytes.data(), bytes.size(), &reason), 1) << reason;
    size_t at = 0;
    for (const DrumTextLine& line : lines)
    {
        DrumMessage m = DrumMessageAt(bytes.data(), at);
        EXPECT_EQ(m.TopColour, line.TopColour);
        EXPECT_EQ(m.BottomColour, line.BottomColour);
        ASSERT_EQ(m.Length, static_cast<int32_t>(line.Text.size()));
        for (int i = 0; i < m.Length; ++i)
        {
            // Glyphs are numbered from '!', character 33, so 'G' (71) is glyph 38.
            EXPECT_EQ(DrumCharacterTransform(m.Characters[i]), line.Text[i] - 33) << line.Text;
        }
        // Messages follow each other with no padding or terminator, so the next one is found from
        // this one's length. What remains after the last is the 4-byte message count.
        at += DRUM_MESSAGE_HEADER_SIZE + line.Text.size();
    }
    EXPECT_EQ(at + 4, bytes.size());
    // For 'G' this is -38 - 90 = -128, stored as 128. The same sum takes it back: -128 - 90 =
    // -218, which is 38 modulo 256.
    EXPECT_EQ(bytes[DRUM_MESSAGE_HEADER_SIZE], static_cast<uint8_t>(-('G' - 33) - 0x5A))
        << "stored through the transform";
    std::vector<uint8_t> game = EncodeDrumText(BuiltInDrumText());
    EXPECT_EQ(CheckDrumText(game.data(), game.size(), nullptr), 1);
}

TEST(MessageDrumTextTest, BrokenFilesAreRefusedWithAReason)
{
    std::vector<uint8_t> good = EncodeDrumText({{1, 2, "Hi"}, {3, 4, "There"}});
    // Swaps the count in the last four bytes and leaves the messages alone; the good file holds
    // two.
    auto WithCount = [](std::vector<uint8_t> b, uint32_t count)
    {
        b.resize(b.size() - 4);
        PutWord(&b, count);
        return b;
    };
    // Two colours, a length of 31, that many characters and a count of 1. The sizes agree with
    // each other, so the limit of 30 characters is the one rule broken.
    std::vector<uint8_t> tooLong;
    PutWord(&tooLong, 0);
    PutWord(&tooLong, 0);
    PutWord(&tooLong, 31);
    tooLong.resize(tooLong.size() + 31, 'a');
    PutWord(&tooLong, 1);
    std::vector<uint8_t> overrun = good;
    // Byte 8 is the low byte of the length, after the two colours. The messages take 12 + 2 + 12 +
    // 5 = 31 bytes, while a 30-character message alone would need 42.
    overrun[8] = 30; // the first message claims more characters than the file holds
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"three bytes", {1, 0, 0}},
        {"count larger than the block can hold", WithCount(good, 3)},
        {"huge count", WithCount(good, 0x7FFFFFFF)},
        {"negative count", WithCount(good, 0xFFFFFFFF)},
        {"fewer messages than stored", WithCount(good, 1)},
        {"a message of 31 characters", tooLong},
        {"a message past the end", overrun},
        {"a byte past the last message", [&] {
             // The extra byte goes in ahead of the count, which has to stay in the last four bytes
             // to be read correctly.
             std::vector<uint8_t> b = good;
             b.insert(b.end() - 4, 0);
             return b;
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const char* reason = nullptr;
        EXPECT_EQ(CheckDrumText(c.bytes.data(), c.bytes.size(), &reason), 0);
        EXPECT_NE(reason, nullptr);
    }
    // A lone count of zero is a valid file, unlike the empty one above, which has no count at all.
    std::vector<uint8_t> none;
    PutWord(&none, 0);
    EXPECT_EQ(CheckDrumText(none.data(), none.size(), nullptr), 1) << "no messages";
}

TEST(MessageDrumTextTest, AMessageIsCentredInItsBandWithBlanksEitherSide)
{
    struct Case
    {
        const char* text;
        int first, last;
    };
    // Four characters leave 26 blank cells, 13 on each side, so the text fills cells 13 to 16. For
    // the empty text first is greater than last, so no cell matches and the whole band is expected
    // blank.
    const Case cases[] = {{"Abcd", 13, 16}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", 0, 29}, {"", 30, 29}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> bytes = EncodeDrumText({{0xFFAAAAAA, 0xFF555555, c.text}});
        FakeDrum drum;
        WriteDrumBand(&drum.model, 5, DrumMessageAt(bytes.data(), 0));
        // Blanks are checked as well as letters: a band must be written in full, or the ends of a
        // longer, older message would stay visible.
        for (int cell = 0; cell < DRUM_CELLS; ++cell)
        {
            int expected = cell >= c.first && cell <= c.last ? c.text[cell - c.first] - 33
                                                             : DRUM_BLANK_GLYPH;
            EXPECT_EQ(drum.Glyph(5, cell), expected) << cell;
            // Vertices 1 and 2 are the upper edge and take the top colour; 0 and 3 are the lower
            // edge.
            const uint32_t* colour = drum.colours[cell * DRUM_BANDS + 5].colour;
            EXPECT_EQ(colour[1], 0xFFAAAAAAu);
            EXPECT_EQ(colour[2], 0xFFAAAAAAu);
            EXPECT_EQ(colour[0], 0xFF555555u);
            EXPECT_EQ(colour[3], 0xFF555555u);
        }
        // An untouched cell has zero coordinates, and (0 - 1) / 8 and (0 - 1) / 16 both round
        // towards zero, so Glyph gives 0.
        EXPECT_EQ(drum.Glyph(4, 0), 0) << "other bands stay as they were";
    }
    // The glyph's cell on the font page: 'A' is glyph 32, row 1, column 0.
    std::vector<uint8_t> bytes = EncodeDrumText({{0, 0, "A"}});
    FakeDrum drum;
    WriteDrumBand(&drum.model, 0, DrumMessageAt(bytes.data(), 0));
    // One character leaves 29 blanks; 29 / 2 rounds down to 14, so the odd blank falls on the
    // right.
    const ModelPoly& p = drum.polys[14 * DRUM_BANDS];
    EXPECT_FLOAT_EQ(p.u[0], 1.0f / 256);
    EXPECT_FLOAT_EQ(p.u[2], 8.0f / 256);
    EXPECT_FLOAT_EQ(p.v[1], 17.0f / 256);
    EXPECT_FLOAT_EQ(p.v[0], 33.0f / 256);
}

TEST(MessageDrumTextTest, TheLoadedDrumTurnsAndWritesTheNextMessageEveryBand)
{
    SavedGlobals saved;
    saved.KeepDataRoot();
    saved.Keep(MessageDrumOn);
    // The builder's folder is shared: no log goes into it.
    saved.Keep(LogFileName);
    LogFileName = nullptr;
    saved.Keep(FrameTime);
    // Registered before the load, because a failed ASSERT leaves the test at once.
    saved.Then([] { FreeMessageDrum(); });
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    // The root has just changed, so paths found under the old one must be forgotten before the
    // load.
    PlatformClearPathCache();
    LoadMessageDrum();
    ASSERT_NE(MessageDrum.Drum, nullptr);
    ASSERT_NE(MessageDrum.Text, nullptr);
    EXPECT_EQ(MessageDrum.MessageCount, static_cast<int32_t>(BuiltInDrumText().size()));
    EXPECT_EQ(MessageDrum.CurrentBand, DRUM_START_BAND);
    EXPECT_EQ(MessageDrum.Drum->polyCount, DRUM_BANDS * DRUM_CELLS);
    EXPECT_EQ(MessageDrum.Drum->polys[0].page, 310);

    FrameTime = 0.5f; // 0.01 of a turn: not yet a band
    MessageDrumOn = 0;
    UpdateMessageDrum();
    EXPECT_EQ(MessageDrum.Angle, 0.0f) << "off: the drum stands";
    MessageDrumOn = 1;
    UpdateMessageDrum();
    EXPECT_FLOAT_EQ(MessageDrum.Angle, 0.01f);
    EXPECT_EQ(MessageDrum.CurrentBand, DRUM_START_BAND);
    // The second step brings the angle to 0.02, past the first band edge at 1/66, about 0.0152.
    UpdateMessageDrum();
    EXPECT_EQ(MessageDrum.CurrentBand, DRUM_START_BAND + 1);
    EXPECT_EQ(MessageDrum.MessageIndex, 1);
    // Round every message and back to the first.
    const size_t count = BuiltInDrumText().size();
    // Starts at 1 because the first message has already been written.
    for (size_t i = 1; i < count; ++i)
    {
        // The time for one band at 0.02 of a turn per unit, about 0.758, with a little added so
        // that rounding can't leave the drum short of the edge.
        FrameTime = 1.0f / 66 / 0.02f + 0.001f;
        UpdateMessageDrum();
    }
    EXPECT_EQ(MessageDrum.MessageIndex, 0);
    // The byte offset must go back together with the index, or the next read would start past the
    // last message.
    EXPECT_EQ(MessageDrum.MessageOffset, 0u);
}
} // namespace
