// Arbitrary bytes as a level's visibility file: the reader must stay inside them, loading all
// of it or none, and the regions built from it must answer every query within their tables.
// Seeds: levels *.vis
#include "scene/visiboxes.h"
#include "platform/message_box.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    InitVisiboxes();
    if (!LoadVisiboxesFromMemory(data, size, "fuzz.vis") && AllocVisibox() != &Visiboxes[0])
    {
        __builtin_trap();
    }
    BuildVisiboxes();
    for (int id = 0; id < VISIBOX_ID_COUNT; ++id)
    {
        const CubeBoxIndexEntry& e = CubeBoxIndex[id];
        if (e.count < 0 || e.count > CubeBoxes.count ||
            (e.count && (e.first < CubeBoxes.regions ||
                         e.first + e.count > CubeBoxes.regions + CubeBoxes.count)))
        {
            __builtin_trap();
        }
    }
    for (int i = 0; i < CameraBoxes.count; ++i)
    {
        const VisiBounds& b = CameraBoxes.regions[i].box;
        Vector p = {b.xMin, b.yMin, b.zMin};
        UpdateVisiboxes(&p);
        if (HiddenCubeBoxCount < 0 || HiddenCubeBoxCount > VISIBOX_MAX)
        {
            __builtin_trap();
        }
        IsBoxHidden(&b);
        GetVisiboxMask(&b);
    }
    return 0;
}
