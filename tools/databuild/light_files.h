// The level light files (.lit): the writer, and each built-in level's lamps derived from its
// description.
#pragma once
#include "tools/databuild/level_design.h"

#include <cstdint>
#include <vector>

struct LightFileEntry
{
    Vector position;
    float reach;
    Vector right, up, look; // a spot's direction is look; a square shadow's box axes
    float cone;
    float r, g, b; // a square shadow's half sizes along right, up and look
    uint8_t flags, type, speed;
};

std::vector<uint8_t> EncodeLightFile(const std::vector<LightFileEntry>& lights);
// The lamps over a level's road and the shadow boxes in its tunnels; none for arenas and scenes.
std::vector<LightFileEntry> BuildLevelLights(const LevelGeometry& geometry, int level);
