// Visibility boxes: camera boxes hide an id while the viewpoint is inside them, cube boxes say
// what belongs to an id. World cubes and polygons, and whatever else does not move, carry the
// 64-bit mask of the cube boxes holding them; a pass skips what meets HiddenVisiMask.
#pragma once
#include <cstddef>
#include <cstdint>

#include "maths/vector.h"

constexpr int VISIBOX_MAX = 600;
constexpr int VISIBOX_ID_COUNT = 64;
constexpr size_t VISIBOX_RECORD_SIZE = 28;

enum VisiboxKind : uint8_t
{
    VISIBOX_CAMERA = 0x1,
    VISIBOX_CUBES = 0x2,
};

// Boxes in the order xmin, xmax, ymin, ymax, zmin, zmax.
struct VisiBounds
{
    float xMin, xMax, yMin, yMax, zMin, zMax;
};

struct Visibox
{
    uint8_t kind; // 0 while the slot is free
    uint8_t id;
    VisiBounds box;
};

struct VisiboxRegion
{
    uint64_t mask; // 1 << id, 0 for an id outside 0..63
    int32_t id;
    VisiBounds box;
};

struct VisiboxRegionList
{
    int32_t count;
    VisiboxRegion regions[VISIBOX_MAX];
};

struct CubeBoxIndexEntry
{
    int32_t count;
    const VisiboxRegion* first;
};

extern Visibox Visiboxes[VISIBOX_MAX];
extern VisiboxRegionList CameraBoxes;
extern VisiboxRegionList CubeBoxes; // sorted by mask
extern CubeBoxIndexEntry CubeBoxIndex[VISIBOX_ID_COUNT];
extern uint64_t HiddenVisiMask;
extern int32_t HiddenCubeBoxCount;
extern const VisiboxRegion* HiddenCubeBoxes[VISIBOX_MAX];

void InitVisiboxes();
Visibox* AllocVisibox();
// Reads a level's .vis file into free slots: 1 when read, 0 when there is none (the level then
// has no boxes; nothing is written) or when it is damaged (with a message, nothing loaded).
int LoadVisiboxes(const char* path);
int LoadVisiboxesFromMemory(const void* data, size_t size, const char* path);
// Builds the regions and the per-id index and marks the loaded world mesh.
void BuildVisiboxes();
uint64_t GetVisiboxMask(const VisiBounds* box);
bool IsBoxHidden(const VisiBounds* box);
// The hidden mask and cube boxes for a viewpoint; an id is added once however many of its camera
// boxes hold the point.
void UpdateVisiboxes(const Vector* point);
