// The computer driver: its clock, the state machine, steering and speed control, the snapping of
// its controls, race order and catch-up.
#include "ai/ai_control.h"
#include "ai/ai_driver.h"
#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "ai/race_positions.h"
#include "cars/car_info.h"
#include "level/level_load.h"
#include "objects/objects.h"
#include "physics/contacts.h"
#include "race/ghost_car.h"
#include "race/ghost_file.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/start_data.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "support/saved_globals.h"
#include "tools/databuild/racing_line_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Time is fed in 8 ms steps, and a step is due when a slot start, a multiple of 33 ms, falls
// inside it. Step 5 covers 32 to 40 ms and so holds the slot at 33.
TEST(AiClock, TheDriverRunsInTheStepEachThirtyThreeMillisecondSlotBegins)
{
    SavedGlobals saved;
    saved.Keep(AiClock);
    ResetAiClock();
    std::vector<int> due;
    for (int step = 1; step <= 34; ++step)
    {
        TickAiClock(8);
        if (AiClock.Due)
        {
            due.push_back(step);
        }
    }
    // The gap from 29 to 34 is five steps rather than four: the slot at 264 ms falls exactly on
    // the end of step 33, and a boundary belongs to the step that begins there, so step 34 gets
    // it.
    EXPECT_EQ(due, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 34}));
    // A late step leaves the slots it skipped due in the steps that follow.
    ResetAiClock();
    // 60 ms hold the slot starts at 0 and 33. One is served at once, the other in the next step
    // although that adds no time, and then nothing is due until 66 ms.
    TickAiClock(60);
    EXPECT_EQ(AiClock.Due, 1);
    TickAiClock(0);
    EXPECT_EQ(AiClock.Due, 1);
    TickAiClock(0);
    EXPECT_EQ(AiClock.Due, 0);
}

// Controls are rounded to a multiple of 8 with halves going away from zero: 3 gives 0, 4 gives 8,
// and -12 gives -16. From 124 up the nearest multiple would be 128, which an int8_t cannot hold,
// so the result stops at 127; the negative side stops at -127 to match.
TEST(QuantizeControls, ValuesSnapToTheNearestEighthWithinFullScale)
{
    struct Case
    {
        int32_t in;
        int8_t out;
    };
    const Case cases[] = {{0, 0},     {3, 0},     {4, 8},     {5, 8},       {11, 8},
                          {12, 16},   {123, 120}, {124, 127}, {126, 127}, {127, 127},   {-3, 0},
                          {-4, -8},   {-12, -16}, {-124, -127}, {-127, -127}, {63, 64}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(QuantizeControl(c.in), c.out) << c.in;
    }
    // The whole record goes through the same rounding, on steering and throttle alike.
    PlayerControls controls{};
    controls.Steering = 5;
    controls.Throttle = -124;
    QuantizeControls(&controls);
    EXPECT_EQ(controls.Steering, 8);
    EXPECT_EQ(controls.Throttle, -127);
}

TEST(AiDifficulty, RowsHoldTheirDistancesPeriodsAndSpeedsInUnitsASecond)
{
    // The expected speeds are written in miles an hour and the tables hold units a second, so they
    // are multiplied by MPH before comparing: 1.5 becomes 134.168. The remaining columns are
    // compared as they stand.
    struct Row
    {
        float boost, hold, placeStep;
        int32_t keepBoost, keepHold;
        float boostMph[4], holdMph[3];
        float period, stuck, upsideDown;
    };
    const Row rows[AI_DIFFICULTY_ROWS] = {
        {2000, 600, 600, 0, 1, {1, 1.5f, 2, 3}, {-2, -3, -4}, 5, 200, 3},
        {2000, 1400, 1000, 0, 1, {1, 1.5f, 2, 3}, {-1, -2, -3}, 4, 100, 2},
        {1400, 2000, 1000, 1, 0, {1, 2, 3, 4}, {0, -1, -2}, 2.5f, 50, 2},
        {1000, 2600, 1000, 1, 0, {1, 2, 3, 4}, {0, 0, -1}, 1, 20, 1},
    };
    constexpr float MPH = 89.445435f;
    for (int i = 0; i < AI_DIFFICULTY_ROWS; ++i)
    {
        SCOPED_TRACE(i);
        const Row& want = rows[i];
        const AiDifficulty& r = AiDifficultyTable[i];
        EXPECT_EQ(r.BoostDistance, want.boost);
        EXPECT_EQ(r.HoldBackDistance, want.hold);
        EXPECT_EQ(r.PlaceStep, want.placeStep);
        EXPECT_EQ(r.KeepBoost, want.keepBoost);
        EXPECT_EQ(r.KeepHold, want.keepHold);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(r.BoostTable[k], want.boostMph[k] * MPH) << k;
        }
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_FLOAT_EQ(r.HoldBackTable[k], want.holdMph[k] * MPH) << k;
        }
        EXPECT_EQ(r.StuckCheckPeriod, want.period);
        EXPECT_EQ(r.StuckDistance, want.stuck);
        // The squared distance is stored beside the plain one, so changing StuckDistance in a row
        // means changing both.
        EXPECT_EQ(r.StuckDistanceSquared, want.stuck * want.stuck);
        EXPECT_EQ(r.UpsideDownTime, want.upsideDown);
    }
    EXPECT_FLOAT_EQ(AiDifficultyTable[0].BoostTable[1], 134.16815f);

    SavedGlobals saved;
    saved.Keep(CurrentAiDifficulty);
    SelectAiDifficulty(2);
    EXPECT_EQ(CurrentAiDifficulty, &AiDifficultyTable[2]);
    // Rows run from 0 to 3. An index on either side of that range is ignored and leaves the row
    // chosen before, so the pointer still names row 2 after both calls.
    SelectAiDifficulty(4);
    SelectAiDifficulty(-1);
    EXPECT_EQ(CurrentAiDifficulty, &AiDifficultyTable[2]);
}

// Builds a node lying across the road at z, with edge A at x -100 and edge B at x 100. Both lines
// run at half way, which puts them at x 0. The links start at -1, no neighbour, and callers that
// build a road fill them in.
NodeFileRecord Across(float z, uint8_t type = 0)
{
    NodeFileRecord n{};
    n.type = type;
    n.racingLine = 0.5f;
    n.alternativeLine = 0.5f;
    n.edgeA = {-100.0f, 0.0f, z};
    n.edgeB = {100.0f, 0.0f, z};
    n.previous[0] = n.previous[1] = n.next[0] = n.next[1] = -1;
    return n;
}

// A straight road 200 wide along +z: nodes every 100 and zones every 300.
class DriverTest : public ::testing::Test
{
protected:
    // The driver code works on globals, so each one that the tests overwrite is handed to saved
    // before it is touched. A test that writes a further global has to keep it first, as the
    // put-back test does with the ghost's.
    void SetUp() override
    {
        saved.Keep(LogFileName);
        saved.Keep(AiClock);
        saved.Keep(FrameTime);
        saved.Keep(CurrentAiDifficulty);
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(ActivePlayerList);
        saved.Keep(PlayerTable);
        saved.Keep(StartData);
        saved.Keep(RaceLeader);
        saved.Keep(RacePositions);
        saved.Keep(CurrentGame);
        saved.Keep(CountdownTime);
        saved.Then(
            []
            {
                FreeAiNodes();
                FreeAiZones();
            });
        LogFileName = nullptr;
        // Player and GameObject are plain members without initial values, so both are cleared
        // before each test. This has to come before the pointers to the body are set, or it would
        // wipe them.
        memset(&player, 0, sizeof(player));
        memset(&body, 0, sizeof(body));
        player.CarBody = &body;
        player.Car.Body = &body;
        player.Type = PLAYER_TYPE_COMPUTER;
        player.HeldWeapon = -1;
        player.Car.MaxSteerAngle = 30.0f;
        ActivePlayerList = &player;
        std::vector<NodeFileRecord> nodes;
        for (int i = 0; i < 30; ++i)
        {
            // Node i lies at z = 100 x i, so a car at z 550 is in the stretch of node 5, which
            // runs from 500 to 600. The tests turn positions into expected nodes this way. The
            // road is open: the first node has no previous and the last, at z 2900, has no next.
            nodes.push_back(Across(100.0f * i));
            nodes[i].previous[0] = i - 1;
            nodes[i].next[0] = i + 1 < 30 ? i + 1 : -1;
        }
        std::vector<uint8_t> n = EncodeNodeFile(nodes, 0);
        // The road goes through the file encoder and the real loader, so the driver reads a table
        // built as for a level. ASSERT stops the set-up here, since nothing after it makes sense
        // without nodes.
        ASSERT_EQ(LoadAiNodesFromMemory(n.data(), n.size(), "test.fan"), 1);
        std::vector<ZoneFileBox> zones;
        for (int i = 0; i < 10; ++i)
        {
            // The sizes count from the centre: box i reaches 150 either way from 300 x i + 150, so
            // box 1 spans z 300 to 600. At 150 to each side the boxes are wider than the road,
            // which keeps a car at its edge inside a zone.
            zones.push_back({i, {0, 0, 300.0f * i + 150.0f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                             {150, 100, 150}});
        }
        std::vector<uint8_t> z = EncodeZoneFile(zones);
        ASSERT_EQ(LoadAiZonesFromMemory(z.data(), z.size(), "test.taz"), 1);
        // Nodes can be matched to zones only when both tables are loaded, so this follows the two
        // loads.
        AssignAiNodesToZones();
        Ready();
    }

    // A driver racing with all four wheels on the floor, no contacts elsewhere.
    void Ready()
    {
        // Tests call this again for each case of a table, so a case does not inherit the state,
        // contacts or wheel flags of the one before. Position, controls, Speed and angular
        // velocity are not reset here; a case that depends on them sets them itself.
        AiDriver& ai = player.Ai;
        ai.CurrentZoneId = -1;
        ai.State = ai.PreviousState = AI_STATE_RACE;
        ai.DeadBand = AI_DEAD_BAND;
        ai.DeadBandCap = AI_DEAD_BAND_CAP;
        ai.EdgeOffset = AI_EDGE_OFFSET;
        ai.GrowRate = AI_DEAD_BAND_GROW;
        ai.ShrinkRate = AI_DEAD_BAND_SHRINK;
        ai.PreviousAlternativeLine = 0;
        ai.SavedSteering = 0;
        ai.SavedThrottle = 0;
        for (Wheel& w : player.Car.Wheels)
        {
            // Assigned rather than or-ed in, which also drops a side or wall contact that an
            // earlier case raised.
            w.Flags = WHEEL_PRESENT | WHEEL_CONTACT_FLOOR;
        }
        player.Car.WheelContactCount = 4;
        body.Body.Velocity = {0.0f, 0.0f, 0.0f};
        body.Body.Contacts = nullptr;
        body.Body.ContactCount = 0;
        Face(0.0f, 0.0f, 1.0f);
    }

    void Face(float x, float y, float z)
    {
        // The right axis is look turned a quarter turn about y: facing +z gives right = +x. The
        // axes are square to each other only for a level heading, so callers pass y as 0.
        // Ai.Forward is set along with the matrix because the driver keeps its own copy of the
        // heading.
        Vector look = {x, y, z};
        NormaliseVector(&look);
        body.Body.Rotation = {{look.z, 0.0f, -look.x}, {0.0f, 1.0f, 0.0f}, look};
        player.Ai.Forward = {look.x, 0.0f, look.z};
    }

    void Place(float x, float z)
    {
        body.Body.Position = {x, 0.0f, z};
    }

    SavedGlobals saved;
    Player player;
    GameObject body;
};

// The first tick after a reset is due and runs the driver, which gives full throttle, -127. The
// second is not due, so the saved controls are copied instead. They are overwritten here with
// values the driver would not have chosen, to show where the result comes from.
TEST_F(DriverTest, BetweenTicksTheLastTicksControlsAreRepeated)
{
    Place(0, 500);
    ResetAiClock();
    TickAiClock(8);
    UpdateComputerControls(&player);
    EXPECT_EQ(player.Controls.Throttle, -127);
    player.Ai.SavedSteering = 40;
    player.Ai.SavedThrottle = -64;
    player.Ai.SavedFlags = CONTROL_FIRE;
    // The saved flags are added to the ones already raised: the horn stays on beside the repeated
    // fire flag.
    player.Controls.Flags = CONTROL_HORN;
    TickAiClock(8);
    UpdateComputerControls(&player);
    EXPECT_EQ(player.Controls.Steering, 40);
    EXPECT_EQ(player.Controls.Throttle, -64);
    EXPECT_EQ(player.Controls.Flags, CONTROL_FIRE | CONTROL_HORN);
}

// LineBlend moves towards its target by 0.1 a second. Over one tick that is 0.1 x AI_TICK_SECONDS,
// whereas the frame time of 0.5 would have moved it by 0.05. FrameTime has to come out unchanged,
// since the rest of the frame still uses it.
TEST_F(DriverTest, TheTickUsesItsOwnStepTimeNotTheFrameTime)
{
    Place(0, 500);
    FrameTime = 0.5f;
    player.Ai.LineBlend = 0.0f;
    player.Ai.LineBlendTarget = 1.0f;
    ResetAiClock();
    TickAiClock(8);
    UpdateComputerControls(&player);
    EXPECT_FLOAT_EQ(player.Ai.LineBlend, 0.1f * AI_TICK_SECONDS);
    EXPECT_EQ(FrameTime, 0.5f);
}

// Positive steering turns right. At x -75 the line at x 0 lies to the right of a car facing +z, so
// the sign expected is 1. At 30 either side the car is within the dead band and holds straight.
TEST_F(DriverTest, OnTheLineItDrivesStraightAndOffItSteersBackOnceOutsideTheDeadBand)
{
    struct Case
    {
        float x;
        int sign; // of the steering
    };
    // Inside the dead band a heading within the band counts as straight.
    const Case cases[] = {{0, 0}, {-30, 0}, {30, 0}, {-75, 1}, {75, -1}};
    for (const Case& c : cases)
    {
        Ready();
        Place(c.x, 500);
        RunAiDriver(&player, AI_TICK_SECONDS);
        int s = player.Controls.Steering;
        // Only the sign is compared, so tuning how hard the driver steers does not break the test.
        EXPECT_EQ((s > 0) - (s < 0), c.sign) << c.x;
        EXPECT_EQ(player.Controls.Throttle, -127) << c.x;
        EXPECT_EQ(player.Ai.State, AI_STATE_RACE) << c.x;
        // The car at z 500 is at node 5 and aims at node 11, 600 further on, whichever side of the
        // line it is on.
        EXPECT_EQ(player.Ai.LookAheadNode, &AiNodeTable.Nodes[11]) << c.x;
    }
}

TEST_F(DriverTest, WithoutNodesTheLookAheadIsStraight)
{
    FreeAiNodes();
    Ready();
    Place(-80, 500);
    Vector toTarget{}, across{};
    // The error starts at 5 so that the 0 expected below must have been written by the call. The
    // result of 1 means fully aligned, so a car without nodes keeps straight on instead of
    // starting a correction.
    float error = 5.0f;
    EXPECT_EQ(ComputeAiSteering(&player, AI_TICK_SECONDS, &toTarget, &across, &error), 1.0f);
    EXPECT_EQ(error, 0.0f);
    EXPECT_EQ(player.Ai.LookAheadNode, nullptr);
}

// Wheels 0 and 2 are on the left, 1 and 3 on the right. With a side touching a wall the car stays
// in this state and steers away from the wall, at half lock when it faces on and at full lock when
// it faces back. With no side touching, its heading decides: facing on it races, facing back it
// goes to a correction.
TEST_F(DriverTest, ACarFacingBackwardsOrOnItsSideBacksOutAndTurns)
{
    struct Case
    {
        const char* name;
        int sideWheels[2]; // -1 none
        bool backwards;
        float sideA, sideB;
        int32_t state;
        int8_t steering;
    };
    const Case cases[] = {
        {"left side on a wall, facing on", {0, 2}, false, 0, 0, AI_STATE_REVERSE_CORRECT, 64},
        {"left side on a wall, facing back", {0, 2}, true, 0, 0, AI_STATE_REVERSE_CORRECT, 127},
        {"right side on a wall, facing on", {1, 3}, false, 0, 0, AI_STATE_REVERSE_CORRECT, -64},
        {"right side on a wall, facing back", {1, 3}, true, 0, 0, AI_STATE_REVERSE_CORRECT, -127},
        {"aligned and facing on", {-1, -1}, false, 0, 0, AI_STATE_RACE, 0},
        {"facing back nearer edge A", {-1, -1}, true, 20, 180, AI_STATE_CORRECT_FL, -127},
        {"facing back nearer edge B", {-1, -1}, true, 180, 20, AI_STATE_CORRECT_FR, 127},
    };
    for (const Case& c : cases)
    {
        Ready();
        Place(0, 500);
        Face(0, 0, c.backwards ? -1.0f : 1.0f);
        player.Ai.State = AI_STATE_REVERSE_CORRECT;
        // A car facing -z has edge A, at x -100, on its right. Nearer to A it therefore turns
        // left, -127, in CORRECT_FL; nearer to B it turns right in CORRECT_FR.
        player.Ai.SideDistanceA = c.sideA;
        player.Ai.SideDistanceB = c.sideB;
        player.Controls.Steering = 0;
        for (int w : c.sideWheels)
        {
            if (w >= 0)
            {
                player.Car.Wheels[w].Flags |= WHEEL_CONTACT_SIDE;
            }
        }
        RunAiDriver(&player, AI_TICK_SECONDS);
        EXPECT_EQ(player.Ai.State, c.state) << c.name;
        // Race steering depends on the line and is covered elsewhere. In the tick that enters a
        // correction the throttle is still full, -127; once the correction is running it is -64,
        // as the next test expects.
        if (c.state != AI_STATE_RACE)
        {
            EXPECT_EQ(player.Controls.Steering, c.steering) << c.name;
            EXPECT_EQ(player.Controls.Throttle, -127) << c.name;
        }
    }
}

// Each partner reverses both steering and throttle, FL at -127 and -64 becoming RR at 127 and 64.
// Backing up on the opposite lock goes on turning the car the same way, so the swap works like a
// three-point turn.
TEST_F(DriverTest, AStoppedCorrectionSwapsToItsPartnerAfterThreeSecondsOrAtOnceOnAWall)
{
    struct Case
    {
        int32_t state;
        int32_t partner;
        int wallWheel;
        int8_t steering, throttle;
    };
    const Case cases[] = {
        {AI_STATE_CORRECT_FL, AI_STATE_CORRECT_RR, 0, -127, -64},
        {AI_STATE_CORRECT_FR, AI_STATE_CORRECT_RL, 1, 127, -64},
        {AI_STATE_CORRECT_RL, AI_STATE_CORRECT_FR, 2, -127, 64},
        {AI_STATE_CORRECT_RR, AI_STATE_CORRECT_FL, 3, 127, 64},
    };
    for (const Case& c : cases)
    {
        Ready();
        Place(0, 500);
        Face(0, 0, -1); // the target is behind: not aligned
        player.Ai.State = c.state;
        int ticks = 0;
        // The limit of 200 ticks ends the loop if the state never changes; the partner check below
        // then fails instead of the test hanging.
        while (player.Ai.State == c.state && ticks < 200)
        {
            RunAiDriver(&player, AI_TICK_SECONDS);
            // The controls are checked only while the state holds, since the tick that swaps may
            // already belong to the partner.
            if (player.Ai.State == c.state)
            {
                EXPECT_EQ(player.Controls.Steering, c.steering) << c.state;
                EXPECT_EQ(player.Controls.Throttle, c.throttle) << c.state;
            }
            ++ticks;
        }
        EXPECT_EQ(player.Ai.State, c.partner) << c.state;
        // Two ticks of slack cover the tick that enters the state and the one in which the time
        // runs out.
        EXPECT_NEAR(ticks * AI_TICK_SECONDS, 3.0f, 2.0f * AI_TICK_SECONDS) << c.state;

        Ready();
        Place(0, 500);
        Face(0, 0, -1);
        player.Ai.State = c.state;
        // The wheel is the corner the correction drives towards: front left for FL, rear right for
        // RR. Contact there means that pushing on is useless, so the three seconds are not waited
        // out.
        player.Car.Wheels[c.wallWheel].Flags |= WHEEL_CONTACT_WALL;
        RunAiDriver(&player, AI_TICK_SECONDS); // enters the state
        RunAiDriver(&player, AI_TICK_SECONDS);
        EXPECT_EQ(player.Ai.State, c.partner) << c.state;
    }
}

// The body's one contact: pushed by the partner along the normal, which is given in the car's
// own frame (x to its right, z ahead).
void Touch(Player* player, BodyContact* contact, RigidBody* other, float right, float ahead)
{
    // The body keeps a pointer to the caller's contact, which must therefore outlive the driver
    // calls that read it. Ready clears the pointer before the next case uses the body.
    RigidBody& body = player->CarBody->Body;
    const Matrix& r = body.Rotation;
    *contact = BodyContact{};
    contact->InUse = 1;
    contact->Body = &body;
    contact->Other = other;
    // The push is turned from the car's frame into the world's by the current rotation, so Face
    // has to come before this. For a car facing -z, ahead = -1 gives a normal of +z, towards its
    // tail.
    contact->ContactPlane = {r.right.x * right + r.look.x * ahead, 0.0f,
                             r.right.z * right + r.look.z * ahead, 0.0f};
    body.Contacts = contact;
    body.ContactCount = 1;
}

// Stopped against the end of an island or a prop while it faces on, the car is sent to back out;
// handed straight back to the race it would push on into what holds it, so it backs off first.
TEST_F(DriverTest, ACarStoppedWithItsNoseAgainstSomethingBacksOffBeforeRacingOn)
{
    // A body other than WorldBody counts as another car. It can drive away by itself, so contact
    // with it does not send the car backing.
    RigidBody otherCar{};
    struct Case
    {
        const char* name;
        RigidBody* other; // none: no body contact
        float right, ahead; // the contact's push in the car's frame
        int wallWheel;      // -1 none
        float speed;
        bool backs;
    };
    // Backing off takes a stopped car and something in front of it: a push from the world with a
    // part towards the tail, as in the slanted case with -0.8, or a front wheel on a wall. A push
    // straight from the side, a rear wheel and a car still moving at 400 each leave it to race on.
    const Case cases[] = {
        {"the world pushing straight back", &WorldBody, 0.0f, -1.0f, -1, 0.0f, true},
        {"the world pushing back at an angle", &WorldBody, 0.6f, -0.8f, -1, 0.0f, true},
        {"a wall beside the car", &WorldBody, -1.0f, 0.0f, -1, 0.0f, false},
        {"another car ahead", &otherCar, 0.0f, -1.0f, -1, 0.0f, false},
        {"a front wheel against a wall", nullptr, 0.0f, 0.0f, 1, 0.0f, true},
        {"only a rear wheel against a wall", nullptr, 0.0f, 0.0f, 2, 0.0f, false},
        {"nothing holds it", nullptr, 0.0f, 0.0f, -1, 0.0f, false},
        {"pushed back but still moving", &WorldBody, 0.0f, -1.0f, -1, 400.0f, false},
    };
    for (const Case& c : cases)
    {
        Ready();
        Place(0, 500);
        player.Ai.State = AI_STATE_REVERSE_CORRECT;
        body.Body.Velocity = {0.0f, 0.0f, c.speed};
        BodyContact contact;
        if (c.other)
        {
            Touch(&player, &contact, c.other, c.right, c.ahead);
        }
        if (c.wallWheel >= 0)
        {
            player.Car.Wheels[c.wallWheel].Flags |= WHEEL_CONTACT_WALL;
        }
        RunAiDriver(&player, AI_TICK_SECONDS);
        if (!c.backs)
        {
            EXPECT_EQ(player.Ai.State, AI_STATE_RACE) << c.name;
            continue;
        }
        // Backing straight out goes on once the nose is free, for a bounded time.
        body.Body.Contacts = nullptr;
        body.Body.ContactCount = 0;
        // The car is now free and rolling backwards, so only the time left keeps it in this state.
        // Wheel 1 takes the flags of wheel 0, which no case here puts on a wall, and so loses its
        // own contact.
        body.Body.Velocity = {0.0f, 0.0f, -300.0f};
        player.Car.Wheels[1].Flags = player.Car.Wheels[0].Flags;
        int ticks = 0;
        // The checks look at the controls of the previous tick, beginning with the one that
        // decided to back off. That first tick is not counted, which the two ticks of slack allow
        // for. Throttle 127 is full reverse, and steering 0 keeps the car backing in a straight
        // line.
        while (player.Ai.State == AI_STATE_REVERSE_CORRECT && ticks < 100)
        {
            EXPECT_EQ(player.Controls.Steering, 0) << c.name;
            EXPECT_EQ(player.Controls.Throttle, 127) << c.name;
            RunAiDriver(&player, AI_TICK_SECONDS);
            ++ticks;
        }
        EXPECT_EQ(player.Ai.State, AI_STATE_RACE) << c.name;
        EXPECT_NEAR(ticks * AI_TICK_SECONDS, 0.4f, 2.0f * AI_TICK_SECONDS) << c.name;
    }
}

// Pushing forwards at full lock against something the wheels do not feel, a correction would
// wait out its whole allowance; a correction backing out keeps it.
TEST_F(DriverTest, AForwardCorrectionHeldAtTheNoseSwapsToItsPartnerAfterASecond)
{
    // FL and FR drive forwards into the contact and give up after one second. RL and RR drive away
    // from it, so they keep the full three seconds.
    struct Case
    {
        int32_t state;
        int32_t partner;
        float seconds;
    };
    const Case cases[] = {
        {AI_STATE_CORRECT_FL, AI_STATE_CORRECT_RR, 1.0f},
        {AI_STATE_CORRECT_FR, AI_STATE_CORRECT_RL, 1.0f},
        {AI_STATE_CORRECT_RL, AI_STATE_CORRECT_FR, 3.0f},
        {AI_STATE_CORRECT_RR, AI_STATE_CORRECT_FL, 3.0f},
    };
    for (const Case& c : cases)
    {
        Ready();
        Place(0, 500);
        Face(0, 0, -1);
        player.Ai.State = c.state;
        BodyContact contact;
        // Touch comes after Face because the normal is built from the car's rotation; set earlier,
        // it would push from behind.
        Touch(&player, &contact, &WorldBody, 0.0f, -1.0f);
        int ticks = 0;
        while (player.Ai.State == c.state && ticks < 200)
        {
            RunAiDriver(&player, AI_TICK_SECONDS);
            ++ticks;
        }
        EXPECT_EQ(player.Ai.State, c.partner) << c.state;
        EXPECT_NEAR(ticks * AI_TICK_SECONDS, c.seconds, 2.0f * AI_TICK_SECONDS) << c.state;
    }
}

// Off to the side of the line and crossing back to it, the target lies ahead of a car that
// still faces a little back along the road: it keeps turning until it faces on, or the race
// state would send it straight back to the reverse correction.
TEST_F(DriverTest, ACorrectionHandsBackToTheRaceOnlyOnceTheCarFacesOnAlongTheRoad)
{
    struct Case
    {
        const char* name;
        float alongRoad; // of the heading, which points across the road towards the line
        int32_t state;
    };
    // Both headings point across the road towards the line and differ by about three degrees
    // either side of square to it. That is enough to change the result, as the sign of the part
    // along the road decides.
    const Case cases[] = {
        {"a little back along the road", -0.05f, AI_STATE_CORRECT_FR},
        {"a little on along the road", 0.05f, AI_STATE_RACE},
    };
    for (const Case& c : cases)
    {
        Ready();
        Place(-90, 500);
        Face(1, 0, c.alongRoad);
        player.Ai.State = AI_STATE_CORRECT_FR;
        RunAiDriver(&player, AI_TICK_SECONDS);
        // The target counts as ahead in both cases, so alignment alone would hand both back to the
        // race. Checking it here makes sure that the road direction is what holds the first one.
        EXPECT_GT(player.Ai.Alignment, 0.2f) << c.name;
        EXPECT_EQ(player.Ai.State, c.state) << c.name;
        if (c.state == AI_STATE_CORRECT_FR)
        {
            EXPECT_EQ(player.Controls.Steering, 127) << c.name;
            EXPECT_EQ(player.Controls.Throttle, -64) << c.name;
        }
    }
}

// Each change of state takes a tick of its own: the grid leads to the green light with the
// throttle still at 0, and only the next tick races.
TEST_F(DriverTest, AStartingCarRacesOnItsSecondTickAndAnAirborneOneCoasts)
{
    player.Ai.State = AI_STATE_STARTING_GRID;
    Place(0, 500);
    RunAiDriver(&player, AI_TICK_SECONDS);
    EXPECT_EQ(player.Ai.State, AI_STATE_GREEN_LIGHT);
    EXPECT_EQ(player.Controls.Throttle, 0);
    RunAiDriver(&player, AI_TICK_SECONDS);
    EXPECT_EQ(player.Ai.State, AI_STATE_RACE);
    for (Wheel& w : player.Car.Wheels)
    {
        w.Flags = WHEEL_PRESENT;
    }
    player.Car.WheelContactCount = 0;
    RunAiDriver(&player, AI_TICK_SECONDS);
    EXPECT_EQ(player.Ai.State, AI_STATE_IN_THE_AIR);
    // The tick above only enters the state; this one shows its controls, wheels straight and full
    // throttle held.
    RunAiDriver(&player, AI_TICK_SECONDS);
    EXPECT_EQ(player.Controls.Steering, 0);
    EXPECT_EQ(player.Controls.Throttle, -127);
    // One wheel on the floor is enough to race again. WheelContactCount stays at 0 here, so it is
    // the wheel flags that decide.
    player.Car.Wheels[3].Flags |= WHEEL_CONTACT_FLOOR;
    RunAiDriver(&player, AI_TICK_SECONDS);
    EXPECT_EQ(player.Ai.State, AI_STATE_RACE);
}

// The car type indexes CarInfoTable, which points at a local array here, so the table must not be
// used once this test has ended; SetUp keeps the global for that reason.
TEST_F(DriverTest, InitCopiesTheCarTypesConstantsAndRefusesACarTypeWithout)
{
    CarInfo info[2]{};
    info[1].Ai.UnderThresh = 11.0f;
    info[1].Ai.OverAccRange = 22.0f;
    info[1].Ai.PickupBias = 7;
    info[1].Ai.Suspension = 9;
    CarInfoTable = info;
    CarInfoCount = 2;
    player.Car.Type = 1;
    player.Car.TopSpeed = 3000.0f;
    // z 450 lies in zone 1, which spans 300 to 600, and in the stretch of node 4, from 400 to 500.
    // Both are looked up from the position during initialisation.
    Place(0, 450);
    player.Ai.LapZoneId = 1;
    InitPlayerAi(&player);
    EXPECT_EQ(player.Ai.State, AI_STATE_STARTING_GRID);
    // The constants are stored in the order of the record, and checking the first and the last
    // shows that all ten are in step. CorrectSkid reads them by index.
    EXPECT_EQ(player.Ai.AiConstants[0], 11.0f);
    EXPECT_EQ(player.Ai.AiConstants[9], 22.0f);
    EXPECT_EQ(player.Ai.PickupBias, 7);
    EXPECT_EQ(player.Ai.Suspension, 9);
    EXPECT_EQ(player.Ai.TopSpeed, 3000.0f);
    EXPECT_EQ(player.Ai.InZone, 1);
    EXPECT_EQ(player.Ai.CurrentNode, &AiNodeTable.Nodes[4]);
    EXPECT_EQ(player.Ai.RacePosition, -1);
    EXPECT_EQ(player.Ai.StuckCheckTimer, CurrentAiDifficulty->StuckCheckPeriod);

    // Type 2 is one past a table of two. The driver is then put in the null state, and the
    // steering of 50 set below shows that this state writes zeros instead of leaving the old
    // controls.
    player.Car.Type = 2;
    InitPlayerAi(&player);
    EXPECT_EQ(player.Ai.State, AI_STATE_NULL);
    player.Controls.Steering = 50;
    ResetAiClock();
    TickAiClock(8);
    UpdateComputerControls(&player);
    EXPECT_EQ(player.Controls.Steering, 0);
    EXPECT_EQ(player.Controls.Throttle, 0);
}

// Near an edge the added steering fits 127 x (60 - distance) / 60, cut to a whole number: 105 at
// ten away and 42 at forty. Added to a steering of 100 it makes 205; the 78 beyond full lock comes
// off the throttle, so -127 becomes -49.
TEST_F(DriverTest, TheForecastOffTheRoadBrakesAndNearAnEdgeSteersAway)
{
    struct Case
    {
        const char* name;
        float x;
        float speed; // sideways, towards edge B
        float along; // along the road
        int8_t steering, throttle;
        int8_t steeringOut, throttleOut;
    };
    // A forecast off the road changes nothing at 15 mph and brakes at 25 with the steering kept.
    // At 30 and above the steering is also set straight, so that the brakes get all the grip.
    const Case cases[] = {
        {"off the road at 15 mph", 0, AI_SPEED_15_MPH, 0, 40, -127, 40, -127},
        {"off the road at 25 mph", 0, AI_SPEED_25_MPH, 0, 40, -127, 40, 127},
        {"off the road at 35 mph", 0, 35.0f * 89.445435f, 0, 40, -127, 0, 127},
        {"ten from edge A", -90, 0, 0, 0, -127, 105, -127},
        {"ten from edge A at full lock", -90, 0, 0, 100, -127, 127, -49},
        {"ten from edge B", 90, 0, 0, 0, -127, -105, -127},
        {"forty from edge B", 60, 0, 0, 0, -127, -42, -127},
        {"in the middle", 0, 0, 0, 10, -127, 10, -127},
        // At racing speed the forecast lies quads ahead: still on the road, and near its edge.
        {"ten from edge A, three quads on", -90, 0, 1000, 0, -127, 105, -127},
        {"in the middle at 22 mph", 0, 0, 2000, 10, -127, 10, -127},
        {"off the road far ahead at 30 mph", 0, AI_SPEED_30_MPH, AI_SPEED_30_MPH * 2.0f, 10,
         -127, 0, 127},
    };
    for (const Case& c : cases)
    {
        Ready();
        Place(c.x, 550);
        body.Body.Velocity = {c.speed, 0, c.along};
        // AvoidTrackEdges is called directly here, so Speed and CurrentNode are filled in by hand
        // and have to agree with the velocity and with z 550.
        player.Ai.Speed = std::sqrt(c.speed * c.speed + c.along * c.along);
        player.Ai.CurrentNode = &AiNodeTable.Nodes[5];
        player.Controls.Steering = c.steering;
        player.Controls.Throttle = c.throttle;
        AvoidTrackEdges(&player);
        EXPECT_EQ(player.Controls.Steering, c.steeringOut) << c.name;
        EXPECT_EQ(player.Controls.Throttle, c.throttleOut) << c.name;
    }
}

// A road 200 wide: 3000 straight along +z, a right-hand quarter turn of the radius, then 2000
// straight along +x; a node every 100.
std::vector<NodeFileRecord> QuarterTurn(float radius)
{
    std::vector<NodeFileRecord> nodes;
    // (dx, dz) is the unit heading at the node's centre. Edge A lies 100 to its left and edge B
    // 100 to its right, so a heading of +z gives the same edges as Across.
    auto add = [&nodes](float x, float z, float dx, float dz)
    {
        NodeFileRecord n = Across(0.0f);
        n.edgeA = {x - 100.0f * dz, 0.0f, z + 100.0f * dx};
        n.edgeB = {x + 100.0f * dz, 0.0f, z - 100.0f * dx};
        nodes.push_back(n);
    };
    for (int i = 0; i < 30; ++i)
    {
        add(0.0f, 100.0f * i, 0.0f, 1.0f);
    }
    // 1.5708 is a quarter turn in radians. The count is cut to a whole number, so the spacing is a
    // little over 100: a radius of 1000 gives 15 nodes about 105 apart.
    const int arc = static_cast<int>(1.5708f * radius / 100.0f);
    for (int i = 0; i < arc; ++i)
    {
        const float a = 1.5708f * i / arc;
        // At a = 0 the centre is (0, 3000) heading +z, where the straight would have put its next
        // node. At a quarter turn it would be (radius, 3000 + radius) heading +x, which is where
        // the last stretch begins.
        add(radius - radius * std::cos(a), 3000.0f + radius * std::sin(a), std::sin(a),
            std::cos(a));
    }
    for (int i = 0; i < 20; ++i)
    {
        add(radius + 100.0f * i, 3000.0f + radius, 1.0f, 0.0f);
    }
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
    {
        nodes[i].previous[0] = i - 1;
        nodes[i].next[0] = i + 1 < static_cast<int>(nodes.size()) ? i + 1 : -1;
    }
    return nodes;
}

// Throttle 127 is full braking, 0 lifting off and -127 full power. The expected speed depends on
// how far ahead the bend is, so the same 1700 that brakes at a tight bend passes 2500 before it.
TEST_F(DriverTest, BeforeABendTheCarBrakesToTheBendsSpeedInTime)
{
    // Straight road to its end: no bend to slow for.
    player.Ai.CurrentNode = &AiNodeTable.Nodes[2];
    player.Ai.AlongNode = 0.0f;
    player.Ai.Speed = 2500.0f;
    EXPECT_EQ(BendSpeedAhead(&player), AI_NO_BEND_SPEED);

    struct Case
    {
        const char* name;
        float radius;
        float before; // the bend's start ahead of the car
        float speed;
        float yaw; // rad/s
        int8_t throttle;
    };
    // Braking and cornering share the tyres' grip. Yaw times speed is the sideways load: 0.8 x
    // 1700 = 1360 leaves room to brake, while 1.2 x 1700 = 2040 does not, so the car only lifts
    // off. The sign of the yaw makes no difference.
    const Case cases[] = {
        {"at a tight bend, fast", 1000, 0, 1700, 0.0f, 127},
        {"at a tight bend, fast, yawing within grip", 1000, 0, 1700, 0.8f, 127},
        {"at a tight bend, fast, yawing past grip", 1000, 0, 1700, -1.2f, 0},
        {"at a tight bend, at its speed", 1000, 0, 1000, 0.0f, -127},
        {"far before a tight bend, fast", 1000, 2500, 1700, 0.0f, -127},
        {"at a wide bend, fast", 4000, 0, 1700, 0.0f, -127},
        {"at a wide bend, faster", 4000, 0, 2600, 0.0f, 127},
    };
    float tight = 0.0f, wide = 0.0f;
    for (const Case& c : cases)
    {
        // Freeing the table leaves CurrentNode pointing at nothing valid, so it is set again after
        // the load and before the driver code runs.
        FreeAiNodes();
        std::vector<uint8_t> bytes = EncodeNodeFile(QuarterTurn(c.radius), 0);
        ASSERT_EQ(LoadAiNodesFromMemory(bytes.data(), bytes.size(), "bend.fan"), 1);
        Ready();
        // Node 30 is the first of the arc. Being 2500 before the bend puts the car at node 5.
        const int node = 30 - static_cast<int>(c.before / 100.0f);
        player.Ai.CurrentNode = &AiNodeTable.Nodes[node];
        player.Ai.AlongNode = 0.0f;
        player.Ai.Speed = c.speed;
        body.Body.AngularVelocity = {0, c.yaw, 0};
        player.Controls.Throttle = -127;
        // The speed allowed at the start of the bend is kept for each radius. The one case further
        // back is a tight one, so it writes tight back to itself; a wide case placed before its
        // bend would need its own rule here.
        const float allowed = BendSpeedAhead(&player);
        (c.radius < 2000.0f ? tight : wide) = c.before == 0.0f ? allowed : tight;
        BrakeForBends(&player);
        EXPECT_EQ(player.Controls.Throttle, c.throttle) << c.name << ", allowed " << allowed;
    }
    // What follows uses the road and node of the last case, so the wide bend has to stay last in
    // the table.
    EXPECT_LT(tight, wide);
    body.Body.AngularVelocity = {0, 0, 0};
    // Just over the bend's speed the car lifts off rather than brakes.
    player.Ai.Speed = wide + 50.0f;
    player.Controls.Throttle = -127;
    BrakeForBends(&player);
    EXPECT_EQ(player.Controls.Throttle, 0);
}

// Only forward throttle is cut, and only when the car moves on at speed with much of its motion
// sideways. Braking, creeping at 400 along and backing out stay as they were, as a car there still
// needs its throttle to get free.
TEST_F(DriverTest, ACarSlidingSidewaysLiftsOffUntilItsTyresGrip)
{
    struct Case
    {
        const char* name;
        float across, along; // velocity, the car facing +z
        int8_t throttle, kept;
    };
    const Case cases[] = {
        {"gripping at speed", 0, 1500, -127, -127},
        {"drifting a little", 40, 1500, -127, -127},
        {"sliding at speed", 200, 1500, -127, 0},
        {"sliding the other way on part throttle", -200, 1500, -64, 0},
        {"braking while sliding", 200, 1500, 127, 127},
        {"creeping across a slope", 200, 400, -127, -127},
        {"backing out while sliding", 200, -1500, -127, -127},
    };
    for (const Case& c : cases)
    {
        body.Body.Velocity = {c.across, 0, c.along};
        player.Controls.Throttle = c.throttle;
        LiftOffWhenSliding(&player);
        EXPECT_EQ(player.Controls.Throttle, c.kept) << c.name;
    }
}

TEST_F(DriverTest, SteeringIntoAYawTheTyresCannotHoldFadesOut)
{
    struct Case
    {
        const char* name;
        float yaw, speed; // sideways acceleration = |yaw| x speed
        int8_t steering, kept;
    };
    const Case cases[] = {
        {"a fast bend within grip", 1.0f, 1500, 80, 80},
        {"slow and turning hard", 4.0f, 400, 127, 127},
        {"yawing past grip, steering further in", 1.5f, 1400, 80, 40},
        {"the same to the other side", -1.5f, 1400, -80, -40},
        {"spinning, steering further in", 2.0f, 1500, 80, 0},
        {"spinning, counter-steering", 2.0f, 1500, -80, -80},
        {"backing while yawing", 2.0f, -1500, 80, 80},
    };
    for (const Case& c : cases)
    {
        body.Body.AngularVelocity = {0, c.yaw, 0};
        player.Ai.Speed = c.speed;
        player.Controls.Steering = c.steering;
        HoldYawWithinGrip(&player);
        EXPECT_EQ(player.Controls.Steering, c.kept) << c.name;
    }
}

// The pairs of cases stand just below and just above a type's limit. Going over it either lifts
// off or brakes, depending on the type, and type 13 already eases to -63 below its limit. Type 14
// holds back the glow class and leaves the other class alone.
TEST_F(DriverTest, NodeTypesLimitTheSpeed)
{
    struct Case
    {
        uint8_t type;
        int32_t carClass;
        float mph;
        int8_t throttle;
    };
    const Case cases[] = {
        {0, CAR_CLASS_OTHER, 60, -127},   {4, CAR_CLASS_OTHER, 26, 127},
        {4, CAR_CLASS_OTHER, 24, -127},   {7, CAR_CLASS_OTHER, 9, 127},
        {7, CAR_CLASS_OTHER, 8, -127},    {13, CAR_CLASS_OTHER, 21, 0},
        {13, CAR_CLASS_OTHER, 19, -63},   {14, CAR_CLASS_GLOW, 21, 0},
        {14, CAR_CLASS_OTHER, 21, -127},  {16, CAR_CLASS_OTHER, 16, 127},
        {17, CAR_CLASS_OTHER, 19, -127},  {17, CAR_CLASS_OTHER, 21, 127},
        {18, CAR_CLASS_OTHER, 29, -127},  {18, CAR_CLASS_OTHER, 31, 127},
    };
    // The limit depends on the type of the current node, so a single node outside the table is
    // enough and the loaded road stays unchanged.
    AiNode node{};
    for (const Case& c : cases)
    {
        node.Type = c.type;
        player.Ai.CurrentNode = &node;
        player.Ai.TopSpeed = 32.0f * 89.445435f;
        player.Ai.Speed = c.mph * 89.445435f;
        player.Car.Class = c.carClass;
        player.Controls.Throttle = -127;
        ApplyNodeSpeedLimit(&player);
        EXPECT_EQ(player.Controls.Throttle, c.throttle) << int(c.type) << " at " << c.mph;
    }
}

TEST_F(DriverTest, SkidsAreCorrectedByTheCarTypesConstants)
{
    // Wheel 0 at the front, wheel 2 at the rear, both across the car along +x.
    Place(0, 0);
    // The two wheels stand 100 ahead of and 100 behind the centre, so yaw adds to the sideways
    // speed of one exactly what it takes from the other. slide relies on this distance.
    player.Car.Wheels[0].Centre = {0, 0, 100};
    player.Car.Wheels[2].Centre = {0, 0, -100};
    for (Wheel& w : player.Car.Wheels)
    {
        w.SteerMatrix = body.Body.Rotation;
    }
    float* k = player.Ai.AiConstants;
    // under threshold, range, front, rear, maximum; over threshold, range, maximum; over
    // acceleration threshold, range
    const float constants[10] = {100, 0.5f, 1000, 1000, 0.8f, 100, 1000, 0.8f, 200, 400};
    std::copy(constants, constants + 10, k);
    struct Case
    {
        const char* name;
        float front, rear; // sideways speeds
        int8_t steering, throttle;
    };
    const Case cases[] = {
        // min((550 - 100) / 0.5, 0.8) of under-steer: further into the turn, less throttle.
        {"under-steer", 300, 250, 101, -25},
        // (0 + 0.5) x 127 towards the front's slide, and g = 100 of 400 off the throttle.
        {"over-steer", 300, -300, 63, -95},
        {"gripping", 10, 12, 0, -127},
    };
    auto slide = [&](const Case& c)
    {
        // Finds the motion that gives the wheels the wanted sideways speeds. At the front this is
        // v + 100w and at the rear v - 100w, so w is their difference over 200. For 300 and -300
        // that is w = 3 and v = 0, a pure spin.
        float w = (c.front - c.rear) / 200.0f;
        body.Body.Velocity = {c.front - 100.0f * w, 0, 0};
        body.Body.AngularVelocity = {0, w, 0};
        player.Controls.Steering = 0;
        player.Controls.Throttle = -127;
        player.Car.Steering = 0.0f;
        CorrectSkid(&player);
    };
    for (const Case& c : cases)
    {
        slide(c);
        // In the under-steer case 0.8 x 127 = 101.6 is added to the steering and taken off the
        // throttle, giving 101 and -25. In the other, (600 - 100) / 1000 = 0.5 steers 63, and a
        // quarter off the throttle leaves -95.
        EXPECT_EQ(player.Controls.Steering, c.steering) << c.name;
        EXPECT_EQ(player.Controls.Throttle, c.throttle) << c.name;
    }
    // A car whose file gave no whole AI block keeps the record's first values, which correct
    // nothing.
    CarInfo bare{};
    SetCarInfoDefaults(&bare);
    const CarAiInfo& a = bare.Ai;
    // The order has to be that of the constants above, as CorrectSkid knows the values by index
    // alone.
    const float first[10] = {a.UnderThresh, a.UnderRange,   a.UnderFront, a.UnderRear,
                             a.UnderMax,    a.OverThresh,   a.OverRange,  a.OverMax,
                             a.OverAccThresh, a.OverAccRange};
    std::copy(first, first + 10, k);
    for (const Case& c : cases)
    {
        slide(c);
        EXPECT_EQ(player.Controls.Steering, 0) << c.name;
        EXPECT_EQ(player.Controls.Throttle, -127) << c.name;
    }
}

// RacePositions counts from 1 while Ai.RacePosition counts from 0, so the leader is in slot 1 with
// position 0. A position of -1 marks a car not yet ranked.
TEST_F(DriverTest, RacePositionsFollowDistanceAndTiesKeepTheirOrder)
{
    Player p[3];
    memset(p, 0, sizeof(p));
    for (int i = 0; i < 3; ++i)
    {
        p[i].Type = PLAYER_TYPE_COMPUTER;
        p[i].Ai.RacePosition = -1;
        p[i].Next = i < 2 ? &p[i + 1] : nullptr;
    }
    ActivePlayerList = &p[0];
    // A lower DistanceToLine ranks further ahead, so the order by distance is p[1], p[2], p[0],
    // different from the list order that the first call takes over.
    p[0].Ai.DistanceToLine = -500;
    p[1].Ai.DistanceToLine = -900;
    p[2].Ai.DistanceToLine = -700;
    UpdateRacePositions(); // the first call takes the list order
    EXPECT_EQ(p[0].Ai.RacePosition, 0);
    EXPECT_EQ(p[2].Ai.RacePosition, 2);
    UpdateRacePositions();
    EXPECT_EQ(RacePositions[1], &p[1]);
    EXPECT_EQ(RacePositions[2], &p[2]);
    EXPECT_EQ(RacePositions[3], &p[0]);
    EXPECT_EQ(p[1].Ai.RacePosition, 0);
    EXPECT_EQ(p[2].Ai.RacePosition, 1);
    EXPECT_EQ(p[0].Ai.RacePosition, 2);
    EXPECT_EQ(RaceLeader, &p[1]);
    // Equal distances never swap.
    p[0].Ai.DistanceToLine = -900;
    p[2].Ai.DistanceToLine = -900;
    UpdateRacePositions();
    EXPECT_EQ(RacePositions[1], &p[1]);
    EXPECT_EQ(RacePositions[2], &p[2]);
    EXPECT_EQ(RacePositions[3], &p[0]);
    // The last passes both in one frame.
    p[0].Ai.DistanceToLine = -2000;
    UpdateRacePositions();
    EXPECT_EQ(RacePositions[1], &p[0]);
    EXPECT_EQ(p[0].Ai.RacePosition, 0);
    EXPECT_EQ(p[1].Ai.RacePosition, 1);
    EXPECT_EQ(p[2].Ai.RacePosition, 2);
}

// The ranking holds the active list as it is now: the start data's count does not bound it, a
// ghost that appears once a lap is driven goes in, and a player that leaves drops out.
TEST_F(DriverTest, RacePositionsHoldEveryActiveCarAndTheGhostAndNoOther)
{
    // The cars are listed in the reverse of their race order, with p[3] furthest on. Only the
    // first two are linked at the start; the others exist but must not be ranked until they join
    // the list.
    Player p[4];
    memset(p, 0, sizeof(p));
    for (int i = 0; i < 4; ++i)
    {
        p[i].Type = i == 3 ? PLAYER_TYPE_GHOST : PLAYER_TYPE_COMPUTER;
        p[i].Ai.RacePosition = -1;
        p[i].Ai.DistanceToLine = -100.0f * (i + 1);
        p[i].Next = i < 1 ? &p[i + 1] : nullptr;
    }
    ActivePlayerList = &p[0];
    // The count says eight and later two, wrong both times, so ranking by it would either read on
    // into the stale record or miss the cars that join.
    StartData.EntryCount = 8;
    // A record of an earlier race past the active count, far in the lead: never ranked.
    Player stale;
    memset(&stale, 0, sizeof(stale));
    stale.Type = PLAYER_TYPE_COMPUTER;
    stale.Ai.RaceDistance = 1000000;
    stale.Ai.RacePosition = 2;
    RacePositions[3] = &stale;
    UpdateRacePositions();
    UpdateRacePositions();
    EXPECT_EQ(RacePositions[1], &p[1]);
    EXPECT_EQ(RacePositions[2], &p[0]);
    EXPECT_EQ(RacePositions[3], &stale) << "a slot past the active count is left alone";
    EXPECT_EQ(stale.Ai.RacePosition, 2);

    // Two more join, the ghost last, though the start data names only two.
    StartData.EntryCount = 2;
    p[1].Next = &p[2];
    p[2].Next = &p[3];
    UpdateRacePositions();
    for (int i = 0; i < 4; ++i)
    {
        // A position still at -1 would make the next line read slot 0, so this stops the test
        // first. The loop then checks that the table and the cars' own positions agree both ways.
        ASSERT_GE(p[i].Ai.RacePosition, 0) << i;
        EXPECT_EQ(RacePositions[p[i].Ai.RacePosition + 1], &p[i]) << i;
    }
    EXPECT_EQ(RacePositions[1], &p[3]) << "the ghost covered the most";
    EXPECT_EQ(RacePositions[4], &p[0]);

    // The leader leaves: the others close up behind it.
    p[2].Next = nullptr;
    p[3].Type = PLAYER_TYPE_NONE;
    UpdateRacePositions();
    EXPECT_EQ(RacePositions[1], &p[2]);
    EXPECT_EQ(RacePositions[2], &p[1]);
    EXPECT_EQ(RacePositions[3], &p[0]);
    EXPECT_EQ(p[0].Ai.RacePosition, 2);
}

// Bit 15 marks a boost and the two bits from 13 up hold the level; a level without bit 15 holds
// the car back. CatchUpDirection remembers which of the two was last in force, and the fire flag
// checks that the other controls survive.
TEST_F(DriverTest, CatchUpBoostsCarsBehindTheFirstPlayerAndHoldsBackCarsAhead)
{
    Player first;
    memset(&first, 0, sizeof(first));
    PlayerTable = &first;
    struct Case
    {
        const char* name;
        int row;
        int32_t behind; // the first player's distance minus this car's
        int32_t directionBefore;
        uint16_t flags;
        int32_t direction;
    };
    // The level is the gap divided by the row's distance. In row 0, 4500 / 2000 gives level 2,
    // 9000 / 2000 = 4 is cut to 3, and 700 ahead over 600 gives 1. In row 2, 1000 / 1400 gives
    // level 0, yet KeepBoost leaves the boost bit on; row 0 has no KeepBoost and drops it.
    const Case cases[] = {
        {"4500 behind", 0, 4500, 0, 0x8000 | (2 << 13), 1},
        {"9000 behind is at most level 3", 0, 9000, 0, 0x8000 | (3 << 13), 1},
        {"700 ahead", 0, -700, 0, 1 << 13, -1},
        {"boosted, now 1000 behind, keeps the boost bit", 2, 1000, 1, 0x8000, 1},
        {"boosted, now 1000 behind, with row 0", 0, 1000, 1, 0, 0},
        {"held back, now level, keeps level 1 with row 0", 0, 0, -1, 1 << 13, -1},
        {"held back, now level, with row 2", 2, 0, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SelectAiDifficulty(c.row);
        first.Ai.RaceDistance = 10000;
        player.Ai.RaceDistance = 10000 - c.behind;
        first.Ai.RacePosition = player.Ai.RacePosition = 0;
        player.Ai.CatchUpDirection = c.directionBefore;
        player.Controls.Flags = CONTROL_FIRE;
        UpdateAiCatchUp(&player);
        EXPECT_EQ(player.Controls.Flags, c.flags | CONTROL_FIRE) << c.name;
        EXPECT_EQ(player.Ai.CatchUpDirection, c.direction) << c.name;
    }
    // Places behind count too, but never past level.
    SelectAiDifficulty(0);
    // The car is 1000 behind by distance but five places ahead. At 600 a place that is 3000, which
    // would turn the gap into 2000 ahead and hold the car back; the correction stops at zero, so
    // neither happens.
    first.Ai.RacePosition = 5;
    player.Ai.RacePosition = 0;
    first.Ai.RaceDistance = 1000;
    player.Ai.RaceDistance = 0;
    player.Ai.CatchUpDirection = 0;
    player.Controls.Flags = 0;
    UpdateAiCatchUp(&player);
    EXPECT_EQ(player.Ai.CatchUpDirection, 0);
    // The first player itself is never touched.
    UpdateAiCatchUp(&first);
    EXPECT_EQ(first.Ai.CatchUpDirection, 0);
}
TEST_F(DriverTest, ARepositionedCarStandsPastItsNodeClearOfJumpsAndOtherCars)
{
    Player other;
    memset(&other, 0, sizeof(other));
    GameObject otherBody;
    // The other car needs a body of its own, since the search for a free place compares body
    // positions.
    memset(&otherBody, 0, sizeof(otherBody));
    other.CarBody = &otherBody;
    other.Type = PLAYER_TYPE_COMPUTER;
    player.Next = &other;
    CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
    struct Case
    {
        const char* name;
        int jumps;         // nodes of type 6 from node 5 on
        float otherZ;      // where the other car stands
        float z;           // where the car is put
    };
    // From node 5 the first place is z 600. Two jump nodes push it to 800. A car on 600 also rules
    // out 700, which is only 100 away. With a jump at 600 and a car on 700, 800 is too close again
    // and 900 is taken.
    const Case cases[] = {
        {"past its node", 0, 5000, 600},
        {"past the jump", 2, 5000, 800},
        {"past the car on its place", 0, 600, 800},
        {"past the jump and the car there", 1, 700, 900},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < AiNodeTable.Count; ++i)
        {
            AiNodeTable.Nodes[i].Type = (i > 5 && i <= 5 + c.jumps) ? 6 : 0;
        }
        // y -100 is the height at which a car is put back, so the other car stands level with the
        // place being tested.
        otherBody.Body.Position = {0, -100, c.otherZ};
        Place(40, 550);
        Face(1, 0, 0);
        player.Ai.State = AI_STATE_CORRECT_FL;
        player.Ai.CurrentNode = nullptr;
        player.Ai.LastNode = &AiNodeTable.Nodes[5];
        // Cleared for each case, or the rule for a car put back twice near the same spot would
        // move it further on.
        player.Ai.LastRepositionNode = nullptr;
        RepositionCarOnTrack(&player);
        EXPECT_EQ(player.Ai.State, AI_STATE_RACE) << c.name;
        EXPECT_NEAR(body.Body.Position.x, 0.0f, 0.01f) << c.name;
        EXPECT_NEAR(body.Body.Position.y, -100.0f, 0.01f) << c.name;
        EXPECT_NEAR(body.Body.Position.z, c.z, 0.01f) << c.name;
        EXPECT_NEAR(body.Body.Rotation.look.z, 1.0f, 1e-5f) << c.name;
        EXPECT_EQ(player.Ai.LastNode, player.Ai.CurrentNode) << c.name;
    }
    // With every place of the next few nodes taken the search gives up: the car goes to its own
    // place rather than down the whole line.
    for (int i = 0; i < AiNodeTable.Count; ++i)
    {
        AiNodeTable.Nodes[i].Type = 0;
    }
    // Twelve cars fill the places from z 600 to 1700. When the search finds nothing free within
    // reach, being put back on top of another car is preferred to skipping most of the road.
    Player queue[12];
    GameObject queueBodies[12];
    memset(queue, 0, sizeof(queue));
    memset(queueBodies, 0, sizeof(queueBodies));
    player.Next = &queue[0];
    for (int i = 0; i < 12; ++i)
    {
        queue[i].Type = PLAYER_TYPE_COMPUTER;
        queue[i].CarBody = &queueBodies[i];
        queueBodies[i].Body.Position = {0, -100, 600.0f + 100.0f * i};
        queue[i].Next = i < 11 ? &queue[i + 1] : nullptr;
    }
    Place(40, 550);
    player.Ai.CurrentNode = nullptr;
    player.Ai.LastNode = &AiNodeTable.Nodes[5];
    player.Ai.LastRepositionNode = nullptr;
    RepositionCarOnTrack(&player);
    EXPECT_NEAR(body.Body.Position.z, 600.0f, 0.01f);
    EXPECT_EQ(player.Ai.CurrentNode, &AiNodeTable.Nodes[5]);
    player.Next = &other;
    // With no node at all the car stays where it is.
    Place(40, 550);
    player.Ai.CurrentNode = player.Ai.LastNode = nullptr;
    RepositionCarOnTrack(&player);
    EXPECT_EQ(body.Body.Position.x, 40.0f);
    // In a stunt arena, with a node or without, the car goes back to the level's start, facing
    // the way the grid there faces.
    saved.Keep(LevelStartPos);
    LevelStartPos.Position = {300.0f, -40.0f, -200.0f};
    LevelStartPos.Rotation = 0.25f;
    CurrentGame.GameType = GAME_TYPE_STUNT_ARENA;
    Vector gridPosition;
    Matrix grid;
    // Asked for only after the start position and the game type are set, so that the expected
    // heading comes from the same data the put-back uses.
    GetStartGridPosition(0, &gridPosition, &grid);
    // The cast gives both entries the type AiNode*, which the list needs because a bare nullptr
    // has a different type.
    for (AiNode* node : {static_cast<AiNode*>(nullptr), &AiNodeTable.Nodes[5]})
    {
        Place(40, 550);
        player.Ai.CurrentNode = player.Ai.LastNode = node;
        RepositionCarOnTrack(&player);
        EXPECT_EQ(body.Body.Position.x, 300.0f);
        EXPECT_EQ(body.Body.Position.y, -40.0f);
        EXPECT_EQ(body.Body.Position.z, -200.0f);
        EXPECT_NEAR(DotProduct(body.Body.Rotation.look, grid.look), 1.0f, 1e-5f);
    }
    // In a time trial the lap starts again behind the line: the car on the grid's last slot, its
    // splits and the ghost's progress from the start, and the recording of the lap emptied.
    saved.Keep(GhostOn);
    saved.Keep(GhostPlayer);
    saved.Keep(GhostRecording);
    CurrentGame.GameType = GAME_TYPE_TIME_TRIAL;
    PlayerTable = &player;
    GhostOn = 1;
    GhostPlayer = &other;
    GhostRecording.Header.SampleCount = 40;
    // The values below start away from their reset state, so each check shows a write. The ghost's
    // progress is reset along with the player's, because both have to start the lap together.
    player.Timing.NextSplit = 3;
    player.DirectionSignCounter = 2;
    other.Ai.LapZoneId = 7;
    other.Ai.BeforeLine = 0;
    player.Ai.LapZoneId = 7;
    player.Ai.CurrentNode = player.Ai.LastNode = &AiNodeTable.Nodes[5];
    GetStartGridPosition(299, &gridPosition, &grid);
    RepositionCarOnTrack(&player);
    EXPECT_EQ(body.Body.Position.x, gridPosition.x);
    EXPECT_EQ(body.Body.Position.z, gridPosition.z);
    EXPECT_EQ(player.Timing.NextSplit, 0);
    EXPECT_EQ(player.DirectionSignCounter, 0);
    EXPECT_EQ(player.Ai.BeforeLine, 1);
    EXPECT_EQ(other.Ai.LapZoneId, 0);
    EXPECT_EQ(other.Ai.BeforeLine, 1);
    EXPECT_EQ(GhostRecording.Header.SampleCount, 0);
}

// A car put back and stuck again close by is in a place that traps it: the next put-back takes
// it on past the place, while one far from the last is made where the car is.
TEST_F(DriverTest, ACarPutBackAgainNearItsLastPutBackGoesOnPastThePlace)
{
    CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
    player.Ai.LastRepositionNode = nullptr;
    struct Step
    {
        const char* name;
        int node; // the car's node when it is put back
        float z;  // where it is put
    };
    // The steps build on each other and must run in this order. Each repeat lands 800, or eight
    // nodes, past the previous place: 300, 1100, 1900, 2700. It counts from the last put-back and
    // not from the car, so a car slightly behind or ahead of it gets the same treatment. Node 5 is
    // far enough away to start afresh.
    const Step steps[] = {
        {"the first put-back", 2, 300},
        {"again at the same node", 2, 1100},
        {"again a little behind the last", 8, 1900},
        {"again a little ahead of the last", 20, 2700},
        {"far from the last", 5, 600},
    };
    for (const Step& step : steps)
    {
        Place(40, 100.0f * step.node);
        player.Ai.CurrentNode = player.Ai.LastNode = &AiNodeTable.Nodes[step.node];
        RepositionCarOnTrack(&player);
        EXPECT_NEAR(body.Body.Position.z, step.z, 0.01f) << step.name;
        EXPECT_EQ(player.Ai.LastRepositionNode, player.Ai.CurrentNode) << step.name;
    }
}

TEST_F(DriverTest, LostStoppedOrUpsideDownCarsAskToBePutBackOrTurnedOver)
{
    CountdownTime = 0;
    const float dt = 1.0f / 60.0f;
    // Steps the check at 60 frames a second and returns every flag raised on the way. The flags
    // are cleared before each step because a request may last for one frame only. The timers live
    // in the player and carry on from one call to the next, so the order of the checks below
    // matters.
    auto run = [&](float seconds)
    {
        uint16_t flags = 0;
        for (float t = 0; t < seconds; t += dt)
        {
            player.Controls.Flags = 0;
            UpdateCarStuckState(&player, dt);
            flags |= player.Controls.Flags;
        }
        return flags;
    };
    player.Ai.InZone = 0;
    player.Ai.CurrentNode = &AiNodeTable.Nodes[5];
    // A long time on the periodic check keeps it from raising the same flag while the other timers
    // are being tested.
    player.Ai.StuckCheckTimer = 100;
    // Outside the zones the limit is one second: 0.95 is too short, and a further 0.1 passes it.
    // Inside a zone but without a node the limit is ten seconds, tested below by 9.9 and then 0.2.
    EXPECT_EQ(run(0.95f) & CONTROL_REPOSITION, 0);
    EXPECT_NE(run(0.1f) & CONTROL_REPOSITION, 0);
    player.Ai.InZone = 1;
    player.Ai.CurrentNode = nullptr;
    EXPECT_EQ(run(9.9f) & CONTROL_REPOSITION, 0);
    EXPECT_NE(run(0.2f) & CONTROL_REPOSITION, 0);
    // Off the line but over a node's quad now and then: off more than on still runs out, on
    // more than off never does.
    auto wander = [&](float off, float on)
    {
        uint16_t flags = 0;
        player.Ai.LostNodeTimer = 0;
        for (int i = 0; i < 10; ++i)
        {
            player.Ai.CurrentNode = nullptr;
            flags |= run(off);
            player.Ai.CurrentNode = &AiNodeTable.Nodes[5];
            flags |= run(on);
        }
        return flags;
    };
    // Time on the line has to wind the timer back. If it only paused, the second pattern would add
    // up to 20 seconds and ask for a put-back; if it cleared the timer, the first would never get
    // beyond 2 of the 10 seconds.
    EXPECT_NE(wander(2.0f, 0.5f) & CONTROL_REPOSITION, 0) << "wandering off the line";
    EXPECT_EQ(wander(2.0f, 2.5f) & CONTROL_REPOSITION, 0) << "leaving the line now and then";

    // Standing still: the periodic check of row 0 finds it at its next look.
    player.Ai.CurrentNode = &AiNodeTable.Nodes[5];
    player.Ai.LostNodeTimer = 0;
    player.Ai.StuckCheckTimer = CurrentAiDifficulty->StuckCheckPeriod;
    // A far-off last position makes the car look as if it had moved at the first look, after 5
    // seconds, which then records where it stands. Only the second look, at 10 seconds, finds it
    // in the same place; the three runs end at 4.9, 9.8 and 10.1.
    player.Ai.StuckCheckPosition = {5000, 0, 0};
    Place(0, 500);
    EXPECT_EQ(run(4.9f) & CONTROL_REPOSITION, 0);
    EXPECT_EQ(run(4.9f) & CONTROL_REPOSITION, 0); // the first look finds it moved
    EXPECT_NE(run(0.3f) & CONTROL_REPOSITION, 0);

    // Resting on its body, with no wheel on the ground.
    for (Wheel& w : player.Car.Wheels)
    {
        w.Flags = WHEEL_PRESENT;
    }
    player.Car.WheelContactCount = 0;
    // A contact with the world while no wheel touches means the car lies on its body. Row 0 waits
    // 3 seconds before asking for a flip, and the state goes back to racing so that no old
    // correction continues afterwards.
    body.Body.WorldContactCount = 1;
    player.Ai.State = AI_STATE_CORRECT_FL;
    EXPECT_EQ(run(2.9f) & CONTROL_FLIP, 0);
    EXPECT_NE(run(0.2f) & CONTROL_FLIP, 0);
    EXPECT_EQ(player.Ai.State, AI_STATE_RACE);
    // This car type can drive either way up, so lying on its other side never asks for a flip.
    player.Car.Type = REVERSIBLE_CAR_TYPE;
    EXPECT_EQ(run(4.0f) & CONTROL_FLIP, 0);
    // Being lifted back is not being stuck.
    player.Car.Type = 0;
    player.Car.Repositioning = 1;
    EXPECT_EQ(run(4.0f) & CONTROL_FLIP, 0);
}
} // namespace
