// Level folders with their information files: one per built-in level, each with its own values,
// and one user level.
#include "level/level_info.h"
#include "level/level_list.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_design.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace
{
// Values a level is built with; every one differs from the reader's default and from level to
// level.
LevelSettingsRecord BuiltLevelSettings(int i)
{
    LevelSettingsRecord s{};
    float f = static_cast<float>(i);
    // The grid stands where the level's description puts it, for both directions.
    LevelGeometry geometry;
    BuildLevelGeometry(GetLevelDesign(i), &geometry);
    LevelStart start = GetLevelStart(geometry, 0);
    LevelStart startRev = GetLevelStart(geometry, 1);
    s.StartPos = start.position;
    s.StartPosRev = startRev.position;
    s.StartRot = start.rotation;
    s.StartRotRev = startRev.rotation;
    s.StartGrid = 1 + i % 3;
    s.StartGridRev = 1 + (i + 1) % 3;
    s.FarClip = 7000.0f + 500.0f * f;
    s.FogStart = s.FarClip - 1500.0f - 40.0f * f;
    // The theme's haze, a shade apart for every level; the world a little under full light,
    // which its vertex colours already carry.
    uint32_t fog = GetLevelTheme(GetLevelDesign(i)->theme).fogColour;
    s.FogColour = (fog & 0xFFFF00u) | ((fog & 0xFFu) - (fog & 0xFFu) * i / 64u);
    s.VertFogStart = -200.0f - 10.0f * f;
    s.VertFogEnd = 400.0f + 25.0f * f;
    s.WorldRgbPer = 92 + i % 8;
    s.ModelRgbPer = 101 + i;
    s.InstanceRgbPer = 40 + 2 * i;
    s.MirrorType = 1 + i % 2;
    s.MirrorMix = 0.5f + 0.01f * f;
    s.MirrorIntensity = 0.1f + 0.01f * f;
    s.MirrorDistance = 300.0f + 10.0f * f;
    s.RedbookFirst = 2 + i % 4;
    s.RedbookLast = s.RedbookFirst + 1 + i % 3;
    // Only a ship's deck rocks; a street or a shop floor stays still.
    if (GetLevelDesign(i)->theme == THEME_LINER)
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
    std::string user = "; a level made by a player\n"
                       "NAME 'Workbench Loop'\n"
                       "STARTPOS 0 -40 0\n"
                       "FARCLIP 9000\n"
                       "FOGSTART 7000\n";
    return WriteText(root, "levels/Workbench/Workbench.inf", user);
}
