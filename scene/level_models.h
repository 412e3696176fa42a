// The level model table: models objects, weapons, pickups and front-end props share by id, each
// loaded once per level with its collision shapes (.hul hulls and spheres, else .ncp polygons)
// and counted by reference; and morph frames, further vertex sets a model blends between.
#pragma once
#include "physics/collision_skin.h"
#include "scene/models.h"

#include <cstdint>

constexpr int LEVEL_MODEL_SLOTS = 64;

enum LevelModelId : int32_t
{
    LEVEL_MODEL_BARREL = 0,
    LEVEL_MODEL_BEACHBALL = 1,
    LEVEL_MODEL_MERCURY = 2,
    LEVEL_MODEL_VENUS = 3,
    LEVEL_MODEL_EARTH = 4,
    LEVEL_MODEL_MARS = 5,
    LEVEL_MODEL_JUPITER = 6,
    LEVEL_MODEL_SATURN = 7,
    LEVEL_MODEL_URANUS = 8,
    LEVEL_MODEL_NEPTUNE = 9,
    LEVEL_MODEL_PLUTO = 10,
    LEVEL_MODEL_MOON = 11,
    LEVEL_MODEL_RINGS = 12,
    LEVEL_MODEL_PLANE = 13,
    LEVEL_MODEL_PLANE2 = 14,
    LEVEL_MODEL_COPTER = 15,
    LEVEL_MODEL_COPTER2 = 16,
    LEVEL_MODEL_COPTER3 = 17,
    LEVEL_MODEL_DRAGON1 = 18,
    LEVEL_MODEL_DRAGON2 = 19,
    LEVEL_MODEL_WATER = 20,
    LEVEL_MODEL_BOAT1 = 21,
    LEVEL_MODEL_BOAT2 = 22,
    LEVEL_MODEL_SPEEDUP = 23,
    LEVEL_MODEL_RADAR = 24,
    LEVEL_MODEL_BALLOON = 25,
    LEVEL_MODEL_HORSE = 26,
    LEVEL_MODEL_TRAIN = 27,
    LEVEL_MODEL_TRAIN2 = 28,
    LEVEL_MODEL_TRAIN3 = 29,
    LEVEL_MODEL_LIGHT1 = 30,
    LEVEL_MODEL_LIGHT2 = 31,
    LEVEL_MODEL_LIGHT3 = 32,
    LEVEL_MODEL_FOOTBALL = 33,
    LEVEL_MODEL_SPACEMAN = 34,
    LEVEL_MODEL_PICKUP = 35,
    LEVEL_MODEL_FLAP = 36,
    LEVEL_MODEL_SPOT = 37,
    LEVEL_MODEL_FIREWORK = 38,
    LEVEL_MODEL_BALL = 39,
    LEVEL_MODEL_WBOMB = 40,
    LEVEL_MODEL_BALL_2 = 41,
    LEVEL_MODEL_CONE = 42,
    LEVEL_MODEL_ZELPH = 43,
    LEVEL_MODEL_SPBASE = 44,
    LEVEL_MODEL_SPHEAD = 45,
    LEVEL_MODEL_SPHOSE = 46,
    LEVEL_MODEL_BASKETBALL = 47,
    LEVEL_MODEL_BIGSCREEN = 48,
    LEVEL_MODEL_CLOCKBODY = 49,
    LEVEL_MODEL_CLOCKHANDLARGE = 50,
    LEVEL_MODEL_CLOCKHANDSMALL = 51,
    LEVEL_MODEL_CLOCKDISC = 52,
    LEVEL_MODEL_CARBOX = 53,
    LEVEL_MODEL_PLAINBOX = 54,
    LEVEL_MODEL_NAMESTAND = 55,
    LEVEL_MODEL_NAMEWHEEL = 56,
    LEVEL_MODEL_STREAM = 57,
    LEVEL_MODEL_CUP04 = 58,
    LEVEL_MODEL_CUP02 = 59,
    LEVEL_MODEL_CUP01 = 60,
    LEVEL_MODEL_CUP03 = 61,
    LEVEL_MODEL_STAR = 62,
    LEVEL_MODEL_TUMBLE_WEED = 63,
    LEVEL_MODEL_SMALLSCREEN = 64,
    LEVEL_MODEL_LANTERN = 65,
    LEVEL_MODEL_SLIDER = 66,
    LEVEL_MODEL_BOTTLE = 67,
    LEVEL_MODEL_POOLWATER = 68,
    LEVEL_MODEL_GLASSWATER1 = 69,
    LEVEL_MODEL_GLASSWATER2 = 70,
    LEVEL_MODEL_GLASSWATER3 = 71,
    LEVEL_MODEL_GLASSWATER4 = 72,
    LEVEL_MODEL_BUCKET = 73,
    LEVEL_MODEL_TRAFFICCONE = 74,
    LEVEL_MODEL_N2TRAFFICCONE = 75,
    LEVEL_MODEL_LANTERN_2 = 76,
    LEVEL_MODEL_LANTERN_3 = 77,
    LEVEL_MODEL_SHIPLIGHT = 78,
    LEVEL_MODEL_PACKET = 79,
    LEVEL_MODEL_PACKET1 = 80,
    LEVEL_MODEL_ABCBLOCK = 81,
    LEVEL_MODEL_SPBASEGLASS = 82,
    LEVEL_MODEL_SPHEADGLASS = 83,
    LEVEL_MODEL_COUNT = 84,
};

// The file stem of each id; the model, hull and polygon files are "%s.m", "%s.hul", "%s.ncp".
extern const char* const LevelModelStems[LEVEL_MODEL_COUNT];

struct LevelModel
{
    int32_t id; // -1 while the slot is free
    int32_t refCount;
    Model model;
    CollisionSkin skin; // only the model-space part: owned by the slot
};

extern LevelModel LevelModelTable[LEVEL_MODEL_SLOTS];

// Marks every slot free; before any object is created.
void InitLevelModels();
// The slot of the id, loaded now or shared with an earlier request; -1 when the id is outside
// the table, no slot is free or the model cannot be loaded. useLevelBrightness applies the
// level's model brightness; the offset is added to every textured page.
int LoadLevelModel(int32_t id, int useLevelBrightness, int unused, int32_t textureOffset);
// Drops one reference; the last frees the model and its collision shapes. A free slot (or an
// index outside the table) is left alone.
void FreeLevelModel(int slot);
// Releases every used slot whatever its count.
void FreeLevelModels();

// Reads the first level's vertices of each file as one frame (as many as the model has); a
// missing or short file says "Can't load morph frame %s" and its frame keeps the model's own
// vertices. Nothing when the frames cannot be allocated.
void LoadMorphFrames(Model* model, const char* const* paths, int count);
// The same with each frame's bytes in memory.
void LoadMorphFramesFromMemory(Model* model, const void* const* data, const size_t* sizes,
                               const char* const* paths, int count);
// Positions and normals blended from frame a to frame b by t (normals renormalised); frames
// outside the block change nothing.
void SetMorphFrame(Model* model, int a, int b, float t);
