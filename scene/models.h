// Models: the .m file (levels of detail, each polygons over vertices), read into one Model per
// level of detail and prepared at load: texture page fixes, brightness, grey scale, mirrored
// winding, quads before triangles, bounds and polygon planes.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"
#include "render/render_states.h"
#include "scene/poly_flags.h"

#include <cstddef>
#include <cstdint>

// On-disk record sizes.
constexpr size_t MODEL_HEADER_SIZE = 4;
constexpr size_t MODEL_POLY_RECORD_SIZE = 60;
constexpr size_t MODEL_VERTEX_RECORD_SIZE = 24;
// Anything larger is not a model file.
constexpr size_t MODEL_FILE_MAX_BYTES = 16u << 20;

// LoadModel texture modes.
enum ModelTextureMode
{
    MODEL_TEXTURE_SET = 0x1, // every textured polygon takes the texture value as its page
    MODEL_TEXTURE_ADD = 0x2, // the texture value is added to every textured page
};

// Untextured polygons are drawn with this page's flat white patch.
constexpr int16_t MODEL_UNTEXTURED_PAGE = 315;

// Vertex clip outcode bits.
enum ClipOutcode : uint32_t
{
    CLIP_LEFT = 0x01,
    CLIP_RIGHT = 0x02,
    CLIP_TOP = 0x04,
    CLIP_BOTTOM = 0x08,
    CLIP_NEAR = 0x10,
    CLIP_FAR = 0x20,
    CLIP_FADED = 0x40, // a mirror vertex whose reflection has faded out
};
constexpr uint32_t CLIP_SIX_SIDES = 0x3F;

struct ModelVertex
{
    Vector position;
    Vector altPosition; // written by model mesh effects, drawn under MODEL_DRAW_ALT_POS
    Vector normal;
    // Per-draw scratch: screen values, diffuse = env colour, specular = fog, u, v = env
    // coordinates, so an environment-map vertex is the block copied whole.
    TLVertex screen;
    int32_t lightR, lightG, lightB;
    int32_t heightAlpha;
    uint32_t outcode; // while lighting: 1 when a square shadow has darkened the vertex
};

struct ModelPoly
{
    int16_t flags;
    int16_t page;
    float u[4], v[4];
    Plane plane;
    ModelVertex* vertex[4]; // a triangle's fourth repeats its first
};

// Frame count x vertex count position and normal pairs, frame after frame.
struct MorphVertex
{
    Vector position;
    Vector normal;
};

struct PolyColours
{
    uint32_t colour[4]; // ARGB, one per corner
};

struct Model
{
    float radius;
    float xMin, xMax, yMin, yMax, zMin, zMax;
    void* block; // the colour rows, then the polygons, then the vertices
    int16_t polyCount;
    int16_t vertexCount;
    int16_t texturedQuads, texturedTris, untexturedQuads, untexturedTris;
    PolyColours* colours; // row i belongs to polygon i
    ModelPoly* polys;
    ModelVertex* vertices;
    MorphVertex* morph; // owned: morphFrameCount frames of vertexCount records
    int32_t morphFrameCount;
};

// Reads up to levelCount (a signed byte) levels of detail into models[0..]; the number read. 0
// when the path is empty, the file is missing ("Can't load model %s"), memory runs out ("Can't
// alloc memory for %s (%d)") or the file is damaged; a damaged file leaves every asked-for
// record empty. Levels missing from the end of a good file are empty records. Reads the mirrored
// flag of the current game and the old-film mode.
int LoadModel(const char* path, Model* models, int32_t textureValue, int levelCount,
              int textureMode, int32_t brightness);
// The same from bytes in memory (path names it in messages).
int LoadModelFromMemory(const void* data, size_t size, const char* path, Model* models,
                        int32_t textureValue, int levelCount, int textureMode,
                        int32_t brightness);
// Frees each record's morph frames and mesh block; records end empty.
void FreeModel(Model* models, int count);

inline int ModelPolyCorners(int16_t flags)
{
    return flags & POLY_QUAD ? 4 : 3;
}
