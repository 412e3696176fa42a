// The camera modes: the chase from behind and its variants, the camera kept out of walls and
// floors, the view from the car, the free camera, the start-line flight and the replay choice.
#include "../physics/collision_fixture.h"
#include "input/input_devices.h"
#include "maths/quaternion.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "race/camera_modes.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "camera_state.h"
#include "support/saved_globals.h"
#include "support/square_walls.h"

#include <cmath>

namespace
{
constexpr float FRAME = 1.0f / 60.0f;

class CameraModeTest : public WorldCollisionTest
{
protected:
    SavedGlobals saved;
    GameObject car{};
    Camera* camera = nullptr;

    void SetUp() override
    {
        WorldCollisionTest::SetUp();
        KeepCameraState(&saved);
        saved.Keep(RenderSettings.NearClip);
        saved.Keep(KeyboardState);
        saved.Keep(PreviousKeyboardState);
        saved.Keep(MouseState);
        saved.Keep(StartLineCameraDone);
        saved.KeepRandomStates();
        ResetCameras();
        camera = AddCamera(0, 0, 0, 0, VIEW_TYPE_MAIN);
        FrameTime = FRAME;
        RenderSettings.NearClip = NEAR_CLIP_DISTANCE;
        memset(KeyboardState, 0, sizeof KeyboardState);
        memset(PreviousKeyboardState, 0, sizeof PreviousKeyboardState);
        MouseState = {};
        PlaceCar({0, 0, 0}, 0.0f);
        car.CameraDistanceFactor = 1.0f;
    }

    void TearDown() override
    {
        ResetCameras();
        saved.Restore();
        WorldCollisionTest::TearDown();
    }

    // The car turned about the vertical by the heading (revolutions).
    void PlaceCar(Vector position, float heading)
    {
        car.Body.Position = position;
        BuildRotationY(&car.Body.Rotation, heading);
        MatrixToQuaternion(&car.Body.Rotation, &car.Body.Orientation);
    }

    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            UpdateCamera(camera);
        }
    }

    // The camera's place in the car's heading frame.
    Vector InCarFrame() const
    {
        Vector d = SubtractVectors(camera->Position, car.Body.Position), out;
        InverseRotateVector(&car.Body.Rotation, &d, &out);
        return out;
    }
};

void ExpectNear(const Vector& a, const Vector& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}
} // namespace

TEST_F(CameraModeTest, FollowCamerasSettleAtTheirOffsetsBehindTheTurnedCarAndLookAtIt)
{
    PlaceCar({1000, -50, 2000}, 0.3f);
    // The orbit runs a frame only; the last row's place is kept by the next mode.
    for (int s : {0, 1, 2, 3, ORBIT_SUB_MODE, 4})
    {
        SetCameraFollow(camera, &car, s);
        EXPECT_EQ(camera->Mode, CAMERA_MODE_FOLLOW);
        EXPECT_EQ(camera->SubMode, s);
        EXPECT_EQ(camera->Collide, 1);
        Run(s == ORBIT_SUB_MODE ? 1 : 300);
        if (s == ORBIT_SUB_MODE)
        {
            continue;
        }
        ExpectNear(InCarFrame(), FollowCameraTable[s].Offset, 1.0f, s == 2 ? "left" : s == 3 ? "right" : "settled offset");
        // The look row points at the look-at point.
        const Vector& a = FollowCameraTable[s].LookAt;
        Vector flat = {a.x, 0, a.z}, p;
        MulVectorMatrix(&flat, &car.Body.Rotation, &p);
        p = AddVectors(p, car.Body.Position);
        p.y = car.Body.Position.y + a.y;
        Vector to = SubtractVectors(p, camera->Position);
        NormaliseVector(&to);
        EXPECT_GT(DotProduct(to, camera->Orientation.look), 0.9999f) << s;
    }
    // Switching modes swings out from where the camera was rather than jumping.
    SetCameraFollow(camera, &car, 0);
    ExpectNear(InCarFrame(), FollowCameraTable[4].Offset, 1.0f, "kept offset");
    EXPECT_EQ(camera->Velocity.x, 0.0f);
    EXPECT_EQ(camera->LensAddition, 0.0f);
    SetCameraFollow(camera, &car, FIREWORK_SUB_MODE);
    EXPECT_EQ(camera->LensAddition, 256.0f);
}

TEST_F(CameraModeTest, FollowDistanceGrowsWithTheCarsFactorAndTheCameraMoves)
{
    car.CameraDistanceFactor = 2.0f;
    SetCameraFollow(camera, &car, 0);
    Run(400);
    ExpectNear(camera->CurrentOffset, {0, -300, -690}, 0.01f, "wanted offset");
    ExpectNear(InCarFrame(), {0, -300, -690}, 1.0f, "place");
    // Driving on, the camera trails and reports its speed.
    Vector before = camera->Position;
    car.Body.Position.z += 10.0f;
    UpdateCamera(camera);
    EXPECT_GT(camera->Velocity.z, 0.0f);
    EXPECT_NEAR(camera->Velocity.z, (camera->Position.z - before.z) / FRAME, 0.01f);
    // The orbit goes once round the car in ten seconds.
    SetCameraFollow(camera, &car, ORBIT_SUB_MODE);
    car.CameraDistanceFactor = 1.0f;
    Run(150);
    Vector quarter = InCarFrame();
    EXPECT_GT(std::fabs(quarter.x), 150.0f);
    Run(150);
    Vector half = InCarFrame();
    EXPECT_GT(half.z, 150.0f);
}

TEST_F(CameraModeTest, AHiddenCarPullsTheCameraInAndItLetsOutAgainWhenClear)
{
    // A wall across the line from the camera to the car.
    Vector c[4] = {{-500, 0, -200}, {500, 0, -200}, {500, -1000, -200}, {-500, -1000, -200}};
    Vector towards = {0, 0, -1};
    CollisionPoly wall;
    ASSERT_TRUE(MakeFacingCollisionPoly(c, 4, &towards, 0, 0, &wall));
    ASSERT_EQ(LoadWorld({wall}), COLLISION_FILE_OK);
    SetCameraFollow(camera, &car, 0);
    camera->CollisionPoint = {0, -150, -460};
    camera->Position = camera->CollisionPoint;
    for (int i = 0; i < 30; ++i)
    {
        LookAtTarget(camera);
    }
    EXPECT_NEAR(camera->DistanceFactor, 0.3f, 1e-5f);
    camera->Pushed = 1;
    camera->CollisionPoint = {0, -150, 460};
    LookAtTarget(camera);
    EXPECT_NEAR(camera->DistanceFactor, 0.3f, 1e-5f) << "a pushed camera stays in";
    camera->Pushed = 0;
    for (int i = 0; i < 6; ++i)
    {
        LookAtTarget(camera);
    }
    EXPECT_NEAR(camera->DistanceFactor, 0.3f + 12 * FRAME, 1e-4f) << "2 a second";
    // The side view keeps its distance whatever hides the car.
    SetCameraFollow(camera, &car, 2);
    camera->DistanceFactor = 0.5f;
    LookAtTarget(camera);
    EXPECT_EQ(camera->DistanceFactor, 1.0f);
}

TEST_F(CameraModeTest, ACameraNearerThanFiftyKeepsItsOrientation)
{
    SetCameraFollow(camera, &car, 0);
    Matrix before = camera->Orientation;
    camera->Position = {20, -30, 0};
    LookAtTarget(camera);
    EXPECT_EQ(memcmp(&before, &camera->Orientation, sizeof before), 0);
}

TEST_F(CameraModeTest, TheChaseCameraStaysInsideThePenAndAboveTheFloor)
{
    // A pen with a low ceiling; the car backs into a corner and turns, so the wanted place lies
    // behind a wall, under the floor's level when tipped, or above the ceiling.
    std::vector<CollisionPoly> polys;
    ASSERT_TRUE(AddSquareWalls(600, 400, 0, &polys));
    polys.push_back(FloorQuad(-600, 600, -600, 600, 0));
    Vector ceiling[4] = {{-600, -400, -600}, {600, -400, -600}, {600, -400, 600}, {-600, -400, 600}};
    Vector down = {0, 1, 0};
    CollisionPoly roof;
    ASSERT_TRUE(MakeFacingCollisionPoly(ceiling, 4, &down, 0, 0, &roof));
    polys.push_back(roof);
    ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    const struct
    {
        Vector position;
        float heading;
        int subMode;
        bool pushed;
    } cases[] = {
        {{0, -20, 400}, 0.5f, 0, true},    // facing away from the near wall: the offset is beyond it
        {{400, -20, 400}, 0.375f, 0, true}, // into a corner
        {{-450, -20, 0}, 0.75f, 0, true},  // the left wall behind
        {{450, -20, 0}, 0.0f, 3, true},    // the right-side view into the wall
        {{0, -20, 0}, 0.0f, 1, false},     // room enough
    };
    for (const auto& c : cases)
    {
        PlaceCar(c.position, c.heading);
        SetCameraFollow(camera, &car, c.subMode);
        bool pushed = false;
        for (int i = 0; i < 240; ++i)
        {
            UpdateCamera(camera);
            pushed = pushed || camera->Pushed;
            const Vector& p = camera->Position;
            ASSERT_LT(std::fabs(p.x), 600.0f) << c.position.x << " frame " << i;
            ASSERT_LT(std::fabs(p.z), 600.0f) << c.position.z << " frame " << i;
            ASSERT_LT(p.y, 0.0f) << "below the floor, frame " << i;
            ASSERT_GT(p.y, -400.0f) << "above the ceiling, frame " << i;
        }
        EXPECT_EQ(pushed, c.pushed) << c.position.x << "," << c.position.z;
    }
    // A polygon that does not stop cameras lets it through.
    polys[2].Flags |= COLLISION_POLY_NO_CAMERA;
    ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    PlaceCar({0, -20, -400}, 0.0f);
    SetCameraFollow(camera, &car, 0);
    Run(240);
    EXPECT_LT(camera->Position.z, -600.0f);
}

TEST_F(CameraModeTest, TheAttachedCameraRidesOnTheCarAndTurnsWithIt)
{
    PlaceCar({100, -40, 50}, 0.25f);
    SetCameraAttached(camera, &car, 0);
    EXPECT_EQ(camera->Mode, CAMERA_MODE_ATTACHED);
    EXPECT_EQ(camera->Collide, 0);
    ExpectNear(camera->Orientation.look, car.Body.Rotation.look, 1e-5f, "placed look");
    Run(120);
    ExpectNear(InCarFrame(), AttachedCameraTable[0].Offset, 0.01f, "offset");
    // A turn of the car is followed smoothly, not at once.
    PlaceCar(car.Body.Position, 0.5f);
    UpdateCamera(camera);
    float first = DotProduct(camera->Orientation.look, car.Body.Rotation.look);
    EXPECT_LT(first, 0.999f);
    Run(120);
    EXPECT_GT(DotProduct(camera->Orientation.look, car.Body.Rotation.look), 0.9999f);
    // The backward row looks out of the back.
    SetCameraAttached(camera, &car, 3);
    Run(10);
    EXPECT_LT(DotProduct(camera->Orientation.look, car.Body.Rotation.look), -0.9999f);
    EXPECT_LT(DotProduct(camera->Orientation.right, car.Body.Rotation.right), -0.9999f);
}

TEST_F(CameraModeTest, TheFreeCameraFliesByKeysAndTurnsByTheMouseWithoutRoll)
{
    SetCameraFree(camera, nullptr, 0);
    EXPECT_EQ(camera->Target, nullptr);
    EXPECT_EQ(camera->Mode, CAMERA_MODE_FREE);
    const float step = FRAME * 1152.0f;
    const struct
    {
        int key;
        Vector move;
    } keys[] = {{0x20, {step, 0, 0}},  {0x1E, {-step, 0, 0}}, {0x1F, {0, step, 0}},
                {0x11, {0, -step, 0}}, {0x12, {0, 0, step}},  {0x10, {0, 0, -step}}};
    for (const auto& k : keys)
    {
        camera->Position = {0, 0, 0};
        KeyboardState[k.key] = INPUT_DOWN;
        UpdateCamera(camera);
        KeyboardState[k.key] = 0;
        ExpectNear(camera->Position, k.move, 1e-3f, "key move");
    }
    // Scroll Lock makes it four times as fast until pressed again.
    KeyboardState[0x46] = INPUT_DOWN;
    MouseState.buttons[0] = INPUT_DOWN;
    camera->Position = {0, 0, 0};
    UpdateCamera(camera);
    EXPECT_NEAR(camera->Position.z, 4 * step, 1e-3f);
    PreviousKeyboardState[0x46] = INPUT_DOWN;
    UpdateCamera(camera);
    EXPECT_NEAR(camera->Position.z, 8 * step, 1e-3f) << "held, not pressed again";
    PreviousKeyboardState[0x46] = 0;
    UpdateCamera(camera);
    EXPECT_NEAR(camera->Position.z, 9 * step, 1e-3f);
    KeyboardState[0x46] = 0;
    MouseState.buttons[0] = 0;
    // 768 counts across turn a quarter; moving the mouse both ways never rolls the view.
    MouseState.x = 768;
    UpdateCamera(camera);
    EXPECT_NEAR(std::fabs(camera->Orientation.look.x), 1.0f, 1e-4f);
    MouseState.y = 300;
    MouseState.x = 200;
    Run(5);
    EXPECT_NEAR(camera->Orientation.right.y, 0.0f, 1e-6f);
    EXPECT_NEAR(DotProduct(camera->Orientation.up, camera->Orientation.look), 0.0f, 1e-5f);
    EXPECT_NEAR(VectorLength(&camera->Orientation.up), 1.0f, 1e-5f);
    // With a target it keeps looking at it.
    SetCameraFree(camera, &car, 0);
    camera->Position = {0, -200, -500};
    UpdateCamera(camera);
    Vector to = SubtractVectors(car.Body.Position, camera->Position);
    NormaliseVector(&to);
    EXPECT_GT(DotProduct(to, camera->Orientation.look), 0.9999f);
}

TEST_F(CameraModeTest, TheStartLineFlightIsHalfWayAtOneAndAHalfSecondsAndHandsOverAtThree)
{
    PlaceCar({0, -40, 0}, 0.0f);
    SetCameraStartLine(camera, &car, 0);
    EXPECT_EQ(StartLineCameraDone, 0);
    EXPECT_EQ(camera->Mode, CAMERA_MODE_START_LINE);
    Vector start = camera->CurrentOffset, end = camera->DesiredOffset;
    Vector way = SubtractVectors(start, end);
    EXPECT_NEAR(VectorLength(&way), 3300.0f, 0.01f);
    FrameTime = 0.5f;
    Run(3);
    ExpectNear(camera->Position, ScaleVector(AddVectors(start, end), 0.5f), 0.01f, "half-way");
    EXPECT_EQ(StartLineCameraDone, 0);
    Run(3);
    EXPECT_EQ(camera->Mode, CAMERA_MODE_FOLLOW);
    EXPECT_EQ(camera->SubMode, 0);
    EXPECT_EQ(StartLineCameraDone, 1);
    // The follow camera begins where the flight ended.
    ExpectNear(camera->Position, end, 0.01f, "hand-over place");
}

TEST_F(CameraModeTest, TheReplayRollChoosesTheModeByItsThresholds)
{
    const struct
    {
        int roll, mode, subMode;
    } cases[] = {{0, CAMERA_MODE_FOLLOW, 0},  {9, CAMERA_MODE_FOLLOW, 0},
                 {10, CAMERA_MODE_FOLLOW, 1}, {29, CAMERA_MODE_FOLLOW, 2},
                 {39, CAMERA_MODE_FOLLOW, 3}, {49, CAMERA_MODE_FOLLOW, 4},
                 {99, CAMERA_MODE_ATTACHED, 0}};
    for (const auto& c : cases)
    {
        SetReplayCameraMode(camera, &car, c.roll);
        EXPECT_EQ(camera->Mode, c.mode) << c.roll;
        EXPECT_EQ(camera->SubMode, c.subMode) << c.roll;
    }
    // Without camera nodes the rail choice falls back to the chase camera.
    SetReplayCameraMode(camera, &car, 50);
    EXPECT_EQ(camera->Mode, CAMERA_MODE_FOLLOW);
    EXPECT_EQ(camera->SubMode, 0);
}
