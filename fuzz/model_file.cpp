// Arbitrary bytes as a .m file: the reader must stay inside them, and what it accepts must hold
// what the drawers rely on, on a normal and on a mirrored track.
// Seeds: models *.m
#include "platform/message_box.h"
#include "scene/models.h"
#include "shell/settings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

// Loads the same bytes twice, with CurrentGame.Mirrored at 0 and then 1, into five zeroed models,
// and traps on the first broken rule. The returned level count splits the array: models from that
// index on must have stayed empty. Each pass frees its models before the next load.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    for (int mirrored = 0; mirrored < 2; ++mirrored)
    {
        CurrentGame.Mirrored = mirrored;
        Model models[5] = {};
        // Odd sizes pass 100 as the last argument, even sizes 61.
        int levels = LoadModelFromMemory(data, size, "fuzz.m", models, 7, 5, MODEL_TEXTURE_ADD,
                                         size % 2 ? 100 : 61);
        if (levels < 0 || levels > 5)
        {
            __builtin_trap();
        }
        for (int i = 0; i < 5; ++i)
        {
            const Model& m = models[i];
            if (i >= levels && (m.block || m.polyCount || m.vertexCount))
            {
                __builtin_trap();
            }
            if (m.texturedQuads + m.texturedTris != m.polyCount)
            {
                __builtin_trap();
            }
            for (int p = 0; p < m.polyCount; ++p)
            {
                const ModelPoly& poly = m.polys[p];
                // Quads come first: with 3 textured quads among 5 polys, 0 to 2 must have four
                // corners, 3 and 4 must not.
                if ((ModelPolyCorners(poly.flags) == 4) != (p < m.texturedQuads) || poly.page < 0 ||
                    poly.page >= 327 || !std::isfinite(poly.plane.a) || !std::isfinite(poly.plane.d))
                {
                    __builtin_trap();
                }
                // This walks the whole array, so a triangle's spare fourth pointer must also land
                // among the model's vertices.
                for (const ModelVertex* v : poly.vertex)
                {
                    if (v < m.vertices || v >= m.vertices + m.vertexCount)
                    {
                        __builtin_trap();
                    }
                }
            }
        }
        FreeModel(models, 5);
    }
    CurrentGame.Mirrored = 0;
    return 0;
}
