// Arbitrary bytes as a level's trigger file: the reader must stay inside them and keep only
// boxes the trigger pass can test.
// Seeds: levels *.tri
#include "level/triggers.h"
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
    int loaded = LoadTriggersFromMemory(data, size, "fuzz.tri");
    if (!loaded && (TriggerTable.Count || TriggerTable.Triggers))
    {
        __builtin_trap();
    }
    for (int32_t i = 0; i < TriggerTable.Count; ++i)
    {
        const Trigger& t = TriggerTable.Triggers[i];
        bool known = t.Type >= 0 && t.Type < TRIGGER_TYPE_COUNT;
        if (known != (t.Handler != nullptr))
        {
            __builtin_trap();
        }
        for (int a = 0; a < 3; ++a)
        {
            if (!std::isfinite(t.Planes[a].d) || !std::isfinite(t.HalfSize[a]))
            {
                __builtin_trap();
            }
        }
    }
    FreeTriggers();
    return 0;
}
