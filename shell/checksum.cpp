/*
 * Shifts whole 32-bit words through a CRC register, from memory or from a stream read in chunks,
 * and compares the result with a trailer at the end of the file. Memory and stream share one
 * feeding routine, start value and final inversion, so a checksum computed from a buffer matches
 * one computed from the same bytes in a file. The file routines save the caller's position, seek
 * to the end to measure, checksum from offset 0 and then seek back.
 */
#include "shell/checksum.h"

#include <cstring>

namespace
{
constexpr uint32_t Crc32Polynomial = 0x04C11DB7;
constexpr long BinaryTrailerLength = 4;
constexpr long TextTrailerLength = 8;

long TrailerLength(int binaryTrailer)
{
    return binaryTrailer ? BinaryTrailerLength : TextTrailerLength;
}

// Assembled byte by byte, so the result depends on neither the host's byte order nor the alignment
// of the pointer.
uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Each word enters the register lowest bit first, with no reflection and no augmentation.
uint32_t FeedCrc32Words(uint32_t reg, const uint8_t* bytes, size_t words)
{
    for (size_t w = 0; w < words; ++w, bytes += 4)
    {
        uint32_t word = ReadLittleEndian32(bytes);
        for (int bit = 0; bit < 32; ++bit)
        {
            // The top bit must be saved before the shift discards it, as it decides the XOR. A
            // register of 0x80000000 fed a 1 bit shifts to 1 and then becomes 0x04C11DB6.
            uint32_t top = reg >> 31;
            reg = (reg << 1) | (word & 1);
            if (top)
            {
                reg ^= Crc32Polynomial;
            }
            word >>= 1;
        }
    }
    return reg;
}

// Leaves the position at the end of the file, so callers must seek before reading. A failed seek
// or tell gives a negative length.
long StreamLength(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0)
    {
        return -1;
    }
    return ftell(file);
}

// The checksum of the first length bytes. Read in chunks of whole words, so no file needs a
// buffer of its own size; a short read fails rather than checksumming bytes never read.
int ChecksumStreamPrefix(FILE* file, long length, uint32_t* crc)
{
    // A negative length covers both a failed measurement and a file shorter than its trailer: 5
    // bytes less an 8-character trailer is -3.
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0)
    {
        return 0;
    }
    uint8_t buffer[4096];
    uint32_t reg = 0xFFFFFFFF;
    long left = length;
    while (left > 0)
    {
        size_t want =
            left < static_cast<long>(sizeof(buffer)) ? static_cast<size_t>(left) : sizeof(buffer);
        if (fread(buffer, 1, want, file) != want)
        {
            return 0;
        }
        // The buffer size is a multiple of 4, so only the last chunk can drop odd bytes and words
        // never straddle two chunks. 10000 bytes are read as 4096, 4096 and 1808.
        reg = FeedCrc32Words(reg, buffer, want / 4);
        left -= static_cast<long>(want);
    }
    *crc = ~reg;
    return 1;
}

void RestorePosition(FILE* file, long position)
{
    // Seeking resets the end-of-file flag but not the error flag, so both are cleared for the
    // caller first.
    clearerr(file);
    fseek(file, position, SEEK_SET);
}

uint32_t TrailerValue(const uint8_t* trailer, int binaryTrailer)
{
    if (binaryTrailer)
    {
        return ReadLittleEndian32(trailer);
    }
    // A zero byte would end the text early and hide the characters before it.
    if (memchr(trailer, 0, TextTrailerLength))
    {
        return 0;
    }
    char text[2 + TextTrailerLength + 1] = "0x";
    memcpy(text + 2, trailer, TextTrailerLength);
    text[2 + TextTrailerLength] = 0;
    return ParseHexTrailer(text);
}
} // namespace

uint32_t ComputeCrc32(const void* data, size_t length)
{
    if (!data)
    {
        return 0;
    }
    // Fewer than 4 bytes feed no words, and the inverted start value is then 0, the same result as
    // for null.
    return ~FeedCrc32Words(0xFFFFFFFF, static_cast<const uint8_t*>(data), length / 4);
}

uint32_t ChecksumOpenFile(FILE* file, int excludeTrailer, int binaryTrailer)
{
    if (!file)
    {
        return 0;
    }
    long position = ftell(file);
    if (position < 0)
    {
        return 0;
    }
    long length = StreamLength(file);
    if (length >= 0 && excludeTrailer)
    {
        length -= TrailerLength(binaryTrailer);
    }
    uint32_t crc = 0;
    if (!ChecksumStreamPrefix(file, length, &crc))
    {
        crc = 0;
    }
    RestorePosition(file, position);
    return crc;
}

int CheckFileChecksum(FILE* file, int binaryTrailer)
{
    if (!file)
    {
        return 0;
    }
    long position = ftell(file);
    if (position < 0)
    {
        return 0;
    }
    long trailerLength = TrailerLength(binaryTrailer);
    // If measuring failed, this goes further below zero and the first test of the match rejects
    // it.
    long dataLength = StreamLength(file) - trailerLength;
    uint32_t crc = 0;
    uint8_t trailer[TextTrailerLength];
    // A file shorter than its trailer, or one that cannot be read whole, never passes, even
    // when its trailer would read as 0.
    int match = dataLength >= 0 && ChecksumStreamPrefix(file, dataLength, &crc) &&
                fseek(file, dataLength, SEEK_SET) == 0 &&
                fread(trailer, 1, static_cast<size_t>(trailerLength), file) ==
                    static_cast<size_t>(trailerLength) &&
                crc == TrailerValue(trailer, binaryTrailer);
    RestorePosition(file, position);
    return match ? 1 : 0;
}

uint32_t ParseHexTrailer(const char* text)
{
    if (!text)
    {
        return 0;
    }
    uint32_t value = 0;
    uint32_t weight = 1;
    // Walks from the last character with a growing weight: in "0x1F" the F adds 15, the 1 adds 16,
    // and the x returns 31. Text without an x is read to its start.
    for (size_t i = strlen(text); i > 0; --i)
    {
        char c = text[i - 1];
        if (c >= 'a' && c <= 'z')
        {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c == ' ' || c == '\t')
        {
            continue;
        }
        if (c == 'X')
        {
            return value;
        }
        uint32_t digit;
        if (c >= '0' && c <= '9')
        {
            digit = static_cast<uint32_t>(c - '0');
        }
        else if (c >= 'A' && c <= 'F')
        {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        }
        else
        {
            return 0;
        }
        value += digit * weight;
        // After eight digits the weight wraps to 0, so digits further left are still checked but
        // add nothing.
        weight *= 16;
    }
    return value;
}
