/*
 * Runs the program one pass at a time: at most one window message, then the current state
 * function, or the background update while the window is inactive. SelectStartState is the first
 * state and hands over to the intro or the front end by replacing MainLoopFunction. MainWindowProc
 * sets AppActive, which decides between the two kinds of pass.
 */
#include "shell/main_loop.h"

#include "frontend/front_end_flow.h"
#include "frontend/text_table.h"
#include "net/lobby.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "render/display_device.h"
#include "render/screen_fades.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "sound/sound.h"

void (*MainLoopFunction)() = nullptr;
void (*MainLoopWatcher)() = nullptr;

namespace
{
// Waiting for an event while inactive stands in for dropping to idle priority.
constexpr int INACTIVE_WAIT_MS = 10;
} // namespace

int RunMainLoop()
{
    int exitCode = 0;
    while (!QuitRequested)
    {
        WindowMessage msg;
        // An active game polls without waiting; an inactive one sleeps here for up to 10 ms a
        // pass.
        if (PlatformPeekMessage(&msg, AppActive ? 0 : INACTIVE_WAIT_MS))
        {
            if (msg.type == WINDOW_MSG_QUIT)
            {
                QuitRequested = 1;
                exitCode = static_cast<int>(msg.wParam);
            }
            else
            {
                MainWindowProc(msg);
            }
        }
        // The pass in which the quit message arrives still runs its state.
        if (AppActive)
        {
            if (MainLoopFunction)
            {
                MainLoopFunction();
            }
        }
        else
        {
            UpdateWhileInactive();
        }
        if (MainLoopWatcher)
        {
            MainLoopWatcher();
        }
    }
    return exitCode;
}

int MainWindowProc(const WindowMessage& msg)
{
    switch (msg.type)
    {
    case WINDOW_MSG_DESTROY:
        // The loop does not stop here: the quit message posted now is picked up by a later pass,
        // with exit code 0.
        PlatformPostQuitMessage(0);
        return 1;
    case WINDOW_MSG_ACTIVATEAPP:
        AppActive = static_cast<uint8_t>(msg.wParam & 0xFF);
        // Requests a surface restore on activation and withdraws the request on deactivation.
        SurfaceRestorePending = AppActive;
        if (AppActive)
        {
            ResumeSound();
        }
        else
        {
            PauseSound();
        }
        return 1;
    case WINDOW_MSG_SETCURSOR:
        PlatformSetCursor(FullScreen ? PLATFORM_CURSOR_HIDDEN : PLATFORM_CURSOR_CROSS);
        return 1;
    default:
        return 0;
    }
}

void SelectStartState()
{
    LoadLanguage(0);
    // The intro path creates no display here; a program with a lobby interface skips the intro.
    if (ConsumerMode == 1 && DirectPlayLobbyInterface == nullptr)
    {
        MainLoopFunction = InitIntroSlides;
        return;
    }
    if (!CreateSelectedDisplay())
    {
        // MainLoopFunction still points to this function, but the loop ends after this pass.
        QuitRequested = 1;
        return;
    }
    InitFadeQuad();
    MainLoopFunction = InitFrontEnd;
}

// Keeps time spent in the background out of the race by moving its start marks forward. A lap
// begun at tick 1000 with 500 ticks away then counts from 1500. Multiplayer and battle tag games
// are left alone, so their clocks run on.
void UpdateWhileInactive()
{
    if (CurrentGame.GameType == GAME_TYPE_MULTIPLAYER ||
        CurrentGame.GameType == GAME_TYPE_BATTLE_TAG)
    {
        return;
    }
    // Needed on every inactive pass, so that RawFrameTicks covers just the time since the previous
    // one.
    UpdateFrameTime();
    if (CountdownTime != 0)
    {
        // During the countdown only its end moves.
        CountdownEndTick += RawFrameTicks;
        return;
    }
    RaceStartTick += RawFrameTicks;
    for (Player* player = ActivePlayerList; player; player = player->Next)
    {
        if (player->Type != PLAYER_TYPE_NONE)
        {
            player->LapStartTick += RawFrameTicks;
        }
    }
}
