// The level information file levels\<lvl>\<lvl>.inf: a text keyword file read into LevelSettings
// at every level load.
#pragma once
#include "level/level_list.h"
#include "maths/vector.h"

#include <cstddef>
#include <cstdint>

// Anything larger is not a level information file.
constexpr size_t LEVEL_INFO_MAX_FILE_SIZE = 1 << 20;
// Words longer than this are read as several words.
constexpr int LEVEL_INFO_MAX_WORD = 255;

// The smallest draw distance keeps a fifth of the far clip, and that must stay beyond the near
// plane at 30.
constexpr float LEVEL_MIN_FAR_CLIP = 150.0f;
// A rocking period shorter than one physics step cannot be sampled.
constexpr float LEVEL_MIN_ROCK_PERIOD = 0.008f;
// Brightness percentages are multiplied into colour bytes; this keeps the products in range.
constexpr int32_t LEVEL_MAX_RGB_PERCENT = 10000;

struct LevelSettingsRecord
{
    char Directory[LEVEL_NAME_LENGTH];
    char Title[LEVEL_NAME_LENGTH];
    Vector StartPos;
    Vector StartPosRev;
    float StartRot; // revolutions about the vertical axis
    float StartRotRev;
    int32_t StartGrid;
    int32_t StartGridRev;
    char EnvStill[LEVEL_NAME_LENGTH];
    char EnvRoll[LEVEL_NAME_LENGTH];
    char Mp3[LEVEL_NAME_LENGTH];
    float FarClip;
    float FogStart;
    uint32_t FogColour; // 0x00RRGGBB
    float VertFogStart;
    float VertFogEnd;
    int32_t WorldRgbPer;
    int32_t ModelRgbPer;
    int32_t InstanceRgbPer;
    int32_t MirrorType;
    float MirrorMix;
    float MirrorIntensity;
    float MirrorDistance;
    int32_t RedbookFirst;
    int32_t RedbookLast;
    float RockX; // degrees
    float RockZ;
    float RockPeriodX; // seconds
    float RockPeriodZ;
};

extern LevelSettingsRecord LevelSettings;

// Every default a level load starts from; the directory and title are left alone.
void SetDefaultLevelSettings(LevelSettingsRecord* settings);

// Reads keyword text into settings (SHADOWBOX into *shadowBox when given), then puts every value
// the renderer and the physics divide by back into range. Never reads past size.
void ParseLevelInfo(const char* text, size_t size, LevelSettingsRecord* settings,
                    int32_t* shadowBox);

// Fills LevelSettings from the level's information file, defaults first.
void LoadLevelInfo(const char* directory);

// 1 when levels\<dir>\<dir>.inf opens as a file.
int LevelInfoFileExists(const char* directory);

// The last NAME of a level's information file into title (left alone when there is none).
// 0 when the file cannot be read.
int ReadLevelInfoTitle(const char* directory, char* title);
