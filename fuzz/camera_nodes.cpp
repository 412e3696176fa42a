// Arbitrary bytes as a level's camera-node file: the reader must stay inside them and keep only
// node tables whose links the cameras can follow.
// Seeds: levels *.cam
#include "race/camera_nodes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
    {
        return 0; // an empty buffer cannot be opened on every C library
    }
    int count = LoadCameraNodes(file);
    fclose(file);
    if (count < -1 || count > CAMERA_NODE_MAX)
    {
        __builtin_trap();
    }
    for (int i = 0; i < count; ++i)
    {
        if (CameraNodes[i].Link < -1 || CameraNodes[i].Link >= count)
        {
            __builtin_trap();
        }
    }
    return 0;
}
