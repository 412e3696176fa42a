// Each built-in level's lights from its description: the lamp posts carry sodium lamps of every
// kind (plain, facing, spot, facing spot), some of them also lighting the cars and one in seven
// flickering; each tunnel gets a shadow box that darkens the cars driving through it and a lamp
// at its mouth that lights only the cars.
#include "tools/databuild/light_files.h"

#include "level/level_list.h"
#include "scene/lights.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
constexpr float LAMP_REACH = 1300.0f;
// Warm light: red up, blue down, so the pool under a lamp reads orange on any road.
constexpr float LAMP_R = 120.0f, LAMP_G = 40.0f, LAMP_B = -200.0f;
// A spot is dark where 1 - cos(angle) reaches cone / 180: about 70 degrees off straight down.
constexpr float LAMP_CONE = 120.0f;
constexpr int FLICKER_EVERY = 7;
constexpr int OBJECTS_EVERY = 3;

LightFileEntry Lamp(const Vector& at, int type, uint8_t flags)
{
    LightFileEntry e{};
    e.position = at;
    e.reach = LAMP_REACH;
    e.right = {1.0f, 0.0f, 0.0f};
    e.up = {0.0f, 0.0f, 1.0f};
    e.look = {0.0f, 1.0f, 0.0f}; // straight down: y grows downwards
    e.cone = LAMP_CONE;
    e.r = LAMP_R;
    e.g = LAMP_G;
    e.b = LAMP_B;
    e.type = static_cast<uint8_t>(type);
    e.flags = flags;
    return e;
}
} // namespace

std::vector<uint8_t> EncodeLightFile(const std::vector<LightFileEntry>& lights)
{
    std::vector<uint8_t> out;
    PutU32(&out, static_cast<uint32_t>(lights.size()));
    for (const LightFileEntry& l : lights)
    {
        PutVector(&out, l.position);
        PutFloat(&out, l.reach);
        PutVector(&out, l.right);
        PutVector(&out, l.up);
        PutVector(&out, l.look);
        PutFloat(&out, l.cone);
        PutFloat(&out, l.r);
        PutFloat(&out, l.g);
        PutFloat(&out, l.b);
        out.push_back(l.flags);
        out.push_back(l.type);
        out.push_back(l.speed);
        out.push_back(0);
    }
    return out;
}

std::vector<LightFileEntry> BuildLevelLights(const LevelGeometry& geometry, int level)
{
    std::vector<LightFileEntry> lights;
    const LevelDesign* d = geometry.design;
    if (!d || d->kind != LEVEL_DESIGN_LOOP || geometry.rings.empty())
    {
        return lights;
    }
    std::vector<LevelLamp> lamps;
    DeriveLevelLamps(geometry, &lamps);
    for (size_t i = 0; i < lamps.size(); ++i)
    {
        int type = static_cast<int>((i + static_cast<size_t>(level)) % 4);
        uint8_t flags = LIGHT_FLAG_WORLD;
        if (i % OBJECTS_EVERY == 1)
        {
            flags |= LIGHT_FLAG_OBJECTS;
        }
        LightFileEntry e = Lamp(lamps[i].position, type, flags);
        if (i % FLICKER_EVERY == FLICKER_EVERY - 1)
        {
            // A failing lamp; every other one starts dark.
            e.flags |= LIGHT_FLAG_FLICKER | ((i / FLICKER_EVERY) % 2 ? LIGHT_FLAG_OFF : 0);
            e.speed = static_cast<uint8_t>(6 + level);
        }
        lights.push_back(e);
    }
    const LevelTheme& theme = GetLevelTheme(d->theme);
    size_t n = geometry.rings.size();
    for (int f = 0; f < d->featureCount; ++f)
    {
        const LevelFeature& feature = d->features[f];
        if (feature.kind != FEATURE_TUNNEL)
        {
            continue;
        }
        double step = geometry.length / n;
        size_t k = static_cast<size_t>((feature.start + feature.length * 0.5) / step) % n;
        const LevelRing& mid = geometry.rings[k];
        size_t m = static_cast<size_t>(feature.start / step) % n;
        const LevelRing& mouth = geometry.rings[m];
        // The shadow box: as wide as the road and verges, as high as the roof, as long as the
        // tunnel, turned with the road at its middle.
        LightFileEntry box{};
        float half = mid.halfWidth + theme.kerbWidth + theme.vergeWidth;
        box.position = {mid.centre.x, mid.centre.y - feature.size * 0.5f, mid.centre.z};
        box.reach = std::sqrt(half * half + feature.size * feature.size +
                              feature.length * feature.length * 0.25f);
        box.right = mid.right;
        box.up = {0.0f, 1.0f, 0.0f};
        box.look = mid.forward;
        box.r = half;
        box.g = feature.size * 0.5f;
        box.b = feature.length * 0.5f;
        box.type = LIGHT_TYPE_SQUARE_SHADOW;
        // Stored flickering: square shadows never flicker, whatever the file says.
        box.flags = LIGHT_FLAG_OBJECTS | (level % 2 ? LIGHT_FLAG_FLICKER : 0);
        box.speed = 10;
        lights.push_back(box);
        LightFileEntry entry = Lamp(Vector{mouth.centre.x, mouth.centre.y - feature.size + 20.0f,
                                           mouth.centre.z},
                                    LIGHT_TYPE_OMNI, LIGHT_FLAG_OBJECTS);
        entry.r = entry.g = entry.b = 160.0f;
        lights.push_back(entry);
    }
    return lights;
}

int BuildLightFiles(const std::string& root)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        LevelGeometry geometry;
        if (!BuildLevelGeometry(GetLevelDesign(level), &geometry))
        {
            return 0;
        }
        std::vector<uint8_t> bytes = EncodeLightFile(BuildLevelLights(geometry, level));
        std::string dir = LevelInfoTable[level].Directory;
        if (!WriteDataFile(root, "levels/" + dir + "/" + dir + ".lit", bytes.data(), bytes.size()))
        {
            return 0;
        }
    }
    return 1;
}
