// The object control pass and the collision and move passes on pool objects over a builder
// arena: sleeping and waking, the pair rules, the touch table, the train, remote smoothing, and
// the state hash of a scene run twice in one process and once in another.
#include "objects/objects.h"
#include "physics/object_control.h"
#include "physics/object_moves.h"
#include "physics/state_hash.h"
#include "race/players.h"
#include "support/saved_globals.h"
#include "support/temp_folder.h"

#include "physics/contact_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
class ObjectPassTest : public ContactTest
{
protected:
    void SetUp() override
    {
        ContactTest::SetUp();
        saved.Keep(PlayerTable);
        saved.Keep(CurrentGame.GameType);
    }

    GameObject* AddBall(float radius, float mass, const Vector& at)
    {
        return ObjectOf(AddSphere(radius, mass, at));
    }
};

TEST_F(ObjectPassTest, SettlingBodySleepsAfterAFifthOfASecondBelowTheRestSpeeds)
{
    struct Case
    {
        Vector velocity, spin;
        bool sleeps;
    };
    const Case cases[] = {
        {{29, -29, 29}, {0, 0, 0}, true}, {{30, 0, 0}, {0, 0, 0}, false},
        {{0, 0, -30}, {0, 0, 0}, false},  {{0, 0, 0}, {0.99f, -0.99f, 0.99f}, true},
        {{0, 0, 0}, {0, 1.0f, 0}, false},
    };
    for (const Case& c : cases)
    {
        GameObject* o = AddBall(10, 1, {0, -500, 0});
        o->Body.WorldCollision = 1;
        int steps = 0;
        while (steps < 100 && o->AiHandler)
        {
            o->Body.Velocity = c.velocity;
            o->Body.AngularVelocity = c.spin;
            SettlingBodyAi(o);
            ++steps;
        }
        EXPECT_EQ(Asleep(o), c.sleeps) << steps;
        if (c.sleeps)
        {
            // Just over 0.2 s of 8 ms steps; the step that falls asleep does not integrate.
            EXPECT_GE(steps, 25);
            EXPECT_LE(steps, 27);
            EXPECT_EQ(o->SavedAiHandler, SettlingBodyAi);
            EXPECT_EQ(o->SavedMoveHandler, BodyMove);
            EXPECT_EQ(o->Body.WorldCollision, 0);
            EXPECT_EQ(o->Body.Velocity.x, 0.0f);
            EXPECT_EQ(o->Body.AngularVelocity.x, 0.0f);
        }
        FreeObject(o);
    }
}

TEST_F(ObjectPassTest, ABodyLeftAloneSleepsAndAnotherThatHitsItWakesIt)
{
    LoadArena(1000, 0);
    AddGravity();
    GameObject* ground = AddBall(20, 1, {0, -20.5f, 0});
    Step(200);
    ASSERT_TRUE(Asleep(ground));
    // Asleep, the pass skips its ai handler but still clears the drawn flag.
    ground->RenderFlags = OBJECT_RENDER_VISIBLE;
    Step();
    EXPECT_EQ(ground->RenderFlags, 0u);
    EXPECT_TRUE(Asleep(ground));

    GameObject* falling = AddBall(20, 1, {5, -200, 0});
    int steps = 0;
    while (steps < 200 && Asleep(ground))
    {
        Step();
        ++steps;
    }
    ASSERT_LT(steps, 200);
    EXPECT_EQ(ground->AiHandler, SettlingBodyAi);
    EXPECT_EQ(ground->MoveHandler, BodyMove);
    EXPECT_EQ(ground->Body.WorldCollision, 1);
    EXPECT_GT(falling->Body.ObjectContactCount + ground->Body.ObjectContactCount, 0);
}

TEST_F(ObjectPassTest, TwoSleepersSideBySideAreNotPairTested)
{
    LoadArena(1000, 0);
    AddGravity();
    GameObject* a = AddBall(20, 1, {0, -20.5f, 0});
    GameObject* b = AddBall(20, 1, {40.5f, -20.5f, 0});
    Step(200);
    ASSERT_TRUE(Asleep(a));
    ASSERT_TRUE(Asleep(b));
    for (int i = 0; i < 50; ++i)
    {
        Step();
        ASSERT_EQ(BodyContactPool.Used, 0) << i;
        ASSERT_TRUE(Asleep(a) && Asleep(b)) << i;
    }
}

// A ball lifting off a sleeping crate's top, just inside it but moving away: the pair test
// reports the hit and clears both sleeping flags, but the crate gets no contact and sleeps on,
// flag and all, so it is neither integrated nor tested against other sleepers.
TEST_F(ObjectPassTest, ASleeperThatGetsNoContactKeepsSleeping)
{
    LoadArena(1000, 0);
    AddGravity();
    Matrix identity;
    SetIdentityMatrix(&identity);
    GameObject* crate = ObjectOf(AddHullCrate(4, {0, -20.5f, 0}, identity));
    Step(200);
    ASSERT_TRUE(Asleep(crate));
    const float top = crate->Body.Position.y - 20.0f;
    GameObject* ball = AddBall(10, 1, {0, top - 9.0f, 0});
    ball->AiHandler = BodyAi;
    ball->Body.Velocity = {0, -100, 0}; // up
    Step();
    EXPECT_EQ(crate->Body.ContactCount, 0);
    EXPECT_TRUE(Asleep(crate));
    EXPECT_EQ(crate->Body.Sleeping, 1);
}

// Two balls rolling into each other, inside the grid or outside it, with object collision on or
// off for one of them. The grid finds the pair once, from the smaller id: one contact record a
// side. Outside the grid each ball walks the list and tests the other, so each side gets two.
TEST_F(ObjectPassTest, PairRulesInsideAndOutsideTheGrid)
{
    struct Case
    {
        const char* name;
        float x; // of the meeting point; the arena's grid covers +-1000
        int collision;
        bool meet;
        int records; // in the pool on the step they meet
    };
    const Case cases[] = {
        {"in the grid", 0, 1, true, 2},
        {"outside the grid", 5000, 1, true, 4},
        {"collision off", 0, 0, false, 0},
        {"collision off outside the grid", 5000, 0, false, 0},
    };
    LoadArena(1000, 0);
    for (const Case& c : cases)
    {
        FreeObjectPool();
        ASSERT_EQ(InitObjects(), 1);
        GameObject* left = AddBall(20, 1, {c.x - 60, -300, 0});
        GameObject* right = AddBall(20, 1, {c.x + 60, -300, 0});
        left->AiHandler = right->AiHandler = BodyAi;
        left->Body.Velocity = {300, 0, 0};
        right->Body.Velocity = {-300, 0, 0};
        right->Body.ObjectCollision = c.collision;
        if (!c.collision)
        {
            // Objects that collide with others stand first in the list.
            MoveObjectToListHead(left);
        }
        EXPECT_EQ(left->NearCells[0] == nullptr, c.x > 1000) << c.name;
        bool met = false;
        for (int i = 0; i < 60 && !met; ++i)
        {
            Step();
            met = left->Body.ObjectContactCount > 0 || right->Body.ObjectContactCount > 0;
        }
        EXPECT_EQ(met, c.meet) << c.name;
        EXPECT_EQ(BodyContactPool.Used, c.records) << c.name;
        if (c.meet)
        {
            Step(10);
            EXPECT_LT(left->Body.Velocity.x, 150.0f) << c.name;
        }
    }
}

TEST_F(ObjectPassTest, TouchTableReadsInBothOrdersAndClearsEverySlot)
{
    static Player players[CAR_TOUCH_TABLE_SIZE];
    PlayerTable = players;
    GameObject* cars[3];
    const int slots[3] = {3, 299, 250};
    for (int i = 0; i < 3; ++i)
    {
        cars[i] = AllocObject();
        cars[i]->Type = OBJECT_TYPE_CAR_BODY;
        cars[i]->Owner = &players[slots[i]];
    }
    GameObject* prop = AllocObject();
    MarkCarsTouched(cars[1], cars[0]);
    MarkCarsTouched(cars[1], cars[2]);
    EXPECT_EQ(HaveCarsTouched(cars[0], cars[1]), 1);
    EXPECT_EQ(HaveCarsTouched(cars[1], cars[0]), 1);
    EXPECT_EQ(HaveCarsTouched(cars[2], cars[1]), 1);
    EXPECT_EQ(HaveCarsTouched(cars[0], cars[2]), 0);
    EXPECT_EQ(HaveCarsTouched(cars[0], prop), 0); // no player: never touched, nothing written
    ClearTouchTable();
    EXPECT_EQ(HaveCarsTouched(cars[1], cars[2]), 0);
    EXPECT_EQ(HaveCarsTouched(cars[0], cars[1]), 0);
    // Cleared too: the mark of a car since taken off the list, and a stale byte between two cars
    // on it, as a table put back bytewise leaves.
    MarkCarsTouched(cars[1], cars[2]);
    FreeObject(cars[1]);
    CarTouchTable[3][250] = 1;
    ClearTouchTable();
    EXPECT_EQ(CarTouchTable[250][299], 0);
    EXPECT_EQ(HaveCarsTouched(cars[0], cars[2]), 0);
}

TEST_F(ObjectPassTest, HandlerFreeingTheNextObjectInBothPasses)
{
    static std::vector<GameObject*> ran;
    ran.clear();
    const ObjectHandler record = [](GameObject* o) { ran.push_back(o); };
    const ObjectHandler freeNext = [](GameObject* o)
    {
        ran.push_back(o);
        FreeObject(o->NextObject);
    };
    for (int movePass = 0; movePass < 2; ++movePass)
    {
        FreeObjectPool();
        ASSERT_EQ(InitObjects(), 1);
        ran.clear();
        GameObject* o[4];
        for (GameObject*& x : o)
        {
            x = AllocObject();
            x->Flags = OBJECT_FLAG_AI;
            x->Body.Position = {0, -10000, 0};
            (movePass ? x->MoveHandler : x->AiHandler) = record;
        }
        (movePass ? o[1]->MoveHandler : o[1]->AiHandler) = freeNext;
        movePass ? ProcessObjectMoves() : ProcessObjectAi();
        EXPECT_EQ(ran, (std::vector<GameObject*>{o[0], o[1], o[3]})) << movePass;
        EXPECT_EQ(ObjectCount, 3);
        EXPECT_EQ(o[2]->InUse, 0);
    }
}

TEST_F(ObjectPassTest, TrainRunsAlongItsPathAndJumpsBackWithItsPolygons)
{
    struct Case
    {
        float z, expected;
    };
    const Case cases[] = {{-1000, -1001.6f}, {-11498, -11499.6f}, {-11499.9f, TRAIN_RESTART_Z}};
    for (const Case& c : cases)
    {
        GameObject* train = AllocObject();
        InitBody(&train->Body);
        Matrix identity;
        SetIdentityMatrix(&identity);
        Vector at = {10, -20, c.z};
        PlaceBody(&train->Body, &at, &identity);
        CollisionPoly side = {};
        side.FacePlane = {0, 0, 1, -c.z}; // the plane z = c.z
        train->Body.Skin.WorldPolys = &side;
        train->Body.Skin.PolyCount = 1;
        FrameTime = 0.008f;
        TrainAi(train);
        EXPECT_NEAR(train->Body.Position.z, c.expected, 0.01f) << c.z;
        EXPECT_EQ(train->Body.Position.x, 10.0f);
        // The polygon went the whole way with the train.
        EXPECT_NEAR(-side.FacePlane.d, c.expected, 0.01f) << c.z;
        EXPECT_EQ(train->Body.Velocity.z, 0.0f); // moved, not integrated
        train->Body.Skin.WorldPolys = nullptr;
        train->Body.Skin.PolyCount = 0;
        FreeObject(train);
    }
}

// A train running from one grid cell into the next is listed in the cell it runs in, so the pair
// pass meets it all along its track.
TEST_F(ObjectPassTest, TrainMovesFromCellToCell)
{
    LoadArena(1000, 0);
    GameObject* train = AllocObject();
    InitBody(&train->Body);
    Matrix identity;
    SetIdentityMatrix(&identity);
    const Vector at = {10, -20, 900};
    PlaceBody(&train->Body, &at, &identity);
    UpdateObjectGridCells(train);
    const int first = train->CellIndex;
    ASSERT_GE(first, 0);
    FrameTime = 0.008f;
    int crossings = 0;
    for (int n = 0; n < 600; ++n)
    {
        const int before = train->CellIndex;
        TrainAi(train);
        const int now = GetGridCellIndex(&train->Body.Position);
        ASSERT_EQ(train->CellIndex, now) << n;
        crossings += now != before;
    }
    EXPECT_GE(crossings, 1);
    bool listed = false;
    for (GameObject* o = CollisionGrid.Cells[train->CellIndex].Objects; o; o = o->NextCellObject)
    {
        listed = listed || o == train;
    }
    EXPECT_TRUE(listed);
    for (GameObject* o = CollisionGrid.Cells[first].Objects; o; o = o->NextCellObject)
    {
        EXPECT_NE(o, train);
    }
    FreeObject(train);
}

// Three states of a body moving at 100 units a second along x, sent 50 ms apart.
void FillHistory(GameObject* o, uint32_t start, uint32_t gap, int count)
{
    for (int i = 0; i < 3; ++i)
    {
        ObjectStateSlot& s = o->StateHistory[i];
        s.Time = start + gap * uint32_t(i);
        s.Position = {100.0f * 0.05f * float(i), -50, 0};
        s.Orientation = {0, 0, 0, 1};
        s.Velocity = {100, 0, 0};
        s.AngularVelocity = {0, 0.5f, 0};
        s.Fresh = 1;
        o->HistoryOrder[i] = i;
    }
    o->HistoryCount = count;
    o->Remote = 1;
}

TEST_F(ObjectPassTest, RemoteSmoothingFromThreeStatesFewerAndDuplicates)
{
    CurrentGame.GameType = GAME_TYPE_MULTIPLAYER;
    struct Case
    {
        const char* name;
        uint32_t start, gap;
        int count;
        uint32_t now; // after the start
        bool snaps;
    };
    const Case cases[] = {
        {"three close states", 1000, 50, 3, 110, false},
        {"across the clock's wrap", 0xFFFFFFC0u, 50, 3, 110, false},
        {"two states", 1000, 50, 2, 110, true},
        {"gap too long", 1000, 600, 3, 1210, true},
        {"duplicate times", 1000, 0, 3, 10, false},
    };
    for (const Case& c : cases)
    {
        GameObject* o = AddBall(10, 1, {0, -50, 0});
        o->Body.WorldCollision = 0;
        FillHistory(o, c.start, c.gap, c.count);
        RaceTime = c.start + c.now;
        InterpolateRemoteBody(o);
        const Vector& p = o->Body.Position;
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(o->Body.Orientation.w)) << c.name;
        EXPECT_EQ(o->Body.Velocity.x, 100.0f) << c.name;
        EXPECT_EQ(o->StateHistory[2].Fresh, 0) << c.name;
        if (c.snaps)
        {
            EXPECT_EQ(p.x, o->StateHistory[2].Position.x) << c.name;
            EXPECT_EQ(o->HistoryCount, c.count == 3 ? 1 : c.count) << c.name;
        }
        else if (c.gap > 0)
        {
            // 1 % of the way to the curve's 11 units.
            EXPECT_NEAR(p.x, 0.11f, 0.01f) << c.name;
            EXPECT_EQ(o->HistoryCount, 3) << c.name;
        }
        else
        {
            // Equal times give one point: 1 % of the way to it, orientation kept.
            EXPECT_NEAR(p.x, 0.01f * o->StateHistory[2].Position.x, 0.001f) << c.name;
            EXPECT_EQ(o->Body.Orientation.w, 1.0f) << c.name;
        }
        FreeObject(o);
    }
}

// Balls scattered by the shared generator and dropped into a walled pit; they never sleep, so
// the hash covers them all.
class ObjectDeterminismTest : public ObjectPassTest
{
public:
    uint64_t Run()
    {
        FreeObjectPool();
        EXPECT_EQ(InitObjects(), 1);
        RaceTime = 0;
        ResetContactPools();
        SeedRandom(1234);
        for (int i = 0; i < 24; ++i)
        {
            Vector at = {float(Random() % 600 - 300), -60.0f - float(Random() % 400),
                         float(Random() % 600 - 300)};
            GameObject* o = AddBall(20.0f + float(Random() % 10), 1.0f, at);
            o->AiHandler = BodyAi;
            o->Body.Velocity = {float(Random() % 200 - 100), 0, float(Random() % 200 - 100)};
        }
        Step(1000);
        return HashBodyStates();
    }
};

TEST_F(ObjectDeterminismTest, SameSeedGivesTheSameHashTwiceAndInAnotherProcess)
{
    LoadArena(400, 300);
    AddGravity();
    uint64_t first = Run();
    uint64_t second = Run();
    EXPECT_EQ(first, second);
    EXPECT_NE(first, 0xcbf29ce484222325ull); // bodies were hashed

    TempFolder folder;
    std::string out = folder / "hash.txt";
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=ObjectDeterminismTest.ChildPrintsItsHash";
    std::string env = "ZORVIC_HASH_OUT=" + out;
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
    {
        envs.push_back(*e);
    }
    envs.push_back(env);
    std::vector<char*> envp, argv = {self.data(), filter.data(), nullptr};
    for (auto& e : envs)
    {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(out);
    unsigned long long child = 0;
    in >> child;
    EXPECT_EQ(child, first);
}

// What carries into the next step changes the hash: the pending impulses, the push-out, the rest
// timer, and a sleeping body's pose and flag.
TEST_F(ObjectPassTest, HashCoversWhatMovesABodyNextStep)
{
    LoadArena(1000, 0);
    AddGravity();
    GameObject* sleeper = AddBall(20, 1, {0, -20.5f, 0});
    Step(200);
    ASSERT_TRUE(Asleep(sleeper));
    GameObject* awake = AddBall(20, 1, {300, -200, 0});
    awake->AiHandler = BodyAi;
    Step();
    const uint64_t base = HashBodyStates();
    struct Case
    {
        const char* name;
        float* value;
    };
    const Case cases[] = {
        {"pending impulse", &awake->Body.Impulse.x},
        {"pending angular impulse", &awake->Body.AngularImpulse.z},
        {"push-out shift", &awake->Body.Shift.y},
        {"rest timer", &awake->Body.RestTimer},
        {"sleeping body's position", &sleeper->Body.Position.x},
    };
    for (const Case& c : cases)
    {
        const float kept = *c.value;
        *c.value += 0.5f;
        EXPECT_NE(HashBodyStates(), base) << c.name;
        *c.value = kept;
        EXPECT_EQ(HashBodyStates(), base) << c.name;
    }
    sleeper->Body.Sleeping = 0;
    EXPECT_NE(HashBodyStates(), base) << "sleeping flag";
    sleeper->Body.Sleeping = 1;
}

// The second process's half: registered only there, so it is no test of its own in a run.
class ObjectDeterminismChild : public ObjectDeterminismTest
{
public:
    void TestBody() override
    {
        LoadArena(400, 300);
        AddGravity();
        std::ofstream(std::getenv("ZORVIC_HASH_OUT")) << Run();
    }
};

const bool ChildRegistered =
    std::getenv("ZORVIC_HASH_OUT") &&
    ::testing::RegisterTest("ObjectDeterminismTest", "ChildPrintsItsHash", nullptr, nullptr,
                            __FILE__, __LINE__,
                            []() -> ObjectDeterminismTest* { return new ObjectDeterminismChild; });
} // namespace
