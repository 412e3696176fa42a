// Arbitrary bytes as a level's track zone file: the reader must stay inside them and keep only
// zones the box test can use, sorted by id with a header for every id.
// Seeds: levels *.taz
#include "ai/ai_zones.h"
#include "platform/message_box.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    int loaded = LoadAiZonesFromMemory(data, size, "fuzz.taz");
    if (!loaded && (AiZoneTable.Count || AiZoneTable.Zones || AiZoneTable.HeaderCount))
    {
        __builtin_trap();
    }
    int32_t counted = 0;
    for (int32_t id = 0; id < AiZoneTable.HeaderCount; ++id)
    {
        const AiZoneHeader& h = AiZoneTable.Headers[id];
        for (int32_t i = 0; i < h.Count; ++i)
        {
            if (h.First[i].Id != id || !std::isfinite(h.First[i].BoundsMax.x))
            {
                __builtin_trap();
            }
            Vector centre = h.First[i].Centre;
            IsPointInZone(&centre, &h.First[i]);
        }
        counted += h.Count;
    }
    if (counted != AiZoneTable.Count)
    {
        __builtin_trap();
    }
    FreeAiZones();
    return 0;
}
