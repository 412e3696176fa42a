/*
 * Builds and tears down a level in two layers. LoadLevel fills LevelSettings, sets up objects,
 * fog, start position and gravity, then reads the world files; SetupLevelRace resets the per-race
 * tables and cameras and reads the race files on top. EndLevelRace strips the race layer so that
 * SetupLevelRace can run again, and UnloadLevel drops the world. CurrentGame.LoadState records
 * which layers stand and moves on only once a layer is complete. The file readers take their paths
 * from the current level and call StepLoadingScreen at fixed points, so the number of calls has to
 * match the step constants in the header.
 */
#include "level/level_load.h"

#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "cars/skid_marks.h"
#include "level/instances.h"
#include "level/level_info.h"
#include "level/level_list.h"
#include "level/triggers.h"
#include "maths/matrix.h"
#include "objects/level_objects.h"
#include "objects/objects.h"
#include "objects/pickups.h"
#include "objects/sparks.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "platform/draw_device.h"
#include "race/best_times.h"
#include "race/camera_nodes.h"
#include "race/cameras.h"
#include "race/centre_message.h"
#include "race/countdown.h"
#include "race/ghost_car.h"
#include "race/message_drum.h"
#include "race/players.h"
#include "race/position_nodes.h"
#include "render/display_device.h"
#include "render/electric_arcs.h"
#include "render/poly_buckets.h"
#include "render/render_settings.h"
#include "render/texture_pages.h"
#include "scene/level_models.h"
#include "scene/lights.h"
#include "scene/mirror_planes.h"
#include "scene/visiboxes.h"
#include "scene/world_mesh.h"
#include "shell/loading_screen.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "sound/music.h"
#include "sound/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

LevelStartPosRecord LevelStartPos;
int32_t CameraNodeCount = 0;
int32_t StarModelSlot = -1;

namespace
{
// Level paths share one buffer that the loaders' own lookups overwrite, so each is copied.
struct LevelPath
{
    // Starts empty, so a failed lookup leaves "" here and get() returns null.
    char text[FILE_NAME_LENGTH] = {};
    LevelPath(const char* name, int flags)
    {
        const char* path = GetLevelFilePath(name, flags);
        if (path)
        {
            snprintf(text, sizeof(text), "%s", path);
        }
    }
    // None when the level has no such path, which every loader takes as a missing file.
    const char* get() const { return text[0] ? text : nullptr; }
};

// Picks the file for both directions of the track: w, vis, rim, ncp, lit and fob.
constexpr int SAME_FOLDER = LEVEL_PATH_EXTENSION;
// Picks files that differ when the track runs reversed: fin, taz, fan, pan, cam and tri.
constexpr int BY_DIRECTION = LEVEL_PATH_EXTENSION | LEVEL_PATH_BY_DIRECTION;

// Returns 0 so that LoadLevel can report the message and leave in one statement.
int FailLevelLoad(const char* text)
{
    ShowDebugMessage(nullptr, text);
    QuitRequested = 1;
    return 0;
}

// Needs LevelSettings filled in. Far clip and fog start shrink by the same factor, so the fog
// keeps its place relative to the clip plane; the vertical fog range is not scaled.
void SetLevelClipAndFog()
{
    int32_t n = std::clamp(RegistrySettings.DrawDist, 0, DRAW_DIST_MAX);
    SetNearFar(LEVEL_NEAR_CLIP, ScaledDrawDistance(LevelSettings.FarClip, n));
    SetFogParams(ScaledDrawDistance(LevelSettings.FogStart, n), LevelSettings.VertFogStart,
                 LevelSettings.VertFogEnd);
    // The loading thread clears with the background colour while this runs.
    DrawDeviceLock lock;
    SetBackgroundColour(LevelSettings.FogColour);
    // Takes the colour from DisplayState rather than LevelSettings, so it has to follow
    // SetBackgroundColour.
    DrawSetRenderState(DRAW_RS_FOG_COLOUR, DisplayState.BackgroundColour);
}

void CreateGravityField()
{
    // Starts the field list before gravity goes in; LoadForceFieldFile runs later, from
    // LoadLevelFiles, and must not be preceded by another reset.
    InitForceFields();
    // The field keeps pointers to its position, orientation and direction for as long as it
    // lives: locals here left it reading a dead stack frame once cars moved through it.
    static const Vector zero = {0.0f, 0.0f, 0.0f};
    static const Matrix identity = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const float e = LEVEL_FIELD_EXTENT;
    float bounds[6] = {-e, e, -e, e, -e, e};
    static const Vector halfSize = {e, e, e};
    // Positive y points down in this world.
    static const Vector down = {0.0f, 1.0f, 0.0f};
    GravityField = AddLinearField(-1, 0, &zero, &identity, bounds, &halfSize, &down,
                                  GravityStrength, 0.0f, FIELD_MODE_BY_MASS);
}

void LoadLevelTextures()
{
    LoadTexture("gfx\\fxpage1.bmp", TPAGE_FX1, 256, 256, 0, 1, 0);
    LoadTexture("gfx\\fxpage2.bmp", TPAGE_FX1 + 1, 256, 256, 0, 1, 0);
    LoadTexture("gfx\\fxpage3.bmp", TPAGE_FX1 + 2, 256, 256, 0, 1, 0);
    LoadTextureMips(LevelSettings.EnvStill, TPAGE_ENV_STILL, 256, 256, 0, TextureReduction.effect,
                    1);
    LoadTextureMips(LevelSettings.EnvRoll, TPAGE_ENV_ROLL, 256, 256, 0, TextureReduction.effect, 1);
    LoadTextureMips("gfx\\shadow.bmp", TPAGE_SHADOW, 256, 256, 0, TextureReduction.effect, 1);
    StepLoadingScreen();

    const char* dir = LevelSettings.Directory;
    // Page i is the level folder's name plus a letter: for a folder "abc", page 0 is
    // levels\abc\abca.bmp and page 9 is levels\abc\abcj.bmp.
    for (int i = 0; i < TPAGE_LEVEL_COUNT; ++i)
    {
        char path[FILE_NAME_LENGTH];
        snprintf(path, sizeof(path), "levels\\%s\\%s%c.bmp", dir, dir, 'a' + i);
        LoadTextureMips(path, i, 256, 256, 0, TextureReduction.level, 1);
    }
    StepLoadingScreen();
}

// 0 when the level cannot go on without its collision.
int LoadLevelCollision()
{
    LevelPath path("ncp", SAME_FOLDER);
    CollisionFileResult result = LoadWorldCollisionFile(path.get());
    const char* caption = nullptr;
    const char* text = CollisionFileMessage(result, &caption);
    // Showing a message and stopping the load are separate decisions: whatever text the result has
    // is shown, while the return value alone lets the load go on, also for a file without a grid.
    if (text)
    {
        ShowDebugMessage(caption, text);
    }
    return result == COLLISION_FILE_OK || result == COLLISION_FILE_NO_GRID;
}

void LoadLevelCameraNodes()
{
    LevelPath path("cam", BY_DIRECTION);
    FILE* file = path.get() ? OpenFileLogged(path.get(), "rb") : nullptr;
    // Cleared before the file is tried, so a level without camera nodes does not inherit the count
    // of the previous level.
    CameraNodeCount = 0;
    if (file)
    {
        // A short file counts as no nodes rather than a count the camera code would index by.
        CameraNodeCount = std::max(LoadCameraNodes(file), 0);
        fclose(file);
    }
}
} // namespace

// Scales by (n + 1) / 5: a level value of 1000 gives 200 at n = 0, 600 at n = 2 and 800 at n = 3.
// The top setting returns the level's value untouched, with no rounding.
float ScaledDrawDistance(float levelValue, int32_t drawDist)
{
    int32_t n = std::clamp(drawDist, 0, DRAW_DIST_MAX);
    if (n == DRAW_DIST_MAX)
    {
        return levelValue;
    }
    return static_cast<float>(n + 1) * levelValue / static_cast<float>(DRAW_DIST_MAX + 1);
}

int LoadLevel()
{
    LevelInfo* info = GetLevelInfo(CurrentGame.LevelIndex);
    if (!info)
    {
        return FailLevelLoad("Level Number out of bounds");
    }
    // Comes before everything below, which reads LevelSettings for clip, fog, start position and
    // texture names.
    LoadLevelInfo(info->Directory);
    if (!InitObjects())
    {
        return FailLevelLoad("Can't initialise object system!");
    }
    SetLevelClipAndFog();

    // The start position is chosen once per world load, so changing Reversed afterwards needs a
    // new LoadLevel, as do the files picked by direction.
    if (CurrentGame.Reversed)
    {
        LevelStartPos = {LevelSettings.StartPosRev, LevelSettings.StartRotRev,
                         LevelSettings.StartGridRev};
    }
    else
    {
        LevelStartPos = {LevelSettings.StartPos, LevelSettings.StartRot, LevelSettings.StartGrid};
    }

    InitArcJitter();
    CreateGravityField();

    if (!LoadLevelFiles())
    {
        // No message here: the one way LoadLevelFiles fails is the collision file, and
        // LoadLevelCollision reports that itself. LoadState is left as it was.
        QuitRequested = 1;
        return 0;
    }
    CurrentGame.LoadState = LEVEL_LOAD_WORLD;
    return 1;
}

// Makes 14 loading steps, LEVEL_WORLD_LOAD_STEPS: two in LoadLevelTextures and twelve here. Each
// path lives in its own block, so its buffer is gone before the next file.
int LoadLevelFiles()
{
    LoadLevelTextures(); // steps 1 and 2

    SetMirrorParams();
    if (CurrentGame.WorldMeshOn)
    {
        LevelPath path("w", SAME_FOLDER);
        LoadWorld(path.get());
    }
    // Outside the condition, so the step count stays the same with the world mesh off.
    StepLoadingScreen();

    InitVisiboxes();
    {
        LevelPath path("vis", SAME_FOLDER);
        LoadVisiboxes(path.get());
    }
    BuildVisiboxes();
    StepLoadingScreen();

    {
        LevelPath path("rim", SAME_FOLDER);
        LoadMirrorPlanes(path.get());
    }
    BuildMirrorPolys();
    UpdateMirrorSurfaceFlags();
    StepLoadingScreen();

    LoadInstanceModels();
    {
        LevelPath path("fin", BY_DIRECTION);
        LoadInstances(path.get());
    }
    BuildInstanceCollision();
    StepLoadingScreen();

    if (!LoadLevelCollision())
    {
        // Leaves with the earlier files still loaded; nothing is released on this path.
        return 0;
    }
    StepLoadingScreen();

    ClearLightFlags();
    {
        LevelPath path("lit", SAME_FOLDER);
        LoadLights(path.get());
    }
    StepLoadingScreen();

    {
        LevelPath path("taz", BY_DIRECTION);
        LoadAiZones(path.get());
    }
    StepLoadingScreen();

    {
        LevelPath path("fan", BY_DIRECTION);
        LoadAiNodes(path.get());
    }
    // Needs both the zones and the nodes, so it follows the two loads.
    AssignAiNodesToZones();
    StepLoadingScreen();

    LoadForceFieldFile();
    StepLoadingScreen();

    {
        LevelPath path("pan", BY_DIRECTION);
        LoadPositionNodes(path.get());
    }
    StepLoadingScreen();

    LoadLevelCameraNodes();
    StepLoadingScreen();

    LoadCountdownModels();
    LoadMessageDrum();
    StepLoadingScreen();
    return 1;
}

// Rebuilds what a race changes, with the world half already loaded. Tables and pools are emptied
// first and the race files come last, since they fill what was just reset.
int SetupLevelRace()
{
    // Both counters restart at 0 so that object ids are numbered afresh in each race; EndLevelRace
    // clears them too.
    ObjectIdCounter = 0;
    FixedObjectIdCounter = 0;

    InitPlayerTable();
    InitLevelModels();
    {
        // Render counters the loading thread reads while it draws.
        DrawDeviceLock lock;
        InitPolyBuckets();
    }
    ResetSkidMarks();
    InitSparks();
    ResetCameras();

    MainCamera = AddCamera(0, 0, 0, 0, VIEW_TYPE_MAIN);
    CurrentGame.PipOn = 0;
    if (CurrentGame.RearViewOn)
    {
        RearViewCamera = AddCamera(96, 32, 144, 108, VIEW_TYPE_INSET);
    }

    ClearCentreMessage();
    for (FinishEntry& entry : FinishTable)
    {
        entry = {};
    }

    InitPickups();
    ResetWindGusts();

    LoadLevelRaceFiles();
    CurrentGame.LoadState = LEVEL_LOAD_RACE;
    return 1;
}

// Makes 5 loading steps, LEVEL_RACE_LOAD_STEPS. The best-times step is counted in other game types
// as well, though nothing is read for them.
int LoadLevelRaceFiles()
{
    LoadSounds(LevelSettings.Directory);
    StepLoadingScreen();

    {
        LevelPath path("tri", BY_DIRECTION);
        LoadTriggers(path.get());
    }
    StepLoadingScreen();

    if (CurrentGame.GameType == GAME_TYPE_TIME_TRIAL)
    {
        // Mirrored and reversed runs are told apart here, so each variant of a level has its own
        // times.
        LoadBestTimes(CurrentGame.LevelIndex, CurrentGame.Mirrored, CurrentGame.Reversed);
    }
    StepLoadingScreen();

    LoadLevelFixedModels();
    StepLoadingScreen();

    {
        LevelPath path("fob", SAME_FOLDER);
        LoadObjects(path.get());
    }
    StepLoadingScreen();
    return 1;
}

void LoadLevelFixedModels()
{
    LoadLevelModel(LEVEL_MODEL_PICKUP, 0, 0, 0);
    // The firework is given the first effects page, which LoadLevelTextures has filled with
    // fxpage1.bmp.
    LoadLevelModel(LEVEL_MODEL_FIREWORK, 0, 0, TPAGE_FX1);
    LoadLevelModel(LEVEL_MODEL_WBOMB, 0, 0, 0);
    LoadLevelModel(LEVEL_MODEL_BALL, 0, 0, 0);
    LoadLevelModel(LEVEL_MODEL_BALL_2, 0, 0, 0);
    // The one slot kept, because the star display needs it later.
    StarModelSlot = LoadLevelModel(LEVEL_MODEL_STAR, 0, 0, 0);
}

void EndLevelRace()
{
    // Runs while the players still exist, since it is also where time-trial results are saved.
    FreeLevelRaceData();
    RemoveAllPlayers();
    // These pointers would otherwise still refer to players that RemoveAllPlayers has just
    // removed.
    LocalPlayer = nullptr;
    GhostPlayer = nullptr;
    FreeAllObjects();
    RemoveGhostLight();
    FreeAllPickups();
    ObjectIdCounter = 0;
    FixedObjectIdCounter = 0;
    // The world half is still in place, so SetupLevelRace can follow directly for a restart.
    CurrentGame.LoadState = LEVEL_LOAD_WORLD;
}

void FreeLevelRaceData()
{
    if (LevelSettings.Mp3[0])
    {
        StopMusicFile();
    }
    StopCD();
    FreeSounds();
    FreeTriggers();
    // Best times are saved for time trials alone, and not for the front end's own level, index 14.
    if (CurrentGame.GameType == GAME_TYPE_TIME_TRIAL &&
        CurrentGame.LevelIndex != FRONTEND_LEVEL_INDEX)
    {
        SaveBestTimes();
    }
    FreeLevelModels();
}

// Call EndLevelRace first if a race is set up: it sets LEVEL_LOAD_WORLD, which would be wrong
// after this. The object pool freed here dates from InitObjects in LoadLevel.
void UnloadLevel()
{
    FreeLevelFiles();
    FreeObjectPool();
    CurrentGame.LoadState = LEVEL_LOAD_NONE;
}

// Visiboxes, lights and CameraNodeCount have no call here; the next LoadLevelFiles starts them
// over.
void FreeLevelFiles()
{
    FreeWorldCollision();
    FreeLevelFields();
    FreeAllTextures();
    FreeWorld();
    FreeMirrorPlanes();
    FreeInstances();
    FreeInstanceModels();
    FreeAiNodes();
    FreeAiZones();
    FreePositionNodes();
    FreeCountdownModels();
    FreeMessageDrum();
}
