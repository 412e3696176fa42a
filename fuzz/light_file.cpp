// Arbitrary bytes as a level's light file: the reader loads all of it or none, bakes into a small
// world without leaving its colours' bytes, and whatever stays in the table lights a cube and a
// model without dividing by zero or overflowing.
// Seeds: levels *.lit
#include "platform/message_box.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "scene/lights.h"
#include "scene/models.h"
#include "scene/world_mesh.h"
#include "shell/program_entry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
WorldVertex Vertices[4];
WorldPoly Polys[1];
WorldCube Cube;
ModelVertex ModelVerts[4];

void MakeWorld()
{
    const Vector at[4] = {{0, 0, 0}, {0, 0, 500}, {500, 0, 500}, {500, -300, 0}};
    for (int i = 0; i < 4; ++i)
    {
        Vertices[i] = WorldVertex{};
        Vertices[i].position = at[i];
        Vertices[i].normal = {0, -1, 0};
        ModelVerts[i] = ModelVertex{};
        ModelVerts[i].position = at[i];
        ModelVerts[i].normal = {0, -1, 0};
    }
    Polys[0] = WorldPoly{};
    Polys[0].flags = POLY_QUAD;
    for (int k = 0; k < 4; ++k)
    {
        Polys[0].vertex[k] = &Vertices[k];
        Polys[0].colour[k] = 0xFF808080u;
    }
    Cube = WorldCube{};
    Cube.centreX = Cube.centreZ = 250;
    Cube.radius = 500;
    Cube.xMin = Cube.zMin = 0;
    Cube.xMax = Cube.zMax = 500;
    Cube.yMin = -300;
    Cube.mesh.polyCount = 1;
    Cube.mesh.vertexCount = 4;
    Cube.mesh.polys = Polys;
    Cube.mesh.vertices = Vertices;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string sink;
    sink.clear();
    PlatformCaptureDebugOutput(&sink);
    NoSound = 1;
    RenderSettings.LightFlag = 1;
    MakeWorld();
    WorldCubes = &Cube;
    WorldCubeCount = 1;
    ClearLightFlags();
    if (!LoadLightsFromMemory(data, size, "fuzz.lit") && AllocLight() != &LightTable[0])
    {
        __builtin_trap();
    }
    FrameTime = 0.05f;
    UpdateLights();
    LightWorldCube(&Cube);
    Vector centre = {250, 0, 250};
    const float box[6] = {0, 500, -300, 0, 0, 500};
    CollectObjectLights(&centre, box, 500);
    Model model{};
    model.vertexCount = 4;
    model.vertices = ModelVerts;
    Matrix identity;
    SetIdentityMatrix(&identity);
    Vector origin = {0, 0, 0};
    LightModel(&model, &origin, &identity);
    LightModelByDistance(&model, &centre);
    WorldCubes = nullptr;
    WorldCubeCount = 0;
    return 0;
}
