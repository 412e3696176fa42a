// The level load in two halves: the world half stays for every race on the level, the race half
// is rebuilt at each restart. Both run behind the loading screen, one step after each load step.
#pragma once
#include "maths/vector.h"

#include <cstdint>

struct ForceField;

enum LevelLoadStateValue
{
    LEVEL_LOAD_NONE = 0,  // nothing loaded
    LEVEL_LOAD_WORLD = 1, // world half loaded
    LEVEL_LOAD_RACE = 2,  // world and race halves loaded
};

// Loading-screen steps of each half.
constexpr int LEVEL_WORLD_LOAD_STEPS = 14;
constexpr int LEVEL_RACE_LOAD_STEPS = 5;


constexpr int TPAGE_LEVEL_COUNT = 10;
constexpr int FRONTEND_LEVEL_INDEX = 14;
constexpr float LEVEL_NEAR_CLIP = 30.0f;
constexpr int32_t DRAW_DIST_MAX = 4;

struct LevelStartPosRecord
{
    Vector Position;
    float Rotation; // revolutions about the vertical axis
    int32_t StartGrid; // nothing reads it
};

extern LevelStartPosRecord LevelStartPos;
// Level camera nodes read from the .cam file; 0 when there is none or it is short.
extern int32_t CameraNodeCount;
// The level model slot of the star, for the star-found display; -1 when it did not load.
extern int32_t StarModelSlot;

// The world half of the current level; 1 on success. A failure has shown its message and set
// QuitRequested.
int LoadLevel();
// The world files in order; 0 when the collision polygons cannot be read.
int LoadLevelFiles();
// The race half; 1.
int SetupLevelRace();
int LoadLevelRaceFiles();
void LoadLevelFixedModels();
// Frees the race half, back to LEVEL_LOAD_WORLD.
void EndLevelRace();
void FreeLevelRaceData();
// Frees the world half and the object pool, back to LEVEL_LOAD_NONE.
void UnloadLevel();
void FreeLevelFiles();

// The far clip and fog start of draw distance n (clamped to 0..4) for the level's own values.
float ScaledDrawDistance(float levelValue, int32_t drawDist);
