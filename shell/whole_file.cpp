/*
 * Sizes a file by seeking to its end, checks the size against the cap before allocating, and
 * reports a missing file apart from a bad one.
 */
#include "shell/whole_file.h"

#include "shell/log.h"

bool ReadWholeFile(FILE* file, size_t maxBytes, std::vector<uint8_t>* bytes)
{
    if (fseek(file, 0, SEEK_END) != 0)
    {
        return false;
    }
    long length = ftell(file);
    if (length < 0 || static_cast<unsigned long>(length) > maxBytes ||
        fseek(file, 0, SEEK_SET) != 0)
    {
        return false;
    }
    bytes->resize(static_cast<size_t>(length));
    // An empty file succeeds without a read; otherwise a short read is a failure.
    return bytes->empty() || fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
}

WholeFileResult ReadWholeDataFile(const char* path, size_t maxBytes, std::vector<uint8_t>* bytes)
{
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return WHOLE_FILE_MISSING;
    }
    bool read = ReadWholeFile(file, maxBytes, bytes);
    fclose(file);
    return read ? WHOLE_FILE_READ : WHOLE_FILE_BAD;
}
