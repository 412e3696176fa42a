// The start data: the record's bytes both ways and the records refused, the grid entries, the
// shuffle, the grid players, and the grids built for each game type from the front end's choices.
#include "frontend/front_end_flow.h"
#include "frontend/front_end_settings.h"
#include "level/level_list.h"
#include "objects/sparks.h"
#include "platform/random.h"
#include "player_fixture.h"
#include "race/race_start.h"
#include "render/render_settings.h"
#include "shell/main_loop.h"
#include "shell/settings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace
{
// Cases here work on the global StartData record: AddStartGridEntry, ShuffleGrid, BuildStartData
// and CreateGridPlayers read or write it without being handed it. SetUp zeroes it, so a case
// begins with no entries, and FillSample gives the encoding and player cases one common
// three-entry grid.
class StartDataTest : public PlayerTableTest
{
protected:
    void SetUp() override
    {
        PlayerTableTest::SetUp();
        // These globals are written by the cases, either directly (FrontEndSettings,
        // LevelInfoTable) or through BuildStartData, which passes the front end's shadow, light
        // and particle choices on to RenderSettings, RegistrySettings and ParticleDensity. A new
        // case that changes another global has to add it to this list.
        saved.Keep(CurrentGame);
        saved.Keep(FrontEndSettings);
        saved.Keep(RegistrySettings);
        saved.Keep(RenderSettings);
        saved.Keep(ParticleDensity);
        saved.Keep(LevelInfoTable);
        saved.Keep(ConsumerMode);
        memset(&StartData, 0, sizeof(StartData));
    }

    // Three entries of every kind of field, as a network race would have them.
    static void FillSample()
    {
        StartData.GameType = GAME_TYPE_MULTIPLAYER;
        StartData.Laps = 5;
        StartData.Mirrored = 1;
        StartData.Reversed = 0;
        // A negative seed sets the top bit of the last byte, so a sign lost on the way through the
        // bytes would show.
        StartData.Seed = -123456789;
        StartData.Pickups = 1;
        strcpy(StartData.LevelDirectory, "Street1");
        // The arguments are player type, grid slot, car type, spectator flag, host time, control
        // method, network id and name. This entry is the spectator: slot 7, car 2, host time
        // 123456.
        AddStartGridEntry(PLAYER_TYPE_REMOTE, 7, 2, 1, 123456, CONTROL_METHOD_REMOTE, 0x7FFF0001, "Far away");
        AddStartGridEntry(PLAYER_TYPE_LOCAL, 0, 1, 0, 0, CONTROL_METHOD_LOCAL, 42, "Sam");
        // Limits on purpose: slot 299 is the last one the decoder accepts, and the name's 15
        // characters plus the terminator fill the 16-byte name field exactly.
        AddStartGridEntry(PLAYER_TYPE_COMPUTER, 299, 0, 0, -1, CONTROL_METHOD_COMPUTER, 0, "Fifteen chars!!");
        StartData.Grid[2].ModifiedCar = 1;
        // LocalEntry is an index into Grid, so it has to name the PLAYER_TYPE_LOCAL entry, here
        // the second one added.
        StartData.LocalEntry = 1;
    }
};

// Reads four bytes, lowest first, whatever the byte order of the machine. The top byte is made
// unsigned before the shift because 0x80 or more would not fit an int: the sample seed -123456789
// is stored as EB 32 A4 F8. The caller keeps at + 3 inside the vector.
uint32_t Read32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(StartDataTest, TheRecordGoesToItsBytesAndBackUnchanged)
{
    FillSample();
    // The filler differs from the 0x11 used for the second encoding below, so a byte that
    // EncodeStartData leaves unwritten makes the two buffers unequal.
    std::vector<uint8_t> bytes(START_DATA_SIZE, 0xCD);
    EncodeStartData(&StartData, bytes.data());
    // Field offsets a peer reads by.
    EXPECT_EQ(Read32(bytes, 0), 1u);
    EXPECT_EQ(Read32(bytes, 4), 3u);
    EXPECT_EQ(Read32(bytes, 8), 1u);
    EXPECT_EQ(Read32(bytes, 12), static_cast<uint32_t>(GAME_TYPE_MULTIPLAYER));
    EXPECT_EQ(Read32(bytes, 28), static_cast<uint32_t>(-123456789));
    // Eight bytes are compared for seven letters, which takes in the terminator.
    EXPECT_EQ(memcmp(&bytes[36], "Street1", 8), 0);
    // The header takes 100 bytes and each grid entry 68. Entry 2 therefore starts at 100 + 2 * 68
    // = 236, its ModifiedCar flag is at 264 and the last byte of its name at 303.
    EXPECT_EQ(Read32(bytes, 100 + 4), 7u);
    EXPECT_EQ(Read32(bytes, 100 + 16), 123456u);
    EXPECT_EQ(Read32(bytes, 100 + 24), 0x7FFF0001u);
    EXPECT_EQ(memcmp(&bytes[100 + 52], "Far away", 9), 0);
    EXPECT_EQ(Read32(bytes, 100 + 2 * 68 + 28), 1u);
    EXPECT_EQ(bytes[100 + 2 * 68 + 67], 0);

    StartDataRecord back;
    memset(&back, 0, sizeof(back));
    ASSERT_EQ(DecodeStartData(bytes.data(), bytes.size(), &back), 1);
    std::vector<uint8_t> again(START_DATA_SIZE, 0x11);
    EncodeStartData(&back, again.data());
    // Comparing the bytes of a second encoding covers the fields that are not checked one by one,
    // without comparing the structs themselves.
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(back.Grid[0].HostTime, 123456);
    EXPECT_STREQ(back.Grid[2].Name, "Fifteen chars!!");
}

TEST_F(StartDataTest, ABrokenRecordIsRefusedWholeAndTheRecordIsLeftAsItWas)
{
    // Each case breaks one thing in a record that is otherwise good, so a refusal can only come
    // from that. Two-byte values are written low byte first: 301 is 45 in b[4] and 1 in b[5],
    // because 256 + 45 = 301. The local count case claims 2 local players where the grid holds
    // one.
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> breakIt;
    } cases[] = {
        {"short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"long", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"negative entry count", [](std::vector<uint8_t>& b) { b[7] = 0xFF; b[4] = 0xFF; b[5] = 0xFF; b[6] = 0xFF; }},
        {"301 entries", [](std::vector<uint8_t>& b) { b[4] = 301 & 0xFF; b[5] = 301 >> 8; }},
        {"local entry past the count", [](std::vector<uint8_t>& b) { b[0] = 3; }},
        {"negative local entry", [](std::vector<uint8_t>& b) { b[0] = b[1] = b[2] = b[3] = 0xFF; }},
        {"local count off", [](std::vector<uint8_t>& b) { b[8] = 2; }},
        {"game type 3", [](std::vector<uint8_t>& b) { b[12] = 3; }},
        {"game type 15", [](std::vector<uint8_t>& b) { b[12] = 15; }},
        {"mirrored 2", [](std::vector<uint8_t>& b) { b[20] = 2; }},
        {"level name unterminated", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 36, b.begin() + 100, 'a'); }},
        {"player type 8", [](std::vector<uint8_t>& b) { b[100 + 68 * 2] = 8; }},
        {"player type -1", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 100, b.begin() + 104, 0xFF); }},
        {"grid slot 300", [](std::vector<uint8_t>& b) { b[100 + 4] = 300 & 0xFF; b[100 + 5] = 300 >> 8; }},
        {"car type past the table", [](std::vector<uint8_t>& b) { b[100 + 68 + 8] = 3; }},
        {"control method 7", [](std::vector<uint8_t>& b) { b[100 + 20] = 7; }},
        {"spectator 2", [](std::vector<uint8_t>& b) { b[100 + 12] = 2; }},
        {"name unterminated", [](std::vector<uint8_t>& b) { b[100 + 68 + 67] = 'x'; }},
    };
    FillSample();
    std::vector<uint8_t> good(START_DATA_SIZE);
    EncodeStartData(&StartData, good.data());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one case's damage out of the next.
        std::vector<uint8_t> bytes = good;
        c.breakIt(bytes);
        StartDataRecord target;
        // A pattern instead of zeros, so that a decoder which fills in some fields before it finds
        // the fault is caught, even where it writes zeros.
        memset(&target, 0x5A, sizeof(target));
        StartDataRecord before = target;
        EXPECT_EQ(DecodeStartData(bytes.data(), bytes.size(), &target), 0);
        EXPECT_EQ(memcmp(&target, &before, sizeof(target)), 0);
    }
    // Entries past the count are not looked at.
    std::vector<uint8_t> bytes = good;
    // Byte 304 is the player type of entry 3, the first one past the count of three. The value 99
    // would get the record refused if that entry were checked.
    bytes[100 + 68 * 3] = 99;
    StartDataRecord target;
    EXPECT_EQ(DecodeStartData(bytes.data(), bytes.size(), &target), 1);
}

TEST_F(StartDataTest, TheGridTakesThreeHundredEntriesWithBoundedNamesAndCountsLocalPlayers)
{
    StartData.Laps = 9;
    strcpy(StartData.LevelDirectory, "Street1");
    StartData.LocalEntry = 4;
    // Clearing drops the level name and the local entry but keeps the lap count, so laps set
    // before the grid is built survive.
    ClearStartData();
    EXPECT_EQ(StartData.LevelDirectory[0], 0);
    EXPECT_EQ(StartData.LocalEntry, 0);
    EXPECT_EQ(StartData.Laps, 9);

    ASSERT_EQ(AddStartGridEntry(PLAYER_TYPE_LOCAL, 3, 1, 0, 0, CONTROL_METHOD_LOCAL, 0,
                                "A name much longer than sixteen"), 1);
    // The name is cut to 15 characters, which leaves room for the terminator.
    EXPECT_STREQ(StartData.Grid[0].Name, "A name much lon");
    EXPECT_EQ(StartData.LocalPlayerCount, 1);
    for (int i = 1; i < MAX_START_GRID_ENTRIES; ++i)
    {
        // A null name is accepted. Together with the local entry above, this loop fills the grid
        // to its last place.
        ASSERT_EQ(AddStartGridEntry(PLAYER_TYPE_COMPUTER, i, 0, 0, 0, CONTROL_METHOD_COMPUTER, 0, nullptr), 1);
    }
    EXPECT_EQ(StartData.LocalPlayerCount, 1);
    StartDataRecord before = StartData;
    // The refused entry is a local one, so the comparison below also shows that LocalPlayerCount
    // is not raised before the room is checked.
    EXPECT_EQ(AddStartGridEntry(PLAYER_TYPE_LOCAL, 0, 0, 0, 0, CONTROL_METHOD_LOCAL, 0, "x"), 0);
    EXPECT_EQ(memcmp(&before, &StartData, sizeof(StartData)), 0);
}

TEST_F(StartDataTest, TheShuffleGivesEveryEntryADistinctSlot)
{
    SeedRandom(1234);
    for (int count : {1, 2, 8, 300})
    {
        ClearStartData();
        for (int i = 0; i < count; ++i)
        {
            // The entries all start in slot 0, so distinct slots afterwards can only come from
            // ShuffleGrid.
            AddStartGridEntry(PLAYER_TYPE_COMPUTER, 0, 0, 0, 0, CONTROL_METHOD_COMPUTER, 0, "c");
        }
        ShuffleGrid();
        std::set<int32_t> slots;
        for (int i = 0; i < count; ++i)
        {
            slots.insert(StartData.Grid[i].GridSlot);
        }
        // As many distinct slots as entries, with lowest 0 and highest count - 1, means that the
        // slots are exactly 0 to count - 1 with no gap.
        EXPECT_EQ(static_cast<int>(slots.size()), count);
        EXPECT_EQ(*slots.begin(), 0);
        EXPECT_EQ(*slots.rbegin(), count - 1);
    }
}

TEST_F(StartDataTest, GridPlayersFollowTheEntriesAndTheLocalEntryBecomesTheLocalPlayer)
{
    FillSample();
    CreateGridPlayers();
    ASSERT_EQ(PlayerCount, 3);
    Player* first = ActivePlayerList;
    // The list keeps the order of the grid, so entry 1, which LocalEntry names, is the second
    // player.
    EXPECT_EQ(LocalPlayer, first->Next);
    EXPECT_EQ(first->Type, PLAYER_TYPE_REMOTE);
    EXPECT_EQ(first->NetworkId, 0x7FFF0001);
    EXPECT_EQ(first->Spectator, 1);
    // The first entry is the spectator: its car is drawn translucent and takes no part in object
    // collisions, while the local car is drawn normally.
    EXPECT_EQ(first->Car.DrawMode, CAR_DRAW_TRANSLUCENT);
    EXPECT_EQ(first->CarBody->Body.ObjectCollision, 0);
    EXPECT_STREQ(first->Name, "Far away");
    EXPECT_EQ(LocalPlayer->Type, PLAYER_TYPE_LOCAL);
    EXPECT_EQ(LocalPlayer->Car.DrawMode, CAR_DRAW_NORMAL);
    EXPECT_EQ(LocalPlayer->ControlMethod, CONTROL_METHOD_LOCAL);
    EXPECT_EQ(QuitRequested, 0);
}

// Each new car goes to the head of the object list, so a spectator made last stood before the
// colliding cars, where the collision pass's walk from the head stops.
TEST_F(StartDataTest, ASpectatorsCarStandsBehindEveryCollidingObject)
{
    FillSample();
    // FillSample makes the first entry the spectator; moving the flag to the last entry gives the
    // order in which the spectator's car is made after the colliding ones.
    StartData.Grid[0].Spectator = 0;
    StartData.Grid[2].Spectator = 1;
    CreateGridPlayers();
    ASSERT_EQ(PlayerCount, 3);
    bool others = false;
    for (const GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        EXPECT_FALSE(o->Body.ObjectCollision && others) << "a colliding object behind the spectator";
        // The flag is raised after the check, so the first object without collision passes and
        // only a colliding object behind it fails.
        others = others || !o->Body.ObjectCollision;
    }
    // Without this, a list with no spectator in it would pass the loop above.
    EXPECT_TRUE(others);
}

TEST_F(StartDataTest, AGridPlayerWithoutAnObjectAsksToQuitAndTheRestAreStillMade)
{
    FillSample();
    // Leaves room for two objects while the sample has three entries, so one car cannot be made.
    // The local player is still expected among the two that are.
    while (ObjectCount < OBJECT_POOL_SIZE - 2)
    {
        ASSERT_NE(AllocObject(), nullptr);
    }
    CreateGridPlayers();
    EXPECT_EQ(PlayerCount, 2);
    EXPECT_EQ(QuitRequested, 1);
    EXPECT_NE(LocalPlayer, nullptr);
}

TEST_F(StartDataTest, EachGameTypeBuildsItsGridFromTheFrontEndChoices)
{
    FrontEndSettingsRecord& f = FrontEndSettings;
    f.Track = 3;
    f.Car = 2;
    f.Cars = 6;
    f.Laps = 4;
    f.LocalPlayers = 1;
    f.Mirrored = 1;
    f.Reversed = 1;
    f.Pickups = 1;
    f.RandomCars = 0;
    f.RandomTracks = 0;
    f.ParticleLevel = 3;
    f.Shadows = 0;
    f.Lights = 1;
    strcpy(f.PlayerName, "Robin");
    // The expected grid for each game type from the same choices. Only the single race uses the
    // six cars asked for; practice turns pickups off, and the stunt arena also turns off mirroring
    // and reversing. A firstSlot of -1 leaves the local player's slot unchecked.
    struct Case
    {
        int32_t gameType;
        int entries;
        int32_t firstSlot;
        int32_t pickups, mirrored, reversed;
    } cases[] = {
        {GAME_TYPE_TIME_TRIAL, 1, TIME_TRIAL_GRID_SLOT, 1, 1, 1},
        {GAME_TYPE_SINGLE_RACE, 6, -1, 1, 1, 1},
        {GAME_TYPE_PRACTICE, 1, 0, 0, 1, 1},
        {GAME_TYPE_STUNT_ARENA, 1, 0, 0, 0, 0},
    };
    SeedRandom(77);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gameType);
        memset(&StartData, 0, sizeof(StartData));
        CurrentGame.GameType = c.gameType;
        // Set again for each case, since the stunt arena is expected to switch it to arcade and
        // the other types to leave it alone.
        CurrentGame.PlayMode = PLAY_MODE_SIMULATION;
        BuildStartData();
        EXPECT_EQ(StartData.GameType, c.gameType);
        EXPECT_EQ(StartData.EntryCount, c.entries);
        EXPECT_EQ(StartData.LocalPlayerCount, 1);
        EXPECT_STREQ(StartData.LevelDirectory, LevelInfoTable[3].Directory);
        EXPECT_EQ(CurrentGame.LevelIndex, 3);
        EXPECT_EQ(StartData.Laps, 4);
        EXPECT_EQ(StartData.Pickups, c.pickups);
        EXPECT_EQ(StartData.Mirrored, c.mirrored);
        EXPECT_EQ(CurrentGame.Reversed, c.reversed);
        EXPECT_EQ(CurrentGame.PlayMode, c.gameType == GAME_TYPE_STUNT_ARENA ? PLAY_MODE_ARCADE
                                                                            : PLAY_MODE_SIMULATION);
        EXPECT_EQ(RenderSettings.ShadowFlag, 0);
        EXPECT_EQ(RegistrySettings.LightFlag, 1);
        EXPECT_FLOAT_EQ(ParticleDensity, 1.5f);
        const StartGridEntry& local = StartData.Grid[0];
        EXPECT_EQ(local.PlayerType, PLAYER_TYPE_LOCAL);
        EXPECT_EQ(local.CarType, 2);
        EXPECT_STREQ(local.Name, "Robin");
        if (c.firstSlot >= 0)
        {
            EXPECT_EQ(local.GridSlot, c.firstSlot);
        }
        std::set<int32_t> slots;
        for (int i = 0; i < StartData.EntryCount; ++i)
        {
            slots.insert(StartData.Grid[i].GridSlot);
            if (i > 0)
            {
                EXPECT_EQ(StartData.Grid[i].PlayerType, PLAYER_TYPE_COMPUTER);
                EXPECT_EQ(StartData.Grid[i].ControlMethod, CONTROL_METHOD_COMPUTER);
                // Chosen by rating: every car rates 0 here, so any car but the player's.
                int32_t car = StartData.Grid[i].CarType;
                EXPECT_TRUE(car == 0 || car == 1) << car;
                EXPECT_STREQ(StartData.Grid[i].Name, cars[car].Name);
            }
        }
        // For the single race this shows that six entries stand in six different slots.
        EXPECT_EQ(static_cast<int>(slots.size()), c.entries);
    }
}

TEST_F(StartDataTest, ARandomLevelIsOneThatCanBeChosenAndNoneWhenNoneCan)
{
    ConsumerMode = 0;
    SeedRandom(5);
    for (LevelInfo& info : LevelInfoTable)
    {
        info.Flags = 0;
    }
    EXPECT_EQ(PickRandomLevel(), -1);
    // A level needs both flags to be picked; level 10 below has only one of them and must not turn
    // up.
    LevelInfoTable[4].Flags = LEVEL_AVAILABLE | LEVEL_UNLOCKED;
    LevelInfoTable[9].Flags = LEVEL_AVAILABLE | LEVEL_UNLOCKED;
    LevelInfoTable[10].Flags = LEVEL_AVAILABLE; // locked
    std::set<int32_t> seen;
    // Fifty draws give both levels ample chance to appear, and the fixed seed makes the sequence
    // repeat from run to run.
    for (int i = 0; i < 50; ++i)
    {
        seen.insert(PickRandomLevel());
    }
    EXPECT_EQ(seen, (std::set<int32_t>{4, 9}));
}
} // namespace

namespace
{
// Tests how computer cars are chosen, on a car table of its own in which each case sets the
// ratings. Pick builds a grid of one local player and entries - 1 computer players, runs
// PickAiCarsByClass and returns the computer cars in grid order, so result i belongs to grid entry
// i + 1.
class AiCarPickTest : public StartDataTest
{
protected:
    // CarInfoTable is pointed at this array, so it is a member and not a local of Pick.
    CarInfo table[BUILT_IN_CAR_TYPE_COUNT] = {};

    // Every car rating 4 unless the case says otherwise; the player drives car 0.
    std::vector<int32_t> Pick(int entries, int32_t playerRating,
                              std::vector<std::pair<int32_t, int32_t>> ratings)
    {
        // The whole table is rated afresh on each call, so ratings from an earlier Pick in the
        // same test do not carry over. The player's rating and the listed ones go in afterwards,
        // over the default.
        for (int i = 0; i < BUILT_IN_CAR_TYPE_COUNT; ++i)
        {
            table[i].Rating = CAR_RATING_PRO;
            snprintf(table[i].Name, sizeof(table[i].Name), "Car %d", i);
        }
        table[0].Rating = playerRating;
        for (auto [car, rating] : ratings)
        {
            table[car].Rating = rating;
        }
        CarInfoTable = table;
        CarInfoCount = BUILT_IN_CAR_TYPE_COUNT;
        ClearStartData();
        AddStartGridEntry(PLAYER_TYPE_LOCAL, 0, 0, 0, 0, CONTROL_METHOD_LOCAL, 0, "Me");
        for (int i = 1; i < entries; ++i)
        {
            // Computer entries start out as car 0 with car 0's name, which is how a case can tell
            // an entry that was left alone.
            AddStartGridEntry(PLAYER_TYPE_COMPUTER, i, 0, 0, 0, CONTROL_METHOD_COMPUTER, 0,
                              table[0].Name);
        }
        PickAiCarsByClass();
        std::vector<int32_t> cars;
        for (int i = 1; i < entries; ++i)
        {
            // The entry's name has to follow its car when the car is changed.
            EXPECT_STREQ(StartData.Grid[i].Name, table[StartData.Grid[i].CarType].Name);
            cars.push_back(StartData.Grid[i].CarType);
        }
        return cars;
    }
};

// The draw order is random, so cases compare without order; a multiset still counts a car that was
// picked twice.
std::multiset<int32_t> AsSet(const std::vector<int32_t>& cars)
{
    return {cars.begin(), cars.end()};
}

TEST_F(AiCarPickTest, ComputerCarsComeFromThePlayersRatingDownAndNeverFromAbove)
{
    SeedRandom(99);
    // Three allowed cars of the player's rating; the special cars of that rating are never taken.
    EXPECT_EQ(AsSet(Pick(4, 2, {{5, 2}, {6, 2}, {9, 2}, {22, 2}, {30, 2}, {3, 1}})),
              (std::multiset<int32_t>{5, 6, 9}));
    // One of rating 2, then one of rating 1, then the last from rating 0.
    for (int round = 0; round < 10; ++round)
    {
        // Three cars are wanted and each rating runs short: car 5 is the only other one rated 2,
        // car 7 the only one rated 1, and the third is 11 or 12 from rating 0. Car 33 also rates 0
        // but is not taken. The random sequence runs on between rounds, so the last pick can vary.
        std::vector<int32_t> cars = Pick(4, 2, {{5, 2}, {7, 1}, {11, 0}, {12, 0}, {33, 0}});
        std::multiset<int32_t> got = AsSet(cars);
        EXPECT_EQ(got.count(5), 1u);
        EXPECT_EQ(got.count(7), 1u);
        EXPECT_EQ(got.count(11) + got.count(12), 1u);
    }
}

TEST_F(AiCarPickTest, TooFewAllowedCarsRepeatInTheOrderTheyWereDrawn)
{
    SeedRandom(3);
    // Seven computer entries share two allowed cars, so the result alternates, as 4, 8, 4, 8, 4,
    // 8, 4 or the same starting with 8. Car 0 also rates 0, but it is the player's own and is not
    // handed out.
    std::vector<int32_t> cars = Pick(8, 0, {{4, 0}, {8, 0}});
    ASSERT_EQ(cars.size(), 7u);
    EXPECT_EQ(AsSet({cars[0], cars[1]}), (std::multiset<int32_t>{4, 8}));
    for (size_t i = 2; i < cars.size(); ++i)
    {
        EXPECT_EQ(cars[i], cars[i % 2]) << i;
    }
    // No car at all below the player's rating: the entries keep what they had.
    EXPECT_EQ(Pick(3, 0, {}), (std::vector<int32_t>{0, 0}));
}
} // namespace

namespace
{
// Until the menus exist the front end starts a single race from the stored settings.
TEST_F(StartDataTest, TheFrontEndStandInBuildsASingleRaceFromTheStoredSettings)
{
    // InitFrontEnd replaces the main loop function, so it is kept along with the fixture's
    // globals.
    saved.Keep(MainLoopFunction);
    CurrentGame.LevelCount = BUILTIN_LEVEL_COUNT;
    // The stored path may use either slash and any letter case; the name comes out as the level
    // table spells it. An unknown level keeps its own name, and track -1 skips the index check for
    // it.
    struct Case
    {
        const char* levelDir;
        const char* expected;
        int32_t track;
    } cases[] = {
        {"levels\\SHOP2", "Shop2", 1},
        {"levels/hall2", "Hall2", 2},
        {"levels\\Nowhere", "Nowhere", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levelDir);
        snprintf(RegistrySettings.LevelDir, sizeof(RegistrySettings.LevelDir), "%s", c.levelDir);
        FrontEndSettings.Car = 1;
        FrontEndSettings.Cars = 5;
        FrontEndSettings.Laps = 7;
        // Three local players are stored, yet the single race must come out with one.
        FrontEndSettings.LocalPlayers = 3;
        FrontEndSettings.RandomCars = 0;
        FrontEndSettings.RandomTracks = 0;
        // Cleared so that StartRace left from the previous case cannot satisfy the check below.
        MainLoopFunction = nullptr;
        InitFrontEnd();
        EXPECT_EQ(MainLoopFunction, StartRace);
        EXPECT_EQ(CurrentGame.GameType, GAME_TYPE_SINGLE_RACE);
        EXPECT_STREQ(StartData.LevelDirectory, c.expected);
        if (c.track >= 0)
        {
            EXPECT_EQ(CurrentGame.LevelIndex, c.track);
        }
        ASSERT_EQ(StartData.EntryCount, 5);
        EXPECT_EQ(StartData.LocalPlayerCount, 1);
        EXPECT_EQ(StartData.Laps, 7);
        int locals = 0;
        for (int i = 0; i < StartData.EntryCount; ++i)
        {
            const StartGridEntry& e = StartData.Grid[i];
            // The local entry is looked for by type, so the test does not depend on its place in
            // the grid.
            if (e.PlayerType == PLAYER_TYPE_LOCAL)
            {
                ++locals;
                EXPECT_EQ(e.CarType, 1);
                EXPECT_EQ(e.ControlMethod, CONTROL_METHOD_LOCAL);
            }
            else
            {
                EXPECT_EQ(e.PlayerType, PLAYER_TYPE_COMPUTER);
            }
        }
        EXPECT_EQ(locals, 1);
    }
}
} // namespace
