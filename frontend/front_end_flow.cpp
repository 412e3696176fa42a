#include "frontend/front_end_flow.h"

#include "frontend/front_end_settings.h"
#include "input/key_bindings.h"
#include "level/level_list.h"
#include "platform/clock.h"
#include "race/race_clock.h"
#include "race/race_start.h"
#include "race/start_data.h"
#include "render/display_device.h"
#include "render/screen_fades.h"
#include "shell/main_loop.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstring>

// Not yet built: nothing reads the podium request yet.
FrontEndStateRecord FrontEndState;

namespace
{
// The intro stands in for its slides this long, or until a key or button goes down.
constexpr uint32_t INTRO_PLACEHOLDER_MS = 2000;
uint32_t IntroStartTick = 0;
int IntroStarted = 0;

// The folder name at the end of a stored level path such as "levels\STREET1".
const char* LevelFolderName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
    {
        if (*c == '\\' || *c == '/')
        {
            name = c + 1;
        }
    }
    return name;
}
} // namespace

// Not yet built beyond the display: the intro creates it in the chosen mode, then presents and
// clears it until it goes on to the front end.
void InitIntroSlides()
{
    if (!CreateSelectedDisplay())
    {
        QuitRequested = 1;
        return;
    }
    InitFadeQuad();
    InitRenderStates();
    IntroStarted = 0;
    MainLoopFunction = ProcessIntroSlides;
}

void ProcessIntroSlides()
{
    RestoreLostSurfaces();
    FlipDisplay();
    ClearViewport();
    uint32_t now = ReadTimerTicks();
    if (!IntroStarted)
    {
        IntroStarted = 1;
        IntroStartTick = now;
    }
    uint64_t elapsedMs = static_cast<uint64_t>(now - IntroStartTick) * 1000 /
                         (TicksPerSecond ? TicksPerSecond : 1);
    if (elapsedMs >= INTRO_PLACEHOLDER_MS || IsAnyInputNewlyPressed())
    {
        MainLoopFunction = InitFrontEnd;
    }
}

// Not yet built: until the menus exist the front end starts a single race from the stored
// settings (level folder, car, laps and play mode; the front end's number of cars), the local
// player on the chosen controls and the rest computer cars. Every way back from the race comes
// here and the next race starts.
void InitFrontEnd()
{
    CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
    FrontEndSettings.LocalPlayers = 1;
    const char* folder = LevelFolderName(RegistrySettings.LevelDir);
    int level = FindLevelIndex(folder);
    if (level >= 0)
    {
        FrontEndSettings.Track = level;
    }
    BuildStartData();
    if (level < 0)
    {
        // StartRace names the folder it cannot find.
        snprintf(StartData.LevelDirectory, sizeof(StartData.LevelDirectory), "%s", folder);
    }
    CurrentGame.CarType = FrontEndSettings.Car;
    MainLoopFunction = StartRace;
}
