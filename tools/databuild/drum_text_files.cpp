/*
 * Encodes the drum's messages, each as two colours, a length and its transformed glyph numbers,
 * and writes them to one file with the message count at the end.
 */
#include "tools/databuild/drum_text_files.h"

#include "race/message_drum.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"

namespace
{
// A character's glyph on the font page; the space is the drum's blank cell.
uint8_t Glyph(char c)
{
    // The font page starts at '!', so '!' gives 0 and 'A' gives 32. Other characters below '!'
    // would wrap round to high numbers, so the text should hold printable characters only.
    return c == ' ' ? DRUM_BLANK_GLYPH : static_cast<uint8_t>(static_cast<uint8_t>(c) - 33);
}
} // namespace

std::vector<uint8_t> EncodeDrumText(const std::vector<DrumTextLine>& lines)
{
    std::vector<uint8_t> out;
    for (const DrumTextLine& line : lines)
    {
        // Cutting comes before the length is written, so the stored length matches the glyph bytes
        // that follow.
        std::string text = line.Text.substr(0, DRUM_MESSAGE_LENGTH);
        PutU32(&out, line.TopColour);
        PutU32(&out, line.BottomColour);
        PutU32(&out, static_cast<uint32_t>(text.size()));
        for (char c : text)
        {
            out.push_back(DrumCharacterTransform(Glyph(c)));
        }
    }
    // The count comes last, so a reader has to take it from the final four bytes.
    PutU32(&out, static_cast<uint32_t>(lines.size()));
    return out;
}

const std::vector<DrumTextLine>& BuiltInDrumText()
{
    static const std::vector<DrumTextLine> lines = {
        {0xFFFFFF40, 0xFFFF8000, "ZORVIC"},
        {0xFFFFFFFF, 0xFF80C0FF, "RADIO CONTROLLED RACING"},
        {0xFF80FF80, 0xFF20A020, "Keep your aerial up"},
        {0xFFFFFFFF, 0xFF8080FF, "Full batteries, full throttle"},
        {0xFFFFC0C0, 0xFFFF4040, "Mind the puddles"},
        {0xFFFFFF80, 0xFFC0A000, "Every lap counts"},
        {0xFFC0FFFF, 0xFF40C0C0, "Hold the line through the bend"},
        {0xFFFFFFFF, 0xFFFF80FF, "Toy cars, real races"},
    };
    return lines;
}

int BuildDrumTextFile(const std::string& root)
{
    std::vector<uint8_t> bytes = EncodeDrumText(BuiltInDrumText());
    return WriteDataFile(root, "models/mt.bin", bytes.data(), bytes.size());
}
