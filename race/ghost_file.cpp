/*
 * Turns a GhostLap into the fixed-size ghost file and back. EncodeGhostFile lays down the text
 * fields, the binary header, the samples and the level name, then the checksum over everything
 * before it, so that step has to stay last. DecodeGhostFile tests size, level and checksum before
 * it relies on a count or a name. Numbers pass through the little-endian helpers byte by byte,
 * which keeps the layout independent of the machine's byte order. The Put and Get functions of a
 * record mirror each other and must change together.
 */
#include "race/ghost_file.h"

#include "shell/checksum.h"

#include <cstdio>
#include <cstring>

namespace
{
// Each offset builds on the one before: text from 0, header at 256, samples at 324, level name at
// 16324, checksum at 16388. The assert stops the build when a changed size would move the end of
// the file.
constexpr size_t TEXT_BYTES = GHOST_TEXT_FIELD_COUNT * GHOST_TEXT_FIELD_LENGTH;
constexpr size_t HEADER_AT = TEXT_BYTES;
constexpr size_t SAMPLES_AT = HEADER_AT + sizeof(GhostHeader);
constexpr size_t LEVEL_AT = SAMPLES_AT + GHOST_SAMPLE_COUNT * sizeof(GhostSample);
constexpr size_t CRC_AT = LEVEL_AT + GHOST_LEVEL_NAME_LENGTH;
static_assert(CRC_AT + 4 == GHOST_FILE_SIZE);

void PutLe32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* at)
{
    // The top byte is widened to unsigned first, because a byte of 128 or more shifted by 24 does
    // not fit a signed int.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

void PutLe16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetLe16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// One text field: the text cut to what fits before its ";", padded with spaces, no terminator.
void PutTextField(uint8_t* field, const char* text)
{
    std::memset(field, ' ', GHOST_TEXT_FIELD_LENGTH);
    size_t n = std::strlen(text);
    // One byte is kept for the ";", so at most 31 characters of the text go in.
    if (n > GHOST_TEXT_FIELD_LENGTH - 1)
        n = GHOST_TEXT_FIELD_LENGTH - 1;
    std::memcpy(field, text, n);
    field[n] = ';';
}

// The offsets follow from the field sizes: car type at 0, 16 bytes of name at 4, ten splits at 20,
// lap time at 60, sample count at 64. A change to GhostHeader has to be repeated here and in
// GetHeader.
void PutHeader(uint8_t* at, const GhostHeader& h)
{
    PutLe32(at, static_cast<uint32_t>(h.CarType));
    std::memcpy(at + 4, h.Name, GHOST_NAME_LENGTH);
    at[4 + GHOST_NAME_LENGTH - 1] = 0;
    for (int k = 0; k < GHOST_SPLIT_COUNT; ++k)
        PutLe32(at + 20 + 4 * k, static_cast<uint32_t>(h.SplitTimes[k]));
    PutLe32(at + 60, static_cast<uint32_t>(h.LapTime));
    PutLe32(at + 64, static_cast<uint32_t>(h.SampleCount));
}

void GetHeader(const uint8_t* at, GhostHeader* h)
{
    h->CarType = static_cast<int32_t>(GetLe32(at));
    std::memcpy(h->Name, at + 4, GHOST_NAME_LENGTH);
    // Forced whatever the file holds, so a name that fills all 16 bytes loses its last character
    // instead of running on.
    h->Name[GHOST_NAME_LENGTH - 1] = 0;
    for (int k = 0; k < GHOST_SPLIT_COUNT; ++k)
        h->SplitTimes[k] = static_cast<int32_t>(GetLe32(at + 20 + 4 * k));
    h->LapTime = static_cast<int32_t>(GetLe32(at + 60));
    h->SampleCount = static_cast<int32_t>(GetLe32(at + 64));
}

void PutSample(uint8_t* at, const GhostSample& s)
{
    PutLe32(at, s.Time);
    at[4] = static_cast<uint8_t>(s.Steering);
    at[5] = s.Unused;
    PutLe16(at + 6, static_cast<uint16_t>(s.X));
    PutLe16(at + 8, static_cast<uint16_t>(s.Y));
    PutLe16(at + 10, static_cast<uint16_t>(s.Z));
    at[12] = static_cast<uint8_t>(s.Qx);
    at[13] = static_cast<uint8_t>(s.Qy);
    at[14] = static_cast<uint8_t>(s.Qz);
    at[15] = static_cast<uint8_t>(s.Qw);
}

void GetSample(const uint8_t* at, GhostSample* s)
{
    s->Time = GetLe32(at);
    s->Steering = static_cast<int8_t>(at[4]);
    s->Unused = at[5];
    s->X = static_cast<int16_t>(GetLe16(at + 6));
    s->Y = static_cast<int16_t>(GetLe16(at + 8));
    s->Z = static_cast<int16_t>(GetLe16(at + 10));
    s->Qx = static_cast<int8_t>(at[12]);
    s->Qy = static_cast<int8_t>(at[13]);
    s->Qz = static_cast<int8_t>(at[14]);
    s->Qw = static_cast<int8_t>(at[15]);
    // An orientation of nothing at all is taken as no turn.
    if (s->Qx == 0 && s->Qy == 0 && s->Qz == 0 && s->Qw == 0)
        s->Qw = 100;
}

// The car name of field 4: the characters before its ";".
bool GetCarName(const uint8_t* field, char* out, size_t outSize)
{
    const void* end = std::memchr(field, ';', GHOST_TEXT_FIELD_LENGTH);
    if (!end)
        return false;
    size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - field);
    // The name needs room for its terminator, and a zero byte inside it would end the string
    // early; either case refuses the field before out is touched.
    if (n + 1 > outSize || std::memchr(field, 0, n))
        return false;
    std::memcpy(out, field, n);
    out[n] = 0;
    return true;
}
} // namespace

void EncodeGhostFile(const GhostLap& lap, const GhostFileText& text, uint8_t* out)
{
    std::memset(out, 0, GHOST_FILE_SIZE);
    char field[64];
    std::snprintf(field, sizeof field, "%-20s%1.2f", "Zorvic Ghost File", 1.01);
    PutTextField(out, field);
    PutTextField(out + 1 * GHOST_TEXT_FIELD_LENGTH, text.Title ? text.Title : "");
    std::snprintf(field, sizeof field, "%s%s%s", text.Mirrored ? "Mir:" : "",
                  text.Reversed ? "Rev:" : "", text.Modified ? "Cht:" : "");
    PutTextField(out + 2 * GHOST_TEXT_FIELD_LENGTH, field);
    PutTextField(out + 3 * GHOST_TEXT_FIELD_LENGTH, text.CarName ? text.CarName : "");
    PutTextField(out + 4 * GHOST_TEXT_FIELD_LENGTH, text.DriverName ? text.DriverName : "");
    int32_t ms = lap.Header.LapTime;
    // Padded with spaces, not zeros: 83456 ms becomes " 1:23:456".
    std::snprintf(field, sizeof field, "%2d:%2d:%3d", ms / 60000, ms / 1000 % 60, ms % 1000);
    PutTextField(out + 5 * GHOST_TEXT_FIELD_LENGTH, field);
    PutTextField(out + 6 * GHOST_TEXT_FIELD_LENGTH, "");
    PutTextField(out + 7 * GHOST_TEXT_FIELD_LENGTH, "");
    PutHeader(out + HEADER_AT, lap.Header);
    // All 1000 slots are written whatever SampleCount says, which keeps the file size constant.
    for (int k = 0; k < GHOST_SAMPLE_COUNT; ++k)
        PutSample(out + SAMPLES_AT + k * sizeof(GhostSample), lap.Samples[k]);
    // strncpy fills the rest of the field with zeros and adds no terminator to a name of 64
    // characters. The decoder builds its side the same way, so the two compare equal byte for
    // byte.
    if (text.LevelDirectory)
        std::strncpy(reinterpret_cast<char*>(out + LEVEL_AT), text.LevelDirectory,
                     GHOST_LEVEL_NAME_LENGTH);
    PutLe32(out + CRC_AT, ComputeCrc32(out, CRC_AT));
}

int DecodeGhostFile(const uint8_t* bytes, size_t size, const char* levelDirectory, GhostLap* lap,
                    char* carName, size_t carNameSize)
{
    if (size != GHOST_FILE_SIZE)
        return GHOST_FILE_MALFORMED;
    char level[GHOST_LEVEL_NAME_LENGTH] = {};
    std::strncpy(level, levelDirectory ? levelDirectory : "", GHOST_LEVEL_NAME_LENGTH);
    // Tested ahead of the checksum, so a file with another level's name is reported as such even
    // if it is damaged too.
    if (std::memcmp(bytes + LEVEL_AT, level, GHOST_LEVEL_NAME_LENGTH) != 0)
        return GHOST_FILE_OTHER_LEVEL;
    if (GetLe32(bytes + CRC_AT) != ComputeCrc32(bytes, CRC_AT))
        return GHOST_FILE_BAD_CHECKSUM;
    GhostHeader header;
    GetHeader(bytes + HEADER_AT, &header);
    if (header.SampleCount < 2 || header.SampleCount > GHOST_SAMPLE_COUNT)
        return GHOST_FILE_MALFORMED;
    // The last test that can fail. It writes carName only on success, and the lap is filled after
    // it, so a refused file leaves both as they were.
    if (!GetCarName(bytes + 3 * GHOST_TEXT_FIELD_LENGTH, carName, carNameSize))
        return GHOST_FILE_MALFORMED;
    lap->Header = header;
    for (int k = 0; k < GHOST_SAMPLE_COUNT; ++k)
        GetSample(bytes + SAMPLES_AT + k * sizeof(GhostSample), &lap->Samples[k]);
    return GHOST_FILE_OK;
}
