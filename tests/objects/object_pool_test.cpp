// The object pool: allocation and its reset, freeing from any place in the list, the finds, and
// the per-frame pass with handlers that free objects and the level box.
#include "objects/objects.h"

#include "race/players.h"
#include "scene/world_mesh.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Gives each test a pool of its own. The globals are kept first and ObjectPool is then cleared, so
// InitObjects starts without touching a pool that existed before. TearDown frees the test's pool
// while saved is still alive, since members are destroyed only after TearDown has run.
class ObjectPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.Keep(ObjectList);
        saved.Keep(ObjectPool);
        saved.Keep(ObjectFreeList);
        saved.Keep(ObjectCount);
        saved.Keep(ObjectIdCounter);
        saved.Keep(FixedObjectIdCounter);
        saved.Keep(LevelBounds);
        saved.Keep(BattleTagObject);
        ObjectPool = nullptr;
        ASSERT_EQ(InitObjects(), 1);
        // Lower and upper limit for each axis in turn, giving a box from -100 to 100.
        LevelBounds = {-100, 100, -100, 100, -100, 100};
        Visits().clear();
    }
    void TearDown() override
    {
        FreeObjectPool();
    }

    // Records the objects whose handlers ran, in order. Handlers are plain function pointers, so
    // their lambdas cannot capture and need static storage to write to. That storage outlives a
    // test, which is why SetUp clears it.
    static std::vector<GameObject*>& Visits()
    {
        static std::vector<GameObject*> visits;
        return visits;
    }

    // The list read forwards, checked against its backward links.
    static std::vector<GameObject*> ListOrder()
    {
        std::vector<GameObject*> order;
        GameObject* prev = nullptr;
        for (GameObject* o = ObjectList.Head; o; o = o->NextObject)
        {
            EXPECT_EQ(o->PrevObject, prev);
            order.push_back(o);
            prev = o;
        }
        // The last record reached must be the tail, and the length must equal ObjectCount. Calling
        // this helper therefore checks the whole list even when the returned order is not used.
        EXPECT_EQ(ObjectList.Tail, prev);
        EXPECT_EQ(int32_t(order.size()), ObjectCount);
        return order;
    }

    // Free records are chained through the same NextObject field as live ones, so a record must
    // never be in both lists at once.
    static int FreeListLength()
    {
        int n = 0;
        for (GameObject* o = ObjectFreeList; o; o = o->NextObject)
        {
            ++n;
        }
        return n;
    }

    SavedGlobals saved;
};

TEST_F(ObjectPoolTest, InitChainsEveryRecordAndAllocResetsBookkeeping)
{
    EXPECT_EQ(ObjectFreeList, &ObjectPool[0]);
    for (int i = 0; i < OBJECT_POOL_SIZE; ++i)
    {
        ASSERT_EQ(ObjectPool[i].PoolSlot, i);
        // PrevObject gives the address order only in a new pool; the later tests follow the free
        // list forwards alone.
        ASSERT_EQ(ObjectPool[i].PrevObject, i ? &ObjectPool[i - 1] : nullptr);
    }
    EXPECT_EQ(ObjectPool[OBJECT_POOL_SIZE - 1].NextObject, nullptr);

    // A record dirtied by an earlier life comes back clean.
    GameObject* first = AllocObject();
    first->FieldPriority = 7;
    first->CameraDistanceFactor = 3;
    first->AiHandler = [](GameObject*) {};
    first->SavedMoveHandler = first->AiHandler;
    first->Remote = 1;
    first->CellIndex = 4;
    FreeObject(first);
    GameObject* o = AllocObject();
    EXPECT_EQ(o, first);
    // The record is reused but the id is not: the first allocation took 0, this one takes 1 and
    // the counter moves on to 2.
    EXPECT_EQ(o->ObjectId, 1);
    EXPECT_EQ(ObjectIdCounter, 2);
    EXPECT_EQ(o->FieldPriority, 2);
    EXPECT_EQ(o->CameraDistanceFactor, 1.0f);
    EXPECT_EQ(o->AiHandler, nullptr);
    EXPECT_EQ(o->SavedMoveHandler, nullptr);
    EXPECT_EQ(o->Remote, 0);
    // Unset is -1, not 0, for the cell index.
    EXPECT_EQ(o->CellIndex, -1);
    EXPECT_EQ(o->GlobalObjectId, NO_GLOBAL_OBJECT_ID);
    EXPECT_EQ(o->ReplayPosition.y, 1.0e6f);
    EXPECT_EQ(o->NextObject, nullptr);
    EXPECT_EQ(ObjectCount, 1);
}

TEST_F(ObjectPoolTest, FullPoolGivesNoneAndFreeAllEmptiesIt)
{
    for (int i = 0; i < OBJECT_POOL_SIZE; ++i)
    {
        ASSERT_NE(AllocObject(), nullptr);
    }
    GameObject* tail = ObjectList.Tail;
    // A refused allocation must leave everything alone: the count, the tail and, as checked below,
    // the id counter.
    EXPECT_EQ(AllocObject(), nullptr);
    EXPECT_EQ(ObjectCount, OBJECT_POOL_SIZE);
    EXPECT_EQ(ObjectList.Tail, tail);
    EXPECT_EQ(ObjectIdCounter, OBJECT_POOL_SIZE);

    FreeAllObjects();
    EXPECT_EQ(ObjectCount, 0);
    EXPECT_EQ(ObjectList.Head, nullptr);
    EXPECT_EQ(ObjectList.Tail, nullptr);
    // Every record has to be back on the free list; an empty live list alone would not reveal lost
    // records.
    EXPECT_EQ(FreeListLength(), OBJECT_POOL_SIZE);
}

TEST_F(ObjectPoolTest, FreeingHeadTailMiddleAndOnlyKeepsTheListWhole)
{
    GameObject* a = AllocObject();
    GameObject* b = AllocObject();
    GameObject* c = AllocObject();
    GameObject* d = AllocObject();
    // b goes from the middle, then a from the head, d from the tail and c as the only object left.
    // Each case repairs a different set of links, and ListOrder checks them in both directions.
    FreeObject(b);
    EXPECT_EQ(ListOrder(), (std::vector<GameObject*>{a, c, d}));
    FreeObject(a);
    EXPECT_EQ(ListOrder(), (std::vector<GameObject*>{c, d}));
    FreeObject(d);
    EXPECT_EQ(ListOrder(), (std::vector<GameObject*>{c}));
    FreeObject(c);
    EXPECT_EQ(ListOrder(), std::vector<GameObject*>{});
    // The most recently freed record is reused first; freeing a free record changes nothing.
    EXPECT_EQ(ObjectFreeList, c);
    // Linking c in a second time would make it point to itself and leave a free list without an
    // end, besides counting the object off twice.
    FreeObject(c);
    EXPECT_EQ(ObjectCount, 0);
    EXPECT_EQ(FreeListLength(), OBJECT_POOL_SIZE);
    EXPECT_EQ(AllocObject(), c);
}

TEST_F(ObjectPoolTest, FreeRunsTheFreeHandlerFirstAndReleasesWhatTheObjectOwns)
{
    // Static because the handler lambda cannot capture. They are reset below so that repeating the
    // test in one process starts from zero.
    static int handlerCalls;
    static bool dataSeen;
    handlerCalls = 0;
    dataSeen = false;
    GameObject* o = AllocObject();
    // Both blocks pass to the object; the test does not free them itself, and FreeObject must
    // clear the pointers to them.
    o->TypeData = std::malloc(16);
    o->Body.Shape = BODY_SHAPE_SPHERE;
    o->Body.Skin.ModelSpheres = static_cast<CollisionSphere*>(std::malloc(sizeof(CollisionSphere)));
    o->Body.Skin.SphereCount = 1;
    o->FreeHandler = [](GameObject* self) {
        ++handlerCalls;
        // The handler must still find its data, so it has to run before TypeData is released.
        dataSeen = self->TypeData != nullptr;
        FreeObject(self); // a handler that frees again does no harm
    };
    BattleTagObject = o;
    FreeObject(o);
    // One call although the handler frees its own object again: the nested call must not run the
    // handler a second time.
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_TRUE(dataSeen);
    // Reading o after the free is valid because the record stays in the pool's memory until the
    // pool itself is freed.
    EXPECT_EQ(o->TypeData, nullptr);
    EXPECT_EQ(o->Body.Skin.ModelSpheres, nullptr);
    EXPECT_EQ(o->Body.Skin.SphereCount, 0);
    EXPECT_EQ(o->FreeHandler, nullptr);
    // The global pointed to the freed object and must not keep pointing to a record that may be
    // reused.
    EXPECT_EQ(BattleTagObject, nullptr);
    EXPECT_EQ(ObjectCount, 0);
}

TEST_F(ObjectPoolTest, FindsAndMoveToHead)
{
    GameObject* a = AllocObject();
    GameObject* b = AllocObject();
    GameObject* c = AllocObject();
    a->Type = 5;
    b->Type = 9;
    c->Type = 5;
    // The upper half is -2 as a signed 32-bit number and the lower half is 7, matching the
    // arguments (7, -2) used below.
    c->GlobalObjectId = (uint64_t(0xFFFFFFFEu) << 32) | 7u;
    EXPECT_EQ(FindObjectByType(ObjectList.Head, 5), a);
    // The search includes the object it starts from, so finding the next match means starting at
    // its NextObject.
    EXPECT_EQ(FindObjectByType(a, 5), a);
    EXPECT_EQ(FindObjectByType(a->NextObject, 5), c);
    EXPECT_EQ(FindObjectByType(nullptr, 5), nullptr);
    EXPECT_EQ(FindObjectByType(a, 6), nullptr);
    EXPECT_EQ(FindObjectByGlobalId(7, -2), c);
    // The same lower half with another upper half does not match; both must agree.
    EXPECT_EQ(FindObjectByGlobalId(7, -1), nullptr);
    EXPECT_EQ(FindObjectById(b->ObjectId), b);
    EXPECT_EQ(FindObjectById(99), nullptr);

    MoveObjectToListHead(c);
    EXPECT_EQ(ListOrder(), (std::vector<GameObject*>{c, a, b}));
    // Moving the object that is already the head must not link it to itself.
    MoveObjectToListHead(c);
    EXPECT_EQ(ListOrder(), (std::vector<GameObject*>{c, a, b}));
    // Fixed ids count down from -1 while AllocObject counts up from 0, so the two ranges stay
    // apart.
    EXPECT_EQ(NextFixedObjectId(), -1);
    EXPECT_EQ(NextFixedObjectId(), -2);
}

TEST_F(ObjectPoolTest, UpdatePassFreesObjectsOutsideTheBoxAfterTheirHandler)
{
    struct Case
    {
        Vector position;
        bool kept;
    };
    // The limits belong to the box: 100 is kept and 101 is not. Each position outside it crosses a
    // single limit on one axis, so every axis is tested by itself.
    const Case cases[] = {
        {{100, 0, 0}, true},    {{-100, -100, -100}, true}, {{0, 100, 100}, true},
        {{101, 0, 0}, false},   {{0, -101, 0}, false},      {{0, 0, 101}, false},
    };
    std::vector<GameObject*> objects;
    for (const Case& c : cases)
    {
        GameObject* o = AllocObject();
        o->Body.Position = c.position;
        o->UpdateHandler = [](GameObject* self) { Visits().push_back(self); };
        objects.push_back(o);
    }
    UpdateObjects();
    // All six handlers run, in allocation order, including those of the three objects that are
    // then freed.
    EXPECT_EQ(Visits(), objects);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        EXPECT_EQ(objects[i]->InUse != 0, cases[i].kept) << i;
    }
    EXPECT_EQ(ObjectCount, 3);
}

// A car body is not freed like other objects outside the box. Instead its owner's control flags
// receive the reposition request, and the object stays in use.
TEST_F(ObjectPoolTest, CarBodyOutsideTheBoxAsksForRepositionEveryFrame)
{
    Player player{};
    GameObject* car = AllocObject();
    car->Type = OBJECT_TYPE_CAR_BODY;
    car->Owner = &player;
    car->Body.Position = {0, 500, 0};
    for (int frame = 0; frame < 2; ++frame)
    {
        // Cleared each frame, so finding the flag again shows that the request is repeated and not
        // merely left over.
        player.Controls.Flags = 0;
        UpdateObjects();
        EXPECT_EQ(player.Controls.Flags, CONTROL_REPOSITION);
        EXPECT_EQ(car->InUse, 1);
    }
    car->Body.Position = {0, 0, 0};
    player.Controls.Flags = 0;
    UpdateObjects();
    EXPECT_EQ(player.Controls.Flags, 0);
}

// Handlers that free their own object, the next one, or move the next one to the head: every
// other object is visited exactly once and the frees land when the pass ends.
TEST_F(ObjectPoolTest, HandlersThatFreeOrMoveObjectsDuringThePass)
{
    // The object that freeAnother frees. It is static because the handler cannot capture, and it
    // is set again for each case.
    static GameObject* victim;
    const ObjectHandler record = [](GameObject* self) { Visits().push_back(self); };
    const ObjectHandler freeSelf = [](GameObject* self) {
        Visits().push_back(self);
        self->Body.Position = {1000, 0, 0}; // would be freed again by the box test
        FreeObject(self);
    };
    const ObjectHandler freeNext = [](GameObject* self) {
        Visits().push_back(self);
        // The next object has not had its turn yet, so it must be skipped although it is still
        // linked.
        FreeObject(self->NextObject);
        EXPECT_NE(self->NextObject, nullptr); // still linked until the pass ends
    };
    const ObjectHandler moveNext = [](GameObject* self) {
        Visits().push_back(self);
        // The next object moves behind the running pass, so following the links naively would miss
        // it or visit the current one again.
        MoveObjectToListHead(self->NextObject);
    };
    const ObjectHandler freeAnother = [](GameObject* self) {
        Visits().push_back(self);
        FreeObject(victim);
    };
    struct Case
    {
        const char* name;
        ObjectHandler handler; // of object 1 of five
        std::vector<int> visited;
        int count;
    };
    // visited holds indices into objects. Freeing object 2 from object 1 leaves it out, while
    // object 0 has already run when object 1 frees it, so five visits go with four survivors.
    const Case cases[] = {
        {"free self", freeSelf, {0, 1, 2, 3, 4}, 4},
        {"free next", freeNext, {0, 1, 3, 4}, 4},
        {"move next to head", moveNext, {0, 1, 2, 3, 4}, 5},
        {"free an earlier one", freeAnother, {0, 1, 2, 3, 4}, 4},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new pool, so nothing freed or reordered by the previous one affects its
        // order or counts.
        FreeObjectPool();
        ASSERT_EQ(InitObjects(), 1);
        Visits().clear();
        GameObject* objects[5];
        for (GameObject*& o : objects)
        {
            o = AllocObject();
            o->UpdateHandler = record;
        }
        objects[1]->UpdateHandler = c.handler;
        // The freed earlier one also has a free handler that frees the last object.
        victim = objects[0];
        objects[0]->FreeHandler = nullptr;
        UpdateObjects();
        std::vector<GameObject*> expected;
        for (int i : c.visited)
        {
            expected.push_back(objects[i]);
        }
        EXPECT_EQ(Visits(), expected) << c.name;
        EXPECT_EQ(ObjectCount, c.count) << c.name;
        EXPECT_EQ(int32_t(ListOrder().size()), c.count) << c.name;
        // Live and free records must add up to the whole pool: a record freed twice or lost would
        // upset this sum.
        EXPECT_EQ(FreeListLength(), OBJECT_POOL_SIZE - c.count) << c.name;
    }
}

// Updating a frees a, and a's free handler frees the last object in turn. Of three objects only
// the middle one remains, so a free requested while other frees are being carried out must not be
// dropped.
TEST_F(ObjectPoolTest, FreeHandlerFreeingAnotherObjectAtThePassEnd)
{
    static GameObject* last;
    GameObject* a = AllocObject();
    AllocObject();
    last = AllocObject();
    a->FreeHandler = [](GameObject*) { FreeObject(last); };
    a->UpdateHandler = [](GameObject* self) { FreeObject(self); };
    UpdateObjects();
    EXPECT_EQ(ObjectCount, 1);
    EXPECT_EQ(last->InUse, 0);
    // Two of the three records came back, each of them once.
    EXPECT_EQ(FreeListLength(), OBJECT_POOL_SIZE - 1);
}
} // namespace
