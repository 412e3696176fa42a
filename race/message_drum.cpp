/*
 * Runs a turning drum whose bands of font cells show messages from a data file. LoadMessageDrum
 * loads the model and, once CheckDrumText has accepted the file, keeps a copy of its messages.
 * UpdateMessageDrum turns the drum and writes the next message into the next band at each step;
 * DrawMessageDrum only draws the result. All of them share MessageDrum, and update and draw do
 * nothing while MessageDrumOn is zero. The update reads the text without further bounds checks, so
 * nothing may be stored there that the check has not passed.
 */
#include "race/message_drum.h"

#include "maths/matrix.h"
#include "maths/rotation.h"
#include "race/cameras.h"
#include "race/overlay_view.h"
#include "race/race_clock.h"
#include "render/bitmap_font.h"
#include "render/model_drawing.h"
#include "render/poly_buckets.h"
#include "render/render_states.h"
#include "scene/models.h"
#include "shell/log.h"
#include "shell/whole_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int32_t MessageDrumOn = 0;
MessageDrumRecord MessageDrum;

namespace
{
Model DrumModel;

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Sets the drum's cell to the glyph's font cell, the top corners in one colour, the bottom in
// the other.
void SetCell(Model* drum, int32_t poly, int32_t glyph, uint32_t top, uint32_t bottom)
{
    if (poly >= drum->polyCount)
    {
        return;
    }
    // The font page is a grid of 32 glyphs a row, each 8 by 16 texels on a 256-texel page. Glyph
    // 33 is column 1, row 1, giving u from 9/256 to 16/256 and v from 17/256 to 33/256.
    float column = static_cast<float>(glyph % 32);
    float row = static_cast<float>(glyph / 32);
    float uL = (8 * column + 1) / 256, uR = (8 * column + 8) / 256;
    float vT = (16 * row + 1) / 256, vB = (16 * row + 17) / 256;
    ModelPoly& p = drum->polys[poly];
    const float us[4] = {uL, uL, uR, uR};
    const float vs[4] = {vB, vT, vT, vB};
    for (int k = 0; k < 4; ++k)
    {
        p.u[k] = us[k];
        p.v[k] = vs[k];
    }
    if (drum->colours)
    {
        uint32_t* c = drum->colours[poly].colour;
        // Corners 0 and 3 carry the bottom v above, 1 and 2 the top one, so the colours must
        // follow the same order.
        c[0] = c[3] = bottom;
        c[1] = c[2] = top;
    }
}
} // namespace

// The file is a run of messages followed by a 4-byte count. The walk must end exactly where the
// count begins, so both missing and surplus bytes are refused. A file of just a zero count passes.
// On success the reason is set to null.
int CheckDrumText(const uint8_t* bytes, size_t size, const char** reason)
{
    const char* why = nullptr;
    if (size < 4 || size > DRUM_TEXT_MAX_BYTES)
    {
        why = "wrong size";
    }
    else
    {
        size_t block = size - 4;
        int32_t count = static_cast<int32_t>(ReadU32(bytes + block));
        // Every message takes at least its header, which bounds the count by the block.
        if (count < 0 || static_cast<size_t>(count) > block / DRUM_MESSAGE_HEADER_SIZE)
        {
            why = "message count out of range";
        }
        size_t at = 0;
        for (int32_t i = 0; !why && i < count; ++i)
        {
            // at never passes block, so this unsigned subtraction cannot wrap.
            if (block - at < DRUM_MESSAGE_HEADER_SIZE)
            {
                why = "message past the end";
                break;
            }
            int32_t n = static_cast<int32_t>(ReadU32(bytes + at + 8));
            if (n < 0 || n > DRUM_MESSAGE_LENGTH)
            {
                why = "message too long";
                break;
            }
            at += DRUM_MESSAGE_HEADER_SIZE;
            if (block - at < static_cast<size_t>(n))
            {
                why = "message past the end";
                break;
            }
            at += static_cast<size_t>(n);
        }
        if (!why && at != block)
        {
            why = "bytes after the last message";
        }
    }
    if (reason)
    {
        *reason = why;
    }
    return why ? 0 : 1;
}

// A message is two colour words, a length and then the characters, 12 bytes in. Characters points
// into the text itself and lasts only as long as that buffer; the offset must be the start of a
// checked message.
DrumMessage DrumMessageAt(const uint8_t* text, size_t offset)
{
    const uint8_t* p = text + offset;
    return {ReadU32(p), ReadU32(p + 4), static_cast<int32_t>(ReadU32(p + 8)), p + 12};
}

void WriteDrumBand(Model* drum, int32_t band, const DrumMessage& message)
{
    if (!drum || band < 0 || band >= DRUM_BANDS)
    {
        return;
    }
    int32_t n = message.Length < 0 ? 0 : message.Length > DRUM_CELLS ? DRUM_CELLS : message.Length;
    // Centres the message; an odd spare cell goes to the right, so 5 spare cells leave 2 on the
    // left and 3 on the right.
    int32_t first = (DRUM_CELLS - n) / 2;
    for (int32_t c = 0; c < DRUM_CELLS; ++c)
    {
        // Cells beside the message are written as blanks, which wipes what the band showed before.
        int32_t glyph = DRUM_BLANK_GLYPH;
        if (c >= first && c < first + n)
        {
            glyph = DrumCharacterTransform(message.Characters[c - first]);
        }
        // Polygons run through the bands first, so neighbouring cells of one band lie DRUM_BANDS
        // apart.
        SetCell(drum, c * DRUM_BANDS + band, glyph, message.TopColour, message.BottomColour);
    }
}

void LoadMessageDrum()
{
    // Releases an earlier load and resets the record, so each early return below leaves a
    // consistent state.
    FreeMessageDrum();
    if (LoadModel("models\\drum.m", &DrumModel, 0, 1, 0, 100) < 1)
    {
        return;
    }
    for (int i = 0; i < DrumModel.polyCount; ++i)
    {
        // SetCell writes coordinates of the font page, so every polygon has to use that page.
        DrumModel.polys[i].page = FONT_PAGE;
    }
    // Set before the text is read: if the text fails, the drum can still be drawn, but it neither
    // turns nor changes.
    MessageDrum.Drum = &DrumModel;
    std::vector<uint8_t> bytes;
    if (ReadWholeDataFile("models\\mt.bin", DRUM_TEXT_MAX_BYTES, &bytes) != WHOLE_FILE_READ)
    {
        return;
    }
    const char* reason = nullptr;
    if (!CheckDrumText(bytes.data(), bytes.size(), &reason))
    {
        char line[160];
        std::snprintf(line, sizeof line,
                      "The message drum's text is damaged (%s); the drum shows no text\n", reason);
        AppendToLog(line);
        return;
    }
    size_t block = bytes.size() - 4;
    int32_t count = static_cast<int32_t>(ReadU32(bytes.data() + block));
    // An accepted file with no messages has an empty block, so there is nothing to copy and Text
    // stays null.
    if (count == 0)
    {
        return;
    }
    MessageDrum.Text = static_cast<uint8_t*>(std::malloc(block));
    if (!MessageDrum.Text)
    {
        return;
    }
    std::memcpy(MessageDrum.Text, bytes.data(), block);
    MessageDrum.TextSize = block;
    MessageDrum.MessageCount = count;
    MessageDrum.CurrentBand = DRUM_START_BAND;
}

void FreeMessageDrum()
{
    if (MessageDrum.Drum)
    {
        FreeModel(MessageDrum.Drum, 1);
    }
    std::free(MessageDrum.Text);
    // Clearing the pointers means a second call frees nothing.
    MessageDrum = MessageDrumRecord{};
    MessageDrum.CurrentBand = DRUM_START_BAND;
}

void UpdateMessageDrum()
{
    MessageDrumRecord& d = MessageDrum;
    if (!MessageDrumOn || !d.Text)
    {
        return;
    }
    // Angle and timer grow at the same rate, so the band changes keep pace with the turning
    // whatever the frame rate.
    d.Angle += FrameTime * 0.02f;
    d.BandTimer += FrameTime * 0.02f;
    if (d.BandTimer < 1.0f / DRUM_BANDS)
    {
        return;
    }
    // Subtracting instead of zeroing carries the surplus into the next step. One call writes at
    // most one band.
    d.BandTimer -= 1.0f / DRUM_BANDS;
    // Advanced before writing, so the first message lands on the band after DRUM_START_BAND.
    d.CurrentBand = (d.CurrentBand + 1) % DRUM_BANDS;
    DrumMessage m = DrumMessageAt(d.Text, d.MessageOffset);
    WriteDrumBand(d.Drum, d.CurrentBand, m);
    d.MessageOffset += DRUM_MESSAGE_HEADER_SIZE + static_cast<size_t>(m.Length);
    // The offset has moved past the message just shown; after the last one both index and offset
    // return to the first.
    if (++d.MessageIndex >= d.MessageCount || d.MessageOffset >= d.TextSize)
    {
        d.MessageIndex = 0;
        d.MessageOffset = 0;
    }
}

void DrawMessageDrum()
{
    if (!MessageDrumOn || !MessageDrum.Drum)
    {
        return;
    }
    BeginOverlayView();
    Matrix rotation;
    BuildRotationX(&rotation, MessageDrum.Angle);
    // The drum is drawn over the scene whatever its depth; Z is switched on again below for later
    // drawing.
    SetZEnable(0);
    SetAlphaMode(ALPHA_MODE_BLEND);
    SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    Vector at = {0, 0, 283};
    DrawModel(MessageDrum.Drum, &rotation, &at, 0);
    // The cells wait in the page buckets: drawn now, while blending is on and Z is off, not
    // with whatever comes next.
    FlushPolyBuckets();
    SetAlphaMode(ALPHA_MODE_OFF);
    SetZEnable(1);
    EndOverlayView();
}
