// The CRC-32 that guards data the player could edit by hand: settings progress records, car
// parameter files (hexadecimal text trailer) and ghost files (4-byte trailer). It is fed in its
// own order, so it matches no published CRC-32 variant; the data builder uses these same
// routines for the files it writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The checksum of the whole 32-bit little-endian words of data; 1 to 3 trailing bytes are ignored.
uint32_t ComputeCrc32(const void* data, size_t length);

// The checksum of an open file from its first byte: the whole file, or without its trailer
// (4 bytes when binaryTrailer, else 8 characters) when excludeTrailer. 0 when the file is shorter
// than its trailer or cannot be read in full. The file position is restored.
uint32_t ChecksumOpenFile(FILE* file, int excludeTrailer, int binaryTrailer);

// 1 when the file's trailer (little-endian word, or 8 hexadecimal characters) equals the checksum
// of everything before it; 0 on a mismatch or when the file cannot be read. The position is kept.
int CheckFileChecksum(FILE* file, int binaryTrailer);

// The value of the hexadecimal number at the end of text, read backwards: blanks are skipped, an
// 'x' ends it, any other non-digit gives 0.
uint32_t ParseHexTrailer(const char* text);
