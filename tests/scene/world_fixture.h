// World-mesh tests: the state the loaders read is set to known values and put back afterwards,
// and every world, mirror and visibility table is emptied when a test ends.
#pragma once
#include "level/level_info.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "render/render_settings.h"
#include "scene/mirror_planes.h"
#include "scene/visiboxes.h"
#include "scene/world_mesh.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "tools/databuild/world_files.h"

#include "scene/square_mesh.h"

#include <gtest/gtest.h>

#include <vector>

// Gives every world test the same starting settings and takes the loaded world down again
// afterwards. SetUp copies the globals first and then overwrites them, so a derived fixture calls
// it before its own changes, and calls TearDown after undoing them. Worlds are described as
// WorldFileData, turned into file bytes and read by the real loader; the results are then checked
// in the global tables.
class WorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLevel = LevelSettings;
        savedRender = RenderSettings;
        savedMirror = MirrorParams;
        savedMirrored = CurrentGame.Mirrored;
        savedPolyVisibox = PolyVisiboxFlag;
        savedQuit = QuitRequested;
        savedLog = LogFileName;
        savedRandom = GetRandomState();
        savedVisualRandom = GetVisualRandomState();
        LogFileName = nullptr;
        SetDefaultLevelSettings(&LevelSettings);
        RenderSettings.OldFilmMode = 0;
        RenderSettings.VertFogStart = 0.0f;
        RenderSettings.VertFogScale = 0.0f;
        RenderSettings.MirrorFlag = 1;
        MirrorParams = {0, 0xBF000000u, 256.0f, 256.0f, 0.0f};
        CurrentGame.Mirrored = 0;
        PolyVisiboxFlag = 1;
        // Message boxes are counted from here, so NewBoxes gives only those raised since the test
        // began.
        boxes = PlatformMessageBoxCount();
        InitVisiboxes();
    }

    void TearDown() override
    {
        FreeWorld();
        FreeMirrorPlanes();
        // Building from a freshly initialised set and updating from the origin leaves no
        // visibility box of this test in force.
        InitVisiboxes();
        BuildVisiboxes();
        UpdateVisiboxes(&origin);
        LevelSettings = savedLevel;
        RenderSettings = savedRender;
        MirrorParams = savedMirror;
        CurrentGame.Mirrored = savedMirrored;
        PolyVisiboxFlag = savedPolyVisibox;
        QuitRequested = savedQuit;
        LogFileName = savedLog;
        SetRandomState(savedRandom);
        SetVisualRandomState(savedVisualRandom);
        // Some tests point the data root at the builder's output; the path cache goes too, as its
        // entries belong to that root.
        PlatformSetDataRoot(".");
        PlatformClearPathCache();
    }

    int NewBoxes() const
    {
        return PlatformMessageBoxCount() - boxes;
    }

    // Returns 1 when the world is accepted and 0 when it is refused. The encoded bytes die on
    // return, so tests look only at the loader's own tables.
    int Load(const WorldFileData& world)
    {
        std::vector<uint8_t> bytes = EncodeWorldFile(world);
        return LoadWorldFromMemory(bytes.data(), bytes.size(), "test.w");
    }

    int boxes = 0;
    Vector origin = {0.0f, 0.0f, 0.0f};

private:
    LevelSettingsRecord savedLevel;
    RenderSettingsRecord savedRender;
    MirrorParamsRecord savedMirror;
    int32_t savedMirrored = 0;
    int32_t savedPolyVisibox = 1;
    uint8_t savedQuit = 0;
    const char* savedLog = nullptr;
    uint32_t savedRandom = 0;
    uint32_t savedVisualRandom = 0;
};

// A small world: one cube of a unit square (vertices 0-3 at y = 0) and a triangle over it.
inline WorldFileCube SquareCube()
{
    WorldFileCube cube{};
    cube.centre = {50.0f, -10.0f, 50.0f};
    // The farthest corner of the box is sqrt(50² + 10² + 50²), about 71.4, from the centre, so 80
    // encloses it.
    cube.radius = 80.0f;
    const float b[6] = {0.0f, 100.0f, -20.0f, 0.0f, 0.0f, 100.0f};
    for (int i = 0; i < 6; ++i)
    {
        cube.bounds[i] = b[i];
    }
    cube.vertices = SquareMeshVertices<WorldFileVertex>();
    return cube;
}

inline WorldFilePoly MakePoly(int16_t flags, int16_t page, std::initializer_list<int16_t> index,
                              uint32_t colour)
{
    return SquareMeshPoly<WorldFilePoly>(flags, page, index, colour);
}

inline WorldFileData OneCubeWorld(std::vector<WorldFilePoly> polys)
{
    WorldFileData world{};
    WorldFileCube cube = SquareCube();
    cube.polys = std::move(polys);
    world.cubes.push_back(cube);
    // The one big cube lists cube 0 only; a test that adds cubes extends this list itself.
    world.bigCubes.push_back({{50.0f, -10.0f, 50.0f}, 100.0f, {0}});
    // Without the animation count the file ends right after the big cubes.
    world.writeAnimCount = false;
    return world;
}
