// Arbitrary bytes as a morph frame of a small model: the reader stays inside them, and blends
// with whatever it kept touch only the model's own vertices.
// Seeds: models *.m
#include "platform/message_box.h"
#include "scene/level_models.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// One level: a quad over four vertices.
std::vector<uint8_t> SmallModel()
{
    std::vector<uint8_t> b = {1, 0, 4, 0, 1, 0, 1, 0, 0, 0, 1, 0, 2, 0, 3, 0};
    b.resize(4 + 60, 0);
    const float v[4][6] = {{0, 0, 0, 0, -1, 0}, {0, 0, 9, 0, -1, 0}, {9, 0, 9, 0, -1, 0},
                           {9, 0, 0, 0, -1, 0}};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
    b.insert(b.end(), p, p + sizeof(v));
    return b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    static const std::vector<uint8_t> small = SmallModel();
    Model model = {};
    if (LoadModelFromMemory(small.data(), small.size(), "small.m", &model, 0, 1, 0, 100) != 1)
    {
        __builtin_trap();
    }
    const void* frames[2] = {data, small.data()};
    const size_t sizes[2] = {size, small.size()};
    const char* paths[2] = {"fuzz.m", "small.m"};
    LoadMorphFramesFromMemory(&model, frames, sizes, paths, 2);
    SetMorphFrame(&model, 0, 1, 0.5f);
    SetMorphFrame(&model, 1, 0, 0.0f);
    SetMorphFrame(&model, 0, 0, 0.0f);
    if (model.morphFrameCount != 2)
    {
        __builtin_trap();
    }
    FreeModel(&model, 1);
    return 0;
}
