// Level folders with their information files: one per built-in level, its values from its theme
// and its place.
#include "level/level_info.h"
#include "level/level_list.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/level_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace
{
// How a theme's place looks from a toy car: the brightness of its world, models and scenery
// (at most 99 %, so no channel of a full-white vertex wraps past 255), how far one sees in it
// and the haze over what lies below the road (none indoors).
struct PlaceLook
{
    int32_t world, model, instance;
    float nearSight, farSight; // the far clip's range: the place's size picks within it
    float fogShare;            // where the distance fog starts, as a share of the far clip
    float heightFogStart, heightFogEnd;
};

// Height fog whose start and end are one value is off.
constexpr float NO_HAZE = 10000.0f;

// clang-format off
const PlaceLook PlaceLooks[THEME_COUNT] = {
    {97, 96, 96,  8000.0f, 12000.0f, 0.60f,   NO_HAZE, NO_HAZE}, // street: a clear day
    {99, 98, 98,  6000.0f,  9000.0f, 0.70f,   NO_HAZE, NO_HAZE}, // shop: bright and indoors
    {94, 92, 94,  7000.0f, 10000.0f, 0.65f,   NO_HAZE, NO_HAZE}, // hall: softly lit
    {96, 95, 95,  6000.0f,  9000.0f, 0.55f,   NO_HAZE, NO_HAZE}, // glasshouse: damp air
    {98, 99, 97, 10000.0f, 14000.0f, 0.55f, 600.0f, 4000.0f}, // ledge: the street far below
    {98, 97, 98,  6000.0f,  8000.0f, 0.70f,   NO_HAZE, NO_HAZE}, // playroom
    {99, 99, 96,  9000.0f, 14000.0f, 0.50f,   NO_HAZE, NO_HAZE}, // flats: heat haze far off
    {95, 94, 94,  9000.0f, 13000.0f, 0.55f, 300.0f, 3000.0f}, // liner: sea mist off the deck
};
// clang-format on

// The size of the place: the diagonal of what the level's road or floor covers.
float PlaceSize(int level)
{
    const LevelDesign* d = GetLevelDesign(level);
    if (d->kind != LEVEL_DESIGN_LOOP)
    {
        return std::sqrt(d->floorWidth * d->floorWidth + d->floorDepth * d->floorDepth);
    }
    LevelGeometry g;
    BuildLevelGeometry(d, &g);
    LevelExtent e = GetLevelExtent(g);
    float w = e.xMax - e.xMin, h = e.zMax - e.zMin;
    return std::sqrt(w * w + h * h);
}

// The values a level is built with, from its theme and its place.
LevelSettingsRecord BuiltLevelSettings(int i)
{
    LevelSettingsRecord s{};
    float f = static_cast<float>(i);
    const LevelDesign* design = GetLevelDesign(i);
    const LevelTheme& theme = GetLevelTheme(design->theme);
    const PlaceLook& look = PlaceLooks[design->theme];
    // The grid stands where the level's description puts it, for both directions.
    LevelGeometry geometry;
    BuildLevelGeometry(design, &geometry);
    LevelStart start = GetLevelStart(geometry, 0);
    LevelStart startRev = GetLevelStart(geometry, 1);
    s.StartPos = start.position;
    s.StartPosRev = startRev.position;
    s.StartRot = start.rotation;
    s.StartRotRev = startRev.rotation;
    s.StartGrid = 1 + i % 3;
    s.StartGridRev = 1 + (i + 1) % 3;
    // Far enough to see across most of the place, within what the place lets one see.
    s.FarClip = std::round(std::clamp(PlaceSize(i) * 0.8f, look.nearSight, look.farSight));
    s.FogStart = std::round(s.FarClip * look.fogShare);
    s.FogColour = theme.fogColour;
    s.VertFogStart = look.heightFogStart;
    s.VertFogEnd = look.heightFogEnd;
    s.WorldRgbPer = look.world;
    s.ModelRgbPer = look.model;
    s.InstanceRgbPer = look.instance;
    // The mirror's blend follows the polished floor's material.
    int floor = theme.pageMaterial[theme.kindPage[SURFACE_KIND_SHINY]];
    int additive = LevelMaterialIsDark(floor);
    s.MirrorType = additive;
    s.MirrorMix = additive ? 0.5f : 0.6f;
    s.MirrorIntensity = 0.15f;
    s.MirrorDistance = additive ? 400.0f : 320.0f;
    s.RedbookFirst = 2 + i % 4;
    s.RedbookLast = s.RedbookFirst + 1 + i % 3;
    // Only a ship's deck rocks; a street or a shop floor stays still.
    if (design->theme == THEME_LINER)
    {
        s.RockX = 1.0f + 0.25f * f;
        s.RockZ = 0.5f + 0.1f * f;
    }
    s.RockPeriodX = 4.0f + 0.5f * f;
    s.RockPeriodZ = 6.0f + 0.3f * f;
    return s;
}

__attribute__((format(printf, 3, 4))) void AddLine(std::string* text, const char* eol,
                                                   const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    *text += line;
    *text += eol;
}

// Odd levels are written with CR LF line ends, as files edited elsewhere have.
std::string FormatLevelInfo(const char* title, const LevelSettingsRecord& s, int shadowBox,
                            bool crlf)
{
    const char* eol = crlf ? "\r\n" : "\n";
    std::string text;
    AddLine(&text, eol, "; level information");
    AddLine(&text, eol, "NAME '%s'", title);
    AddLine(&text, eol, "STARTPOS %.3f %.3f %.3f", s.StartPos.x, s.StartPos.y, s.StartPos.z);
    AddLine(&text, eol, "STARTROT %.6f   ; revolutions", s.StartRot);
    AddLine(&text, eol, "STARTGRID %d", s.StartGrid);
    AddLine(&text, eol, "STARTPOSREV %.3f %.3f %.3f", s.StartPosRev.x, s.StartPosRev.y,
            s.StartPosRev.z);
    AddLine(&text, eol, "STARTROTREV %.6f", s.StartRotRev);
    AddLine(&text, eol, "STARTGRIDREV %d", s.StartGridRev);
    AddLine(&text, eol, "FARCLIP %.1f", s.FarClip);
    AddLine(&text, eol, "FOGSTART %.1f", s.FogStart);
    AddLine(&text, eol, "FOGCOLOR %u %u %u", (s.FogColour >> 16) & 0xFF, (s.FogColour >> 8) & 0xFF,
            s.FogColour & 0xFF);
    AddLine(&text, eol, "VERTFOGSTART %.1f", s.VertFogStart);
    AddLine(&text, eol, "VERTFOGEND %.1f", s.VertFogEnd);
    AddLine(&text, eol, "WORLDRGBPER %d", s.WorldRgbPer);
    AddLine(&text, eol, "MODELRGBPER %d", s.ModelRgbPer);
    AddLine(&text, eol, "INSTANCERGBPER %d", s.InstanceRgbPer);
    AddLine(&text, eol, "MIRRORS %d %.2f %.2f %.1f", s.MirrorType, s.MirrorMix, s.MirrorIntensity,
            s.MirrorDistance);
    AddLine(&text, eol, "REDBOOK %d %d", s.RedbookFirst, s.RedbookLast);
    AddLine(&text, eol, "ROCK %.2f %.2f %.2f %.2f", s.RockX, s.RockZ, s.RockPeriodX, s.RockPeriodZ);
    AddLine(&text, eol, "SHADOWBOX %d", shadowBox);
    AddLine(&text, eol, "ENVSTILL 'gfx\\envstill.bmp'");
    AddLine(&text, eol, "ENVROLL 'gfx\\envroll.bmp'");
    AddLine(&text, eol, "MP3 '%s'", BUILT_MUSIC_FILE);
    return text;
}

int WriteText(const std::string& root, const std::string& relative, const std::string& text)
{
    return WriteDataFile(root, relative, text.data(), text.size());
}
} // namespace

int BuildLevelInfoFiles(const std::string& root)
{
    for (int i = 0; i < BUILTIN_LEVEL_COUNT; ++i)
    {
        const LevelInfo& info = LevelInfoTable[i];
        std::string dir = info.Directory;
        std::string text = FormatLevelInfo(info.Title, BuiltLevelSettings(i), -40 - 2 * i, i % 2);
        if (!WriteText(root, "levels/" + dir + "/" + dir + ".inf", text))
        {
            return 0;
        }
    }
    return 1;
}
