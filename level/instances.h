// Instances: the static props of a level beside the world mesh. Each places one of the level's
// instance models (a .prm model of up to five levels of detail with an optional .ncp collision
// file) at a position and orientation with its own tint, environment colour and flags. At load
// each instance gets its own tinted corner colours, a world box and a visibility mask, and the
// collision polygons of the instances are copied into world space for the collision grid.
#pragma once
#include "maths/matrix.h"
#include "maths/vector.h"
#include "physics/collision_polys.h"
#include "scene/models.h"

#include <cstddef>
#include <cstdint>

constexpr int INSTANCE_LOD_COUNT = 5;
constexpr int INSTANCE_NAME_LENGTH = 9; // 8 characters and the terminator
constexpr int MAX_INSTANCE_MODELS = 640;
constexpr int MAX_INSTANCES = 2000;
constexpr size_t INSTANCE_RECORD_SIZE = 72;

enum InstanceFlags : uint8_t
{
    INSTANCE_ENV = 0x01,
    INSTANCE_MIRROR_HIDE = 0x02,
    INSTANCE_NO_MIRROR = 0x04,
    INSTANCE_NO_FIXED_LIGHTS = 0x08,
    INSTANCE_RGB_SET = 0x10,
    INSTANCE_NO_OBJECT_COLLISION = 0x20,
    INSTANCE_NO_CAMERA_COLLISION = 0x40,
};

struct InstanceModel
{
    int32_t LodCount;
    char Name[INSTANCE_NAME_LENGTH]; // the file stem in upper case
    Model Models[INSTANCE_LOD_COUNT];
    CollisionPoly* CollisionPolys; // model space; none without a .ncp file
    int16_t CollisionPolyCount;
};

struct InstanceModelTableRecord
{
    InstanceModel* Models;
    int32_t Count;
};

extern InstanceModelTableRecord InstanceModelTable;

struct LevelInstance
{
    uint16_t Model; // index into InstanceModelTable; wide enough for all 640
    uint8_t HighPriority;
    uint8_t Flags; // InstanceFlags
    uint8_t Fluorescent;
    int8_t Red, Green, Blue; // tint: -128 black, 0 the model's colour, 127 nearly double
    uint32_t EnvColour;      // 0x00RRGGBB
    int32_t OverMirror;
    float LodBias; // stored, not used
    float MirrorHeight;
    uint64_t VisiMask;
    Vector Position;
    Matrix Orientation;
    PolyColours* Colours[INSTANCE_LOD_COUNT]; // per level of detail, one row per polygon
    float Bounds[6];                          // world box: x min, x max, y min, y max, z min, z max
    CollisionPoly* CollisionPolys;            // its part of InstanceCollisionPolys
    int16_t CollisionPolyCount;
};

struct InstanceTableRecord
{
    LevelInstance Instances[MAX_INSTANCES];
    int32_t Count;
};

extern InstanceTableRecord InstanceTable;

// Reads every levels\<lvl>\*.prm of the current level (LevelSettings.Directory) with its .ncp.
void LoadInstanceModels();
// Reads the instances; a missing file means none. A damaged file is reported and gives none.
// 1 when the instances (possibly none) were read.
int LoadInstances(const char* path);
int LoadInstancesFromMemory(const void* data, size_t size, const char* path);
// Copies the collision polygons of the instances that collide into world space.
void BuildInstanceCollision();
void SetInstanceColours(LevelInstance* instance);
void SetInstanceBounds(LevelInstance* instance);
void FreeInstanceColours(LevelInstance* instance);
// Draws every instance for the current camera, after the world mesh.
void DrawInstances();
void FreeInstances();
void FreeInstanceModels();
