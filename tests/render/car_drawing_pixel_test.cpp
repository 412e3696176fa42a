// A car in a race on the first level, drawn by the race frame from the follow camera: the body
// and the four wheels where the view puts them, the shadow on the ground under the car, and
// nothing changed anywhere else on the screen; at two screen sizes.
#include "car_screen_fixture.h"
#include "render/car_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
struct ScreenSize
{
    int width, height;
};

class CarDrawingPixelTest : public CarScreenTest, public ::testing::WithParamInterface<ScreenSize>
{
protected:
    std::vector<uint32_t> withCar, withoutShadow, withoutCar;

    void SetUp() override
    {
        SetUpScreen(GetParam().width, GetParam().height);
    }

    // By more than the last bit of a channel: under the sanitizer the tests draw with Mesa's
    // other software driver, whose blending rounds the race display's translucent rev lights
    // one off once the shadow pass has drawn; nobody sees that, and no car out of place does it.
    static bool Differs(uint32_t a, uint32_t b)
    {
        for (int shift = 0; shift < 24; shift += 8)
        {
            const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d > 1 || d < -1)
            {
                return true;
            }
        }
        return false;
    }
};

TEST_P(CarDrawingPixelTest, BodyWheelsAndShadowShowWhereTheViewPutsThemAndNothingElseChanges)
{
    SingleRaceStartData(0, 1, 0, 0);
    Start();
    // The start-line flight and its hand-over to the chase camera, run without drawing (under
    // the sanitizer every drawn frame costs the software driver about a second).
    RaceDrawingOn = 0;
    for (int i = 0; i < 4 * 60; ++i)
    {
        Frame();
    }
    RaceDrawingOn = 1;
    Frame();
    ASSERT_NE(LocalPlayer, nullptr);
    ASSERT_NE(MainCamera, nullptr);
    ASSERT_TRUE(StartLineCameraDone);
    ASSERT_EQ(MainCamera->Mode, CAMERA_MODE_FOLLOW);
    ASSERT_TRUE(RenderSettings.ShadowFlag) << "the stored settings cast shadows";
    Car& car = LocalPlayer->Car;
    ASSERT_NE(car.Models, nullptr);

    withCar = Shot();
    ASSERT_TRUE(car.Drawn);
    const Vector eye = CameraWorldPosition;
    const Vector& at = car.Body->Body.Position;
    EXPECT_LT(eye.y, at.y - 20.0f) << "the follow camera looks down on the car";
    RenderSettings.ShadowFlag = 0;
    withoutShadow = Shot();
    RenderSettings.ShadowFlag = 1;
    CarModels* models = car.Models;
    car.Models = nullptr;
    withoutCar = Shot();
    car.Models = models;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    Save(withCar, "car_level0_" + size + ".png");
    Save(withoutCar, "car_level0_" + size + "_empty.png");

    // The body and every wheel change the pixel at their centres.
    int x, y;
    ASSERT_TRUE(Pixel(car.BodyModelPosition, &x, &y));
    EXPECT_NE(At(withCar, x, y), At(withoutCar, x, y)) << "body at " << x << "," << y;
    int bodyX = x;
    bool leftOfBody[CAR_WHEEL_COUNT];
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        const Wheel& w = car.Wheels[i];
        ASSERT_TRUE(Pixel(w.Position, &x, &y)) << i;
        EXPECT_NE(At(withCar, x, y), At(withoutCar, x, y)) << "wheel " << i << " at " << x << ","
                                                           << y;
        leftOfBody[i] = x < bodyX;
    }
    // Seen from behind, wheels 0 and 2 are on one side of the body and 1 and 3 on the other.
    EXPECT_EQ(leftOfBody[0], leftOfBody[2]);
    EXPECT_EQ(leftOfBody[1], leftOfBody[3]);
    EXPECT_NE(leftOfBody[0], leftOfBody[1]);

    // Everything the car changed lies inside the screen box of its world box, shadow and all,
    // and of its aerial, which reaches above the box, with the cap on its tip.
    const float* b = car.BoundingBox;
    int left = width, right = -1, top = height, bottom = -1;
    for (const Vector& p : car.Aerial.Points)
    {
        for (float dy : {-8.0f, 8.0f})
        {
            const Vector q = {p.x, p.y + dy, p.z};
            ProjectedPoint s;
            ProjectWorldPoint(&q, &s);
            left = std::min(left, static_cast<int>(s.x) - 4);
            right = std::max(right, static_cast<int>(s.x) + 4);
            top = std::min(top, static_cast<int>(s.y) - 4);
            bottom = std::max(bottom, static_cast<int>(s.y) + 4);
        }
    }
    for (int k = 0; k < 8; ++k)
    {
        // Grown by the shadow's reach beyond the wheels and down to the ground under them.
        const Vector corner = {b[k & 1] + ((k & 1) ? 20.0f : -20.0f),
                               b[2 + ((k >> 1) & 1)] + (((k >> 1) & 1) ? 30.0f : -10.0f),
                               b[4 + ((k >> 2) & 1)] + (((k >> 2) & 1) ? 20.0f : -20.0f)};
        ProjectedPoint s;
        ProjectWorldPoint(&corner, &s);
        left = std::min(left, static_cast<int>(s.x) - 2);
        right = std::max(right, static_cast<int>(s.x) + 2);
        top = std::min(top, static_cast<int>(s.y) - 2);
        bottom = std::max(bottom, static_cast<int>(s.y) + 2);
    }
    int changed = 0, outside = 0, shadowed = 0, shadowOutside = 0;
    int shadowBelowBody = 0;
    ASSERT_TRUE(Pixel(car.BodyModelPosition, &bodyX, &y));
    const int bodyY = y;
    for (int py = 0; py < height; ++py)
    {
        for (int px = 0; px < width; ++px)
        {
            const bool inside = px >= left && px <= right && py >= top && py <= bottom;
            if (Differs(At(withCar, px, py), At(withoutCar, px, py)))
            {
                ++changed;
                outside += !inside;
            }
            const uint32_t lit = At(withoutShadow, px, py), shaded = At(withCar, px, py);
            if (Brightness(shaded) + 6 < Brightness(lit))
            {
                ++shadowed;
                shadowOutside += !inside;
                shadowBelowBody += py > bodyY;
            }
        }
    }
    EXPECT_GT(changed, width * height / 400) << "the car covers a fair part of the view";
    EXPECT_EQ(outside, 0)
        << "box " << left << ".." << right << " x " << top << ".." << bottom;
    EXPECT_GT(shadowed, width * height / 4000) << "the shadow darkens the road round the car";
    EXPECT_EQ(shadowOutside, 0);
    EXPECT_GT(shadowBelowBody, shadowed / 3) << "the shadow lies on the ground under the car";
}

INSTANTIATE_TEST_SUITE_P(TwoScreenSizes, CarDrawingPixelTest,
                         ::testing::Values(ScreenSize{640, 480}, ScreenSize{1024, 768}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info)
                         {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });
} // namespace
