// Trigger boxes: the .tri reader, the pass over cars and boxes with its flags, each handler, the
// piano keyboard, and the builder's trigger files of the built-in levels.
#include "level/triggers.h"

#include "level/level_list.h"
#include "objects/objects.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_trigger_handlers.h"
#include "render/poly_buckets.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/level_pages.h"
#include "tools/databuild/trigger_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace
{
// Runs trigger boxes from encoded file bytes through the loader and the per-frame pass to their
// handlers, with two players whose cars start at the origin. Load fills TriggerTable, Race links
// the players into the active list, and ProcessTriggers then calls the handlers, whose effects are
// read back from RaceTriggerCalls, ObjectPoolCalls, the piano timers and the polygon list. These
// are globals shared by the whole program, so SetUp saves them before it resets them. A test has
// to call Race before a pass, because SetUp leaves the player list empty.
class TriggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.Keep(ActivePlayerList);
        saved.Keep(RaceFrameCounter);
        saved.Keep(MainCamera);
        saved.Keep(CameraSwoopTimer);
        saved.Keep(CameraSwoopRequest);
        saved.Keep(CameraSwoopAxes);
        saved.Keep(ObjectList);
        saved.Keep(ObjectPoolCalls);
        saved.Keep(RaceTriggerCalls);
        saved.Keep(PianoWhiteTimers);
        saved.Keep(PianoBlackTimers);
        saved.Keep(SemiPolyList.count);
        saved.Keep(FrameTime);
        saved.Keep(QuitRequested);
        saved.Keep(LogFileName);
        saved.KeepDataRoot();
        saved.Then([] { FreeTriggers(); });
        LogFileName = nullptr;
        RaceTriggerCalls = {};
        ObjectPoolCalls = {};
        ObjectList = {nullptr, nullptr};
        ActivePlayerList = nullptr;
        MainCamera = nullptr;
        SemiPolyList.count = 0;
        // The platform's count keeps running across tests, so the fixture notes where it stood and
        // NewBoxes reports the difference.
        boxes = PlatformMessageBoxCount();
        for (int i = 0; i < 2; ++i)
        {
            // Zeroed bodies stand at the origin, the middle of what Box() makes, so a car is
            // inside such a box until a test moves it.
            memset(&players[i], 0, sizeof(Player));
            memset(&bodies[i], 0, sizeof(GameObject));
            players[i].Type = PLAYER_TYPE_LOCAL;
            // Both pointers lead to the same body, so moving bodies[i] moves the car whichever
            // pointer the code under test follows.
            players[i].CarBody = &bodies[i];
            players[i].Car.Body = &bodies[i];
        }
    }

    // The players in list order; each car stands at its position.
    void Race(int count)
    {
        ActivePlayerList = &players[0];
        players[0].Next = count > 1 ? &players[1] : nullptr;
        players[1].Next = nullptr;
    }

    // A load replaces the table with fresh triggers, which have not fired yet. Several tests load
    // again just to get the first-firing flags back.
    int Load(const std::vector<TriggerFileBox>& list)
    {
        std::vector<uint8_t> bytes = EncodeTriggerFile(list);
        return LoadTriggersFromMemory(bytes.data(), bytes.size(), "test.tri");
    }

    int NewBoxes() const
    {
        return PlatformMessageBoxCount() - boxes;
    }

    SavedGlobals saved;
    Player players[2];
    GameObject bodies[2];
    int boxes = 0;
};

// An axis-aligned box of half size 100 at the origin.
TriggerFileBox Box(int type, int parameter)
{
    return {type, parameter, {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {100, 100, 100}};
}

std::vector<uint8_t> Bytes(const std::vector<TriggerFileBox>& list)
{
    return EncodeTriggerFile(list);
}

// There is no range check: at + 4 must not exceed the size of the vector.
void PutFloatAt(std::vector<uint8_t>* b, size_t at, float f)
{
    memcpy(b->data() + at, &f, 4);
}
} // namespace

TEST_F(TriggerTest, RecordsBecomeBoxPlanesWithTheirHandlers)
{
    // The three rows are a quarter turn about the vertical axis, so that a mix-up of rows or
    // columns would show in the plane values.
    TriggerFileBox turned = {TRIGGER_SPLIT_TIME, 7, {10, 20, 30}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
                             {5, 6, 7}};
    // 12 and -1 lie past either end of the handler table.
    ASSERT_EQ(Load({turned, Box(12, 3), Box(-1, 0)}), 1);
    ASSERT_EQ(TriggerTable.Count, 3);
    const Trigger& t = TriggerTable.Triggers[0];
    EXPECT_EQ(t.FirstTime, 1);
    EXPECT_EQ(t.LastFrame, TRIGGER_NEVER_FIRED);
    EXPECT_EQ(t.Type, TRIGGER_SPLIT_TIME);
    EXPECT_EQ(t.Parameter, 7);
    EXPECT_EQ(t.LocalOnly, 1);
    EXPECT_EQ(t.Handler, &SplitTimeTrigger);
    EXPECT_EQ(t.HalfSize[2], 7.0f);
    EXPECT_EQ(t.Planes[0].c, 1.0f);
    // A plane's d is minus the row times the centre: {0, 0, 1} with {10, 20, 30} gives -30, and
    // {-1, 0, 0} gives +10.
    EXPECT_EQ(t.Planes[0].d, -30.0f);
    EXPECT_EQ(t.Planes[1].d, -20.0f);
    EXPECT_EQ(t.Planes[2].d, 10.0f);
    // Types outside the table are kept but never fire.
    EXPECT_EQ(TriggerTable.Triggers[1].Handler, nullptr);
    EXPECT_EQ(TriggerTable.Triggers[1].LocalOnly, 0);
    EXPECT_EQ(TriggerTable.Triggers[2].Handler, nullptr);
    // The car at the origin is inside the two boxes without a handler, so the pass must skip a
    // null handler. It is outside the turned box, 30 from its centre along a row with half size 5,
    // so no split time is recorded either.
    Race(1);
    ProcessTriggers();
    EXPECT_EQ(RaceTriggerCalls.SplitTime.Count, 0);
    FreeTriggers();
    EXPECT_EQ(TriggerTable.Count, 0);
    EXPECT_EQ(TriggerTable.Triggers, nullptr);
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(TriggerTest, BrokenTriggerFilesAreRefusedCleanly)
{
    std::vector<uint8_t> good = Bytes({Box(1, 0), Box(3, 2)});
    // Changes the count and leaves the two records as they are, so count and length disagree.
    auto withCount = [&](int32_t n)
    {
        std::vector<uint8_t> b = good;
        memcpy(b.data(), &n, 4);
        return b;
    };
    std::vector<uint8_t> nanHalf = good;
    // The file is a 4-byte count followed by records of 68 bytes: type at 0, parameter at 4,
    // centre at 8, rows at 20, half sizes at 56. This offset is the first half size of the second
    // record, so a check of the first record alone would miss it.
    PutFloatAt(&nanHalf, 4 + 68 + 56, NAN);
    std::vector<uint8_t> infCentre = good;
    PutFloatAt(&infCentre, 4 + 8, INFINITY);
    std::vector<uint8_t> overflow = good;
    // The centre's x and the first row's x are each finite, but their product, 9e76, is beyond the
    // float range. Checking the stored numbers is therefore not enough; the computed plane
    // distance has to be checked as well.
    PutFloatAt(&overflow, 4 + 8, 3e38f);
    PutFloatAt(&overflow, 4 + 20, 3e38f);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Two records make 140 bytes, while a count of 3 would need 208. The huge count times 68 does
    // not fit in 32 bits, so a size check that wrapped could let it through.
    const Case cases[] = {
        {"empty", {}},
        {"short count", {2, 0}},
        {"negative count", withCount(-1)},
        {"more records than bytes", withCount(3)},
        {"huge count", withCount(0x7FFFFFFF)},
        {"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"not a number", nanHalf},
        {"infinite centre", infCentre},
        {"plane distance overflows", overflow},
    };
    for (const Case& c : cases)
    {
        // A table with one box is loaded first, so the checks below show that a refused file also
        // empties what was there before.
        ASSERT_EQ(Load({Box(1, 0)}), 1);
        // Taken after the successful load, so that exactly one message box is counted for each
        // refused file.
        int before = NewBoxes();
        EXPECT_EQ(LoadTriggersFromMemory(c.bytes.data(), c.bytes.size(), "bad.tri"), 0) << c.what;
        EXPECT_EQ(TriggerTable.Count, 0) << c.what;
        EXPECT_EQ(TriggerTable.Triggers, nullptr) << c.what;
        EXPECT_EQ(NewBoxes(), before + 1) << c.what;
    }
    // A damaged trigger file is reported, but it does not ask the program to quit.
    EXPECT_EQ(QuitRequested, 0);
    // A count of 0 is a level without triggers, not a damaged file.
    std::vector<uint8_t> none = withCount(0);
    // Cuts the file down to the count alone, so its length agrees with having no records.
    none.resize(4);
    EXPECT_EQ(LoadTriggersFromMemory(none.data(), none.size(), "none.tri"), 1);
    EXPECT_EQ(TriggerTable.Count, 0);
}

TEST_F(TriggerTest, AMissingFileMeansNoTriggersAndNothingIsCreated)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zorvic_tri_missing";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    PlatformSetDataRoot(dir.c_str());
    PlatformClearPathCache();
    // Starts from a filled table, so that the missing file has to clear it and not just leave it
    // alone.
    ASSERT_EQ(Load({Box(1, 0)}), 1);
    EXPECT_EQ(LoadTriggers("levels\\none\\none.tri"), 1);
    EXPECT_EQ(TriggerTable.Count, 0);
    // Catches a loader that opens the file in a mode that would create it.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_EQ(NewBoxes(), 0);
    std::filesystem::remove_all(dir);
}

TEST_F(TriggerTest, FlagsTellTheFirstFiringAndTheFirstCarOfAFrame)
{
    ASSERT_EQ(Load({Box(TRIGGER_CAMERA_NODE, 4)}), 1);
    // The second car stands exactly on a face of the box, which counts as inside.
    bodies[1].Body.Position = {100.0f, -100.0f, 100.0f};
    Race(2);
    RaceFrameCounter = 0;
    std::vector<int> flags;
    // Runs one pass and returns how many camera node calls it made. It does not advance
    // RaceFrameCounter, so repeated passes count as the same frame until the test changes the
    // counter.
    auto frame = [&]
    {
        int before = RaceTriggerCalls.CameraNode.Count;
        ProcessTriggers();
        return RaceTriggerCalls.CameraNode.Count - before;
    };
    // A frame counter of 0 is a real frame: "never" is not a value it takes.
    EXPECT_EQ(frame(), 2);
    EXPECT_EQ(RaceTriggerCalls.CameraNode.LastPlayer, &players[1]);
    // The last call was for the second car. The first car had already used up both flags in this
    // pass, so the second gets none.
    EXPECT_EQ(RaceTriggerCalls.CameraNode.LastFlags, 0);
    EXPECT_EQ(RaceTriggerCalls.CameraNode.LastParameter, 4);
    EXPECT_EQ(TriggerTable.Triggers[0].LastFrame, 0);
    // Record the first car's flags by taking the second out.
    ASSERT_EQ(Load({Box(TRIGGER_CAMERA_NODE, 4)}), 1);
    Race(1);
    ProcessTriggers();
    EXPECT_EQ(RaceTriggerCalls.CameraNode.LastFlags, TRIGGER_FIRST_EVER | TRIGGER_FIRST_THIS_FRAME);
    ProcessTriggers();
    // The second pass runs under the same counter value, so the box has already fired this frame
    // and neither flag is set.
    EXPECT_EQ(RaceTriggerCalls.CameraNode.LastFlags, 0);
    // Any counter value other than the one stored is a new frame, even the largest, which has the
    // bits of -1. The first-ever flag stays off because the box has fired before.
    RaceFrameCounter = 0xFFFFFFFFu;
    ProcessTriggers();
    EXPECT_EQ(RaceTriggerCalls.CameraNode.LastFlags, TRIGGER_FIRST_THIS_FRAME);
    // Just outside any face: no call.
    int calls = RaceTriggerCalls.CameraNode.Count;
    // Each point is outside on a single axis and centred on the other two, so a missing test of
    // one axis would show.
    for (Vector p : {Vector{100.01f, 0, 0}, Vector{0, -100.01f, 0}, Vector{0, 0, 100.01f}})
    {
        bodies[0].Body.Position = p;
        ++RaceFrameCounter;
        ProcessTriggers();
    }
    EXPECT_EQ(RaceTriggerCalls.CameraNode.Count, calls);
}

TEST_F(TriggerTest, BoxesFireInTableOrderAndEachBoxsCarsInListOrder)
{
    struct Call
    {
        int32_t box;
        const Player* player;
        int32_t flags;
        bool operator==(const Call&) const = default;
    };
    // The handler is a plain function pointer, so the lambda cannot capture anything; the list is
    // static to let it be reached.
    static std::vector<Call> calls;
    const TriggerHandler record = [](Player* p, int32_t flags, int32_t box, const Plane*)
    { calls.push_back({box, p, flags}); };
    // Two boxes in cells far apart and one over both; the second car meets the first box.
    TriggerFileBox far = Box(TRIGGER_CAMERA_NODE, 0), near = Box(TRIGGER_CAMERA_NODE, 1),
                   both = Box(TRIGGER_CAMERA_NODE, 2);
    // The first car, at the origin, is in boxes 1 and 2; the second, at x = 5000, is in boxes 0
    // and 2. In box 2 the first car takes both flags and the second gets 0. A pass that went car
    // by car would report the first car's calls before box 0.
    far.centre = {5000, 0, 0};
    both.halfSize = {20000, 100, 20000};
    bodies[1].Body.Position = {5000, 0, 0};
    Race(2);
    const int32_t fresh = TRIGGER_FIRST_EVER | TRIGGER_FIRST_THIS_FRAME;
    const std::vector<Call> expected = {
        {0, &players[1], fresh}, {1, &players[0], fresh}, {2, &players[0], fresh}, {2, &players[1], 0}};
    // The same calls whether the pass finds the boxes through the grid or tests them all.
    for (bool grid : {true, false})
    {
        // Loading inside the loop gives both rounds unfired boxes; otherwise the second round
        // would see other flags.
        ASSERT_EQ(Load({far, near, both}), 1);
        ASSERT_NE(TriggerTable.Grid, nullptr);
        for (int i = 0; i < TriggerTable.Count; ++i)
        {
            // The loader chooses handlers by type, so the recording one has to be put in after
            // each load.
            TriggerTable.Triggers[i].Handler = record;
        }
        TriggerGrid* built = TriggerTable.Grid;
        if (!grid)
        {
            TriggerTable.Grid = nullptr;
        }
        calls.clear();
        ProcessTriggers();
        // Put back before anything is checked or freed, so that the grid still belongs to the
        // table when the table is released.
        TriggerTable.Grid = built;
        EXPECT_TRUE(calls == expected) << (grid ? "grid" : "every box");
    }
}

TEST_F(TriggerTest, LocalOnlyTriggersIgnoreOtherCars)
{
    ASSERT_EQ(Load({Box(TRIGGER_SPLIT_TIME, 2), Box(TRIGGER_DIRECTION_SIGN, 0x10003),
                    Box(TRIGGER_CAMERA_ZOOM, 5)}),
              1);
    Race(2);
    for (int type : {PLAYER_TYPE_COMPUTER, PLAYER_TYPE_REMOTE, PLAYER_TYPE_REPLAY})
    {
        players[0].Type = type;
        players[1].Type = type;
        ProcessTriggers();
    }
    EXPECT_EQ(RaceTriggerCalls.SplitTime.Count, 0);
    EXPECT_EQ(RaceTriggerCalls.DirectionSign.Count, 0);
    // Three player types with two cars each make 6 calls; the zoom box is not limited to local
    // players.
    EXPECT_EQ(RaceTriggerCalls.CameraZoom.Count, 6);
    // The first car is still a replay car, so a single call that names the second car shows that
    // the limit applies per car and not to the whole pass.
    players[1].Type = PLAYER_TYPE_LOCAL;
    ProcessTriggers();
    EXPECT_EQ(RaceTriggerCalls.SplitTime.Count, 1);
    EXPECT_EQ(RaceTriggerCalls.SplitTime.LastPlayer, &players[1]);
    EXPECT_EQ(RaceTriggerCalls.SplitTime.LastParameter, 2);
    EXPECT_EQ(RaceTriggerCalls.DirectionSign.LastParameter, 0x10003);
    EXPECT_EQ(RaceTriggerCalls.CameraZoom.LastParameter, 5);
}

TEST_F(TriggerTest, EachRaceHandlerIsCalledOnceWithItsParameter)
{
    ASSERT_EQ(Load({Box(TRIGGER_SPLIT_TIME, 9), Box(TRIGGER_DIRECTION_SIGN, 0x20001),
                    Box(TRIGGER_CAMERA_NODE, 17), Box(TRIGGER_POINT, 1),
                    Box(TRIGGER_CAMERA_ZOOM, 7)}),
              1);
    Race(1);
    ProcessTriggers();
    for (const RaceTriggerCall* c : {&RaceTriggerCalls.SplitTime, &RaceTriggerCalls.DirectionSign,
                                     &RaceTriggerCalls.CameraNode, &RaceTriggerCalls.CameraZoom})
    {
        EXPECT_EQ(c->Count, 1);
        EXPECT_EQ(c->LastPlayer, &players[0]);
        EXPECT_EQ(c->LastFlags, TRIGGER_FIRST_EVER | TRIGGER_FIRST_THIS_FRAME);
    }
    EXPECT_EQ(RaceTriggerCalls.SplitTime.LastParameter, 9);
    EXPECT_EQ(RaceTriggerCalls.DirectionSign.LastParameter, 0x20001);
    EXPECT_EQ(RaceTriggerCalls.CameraNode.LastParameter, 17);
    EXPECT_EQ(RaceTriggerCalls.CameraZoom.LastParameter, 7);
    // No call record is checked for the point box. Its cleared FirstTime shows that the pass fired
    // it.
    EXPECT_EQ(TriggerTable.Triggers[3].FirstTime, 0);
}

TEST_F(TriggerTest, AThrowerThrowsOncePerRaceFromTheFirstMatchingThrower)
{
    GameObject throwers[3] = {};
    // The trigger's parameter, 5, matches the second and third throwers. Their different throw
    // types, 11 and 12, show which of them was used.
    ObjectThrowerData data[3] = {{4, 10, 2.0f, 0}, {5, 11, 2.0f, 0}, {5, 12, 0.0f, 0}};
    for (int i = 0; i < 3; ++i)
    {
        throwers[i].Type = OBJECT_TYPE_OBJECT_THROWER;
        throwers[i].TypeData = &data[i];
        throwers[i].NextObject = i < 2 ? &throwers[i + 1] : nullptr;
        // The x position equals the thrower's index, so a created position with x = 1 identifies
        // the second thrower.
        throwers[i].Body.Position = {float(i), 0, 0};
        throwers[i].Body.Rotation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    }
    ObjectList = {&throwers[0], &throwers[2]};
    GameObject thrown = {};
    // This is the object the pool call returns, so the test can read the velocity the handler
    // writes into it.
    ObjectPoolCalls.CreateResult = &thrown;
    ASSERT_EQ(Load({Box(TRIGGER_OBJECT_THROWER, 5)}), 1);
    // Both cars stand in the box and a second frame follows, which makes four handler calls. Only
    // the very first has TRIGGER_FIRST_EVER, hence one throw.
    Race(2);
    ProcessTriggers();
    ++RaceFrameCounter;
    ProcessTriggers();
    EXPECT_EQ(ObjectPoolCalls.CreateCount, 1);
    EXPECT_EQ(ObjectPoolCalls.CreateType, 11);
    EXPECT_EQ(ObjectPoolCalls.CreatePosition.x, 1.0f);
    EXPECT_EQ(thrown.Body.Velocity.z, 100.0f);
    // A stored type outside the 75 types throws nothing, and no later thrower stands in.
    for (int bad : {75, -1})
    {
        data[1].ThrowType = bad;
        ObjectThrowerTrigger(&players[0], TRIGGER_FIRST_EVER, 5, nullptr);
        EXPECT_EQ(ObjectPoolCalls.CreateCount, 1) << bad;
    }
    // Only the first firing throws.
    data[1].ThrowType = 11;
    ObjectThrowerTrigger(&players[0], TRIGGER_FIRST_THIS_FRAME, 5, nullptr);
    EXPECT_EQ(ObjectPoolCalls.CreateCount, 1);
}

TEST_F(TriggerTest, TheCameraTriggerAsksForASwoopOnlyForTheWatchedCarAfterThirtySeconds)
{
    Camera camera;
    // The camera watches the second car while only the first is in the race, so the timer, long
    // past its limit, must not lead to a request.
    camera.Target = &bodies[1];
    MainCamera = &camera;
    TriggerFileBox box = {TRIGGER_CAMERA, 0, {0, 0, 0}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
                          {100, 100, 100}};
    ASSERT_EQ(Load({box}), 1);
    Race(1);
    CameraSwoopTimer = -100.0f;
    CameraSwoopRequest = 0;
    ProcessTriggers();
    EXPECT_EQ(CameraSwoopRequest, 0);
    camera.Target = &bodies[0];
    CameraSwoopTimer = -29.9f;
    ProcessTriggers();
    EXPECT_EQ(CameraSwoopRequest, 0);
    // The limit itself counts: -29.9 is too early and -30.0 is enough. By now the box has fired
    // twice in this frame, so the request does not depend on the first-firing flags.
    CameraSwoopTimer = -30.0f;
    ProcessTriggers();
    EXPECT_EQ(CameraSwoopRequest, 1);
    // The axes come from the box's planes in order: first row right, second up, third look.
    EXPECT_EQ(CameraSwoopAxes.right.z, 1.0f);
    EXPECT_EQ(CameraSwoopAxes.up.y, 1.0f);
    EXPECT_EQ(CameraSwoopAxes.look.x, -1.0f);
}

TEST_F(TriggerTest, TheRepositionTriggerHoldsTheRepositionControl)
{
    ASSERT_EQ(Load({Box(TRIGGER_REPOSITION, 0)}), 1);
    Race(1);
    // Fire is already held, so the check below shows that the handler adds its bit and keeps the
    // others.
    players[0].Controls.Flags = CONTROL_FIRE;
    ProcessTriggers();
    EXPECT_EQ(players[0].Controls.Flags, CONTROL_FIRE | CONTROL_REPOSITION);
}

TEST_F(TriggerTest, PianoNotesFollowTheKeyboard)
{
    struct Case
    {
        int n, black, semitone, rate;
    };
    // The rate is 12000 plus 800 for each semitone: 54 semitones give 12000 + 43200 = 55200. With
    // black set, the note is one semitone below white key n, so white 2 is semitone 4 and its
    // black key 3.
    const Case cases[] = {
        {0, 0, 0, 12000}, {1, 0, 2, 13600}, {1, 1, 1, 12800},
        {2, 0, 4, 15200}, {2, 1, 3, 14400}, {31, 0, 54, 55200},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PianoSemitone(c.n, c.black), c.semitone) << c.n << " " << c.black;
        EXPECT_EQ(PianoNoteRate(c.n, c.black), c.rate) << c.n << " " << c.black;
    }
}

TEST_F(TriggerTest, WheelsOnThePianoStrikeAndLightKeys)
{
    struct Case
    {
        float x, z; // relative to the keyboard's front left corner
        int white;  // key struck, or -1
        int black;  // black-key table entry struck, or -1
    };
    // At x = 143 the depth decides: z = 200 strikes black key 1, z = 100 strikes white key 2. At x
    // = 107 no black key is in the way, so z = 200 still strikes white key 1. Along the right edge
    // 2285 counts and 2286 does not, and z = -1 is in front of the keyboard.
    const Case cases[] = {
        {143, 200, -1, 1}, {143, 100, 2, -1}, {107, 200, 1, -1}, {0, 0, 0, -1},
        {2285, 250, 31, -1}, {2286, 100, -1, -1}, {500, -1, -1, -1}, {35.7f, 112.5f, 0, -1},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so that a key struck earlier cannot be taken for this one.
        memset(PianoWhiteTimers, 0, sizeof(PianoWhiteTimers));
        memset(PianoBlackTimers, 0, sizeof(PianoBlackTimers));
        Car& car = players[0].Car;
        memset(car.Wheels, 0, sizeof(car.Wheels));
        // A wheel has to be both present and touching the floor to strike.
        car.Wheels[2].Flags = WHEEL_PRESENT | WHEEL_CONTACT_FLOOR;
        car.Wheels[2].Centre = {PIANO_LEFT_X + c.x, PIANO_Y, PIANO_FRONT_Z + c.z};
        // A wheel in the air strikes nothing.
        car.Wheels[3].Flags = WHEEL_PRESENT;
        car.Wheels[3].Centre = {PIANO_LEFT_X + 1000, PIANO_Y, PIANO_FRONT_Z + 50};
        // Flags of 0 let the wheels strike but draw nothing, which is why the polygon list is
        // still empty after the loop.
        PianoKeysTrigger(&players[0], 0, 0, nullptr);
        for (int k = 0; k < PIANO_WHITE_KEYS; ++k)
        {
            EXPECT_EQ(PianoWhiteTimers[k], k == c.white ? 16.0f : 0.0f) << c.x << " " << c.z;
        }
        for (int j = 0; j < PIANO_BLACK_KEYS; ++j)
        {
            EXPECT_EQ(PianoBlackTimers[j], j == c.black ? 16.0f : 0.0f) << c.x << " " << c.z;
        }
    }
    EXPECT_EQ(SemiPolyList.count, 0);
}

TEST_F(TriggerTest, TheFirstCallOfAFrameDrawsTheLitKeysAndFadesThem)
{
    memset(PianoWhiteTimers, 0, sizeof(PianoWhiteTimers));
    memset(PianoBlackTimers, 0, sizeof(PianoBlackTimers));
    // Three timers are running, two white and one black, so three polygons are expected. White
    // keys are drawn before black ones.
    PianoWhiteTimers[0] = 16.0f;
    PianoWhiteTimers[8] = 2.5f;
    PianoBlackTimers[1] = 16.0f;
    FrameTime = 0.1f;
    PianoKeysTrigger(&players[0], TRIGGER_FIRST_THIS_FRAME, 0, nullptr);
    ASSERT_EQ(SemiPolyList.count, 3);
    const SemiPoly& key0 = SemiPolyList.entries[0];
    EXPECT_EQ(key0.vertexCount, 4);
    EXPECT_EQ(key0.texturePage, 5);
    EXPECT_EQ(key0.semiMode, SEMI_ALPHA);
    EXPECT_EQ(key0.positions[0].x, PIANO_LEFT_X + 35.703125f);
    EXPECT_EQ(key0.positions[2].x, PIANO_LEFT_X + PIANO_KEY_WIDTH);
    EXPECT_EQ(key0.positions[2].z, PIANO_BACK_Z);
    EXPECT_EQ(key0.vertices[0].u, 0.5859375f + 0.015625f);
    EXPECT_EQ(key0.vertices[1].u, 0.5859375f + 0.03125f);
    EXPECT_EQ(key0.vertices[3].v, 0.91796875f);
    // The alpha is 12 times the timer, 16 * 12 = 192. It is worked out before the fade, or the
    // value would come from 8.8 instead of 16.
    EXPECT_EQ(key0.vertices[0].diffuse, (192u << 24) | 0xFF0C07u);
    // Key 8 is orange; 2.5 rounds to 2.
    EXPECT_EQ(SemiPolyList.entries[1].vertices[0].diffuse, (24u << 24) | 0xFF4700u);
    EXPECT_EQ(SemiPolyList.entries[1].vertices[0].u, 0.546875f);
    const SemiPoly& black = SemiPolyList.entries[2];
    // Black key 1 starts 53.55 into white key 1 and reaches over the line between white keys 1 and
    // 2.
    EXPECT_EQ(black.positions[0].x, PIANO_LEFT_X + PIANO_KEY_WIDTH + 53.5546875f);
    EXPECT_EQ(black.positions[0].z, -6412.5f);
    EXPECT_EQ(black.vertices[0].diffuse, (192u << 24) | 0x00FF00u);
    // The fade is 72 a second, so 0.1 s takes off 7.2. Key 8 had only 2.5 left and stops at 0
    // instead of going negative.
    EXPECT_FLOAT_EQ(PianoWhiteTimers[0], 16.0f - 7.2f);
    EXPECT_EQ(PianoWhiteTimers[8], 0.0f);
    // The first firing ever clears the white keys only; no frame flag draws nothing.
    PianoKeysTrigger(&players[0], TRIGGER_FIRST_EVER, 0, nullptr);
    EXPECT_EQ(PianoWhiteTimers[0], 0.0f);
    // The fade belongs to the first-this-frame flag. Without it this timer stays at 8.8, although
    // FrameTime is still 0.1.
    EXPECT_FLOAT_EQ(PianoBlackTimers[1], 16.0f - 7.2f);
    EXPECT_EQ(SemiPolyList.count, 3);
}

TEST_F(TriggerTest, TwoCarsOnThePianoBothStrikeButOnlyTheFirstDrawsTheKeys)
{
    memset(PianoWhiteTimers, 0, sizeof(PianoWhiteTimers));
    memset(PianoBlackTimers, 0, sizeof(PianoBlackTimers));
    // With no time passing the fade takes nothing off, so a struck key's timer can be compared
    // with 16 exactly.
    FrameTime = 0.0f;
    std::vector<TriggerFileBox> built = DeriveLevelTriggers(PIANO_LEVEL, 0);
    std::vector<TriggerFileBox> piano;
    for (const TriggerFileBox& b : built)
    {
        if (b.type == TRIGGER_PIANO)
        {
            piano.push_back(b);
        }
    }
    ASSERT_EQ(piano.size(), 1u);
    ASSERT_EQ(Load(piano), 1);
    for (int i = 0; i < 2; ++i)
    {
        // The body must be inside the piano's box for the trigger to fire, while the wheel set
        // below has to be at key height to strike. The cars stand 300 and 1100 from the left edge,
        // so they hit different keys.
        bodies[i].Body.Position = {PIANO_LEFT_X + 300.0f + 800.0f * i, piano[0].centre.y + 60.0f,
                                   -6400.0f};
        Wheel& w = players[i].Car.Wheels[0];
        w.Flags = WHEEL_PRESENT | WHEEL_CONTACT_FLOOR;
        w.Centre = {bodies[i].Body.Position.x, PIANO_Y, PIANO_FRONT_Z + 50.0f};
    }
    Race(2);
    ProcessTriggers();
    int first = static_cast<int>(300.0f / PIANO_KEY_WIDTH);
    int second = static_cast<int>(1100.0f / PIANO_KEY_WIDTH);
    EXPECT_EQ(PianoWhiteTimers[first], 16.0f);
    EXPECT_EQ(PianoWhiteTimers[second], 16.0f);
    // Only the first car's key was lit when it drew.
    EXPECT_EQ(SemiPolyList.count, 1);
}

namespace
{
// The texture coordinates a flat surface gives a point of its x-z outline; false outside it.
bool SurfaceUv(const LevelSurface& s, float x, float z, float* u, float* v)
{
    if (!LevelSurfaceCovers(s, x, z))
    {
        return false;
    }
    // Writes the point as c0 + a * (c1 - c0) + b * (c2 - c0) in the x-z plane and solves for a and
    // b; height plays no part. At corner 1, a is 1 and b is 0, which gives that corner's own
    // coordinates. An outline whose first three corners lie on a line would make det zero.
    const Vector &c0 = s.corners[0], &c1 = s.corners[1], &c2 = s.corners[2];
    float ax = c1.x - c0.x, az = c1.z - c0.z, bx = c2.x - c0.x, bz = c2.z - c0.z;
    float det = ax * bz - az * bx;
    float a = ((x - c0.x) * bz - (z - c0.z) * bx) / det;
    float b = (ax * (z - c0.z) - az * (x - c0.x)) / det;
    *u = s.u[0] + a * (s.u[1] - s.u[0]) + b * (s.u[2] - s.u[0]);
    *v = s.v[0] + a * (s.v[1] - s.v[0]) + b * (s.v[2] - s.v[0]);
    return true;
}

// The sum of the three colour channels, from 0 to 765, which is why the limits below are written
// as 3 times a channel value. u and v must stay below 1: at 1 the index equals the page's width or
// height, one past the last pixel.
int Brightness(const BitmapImage& page, float u, float v)
{
    uint32_t p = page.Pixel(static_cast<int>(u * page.width), static_cast<int>(v * page.height));
    return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
}
} // namespace

// Every key the piano lights lies over the key its level's road paints there: a white key's light
// has the texture coordinates of the painted key under it, a black key's light covers the dark
// black key painted into the white keys' backs, and a car on any key is inside the piano's box.
TEST_F(TriggerTest, EveryLitKeyLiesOverItsPaintedKeyAndInsideThePianoBox)
{
    LevelGeometry g;
    ASSERT_TRUE(BuildLevelGeometry(GetLevelDesign(PIANO_LEVEL), &g));
    std::vector<LevelSurface> surfaces, keys;
    DeriveLevelSurfaces(g, 0, &surfaces);
    for (const LevelSurface& s : surfaces)
    {
        if (s.kind == SURFACE_KIND_KEYS)
        {
            // A single page is painted below and sampled for every key, so the key surfaces must
            // all be on it.
            ASSERT_EQ(s.page, PIANO_PAGE);
            keys.push_back(s);
        }
    }
    const BitmapImage page = PaintLevelPage(PIANO_LEVEL, PIANO_PAGE, 256, 1);
    auto KeyUv = [&keys](float x, float z, float* u, float* v)
    {
        for (const LevelSurface& k : keys)
        {
            if (SurfaceUv(k, x, z, u, v))
            {
                // y grows downward, so a key's larger y puts it under the light, by less than 2
                // units.
                EXPECT_LT(k.corners[0].y, PIANO_Y + 2.0f);
                EXPECT_GT(k.corners[0].y, PIANO_Y) << "the light lies over the key";
                return true;
            }
        }
        return false;
    };
    FrameTime = 0.0f;
    // All timers are set, so the handler draws the whole keyboard: entry i is white key i, and the
    // black keys follow from PIANO_WHITE_KEYS on.
    for (float& t : PianoWhiteTimers)
    {
        t = 16.0f;
    }
    for (float& t : PianoBlackTimers)
    {
        t = 16.0f;
    }
    PianoKeysTrigger(&players[0], TRIGGER_FIRST_THIS_FRAME, 0, nullptr);
    ASSERT_EQ(SemiPolyList.count, PIANO_WHITE_KEYS + PIANO_BLACK_KEYS);
    for (int i = 0; i < SemiPolyList.count; ++i)
    {
        SCOPED_TRACE(i);
        const SemiPoly& lit = SemiPolyList.entries[i];
        float x0 = lit.positions[0].x, x1 = lit.positions[2].x;
        float z0 = lit.positions[0].z, z1 = lit.positions[2].z;
        // In front of the notches the white keys' faces have.
        float mu = (lit.vertices[0].u + lit.vertices[2].u) * 0.5f;
        float mv = lit.vertices[0].v + (lit.vertices[2].v - lit.vertices[0].v) * 0.25f;
        // This covers the black keys' lights as well. They too must take their texture from a
        // light part of the page, because the colour comes from the vertices.
        EXPECT_GT(Brightness(page, mu, mv), 3 * 200) << "a light face, to take the key's colour";
        float u = 0.0f, v = 0.0f;
        if (i < PIANO_WHITE_KEYS)
        {
            for (int c = 0; c < 4; ++c)
            {
                // Corners pulled a hair into the strip, so they fall on its own key.
                float x = lit.positions[c].x + (c == 0 || c == 3 ? 0.01f : -0.01f);
                // Corners 0 and 1 are at the front and 2 and 3 at the back, so the first two move
                // back and the others forward.
                float z = lit.positions[c].z + (c < 2 ? 0.01f : -0.01f);
                ASSERT_TRUE(KeyUv(x, z, &u, &v)) << c;
                EXPECT_NEAR(u, lit.vertices[c].u, 1e-4f) << c;
                EXPECT_NEAR(v, lit.vertices[c].v, 1e-4f) << c;
            }
            // The coordinate comparison is for white keys. A black key's light borrows its texture
            // from elsewhere, so it is checked by the painted brightness beneath it instead.
            continue;
        }
        // Inside a black key's light the painted key is black; beside it, white.
        for (float z = z0 + 4.0f; z < z1 - 4.0f; z += 10.0f)
        {
            // The samples keep 3 units from the sides and 4 from the ends, away from the painted
            // edge. Dark means a sum below 180 and light above 360, which leaves a wide gap for
            // shading.
            for (float x = x0 + 3.0f; x < x1 - 3.0f; x += 4.0f)
            {
                ASSERT_TRUE(KeyUv(x, z, &u, &v));
                EXPECT_LT(Brightness(page, u, v), 3 * 60) << x << " " << z;
            }
            for (float x : {x0 - 4.0f, x1 + 4.0f})
            {
                ASSERT_TRUE(KeyUv(x, z, &u, &v));
                EXPECT_GT(Brightness(page, u, v), 3 * 120) << x << " " << z;
            }
        }
    }
    // A car body stands a little over the keys it rolls on, anywhere on the keyboard.
    for (int reversed = 0; reversed < 2; ++reversed)
    {
        std::vector<TriggerFileBox> piano;
        for (const TriggerFileBox& b : DeriveLevelTriggers(PIANO_LEVEL, reversed))
        {
            if (b.type == TRIGGER_PIANO)
            {
                piano.push_back(b);
            }
        }
        ASSERT_EQ(piano.size(), 1u);
        // The left edge, middle and right edge, each at the front and back and at two body
        // heights, make 12 points for each direction.
        for (float x :
             {PIANO_LEFT_X, PIANO_LEFT_X + PIANO_WIDTH * 0.5f, PIANO_LEFT_X + PIANO_WIDTH})
        {
            for (float z : {PIANO_FRONT_Z, PIANO_BACK_Z})
            {
                for (float up : {10.0f, 60.0f})
                {
                    Vector p = {x, PIANO_Y - up, z};
                    Vector d = SubtractVectors(p, piano[0].centre);
                    for (int a = 0; a < 3; ++a)
                    {
                        float half = a == 0 ? piano[0].halfSize.x
                                            : (a == 1 ? piano[0].halfSize.y : piano[0].halfSize.z);
                        // The distance along a row is compared with that row's half size, as the
                        // box test does, and a point exactly on a face passes.
                        EXPECT_LE(std::fabs(DotProduct(d, piano[0].rows[a])), half)
                            << x << " " << z << " " << up;
                    }
                }
            }
        }
    }
}

TEST(TriggerFiles, EveryTriggerTypeIsBuiltAndEveryBuiltFileLoads)
{
    // This test does not use the fixture, so it saves and restores the globals it changes itself.
    SavedGlobals saved;
    saved.Keep(LogFileName);
    saved.KeepDataRoot();
    saved.Then([] { FreeTriggers(); });
    LogFileName = nullptr;
    std::filesystem::path root = BuilderDataRoot();
    ASSERT_FALSE(root.empty());
    PlatformSetDataRoot(root.c_str());
    PlatformClearPathCache();
    std::set<int> types;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        std::string dir = LevelInfoTable[level].Directory;
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            // The loader is given a path with backslashes, while the existence check joins the
            // parts with the host's own separator. In reversed mode both go one directory deeper.
            std::string path = "levels\\" + dir + "\\" + (reversed ? "reversed\\" : "") + dir + ".tri";
            // The loader also returns 1 for a missing file, so its result alone would not show
            // that the file is absent.
            ASSERT_TRUE(std::filesystem::exists(root / "levels" / dir / (reversed ? "reversed" : "") /
                                                (dir + ".tri")))
                << path;
            ASSERT_EQ(LoadTriggers(path.c_str()), 1) << path;
            ASSERT_GT(TriggerTable.Count, 0) << path;
            std::vector<TriggerFileBox> derived = DeriveLevelTriggers(level, reversed);
            // The file on disk must hold as many boxes as the builder derives now, so a data
            // directory with a different number of boxes fails here.
            ASSERT_EQ(TriggerTable.Count, static_cast<int32_t>(derived.size())) << path;
            for (int32_t i = 0; i < TriggerTable.Count; ++i)
            {
                const Trigger& t = TriggerTable.Triggers[i];
                ASSERT_NE(t.Handler, nullptr) << path;
                types.insert(t.Type);
                if (t.Type == TRIGGER_SPLIT_TIME)
                {
                    EXPECT_TRUE(t.Parameter >= 0 && t.Parameter <= 9) << path;
                }
                // Every box axis is a unit row, so its planes measure distances.
                for (const Plane& p : t.Planes)
                {
                    EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-4f) << path;
                }
            }
        }
    }
    // The set is collected over every level and both directions; a single level need not use all
    // the types.
    EXPECT_EQ(types.size(), static_cast<size_t>(TRIGGER_TYPE_COUNT));
}

TEST(TriggerFiles, TheStartLineAndSplitsLieOnTheRoadInBothDirections)
{
    // Split 0 lies a quarter of the lap from the start, in the direction driven: reversed, it is
    // where the normal direction's split 2 is.
    std::vector<TriggerFileBox> normal = DeriveLevelTriggers(0, 0);
    std::vector<TriggerFileBox> reversed = DeriveLevelTriggers(0, 1);
    auto find = [](const std::vector<TriggerFileBox>& list, int type, int parameter)
    {
        for (const TriggerFileBox& b : list)
        {
            if (b.type == type && b.parameter == parameter)
            {
                return b;
            }
        }
        // A type of -1 matches no trigger type, so the type checks on the splits below report a
        // box that was not found.
        return TriggerFileBox{-1, 0, {}, {}, {}};
    };
    TriggerFileBox n0 = find(normal, TRIGGER_SPLIT_TIME, 0);
    // Split 2 of the reversed lap is three quarters of the way round, which is a quarter of the
    // way in the normal direction, where split 0 is.
    TriggerFileBox r2 = find(reversed, TRIGGER_SPLIT_TIME, 2);
    ASSERT_EQ(n0.type, TRIGGER_SPLIT_TIME);
    ASSERT_EQ(r2.type, TRIGGER_SPLIT_TIME);
    EXPECT_NEAR(n0.centre.x, r2.centre.x, 1.0f);
    EXPECT_NEAR(n0.centre.z, r2.centre.z, 1.0f);
    // The boxes share a place but face opposite ways, so the third row changes sign. The same
    // holds for the start line below, compared by z.
    EXPECT_NEAR(n0.rows[2].x, -r2.rows[2].x, 1e-3f);
    TriggerFileBox sn = find(normal, TRIGGER_POINT, 0);
    TriggerFileBox sr = find(reversed, TRIGGER_POINT, 0);
    EXPECT_NEAR(sn.centre.x, sr.centre.x, 1.0f);
    EXPECT_NEAR(sn.rows[2].z, -sr.rows[2].z, 1e-3f);
}
