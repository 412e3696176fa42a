// Every built-in car on the grid of the first level, seen from behind and above at the five
// view depths that choose its levels of detail: the car shows at each, stands on its wheels and
// casts its shadow. A sheet of the five views of each car goes to the screenshots folder.
#include "car_screen_fixture.h"
#include "cars/car_info.h"
#include "maths/rotation.h"
#include "render/car_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr int SHEET_CELL_WIDTH = 200;
constexpr int SHEET_CELL_HEIGHT = 150;
// One depth inside each level's band.
// Cars checked in one race: a race start costs more than a car's checks.
constexpr int CARS_PER_RACE = 7;
constexpr float LEVEL_DEPTHS[CAR_MODEL_LEVELS] = {700.0f, 1150.0f, 1536.0f, 1920.0f, 2600.0f};

// "buggy" for "cars\buggy".
std::string CarFolder(int type)
{
    const std::string dir = BuiltInCarDirs[type];
    return dir.substr(dir.find_last_of('\\') + 1);
}

class CarDetailPixelTest : public CarScreenTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SetUpScreen(640, 480);
    }

    // The eye behind the car and above it, looking down at it from the given distance.
    void LookAtCar(float distance)
    {
        const RigidBody& b = LocalPlayer->CarBody->Body;
        Vector back = {-b.Rotation.look.x, 0.0f, -b.Rotation.look.z};
        NormaliseVector(&back);
        const float down = 0.45f; // about 24 degrees
        const Vector eye = {b.Position.x + back.x * distance * std::cos(down),
                            b.Position.y - distance * std::sin(down),
                            b.Position.z + back.z * distance * std::cos(down)};
        MainCamera->Position = eye;
        BuildLookMatrix(&eye, &b.Position, &MainCamera->Orientation);
    }

    // The car's world box on screen, grown a little; clamped to the screen.
    void ScreenBox(int* left, int* top, int* right, int* bottom) const
    {
        const float* b = LocalPlayer->Car.BoundingBox;
        *left = width;
        *top = height;
        *right = -1;
        *bottom = -1;
        for (int k = 0; k < 8; ++k)
        {
            const Vector corner = {b[k & 1], b[2 + ((k >> 1) & 1)], b[4 + ((k >> 2) & 1)]};
            ProjectedPoint s;
            ProjectWorldPoint(&corner, &s);
            *left = std::min(*left, static_cast<int>(s.x) - 4);
            *right = std::max(*right, static_cast<int>(s.x) + 4);
            *top = std::min(*top, static_cast<int>(s.y) - 4);
            *bottom = std::max(*bottom, static_cast<int>(s.y) + 4);
        }
        *left = std::max(*left, 0);
        *top = std::max(*top, 0);
        *right = std::min(*right, width - 1);
        *bottom = std::min(*bottom, height - 1);
    }

    // One car on the grid, settled, at the five depths; a sheet of its views is saved.
    void CheckCar(int type)
    {
        SCOPED_TRACE(CarFolder(type));
        // As the developer's car change puts another car where the first stood.
        SetupCar(LocalPlayer, type);
        PlaceCar(&LocalPlayer->Car, &gridPosition, &gridOrientation);
        ResetAerial(&LocalPlayer->Car);

        ASSERT_EQ(LocalPlayer->Car.Type, type);
        // Half a second on the grid without drawing, so that the car settles on its springs.
        RaceDrawingOn = 0;
        for (int i = 0; i < 30; ++i)
        {
            Frame();
        }
        RaceDrawingOn = 1;
        Car& car = LocalPlayer->Car;
        ASSERT_NE(car.Models, nullptr);
        const CarModels& models = *car.Models;
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
        {
            if (models.CornerFlags[i] & CAR_CORNER_WHEEL)
            {
                EXPECT_TRUE(car.Wheels[i].Flags & WHEEL_CONTACT_FLOOR) << "wheel " << i
                                                                        << " stands on the road";
            }
        }

        std::vector<uint32_t> sheet(static_cast<size_t>(SHEET_CELL_WIDTH) * CAR_MODEL_LEVELS *
                                    SHEET_CELL_HEIGHT);
        const int sheetWidth = SHEET_CELL_WIDTH * CAR_MODEL_LEVELS;
        for (int level = 0; level < CAR_MODEL_LEVELS; ++level)
        {
            SCOPED_TRACE(testing::Message() << "level " << level);
            LookAtCar(LEVEL_DEPTHS[level]);
            const std::vector<uint32_t> withCar = Shot();
            ASSERT_TRUE(car.Drawn);
            ASSERT_EQ(CarDetailLevel(CameraDepth(car.Body->Body.Position)), level);
            int left, top, right, bottom;
            ScreenBox(&left, &top, &right, &bottom);
            ASSERT_LT(left, right);
            ASSERT_LT(top, bottom);
            CarModels* kept = car.Models;
            car.Models = nullptr;
            const std::vector<uint32_t> withoutCar = Shot();
            car.Models = kept;
            std::vector<uint32_t> withoutShadow;
            if (level == 0)
            {
                RenderSettings.ShadowFlag = 0;
                withoutShadow = Shot();
                RenderSettings.ShadowFlag = 1;
            }

            int x, y;
            ASSERT_TRUE(Pixel(car.BodyModelPosition, &x, &y));
            EXPECT_NE(At(withCar, x, y), At(withoutCar, x, y)) << "the body's middle shows";
            int changed = 0, shadowed = 0;
            for (int py = top; py <= bottom; ++py)
            {
                for (int px = left; px <= right; ++px)
                {
                    changed += At(withCar, px, py) != At(withoutCar, px, py);
                    if (level == 0)
                    {
                        shadowed += Brightness(At(withCar, px, py)) + 6 <
                                    Brightness(At(withoutShadow, px, py));
                    }
                }
            }
            const int boxArea = (right - left + 1) * (bottom - top + 1);
            EXPECT_GT(changed, boxArea / 5) << "the car fills a fair part of its box";
            if (level == 0)
            {
                EXPECT_GT(shadowed, 0) << "the shadow darkens the road by the car";
            }
            // The sheet: the car's box scaled to one cell, so each level shows at one size.
            const float scale = std::max((right - left + 1.0f) / SHEET_CELL_WIDTH,
                                         (bottom - top + 1.0f) / SHEET_CELL_HEIGHT);
            const float cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f;
            for (int sy = 0; sy < SHEET_CELL_HEIGHT; ++sy)
            {
                for (int sx = 0; sx < SHEET_CELL_WIDTH; ++sx)
                {
                    const int px = static_cast<int>(cx + (sx - SHEET_CELL_WIDTH / 2) * scale);
                    const int py = static_cast<int>(cy + (sy - SHEET_CELL_HEIGHT / 2) * scale);
                    if (px >= 0 && py >= 0 && px < width && py < height)
                    {
                        sheet[static_cast<size_t>(sy) * sheetWidth + level * SHEET_CELL_WIDTH + sx] =
                            withCar[static_cast<size_t>(py) * width + px];
                    }
                }
            }
            if (level == 0)
            {
                Save(withCar, "car_near_" + CarFolder(type) + ".png");
            }
        }
        EXPECT_TRUE(WritePngFile(
            (ShotFolder() / ("car_levels_" + CarFolder(type) + ".png")).string(),
            sheet.data(), sheetWidth, SHEET_CELL_HEIGHT));
    }

    Vector gridPosition;
    Matrix gridOrientation;
};

TEST_P(CarDetailPixelTest, EachCarShowsOnItsWheelsAtEveryLevelOfDetail)
{
    SingleRaceStartData(0, 1, 0, 0);
    Start();
    ASSERT_NE(LocalPlayer, nullptr);
    gridPosition = LocalPlayer->CarBody->Body.Position;
    gridOrientation = LocalPlayer->CarBody->Body.Rotation;
    for (int type = GetParam(); type < std::min(GetParam() + CARS_PER_RACE, BUILT_IN_CAR_TYPE_COUNT);
         ++type)
    {
        CheckCar(type);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuiltInCar, CarDetailPixelTest,
                         ::testing::Range(0, BUILT_IN_CAR_TYPE_COUNT, CARS_PER_RACE),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return "From" + CarFolder(info.param); });
} // namespace
