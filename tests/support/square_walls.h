// Four walls round a square over +-half, standing on y = 0 to the given height (y down) and
// facing in: the pen the contact tests and the physics benchmark keep bodies in.
#pragma once
#include "tools/databuild/collision_files.h"

#include <vector>

// Adds the walls to polys; false when one of them could not be made.
inline bool AddSquareWalls(float half, float height, uint32_t surface,
                           std::vector<CollisionPoly>* polys)
{
    const float h = -height, s = half;
    struct Wall
    {
        Vector c[4];
        Vector towards;
    };
    const Wall walls[4] = {
        {{{-s, 0, -s}, {-s, h, -s}, {-s, h, s}, {-s, 0, s}}, {1, 0, 0}},
        {{{s, 0, -s}, {s, h, -s}, {s, h, s}, {s, 0, s}}, {-1, 0, 0}},
        {{{-s, 0, -s}, {-s, h, -s}, {s, h, -s}, {s, 0, -s}}, {0, 0, 1}},
        {{{-s, 0, s}, {-s, h, s}, {s, h, s}, {s, 0, s}}, {0, 0, -1}},
    };
    bool made = true;
    for (const Wall& w : walls)
    {
        CollisionPoly p;
        made = MakeFacingCollisionPoly(w.c, 4, &w.towards, 0, surface, &p) && made;
        polys->push_back(p);
    }
    return made;
}
