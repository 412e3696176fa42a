// A built-in level loaded for drawing from the data builder's output (what the level load will
// do once it exists: information, textures, world mesh, visibility boxes, mirror planes,
// lights, props), and a camera pass over it as the race frame draws one. Used by the world pixel tests
// and the world drawing benchmark.
#pragma once
#include "frontend/front_end_settings.h"
#include "level/instances.h"
#include "level/level_info.h"
#include "level/level_list.h"
#include "maths/rotation.h"
#include "platform/files.h"
#include "platform/window.h"
#include "race/cameras.h"
#include "render/display_device.h"
#include "render/poly_buckets.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/texture_pages.h"
#include "scene/lights.h"
#include "scene/mirror_planes.h"
#include "scene/visiboxes.h"
#include "scene/world_drawing.h"
#include "scene/world_mesh.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "tools/databuild/racing_line_files.h"

#include <algorithm>
#include <cmath>
#include <string>

// The texture and mip filters of the stored settings (their defaults: bilinear, linear mips),
// sent as the render settings page sends a choice. The display's base states offer the best
// filter the device has until the settings are applied.
inline void ApplyStoredFilterSettings()
{
    const FrontEndSettingsRecord kept = FrontEndSettings;
    SetDefaultFrontEndSettings();
    RenderOptions.TextureFilterLevel = FrontEndSettings.TextureFilter;
    RenderOptions.MipFilterLevel = FrontEndSettings.MipmapLevel;
    FrontEndSettings = kept;
    const uint32_t filters[3] = {DRAW_FILTER_POINT, DRAW_FILTER_LINEAR, DRAW_FILTER_ANISOTROPIC};
    for (int stage = 0; stage < 2; ++stage)
    {
        SendStageState(stage, DRAW_TSS_MIN_FILTER, filters[RenderOptions.TextureFilterLevel]);
        SendStageState(stage, DRAW_TSS_MAG_FILTER, filters[RenderOptions.TextureFilterLevel]);
        SendStageState(stage, DRAW_TSS_MIP_FILTER,
                       static_cast<uint32_t>(RenderOptions.MipFilterLevel + 1));
    }
}

// The window and the display as the game opens them: the device chosen from the list, the
// display with its base states (texture coordinates clamped, the level-of-detail bias) and the
// stored filter settings, so a picture is what a player sees. The caller keeps
// RegistrySettings, FullScreen, DisplayState and RenderOptions.
inline bool OpenGameDisplay(const char* title, int width, int height)
{
    if (!PlatformInit() || !PlatformCreateWindow(title, 0, width, height))
    {
        return false;
    }
    DrawUseBackend(DRAW_BACKEND_GL);
    FullScreen = 0;
    RegistrySettings.DrawDevice = 0;
    EnumerateDrawDevices();
    if (!InitDrawDevice() || !CreateDisplay(width, height, 32, 0))
    {
        return false;
    }
    InitRenderStates();
    ApplyStoredFilterSettings();
    return true;
}

inline void CloseGameDisplay()
{
    ReleaseD3DDevice();
    ReleaseDirectDraw();
    PlatformShutdown();
}

struct LevelView
{
    Matrix orientation;
    Vector position;
};

// Loads level i's drawing files; the device must be open and the texture pages allocated.
// Lamps are read only when asked for.
inline bool LoadLevelScene(int level, bool withLights)
{
    const char* dir = LevelInfoTable[level].Directory;
    std::string stem = std::string("levels\\") + dir + "\\" + dir;
    LoadLevelInfo(dir);
    if (!SetNearFar(NEAR_CLIP_DISTANCE, LevelSettings.FarClip))
    {
        return false;
    }
    SetFogParams(LevelSettings.FogStart, LevelSettings.VertFogStart, LevelSettings.VertFogEnd);
    SetBackgroundColour(LevelSettings.FogColour);
    ClearTexturePages();
    // The level's pages with their mip-maps, as the level load reads them.
    for (int page = 0; page < 10; ++page)
    {
        std::string file = stem + static_cast<char>('a' + page) + ".bmp";
        if (!LoadTextureMips(file.c_str(), TPAGE_LEVEL + page, 256, 256, 0,
                             TextureReduction.level, 1))
        {
            return false;
        }
    }
    const char* fx[3] = {"gfx\\fxpage1.bmp", "gfx\\fxpage2.bmp", "gfx\\fxpage3.bmp"};
    for (int i = 0; i < 3; ++i)
    {
        if (!LoadTexture(fx[i], TPAGE_FX1 + i, 256, 256, 0, 1, 0))
        {
            return false;
        }
    }
    if (!LoadTextureMips("gfx\\envstill.bmp", TPAGE_ENV_STILL, 256, 256, 0,
                         TextureReduction.effect, 1))
    {
        return false;
    }
    SetMirrorParams();
    if (!LoadWorld((stem + ".w").c_str()))
    {
        return false;
    }
    InitVisiboxes();
    LoadVisiboxes((stem + ".vis").c_str());
    BuildVisiboxes();
    LoadMirrorPlanes((stem + ".rim").c_str());
    BuildMirrorPolys();
    UpdateMirrorSurfaceFlags();
    ClearLightFlags();
    if (withLights)
    {
        LoadLights((stem + ".lit").c_str());
    }
    InitPolyBuckets();
    return true;
}

// The props of the normal direction with their models, after LoadLevelScene.
inline bool LoadLevelSceneProps(int level)
{
    const char* dir = LevelInfoTable[level].Directory;
    LoadInstanceModels();
    std::string path = std::string("levels\\") + dir + "\\" + dir + ".fin";
    return LoadInstances(path.c_str()) == 1;
}

inline void FreeLevelScene()
{
    FreeInstances();
    FreeInstanceModels();
    FreeWorld();
    FreeMirrorPlanes();
    InitVisiboxes();
    BuildVisiboxes();
    ClearLightFlags();
    FreeAllTextures();
}

// Behind and above a start position, looking along the track and a little down.
inline LevelView StartViewFrom(const Vector& start, float rotation)
{
    LevelView v;
    Matrix yaw, pitch;
    BuildRotationY(&yaw, -rotation);
    BuildRotationX(&pitch, 0.025f);
    RotateMatrix(&yaw, &pitch, &v.orientation);
    v.position = AddVectors(start, ScaleVector(yaw.look, -250.0f));
    v.position.y -= 110.0f;
    return v;
}

inline LevelView StartView()
{
    return StartViewFrom(LevelSettings.StartPos, LevelSettings.StartRot);
}

// High above the start position looking straight down, the way driven pointing up the screen.
inline LevelView TopView(float height)
{
    LevelView v;
    Matrix yaw;
    BuildRotationY(&yaw, -LevelSettings.StartRot);
    v.orientation.right = yaw.right;
    v.orientation.look = {0.0f, 1.0f, 0.0f};
    v.orientation.up = CrossProduct(v.orientation.look, v.orientation.right);
    v.position = LevelSettings.StartPos;
    v.position.y -= height;
    return v;
}

// Where the race camera trails a car half a lap on: 150 over the racing line, looking at the
// line 460 further on, 60 over the road (the follow camera's offsets). False off a race loop.
inline bool HalfLapView(int level, LevelView* out)
{
    RacingLineData line;
    if (!DeriveRacingLine(level, 0, &line) || line.nodes.empty())
    {
        return false;
    }
    auto at = [&](int32_t i) {
        const NodeFileRecord& n = line.nodes[i];
        return AddVectors(n.edgeA, ScaleVector(SubtractVectors(n.edgeB, n.edgeA), n.racingLine));
    };
    auto next = [&](int32_t i) { return line.nodes[i].next[0]; };
    auto apart = [&](int32_t i, int32_t j) {
        Vector d = SubtractVectors(at(j), at(i));
        return VectorLength(&d);
    };
    const int32_t count = static_cast<int32_t>(line.nodes.size());
    float lap = 0.0f;
    int32_t i = 0, steps = 0;
    do
    {
        int32_t j = next(i);
        if (j < 0 || j >= count)
        {
            return false;
        }
        lap += apart(i, j);
        i = j;
    } while (i != 0 && ++steps < count);
    if (i != 0)
    {
        return false;
    }
    // The point the given distance along the line from node 0, between two nodes.
    auto along = [&](float distance) {
        for (int32_t k = 0;; k = next(k))
        {
            int32_t j = next(k);
            float step = apart(k, j);
            if (step >= distance || j == 0)
            {
                float t = step > 0.0f ? std::min(1.0f, distance / step) : 0.0f;
                return AddVectors(at(k), ScaleVector(SubtractVectors(at(j), at(k)), t));
            }
            distance -= step;
        }
    };
    Vector eye = along(lap * 0.5f), target = along(lap * 0.5f + 460.0f);
    eye.y -= 150.0f;
    target.y -= 60.0f;
    Vector look = SubtractVectors(target, eye);
    if (NormaliseVector(&look) == 0.0f)
    {
        return false;
    }
    Matrix yaw, tilt;
    BuildRotationY(&yaw, -std::atan2(look.x, look.z) / TWO_PI);
    BuildRotationX(&tilt, std::asin(std::clamp(look.y, -1.0f, 1.0f)) / TWO_PI);
    RotateMatrix(&yaw, &tilt, &out->orientation);
    out->position = eye;
    return true;
}

// The start of a camera pass on a whole-display viewport: view, visibility, states, a clear.
inline void BeginLevelView(const LevelView& view, int width, int height)
{
    SetViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), BASE_LENS);
    SetCameraView(&view.orientation, &view.position, 0.0f);
    UpdateVisiboxes(&view.position);
    ResetRenderStates();
    ClearViewport();
    ResetSortedPolys();
}

// One camera pass over the world as the race frame makes it, on a whole-display viewport.
inline void DrawLevelView(const LevelView& view, int width, int height)
{
    BeginLevelView(view, width, height);
    DrawWorld();
    DrawInstances();
    FlushPolyBuckets();
    FlushSemiPolys();
    DrawSortedPolys();
    FlushEnvBuckets();
}
