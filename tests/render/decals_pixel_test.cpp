// A decal on the road of a built-in level, drawn by the OpenGL device over the level's collision
// polygons (the debug drawer), checked at probe pixels.
#include "effects_fixture.h"
#include "level/level_list.h"
#include "physics/collision_polys.h"
#include "render/debug_drawing.h"
#include "render/decals.h"
#include "support/builder_data.h"
#include "support/game_process.h"
#include "support/pixel_checks.h"
#include "support/png_writer.h"
#include "tools/databuild/level_design.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr uint32_t BACKGROUND = 0x202020;
constexpr uint32_t MAGENTA = 0xFFFF00FFu;
constexpr float CAMERA_HEIGHT = 400.0f;

class DecalPixelTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        saved.Keep(DisplayState);
        saved.Keep(RenderSettings);
        saved.Keep(ViewMatrix);
        saved.Keep(ViewPosition);
        OpenGlTestDisplay("Zorvic decal pixel test", WIDTH, HEIGHT);
        if (HasFatalFailure())
        {
            return;
        }
        DisplayState.ScreenWidth = WIDTH;
        DisplayState.ScreenHeight = HEIGHT;
        DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
        SetTestView(WIDTH, HEIGHT);
        ResetRenderStates();
        DrawRect all{0, 0, WIDTH, HEIGHT};
        DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, BACKGROUND, 1.0f);
    }

    void TearDown() override
    {
        FreeWorldCollision();
        SetTestView(WIDTH, HEIGHT);
        DrawReleaseDisplay();
        DrawCloseAdapter();
        PlatformShutdown();
    }

    // A camera straight above the point looking down: screen right is world x, screen down is
    // world z, depth is the drop in height.
    static void LookDownAt(const Vector& p)
    {
        const RenderSettingsRecord& r = RenderSettings;
        Vector eye = {p.x, p.y - CAMERA_HEIGHT, p.z};
        ViewMatrix = Matrix{{r.ProjectionScaleX, 0, 0}, {0, 0, 1}, {0, r.ProjectionScaleY, 0}};
        ViewPosition = {-eye.x * r.ProjectionScaleX, -eye.z * r.ProjectionScaleY, -eye.y};
    }
};
} // namespace

TEST_F(DecalPixelTest, DecalLiesOnTheRoadOfABuiltInLevel)
{
    const int level = 0;
    std::string dir = LevelInfoTable[level].Directory;
    std::ifstream in(BuilderDataRoot() / "levels" / dir / (dir + ".ncp"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(ReadWorldCollision(bytes.data(), bytes.size()), COLLISION_FILE_OK) << dir;
    LevelGeometry geometry;
    ASSERT_TRUE(BuildLevelGeometry(GetLevelDesign(level), &geometry));
    // 600 units along the road from the start line, on the centre.
    CentrelineSample road = SampleCentreline(geometry, 600.0f, 0);
    LookDownAt(road.position);

    // The road's collision polygons under the view, then a 100-unit decal 20 units above them.
    SetZEnable(1);
    SetZWrite(1);
    const GridCell* cell = GetGridCell(&road.position);
    ASSERT_NE(cell, nullptr);
    for (int i = 0; i < cell->PolyCount; ++i)
    {
        DrawDebugCollPoly(GetCellPoly(cell->Entries[i]));
    }
    const float half = 50.0f;
    Vector corners[4];
    const Vector offsets[4] = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = AddVectors(road.position, AddVectors(offsets[i], {0, -20, 0}));
    }
    float bounds[6];
    DrawProjectedDecal(corners, 0, 0, 1, 1, MAGENTA, -2.0f, 0.0f, SEMI_NOW, TEXTURE_PAGE_NONE,
                       bounds);
    // The decal followed the road: its pieces span the square at the road's height, seamless
    // across the road polygons under it.
    EXPECT_NEAR(bounds[0], road.position.x - half, 1.0f);
    EXPECT_NEAR(bounds[1], road.position.x + half, 1.0f);
    EXPECT_NEAR(bounds[2], road.position.y, 2.0f);

    std::vector<uint32_t> screen(static_cast<size_t>(WIDTH) * HEIGHT);
    ASSERT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, screen.data()), DRAW_OK);
    const std::filesystem::path folder =
        std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(WritePngFile((folder / "decal_on_road.png").string(), screen.data(), WIDTH, HEIGHT));

    // 50 units at 398 below the eye is 64 pixels either side of the centre.
    const int cx = WIDTH / 2, cy = HEIGHT / 2;
    const float px = half * RenderSettings.ProjectionScaleX / (CAMERA_HEIGHT - 2.0f);
    EXPECT_NEAR(px, 64.0f, 1.0f);
    // 18 units below its corners the decal is shaded to 96 percent.
    const uint32_t shaded = ((0xFF + 1) * 96) / 100;
    const uint32_t colour = shaded << 16 | shaded;
    for (auto [x, y] : {std::pair{cx, cy}, {cx - 55, cy - 55}, {cx + 55, cy + 55}, {cx + 55, cy - 55}})
    {
        EXPECT_TRUE(PixelNear(ReadPixel(x, y), colour, 4)) << x << ", " << y;
    }
    // Outside the square the road's polygons show, not the decal and not the background.
    for (auto [x, y] : {std::pair{cx + 75, cy}, {cx - 75, cy}, {cx, cy + 75}, {cx, cy - 75}})
    {
        uint32_t p = ReadPixel(x, y);
        EXPECT_FALSE(PixelNear(p, MAGENTA & 0xFFFFFF, 40)) << x << ", " << y;
        EXPECT_FALSE(PixelNear(p, BACKGROUND, 8)) << x << ", " << y;
    }
}
