// What the loading screen writes over its background: nothing, one centred line, or the rows of
// race information chosen by game type, level and progress. Chosen without drawing, so the
// choice can be checked on its own.
#pragma once
#include "level/level_list.h"

#include <cstdint>

constexpr int GAME_MODE_NAME_COUNT = 16;
// Text id of each GameType's label after "Game Mode:"; -1 for none.
extern const int32_t GameModeNames[GAME_MODE_NAME_COUNT];

enum LoadingTextKind
{
    LOADING_TEXT_NONE = 0,
    LOADING_TEXT_CENTRED, // one line centred at LOADING_CENTRED_Y
    LOADING_TEXT_ROWS,
};

// How a row's label is placed: ending at x 312, or ending at x 304 with a ":" drawn there.
enum LoadingLabelKind
{
    LOADING_LABEL_TO_312 = 0,
    LOADING_LABEL_TO_304_COLON,
};

constexpr int LOADING_VALUE_LENGTH = 96;
constexpr int LOADING_MAX_ROWS = 8;
constexpr float LOADING_CENTRED_Y = 224.0f;
constexpr float LOADING_ROWS_Y = 160.0f;
constexpr float LOADING_ROW_SPACING = 32.0f;
constexpr float LOADING_VALUE_X = 328.0f;
constexpr uint32_t LOADING_LABEL_COLOUR = 0xFFFFFF;
constexpr uint32_t LOADING_VALUE_COLOUR = 0x00FFFF;

struct LoadingInfoRow
{
    const char* label;
    int32_t labelKind;
    char value[LOADING_VALUE_LENGTH];
};

struct LoadingScreenText
{
    int32_t kind;
    const char* centred; // LOADING_TEXT_CENTRED
    int32_t rowCount;
    LoadingInfoRow rows[LOADING_MAX_ROWS];
};

// Everything the choice reads, so tests can give it any game.
struct LoadingInfoSource
{
    int32_t gameType;
    int32_t levelIndex;
    const LevelInfo* level; // none for an unknown level
    int32_t reversed;
    int32_t mirrored;
    int32_t laps;
    int32_t screenSeen; // LoadingScreenSeen
    int32_t creditsRunning;
    uint32_t progress; // the LevelProgress word of a race track, else 0
    int32_t cup;       // championship: 1 to 4
    int32_t cupRace;   // championship: from 0
    int32_t cupRaceCount;
    const char* carName; // none when the local entry has no car
    int32_t starsCollected;
    int32_t starTotal;
};

// The source for the game about to be loaded, from CurrentGame, the start data, the progress
// records and the championship state.
void GatherLoadingInfo(LoadingInfoSource* source);
void SelectLoadingScreenText(const LoadingInfoSource& source, LoadingScreenText* text);
// The x where a label of that kind starts, for 8-unit characters.
float LoadingLabelX(const LoadingInfoRow& row);
