// The built-in levels that are race loops.
#pragma once
#include "level/level_list.h"
#include "tools/databuild/level_design.h"

#include <vector>

inline std::vector<int> RaceLoopLevels()
{
    std::vector<int> levels;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        // A level without a design is skipped as well as one of another kind; the numbers come out
        // in ascending order.
        const LevelDesign* d = GetLevelDesign(level);
        if (d && d->kind == LEVEL_DESIGN_LOOP)
        {
            levels.push_back(level);
        }
    }
    return levels;
}
