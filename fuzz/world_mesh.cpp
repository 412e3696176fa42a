// Arbitrary bytes as a level's world mesh: the reader must stay inside them, and a world it
// accepts must hold what the drawers rely on, reflect over a mirror zone, take visibility masks
// and free cleanly.
// Seeds: levels frontend.w
#include "scene/world_mesh.h"
#include "platform/message_box.h"
#include "scene/mirror_planes.h"
#include "scene/visiboxes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// True only if p is the exact start of one of the count elements. With 32-byte elements, an offset
// of 40 lies in the table but fails the remainder test. A count of 0 refuses every pointer.
bool Inside(const void* p, const void* first, int count, size_t size)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    const uint8_t* start = static_cast<const uint8_t*>(first);
    return b >= start && b < start + count * size && (b - start) % size == 0;
}

// One zone over everything, and one cube box and camera box.
void SetUpZonesAndBoxes()
{
    // A two-byte count of 1, low byte first, then one 92-byte record left at zero but for the box
    // at its offset 20.
    uint8_t rim[2 + 92] = {1, 0};
    const float box[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    memcpy(rim + 2 + 20, box, sizeof(box));
    LoadMirrorPlanesFromMemory(rim, sizeof(rim), "fuzz.rim");
    // A four-byte count of 2, then two 28-byte records. Their first bytes are 1 and 2, and the box
    // starts at byte 4 of each.
    uint8_t vis[4 + 2 * 28] = {2, 0, 0, 0};
    for (int i = 0; i < 2; ++i)
    {
        vis[4 + 28 * i] = static_cast<uint8_t>(i + 1);
        vis[5 + 28 * i] = 7;
        memcpy(vis + 8 + 28 * i, box, sizeof(box));
    }
    InitVisiboxes();
    LoadVisiboxesFromMemory(vis, sizeof(vis), "fuzz.vis");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    if (!LoadWorldFromMemory(data, size, "fuzz.w"))
    {
        // A refused world must leave no cubes or counts behind, and freeing after the refusal must
        // still work.
        if (WorldCubes || WorldCubeCount || WorldBigCubeCount || TextureAnimCount)
        {
            __builtin_trap();
        }
        FreeWorld();
        return 0;
    }
    for (int c = 0; c < WorldCubeCount; ++c)
    {
        const WorldMesh& m = WorldCubes[c].mesh;
        if (m.texturedQuads + m.texturedTris != m.polyCount)
        {
            __builtin_trap();
        }
        for (int i = 0; i < m.polyCount; ++i)
        {
            const WorldPoly& p = m.polys[i];
            int n = p.flags & POLY_QUAD ? 4 : 3;
            // Quads come first and triangles after them: with 2 textured quads in 5 polygons, 0
            // and 1 must have four corners and 2 to 4 three.
            if ((n == 4) != (i < m.texturedQuads) || p.page < 0)
            {
                __builtin_trap();
            }
            for (int k = 0; k < n; ++k)
            {
                if (!Inside(p.vertex[k], m.vertices, m.vertexCount, sizeof(WorldVertex)))
                {
                    __builtin_trap();
                }
            }
        }
    }
    for (int b = 0; b < WorldBigCubeCount; ++b)
    {
        for (int k = 0; k < WorldBigCubes[b].cubeCount; ++k)
        {
            if (!Inside(WorldBigCubes[b].cubes[k], WorldCubes, WorldCubeCount, sizeof(WorldCube)))
            {
                __builtin_trap();
            }
        }
    }
    SetUpZonesAndBoxes();
    BuildVisiboxes();
    BuildMirrorPolys();
    UpdateMirrorSurfaceFlags();
    FreeMirrorPlanes();
    FreeWorld();
    // The second call checks that freeing a world already freed does no harm.
    FreeWorld();
    return 0;
}
