// Best times and the player's progress on the race tracks.
#pragma once
#include <cstdint>

enum ProgressFlag : uint32_t
{
    PROGRESS_CHALLENGE_NORMAL = 0x01,
    PROGRESS_CHALLENGE_REVERSED = 0x02,
    PROGRESS_CHALLENGE_MIRRORED = 0x04,
    PROGRESS_STAR_FOUND = 0x08,
    PROGRESS_RACE_WON = 0x10,
    PROGRESS_CUP_WON = 0x20,
};

constexpr int LEVEL_PROGRESS_COUNT = 14;

// One word of ProgressFlag bits per race track 0 to 13, kept with the settings.
extern uint32_t LevelProgress[LEVEL_PROGRESS_COUNT];
