// A built-in level loaded for drawing from the data builder's output (what the level load will
// do once it exists: information, textures, world mesh, visibility boxes, mirror planes,
// lights), and a camera pass over it as the race frame draws one. Used by the world pixel tests
// and the world drawing benchmark.
#pragma once
#include "level/level_info.h"
#include "level/level_list.h"
#include "maths/rotation.h"
#include "platform/files.h"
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

#include <string>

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
    for (int page = 0; page < 10; ++page)
    {
        std::string file = stem + static_cast<char>('a' + page) + ".bmp";
        if (!LoadTexture(file.c_str(), TPAGE_LEVEL + page, 256, 256, 0, 1, 0))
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
    if (!LoadTexture("gfx\\envstill.bmp", TPAGE_ENV_STILL, 256, 256, 0, 1, 0))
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

inline void FreeLevelScene()
{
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

// One camera pass over the world as the race frame makes it, on a whole-display viewport.
inline void DrawLevelView(const LevelView& view, int width, int height)
{
    SetViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), BASE_LENS);
    SetCameraView(&view.orientation, &view.position, 0.0f);
    UpdateVisiboxes(&view.position);
    ResetRenderStates();
    ClearViewport();
    ResetSortedPolys();
    DrawWorld();
    FlushPolyBuckets();
    FlushSemiPolys();
    DrawSortedPolys();
    FlushEnvBuckets();
}
