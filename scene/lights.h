// Lights: the level's lamps from its .lit file, baked into the world colours at load or kept in
// the 250-slot table when they flicker or light objects, and the lights objects take at run
// time. Each frame the live ones are sorted into the world and object lists; drawers then ask
// for the lights reaching a world cube or a model and get per-vertex light values.
#pragma once
#include "maths/matrix.h"

#include <cstddef>
#include <cstdint>

constexpr int LIGHT_TABLE_SIZE = 250;
constexpr int ACTIVE_LIGHT_LIST_SIZE = 251;
constexpr size_t LIGHT_FILE_RECORD_SIZE = 72;
constexpr int32_t SHADOW_BOX_LEVEL_DEFAULT = -96;
// Colours beyond this are not lamp colours; a file holding one is refused.
constexpr float LIGHT_COLOUR_LIMIT = 1048576.0f;

enum LightFlags : uint8_t
{
    LIGHT_FLAG_WORLD = 0x01,   // lights the world mesh and the instances
    LIGHT_FLAG_OBJECTS = 0x02, // lights models (cars, objects, pickups, weapons)
    LIGHT_FLAG_OFF = 0x08,     // dark for now; a dark light is in no list
    LIGHT_FLAG_FLICKER = 0x10, // toggles at random at its speed
};

enum LightType : uint8_t
{
    LIGHT_TYPE_OMNI = 0,
    LIGHT_TYPE_OMNI_NORMAL = 1,
    LIGHT_TYPE_SPOT = 2,
    LIGHT_TYPE_SPOT_NORMAL = 3,
    LIGHT_TYPE_SQUARE_SHADOW = 4,
    LIGHT_TYPE_COUNT,
};

struct Light
{
    float x, y, z;
    float reach;
    float reachSquared;                         // derived
    float xMin, xMax, yMin, yMax, zMin, zMax;   // derived: position -/+ reach
    Matrix orientation; // look is a spot's direction; a square shadow's box axes
    float cone;         // spot width: dark where 1 - cos(angle) reaches cone / 180
    float coneFactor;   // derived: 180 / cone
    int32_t r, g, b; // 256 is full strength, negative darkens; a square shadow's half sizes
    uint8_t flags;   // LightFlags; 0 while the slot is free
    uint8_t type;    // LightType
    uint8_t speed;   // flicker speed
    uint8_t pad;
};

struct LightList
{
    Light* lights[LIGHT_TABLE_SIZE];
    uint16_t count;
};

struct ActiveLightListRecord
{
    Light* lights[ACTIVE_LIGHT_LIST_SIZE];
    uint16_t count;
};

extern Light LightTable[LIGHT_TABLE_SIZE];
extern LightList WorldLightList;
extern LightList ObjectLightList;
// The lights collected for the model being drawn.
extern ActiveLightListRecord ActiveLightList;
// Per ActiveLightList entry, for square shadows: 1 when the model's sphere lies wholly inside.
extern uint8_t ShadowInsideFlags[ACTIVE_LIGHT_LIST_SIZE];
extern uint16_t LightCount;
// The light a vertex inside a square-shadow box takes on each of r, g and b.
extern int32_t ShadowBoxLevel;

struct WorldCube;
struct Model;
struct LevelInstance;

void ClearLightFlags();
// The first free slot, or none when all are taken; the caller fills it and sets its flags.
Light* AllocLight();
void FreeLight(Light* light);
void SetLightBounds(Light* light);

// Reads a level's .lit file: non-flickering lights are baked into the world and dropped unless
// they light objects. 1 when read; 0 when there is none (the level has no lamps) or when it is
// damaged (with a message, nothing loaded).
int LoadLights(const char* path);
int LoadLightsFromMemory(const void* data, size_t size, const char* path);
void BakeWorldLight(Light* light);
void BakeInstanceLight(Light* light);

// Once a frame: flicker, LightCount and the two lists.
void UpdateLights();
// Sets the light of the cube's vertices from the world lights reaching it; the number applied.
int LightWorldCube(WorldCube* cube);
// Box: xmin, xmax, ymin, ymax, zmin, zmax. The number of lights collected into ActiveLightList.
int CollectObjectLights(const Vector* position, const float* box, float radius);
int CollectInstanceLights(const LevelInstance* instance, float radius);
// Lights every vertex of the model by ActiveLightList.
void LightModel(Model* model, const Vector* position, const Matrix* orientation);
// Every vertex gets the light at the model's position.
void LightModelByDistance(Model* model, const Vector* position);
