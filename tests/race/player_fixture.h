// The player table over a fresh object pool, and the globals the players touch, put back after.
#pragma once
#include "cars/car_info.h"
#include "objects/objects.h"
#include "race/cameras.h"
#include "race/players.h"
#include "race/start_data.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cstring>

// A test deriving from this and overriding SetUp must call this SetUp first, since Create needs
// the object pool and player table it builds.
class PlayerTableTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    // CarInfoTable points straight into this array, so it must live until TearDown has put the old
    // pointer back; members outlast TearDown.
    CarInfo cars[3] = {};

    void SetUp() override
    {
        saved.Keep(PlayerTable);
        saved.Keep(ActivePlayerList);
        saved.Keep(ActivePlayerTail);
        saved.Keep(FreePlayerList);
        saved.Keep(PlayerCount);
        saved.Keep(LocalPlayer);
        saved.Keep(FinishTable);
        saved.Keep(MainCamera);
        saved.Keep(StartData);
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(QuitRequested);
        saved.Keep(LogFileName);
        LogFileName = nullptr;
        saved.KeepRandomStates();
        // Registered ahead of InitObjects, so the clean-up is on the list even when the assertion
        // leaves SetUp early; gtest still runs TearDown then.
        saved.Then([] { FreeObjectPool(); });
        ASSERT_EQ(InitObjects(), 1);
        InitPlayerTable();
        // Players left in the table still hold their car type's shared models.
        saved.Then([] { RemoveAllPlayers(); });
        for (FinishEntry& e : FinishTable)
        {
            e = {};
        }
        MainCamera = nullptr;
        strcpy(cars[0].Name, "Buggy");
        strcpy(cars[1].Name, "Truck");
        strcpy(cars[2].Name, "Racer");
        CarInfoTable = cars;
        CarInfoCount = 3;
    }

    void TearDown() override
    {
        saved.Restore();
    }

    // Places the car at the origin with an identity rotation. The result is null once the table is
    // full, so a test that fills it must check.
    static Player* Create(int32_t type = PLAYER_TYPE_COMPUTER, int32_t carType = 0)
    {
        Vector at = {};
        Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        return CreatePlayer(type, CONTROL_METHOD_COMPUTER, carType, &at, &m);
    }
};
