// The level list: 21 built-in levels followed by the user levels found at start-up, addressed by
// level index everywhere; their availability and unlock bits; level and best-time file paths.
#pragma once
#include <cstdint>

constexpr int LEVEL_NAME_LENGTH = 64;
constexpr int BUILTIN_LEVEL_COUNT = 21;
constexpr int MAX_LEVEL_COUNT = 256;
// Tracks 0 to 13 are the race tracks of the four cups.
constexpr int RACE_TRACK_COUNT = 14;
constexpr int CUP_COUNT = 4;

enum LevelFlags : uint32_t
{
    LEVEL_AVAILABLE = 0x01,
    LEVEL_UNLOCKED = 0x02,
    LEVEL_REVERSED_UNLOCKED = 0x04,
    LEVEL_MIRRORED_UNLOCKED = 0x08,
    LEVEL_REVERSED_MIRRORED_UNLOCKED = 0x10,
};
constexpr uint32_t LEVEL_ALL_FLAGS = 0x1F;

enum LevelType
{
    LEVEL_TYPE_SPECIAL = -1,
    LEVEL_TYPE_RACE = 0,
    LEVEL_TYPE_BATTLE = 1,
    LEVEL_TYPE_STUNT = 2,
    LEVEL_TYPE_USER = 3,
};

// Flags of BuildLevelFilePath and GetLevelFilePath.
enum LevelPathFlags
{
    LEVEL_PATH_EXTENSION = 0x1,    // "<lvl>.<name>" rather than a named file in the folder
    LEVEL_PATH_BY_DIRECTION = 0x2, // the reversed\ folder when the current track runs reversed
};

struct LevelInfo
{
    char Directory[LEVEL_NAME_LENGTH];
    char Title[LEVEL_NAME_LENGTH];
    float Length; // metres, 0 when unknown
    uint32_t Flags;
    int32_t Cup; // 1 to 4, -1 for none
    int32_t Type;
    int32_t ChallengeTime; // ms, 0 for none
    int32_t ReversedChallengeTime;
};

extern LevelInfo LevelInfoTable[BUILTIN_LEVEL_COUNT];
// The user levels, indices 21 and up; none while there are none.
extern LevelInfo* UserLevelInfo;

// The record of a level index, or none outside the list.
LevelInfo* GetLevelInfo(int level);
// The first level whose directory equals name ignoring case; -1 when none does.
int FindLevelIndex(const char* name);
// 1 unless name is a built-in directory (ignoring case).
int IsUserLevelName(const char* name);

// Builds the list at start-up; the count goes to CurrentGame.LevelCount.
void FindLevels();
void FreeUserLevels();

int LevelHasInfoFile(int level);

void UpdateLevelAvailability();
int IsLevelSelectable(int level);
int IsLevelUnlocked(int level);
int IsLevelVariantUnlocked(int level, int reversed, int mirrored);
void SetLevelAvailable(int level);
void UnlockLevel(int level);
void UnlockLevelMirrored(int level);
void UnlockLevelReversed(int level);
void UnlockLevelReversedMirrored(int level);
void LockLevel(int level);

// The paths below share one buffer, overwritten by the next call. None when the level does not
// exist or the path does not fit.
const char* BuildLevelFilePath(int level, int reversed, const char* name, int flags);
const char* GetLevelFilePath(const char* name, int flags);
// "times\<variant>\<title>.<extension>"; the title is made safe as a file name first.
const char* BuildTimesFilePath(int level, int reversed, int mirrored, const char* extension);
