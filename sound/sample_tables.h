// Sample numbers, the generic sample files and the level sample lists.
#pragma once

// A sample number is the index of its slot: the generic samples, then the level's own.
enum SampleId
{
    SAMPLE_MOTO = 0,
    SAMPLE_PETROL,
    SAMPLE_CLOCKWRK,
    SAMPLE_UFO,
    SAMPLE_HONKGOOD,
    SAMPLE_SCRAPE,
    SAMPLE_SKID_NORMAL,
    SAMPLE_SKID_NORMAL2,
    SAMPLE_SKID_ROUGH,
    SAMPLE_PICKUP,
    SAMPLE_PICKGEN,
    SAMPLE_SHOCK,
    SAMPLE_SHOCKFIRE,
    SAMPLE_ELECTRO,
    SAMPLE_ELECTROZAP,
    SAMPLE_FIREFIRE,
    SAMPLE_FIREBANG,
    SAMPLE_BALLDROP,
    SAMPLE_BALL,
    SAMPLE_HIT1,
    SAMPLE_HIT2,
    SAMPLE_WBOMB,
    SAMPLE_WBOMBFIRE,
    SAMPLE_WBOMBHIT,
    SAMPLE_WBOMBBOUNCE,
    SAMPLE_PUTTBANG,
    SAMPLE_FUSE,
    SAMPLE_OILDROP,
    SAMPLE_COUNTDOWN,
    SAMPLE_TURBO,
    SAMPLE_SERVO,
    SAMPLE_MENU_NEXT,
    SAMPLE_MENU_PREV,
    SAMPLE_MENU_UP_DOWN,
    SAMPLE_MENU_LEFT_RIGHT,
    SAMPLE_BEACHBALL,
    SAMPLE_LIGHTFLK,
    SAMPLE_BOTTLE,
    SAMPLE_BOXSLIDE,
    SAMPLE_STARFIRE,
    SAMPLE_TVSTATIC,
    SAMPLE_SPLASH,
    SAMPLE_HONKA,
    SAMPLE_LEVEL_FIRST, // the level's samples follow in the order of its list
};

constexpr int GENERIC_SAMPLE_COUNT = SAMPLE_LEVEL_FIRST;
constexpr int LEVEL_SAMPLE_DIRECTORY_MAX = 4;
constexpr int LEVEL_SAMPLE_FILE_MAX = 13;

// The file of each generic sample, "wavs\\<stem>.wav".
extern const char* const GenericSampleFiles[GENERIC_SAMPLE_COUNT];

struct LevelSampleList
{
    const char* directories[LEVEL_SAMPLE_DIRECTORY_MAX]; // unused entries are none
    const char* files[LEVEL_SAMPLE_FILE_MAX];
    int fileCount;
};

extern const LevelSampleList LevelSampleLists[];
extern const int LevelSampleListCount;

// The list of the level whose directory name is exactly this one (letter case counts), or none.
const LevelSampleList* FindLevelSampleList(const char* directory);
