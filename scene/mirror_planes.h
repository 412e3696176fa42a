// Mirror zones of the level: the horizontal mirror planes of its .rim file, which mirror height
// lies under a point, and the level-wide mirror parameters.
#pragma once
#include "maths/vector.h"

#include <cstddef>
#include <cstdint>

constexpr size_t MIRROR_PLANE_RECORD_SIZE = 92;
// Zones reach this far past their plane's box.
constexpr float MIRROR_ZONE_MARGIN = 200.0f;

struct MirrorParamsRecord
{
    int32_t MirrorType;
    uint32_t MirrorAlpha; // the mix x 255 in the top byte
    float IntensityBase;
    float Distance;
    float FadeSlope;
};

struct MirrorZone
{
    float xMin, xMax, zMin, zMax;
    float height;
};

extern MirrorParamsRecord MirrorParams;
// The height of the zone the last successful FindMirrorPlane found.
extern float MirrorHeight;
extern MirrorZone* MirrorZones;
extern int32_t MirrorZoneCount;

// From the current level's MIRRORS values; before the world mesh is read.
void SetMirrorParams();
// 1 when the file was read; 0 with no zones when there is none (silently), when it is damaged
// (with a message) or when memory runs out.
int LoadMirrorPlanes(const char* path);
int LoadMirrorPlanesFromMemory(const void* data, size_t size, const char* path);
void FreeMirrorPlanes();

// 1 when a zone holds the point's x and z (MirrorHeight is then its height), else 0.
int FindMirrorPlane(const Vector* point);
