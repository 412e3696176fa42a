// The car-info table loaded from the builder's car folders: the built-in pass in its fixed order,
// the extra folders after it, the checksum trailer and the foreign-texture test; and the rating
// bars the built-in cars carry.
#include "cars/car_info.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "race/players.h"
#include "race/start_data.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
#include "support/temp_folder.h"
#include "tools/databuild/car_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace
{
class CarInfoLoadTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    TempFolder folder;

    void SetUp() override
    {
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(LogFileName);
        saved.Keep(QuitRequested);
        saved.KeepDataRoot();
        saved.KeepEnv("ZORVIC_NO_DIALOGS");
        setenv("ZORVIC_NO_DIALOGS", "1", 1);
        LogFileName = nullptr;
        CarInfoTable = nullptr;
        CarInfoCount = 0;
    }

    void TearDown() override
    {
        FreeCarInfoTable();
    }

    void UseRoot(const std::filesystem::path& root)
    {
        PlatformSetDataRoot(root.string().c_str());
        PlatformClearPathCache();
    }

    // A data folder holding the built-in cars' parameter files as the builder wrote them.
    void CopyBuiltInParameters()
    {
        for (const char* dir : BuiltInCarDirs)
        {
            std::string name = dir + strlen("cars\\");
            std::string relative = "cars/" + name + "/Parameters.txt";
            std::filesystem::create_directories(folder.path / "cars" / name);
            std::filesystem::copy_file(BuilderDataRoot() / relative, folder.path / relative);
        }
        UseRoot(folder.path);
    }

    void WriteCar(const CarDesign& design)
    {
        ASSERT_EQ(WriteCarFolder(folder.path.string(), design), 1);
        PlatformClearPathCache();
    }
};

int32_t TypeNamed(const char* name)
{
    for (int32_t n = 0; n < CarInfoCount; ++n)
    {
        if (strcmp(CarInfoTable[n].Name, name) == 0)
        {
            return n;
        }
    }
    return -1;
}
} // namespace

TEST_F(CarInfoLoadTest, EveryBuiltInCarLoadsUnmodifiedInItsFolderOrder)
{
    UseRoot(BuilderDataRoot());
    ASSERT_EQ(LoadAllCarInfo(), 1);
    ASSERT_EQ(CarInfoCount, BUILT_IN_CAR_TYPE_COUNT);
    const std::vector<CarDesign>& designs = BuiltInCarDesigns();
    ASSERT_EQ(designs.size(), static_cast<size_t>(BUILT_IN_CAR_TYPE_COUNT));
    for (int n = 0; n < BUILT_IN_CAR_TYPE_COUNT; ++n)
    {
        const CarInfo& car = CarInfoTable[n];
        SCOPED_TRACE(BuiltInCarDirs[n]);
        EXPECT_EQ(std::string("cars\\") + designs[n].folder, BuiltInCarDirs[n]);
        EXPECT_EQ(IsCarInfoLoaded(n), 1);
        EXPECT_STREQ(car.Name, designs[n].name);
        EXPECT_EQ(car.Modified, 0);
        EXPECT_EQ(car.ForeignTexture, 0);
        EXPECT_EQ(car.Rating, designs[n].rating);
        EXPECT_EQ(car.Class, designs[n].carClass);
        EXPECT_EQ(car.Body.ModelNum, 0);
        EXPECT_NE(car.ModelFile[0][0], 0);
        EXPECT_NE(car.CollFile[0], 0);
        // Parts a car does not have name no model, never the body's slot 0.
        EXPECT_EQ(car.Spinner.ModelNum >= 0, designs[n].spinner);
        EXPECT_EQ(car.Aerial.TopModelNum >= 0, designs[n].aerial);
        EXPECT_EQ(car.Pin[3].ModelNum, -1);
        EXPECT_EQ(car.Selectable, 0);
    }
    // Names tell the cars apart.
    for (int a = 0; a < BUILT_IN_CAR_TYPE_COUNT; ++a)
    {
        for (int b = a + 1; b < BUILT_IN_CAR_TYPE_COUNT; ++b)
        {
            EXPECT_STRNE(CarInfoTable[a].Name, CarInfoTable[b].Name);
        }
    }
}

TEST_F(CarInfoLoadTest, ExtraFoldersFollowInListingOrderAndTheTrailerAndTextureMarkChanges)
{
    CopyBuiltInParameters();
    // One built-in file edited by hand, one gone.
    std::string flea = folder.Read("cars/flea/Parameters.txt");
    size_t at = flea.find("RATING 0");
    ASSERT_NE(at, std::string::npos);
    flea[at + 7] = '3';
    folder.Write("cars/flea/Parameters.txt", flea);
    std::filesystem::remove(folder.path / "cars/cube/Parameters.txt");
    // Extra folders: a good one, one whose trailer is damaged, one without a file, one whose
    // texture lies in another car's folder (a name that begins like it does not count).
    WriteCar(TestCarDesign("testcar"));
    WriteCar(TestCarDesign("testdamaged"));
    std::string damaged = folder.Read("cars/testdamaged/Parameters.txt");
    damaged.back() = damaged.back() == '0' ? '1' : '0';
    folder.Write("cars/testdamaged/Parameters.txt", damaged);
    std::filesystem::create_directories(folder.path / "cars/testempty");
    CarDesign borrowed = TestCarDesign("kt");
    WriteCar(borrowed);
    std::string text = folder.Read("cars/kt/Parameters.txt");
    size_t tpage = text.find("cars\\kt\\car.bmp");
    ASSERT_NE(tpage, std::string::npos);
    text.replace(tpage, strlen("cars\\kt\\car.bmp"), "cars\\kt1\\car.bmp");
    folder.Write("cars/kt/Parameters.txt", WithChecksumTrailer(text.substr(0, text.size() - 8)));
    PlatformClearPathCache();

    ASSERT_EQ(LoadAllCarInfo(), 1);
    ASSERT_EQ(CarInfoCount, BUILT_IN_CAR_TYPE_COUNT + 3);
    EXPECT_EQ(CarInfoTable[1].Modified, 1);
    EXPECT_EQ(CarInfoTable[1].Rating, 3);
    EXPECT_EQ(CarInfoTable[0].Modified, 0);
    // The missing built-in car keeps the defaults and is never counted as loaded.
    EXPECT_EQ(IsCarInfoLoaded(34), 0);
    EXPECT_EQ(CarInfoTable[34].Name[0], 0);
    EXPECT_EQ(CarInfoTable[34].Obtain, -1);
    EXPECT_EQ(CarInfoTable[34].Rating, CAR_RATING_PRO);
    EXPECT_EQ(CarInfoTable[34].Class, CAR_CLASS_OTHER);
    // Listing order: "kt", "testcar", "testdamaged".
    EXPECT_EQ(TypeNamed("Test Car"), 36);
    EXPECT_EQ(TypeNamed("Damaged Car"), 37);
    EXPECT_EQ(CarInfoTable[36].Modified, 0);
    EXPECT_EQ(CarInfoTable[36].ForeignTexture, 0);
    EXPECT_EQ(CarInfoTable[37].Modified, 1);
    EXPECT_EQ(CarInfoTable[37].ForeignTexture, 0);
    EXPECT_EQ(CarInfoTable[35].ForeignTexture, 1);
    EXPECT_EQ(CarInfoTable[35].Modified, 1);
    EXPECT_EQ(IsCarInfoLoaded(35), 1);
}

TEST_F(CarInfoLoadTest, TwoExtraFoldersAreTypes35And36)
{
    CopyBuiltInParameters();
    WriteCar(TestCarDesign("testcar"));
    WriteCar(TestCarDesign("testdamaged"));
    std::string damaged = folder.Read("cars/testdamaged/Parameters.txt");
    damaged[damaged.size() - 3] ^= 1;
    folder.Write("cars/testdamaged/Parameters.txt", damaged);
    PlatformClearPathCache();
    ASSERT_EQ(LoadAllCarInfo(), 1);
    ASSERT_EQ(CarInfoCount, 37);
    EXPECT_STREQ(CarInfoTable[35].Name, "Test Car");
    EXPECT_STREQ(CarInfoTable[36].Name, "Damaged Car");
    EXPECT_EQ(CarInfoTable[35].Modified, 0);
    EXPECT_EQ(CarInfoTable[36].Modified, 1);
    for (int n = 0; n < BUILT_IN_CAR_TYPE_COUNT; ++n)
    {
        EXPECT_EQ(CarInfoTable[n].Modified, 0) << BuiltInCarDirs[n];
    }
}

TEST_F(CarInfoLoadTest, TextureOutsideTheCarsFolderOrNoneMarksTheCarForeign)
{
    CopyBuiltInParameters();
    const struct
    {
        const char* tpage;
        int foreign;
    } cases[] = {
        {"\"cars\\testcar\\car.bmp\"", 0},
        {"\"CARS/TESTCAR/other.bmp\"", 0},
        {"NONE", 1},
        {"\"levels\\shop1\\trolley.bmp\"", 1},
        {"\"cars\\testcar2\\car.bmp\"", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tpage);
        folder.Write("cars/testcar/Parameters.txt",
                     WithChecksumTrailer(std::string("{ NAME T TPAGE ") + c.tpage + " }\n"));
        PlatformClearPathCache();
        FreeCarInfoTable();
        ASSERT_EQ(LoadAllCarInfo(), 1);
        ASSERT_EQ(CarInfoCount, 36);
        EXPECT_EQ(CarInfoTable[35].ForeignTexture, c.foreign);
        EXPECT_EQ(CarInfoTable[35].Modified, c.foreign);
    }
}

TEST_F(CarInfoLoadTest, NoCarFoldersEndsTheStart)
{
    std::filesystem::create_directories(folder.path / "cars");
    UseRoot(folder.path);
    QuitRequested = 0;
    EXPECT_EQ(LoadAllCarInfo(), 0);
    EXPECT_EQ(QuitRequested, 1);
    EXPECT_STREQ(PlatformLastMessageBoxTitle(), "ERROR");
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Can't find any car directories");
    EXPECT_EQ(CarInfoTable, nullptr);
}

// The front-end bars follow how the cars are built: a car of a higher rating is faster and
// accelerates harder than every car of a lower one. The championship needs enough candidates
// of every rating for its opponent draw, the driver's own car aside.
TEST_F(CarInfoLoadTest, TopSpeedAndAccelerationRiseWithRatingAndEveryCupFindsItsOpponents)
{
    UseRoot(BuilderDataRoot());
    ASSERT_EQ(LoadAllCarInfo(), 1);
    const int ratings = 5;
    float minTop[ratings], maxTop[ratings], minAcc[ratings], maxAcc[ratings];
    float minEnd[ratings], maxEnd[ratings];
    std::fill(minTop, minTop + ratings, 1e9f);
    std::fill(minAcc, minAcc + ratings, 1e9f);
    std::fill(minEnd, minEnd + ratings, 1e9f);
    std::fill(maxTop, maxTop + ratings, -1e9f);
    std::fill(maxAcc, maxAcc + ratings, -1e9f);
    std::fill(maxEnd, maxEnd + ratings, -1e9f);
    int candidates[ratings] = {};
    const int notDrawn[] = {22, 27, 28, 29, 30, 31, 32, 33, 34};
    for (int n = 0; n < BUILT_IN_CAR_TYPE_COUNT; ++n)
    {
        const CarInfo& car = CarInfoTable[n];
        ASSERT_GE(car.Rating, 0);
        ASSERT_LT(car.Rating, ratings);
        int r = car.Rating;
        minTop[r] = std::min(minTop[r], car.TopSpeed);
        maxTop[r] = std::max(maxTop[r], car.TopSpeed);
        minAcc[r] = std::min(minAcc[r], car.Acc);
        maxAcc[r] = std::max(maxAcc[r], car.Acc);
        minEnd[r] = std::min(minEnd[r], car.TopEnd);
        maxEnd[r] = std::max(maxEnd[r], car.TopEnd);
        // The bar's top end is the speed the car reaches, a little under its theoretical one.
        EXPECT_LT(car.TopEnd * CAR_UNITS_PER_MPH, car.TopSpeed) << BuiltInCarDirs[n];
        EXPECT_GT(car.TopEnd * CAR_UNITS_PER_MPH, 0.9f * car.TopSpeed) << BuiltInCarDirs[n];
        if (std::find(std::begin(notDrawn), std::end(notDrawn), n) == std::end(notDrawn))
        {
            ++candidates[r];
        }
    }
    for (int r = 0; r + 1 < ratings; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_GT(minTop[r + 1], maxTop[r]);
        EXPECT_GT(minAcc[r + 1], maxAcc[r]);
        EXPECT_GT(minEnd[r + 1], maxEnd[r]);
    }
    // The most of a rating any cup draws: 7 rookies, 4 amateurs, 4 advanced, 3 semi-pros and 3
    // pros, plus one for the driver's own car of that rating.
    const int needed[ratings] = {8, 5, 5, 4, 4};
    for (int r = 0; r < ratings; ++r)
    {
        EXPECT_GE(candidates[r], needed[r]) << "rating " << r;
    }
}

TEST_F(CarInfoLoadTest, ABuiltInCarWithoutItsFileIsNeverPutOnAGrid)
{
    CopyBuiltInParameters();
    // Kit Six (type 7) keeps the default rating, pro: a pro's race draws from every pro.
    std::filesystem::remove(folder.path / "cars/kt6/Parameters.txt");
    PlatformClearPathCache();
    ASSERT_EQ(LoadAllCarInfo(), 1);
    EXPECT_EQ(IsCarInfoLoaded(7), 0);
    EXPECT_EQ(CarInfoTable[7].Rating, CAR_RATING_PRO);
    saved.Keep(StartData);
    saved.KeepRandomStates();
    std::set<int32_t> drawn;
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        SeedRandom(seed);
        ClearStartData();
        AddStartGridEntry(PLAYER_TYPE_LOCAL, 0, 23, 0, 0, CONTROL_METHOD_LOCAL, 0, "Me");
        for (int i = 1; i < 8; ++i)
        {
            AddStartGridEntry(PLAYER_TYPE_COMPUTER, i, 0, 0, 0, CONTROL_METHOD_COMPUTER, 0, "");
        }
        PickAiCarsByClass();
        for (int i = 1; i < 8; ++i)
        {
            drawn.insert(StartData.Grid[i].CarType);
        }
    }
    EXPECT_EQ(drawn.count(7), 0u);
    // The other pros are drawn.
    EXPECT_EQ(drawn.count(24), 1u);
}
