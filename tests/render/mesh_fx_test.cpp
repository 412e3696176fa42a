/*
 * Checks the world and model callback lists by adding callbacks that append a number to the shared
 * Calls vector, running a list and comparing what was logged. Each object is an address inside one
 * static array, so a callback can turn it back into the number it was added with. The fixture
 * empties both lists and Calls before each test, because they are globals that outlast a test.
 * Within a test, Calls must be cleared between runs that are judged separately.
 */
#include "render/mesh_fx.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Objects are only handed back to their callbacks, so any distinct addresses will do.
GameObject* ObjectNumber(int n)
{
    // The highest number used is MESH_FX_LIST_SIZE, 320 going by the message in the full-list
    // test, so 400 bytes cover each index.
    static char objects[400];
    return reinterpret_cast<GameObject*>(&objects[n]);
}

int ObjectIndex(GameObject* object)
{
    return static_cast<int>(reinterpret_cast<char*>(object) -
                            reinterpret_cast<char*>(ObjectNumber(0)));
}

std::vector<int> Calls;

int WorldCallback(GameObject* object)
{
    Calls.push_back(ObjectIndex(object));
    return 1;
}

void ModelCallback(GameObject* object)
{
    // The 1000 tells model calls from world calls: object 6 is logged as 1006, and the remainder
    // by 1000 gives the object number back.
    Calls.push_back(1000 + ObjectIndex(object));
}

class MeshFxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMeshFxLists();
        Calls.clear();
    }
};
} // namespace

TEST_F(MeshFxTest, CallbacksRunInTheOrderTheyWereAdded)
{
    for (int n : {5, 2, 9})
    {
        AddWorldMeshFx(WorldCallback, ObjectNumber(n));
        AddModelMeshFx(ModelCallback, ObjectNumber(n + 1));
    }
    RunWorldMeshFx();
    EXPECT_EQ(Calls, (std::vector<int>{5, 2, 9}));
    Calls.clear();
    Matrix m{};
    Vector p{1, 2, 3};
    RunModelMeshFx(nullptr, &m, &p, 0x0404);
    EXPECT_EQ(Calls, (std::vector<int>{1006, 1003, 1010}));
    EXPECT_EQ(MeshFxMatrix, &m);
    EXPECT_EQ(MeshFxPosition, &p);
    EXPECT_EQ(MeshFxDrawFlags, 0x0404);
    // Each run calls the whole list again: once per camera view, once per model drawn.
    Calls.clear();
    RunWorldMeshFx();
    RunWorldMeshFx();
    EXPECT_EQ(Calls.size(), 6u);
}

TEST_F(MeshFxTest, AFullListIgnoresFurtherAdditionsUntilTheReset)
{
    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers and both lists
        // can share one table.
        void (*add)(int n);
        void (*run)();
        int32_t* count;
    };
    const Case cases[] = {
        {"world", [](int n) { AddWorldMeshFx(WorldCallback, ObjectNumber(n)); }, RunWorldMeshFx,
         &WorldMeshFxList.count},
        {"model", [](int n) { AddModelMeshFx(ModelCallback, ObjectNumber(n)); },
         [] { RunModelMeshFx(nullptr, nullptr, nullptr, 0); }, &ModelMeshFxList.count},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetMeshFxLists();
        for (int n = 0; n < MESH_FX_LIST_SIZE + 1; ++n)
        {
            c.add(n);
        }
        EXPECT_EQ(*c.count, MESH_FX_LIST_SIZE);
        Calls.clear();
        c.run();
        ASSERT_EQ(Calls.size(), static_cast<size_t>(MESH_FX_LIST_SIZE));
        // The last call must be for object 319, logged as 319 or 1319, so the extra addition has
        // not overwritten the final entry.
        EXPECT_EQ(Calls.back() % 1000, MESH_FX_LIST_SIZE - 1) << "the 321st was dropped";

        ResetMeshFxLists();
        for (int n = 0; n < MESH_FX_LIST_SIZE; ++n)
        {
            c.add(n);
        }
        EXPECT_EQ(*c.count, MESH_FX_LIST_SIZE);
    }
}

TEST_F(MeshFxTest, ResetEmptiesBothLists)
{
    AddWorldMeshFx(WorldCallback, ObjectNumber(1));
    AddModelMeshFx(ModelCallback, ObjectNumber(1));
    ResetMeshFxLists();
    RunWorldMeshFx();
    RunModelMeshFx(nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(MeshFxTest, EntriesAddedDuringARunWaitForTheNextRun)
{
    AddWorldMeshFx(
        [](GameObject* object)
        {
            Calls.push_back(ObjectIndex(object));
            // This grows the list while it is being walked. The run has to stop at the count it
            // started with: object 7 is stored, making the count 2, but is not called yet.
            AddWorldMeshFx(WorldCallback, ObjectNumber(7));
            return 0;
        },
        ObjectNumber(3));
    RunWorldMeshFx();
    EXPECT_EQ(Calls, (std::vector<int>{3}));
    EXPECT_EQ(WorldMeshFxList.count, 2);
}
