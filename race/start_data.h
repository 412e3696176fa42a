// Race start data and the start grid.
#pragma once
#include <cstdint>

constexpr int MAX_START_GRID_ENTRIES = 300;

// Only the fields read so far.
struct StartGridEntry
{
    int32_t CarType;
};

struct StartDataRecord
{
    int32_t LocalEntry; // the entry whose player becomes LocalPlayer
    int32_t EntryCount;
    StartGridEntry Grid[MAX_START_GRID_ENTRIES];
};

extern StartDataRecord StartData;

void ClearStartData();
