// Arbitrary bytes as a level's mirror file: the reader must stay inside them and keep only
// zones the search can use.
// Seeds: levels *.rim
#include "scene/mirror_planes.h"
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
    int loaded = LoadMirrorPlanesFromMemory(data, size, "fuzz.rim");
    if (!loaded && (MirrorZoneCount || MirrorZones))
    {
        __builtin_trap();
    }
    for (int i = 0; i < MirrorZoneCount; ++i)
    {
        const MirrorZone& z = MirrorZones[i];
        if (!std::isfinite(z.height) || !std::isfinite(z.xMin) || !std::isfinite(z.zMax))
        {
            __builtin_trap();
        }
        Vector centre = {(z.xMin + z.xMax) * 0.5f, 0.0f, (z.zMin + z.zMax) * 0.5f};
        if (z.xMin <= z.xMax && z.zMin <= z.zMax && std::isfinite(centre.x) &&
            std::isfinite(centre.z) && !FindMirrorPlane(&centre))
        {
            __builtin_trap();
        }
    }
    FreeMirrorPlanes();
    return 0;
}
