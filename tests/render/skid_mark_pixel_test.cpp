// A car driven on the first level's tarmac by scripted keys: straight on it lays no skid marks,
// a hard turn lays them, and they darken the road on screen, with the car's shadow among them.
#include "car_screen_fixture.h"
#include "cars/skid_marks.h"
#include "maths/rotation.h"
#include <cmath>

#include <algorithm>

namespace
{
constexpr int KEY_UP_ARROW = 200;
constexpr int KEY_RIGHT_ARROW = 205;
// Frames of the straight, then of the turn: the turn ends before the circle drifts into the
// kerb.
constexpr int STRAIGHT_FRAMES = 45;
constexpr int TURN_FRAMES = 555;

class SkidMarkRaceTest : public CarScreenTest
{
protected:
    void SetUp() override
    {
        saved.Keep(SkidMarkRing);
        SetUpScreen(640, 480);
    }

    // Frames without drawing until the ring holds count marks or the frames run out.
    static void RunUntilMarks(int frames, int count)
    {
        RaceDrawingOn = 0;
        for (int i = 0; i < frames && SkidMarkRing.InUse < count; ++i)
        {
            Frame();
        }
        RaceDrawingOn = 1;
    }
};

TEST_F(SkidMarkRaceTest, AStraightLaysNoMarksAndAHardTurnOnTarmacLaysThem)
{
    SingleRaceStartData(0, 1, 0, 0);
    Script({});
    Start();
    ASSERT_NE(LocalPlayer, nullptr);
    // The car is held on the grid until the countdown ends.
    RaceDrawingOn = 0;
    for (int i = 0; i < 400 && CountdownTime != 0; ++i)
    {
        Frame();
    }
    RaceDrawingOn = 1;
    Script({KeyDown(1, KEY_UP_ARROW), KeyDown(STRAIGHT_FRAMES, KEY_RIGHT_ARROW)});
    ASSERT_TRUE(RenderSettings.SkidFlag) << "the stored settings draw skid marks";
    // Full throttle down the start straight.
    RunUntilMarks(STRAIGHT_FRAMES - 2, 1);
    const RigidBody& body = LocalPlayer->CarBody->Body;
    EXPECT_GT(std::sqrt(DotProduct(body.Velocity, body.Velocity)), 1000.0f) << "under way";
    EXPECT_EQ(SkidMarkRing.InUse, 0) << "driving straight lays no marks";

    // Then full lock, throttle still down: the car circles on the road with its tyres sliding.
    RunUntilMarks(TURN_FRAMES, SKID_MARK_COUNT);
    EXPECT_GE(SkidMarkRing.InUse, 50) << "the turn lays marks";
    const int next = SkidMarkRing.Next;
    ASSERT_GT(SkidMarkRing.InUse, 0);
    ASSERT_GE(next, 0);
    ASSERT_LT(next, SKID_MARK_COUNT);
    for (int i = 0; i < SkidMarkRing.InUse; ++i)
    {
        const SkidMark& m = SkidMarkRing.Marks[(next - 1 - i + SKID_MARK_COUNT) % SKID_MARK_COUNT];
        EXPECT_LT(std::fabs(m.Centre.y - body.Position.y), 100.0f) << "mark " << i << " on the road";
    }

    // Seen from high above the middle of the marks: they darken the road.
    Script({});
    Vector at = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < SkidMarkRing.InUse; ++i)
    {
        at = AddVectors(at, ScaleVector(SkidMarkRing.Marks[i].Centre, 1.0f / SkidMarkRing.InUse));
    }
    // Saves the view as drawn and counts the pixels it draws darker than with the switch off.
    auto darkenedBy = [&](int32_t& flag, const char* shot)
    {
        const std::vector<uint32_t> on = Shot();
        flag = 0;
        const std::vector<uint32_t> off = Shot();
        flag = 1;
        Save(on, shot);
        int darker = 0;
        for (size_t i = 0; i < on.size(); ++i)
        {
            darker += Brightness(on[i] & 0xFFFFFF) + 12 < Brightness(off[i] & 0xFFFFFF);
        }
        return darker;
    };
    MainCamera->Position = {at.x - 200.0f, at.y - 1300.0f, at.z - 500.0f};
    BuildLookMatrix(&MainCamera->Position, &at, &MainCamera->Orientation);
    EXPECT_GT(darkenedBy(RenderSettings.SkidFlag, "skid_marks_level0.png"), width * height / 200)
        << "the marks show on the road";

    // Closer, over the car with the marks of its turn beside it: its shadow shows on the road
    // as well as the marks.
    const Vector& car = LocalPlayer->CarBody->Body.Position;
    const Vector middle = AddVectors(car, ScaleVector(SubtractVectors(at, car), 0.35f));
    MainCamera->Position = {middle.x - 150.0f, middle.y - 800.0f, middle.z - 250.0f};
    BuildLookMatrix(&MainCamera->Position, &middle, &MainCamera->Orientation);
    EXPECT_GT(darkenedBy(RenderSettings.ShadowFlag, "skid_marks_car_level0.png"),
              width * height / 1000)
        << "the car's shadow shows beside its marks";
}
} // namespace
