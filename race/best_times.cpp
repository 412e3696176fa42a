#include "race/best_times.h"

uint32_t LevelProgress[LEVEL_PROGRESS_COUNT];
