// The level's static scenery: the world mesh of the .w file, as world cubes (chunks with their
// own polygons and vertices), big cubes grouping them for coarse culling, texture animations and
// environment colours, prepared at load for drawing (quads first, planes, fog values, mirrored
// tracks) and given reflected copies over the mirror zones.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"
#include "render/render_states.h"
#include "scene/poly_flags.h"

#include <cstddef>
#include <cstdint>

enum WorldCubeFlags
{
    CUBE_CLIP = 0x1,
    CUBE_NEAR = 0x2,
};
constexpr int32_t CUBE_ALT_POS = 0x1;

constexpr int TEXTURE_ANIM_MAX = 16;
// The page untextured polygons are drawn with, and the solid patch of it they use.
constexpr int16_t WORLD_UNTEXTURED_PAGE = 315;
constexpr float NO_MIRROR_HEIGHT = -99999.0f;

// On-disk record sizes.
constexpr size_t WORLD_CUBE_HEADER_SIZE = 44;
constexpr size_t WORLD_POLY_RECORD_SIZE = 60;
constexpr size_t WORLD_VERTEX_RECORD_SIZE = 24;
constexpr size_t WORLD_BIG_CUBE_HEADER_SIZE = 20;
constexpr size_t TEXTURE_ANIM_FRAME_SIZE = 40;
// Anything larger is not a world file.
constexpr size_t WORLD_FILE_MAX_BYTES = 64u << 20;
// The most cubes a world may have: the count of visible cubes is 16-bit.
constexpr int32_t WORLD_MAX_CUBES = 32767;

struct WorldVertex
{
    Vector position;
    Vector altPosition; // written by world mesh effects
    Vector normal;
    TLVertex screen; // diffuse = environment colour drawn, u, v = environment-map coordinates
    int32_t lightR, lightG, lightB;
    uint32_t envColour;
    float heightFog; // 0..255
    uint32_t outcode;
};

struct WorldPoly
{
    int16_t flags;
    int16_t page; // POLY_TEXANIM: the animation index
    uint64_t visiMask;
    uint32_t colour[4];
    float u[4], v[4];
    Plane plane;
    void* vertex[4]; // WorldVertex*, or MirrorVertex* for a mirror polygon
};

struct MirrorVertex
{
    Vector position;
    Vector altPosition;
    float screenX, screenY, screenZ, rhw;
    float fade;
    uint32_t specular;
    uint8_t outcode;
    WorldVertex* source;
};

struct TextureAnimFrame
{
    int32_t page;
    float duration; // seconds
    float u[4], v[4];
};

struct TextureAnim
{
    TextureAnimFrame* frames;
    TextureAnimFrame* current;
    int32_t frameCount;
    int32_t currentIndex;
    float time;
};

struct AnimatedPoly
{
    WorldPoly* poly;
    TextureAnim* anim;
};

struct WorldMesh
{
    void* block; // the polygons followed by the vertices
    int16_t polyCount;
    int16_t vertexCount;
    int16_t texturedQuads, texturedTris, untexturedQuads, untexturedTris;
    int16_t mirrorPolyCount;
    int16_t mirrorVertexCount;
    int16_t mirrorTexturedQuads, mirrorTexturedTris, mirrorUntexturedQuads, mirrorUntexturedTris;
    int16_t animatedPolyCount;
    int16_t envVertexCount;
    WorldPoly* polys;
    WorldVertex* vertices;
    void* mirrorBlock; // mirror polygons followed by mirror vertices
    WorldPoly* mirrorPolys;
    MirrorVertex* mirrorVertices;
    AnimatedPoly* animatedPolys;
    WorldVertex** envVertices;
};

struct WorldCube
{
    float centreX, centreY, centreZ;
    float radius;
    float xMin, xMax, yMin, yMax, zMin, zMax;
    uint64_t visiMask;
    int32_t clipFlags;
    int32_t depthKey;
    int32_t lightsApplied;
    int32_t altPos;
    float highestMirror;
    WorldMesh mesh;
};

struct WorldBigCube
{
    float centreX, centreY, centreZ;
    float radius;
    int32_t cubeCount;
    WorldCube** cubes;
};

struct LevelBoundsRecord
{
    float xMin, xMax, yMin, yMax, zMin, zMax;
};

extern int32_t WorldCubeCount;
extern WorldCube* WorldCubes;
extern int32_t WorldBigCubeCount;
extern WorldBigCube* WorldBigCubes;
extern WorldCube** VisibleCubeList;
extern int32_t TextureAnimCount;
extern TextureAnim TextureAnimTable[TEXTURE_ANIM_MAX];
extern LevelBoundsRecord LevelBounds;

// Reads a .w file: 1 on success, 0 with a message and nothing loaded on failure. Reads the
// mirrored flag of the current game, the level's world brightness, the old-film mode, the
// vertical fog and the mirror alpha, so it runs after those are set.
int LoadWorld(const char* path);
// The same from bytes in memory (path names it in messages).
int LoadWorldFromMemory(const void* data, size_t size, const char* path);
// Releases everything; safe to call twice, and after a load that failed.
void FreeWorld();
// The reflected copies of polygons over the mirror zones, once the zones are loaded.
void BuildMirrorPolys();
// POLY_SEMI (and POLY_ADDITIVE with a non-zero mirror type) on mirror surfaces while the mirror
// setting is on, both cleared while it is off.
void UpdateMirrorSurfaceFlags();
