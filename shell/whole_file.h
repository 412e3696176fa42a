// Reads a whole open file into memory for the bounded reader, refusing one larger than its cap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The file's bytes from its start; false when it cannot be sized, is longer than maxBytes or
// reads short. The caller keeps and closes the file.
bool ReadWholeFile(FILE* file, size_t maxBytes, std::vector<uint8_t>* bytes);

enum WholeFileResult
{
    WHOLE_FILE_MISSING, // no such file (opened through the logged open)
    WHOLE_FILE_READ,
    WHOLE_FILE_BAD, // too long or unreadable
};

// Opens, reads whole and closes a data file.
WholeFileResult ReadWholeDataFile(const char* path, size_t maxBytes, std::vector<uint8_t>* bytes);
