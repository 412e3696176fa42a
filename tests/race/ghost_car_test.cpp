// The time-trial ghost: the lap recorder's prediction, the lap flow that keeps the best lap, and
// the ghost car re-driving it. The driver's car is placed by hand along the builder's centreline
// (its physics is not used), as the race frame would see it after its steps.
#include "race_clock_fixture.h"

#include "ai/ai_zones.h"
#include "level/level_list.h"
#include "level/triggers.h"
#include "maths/quaternion.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "physics/object_control.h"
#include "race/ghost_car.h"
#include "race/ghost_file.h"
#include "support/builder_data.h"
#include "tools/databuild/level_design.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t FRAME_TICKS = 2604; // a sixtieth of a second
constexpr float ROAD_CLEARANCE = 40.0f;

std::string LevelFile(int level, const char* extension)
{
    std::string dir = LevelInfoTable[level].Directory;
    return "levels\\" + dir + "\\" + dir + "." + extension;
}

// A pose facing along a horizontal direction.
void SetPose(RigidBody* body, Vector position, Vector direction)
{
    body->Position = position;
    body->Rotation.right = {direction.z, 0.0f, -direction.x};
    body->Rotation.up = {0.0f, 1.0f, 0.0f};
    body->Rotation.look = direction;
    MatrixToQuaternion(&body->Rotation, &body->Orientation);
}

float Distance(Vector a, Vector b)
{
    Vector d = SubtractVectors(a, b);
    return std::sqrt(DotProduct(d, d));
}

// Where the driver was at a race time of its lap.
struct DrivenPose
{
    uint32_t time;
    Vector position;
    Quaternion orientation;
};
} // namespace

class GhostCarTest : public RaceClockTest
{
protected:
    Player* driver = nullptr;

    void SetUp() override
    {
        RaceClockTest::SetUp();
        saved.Keep(GhostOn);
        saved.Keep(GhostValid);
        saved.Keep(GhostChanged);
        saved.Keep(GhostPlayer);
        saved.Keep(GhostLapRecord);
        saved.Keep(GhostRecording);
        saved.Keep(GhostPlaybackIndex);
        GhostPlayer = nullptr;
        GhostOn = 1;
        GhostChanged = 0;
        CurrentGame.GameType = GAME_TYPE_TIME_TRIAL;
        CurrentGame.LocalGhost = 1;
        ClearGhost();
        driver = Create(PLAYER_TYPE_LOCAL);
        ASSERT_EQ(driver, &PlayerTable[0]);
        std::strcpy(driver->Name, "Driver");
        driver->Ai.BeforeLine = 0;
        StartGhostRecording(driver);
        RaceTime = 0;
    }
};

// A sample at most every 75 ms, and only where the last two kept samples, carried on in a
// straight line, miss the car by 1000 squared units or it has turned.
TEST_F(GhostCarTest, TheRecorderKeepsOnlyWhatTheMotionDoesNotPredict)
{
    struct Case
    {
        const char* name;
        std::function<void(float t, Vector* at, Vector* look)> motion;
        int beforeLine;
        int minKept, maxKept;
    };
    const Vector ahead = {0.0f, 0.0f, 1.0f};
    const Case cases[] = {
        {"standing still", [&](float, Vector* at, Vector* look) { *at = {100, -40, 200}, *look = ahead; },
         0, 2, 2},
        {"a straight line at constant speed",
         [&](float t, Vector* at, Vector* look) { *at = {100, -40, 200 + 3000 * t}, *look = ahead; }, 0,
         2, 2},
        {"a straight line that stops dead after a second",
         [&](float t, Vector* at, Vector* look)
         { *at = {100, -40, 200 + 3000 * std::fmin(t, 1.0f)}, *look = ahead; },
         0, 3, 6},
        // Half a turn a second: the orientation leaves the prediction while the place does not.
        {"turning on the spot",
         [&](float t, Vector* at, Vector* look)
         { *at = {100, -40, 200}, *look = {std::sin(3.14159f * t), 0, std::cos(3.14159f * t)}; },
         0, 3, 12},
        {"a circle of 800 units at 3000 units a second",
         [&](float t, Vector* at, Vector* look)
         {
             float a = 3000 * t / 800;
             *at = {800 * std::sin(a), -40, 800 * std::cos(a)}, *look = {std::cos(a), 0, -std::sin(a)};
         },
         0, 15, 27},
        {"before the line", [&](float t, Vector* at, Vector* look) { *at = {0, 0, 3000 * t}, *look = ahead; },
         1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartGhostRecording(driver);
        driver->Ai.BeforeLine = c.beforeLine;
        std::vector<uint32_t> kept;
        for (int frame = 0; frame <= 120; ++frame) // two seconds
        {
            RaceTime = static_cast<uint32_t>(frame * 50 / 3);
            Vector at, look;
            c.motion(RaceTime / 1000.0f, &at, &look);
            SetPose(&driver->CarBody->Body, at, look);
            int32_t before = GhostRecording.Header.SampleCount;
            RecordGhostSample(&driver->Car);
            if (GhostRecording.Header.SampleCount != before)
                kept.push_back(RaceTime);
        }
        EXPECT_GE(static_cast<int>(kept.size()), c.minKept);
        EXPECT_LE(static_cast<int>(kept.size()), c.maxKept);
        for (size_t k = 1; k < kept.size(); ++k)
            EXPECT_GE(kept[k] - kept[k - 1], 75u);
    }
}

// A lap that wanders keeps every sample until the recording holds 1000; the lap still counts.
TEST_F(GhostCarTest, AFullRecordingTakesNoMoreSamples)
{
    for (int frame = 0; frame < 2000; ++frame)
    {
        RaceTime = static_cast<uint32_t>(frame * 80);
        float side = (frame % 2) ? 200.0f : -200.0f;
        SetPose(&driver->CarBody->Body, {side, -40, 0}, {0, 0, 1});
        RecordGhostSample(&driver->Car);
    }
    EXPECT_EQ(GhostRecording.Header.SampleCount, GHOST_SAMPLE_COUNT);
    EXPECT_EQ(GhostRecording.Samples[GHOST_SAMPLE_COUNT - 1].Time, 999u * 80u);
    driver->Timing.LastLapTime = 160000;
    StoreGhostSample(driver);
    EXPECT_EQ(GhostRecording.Header.SampleCount, GHOST_SAMPLE_COUNT);
    EXPECT_EQ(GhostRecording.Header.LapTime, 160000);
    ASSERT_EQ(KeepGhostLap(), 1);
    EXPECT_EQ(GhostLapRecord.Header.SampleCount, GHOST_SAMPLE_COUNT);
}

// The ghost holds the lap's first sample until the driver crosses the line and its last once the
// lap has run out; between samples it moves at the speed they give, its front wheels steered
// and every wheel turning with the ground it covers.
TEST_F(GhostCarTest, TheGhostCarFollowsItsLapAndTurnsItsWheels)
{
    GhostLap& lap = GhostRecording;
    lap.Header.CarType = 0;
    std::strcpy(lap.Header.Name, "Ghosty");
    lap.Header.SampleCount = 3;
    lap.Header.LapTime = 2000;
    // x 100 quaternions of facing +z (identity) and of a quarter turn about y.
    lap.Samples[0] = {0, 2, 0, 0, -40, 0, 0, 0, 0, 100};
    lap.Samples[1] = {1000, 2, 0, 0, -40, 1000, 0, 0, 0, 100};
    lap.Samples[2] = {2000, -3, 0, 1000, -40, 1000, 0, 70, 0, 70};
    ASSERT_EQ(KeepGhostLap(), 1);
    EXPECT_EQ(GhostLapRecord.Samples[3].Time, 2000u);
    PlaceGhostCar();
    ASSERT_NE(GhostPlayer, nullptr);
    EXPECT_EQ(GhostPlayer->Type, PLAYER_TYPE_GHOST);
    EXPECT_STREQ(GhostPlayer->Name, "Ghosty");
    EXPECT_EQ(GhostPlayer->CarBody->CollisionKind, COLLISION_KIND_NONE);
    Car& ghost = GhostPlayer->Car;
    for (Wheel& w : ghost.Wheels)
        w.Radius = 20.0f;
    ghost.PartOffsets[CAR_OFFSET_WHEEL_POSITION] = {-50, 0, 60};
    RigidBody& body = GhostPlayer->CarBody->Body;
    FrameTime = 0.008f;

    struct Step
    {
        int beforeLine;
        uint32_t time;
        Vector at;
    };
    const Step steps[] = {
        {1, 900, {0, -40, 0}},     // the driver has not started its lap
        {0, 0, {0, -40, 0}},       //
        {0, 500, {0, -40, 500}},   //
        {0, 1500, {500, -40, 1000}}, //
        {0, 2600, {1000, -40, 1000}}, // past the lap's end
        {0, 300, {0, -40, 300}},   // a new lap: back to the start
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.time);
        driver->Ai.BeforeLine = s.beforeLine;
        RaceTime = s.time;
        GhostCarAi(GhostPlayer->CarBody);
        EXPECT_NEAR(Distance(body.Position, s.at), 0.0f, 0.01f);
    }

    // Moving 8 units in the 8 ms step along +z: 1000 units a second, so 50 turns a second.
    RaceTime = 500;
    GhostCarAi(GhostPlayer->CarBody);
    RaceTime = 508;
    float spin = ghost.Wheels[3].SpinAngle;
    GhostCarAi(GhostPlayer->CarBody);
    EXPECT_NEAR(body.Velocity.z, 1000.0f, 0.5f);
    EXPECT_NEAR(ghost.Wheels[3].SpinVelocity, 50.0f, 0.05f);
    EXPECT_NEAR(std::fmod(ghost.Wheels[3].SpinAngle - spin + TWO_PI, TWO_PI), 0.4f, 0.001f);
    EXPECT_NEAR(ghost.MeanPoweredWheelSpeed, 4 * 50.0f * 22.5f, 1.0f);
    EXPECT_NEAR(ghost.Wheels[0].SteerAngle, 0.4f, 1e-6f);
    EXPECT_NEAR(ghost.Wheels[1].SteerAngle, 0.4f, 1e-6f);
    EXPECT_EQ(ghost.Wheels[2].SteerAngle, 0.0f);
    EXPECT_NEAR(Distance(ghost.Wheels[0].Position, {-50, -40, 568}), 0.0f, 0.01f);

    // Half way into the turn the orientation is half way too.
    RaceTime = 1500;
    GhostCarAi(GhostPlayer->CarBody);
    EXPECT_NEAR(body.Orientation.y, std::sin(3.14159265f / 8), 0.01f);
    EXPECT_NEAR(DotProduct(body.Rotation.look, body.Rotation.look), 1.0f, 1e-4f);
}

// Keeping a lap needs the ghost on, a recording with samples and the driver's own ghost source.
TEST_F(GhostCarTest, ARecordingIsKeptOnlyFromTheDriversOwnGhostSource)
{
    struct Case
    {
        int ghostOn, samples, localGhost, kept;
    };
    const Case cases[] = {{1, 2, 1, 1}, {0, 2, 1, 0}, {1, 0, 1, 0}, {1, 2, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ghostOn << c.samples << c.localGhost);
        ClearGhost();
        GhostChanged = 0;
        GhostOn = c.ghostOn;
        CurrentGame.LocalGhost = c.localGhost;
        GhostRecording.Header.SampleCount = c.samples;
        GhostRecording.Header.LapTime = 12345;
        EXPECT_EQ(KeepGhostLap(), c.kept);
        EXPECT_EQ(GhostValid, c.kept);
        EXPECT_EQ(GhostChanged, c.kept);
        EXPECT_EQ(GhostLapTime(), c.kept ? 12345 : 600000);
    }
}

// Laps driven round a builder track in time trial: the first becomes the ghost lap, the ghost
// car re-drives it close to where the driver was at every moment, a slower lap leaves it and a
// faster one replaces it, with the best lap's split times.
class GhostLapTest : public GhostCarTest
{
protected:
    LevelGeometry geometry;
    float along = -300.0f;
    float stepMs = 0.0f;

    void SetUp() override
    {
        GhostCarTest::SetUp();
        saved.KeepDataRoot();
        saved.Keep(TriggerTable);
        saved.Keep(RaceFrameCounter);
        saved.Then([] { FreeTriggers(); });
        PlatformSetDataRoot(BuilderDataRoot().string().c_str());
        const int level = 0;
        ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &geometry), 1);
        ASSERT_EQ(LoadAiZones(LevelFile(level, "taz").c_str()), 1);
        ASSERT_EQ(LoadPositionNodes(LevelFile(level, "pan").c_str()), 1);
        ASSERT_EQ(LoadTriggers(LevelFile(level, "tri").c_str()), 1);
        driver->Ai.LapZoneId = 0;
        driver->Timing.BestTimesFlag = 1;
        ClearBestTimesTable(&BestTimesTable);
        LocalPlayer = driver;
        ResetRaceProgress(driver);
        StartGhostRecording(driver);
        Place();
        StartRaceClockNow();
    }

    void Place()
    {
        CentrelineSample s = SampleCentreline(geometry, along, 0);
        SetPose(&driver->CarBody->Body,
                {s.position.x, s.position.y - ROAD_CLEARANCE, s.position.z}, s.direction);
    }

    // The race frame's order: the steps (the ghost moves, the clock runs), the driver where the
    // steps took it, the timing, then the ghost sample.
    void Frame(float speed)
    {
        PlatformAdvanceVirtualClock(static_cast<uint64_t>(FRAME_TICKS) * 64);
        UpdateFrameTime();
        float frameTime = FrameTime;
        for (stepMs += frameTime * 1000.0f; stepMs >= 8.0f; stepMs -= 8.0f)
        {
            FrameTime = 0.008f;
            if (GhostPlayer)
                GhostCarAi(GhostPlayer->CarBody);
            RaceTime += 8;
        }
        FrameTime = frameTime;
        // Faster and slower by stretch of road, the same each lap.
        along += speed * (0.7f + 0.3f * std::sin(along / geometry.length * 6 * 3.14159f)) * FrameTime;
        Place();
        ++RaceFrameCounter;
        UpdateRaceTiming();
        ProcessTriggers();
        RecordGhostSample(&driver->Car);
    }

    // Drives until the driver's laps reach the count; the poses of the lap being driven.
    std::vector<DrivenPose> DriveLap(int laps, float speed)
    {
        std::vector<DrivenPose> poses;
        for (int frames = 0; driver->Timing.LapsCompleted < laps && frames < 20000; ++frames)
        {
            Frame(speed);
            if (!driver->Ai.BeforeLine && driver->Timing.LapsCompleted == laps - 1)
            {
                const RigidBody& b = driver->CarBody->Body;
                poses.push_back({RaceTime, b.Position, b.Orientation});
            }
        }
        return poses;
    }
};

TEST_F(GhostLapTest, TheBestLapIsKeptAndReDrivenByTheGhost)
{
    std::vector<DrivenPose> first = DriveLap(1, 3000.0f);
    ASSERT_EQ(driver->Timing.LapsCompleted, 1);
    ASSERT_EQ(GhostValid, 1);
    ASSERT_NE(GhostPlayer, nullptr);
    const int32_t firstLap = driver->Timing.LastLapTime;
    const GhostHeader& h = GhostLapRecord.Header;
    EXPECT_EQ(h.LapTime, firstLap);
    EXPECT_STREQ(h.Name, "Driver");
    EXPECT_GE(h.SampleCount, 20);
    // The prediction leaves far fewer samples than the 75 ms the recorder could take.
    EXPECT_LT(h.SampleCount, static_cast<int32_t>(first.size()) / 6);
    EXPECT_GT(GhostSplitTime(0), 0);
    EXPECT_EQ(GhostSplitTime(0), BestTimesTable.Splits[0]);

    // The lap replayed at every moment the driver was seen: between kept samples the ghost
    // cuts the curve by less than a quarter of a car's length.
    {
        const uint32_t keepTime = RaceTime;
        const int32_t keepIndex = GhostPlaybackIndex;
        const Vector keepAt = GhostPlayer->CarBody->Body.Position;
        GhostPlaybackIndex = 0;
        float worst = 0.0f, worstTurn = 1.0f;
        FrameTime = 0.008f;
        for (const DrivenPose& pose : first)
        {
            RaceTime = pose.time;
            GhostCarAi(GhostPlayer->CarBody);
            const RigidBody& g = GhostPlayer->CarBody->Body;
            worst = std::fmax(worst, Distance(g.Position, pose.position));
            const Quaternion& q = g.Orientation;
            worstTurn = std::fmin(worstTurn, std::fabs(q.x * pose.orientation.x + q.y * pose.orientation.y +
                                                       q.z * pose.orientation.z + q.w * pose.orientation.w));
        }
        EXPECT_LT(worst, 45.0f);
        EXPECT_GT(worstTurn, 0.99f);
        RaceTime = keepTime;
        GhostPlaybackIndex = keepIndex;
        GhostPlayer->CarBody->Body.Position = keepAt;
    }

    // The ghost starts its lap again with the driver's next one and is seen on the road with it.
    std::vector<DrivenPose> second = DriveLap(2, 2500.0f);
    ASSERT_EQ(driver->Timing.LapsCompleted, 2);
    EXPECT_GT(driver->Timing.LastLapTime, firstLap);
    EXPECT_EQ(GhostLapTime(), firstLap);
    EXPECT_EQ(GhostPlayer->Timing.CurrentLapTime, 0);

    DriveLap(3, 3500.0f);
    ASSERT_EQ(driver->Timing.LapsCompleted, 3);
    EXPECT_LT(driver->Timing.LastLapTime, firstLap);
    EXPECT_EQ(GhostLapTime(), driver->Timing.LastLapTime);
    EXPECT_EQ(GhostSplitTime(0), BestTimesTable.Splits[0]);
    EXPECT_EQ(GhostChanged, 1);
}

// With the downloaded ghost on show, the driver's laps never replace it.
TEST_F(GhostLapTest, ADownloadedGhostStaysWhateverTheDriverDoes)
{
    CurrentGame.LocalGhost = 0;
    GhostLap downloaded = {};
    downloaded.Header.SampleCount = 2;
    downloaded.Header.LapTime = 900000;
    downloaded.Samples[1].Time = 900000;
    GhostLapRecord = downloaded;
    GhostValid = 1;
    DriveLap(1, 3000.0f);
    ASSERT_EQ(driver->Timing.LapsCompleted, 1);
    EXPECT_EQ(GhostLapTime(), 900000);
    EXPECT_EQ(GhostChanged, 0);
}
