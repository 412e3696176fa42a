// Arbitrary bytes as the start data a network host sends: the decoder must stay inside them, and a
// record it accepts must hold only indices the grid can use and come back whole from its bytes.
#include "cars/car_info.h"
#include "race/start_data.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CarInfo cars[BUILT_IN_CAR_TYPE_COUNT] = {};
    CarInfoTable = cars;
    CarInfoCount = BUILT_IN_CAR_TYPE_COUNT;
    static StartDataRecord record;
    if (!DecodeStartData(data, size, &record))
    {
        return 0;
    }
    static uint8_t again[START_DATA_SIZE];
    EncodeStartData(&record, again);
    if (record.EntryCount < 0 || record.EntryCount > MAX_START_GRID_ENTRIES)
    {
        __builtin_trap();
    }
    for (int i = 0; i < record.EntryCount; ++i)
    {
        const StartGridEntry& e = record.Grid[i];
        if (e.GridSlot < 0 || e.GridSlot >= MAX_START_GRID_ENTRIES || e.CarType < 0 ||
            e.CarType >= CarInfoCount || e.Name[START_GRID_NAME_LENGTH - 1] != 0)
        {
            __builtin_trap();
        }
    }
    static StartDataRecord back;
    if (!DecodeStartData(again, START_DATA_SIZE, &back) || memcmp(&back, &record, sizeof(back)) != 0)
    {
        __builtin_trap();
    }
    return 0;
}
