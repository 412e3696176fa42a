/*
 * Checks the checksum from the bottom up: the CRC of a memory block, the parsing of a hex trailer,
 * the checksum of an open file, and the comparison of a file's data with the trailer stored behind
 * it. Expected file results come from Crc over the same data in memory, so the file tests rest on
 * the fixed values in the first test. File tests start at a position other than the beginning
 * where they check that the call covers the whole file and then puts the position back. The last
 * test swaps the temporary file for a custom stream whose reads stop early.
 */
#include "shell/checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Lowest byte first, the layout of a binary trailer: 0x1A2B3C4D becomes 4D 3C 2B 1A. The string is
// sized beforehand, so zero bytes count towards its length.
std::string LittleEndian(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// Padded to eight digits, the fixed width of a text trailer: 0xFF gives "000000FF". The ninth char
// holds the terminator.
std::string HexText(uint32_t value, bool upper)
{
    char text[9];
    snprintf(text, sizeof(text), upper ? "%08X" : "%08x", value);
    return text;
}

// Passes the string's own size, so data with zero bytes in it is covered to its end.
uint32_t Crc(const std::string& bytes)
{
    return ComputeCrc32(bytes.data(), bytes.size());
}

// An anonymous file holding bytes, positioned at offset.
FILE* FileWith(const std::string& bytes, long offset)
{
    // The temporary file disappears when it is closed, so the caller must fclose it. The checks
    // are EXPECT because ASSERT can only be used in a function that returns void.
    FILE* file = tmpfile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    // The seek also has to stand between the writing and the caller's reading: C does not allow
    // input right after output on one stream without it.
    EXPECT_EQ(fseek(file, offset, SEEK_SET), 0);
    return file;
}
} // namespace

TEST(ComputeCrc32, UsesWholeWordsOnly)
{
    struct Case
    {
        const char* text;
        uint32_t crc;
    };
    // Only complete groups of four bytes count. Up to three bytes make no word and give 0; "abcde"
    // has one word and a spare byte, so it gives the same value as "abcd".
    const Case cases[] = {
        {"", 0},
        {"a", 0},
        {"ab", 0},
        {"abc", 0},
        {"abcd", 0xBEBDE4A2},
        {"abcde", 0xBEBDE4A2},
        {"abcdefg", 0xBEBDE4A2},
        {"abcdefgh", 0x80D5C183},
        {"abcdefghijk", 0x80D5C183},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ComputeCrc32(c.text, strlen(c.text)), c.crc) << '"' << c.text << '"';
    }
}

TEST(ComputeCrc32, SeesEveryBitOfAWord)
{
    // Two words, so the 64 single-bit changes also cover a word that is not the first.
    const std::string base = "abcdefgh";
    for (size_t byte = 0; byte < base.size(); ++byte)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            std::string flipped = base;
            flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
            EXPECT_NE(Crc(flipped), Crc(base)) << "byte " << byte << " bit " << bit;
        }
    }
}

TEST(ParseHexTrailer, ReadsTheNumberAtTheEnd)
{
    struct Case
    {
        const char* text;
        uint32_t value;
    };
    // Digits are taken from the last character backwards until an x or the start of the text, so
    // "junk 0xFF" never reaches the word in front. In "0x12 34 56" the blanks take up no place and
    // the digits close up to 0x123456. Another character that is not a hex digit, such as a line
    // end, makes the whole result 0 instead of ending the number there.
    const Case cases[] = {
        {"0x1A2B3C4D", 0x1A2B3C4D},
        {"0x1a2b3c4d", 0x1A2B3C4D},
        {"0XdeadBEEF", 0xDEADBEEF},
        {"0x1234567 ", 0x1234567}, // a blank is skipped, not counted as a digit place
        {"0x 1234567", 0x1234567},
        {"0x12 34 56", 0x123456},
        {"0x1234\n678", 0},
        {"0x1234567\r", 0},
        {"0x12G45678", 0},
        {"12345678", 0x12345678}, // reaching the first character ends the scan too
        {"junk 0xFF", 0xFF},
        {"0x", 0},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ParseHexTrailer(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(ParseHexTrailer(nullptr), 0u);
}

TEST(ChecksumOpenFile, CoversTheFileWithOrWithoutItsTrailer)
{
    const std::string data = "abcdefgh";
    struct Case
    {
        std::string file;
        int excludeTrailer;
        int binaryTrailer;
        uint32_t crc;
    };
    // With excludeTrailer set, the last 4 bytes are left out for a binary trailer and the last 8
    // for a text one; without it, binaryTrailer makes no difference. The "xy" row has 14 bytes: 10
    // remain after the trailer, which is two words and 2 ignored bytes. "abcdefg" has 7 bytes,
    // fewer than the 8 of a text trailer, so the result is 0.
    const Case cases[] = {
        {data, 0, 0, Crc(data)},
        {data, 0, 1, Crc(data)},
        {data + "WXYZ", 1, 1, Crc(data)},
        {data + "12345678", 1, 0, Crc(data)},
        {data + "xy" + "WXYZ", 1, 1, Crc(data)}, // a 2-byte tail before the trailer is ignored
        {"abc", 1, 1, 0},                        // shorter than its trailer
        {"abcdefg", 1, 0, 0},
        {"", 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        // Starting in the middle shows two things: the checksum still begins at byte 0, and the
        // caller's position is restored afterwards.
        long position = c.file.size() / 2;
        FILE* file = FileWith(c.file, position);
        EXPECT_EQ(ChecksumOpenFile(file, c.excludeTrailer, c.binaryTrailer), c.crc)
            << '"' << c.file << '"';
        EXPECT_EQ(ftell(file), position) << '"' << c.file << '"';
        fclose(file);
    }
}

TEST(ChecksumOpenFile, ReadsAFileLongerThanOneChunkToItsLastWholeWord)
{
    // Longer than the reader's 4096-byte chunk, and of an odd length.
    std::string data;
    // 9193 bytes: two full chunks and part of a third, with one byte left over after 2298 words.
    for (int i = 0; i < 2 * 4096 + 1001; ++i)
    {
        // 131 * 4096 is a multiple of 256, so i * 131 alone would fill each chunk with the same
        // bytes. The i / 7 part shifts them, and a chunk read twice or out of order does not look
        // like the right data.
        data.push_back(static_cast<char>(i * 131 + i / 7));
    }
    FILE* file = FileWith(data + "WXYZ", 17);
    EXPECT_EQ(ChecksumOpenFile(file, 1, 1), Crc(data));
    EXPECT_EQ(ChecksumOpenFile(file, 0, 0), Crc(data + "WXYZ"));
    // Shows that the checks above could not pass on the first chunk alone.
    EXPECT_NE(Crc(data), Crc(data.substr(0, 4096)));
    EXPECT_EQ(ftell(file), 17);
    fclose(file);
}

TEST(CheckFileChecksum, ComparesTheTrailerWithTheData)
{
    // 29 bytes, which is seven words and one spare byte. The edit below is at index 3, inside the
    // first word; a change to the final line feed at index 28 would not alter the checksum.
    const std::string data = "Car parameters\r\nTOPSPEED 42\r\n";
    const uint32_t crc = Crc(data);
    const std::string zeroWord(4, '\0');
    std::string edited = data;
    edited[3] = 'X';
    struct Case
    {
        const char* what;
        std::string file;
        int binaryTrailer;
        int result;
    };
    // A file passes only if its trailer, read in the requested form, equals the checksum of the
    // whole words before it. The line-end row cuts the text to seven digits so that the trailer is
    // still 8 bytes and the line feed falls inside it. Four zero bytes pass because no data has
    // checksum 0, but "0000000" fails: it is too short to hold a text trailer, whatever its digits
    // say.
    const Case cases[] = {
        {"binary trailer", data + LittleEndian(crc), 1, 1},
        {"binary trailer of changed data", edited + LittleEndian(crc), 1, 0},
        {"binary trailer off by one", data + LittleEndian(crc + 1), 1, 0},
        {"upper-case text trailer", data + HexText(crc, true), 0, 1},
        {"lower-case text trailer", data + HexText(crc, false), 0, 1},
        {"text trailer of changed data", edited + HexText(crc, true), 0, 0},
        {"text trailer read as binary", data + HexText(crc, true), 1, 0},
        {"binary trailer read as text", data + LittleEndian(crc), 0, 0},
        {"text trailer with a line end", data + HexText(crc, true).substr(0, 7) + "\n", 0, 0},
        {"tail bytes before the trailer",
         std::string("abcdefgh") + "xyz" + LittleEndian(Crc("abcdefgh")), 1, 1},
        {"nothing but a zero trailer", zeroWord, 1, 1},
        {"shorter than a binary trailer", std::string(3, '\0'), 1, 0},
        {"shorter than a text trailer", "0000000", 0, 0},
        {"empty", "", 1, 0},
    };
    for (const Case& c : cases)
    {
        long position = c.file.size() / 3;
        FILE* file = FileWith(c.file, position);
        EXPECT_EQ(CheckFileChecksum(file, c.binaryTrailer), c.result) << c.what;
        EXPECT_EQ(ftell(file), position) << c.what;
        fclose(file);
    }
}

TEST(CheckFileChecksum, ABlankStandsForALeadingZeroDigit)
{
    // Find data whose checksum has a leading zero digit, then write that digit as a blank.
    std::string data = "seed";
    // Tries successive numbers behind "seed" until the top four bits of the checksum are 0. Each
    // candidate is 8 bytes, so the number is a whole word and does affect the result.
    for (uint32_t n = 0; Crc(data) >> 28 != 0; ++n)
    {
        data = "seed" + LittleEndian(n);
    }
    std::string trailer = HexText(Crc(data), true);
    // The blank keeps the trailer at 8 characters. The parser skips it, so " 1234567" reads as
    // 0x01234567.
    trailer[0] = ' ';
    FILE* file = FileWith(data + trailer, 0);
    EXPECT_EQ(CheckFileChecksum(file, 0), 1);
    fclose(file);
}

namespace
{
// A stream that reports its full length but reads nothing from a hole in its middle, as a file
// truncated between the length check and the read would.
struct ShortReadStream
{
    std::string bytes;
    // The hole runs from holeStart up to but not including holeEnd; equal values mean there is
    // none.
    long holeStart;
    long holeEnd;
    long position;
};

// Returning 0 tells stdio that the file has ended, which is how the hole looks like a truncation.
ssize_t ShortRead(void* cookie, char* out, size_t size)
{
    auto* s = static_cast<ShortReadStream*>(cookie);
    if (s->position >= s->holeStart && s->position < s->holeEnd)
    {
        return 0;
    }
    // A read that begins before the hole stops at its edge: with a hole from 8 to 32, a request
    // for 4096 bytes at position 0 gets 8.
    long end = s->position < s->holeStart ? s->holeStart : static_cast<long>(s->bytes.size());
    long n = std::min(static_cast<long>(size), end - s->position);
    // ShortSeek accepts positions beyond the end, where the remaining count is zero or negative.
    if (n <= 0)
    {
        return 0;
    }
    memcpy(out, s->bytes.data() + s->position, static_cast<size_t>(n));
    s->position += n;
    return n;
}

int ShortSeek(void* cookie, off64_t* offset, int whence)
{
    auto* s = static_cast<ShortReadStream*>(cookie);
    // SEEK_END counts from the full length, hole included, so a length check sees nothing wrong.
    long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->bytes.size();
    long target = base + static_cast<long>(*offset);
    if (target < 0)
    {
        return -1;
    }
    // The new absolute position must also be written back through offset, since stdio takes it
    // from there.
    s->position = target;
    *offset = target;
    return 0;
}

FILE* OpenShortReadStream(ShortReadStream* s)
{
    // With no close function, fclose leaves the ShortReadStream alone; the caller owns it and must
    // keep it alive until then.
    cookie_io_functions_t io = {ShortRead, nullptr, ShortSeek, nullptr};
    return fopencookie(s, "rb", io);
}
} // namespace

TEST(CheckFileChecksum, AShortReadFailsInsteadOfChecksummingUnreadBytes)
{
    // The trailer is right for the full data; the read stops after 8 of the 32 data bytes.
    std::string data(32, '\0');
    // 36 bytes with a hole from 8 to 32. As the data is all zeros, code that ignored the short
    // read and used a zeroed buffer would still match the trailer.
    ShortReadStream stream = {data + LittleEndian(Crc(data)), 8, 32, 0};
    FILE* file = OpenShortReadStream(&stream);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fseek(file, 5, SEEK_SET), 0);
    EXPECT_EQ(CheckFileChecksum(file, 1), 0);
    EXPECT_EQ(ftell(file), 5);
    // The checksum call reports a short read as 0, and the position must come back here too.
    EXPECT_EQ(ChecksumOpenFile(file, 1, 1), 0u);
    EXPECT_EQ(ftell(file), 5);
    fclose(file);

    // The same stream read in full passes, so the failure above is the short read's.
    ShortReadStream whole = {data + LittleEndian(Crc(data)), 0, 0, 0};
    file = OpenShortReadStream(&whole);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CheckFileChecksum(file, 1), 1);
    EXPECT_EQ(ChecksumOpenFile(file, 1, 1), Crc(data));
    fclose(file);
}
