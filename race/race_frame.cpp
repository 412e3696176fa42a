/*
 * Runs one frame of a race and leads out of the race when it ends. ProcessRaceFrame either carries
 * out the requested end action, once the fade-out is done, or updates the race and then draws it.
 * The update takes time and input first, moves the cars in fixed 8 ms steps, times the laps from
 * their new places, and then handles cameras, menus, pausing and the fade. RaceTime and
 * StepRemainderTicks link the frames: one is the clock the steps advance, the other holds ticks
 * not yet turned into steps. A watched replay swaps the physics loop for its own, fed from
 * recorded events.
 */
#include "race/race_frame.h"

#include "ai/ai_driver.h"
#include "cars/car_force_feedback.h"
#include "cars/car_info.h"
#include "cars/skid_marks.h"
#include "frontend/credits.h"
#include "frontend/front_end_flow.h"
#include "frontend/front_end_settings.h"
#include "frontend/menu_drawing.h"
#include "frontend/menus.h"
#include "frontend/pause_menu.h"
#include "input/force_feedback.h"
#include "input/hotkeys.h"
#include "input/input_devices.h"
#include "input/key_bindings.h"
#include "input/player_controls.h"
#include "level/instances.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/triggers.h"
#include "net/lobby.h"
#include "net/net_game.h"
#include "objects/objects.h"
#include "objects/pickups.h"
#include "objects/sparks.h"
#include "objects/weapons.h"
#include "physics/force_fields.h"
#include "physics/object_control.h"
#include "physics/object_moves.h"
#include "platform/draw_device.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/championship.h"
#include "race/countdown.h"
#include "race/ghost_car.h"
#include "race/message_drum.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_hud.h"
#include "race/race_start.h"
#include "race/replay.h"
#include "race/replay_camera.h"
#include "race/start_data.h"
#include "render/bitmap_font.h"
#include "render/car_drawing.h"
#include "render/line_quads.h"
#include "render/display_device.h"
#include "render/mesh_fx.h"
#include "render/poly_buckets.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/screen_fades.h"
#include "render/splash_bitmaps.h"
#include "render/texture_pages.h"
#include "scene/lights.h"
#include "scene/visiboxes.h"
#include "scene/world_drawing.h"
#include "scene/world_mesh.h"
#include "shell/loading_screen.h"
#include "shell/main_loop.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "shell/typed_codes.h"
#include "sound/music.h"
#include "sound/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int32_t RaceEndAction = RACE_END_NONE;
uint32_t RaceFrameCounter = 0;
uint32_t PhysicsStepCount = 0;
uint32_t StepRemainderTicks = 0;
uint32_t RaceFrameRate = 0;
int32_t RaceDrawingOn = 1;
// A race starts with the first swoop allowed at once.
float CameraSwoopTimer = -100.0f;
int32_t CameraSwoopRequest = 0;
Matrix CameraSwoopAxes;
DemoStateRecord DemoState;

namespace
{
constexpr int KEY_CODE_ESCAPE = 1;
constexpr int KEY_CODE_RETURN = 28;
constexpr int KEY_CODE_SPACE = 57;
constexpr int KEY_CODE_KEYPAD_ENTER = 156;
constexpr int32_t NET_ROLE_HOST = 1;

// The frame-rate estimate and the pause binding's state at the last check.
uint32_t FrameRateTicks = 0;
uint32_t FrameRateFrames = 0;
int PauseBindingWasDown = 0;

bool KeyNewlyDown(int code)
{
    // True only in the frame the key goes down, so holding it does not repeat the request.
    return KeyboardState[code] && !PreviousKeyboardState[code];
}

// The steps due for total ticks at a rate: 8 ms steps in 64-bit arithmetic.
uint32_t StepsDue(uint32_t total)
{
    uint64_t stepTicksTimes1000 = static_cast<uint64_t>(TicksPerSecond) * PHYSICS_STEP_MS;
    if (stepTicksTimes1000 == 0)
    {
        return 0;
    }
    // At 156250 ticks a second a step is 1250 ticks, so a frame of 2604 ticks gives 2 steps.
    return static_cast<uint32_t>(static_cast<uint64_t>(total) * 1000 / stepTicksTimes1000);
}

uint32_t TicksOfSteps(uint32_t steps)
{
    // Converts the whole count in one go, so rounding happens once and not per step. Two steps use
    // 2500 of 2604 ticks, and the other 104 are carried.
    return static_cast<uint32_t>(static_cast<uint64_t>(TicksPerSecond) * PHYSICS_STEP_MS * steps /
                                 1000);
}

void RockGravity()
{
    UpdateRockingGravity(static_cast<float>(RaceTime) / 1000.0f, LevelSettings.RockX,
                         LevelSettings.RockZ, LevelSettings.RockPeriodX, LevelSettings.RockPeriodZ);
}

bool IsRunning()
{
    // Network games go on while Paused is set; a terminated replay stands still in either case.
    return (!CurrentGame.Paused || IsNetworkGame()) && !ReplayTerminated;
}

void RestartRace(int steps)
{
    StartLoadingScreen(steps);
    SetupRace();
    StopLoadingScreen();
}

void LeaveRace(void (*next)())
{
    MainLoopFunction = next;
    EndLevelRace();
    UnloadLevel();
}

void RestartWithNewChoices()
{
    if (IsNetworkGame())
    {
        if (CurrentGame.NetRole == NET_ROLE_HOST)
        {
            HostRestartRace();
        }
        else
        {
            ClientRestartRace();
        }
    }
    if (WatchingReplay)
    {
        // Viewing the replay changed the current game type, but the race's own type is kept in
        // ReplayStartData. Both are put back before IsNetworkGame is asked again below.
        StartData = ReplayStartData;
        CurrentGame.GameType = StartData.GameType;
        CurrentGame.Laps = StartData.Laps;
    }
    WatchingReplay = 0;
    ReplayRecorderOn = 1;
    StartReplayRecording();

    bool sameLevel = true;
    if (!IsNetworkGame())
    {
        if (CurrentGame.RandomCars)
        {
            // One car is picked for the whole grid. Entry 0 keeps its name; the others are named
            // after the car, cut to 15 characters.
            int32_t car = PickRandomCar();
            const char* name = CarInfoTable && car < CarInfoCount ? CarInfoTable[car].Name : "";
            for (int i = 0; i < StartData.EntryCount && i < MAX_START_GRID_ENTRIES; ++i)
            {
                StartData.Grid[i].CarType = car;
                if (i > 0)
                {
                    snprintf(StartData.Grid[i].Name, START_GRID_NAME_LENGTH, "%.15s", name);
                }
            }
        }
        if (CurrentGame.RandomTracks)
        {
            EndLevelRace();
            UnloadLevel();
            LoadTexture("gfx\\font.bmp", TPAGE_FONT, 256, 256, 0, 1, 0);
            LoadTexture("gfx\\loading.bmp", TPAGE_LOADING, 256, 256, 0, 1, 0);
            LoadTexture("gfx\\spru.bmp", TPAGE_SPRITES, 256, 256, 0, 1, 0);
            int32_t level = PickRandomLevel();
            // A negative pick keeps the current track. It still has to be loaded again, because
            // the level was unloaded above.
            if (level >= 0)
            {
                CurrentGame.LevelIndex = level;
            }
            const LevelInfo* info = GetLevelInfo(CurrentGame.LevelIndex);
            snprintf(StartData.LevelDirectory, sizeof(StartData.LevelDirectory), "%s",
                     info ? info->Directory : "");
            sameLevel = false;
        }
    }
    int entries = StartData.EntryCount;
    RestartRace(entries + (sameLevel ? RACE_RESTART_LOAD_STEPS : RACE_SETUP_LOAD_STEPS));
}

void CarryOutRaceEndAction()
{
    if (SlidesAfterRace)
    {
        LeaveRace(InitIntroSlides);
        return;
    }
    switch (RaceEndAction)
    {
    case RACE_END_FRONTEND:
        MainLoopFunction = InitFrontEnd;
        if (IsNetworkGame())
        {
            ReleaseDirectPlay();
            ReleaseLobbyConnection();
        }
        EndLevelRace();
        UnloadLevel();
        break;
    case RACE_END_NEXT_CUP_RACE:
        FinishChampionshipRace();
        break;
    case RACE_END_VIEW_REPLAY:
        StopReplayRecording();
        ReplayRecorderOn = 0;
        // StartData still holds the race's own game type, and RestartWithNewChoices needs this
        // copy to get back from the replay type set next.
        ReplayStartData = StartData;
        CurrentGame.GameType = GAME_TYPE_REPLAY;
        RestartRace(StartData.EntryCount + RACE_RESTART_LOAD_STEPS);
        break;
    case RACE_END_RESTART_REPLAY:
        RestartRace(StartData.EntryCount + RACE_RESTART_LOAD_STEPS);
        break;
    case RACE_END_RESTART:
        RestartWithNewChoices();
        break;
    case RACE_END_DEMO_TIMEOUT:
        LeaveRace(InitIntroSlides);
        break;
    default:
        break;
    }
}

void UpdateDemo()
{
    DemoState.Time += FrameTime;
    DemoState.BlinkTimer += FrameTime;
    if (DemoState.BlinkTimer > DEMO_BLINK_SECONDS)
    {
        DemoState.BlinkTimer = 0.0f;
        DemoState.Blink = !DemoState.Blink;
    }
    bool key = KeyboardState[KEY_CODE_ESCAPE] || KeyboardState[KEY_CODE_SPACE] ||
               KeyboardState[KEY_CODE_RETURN] || KeyboardState[KEY_CODE_KEYPAD_ENTER];
    if (GetChosenJoystick())
    {
        for (uint8_t button : JoystickState.buttons)
        {
            key = key || button;
        }
    }
    bool timeUp = DemoState.TimeLimit > 0.0f && DemoState.Time > DemoState.TimeLimit;
    // A fade-out already under way is left alone, so the first reason to leave stands. A key wins
    // over the time limit when both come in one frame, and a key held down counts as much as a new
    // press.
    if ((timeUp || key) && GetFadeType() != FADE_OUT && GetFadeType() != FADE_OUT_DONE)
    {
        SetFadeType(FADE_OUT);
        FadeMusic(MUSIC_FADE_OUT);
        RaceEndAction = key ? RACE_END_FRONTEND : RACE_END_DEMO_TIMEOUT;
    }
}

void UpdateFrameRateEstimate()
{
    uint32_t ticks = CurrentTicks - FrameRateTicks;
    // Past this test ticks cannot be 0, so the division is sound. With 31 frames in 80000 ticks at
    // 156250 a second, the rate comes out as 60.
    if (ticks > TicksPerSecond / 2)
    {
        uint32_t frames = RaceFrameCounter - FrameRateFrames;
        RaceFrameRate = static_cast<uint32_t>(static_cast<uint64_t>(frames) * TicksPerSecond / ticks);
        FrameRateTicks = CurrentTicks;
        FrameRateFrames = RaceFrameCounter;
    }
}

void CheckPause()
{
    int bindingDown = IsBindingPressed(&KeyBindings[KEY_PAUSE]);
    bool request = KeyNewlyDown(KEY_CODE_ESCAPE) || (bindingDown && !PauseBindingWasDown);
    // Stored before the early return, so a binding held down through a pause is not taken for a
    // new press afterwards.
    PauseBindingWasDown = bindingDown;
    if (!request || CurrentGame.GameType == GAME_TYPE_DEMO || CurrentGame.Paused)
    {
        return;
    }
    CurrentGame.Paused = 1;
    PauseSound();
    ResetAllForceFeedback();
    bool localDone = LocalPlayer && LocalPlayer->HasFinished;
    // When the local player has finished a championship race and others are still driving,
    // EstimateAiFinishTimes is called in place of opening the pause menu.
    if (CurrentGame.GameType == GAME_TYPE_CHAMPIONSHIP && localDone && !AllPlayersFinished)
    {
        EstimateAiFinishTimes();
    }
    else
    {
        OpenPauseMenu(&GlobalMenuState);
    }
}

// What the main view's drawing did to the race in the original order, run before any drawing.
void UpdateMainView()
{
    if (CurrentGame.GameType == GAME_TYPE_DEMO)
    {
        UpdateDemo();
    }
    if (CurrentGame.GameType == GAME_TYPE_CHAMPIONSHIP)
    {
        UpdateChampionshipResults();
    }
    UpdateFrameRateEstimate();
    if (IsMenuOpen(&GlobalMenuState))
    {
        UpdateMenuSlide(&GlobalMenuState);
        ProcessMenuInput(&GlobalMenuState);
        // Applied in each frame with an open menu, so a changed video setting shows while the menu
        // is still up.
        ApplyRenderSettings();
    }
    // A pending end action or the championship results keep the race paused after the menu closes,
    // so it does not move on behind them.
    if (MenuJustClosed && CurrentGame.Paused && !RaceEndAction && !ChampionshipResultsShowing())
    {
        CurrentGame.Paused = 0;
        ResumeSound();
    }
    MenuJustClosed = 0;
    if (CreditsState)
    {
        UpdateCredits();
    }
    // Comes after the frame's physics, so a pause set here first stops the steps of the next
    // frame.
    CheckPause();
}

void DrawBackground(const Camera& camera)
{
    if (camera.SolidBackground)
    {
        // The camera's colour serves this clear and the fog, so distant scenery fades into the
        // background. The display's own colour is then put back, as other views may use it.
        uint32_t previous = DisplayState.BackgroundColour;
        SetBackgroundColour(camera.BackgroundColour);
        DrawSetRenderState(DRAW_RS_FOG_COLOUR, DisplayState.BackgroundColour);
        ClearViewport();
        SetBackgroundColour(previous);
    }
    else if (SkyBoxOn)
    {
        DrawSkyBox();
    }
    else
    {
        ClearViewport();
    }
}

void DrawCameraView(const Camera& camera)
{
    bool main = camera.ViewType == VIEW_TYPE_MAIN;
    SetViewport(camera.ViewportX, camera.ViewportY, camera.ViewportWidth, camera.ViewportHeight,
                BASE_LENS + camera.LensAddition);
    SetCameraView(&camera.Orientation, &camera.Position, camera.Shake);
    UpdateVisiboxes(&camera.Position);
    ResetRenderStates();
    DrawBackground(camera);

    // The list starts empty for each view; polygons sorted for the previous camera must not be
    // drawn again in this one.
    ResetSortedPolys();
    DrawWorld();
    DrawInstances();
    DrawObjects();
    DrawCars();
    DrawPickups();
    if (main)
    {
        DrawCountdown();
    }
    // The scene's draw calls come before these flushes. Sparks, trails, skid marks, shadows and
    // translucent cars follow, over the scene already drawn.
    FlushSemiPolys();
    FlushPolyBuckets();
    DrawSortedPolys();
    DrawSparks();
    DrawTrails();
    DrawSkidMarks();
    DrawCarShadows();
    DrawTranslucentCars();
    if (main)
    {
        DrawMessageDrum();
    }
    FlushEnvBuckets();
    // Tests the plain flag and not IsRunning, so the lines vanish behind a network player's pause
    // menu too, although that race goes on.
    if (!CurrentGame.Paused)
    {
        DrawLineQuads();
    }
    if (camera.UnderWater)
    {
        DrawWaterTint();
    }
    if (CurrentGame.GameType == GAME_TYPE_PRACTICE)
    {
        DrawStarFound();
    }
    if (IsNetworkGame())
    {
        DrawNameTags();
    }
    // What follows belongs to the main view alone. The film effect comes first, so the HUD,
    // banners and credits lie over it.
    if (!main)
    {
        return;
    }
    if (RenderSettings.OldFilmMode)
    {
        DrawOldFilmEffect();
    }
    if (CurrentGame.GameType != GAME_TYPE_REPLAY && CurrentGame.GameType != GAME_TYPE_DEMO)
    {
        DrawRaceHud();
    }
    SetTextRenderStates();
    if (CurrentGame.GameType == GAME_TYPE_DEMO && !CreditsState)
    {
        DrawDemoBanner(DemoState.Blink);
        DrawLogo();
    }
    if (CurrentGame.GameType == GAME_TYPE_REPLAY)
    {
        DrawReplayBanner();
    }
    if (CreditsState)
    {
        DrawCredits();
    }
}
} // namespace

bool IsNetworkGame()
{
    return CurrentGame.GameType == GAME_TYPE_MULTIPLAYER ||
           CurrentGame.GameType == GAME_TYPE_BATTLE_TAG;
}

void ResetDemoState()
{
    DemoState.Time = 0.0f;
    DemoState.BlinkTimer = 0.0f;
    DemoState.Blink = 0;
}

void ProcessRaceFrame()
{
    if (GetFadeType() == FADE_OUT_DONE && RaceEndAction != RACE_END_NONE)
    {
        // The action may unload the level or set up a new race, so nothing of this frame is
        // updated or drawn after it.
        CarryOutRaceEndAction();
        return;
    }
    UpdateRaceFrame();
    if (RaceDrawingOn)
    {
        DrawRaceFrame();
    }
}

void UpdateRaceFrame()
{
    bool network = IsNetworkGame();
    ++RaceFrameCounter;
    UpdateFrameTime();
    UpdateNetTimers();
    UpdateHostReadyWait();
    ReadMouse();
    ReadKeyboard();
    ReadJoystick();
    CheckTypedCheatCodes();
    ResetSemiPolys();
    ProcessHotkeys();
    UpdateSound();
    ResetOilSlickList();
    if (network && CurrentGame.NetRole == NET_ROLE_HOST && ClockSyncDue() && CountdownTime == 0 &&
        !WatchingReplay)
    {
        SendClockSyncRequest();
    }
    if (network)
    {
        ReceiveNetMessages();
    }

    // A handler may pause the game or end a replay; the rest of the frame sees that.
    if (IsRunning())
    {
        UpdateMessageDrum();
        ResetMeshFxLists();
        UpdateObjects();
        if (!WatchingReplay)
        {
            RunPhysicsSteps();
            UpdateForceFeedback(LocalPlayer);
        }
        else
        {
            RunReplaySteps();
            StopForceFeedback(LocalPlayer);
        }
    }
    // Stands outside the running check because a pause has to shift the start ticks, and after the
    // steps so that laps are judged from the cars' new positions.
    UpdateRaceTiming();
    if (IsRunning())
    {
        UpdatePickups();
        // UpdateRaceTiming has just brought CountdownTime up to date, so recording can begin in
        // the very frame the countdown ends.
        if (GhostOn && CountdownTime == 0 && LocalPlayer && LocalPlayer->Type == PLAYER_TYPE_LOCAL)
        {
            RecordGhostSample(&LocalPlayer->Car);
        }
        UpdateSparks();
        if ((CurrentGame.GameType == GAME_TYPE_DEMO || WatchingReplay) && MainCamera)
        {
            UpdateReplayCamera(MainCamera);
        }
    }
    // The parts' places only serve the drawing: a headless frame leaves them to the next drawn one.
    if (RaceDrawingOn)
    {
        UpdateCarPartMatrices();
    }
    else
    {
        TurnCarParts();
    }
    if (network && CountdownTime == 0)
    {
        SendObjectStates();
        UpdateChatInput();
    }
    UpdateLights();
    UpdateTextureAnims();
    ProcessTriggers();
    ResetLineQuads();

    // Moved out of the drawing, in its order: camera moves, the display's timers, the main view's
    // menu, demo and pause, and the fade that gates the end-of-race action.
    for (Camera& camera : CameraTable)
    {
        if (camera.ViewType != VIEW_TYPE_NONE)
        {
            UpdateCamera(&camera);
        }
    }
    UpdateRaceHud();
    UpdateMainView();
    if (FlashTimer > 0.0f)
    {
        FlashTimer = std::max(FlashTimer - FrameTime, 0.0f);
    }
    // A fade that completes here is acted on at the start of the next ProcessRaceFrame, so this
    // frame is still drawn with the fade in its final state.
    UpdateFade();
}

void DrawRaceFrame()
{
    PlaceUnplacedCarParts();
    RestoreLostSurfaces();
    FlipDisplay();
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        // Cleared once for the frame and not per view, so a mark made in one view lasts through
        // the others.
        p->Car.Drawn = 0;
    }
    DrawBeginScene();
    for (int i = 0; i < CAMERA_COUNT; ++i)
    {
        if (CameraTable[i].ViewType == VIEW_TYPE_NONE)
        {
            continue;
        }
        CurrentCameraIndex = static_cast<uint8_t>(i);
        DrawCameraView(CameraTable[i]);
    }
    if (FlashTimer > 0.0f)
    {
        DrawFlash();
    }
    DrawFade();
    if (IsMenuOpen(&GlobalMenuState))
    {
        // The last camera view may have covered only part of the screen, so the viewport is opened
        // to all of it. Drawn after the fade, the menu is not covered by it.
        SetViewport(0.0f, 0.0f, static_cast<float>(DisplayState.ScreenWidth),
                    static_cast<float>(DisplayState.ScreenHeight), BASE_LENS);
        DrawMenuItems(&GlobalMenuState);
    }
    DrawEndScene();
}

void RunPhysicsSteps()
{
    float savedFrameTime = FrameTime;
    // Code called within a step takes its time from FrameTime, so it holds 0.008 s for the loop
    // and gets the frame's own value back afterwards.
    FrameTime = PHYSICS_STEP_SECONDS;
    uint32_t total = FrameTicks + StepRemainderTicks;
    uint32_t steps = StepsDue(total);
    StepRemainderTicks = total - TicksOfSteps(steps);
    // The clock covers every step due; the ones past ten are neither run nor carried.
    if (steps > MAX_PHYSICS_STEPS)
    {
        // A clamped frame of 15625 ticks with no remainder holds 12 steps: RaceTime jumps 16 ms
        // here, the ten steps add 80, and 625 ticks are carried.
        RaceTime += (steps - MAX_PHYSICS_STEPS) * PHYSICS_STEP_MS;
        steps = MAX_PHYSICS_STEPS;
    }
    PhysicsStepCount = steps;
    for (uint32_t i = 0; i < steps; ++i)
    {
        TickAiClock(PHYSICS_STEP_MS);
        UpdatePlayerControls();
        RockGravity();
        // Recorded after the controls are updated and before anything moves, with RaceTime not yet
        // advanced, so the record describes the start of the step.
        RecordReplayFrame();
        ProcessObjectAi();
        ProcessObjectMoves();
        UpdateWindGusts();
        RaceTime += PHYSICS_STEP_MS;
    }
    FrameTime = savedFrameTime;
}

void RunReplaySteps()
{
    float savedFrameTime = FrameTime;
    FrameTime = PHYSICS_STEP_SECONDS;
    uint32_t total = FrameTicks + StepRemainderTicks;
    // Capped before the remainder is taken, so the same 15625 ticks leave 3125 for the next frame.
    // Dropping steps would skip recorded input and let the cars drift from the recording.
    uint32_t steps = std::min(StepsDue(total), MAX_PHYSICS_STEPS);
    StepRemainderTicks = total - TicksOfSteps(steps);
    PhysicsStepCount = steps;
    // The clock moves on after the step, as it did when the events were written: a step plays
    // the controls and states recorded at its start, so the cars run in step with the recording.
    for (uint32_t i = 0; i < steps; ++i)
    {
        PlayReplayEvents();
        UpdatePlayerControls();
        RockGravity();
        // Takes the place RecordReplayFrame has in RunPhysicsSteps, ahead of the AI and the moves,
        // so a recorded state goes in at the point of the step where it was taken.
        ApplyReplayCarStates();
        ProcessObjectAi();
        ProcessObjectMoves();
        UpdateWindGusts();
        RaceTime += PHYSICS_STEP_MS;
    }
    FrameTime = savedFrameTime;
    // Called once a frame, after the frame's own FrameTime is back, and not once a step.
    UpdateReplaySwoop();
}

void ApplyRenderSettings()
{
    CopyRenderSwitches(0);
    int32_t n = RegistrySettings.DrawDist;
    // The far clip and the fog start are scaled by the same setting, so the fog moves in together
    // with the clip distance. The near clip and the vertical fog do not depend on it.
    SetNearFar(LEVEL_NEAR_CLIP, ScaledDrawDistance(LevelSettings.FarClip, n));
    SetFogParams(ScaledDrawDistance(LevelSettings.FogStart, n), LevelSettings.VertFogStart,
                 LevelSettings.VertFogEnd);
    UpdateMirrorSurfaceFlags();
}
