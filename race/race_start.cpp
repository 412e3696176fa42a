/*
 * Turns the start data into a running race. StartRace prepares display, textures and joystick,
 * runs SetupRace behind the loading screen and then hands the main loop to ProcessRaceFrame.
 * SetupRace brings the level to a fresh state, creates the players and calls the initialiser of
 * the game type, which sets the camera, clock, ghost and replay flags that the rest of SetupRace
 * acts on. Failures travel through QuitRequested rather than return values, so it is tested after
 * the steps that may set it.
 */
#include "race/race_start.h"

#include "ai/ai_driver.h"
#include "cars/car_info.h"
#include "frontend/credits.h"
#include "frontend/front_end_settings.h"
#include "frontend/menus.h"
#include "input/input_devices.h"
#include "input/key_bindings.h"
#include "level/level_info.h"
#include "level/level_list.h"
#include "level/level_load.h"
#include "net/net_game.h"
#include "objects/objects.h"
#include "objects/pickups.h"
#include "platform/random.h"
#include "race/camera_modes.h"
#include "race/championship.h"
#include "race/ghost_car.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_hud.h"
#include "race/replay.h"
#include "race/replay_camera.h"
#include "race/start_data.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/screen_fades.h"
#include "render/texture_pages.h"
#include "scene/world_drawing.h"
#include "shell/loading_screen.h"
#include "shell/main_loop.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "sound/music.h"
#include "sound/sound.h"

#include <cstdio>

namespace
{
// The start-line and rail cameras need the camera nodes of the built-in race tracks.
constexpr int32_t LAST_CAMERA_NODE_LEVEL = 13;
constexpr int32_t REAR_VIEW_FOLLOW_SUB_MODE = 4;
constexpr uint32_t TIME_TRIAL_CLOCK_MS = 4999;
constexpr float SWOOP_TIMER_AT_START = -100.0f;
constexpr int TEXTURE_BUDGET_TIME_TRIAL_CARS = 2;

typedef void (*GameTypeInit)();

// Gives null for a game type it does not know, which SetupRace must test before calling the
// result.
GameTypeInit GameTypeInitialiser(int32_t gameType)
{
    switch (gameType)
    {
    case GAME_TYPE_TIME_TRIAL:
        return InitTimeTrialMode;
    case GAME_TYPE_SINGLE_RACE:
    case GAME_TYPE_CHAMPIONSHIP:
        return InitRaceMode;
    case GAME_TYPE_MULTIPLAYER:
    case GAME_TYPE_BATTLE_TAG:
        return InitNetworkMode;
    case GAME_TYPE_REPLAY:
        return InitReplayMode;
    case GAME_TYPE_PRACTICE:
    case GAME_TYPE_STUNT_ARENA:
        return InitSoloMode;
    case GAME_TYPE_FRONTEND:
        return InitFrontEndMode;
    case GAME_TYPE_DEMO:
        return InitDemoMode;
    default:
        return nullptr;
    }
}

// Only reports the failure and asks the program to quit; control comes back here, so the caller
// has to return by itself.
void Fail(const char* text)
{
    ShowDebugMessage(nullptr, text);
    ShowMessageBox(nullptr, text, MB_OK_STYLE);
    QuitRequested = 1;
}

// Null when there is no local player, so the camera helpers can pass on a null body.
GameObject* LocalCarBody()
{
    return LocalPlayer ? LocalPlayer->CarBody : nullptr;
}

void FollowLocalCar()
{
    if (MainCamera)
    {
        SetCameraFollow(MainCamera, LocalCarBody(), 0);
    }
}

// The start-line (or rail) camera on the tracks that have camera nodes, else the follow camera.
void WatchLocalCarFromTrack(void (*onTrack)(Camera*, GameObject*, int32_t))
{
    if (!MainCamera)
    {
        return;
    }
    // Levels 0 to 13 get the camera passed in; level 14 and up, or a negative index, get the
    // follow camera.
    if (CurrentGame.LevelIndex >= 0 && CurrentGame.LevelIndex <= LAST_CAMERA_NODE_LEVEL)
    {
        onTrack(MainCamera, LocalCarBody(), 0);
    }
    else
    {
        SetCameraFollow(MainCamera, LocalCarBody(), 0);
    }
}


void ReplayFlagsOff()
{
    WatchingReplay = 0;
    ReplayTerminated = 0;
    ReplayRecorderOn = 0;
}

// A level that is not loaded is loaded first, and one still in a race has that race ended first,
// so a restart does not load the level again. Any other state goes straight to the set-up. Nothing
// is returned: SetupRace looks at QuitRequested afterwards.
void BringLevelToRaceState()
{
    if (CurrentGame.LoadState == LEVEL_LOAD_NONE)
    {
        if (!LoadLevel())
        {
            return;
        }
    }
    else if (CurrentGame.LoadState == LEVEL_LOAD_RACE)
    {
        EndLevelRace();
    }
    SetupLevelRace();
}

void StartLevelMusic()
{
    if (LevelSettings.Mp3[0])
    {
        PlayMusicFile(LevelSettings.Mp3);
    }
}

// Runs after the game type's initialiser on every start and restart, so a value set there for one
// of these fields would be overwritten here.
void ResetPerRaceState()
{
    CurrentGame.Paused = 0;
    RaceEndAction = RACE_END_NONE;
    BattleTagObject = nullptr;
    CameraSwoopRequest = 0;
    CameraSwoopTimer = SWOOP_TIMER_AT_START;
    ResetReplayCamera();
    FlashTimer = 0.0f;
    ResetRaceHud();
    ResetChampionshipResults();
}

// The display the settings choose, when it is not the one that exists.
void SwitchDisplayModeIfChanged()
{
    // Only width and height are compared, so a mode of the same size keeps the existing device.
    const DisplayMode* mode = GetSelectedDisplayMode();
    if (!mode || (static_cast<uint32_t>(mode->width) == DisplayState.ScreenWidth &&
                  static_cast<uint32_t>(mode->height) == DisplayState.ScreenHeight))
    {
        return;
    }
    // Textures belong to the device, so they go before it is released. If the new display cannot
    // be made there is nothing to draw on, and StartRace stops on QuitRequested.
    FreeAllTextures();
    ReleaseD3DDevice();
    if (!InitDrawDevice() || !CreateSelectedDisplay())
    {
        QuitRequested = 1;
    }
}

void SetJoystickSteeringRange()
{
    if (!GetChosenJoystick())
    {
        return;
    }
    // Left and right may be bound to different axes, so each is handled by itself; bindings that
    // are not axes have no range to set. The settings are scaled by 100, so a dead zone of 5 is
    // passed as 500.
    for (int action : {KEY_LEFT, KEY_RIGHT})
    {
        KeyBinding b = KeyBindings[action];
        int kind = GetBindingKind(b);
        if (b != KEY_BINDING_NONE && (kind == BINDING_AXIS_NEGATIVE || kind == BINDING_AXIS_POSITIVE))
        {
            SetJoystickAxisRange(GetBindingCode(b), RegistrySettings.SteeringDeadzone * 100,
                                 RegistrySettings.SteeringRange * 100);
        }
    }
}
} // namespace

void StartRace()
{
    SetSoundChannels(RegistrySettings.SfxChannels);
    // The level is looked up before the display is touched, so an unknown name ends the start
    // early.
    CurrentGame.LevelIndex = FindLevelIndex(StartData.LevelDirectory);
    if (CurrentGame.LevelIndex < 0)
    {
        char text[128];
        // The precision limits how much of LevelDirectory is read, so the name need not end in a
        // zero byte within its field.
        snprintf(text, sizeof(text), "Couldn't find level \"%.*s\"", START_DATA_LEVEL_NAME_LENGTH,
                 StartData.LevelDirectory);
        Fail(text);
        return;
    }
    SwitchDisplayModeIfChanged();
    if (QuitRequested)
    {
        return;
    }
    RenderSettings.OldFilmMode = CreditsState ? 1 : 0;
    if (RenderSettings.OldFilmMode)
    {
        ResetFilmScratches();
    }
    PickTextureFormats();
    ClearTexturePages();
    InitFadeQuad();
    InitRenderStates();
    // A time trial budgets for two cars whatever the entry count says; other game types budget for
    // the whole grid.
    int cars = CurrentGame.GameType == GAME_TYPE_TIME_TRIAL ? TEXTURE_BUDGET_TIME_TRIAL_CARS
                                                            : StartData.EntryCount;
    BudgetTextureMemory(cars, 10, 6, 6);
    LoadTexture("gfx\\font.bmp", TPAGE_FONT, 256, 256, 0, 1, 0);
    LoadTexture("gfx\\loading.bmp", TPAGE_LOADING, 256, 256, 0, 1, 0);
    LoadTexture("gfx\\spru.bmp", TPAGE_SPRITES, 256, 256, 0, 1, 0);
    SetJoystickSteeringRange();

    // The bar expects one step for each entry plus the fixed ones: 8 entries give 8 + 19 = 27. A
    // new loading step in the set-up needs the constant raised too.
    StartLoadingScreen(StartData.EntryCount + RACE_SETUP_LOAD_STEPS);
    SetupRace();
    StopLoadingScreen();
    // Leaving here keeps ProcessRaceFrame from being installed over a race that was not fully set
    // up.
    if (QuitRequested)
    {
        return;
    }
    // The countdown starts once the loading screen has gone, not while its bar still fills; a
    // network race waits for the host's start time instead.
    if (CountdownTime != 0 && !IsNetworkGame())
    {
        // The clock is set back to match the countdown still left: when CountdownTime equals
        // COUNTDOWN_MS it starts from 0.
        StartRaceClockAt(COUNTDOWN_MS - CountdownTime);
    }
    InitMenuState(&GlobalMenuState);
    MainLoopFunction = ProcessRaceFrame;
}

void SetupRace()
{
    ResetAiClock();
    // Scales relative to a 640 by 480 screen: 1280 by 960 gives 2 on both axes.
    ScreenScaleX = static_cast<float>(DisplayState.ScreenWidth) / 640.0f;
    ScreenScaleY = static_cast<float>(DisplayState.ScreenHeight) / 480.0f;
    SkyBoxOn = 0;

    BringLevelToRaceState();
    if (QuitRequested)
    {
        return;
    }
    // The players come before the initialiser, which aims cameras at the local car and freezes the
    // players.
    CreateGridPlayers();

    SetMusicVolume(FrontEndSettings.MusicVolume);
    // The credits silence the sound effects but keep the music at its chosen volume.
    SetSfxVolume(CreditsState ? 0 : FrontEndSettings.SfxVolume);
    StartLevelMusic();

    GameTypeInit init = GameTypeInitialiser(CurrentGame.GameType);
    if (!init)
    {
        Fail("Impossible game mode!");
        return;
    }
    init();

    if (RearViewCamera && LocalPlayer)
    {
        SetCameraFollow(RearViewCamera, LocalCarBody(), REAR_VIEW_FOLLOW_SUB_MODE);
    }
    // GhostOn has just been set by the initialiser, and only the time trial turns it on. A ghost
    // that fails to load is cleared, yet recording still starts, so this run can be kept.
    if (GhostOn)
    {
        GhostValid = LoadGhost();
        if (!GhostValid)
        {
            ClearGhost();
        }
        PlaceGhostCar();
        StartGhostRecording(LocalPlayer);
    }
    else
    {
        GhostValid = 0;
        GhostPlayer = nullptr;
    }

    ResetPerRaceState();
    UpdateFrameTime();
    if (IsNetworkGame())
    {
        // The seed is set before the pickups are generated, so machines given the same seed begin
        // from the same random state.
        SeedRandom(static_cast<uint32_t>(StartData.Seed));
    }
    // Time trial and solo modes clear Pickups in their initialisers, so this test has to come
    // after them.
    if (CurrentGame.Pickups)
    {
        GeneratePickups();
    }
    SetupStars();
    BuildPickupTables();

    SetFadeType(FADE_IN);
    ReadKeyboard();
}

// Has no countdown: the clock starts at a fixed value and the players are unfrozen before the
// function returns.
void InitTimeTrialMode()
{
    FollowLocalCar();
    FreezePlayers();
    CurrentGame.Pickups = 0;
    GhostOn = 1;
    ReplayFlagsOff();
    StartRaceClockAt(TIME_TRIAL_CLOCK_MS);
    RaceStarted = 1;
    UnfreezePlayers();
}

void InitSoloMode()
{
    FollowLocalCar();
    FreezePlayers();
    CurrentGame.Pickups = 0;
    CurrentGame.PlayMode = PLAY_MODE_ARCADE;
    GhostOn = 0;
    ReplayFlagsOff();
    StartRaceClockAt(TIME_TRIAL_CLOCK_MS);
    RaceStarted = 1;
    UnfreezePlayers();
}

// ReplayTerminated is cleared before StartReplayPlayback, which sets it again when there is
// nothing to play; the other order would hide that. Playback also starts the clock or countdown
// itself, so none is started here.
void InitReplayMode()
{
    WatchLocalCarFromTrack(SetCameraRail);
    FreezePlayers();
    GhostOn = 0;
    WatchingReplay = 1;
    ReplayTerminated = 0;
    CurrentGame.Laps = -1;
    StartReplayPlayback();
    RaceStarted = 1;
}

// The cars stay frozen when this returns, with the countdown running. Recording starts before the
// countdown, so its opening marker is in the buffer before any event.
void InitRaceMode()
{
    WatchLocalCarFromTrack(SetCameraStartLine);
    FreezePlayers();
    GhostOn = 0;
    ReplayTerminated = 0;
    StartReplayRecording();
    WatchingReplay = 0;
    StartRaceCountdown();
    RaceStarted = 1;
}

void InitDemoMode()
{
    if (MainCamera)
    {
        SetCameraRail(MainCamera, LocalCarBody(), 0);
    }
    FreezePlayers();
    GhostOn = 0;
    ReplayFlagsOff();
    ResetDemoState();
    StartRaceCountdown();
    RaceStarted = 1;
}

void InitFrontEndMode()
{
    GhostOn = 0;
    ReplayFlagsOff();
    CurrentGame.Laps = -1;
    StartRaceClockNow();
    RaceStarted = 1;
}

// Network races are recorded like ordinary ones but use the follow camera on every level. The
// local player is marked ready before the ready message is sent.
void InitNetworkMode()
{
    FollowLocalCar();
    FreezePlayers();
    GhostOn = 0;
    StartReplayRecording();
    WatchingReplay = 0;
    ReplayTerminated = 0;
    StartRaceCountdown();
    // Timing waits for the host's race-start message.
    RaceStarted = 0;
    if (LocalPlayer)
    {
        LocalPlayer->Ready = 1;
    }
    SendPlayerReady();
    ResetNetWaitState();
    // The id counter starts again from 0, so objects created from here on do not continue the
    // numbering of an earlier race.
    ObjectIdCounter = 0;
    AllPlayersFinished = 0;
}
