// The demo and replay camera director and the replay's swoop, on a few cars of the player table.
#include "race/replay_camera.h"

#include "input/input_devices.h"
#include "platform/random.h"
#include "race/race_frame.h"
#include "race/replay.h"
#include "shell/settings.h"
#include "camera_state.h"
#include "player_fixture.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace
{
constexpr int KEY_CODE_W = 0x11;
constexpr int KEY_CODE_PAGE_UP = 0xC9;
constexpr int KEY_CODE_PAGE_DOWN = 0xD1;

class ReplayCameraTest : public PlayerTableTest
{
protected:
    std::vector<Player*> cars;

    void SetUp() override
    {
        PlayerTableTest::SetUp();
        KeepCameraState(&saved);
        saved.Keep(CurrentGame);
        saved.Keep(WatchingReplay);
        saved.Keep(RealFrameTime);
        saved.Keep(SlowMotion);
        saved.Keep(CameraSwoopRequest);
        saved.Keep(CameraSwoopTimer);
        saved.Keep(CameraSwoopAxes);
        saved.Keep(KeyboardState);
        saved.Keep(PreviousKeyboardState);
        saved.Then([] { ResetReplayCamera(); });
        ResetCameras();
        MainCamera = &CameraTable[0];
        MainCamera->ViewType = VIEW_TYPE_MAIN;
        std::memset(KeyboardState, 0, sizeof KeyboardState);
        std::memset(PreviousKeyboardState, 0, sizeof PreviousKeyboardState);
        for (int i = 0; i < 3; ++i)
        {
            cars.push_back(Create());
            cars.back()->CarBody->Body.Position = {1000.0f * i, -40.0f, 0.0f};
        }
        LocalPlayer = cars[0];
        MainCamera->Target = cars[0]->CarBody;
        CurrentGame.GameType = GAME_TYPE_REPLAY;
        WatchingReplay = 1;
        ResetReplayCamera();
        FrameTime = RealFrameTime = 0.1f;
        SlowMotion = 0.0f;
        CameraSwoopRequest = 0;
        CameraSwoopTimer = -100.0f;
        CameraSwoopAxes = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    }

    // One frame of the director with the key pressed this frame (0: none).
    void Direct(int key = 0)
    {
        std::memcpy(PreviousKeyboardState, KeyboardState, sizeof KeyboardState);
        std::memset(KeyboardState, 0, sizeof KeyboardState);
        if (key)
            KeyboardState[key] = INPUT_DOWN;
        UpdateReplayCamera(MainCamera);
    }

    int TargetIndex() const
    {
        for (size_t i = 0; i < cars.size(); ++i)
            if (MainCamera->Target == cars[i]->CarBody)
                return static_cast<int>(i);
        return -1;
    }
};

// Page Up and Page Down step through the cars and wrap at either end; a key held down steps once.
TEST_F(ReplayCameraTest, PageKeysMoveTheReplayViewFromCarToCar)
{
    struct Press
    {
        int key;
        int target;
    };
    const Press presses[] = {{KEY_CODE_PAGE_UP, 1}, {KEY_CODE_PAGE_UP, 1}, {0, 1},
                             {KEY_CODE_PAGE_UP, 2}, {0, 2}, {KEY_CODE_PAGE_UP, 0},
                             {0, 0}, {KEY_CODE_PAGE_DOWN, 2}, {0, 2}, {KEY_CODE_PAGE_DOWN, 1}};
    FrameTime = 0.0f;
    for (const Press& p : presses)
    {
        Direct(p.key);
        EXPECT_EQ(TargetIndex(), p.target);
    }
}

// A replay's view of its car changes first after ten seconds, then every two to seven; the demo
// moves from car to car every five to fifteen seconds and reaches every car.
TEST_F(ReplayCameraTest, TheDirectorChangesTheViewAtItsIntervals)
{
    struct Case
    {
        int32_t gameType;
        float shortest;                 // the least interval
        size_t fewestSeen, mostSeen;    // changes seen in 2000 s
    };
    // A replay picks every 4.5 s on average and changes its view at seven picks in ten; the demo
    // every 10 s and moves to another of the three cars at two picks in three.
    const Case cases[] = {{GAME_TYPE_REPLAY, 2.0f, 220, 410}, {GAME_TYPE_DEMO, 5.0f, 90, 180}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gameType);
        CurrentGame.GameType = c.gameType;
        ResetReplayCamera();
        ResetCameras();
        MainCamera = &CameraTable[0];
        MainCamera->ViewType = VIEW_TYPE_MAIN;
        MainCamera->Target = cars[0]->CarBody;
        // The times the view was seen to change: a pick of the same mode or car again is not.
        std::vector<float> changes;
        std::set<int> targets;
        float t = 0.0f;
        for (int frame = 0; frame < 20000; ++frame)
        {
            t += FrameTime;
            int mode = MainCamera->Mode, subMode = MainCamera->SubMode, target = TargetIndex();
            Direct();
            targets.insert(TargetIndex());
            if (MainCamera->Mode != mode || MainCamera->SubMode != subMode || TargetIndex() != target)
                changes.push_back(t);
        }
        EXPECT_GE(changes.size(), c.fewestSeen);
        EXPECT_LE(changes.size(), c.mostSeen);
        ASSERT_FALSE(changes.empty());
        if (c.gameType == GAME_TYPE_REPLAY)
        {
            EXPECT_NEAR(changes[0], 10.0f, 0.11f) << "the first view lasts ten seconds";
            EXPECT_EQ(targets.size(), 1u) << "the replay keeps its car";
        }
        else
        {
            EXPECT_EQ(targets.size(), cars.size());
        }
        for (size_t k = 1; k < changes.size(); ++k)
            EXPECT_GE(changes[k] - changes[k - 1], c.shortest - 0.11f);
    }
}

// W slows the replay to a stop over half a second, sweeps the camera from the car's right over
// its front to its left in a second and a half while it looks at the car, hands it back to the
// rail camera, and lets the replay speed up again.
TEST_F(ReplayCameraTest, ASwoopSlowsTheReplayAndSweepsRoundTheCar)
{
    FrameTime = RealFrameTime = 0.05f;
    const Vector car = cars[0]->CarBody->Body.Position;
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    KeyboardState[KEY_CODE_W] = INPUT_DOWN;
    UpdateReplaySwoop();
    EXPECT_EQ(CameraSwoopRequest, 1);
    EXPECT_FLOAT_EQ(SlowMotion, 10.0f);
    std::memcpy(PreviousKeyboardState, KeyboardState, sizeof KeyboardState);
    for (int frame = 0; frame < 9; ++frame)
        UpdateReplaySwoop();
    EXPECT_FLOAT_EQ(SlowMotion, 100.0f);
    EXPECT_EQ(MainCamera->Mode, CAMERA_MODE_FREE);
    EXPECT_EQ(MainCamera->Target, cars[0]->CarBody);

    // The swoop's right axis is +z and its look -x: right, front, left, 150 units out, 50 up.
    struct Point
    {
        float timer;
        Vector at;
    };
    std::vector<Point> seen = {{CameraSwoopTimer, MainCamera->Position}};
    while (CameraSwoopRequest)
    {
        UpdateReplaySwoop();
        if (CameraSwoopRequest)
            seen.push_back({CameraSwoopTimer, MainCamera->Position});
        if (!CameraSwoopRequest)
            break;
        Vector look = SubtractVectors(car, MainCamera->Position);
        float length = std::sqrt(DotProduct(look, look));
        EXPECT_GT(DotProduct(look, MainCamera->Orientation.look) / length, 0.999f);
    }
    ASSERT_GE(seen.size(), 29u);
    EXPECT_NEAR(seen[0].at.z, car.z + 150.0f, 0.01f);
    EXPECT_NEAR(seen[0].at.y, car.y - 50.0f, 0.01f);
    const Vector left = {car.x, car.y - 50.0f, car.z - 150.0f};
    Vector last = seen.back().at;
    EXPECT_LT(std::sqrt(DotProduct(SubtractVectors(last, left), SubtractVectors(last, left))), 1.0f);
    // Half way through the curve the camera is out in front.
    for (const Point& p : seen)
    {
        if (std::fabs(std::sin(p.timer * 3.14159265f / 3.0f) - 0.5f) < 0.03f)
        {
            EXPECT_NEAR(p.at.x, car.x - 150.0f, 5.0f);
        }
    }
    // Back on the rail camera, which is the chase camera on a level without rails.
    EXPECT_NE(MainCamera->Mode, CAMERA_MODE_FREE);
    EXPECT_EQ(MainCamera->Target, cars[0]->CarBody);
    EXPECT_EQ(CameraSwoopTimer, 0.0f);

    for (int frame = 0; frame < 10; ++frame)
        UpdateReplaySwoop();
    EXPECT_FLOAT_EQ(SlowMotion, 0.0f);
    EXPECT_NEAR(CameraSwoopTimer, -0.5f, 1e-5f);
}
} // namespace
