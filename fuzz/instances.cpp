// Arbitrary bytes as a level's instance file, read against a table of two instance models: the
// reader must stay inside the bytes and keep only instances of models in the table.
// Seeds: levels *.fin
#include "level/instances.h"
#include "platform/message_box.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    static InstanceModel models[2];
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    // Models without levels of detail: names are all the reader needs.
    memset(models, 0, sizeof(models));
    strcpy(models[0].Name, "TILE");
    strcpy(models[1].Name, "BOLLARD");
    InstanceModelTable = {models, 2};
    int loaded = LoadInstancesFromMemory(data, size, "fuzz.fin");
    if (InstanceTable.Count < 0 || InstanceTable.Count > MAX_INSTANCES ||
        (!loaded && InstanceTable.Count))
    {
        __builtin_trap();
    }
    for (int32_t i = 0; i < InstanceTable.Count; ++i)
    {
        const LevelInstance& in = InstanceTable.Instances[i];
        if (in.Model >= 2 || !std::isfinite(in.Position.x) || !(in.Flags & INSTANCE_RGB_SET))
        {
            __builtin_trap();
        }
    }
    FreeInstances();
    InstanceModelTable = {nullptr, 0};
    return 0;
}
