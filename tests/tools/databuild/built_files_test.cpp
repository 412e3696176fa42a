// The data builder's files as the game reads them: every polygon of every world, instance and
// model file maps into one tile of its page (the device clamps texture coordinates, so a face
// that runs past its tile smears its edge texels), and no vertex colour wraps at the brightness
// its level draws it with.
#include "level/level_info.h"
#include "level/level_list.h"
#include "platform/files.h"
#include "render/render_settings.h"
#include "render/vertex_colours.h"
#include "scene/level_models.h"
#include "scene/models.h"
#include "scene/world_mesh.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The pages are 256 texels; a coordinate may reach half a texel past the tile's edge.
constexpr float SLACK = 0.5f / 256.0f;
// Both the length of the Model vectors the tests allocate and the value LoadModels hands the
// loader, so the two change together.
constexpr int MAX_MODEL_LEVELS = 127;

// A file that cannot be opened gives an empty vector and no error here, so callers judge by the
// result of the load.
std::vector<uint8_t> Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
    // parameter.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool InTile(float t)
{
    // SLACK is about 0.00195, so 1.001 passes and 1.003 does not. A NaN fails both comparisons and
    // counts as outside.
    return t >= -SLACK && t <= 1.0f + SLACK;
}

// Counts polygons with a coordinate outside the tile and keeps the first few for the message.
struct TileFaults
{
    int polys = 0;
    int faulty = 0;
    std::string examples;

    // Returns at the first bad corner, so faulty counts polygons, not corners, and can be read
    // against polys.
    void Check(const std::string& file, int corners, const float* u, const float* v)
    {
        ++polys;
        for (int k = 0; k < corners; ++k)
        {
            if (!InTile(u[k]) || !InTile(v[k]))
            {
                // The increment comes before the comparison, so faulty goes on counting after the
                // fifth example and only the text stops growing.
                if (++faulty <= 5)
                {
                    char text[160];
                    snprintf(text, sizeof(text), "%s: u %.3f v %.3f\n", file.c_str(), u[k], v[k]);
                    examples += text;
                }
                return;
            }
        }
    }
};

// The first channel of a colour that wraps at percent, or -1.
int WrappingChannel(uint32_t colour, int32_t percent)
{
    // Shifts 0, 8 and 16 cover the three low bytes; the top byte is not looked at.
    for (int shift = 0; shift <= 16; shift += 8)
    {
        // 64 bits wide, so the product with a 32-bit percentage cannot overflow.
        int64_t channel = (colour >> shift) & 0xFF;
        // At 150 percent a channel of 169 gives 170 * 150 / 100 = 255 and fits, while 170 gives
        // 256 and would start again from 0 in a byte.
        if ((channel + 1) * percent / 100 > 255)
        {
            return static_cast<int>(channel);
        }
    }
    return -1;
}

class BuiltFilesTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        const std::filesystem::path root = BuilderDataRoot();
        // A fatal failure in SetUp keeps the test body from running, so neither test walks a
        // folder that is not there.
        ASSERT_TRUE(std::filesystem::is_directory(root / "levels"))
            << "ZORVIC_TEST_DATA must hold the data builder's output";
        // Each global is kept before the first change to it below or in a test. A test that
        // changes another one needs it added here.
        saved.Keep(LevelSettings);
        saved.Keep(RenderSettings);
        saved.Keep(CurrentGame);
        saved.Keep(LogFileName);
        saved.Keep(LevelBounds);
        saved.KeepDataRoot();
        saved.KeepRandomStates();
        LogFileName = nullptr;
        // Pinned, so values left by an earlier test do not carry over into these loads.
        CurrentGame.Mirrored = 0;
        RenderSettings.OldFilmMode = 0;
        PlatformSetDataRoot(root.c_str());
        PlatformClearPathCache();
    }

    // Every level of detail of a model file at full brightness, or none when it does not load.
    static int LoadModels(const std::filesystem::path& path, Model* models)
    {
        std::vector<uint8_t> bytes = Bytes(path);
        // The 100 loads colours unscaled, which lets the brightness test apply each level's own
        // percentage itself.
        return LoadModelFromMemory(bytes.data(), bytes.size(), path.c_str(), models, 0,
                                   MAX_MODEL_LEVELS, 0, 100);
    }
};

// Faults are gathered over the whole tree and judged once at the end, so one bad file does not
// hide the next; only a file that fails to load stops the walk.
TEST_F(BuiltFilesTest, EveryPolygonMapsIntoOneTileOfItsPage)
{
    TileFaults world, models;
    int worldFiles = 0, modelFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(BuilderDataRoot()))
    {
        const std::string ext = Lower(entry.path().extension().string());
        const std::string name = entry.path().lexically_relative(BuilderDataRoot()).string();
        if (ext == ".w")
        {
            std::vector<uint8_t> bytes = Bytes(entry.path());
            // The load fills the global WorldCubes and WorldCubeCount, which stay in use until
            // FreeWorld below.
            ASSERT_EQ(LoadWorldFromMemory(bytes.data(), bytes.size(), name.c_str()), 1) << name;
            ++worldFiles;
            for (int c = 0; c < WorldCubeCount; ++c)
            {
                const WorldMesh& m = WorldCubes[c].mesh;
                for (int i = 0; i < m.polyCount; ++i)
                {
                    const WorldPoly& p = m.polys[i];
                    // A polygon without the quad flag has three corners in use, so its fourth
                    // coordinates must not be judged.
                    world.Check(name, p.flags & POLY_QUAD ? 4 : 3, p.u, p.v);
                }
            }
            FreeWorld();
        }
        else if (ext == ".m" || ext == ".prm")
        {
            std::vector<Model> levels(MAX_MODEL_LEVELS);
            int count = LoadModels(entry.path(), levels.data());
            ASSERT_GT(count, 0) << name;
            ++modelFiles;
            for (int l = 0; l < count; ++l)
            {
                for (int i = 0; i < levels[l].polyCount; ++i)
                {
                    const ModelPoly& p = levels[l].polys[i];
                    models.Check(name, ModelPolyCorners(p.flags), p.u, p.v);
                }
            }
            FreeModel(levels.data(), count);
        }
    }
    // Without these lower bounds a folder with no such files would pass with zero faults.
    EXPECT_GE(worldFiles, BUILTIN_LEVEL_COUNT);
    EXPECT_GT(modelFiles, 0);
    EXPECT_EQ(world.faulty, 0) << "of " << world.polys << " world polygons\n" << world.examples;
    EXPECT_EQ(models.faulty, 0) << "of " << models.polys << " model polygons\n"
                                << models.examples;
}

// The level's models at its model brightness, its scenery at its instance brightness and its
// world at its world brightness: a bright channel that wrapped would turn near black.
TEST_F(BuiltFilesTest, NoColourWrapsAtItsLevelsBrightness)
{
    const std::filesystem::path root = BuilderDataRoot();
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const char* dir = LevelInfoTable[level].Directory;
        SCOPED_TRACE(dir);
        LoadLevelInfo(dir);
        // A copy, because WorldRgbPer in the global is overwritten before the world loads, and the
        // check still needs the level's own value.
        const LevelSettingsRecord s = LevelSettings;
        // A failed ASSERT inside the lambda leaves only the lambda, so the loops below go on to
        // the next file.
        auto CheckModels = [](const std::filesystem::path& path, int32_t percent)
        {
            std::vector<Model> levels(MAX_MODEL_LEVELS);
            int count = LoadModels(path, levels.data());
            ASSERT_GT(count, 0) << path;
            int wrapped = -1;
            // wrapped stays -1 until a channel wraps; the search then ends after that polygon, as
            // one example is enough for the message.
            for (int l = 0; l < count && wrapped < 0; ++l)
            {
                for (int i = 0; i < levels[l].polyCount && wrapped < 0; ++i)
                {
                    for (uint32_t c : levels[l].colours[i].colour)
                    {
                        wrapped = std::max(wrapped, WrappingChannel(c, percent));
                    }
                }
            }
            FreeModel(levels.data(), count);
            EXPECT_EQ(wrapped, -1) << path << " at " << percent << " %";
        };
        int modelsChecked = 0;
        for (int id = 0; id < LEVEL_MODEL_COUNT; ++id)
        {
            std::string stem = LevelModelStems[id];
            // The stems are written with backslashes, which are not separators in a POSIX path, so
            // the file would not be found.
            std::replace(stem.begin(), stem.end(), '\\', '/');
            std::filesystem::path path = root / (stem + ".m");
            // A model without a file is passed over; the count checked after the loops catches the
            // case where none was found at all.
            if (std::filesystem::exists(path))
            {
                CheckModels(path, s.ModelRgbPer);
                ++modelsChecked;
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(root / "levels" / dir))
        {
            if (Lower(entry.path().extension().string()) == ".prm")
            {
                CheckModels(entry.path(), s.InstanceRgbPer);
            }
        }
        EXPECT_GT(modelsChecked, 0);
        // The world is loaded at 100 percent so that its colours arrive unscaled. Otherwise the
        // level's percentage would count twice, once in the load and once in WrappingChannel.
        LevelSettings.WorldRgbPer = 100;
        std::string world = std::string("levels/") + dir + "/" + dir + ".w";
        std::vector<uint8_t> bytes = Bytes(root / world);
        ASSERT_EQ(LoadWorldFromMemory(bytes.data(), bytes.size(), world.c_str()), 1);
        int wrapped = -1;
        for (int c = 0; c < WorldCubeCount; ++c)
        {
            const WorldMesh& m = WorldCubes[c].mesh;
            for (int i = 0; i < m.polyCount; ++i)
            {
                for (uint32_t colour : m.polys[i].colour)
                {
                    // Keeps the largest result over the whole world, where -1 loses to any real
                    // channel.
                    wrapped = std::max(wrapped, WrappingChannel(colour, s.WorldRgbPer));
                }
            }
        }
        FreeWorld();
        EXPECT_EQ(wrapped, -1) << world << " at " << s.WorldRgbPer << " %";
    }
}
} // namespace
