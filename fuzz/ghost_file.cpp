// Arbitrary bytes as a ghost file: the reader must stay inside them, and a lap it accepts must
// hold a sample count the ghost player can index and a terminated name. Each input is read as it
// is and again with its checksum made good, so the checks past the checksum are reached.
#include "cars/car_info.h"
#include "race/ghost_file.h"
#include "shell/checksum.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
void Check(const uint8_t* data, size_t size, const char* level)
{
    static GhostLap lap;
    char carName[CAR_NAME_LENGTH + 1];
    if (DecodeGhostFile(data, size, level, &lap, carName, sizeof carName) != GHOST_FILE_OK)
        return;
    if (lap.Header.SampleCount < 2 || lap.Header.SampleCount > GHOST_SAMPLE_COUNT ||
        lap.Header.Name[GHOST_NAME_LENGTH - 1] != 0 || std::strlen(carName) > CAR_NAME_LENGTH)
        __builtin_trap();
    for (const GhostSample& s : lap.Samples)
        if (s.Qx == 0 && s.Qy == 0 && s.Qz == 0 && s.Qw == 0)
            __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char level[GHOST_LEVEL_NAME_LENGTH + 1] = {};
    constexpr size_t levelAt = GHOST_FILE_SIZE - 4 - GHOST_LEVEL_NAME_LENGTH;
    if (size == GHOST_FILE_SIZE)
        std::memcpy(level, data + levelAt, GHOST_LEVEL_NAME_LENGTH);
    Check(data, size, level);
    if (size != GHOST_FILE_SIZE)
        return 0;
    std::vector<uint8_t> sealed(data, data + size);
    uint32_t crc = ComputeCrc32(sealed.data(), size - 4);
    for (int i = 0; i < 4; ++i)
        sealed[size - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    Check(sealed.data(), size, level);
    return 0;
}
