// Builder models drawn by the OpenGL device on a plain background: probe pixels for the flags that
// change the picture, and a screenshot of every built-in model in the build folder.
#include "effects_fixture.h"

#include "maths/rotation.h"
#include "render/model_drawing.h"
#include "render/view_transform.h"
#include "scene/mirror_planes.h"
#include "scene/models.h"
#include "support/builder_data.h"
#include "support/game_process.h"
#include "support/pixel_checks.h"
#include "support/png_writer.h"
#include "support/saved_globals.h"
#include "tools/databuild/model_files.h"

#include <filesystem>

namespace
{
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr uint32_t BACKGROUND = 0x303848;

class ModelPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        saved.Keep(RenderSettings);
        saved.Keep(DisplayState);
        saved.Keep(ModelDrawState);
        saved.Keep(MirrorParams);
        saved.Keep(MirrorHeight);
        saved.Keep(MirrorViewMatrix);
        saved.Keep(DepthViewMatrix);
        saved.Keep(DepthViewPosition);
        OpenGlTestDisplay("Zorvic model pixel test", WIDTH, HEIGHT);
        if (HasFatalFailure())
        {
            return;
        }
        DisplayState.ScreenWidth = WIDTH;
        DisplayState.ScreenHeight = HEIGHT;
        // The game's base states: the drawers reject back faces themselves.
        DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
        SetTestView(WIDTH, HEIGHT);
        RenderSettings.ClipLeft = 0.0f;
        RenderSettings.ClipRight = WIDTH - 1.0f;
        RenderSettings.ClipTop = 0.0f;
        RenderSettings.ClipBottom = HEIGHT - 1.0f;
        RenderSettings.EnvFlag = 0;
        RenderSettings.FogScale = 0.1f;
        MirrorViewMatrix = ViewMatrix;
        MirrorViewMatrix.up = ScaleVector(MirrorViewMatrix.up, -1.0f);
        SetIdentityMatrix(&DepthViewMatrix);
        DepthViewPosition = {0.0f, 0.0f, 0.0f};
        ModelDrawState = ModelDrawStateRecord{};
        ModelDrawState.ModelScale = 1.0f;
        InitPolyBuckets();
        ResetSortedPolys();
        Clear();
    }

    void TearDown() override
    {
        FreeModel(&model, 1);
        InitPolyBuckets();
        ResetSortedPolys();
        SetTestView(WIDTH, HEIGHT);
        DrawReleaseDisplay();
        DrawCloseAdapter();
        PlatformShutdown();
    }

    void Clear()
    {
        ResetRenderStates();
        DrawRect all{0, 0, WIDTH, HEIGHT};
        DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, BACKGROUND, 1.0f);
        SetZEnable(1);
        SetZWrite(1);
    }

    void Load(const MeshModel& mesh)
    {
        FreeModel(&model, 1);
        std::vector<uint8_t> bytes = EncodeModelFile(mesh);
        ASSERT_EQ(LoadModelFromMemory(bytes.data(), bytes.size(), "pixel.m", &model, 0, 1, 0, 100),
                  1);
    }

    // Draws, flushes the buckets and the sorted list.
    void Draw(const Matrix& m, Vector at, uint16_t flags)
    {
        DrawModel(&model, &m, &at, flags);
        FlushPolyBuckets();
        DrawSortedPolys();
        ResetSortedPolys();
    }

    // The screen, written to the build folder's screenshots.
    std::vector<uint32_t> Save(const std::string& name)
    {
        std::vector<uint32_t> screen(static_cast<size_t>(WIDTH) * HEIGHT);
        EXPECT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, screen.data()), DRAW_OK);
        const std::filesystem::path folder =
            std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(WritePngFile((folder / (name + ".png")).string(), screen.data(), WIDTH, HEIGHT));
        return screen;
    }

    Model model = {};
    SavedGlobals saved;
};

MeshModel Box(uint32_t colour, int16_t flags)
{
    MeshModel mesh;
    mesh.levels.resize(1);
    MeshStyle style;
    style.colour = colour;
    style.flags = flags;
    AddMeshBox(&mesh.levels[0], PlaceAt({0, 0, 0}), {40, 40, 40}, style);
    return mesh;
}
} // namespace

TEST_F(ModelPixelTest, FlagsThatChangeThePictureShowAtProbePixels)
{
    Matrix identity;
    SetIdentityMatrix(&identity);
    const int cx = WIDTH / 2, cy = HEIGHT / 2;

    // Plain: the front face in its own colour over the background.
    Load(Box(0xFF804020, 0));
    Draw(identity, {0, 0, 300}, 0);
    EXPECT_TRUE(PixelNear(ReadPixel(cx, cy), 0x804020, 4));
    EXPECT_TRUE(PixelNear(ReadPixel(cx + 100, cy), BACKGROUND, 2));

    // Lit: the vertex light is added.
    Clear();
    for (int i = 0; i < model.vertexCount; ++i)
    {
        model.vertices[i].lightR = model.vertices[i].lightG = model.vertices[i].lightB = 64;
    }
    Draw(identity, {0, 0, 300}, MODEL_DRAW_LIT);
    EXPECT_TRUE(PixelNear(ReadPixel(cx, cy), 0xC08060, 4));

    // Translucent: half the background shows through an alpha of 0x80.
    Clear();
    Load(Box(0x80FFFFFF, POLY_SEMI));
    Draw(identity, {0, 0, 300}, 0);
    EXPECT_TRUE(PixelNear(ReadPixel(cx, cy), 0x979BA3, 6));

    // Height alpha on a translucent box: an alpha of 0 at the front face's depth hides it.
    Clear();
    ModelDrawState.HeightAlphaBase = 0.0f;
    ModelDrawState.HeightAlphaOffset = 40.0f;
    ModelDrawState.HeightAlphaScale = 255.0f / 80.0f; // alpha 0 at z = -40 (the front face)
    Draw(identity, {0, 0, 300}, MODEL_DRAW_HEIGHT_ALPHA);
    EXPECT_TRUE(PixelNear(ReadPixel(cx, cy), BACKGROUND, 4));

    // Mirror: the reflection in a plane 100 below shows under the box, faded towards the
    // background-black fog by the intensity base.
    Clear();
    Load(Box(0xFF20C040, 0));
    MirrorHeight = 100.0f;
    MirrorParams = {0, 0xBF000000u, 0.0f, 256.0f, 0.0f};
    Draw(identity, {0, 0, 600}, MODEL_DRAW_MIRROR);
    Save("model_mirror_flag");
    EXPECT_TRUE(PixelNear(ReadPixel(cx, cy), 0x20C040, 4));
    const int below = cy + static_cast<int>(200.0f * RenderSettings.ProjectionScaleY / 560.0f);
    EXPECT_TRUE(PixelNear(ReadPixel(cx, below), 0x20C040, 4));
    EXPECT_TRUE(PixelNear(ReadPixel(cx, cy + 65), BACKGROUND, 2));

    // Back faces: seen from behind its front face, a box shows its far side's colour only when
    // double-sided.
    Clear();
    Load(Box(0xFFC0C0C0, 0));
    Draw(identity, {0, 0, 20}, MODEL_DRAW_NEAR);
    EXPECT_TRUE(PixelNear(ReadPixel(cx, cy), BACKGROUND, 2));
    Clear();
    Load(Box(0xFFC0C0C0, POLY_DOUBLE));
    Draw(identity, {0, 0, 20}, MODEL_DRAW_NEAR);
    EXPECT_TRUE(PixelNear(ReadPixel(cx, cy), 0xC0C0C0, 4));
}

TEST_F(ModelPixelTest, EveryBuiltInModelIsDrawnToAScreenshot)
{
    Matrix turn;
    BuildRotationEuler(&turn, 0.06f, 0.1f, 0.0f);
    for (const std::string& path : BuiltInModelPaths())
    {
        SCOPED_TRACE(path);
        Clear();
        Load(BuiltInMesh(path));
        if (HasFatalFailure())
        {
            return;
        }
        // Far enough that the model's sphere fills half the view's height.
        float depth = model.radius * 2.0f * RenderSettings.ProjectionScaleY / (HEIGHT / 2.0f);
        if (path == "models/drum.m")
        {
            // Seen from in front as the race shows it, lit white where its text would be.
            depth = 283.0f;
            SetIdentityMatrix(&turn);
        }
        // A lamp above and in front, so the faces read apart.
        for (int i = 0; i < model.vertexCount; ++i)
        {
            Vector n;
            RotateVector(&turn, &model.vertices[i].normal, &n);
            int32_t light = static_cast<int32_t>(-48.0f * n.y - 32.0f * n.z) - 24;
            model.vertices[i].lightR = model.vertices[i].lightG = model.vertices[i].lightB = light;
        }
        Draw(turn, {0, 0, depth}, MODEL_DRAW_LIT);
        std::string name = std::filesystem::path(path).stem().string();
        std::vector<uint32_t> screen = Save("model_" + name);
        // The model covers a good part of the view.
        int covered = 0;
        for (uint32_t p : screen)
        {
            covered += (p & 0xFFFFFF) != BACKGROUND;
        }
        EXPECT_GT(covered, WIDTH * HEIGHT / 50);
    }
}
