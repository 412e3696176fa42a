// Arbitrary bytes as a track's best-times file: only a whole file whose names end inside their
// fields (or are the empty name's dashes) is taken, and it writes back to the same bytes.
#include "race/best_times.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BestTimesTableRecord table;
    if (!DecodeBestTimes(data, size, &table))
    {
        return 0;
    }
    if (size != BEST_TIMES_FILE_SIZE)
    {
        __builtin_trap();
    }
    uint8_t out[BEST_TIMES_FILE_SIZE];
    EncodeBestTimes(&table, out);
    if (memcmp(out, data, size) != 0)
    {
        __builtin_trap();
    }
    for (const BestTimeRecord& r : table.Records)
    {
        if (strnlen(r.CarName, BEST_TIME_CAR_NAME_LENGTH) == BEST_TIME_CAR_NAME_LENGTH)
        {
            __builtin_trap();
        }
    }
    return 0;
}
