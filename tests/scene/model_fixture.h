// Model tests: the state the model loaders read is set to known values and put back afterwards,
// and the level model table is emptied when a test ends.
#pragma once
#include "level/level_info.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "render/render_settings.h"
#include "render/texture_pages.h"
#include "scene/level_models.h"
#include "scene/models.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "tools/databuild/model_files.h"

#include "scene/square_mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLevel = LevelSettings;
        savedOldFilm = RenderSettings.OldFilmMode;
        savedMirrored = CurrentGame.Mirrored;
        savedLog = LogFileName;
        LogFileName = nullptr;
        SetDefaultLevelSettings(&LevelSettings);
        RenderSettings.OldFilmMode = 0;
        CurrentGame.Mirrored = 0;
        boxes = PlatformMessageBoxCount();
        InitLevelModels();
    }

    void TearDown() override
    {
        FreeModel(models, 5);
        FreeLevelModels();
        InitLevelModels();
        LevelSettings = savedLevel;
        RenderSettings.OldFilmMode = savedOldFilm;
        CurrentGame.Mirrored = savedMirrored;
        LogFileName = savedLog;
        PlatformSetDataRoot(".");
        PlatformClearPathCache();
    }

    int NewBoxes() const
    {
        return PlatformMessageBoxCount() - boxes;
    }

    int Load(const MeshModel& mesh, int levels = 1, int32_t value = 0, int mode = 0,
             int32_t brightness = 100)
    {
        bytes = EncodeModelFile(mesh);
        return LoadModelFromMemory(bytes.data(), bytes.size(), "test.m", models, value, levels,
                                   mode, brightness);
    }

    Model models[5] = {};
    std::vector<uint8_t> bytes;
    int boxes = 0;

private:
    LevelSettingsRecord savedLevel;
    int32_t savedOldFilm = 0;
    int32_t savedMirrored = 0;
    const char* savedLog = nullptr;
};

// A polygon of the given corners over vertex numbers, corner k coloured colour + k.
inline MeshPoly TestPoly(int16_t flags, int16_t page, std::initializer_list<int16_t> index,
                         uint32_t colour = 0xFF000000)
{
    return SquareMeshPoly<MeshPoly>(flags, page, index, colour);
}

// One level of the unit square (vertices 0-3) and a point above it (4), with these polygons.
inline MeshModel TestMesh(std::vector<MeshPoly> polys)
{
    MeshModel m;
    m.levels.resize(1);
    m.levels[0].vertices = SquareMeshVertices<MeshVertex>();
    m.levels[0].polys = std::move(polys);
    return m;
}
