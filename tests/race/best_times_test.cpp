#include "race_clock_fixture.h"

#include "platform/files.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <string>

namespace
{
BestTimesTableRecord TableOf(std::initializer_list<int32_t> times)
{
    BestTimesTableRecord t;
    ClearBestTimesTable(&t);
    int i = 0;
    for (int32_t time : times)
    {
        t.Records[i].Time = time;
        snprintf(t.Records[i].Name, BEST_TIME_NAME_LENGTH, "P%d", time);
        snprintf(t.Records[i].CarName, BEST_TIME_CAR_NAME_LENGTH, "Car%d", time);
        t.Splits[i] = time / 10;
        ++i;
    }
    return t;
}

std::string Bytes(const BestTimesTableRecord& t)
{
    uint8_t out[BEST_TIMES_FILE_SIZE];
    EncodeBestTimes(&t, out);
    return std::string(reinterpret_cast<char*>(out), sizeof(out));
}

std::vector<int32_t> Times(const BestTimesTableRecord& t)
{
    std::vector<int32_t> v;
    for (const BestTimeRecord& r : t.Records)
    {
        v.push_back(r.Time);
    }
    return v;
}

const int32_t E = BEST_TIME_EMPTY_MS;
} // namespace

class BestTimesTest : public RaceClockTest
{
protected:
    TempFolder folder;
    // The first track's normal variant.
    const std::string stored = "times/Normal/Quiet Street 1.times";

    void SetUp() override
    {
        RaceClockTest::SetUp();
        saved.KeepDataRoot();
        PlatformSetDataRoot(folder.path.c_str());
        PlatformClearPathCache();
        saved.Then([] { PlatformClearPathCache(); });
        CurrentGame.LevelIndex = 0;
        CurrentGame.Reversed = 0;
        CurrentGame.Mirrored = 0;
    }

    std::vector<std::string> FilesInVariant() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.path / "times" / "Normal"))
        {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
};

TEST_F(BestTimesTest, AStoredTableIsReadBackAndADamagedOneIsIgnored)
{
    BestTimesTableRecord good = TableOf({1000, 2000, 3000});
    std::string unterminated = Bytes(good);
    memset(&unterminated[40 + 4], 'x', BEST_TIME_NAME_LENGTH);
    std::string carUnterminated = Bytes(good);
    memset(&carUnterminated[40 + 40 + 4 + 16], 'y', BEST_TIME_CAR_NAME_LENGTH);
    struct Case
    {
        const char* name;
        std::string bytes; // none: no file
        std::vector<int32_t> times;
    };
    const std::vector<int32_t> empty(10, E);
    const Case cases[] = {
        {"missing", "", empty},
        {"whole", Bytes(good), {1000, 2000, 3000, E, E, E, E, E, E, E}},
        {"short", Bytes(good).substr(0, 439), empty},
        {"long", Bytes(good) + "z", empty},
        {"a player name without its end", unterminated, empty},
        {"a car name without its end", carUnterminated, empty},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path / "times");
        if (!c.bytes.empty())
        {
            folder.Write(stored, c.bytes);
        }
        PlatformClearPathCache();
        BestTimesTable = TableOf({5});
        LoadBestTimes(0, 0, 0);
        EXPECT_EQ(Times(BestTimesTable), c.times);
        // Empty names are sixteen dashes filling the field.
        EXPECT_EQ(std::string(BestTimesTable.Records[9].Name, BEST_TIME_NAME_LENGTH),
                  BEST_TIME_EMPTY_NAME);
    }
}

TEST_F(BestTimesTest, SavingMergesNewRecordsIntoTheOneStoredFile)
{
    // Nothing stored yet: the table is written whole.
    BestTimesTable = TableOf({1000, 2000});
    BestTimesTable.Records[1].NewRecord = 1;
    SaveBestTimes();
    EXPECT_EQ(FilesInVariant(), std::vector<std::string>{"Quiet Street 1.Times"});
    LoadBestTimes(0, 0, 0);
    EXPECT_EQ(Times(BestTimesTable), (std::vector<int32_t>{1000, 2000, E, E, E, E, E, E, E, E}));
    EXPECT_STREQ(BestTimesTable.Records[1].Name, "P2000");

    // A later session's new laps go into place; only new records are merged, a new best brings
    // its splits.
    BestTimesTable = TableOf({500, 1500, 1700});
    BestTimesTable.Records[0].NewRecord = 1;
    BestTimesTable.Records[1].NewRecord = 1;
    SaveBestTimes();
    EXPECT_EQ(FilesInVariant(), std::vector<std::string>{"Quiet Street 1.Times"});
    LoadBestTimes(0, 0, 0);
    EXPECT_EQ(Times(BestTimesTable), (std::vector<int32_t>{500, 1000, 1500, 2000, E, E, E, E, E, E}));
    EXPECT_EQ(BestTimesTable.Splits[0], 50);
    EXPECT_STREQ(BestTimesTable.Records[2].Name, "P1500");

    // A damaged file is replaced by a clean one with this session's new records.
    folder.Write("times/Normal/Quiet Street 1.Times", "broken");
    BestTimesTable = TableOf({800, 900});
    BestTimesTable.Records[1].NewRecord = 1;
    SaveBestTimes();
    LoadBestTimes(0, 0, 0);
    EXPECT_EQ(Times(BestTimesTable), (std::vector<int32_t>{900, E, E, E, E, E, E, E, E, E}));
}

TEST_F(BestTimesTest, ALapEnteringTheTableTakesItsPlaceAndATieWithTheLastDoesNot)
{
    struct Case
    {
        int32_t lap;
        int place; // -1 none
    };
    const Case cases[] = {{50, 0}, {150, 1}, {999, 9}, {1000, -1}, {5000, -1}};
    CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
    Player* p = Create(PLAYER_TYPE_LOCAL, 1);
    strcpy(p->Name, "Ann");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lap);
        BestTimesTable = TableOf({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000});
        p->Timing.LastLapTime = c.lap;
        p->Timing.Splits[0] = 7;
        AddBestTime(p);
        for (int i = 0; i < BEST_TIME_RECORDS; ++i)
        {
            EXPECT_EQ(BestTimesTable.Records[i].NewRecord, i == c.place ? 1 : 0) << i;
        }
        if (c.place >= 0)
        {
            EXPECT_EQ(BestTimesTable.Records[c.place].Time, c.lap);
            EXPECT_STREQ(BestTimesTable.Records[c.place].Name, PlayerTable[0].Name);
            EXPECT_STREQ(BestTimesTable.Records[c.place].CarName, "Truck");
            EXPECT_EQ(BestTimesTable.Records[9].Time, c.place == 9 ? c.lap : 900);
        }
        EXPECT_EQ(BestTimesTable.Splits[0], c.place == 0 ? 7 : 10);
    }
}
