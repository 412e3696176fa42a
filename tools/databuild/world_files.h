// The world mesh (.w), mirror (.rim) and visibility (.vis) files: their writers, and the
// derivation of each level's files from its surfaces.
#pragma once
#include "tools/databuild/level_design.h"

#include <cstdint>
#include <vector>

struct WorldFilePoly
{
    int16_t flags;
    int16_t page; // -1 untextured; an animation index with POLY_TEXANIM
    int16_t index[4];
    uint32_t colour[4];
    float u[4], v[4];
};

struct WorldFileVertex
{
    Vector position;
    Vector normal;
};

struct WorldFileCube
{
    Vector centre;
    float radius;
    float bounds[6]; // xmin, xmax, ymin, ymax, zmin, zmax
    std::vector<WorldFilePoly> polys;
    std::vector<WorldFileVertex> vertices;
};

struct WorldFileBigCube
{
    Vector centre;
    float radius;
    std::vector<int32_t> cubes;
};

struct WorldFileFrame
{
    int32_t page;
    float duration;
    float u[4], v[4];
};

struct WorldFileData
{
    std::vector<WorldFileCube> cubes;
    std::vector<WorldFileBigCube> bigCubes;
    bool writeAnimCount; // the optional animation count word
    std::vector<std::vector<WorldFileFrame>> anims;
    // One per POLY_ENV polygon, cube by cube, in the polygons' stored order.
    std::vector<uint32_t> envColours;
};

std::vector<uint8_t> EncodeWorldFile(const WorldFileData& world);

struct MirrorFilePlane
{
    float xMin, xMax, yMin, yMax, zMin, zMax;
    float height;
};

std::vector<uint8_t> EncodeMirrorFile(const std::vector<MirrorFilePlane>& planes);

struct VisFileBox
{
    uint8_t kind;
    uint8_t id;
    float xMin, xMax, yMin, yMax, zMin, zMax;
};

std::vector<uint8_t> EncodeVisFile(const std::vector<VisFileBox>& boxes);

// Side of the square cells surfaces are grouped into cubes by, and cells per big cube side.
constexpr float WORLD_CUBE_CELL = 1024.0f;
constexpr int WORLD_BIG_CUBE_CELLS = 4;

// A level's world mesh: its surfaces in cubes, quads first in each; mirror floors and metal
// props are environment-mapped.
WorldFileData BuildWorldFileData(const std::vector<LevelSurface>& surfaces);
// A mirror plane over the mirror floor of each cube cell that has one.
std::vector<MirrorFilePlane> BuildMirrorFilePlanes(const std::vector<LevelSurface>& surfaces);
// Cube boxes over each section, and camera boxes inside each tunnel hiding the cubes that cannot
// be seen from it.
std::vector<VisFileBox> BuildVisFileBoxes(const LevelGeometry& geometry,
                                          const std::vector<LevelSurface>& surfaces,
                                          const WorldFileData& world);
