// Every built-in car drawn by the OpenGL device from the builder's files, as the car table names
// them: body, wheels and spinner with the car's own texture page, a screenshot of each in the
// build folder, and no two cars alike.
#include "cars/car_info.h"
#include "maths/rotation.h"
#include "render/model_drawing.h"
#include "render/texture_fixture.h"
#include "render/view_transform.h"
#include "render/effects_fixture.h"
#include "scene/models.h"
#include "shell/settings.h"
#include "support/builder_data.h"
#include "support/game_process.h"
#include "support/pixel_checks.h"
#include "support/png_writer.h"
#include "support/saved_globals.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int WIDTH = 480;
constexpr int HEIGHT = 360;
// DrawCar clears to this colour and Covered counts against it, so a car pixel of exactly this
// colour counts as empty.
constexpr uint32_t BACKGROUND = 0x506070;
// One page serves every car in turn: DrawCar loads the car's texture here, gives the number to
// LoadModel and frees the page before it returns.
constexpr int CAR_PAGE = 10;

class CarModelsPixelTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    // Set once the display has opened. TearDown also runs after a skip or a failed set-up, and
    // this keeps it from releasing pages and a display that were not made.
    bool open = false;
    // LoadModel is given all five entries of a part, but DrawCar draws just entry 0.
    Model body[5] = {};
    // The first index is the pair, front or rear, not the side: corners 0 and 1 share wheels[0],
    // corners 2 and 3 share wheels[1].
    Model wheels[2][5] = {};
    Model spinner[5] = {};

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        // The globals are kept before the first of them is changed, so that Restore in TearDown
        // gives back the values from before the test.
        saved.Keep(RenderSettings);
        saved.Keep(DisplayState);
        saved.Keep(ModelDrawState);
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(LogFileName);
        saved.Keep(CurrentGame);
        saved.KeepDataRoot();
        KeepTexturePages(&saved);
        LogFileName = nullptr;
        PlatformSetDataRoot(BuilderDataRoot().c_str());
        PlatformClearPathCache();
        // The old pointer is already kept, so clearing it loses nothing, and LoadAllCarInfo starts
        // from an empty table.
        CarInfoTable = nullptr;
        CarInfoCount = 0;
        ASSERT_EQ(LoadAllCarInfo(), 1);
        OpenGlTestDisplay("Zorvic car pixel test", WIDTH, HEIGHT);
        // A fatal failure inside a called function leaves that function alone, so it has to be
        // asked for here before the display is used.
        if (HasFatalFailure())
        {
            return;
        }
        open = true;
        DisplayState.ScreenWidth = WIDTH;
        DisplayState.ScreenHeight = HEIGHT;
        DisplayState.ZBufferFormat.depthBits = 24;
        // Without culling a face is drawn whichever way its corners run, so the winding in a model
        // file cannot leave holes in the picture.
        DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();
        CurrentGame.Mirrored = 0;
        SetTestView(WIDTH, HEIGHT);
        // The clip edges are the last pixels themselves, 0 to 479 across and 0 to 359 down, not
        // one past the end.
        RenderSettings.ClipLeft = 0.0f;
        RenderSettings.ClipRight = WIDTH - 1.0f;
        RenderSettings.ClipTop = 0.0f;
        RenderSettings.ClipBottom = HEIGHT - 1.0f;
        RenderSettings.EnvFlag = 0;
        ModelDrawState = ModelDrawStateRecord{};
        // The scale has to come after the line that resets the whole record, which would overwrite
        // it.
        ModelDrawState.ModelScale = 1.0f;
        InitPolyBuckets();
        ResetSortedPolys();
    }

    void TearDown() override
    {
        // Safe to reach before any car was drawn: the arrays start zeroed, and DrawCar itself
        // frees them in that state before its first load.
        FreeModels();
        if (open)
        {
            InitPolyBuckets();
            ResetSortedPolys();
            // Pages go while the display is still there, in the reverse order of SetUp.
            FreeTexturePages();
            DrawReleaseDisplay();
            DrawCloseAdapter();
            PlatformShutdown();
        }
        // This must come before Restore: it frees the table that this test loaded, and after
        // Restore CarInfoTable would point at the kept one.
        FreeCarInfoTable();
        saved.Restore();
    }

    // DrawCar relies on this to empty the parts of the car before. It tells by polyCount whether a
    // wheel or spinner was loaded, so a car with no spinner would otherwise wear the last one.
    void FreeModels()
    {
        FreeModel(body, 5);
        FreeModel(wheels[0], 5);
        FreeModel(wheels[1], 5);
        FreeModel(spinner, 5);
    }

    // A lamp above and in front, so the faces read apart.
    static void Light(Model* model, const Matrix& turn)
    {
        for (int i = 0; i < model->vertexCount; ++i)
        {
            Vector n;
            RotateVector(&turn, &model->vertices[i].normal, &n);
            // Up is negative y and the viewer looks along positive z. A face turned straight up
            // gets 40 - 16 = 24, one facing the viewer 24 - 16 = 8, and an underside -40 - 16 =
            // -56.
            int32_t light = static_cast<int32_t>(-40.0f * n.y - 24.0f * n.z) - 16;
            model->vertices[i].lightR = model->vertices[i].lightG = model->vertices[i].lightB =
                light;
        }
    }

    void DrawPart(Model* model, const Matrix& turn, const Vector& at)
    {
        // The light is stored in the model's own vertices, so it is worked out before the draw.
        // Two wheels of a pair share those vertices without harm, because both are drawn with the
        // same turn.
        Light(model, turn);
        DrawModel(model, &turn, &at, MODEL_DRAW_LIT);
    }

    // The car's body and its four wheels at their places, turned to show its side and nose.
    std::vector<uint32_t> DrawCar(const CarInfo& car)
    {
        ResetRenderStates();
        DrawRect all{0, 0, WIDTH, HEIGHT};
        DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, BACKGROUND, 1.0f);
        SetZEnable(1);
        SetZWrite(1);
        FreeModels();
        LoadTextureMips(car.TPageFile, CAR_PAGE, 256, 256, 0, 0, 1);
        // The loads are checked with EXPECT because ASSERT cannot be used in a function that
        // returns a value. After a failed load the picture is still made and returned.
        EXPECT_GT(LoadModel(car.ModelFile[car.Body.ModelNum], body, CAR_PAGE, 5,
                            MODEL_TEXTURE_SET, 100),
                  0);
        for (int w = 0; w < 2; ++w)
        {
            // Wheels 0 and 2 stand for their pairs. A slot of -1 or an empty file name leaves the
            // pair's model without polygons, and the drawing loop below passes over it.
            int slot = car.Wheel[w * 2].ModelNum;
            if (slot >= 0 && car.ModelFile[slot][0])
            {
                EXPECT_GT(LoadModel(car.ModelFile[slot], wheels[w], CAR_PAGE, 5, MODEL_TEXTURE_SET,
                                    100),
                          0);
            }
        }
        int spinnerSlot = car.Spinner.ModelNum;
        if (spinnerSlot >= 0 && car.ModelFile[spinnerSlot][0])
        {
            EXPECT_GT(LoadModel(car.ModelFile[spinnerSlot], spinner, CAR_PAGE, 5,
                                MODEL_TEXTURE_SET, 100),
                      0);
        }
        Matrix turn;
        BuildRotationEuler(&turn, 0.07f, 0.38f, 0.0f);
        float size = body[0].radius;
        // The distance grows with the body's radius, so big and small cars take up a like share of
        // the view. With a projection of y * scale / z, a point one radius from the centre lands
        // 180 / 1.3, about 138 pixels, from the middle.
        Vector at = {0.0f, 0.0f, size * 1.3f * RenderSettings.ProjectionScaleY / (HEIGHT / 2.0f)};
        DrawPart(&body[0], turn, at);
        for (int i = 0; i < CAR_CORNER_COUNT; ++i)
        {
            Model* wheel = &wheels[i / 2][0];
            if (car.Wheel[i].ModelNum < 0 || wheel->polyCount == 0)
            {
                continue;
            }
            Vector p;
            // Offset1 is relative to the body, so it is turned and moved with the car. The wheel
            // then gets the body's turn unchanged, with no steering or spin.
            TransformPoint(&turn, &at, &car.Wheel[i].Offset1, &p);
            DrawPart(wheel, turn, p);
        }
        if (spinner[0].polyCount)
        {
            Vector p;
            TransformPoint(&turn, &at, &car.Spinner.Offset, &p);
            DrawPart(&spinner[0], turn, p);
        }
        // Polygons may still be waiting in the buckets and in the sorted list. Both are drawn out
        // before the pixels are read, or parts of the car would be missing from the picture.
        FlushPolyBuckets();
        DrawSortedPolys();
        ResetSortedPolys();
        std::vector<uint32_t> screen(static_cast<size_t>(WIDTH) * HEIGHT);
        EXPECT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, screen.data()), DRAW_OK);
        FreeTexture(CAR_PAGE);
        return screen;
    }
};

void SaveScreenshot(const std::string& name, const std::vector<uint32_t>& screen)
{
    const std::filesystem::path folder =
        std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
    // Succeeds as well when the folder is already there. The sheet of all cars is written later
    // into the same folder and counts on it having been made here.
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(WritePngFile((folder / (name + ".png")).string(), screen.data(), WIDTH, HEIGHT));
}

int Covered(const std::vector<uint32_t>& screen)
{
    int covered = 0;
    for (uint32_t p : screen)
    {
        // The top byte is masked off, so whatever the device returns there does not count as a
        // difference. The comparison adds 0 or 1.
        covered += (p & 0xFFFFFF) != BACKGROUND;
    }
    return covered;
}

// Pixels whose colour differs clearly between two pictures.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Both pictures must have the same size, since the loop runs to the end of the first and reads
    // the second at the same places.
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        int d = 0;
        for (int shift = 0; shift <= 16; shift += 8)
        {
            d += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                          static_cast<int>((b[i] >> shift) & 0xFF));
        }
        // The three channel differences are added up: 16 in each gives 48 and is not counted, 17
        // in each gives 51 and is.
        count += d > 48;
    }
    return count;
}
} // namespace

TEST_F(CarModelsPixelTest, EveryBuiltInCarIsDrawnAndNoTwoLookAlike)
{
    std::vector<std::vector<uint32_t>> pictures;
    for (int n = 0; n < BUILT_IN_CAR_TYPE_COUNT; ++n)
    {
        const CarInfo& car = CarInfoTable[n];
        // Skips the first five characters of the entry, so "cars\buggy" would give "buggy". The
        // rest goes into the screenshot's file name, where the folder part has no place.
        std::string folder = BuiltInCarDirs[n] + strlen("cars\\");
        SCOPED_TRACE(folder);
        pictures.push_back(DrawCar(car));
        SaveScreenshot("car_" + folder, pictures.back());
        // The car fills a good part of the view, and its own paint is seen on it.
        EXPECT_GT(Covered(pictures.back()), WIDTH * HEIGHT / 25);
    }
    // All of them on one sheet at half size, to look at side by side.
    const int columns = 6, rows = (BUILT_IN_CAR_TYPE_COUNT + columns - 1) / columns;
    const int w = WIDTH / 2, h = HEIGHT / 2;
    // Filled with the background first, so cells of the last row that no car takes look like empty
    // pictures.
    std::vector<uint32_t> sheet(static_cast<size_t>(columns * w) * rows * h, BACKGROUND);
    for (size_t n = 0; n < pictures.size(); ++n)
    {
        // Cells fill from left to right, six to a row: picture 7 goes to column 1 of row 1, at x
        // 240 and y 180.
        int x0 = static_cast<int>(n % columns) * w, y0 = static_cast<int>(n / columns) * h;
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                // Takes every second pixel of every second row with no averaging, which gives the
                // half size.
                sheet[static_cast<size_t>(y0 + y) * columns * w + x0 + x] =
                    pictures[n][static_cast<size_t>(2 * y) * WIDTH + 2 * x];
            }
        }
    }
    const std::filesystem::path folder =
        std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
    EXPECT_TRUE(WritePngFile((folder / "car_all.png").string(), sheet.data(), columns * w, rows * h));
    for (size_t a = 0; a < pictures.size(); ++a)
    {
        // Starting at a + 1 compares each pair once and no picture with itself. Two cars must
        // differ clearly in more than 172800 / 40 = 4320 pixels.
        for (size_t b = a + 1; b < pictures.size(); ++b)
        {
            EXPECT_GT(Differing(pictures[a], pictures[b]), WIDTH * HEIGHT / 40)
                << BuiltInCarDirs[a] << " and " << BuiltInCarDirs[b] << " look alike";
        }
    }
}
