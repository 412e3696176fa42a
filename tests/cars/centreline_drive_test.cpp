// The built-in cars driven along the first level's centreline by a test driver that aims ahead
// on the road with the keys: a whole lap for every car, the same lap twice to the same bits, and
// the level's jump, after which the car must be back on its wheels and driving within half a
// second.
#include "centreline_track.h"
#include "drive_fixture.h"

#include "cars/skid_marks.h"
#include "physics/state_hash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr float LAP_SPEED = 1800.0f;
// The hovering car turns by a twist of its own handler, which follows the keys more slowly than
// steered wheels do: at full speed it cannot make the lane beside the island, and a little
// faster than this it swings over the kerbs where the road narrows to 420.
constexpr float HOVER_LAP_SPEED = 1000.0f;
constexpr int LAP_FRAMES = 60 * 90;

Matrix FacingAlong(const Vector& direction)
{
    Matrix m;
    m.look = direction;
    m.up = {0.0f, 1.0f, 0.0f};
    m.right = {direction.z, 0.0f, -direction.x};
    return m;
}

struct LapRun
{
    int lapped = 0;
    float seconds = 0.0f;
    float beyondEdge = 0.0f; // the furthest any part of the run went off the road
    float lowestUp = 1.0f;
    uint64_t hash = 0; // of every frame's bodies
};
} // namespace

class CentrelineDriveTest : public DriveTest
{
protected:
    LevelGeometry geometry;
    int32_t firstObjectId = 0;

    void SetUp() override
    {
        DriveTest::SetUp();
        LoadStartLevel();
        ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(0), &geometry), 1);
        saved.Then([] { ResetSkidMarks(); });
        firstObjectId = ObjectIdCounter;
    }

    // Everything a run starts from, as the first run found it.
    void Restart()
    {
        RemoveAllPlayers();
        InitPlayerTable();
        ObjectIdCounter = firstObjectId;
        SeedRandom(1);
        SeedVisualRandom(1);
        ResetContactPools();
        ResetSkidMarks();
        RaceTime = 0;
        FrameTime = STEP_TIME;
        PlatformSetVirtualClock(0);
        Script({});
    }

    // One frame of the centreline driver.
    static void DriveOn(const Player* p, CentrelineDriver* driver, float fastest)
    {
        driver->DriveOn(&Keys, p, fastest);
        Frame();
    }

    LapRun DriveLap(int32_t carType, int route)
    {
        LapRun run;
        Player* p = AddGridCar(carType, 0);
        if (!p)
        {
            return run;
        }
        CentrelineDriver driver;
        driver.Start(&geometry, 0, p->CarBody->Body.Position);
        driver.track.route = route;
        const CentrelineTrack& track = driver.track;
        for (int f = 0; f < LAP_FRAMES && !run.lapped; ++f)
        {
            DriveOn(p, &driver, carType == HOVER_CAR_TYPE ? HOVER_LAP_SPEED : LAP_SPEED);
            const RigidBody& b = p->CarBody->Body;
            run.beyondEdge = std::max(run.beyondEdge, track.BeyondEdge(b.Position));
            run.lowestUp = std::min(run.lowestUp, b.Rotation.up.y);
            run.hash = run.hash * 0x100000001b3ull ^ HashBodyStates();
            if (track.travelled >= geometry.length)
            {
                run.lapped = 1;
                run.seconds = (f + 1) / 60.0f;
            }
        }
        RemovePlayer(p);
        return run;
    }
};

// Where the road parts, every other car takes the short, humped road. The hovering car, slow to
// turn, keeps to the long road and swings out over its kerb onto the pavement as the roads part,
// short of the wall (kerb and pavement are 270 wide).
TEST_F(CentrelineDriveTest, EveryCarLapsTheFirstLevelOnTheRoad)
{
    ASSERT_GT(geometry.branchLength, 0.0f);
    printf("car | route | lap s | widest off the road | lowest up\n");
    for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
    {
        SCOPED_TRACE(CarInfoTable[type].Name);
        Restart();
        const int route = type == HOVER_CAR_TYPE ? 0 : type % 2;
        const LapRun run = DriveLap(type, route);
        printf("%s | %d | %.2f | %.0f | %.2f\n", CarInfoTable[type].Name, route, run.seconds,
               run.beyondEdge, run.lowestUp);
        EXPECT_TRUE(run.lapped);
        EXPECT_LT(run.beyondEdge, type == HOVER_CAR_TYPE ? 150.0f : 40.0f) << "left the road";
        EXPECT_GT(run.lowestUp, 0.5f) << "turned over";
    }
}

TEST_F(CentrelineDriveTest, TheSameLapTwiceGivesTheSameBodiesEveryFrame)
{
    for (int32_t type : {5, 20})
    {
        SCOPED_TRACE(CarInfoTable[type].Name);
        Restart();
        const LapRun first = DriveLap(type, 1);
        Restart();
        const LapRun second = DriveLap(type, 1);
        ASSERT_TRUE(first.lapped);
        EXPECT_EQ(first.seconds, second.seconds);
        EXPECT_EQ(first.hash, second.hash);
    }
}

// Taken at 2000 units a second, the table-top jump throws every car into the air; once it
// touches down for the last time it is back on four wheels, upright and driving on within half a
// second, and stays down.
TEST_F(CentrelineDriveTest, EveryCarLandsTheJumpAndDrivesOnWithinHalfASecond)
{
    constexpr float JUMP_SPEED = 2000.0f;
    const LevelDesign* design = GetLevelDesign(0);
    const LevelFeature* jump = nullptr;
    for (int i = 0; i < design->featureCount; ++i)
    {
        jump = design->features[i].kind == FEATURE_JUMP ? &design->features[i] : jump;
    }
    ASSERT_NE(jump, nullptr);
    printf("car | in the air s | back on four wheels s\n");
    for (int32_t type = 0; type < BUILT_IN_CAR_TYPE_COUNT; ++type)
    {
        SCOPED_TRACE(CarInfoTable[type].Name);
        Restart();
        const CentrelineSample c = SampleCentreline(geometry, jump->start - 900.0f, 0);
        const Vector at = {c.position.x, c.position.y - WheelReach(type) - 1.0f, c.position.z};
        Player* p = AddCar(PLAYER_TYPE_LOCAL, type, at, FacingAlong(c.direction));
        ASSERT_NE(p, nullptr);
        p->CarBody->Body.Velocity = ScaleVector(c.direction, JUMP_SPEED);
        CentrelineDriver driver;
        driver.Start(&geometry, 0, at);
        const CentrelineTrack& track = driver.track;
        // Frame by frame: wheels on the floor, and whether the car is upright and going.
        std::vector<int> wheels;
        std::vector<bool> driving;
        const float beyond = jump->start + jump->length + 2500.0f;
        while (track.Distance() < beyond && wheels.size() < 600)
        {
            DriveOn(p, &driver, JUMP_SPEED);
            const RigidBody& b = p->CarBody->Body;
            const bool touching = p->Car.WheelContactCount > 0 || b.ContactCount > 0;
            wheels.push_back(touching ? WheelsOnFloor(p) : -1);
            driving.push_back(b.Rotation.up.y > 0.95f && ForwardSpeed(p) > 0.5f * JUMP_SPEED);
        }
        EXPECT_GE(track.Distance(), beyond) << "went no further";
        // The touchdown after the last moment in the air, and the first frame from which the
        // car keeps all four wheels down, upright and going, for a quarter of a second.
        constexpr int STAYS_DOWN = 15;
        int touchdown = -1, flight = 0, longest = 0;
        for (size_t f = 0; f < wheels.size(); ++f)
        {
            flight = wheels[f] < 0 ? flight + 1 : 0;
            longest = std::max(longest, flight);
            touchdown = flight > 0 ? static_cast<int>(f) + 1 : touchdown;
        }
        int settled = -1, down = 0;
        for (int f = std::max(touchdown, 0); touchdown >= 0 && f < static_cast<int>(wheels.size());
             ++f)
        {
            down = wheels[f] == 4 && driving[f] ? down + 1 : 0;
            if (down == STAYS_DOWN)
            {
                settled = f + 1 - STAYS_DOWN;
                break;
            }
        }
        printf("%s | %.2f | %.2f\n", CarInfoTable[type].Name, longest / 60.0f,
               settled < 0 ? -1.0f : (settled - touchdown) / 60.0f);
        ASSERT_GE(touchdown, 0) << "never left the ground";
        ASSERT_GE(settled, 0) << "never drove on";
        EXPECT_LE(settled - touchdown, 30);
        RemovePlayer(p);
    }
}
