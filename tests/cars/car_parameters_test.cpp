// The car parameter language read into a record: what each construct stores, and what every
// kind of broken file gives (its box, the record as far as it was read, never a crash).
#include "cars/car_parameters.h"
#include "platform/message_box.h"
#include "shell/log.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
// Gives the reader two records but a list that names just record 0, so a value that lands in the
// wrong car shows up in record 1.
class CarParametersTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    CarInfo cars[2] = {};
    // Indices into CarInfoTable. CurrentCarList points at this array, so a test changes the cars
    // being read by writing here.
    int32_t types[2] = {0, 0};

    // The tests call this again before each case, so values read by one case are gone when the
    // next one starts.
    void SetUp() override
    {
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(CurrentCarList);
        saved.Keep(LogFileName);
        saved.KeepEnv("ZORVIC_NO_DIALOGS");
        // Set before anything is read, as the broken files do ask for boxes. The tests look at the
        // count, title and text of those boxes instead.
        setenv("ZORVIC_NO_DIALOGS", "1", 1);
        LogFileName = nullptr;
        for (CarInfo& car : cars)
        {
            SetCarInfoDefaults(&car);
        }
        CarInfoTable = cars;
        CarInfoCount = 2;
        // One car in use out of room for two; entry 0 of types picks record 0.
        CurrentCarList = {types, 1, 2};
    }

    // Reads text as one car block into record 0; the boxes it showed are counted.
    int Read(const std::string& text)
    {
        // The platform's count keeps running from case to case, so its value is noted before the
        // reading starts and Boxes gives the difference.
        boxesBefore = PlatformMessageBoxCount();
        // The stream has a pointer, a length and a position starting at 0. It borrows the text,
        // which has to live until the block is read.
        CarTextStream stream = {text.data(), text.size(), 0};
        return ReadCarBlock(&stream);
    }

    int Boxes() const
    {
        // Counts since the last Read, not since the start of the test.
        return PlatformMessageBoxCount() - boxesBefore;
    }

    int boxesBefore = 0;
};

// An AI block's ten constants, each its own value.
const std::string AI_CONSTANTS = "UNDERTHRESH 1 UNDERRANGE 2 UNDERFRONT 3 UNDERREAR 4 UNDERMAX 0.5 "
                                 "OVERTHRESH 6 OVERRANGE 7 OVERMAX 0.8 OVERACCTHRESH 9 "
                                 "OVERACCRANGE 10";

// A good text and the check of what it stored. The loop expects a result of 1 and no box for every
// one of these.
struct LanguageCase
{
    std::string text;
    std::function<void(const CarInfo&)> check;
};

// A bad text with the result, the box and the record it should leave. The result alone does not
// tell whether something was refused: a value out of range is dropped quietly and the block still
// gives 1.
struct BrokenCase
{
    const char* what;
    std::string text;
    const char* title; // of the box; none when the file gives no box
    const char* box;
    int result;
    // May be empty when a case is about the box and result alone.
    std::function<void(const CarInfo&)> check;
};
} // namespace

TEST_F(CarParametersTest, EachConstructStoresWhatItSays)
{
    const std::string longPath(70, 'p');
    // Some rules seen in the cases: a name keeps 19 characters, and inside quotes double spaces
    // and braces stay while the comma is dropped. A semicolon hides the rest of its line, braces
    // included. When a field is given twice the later value wins, and nothing after the closing
    // brace is read. A block that ends without its brace still gives 1.
    const LanguageCase cases[] = {
        {"{ MODEL 0,0-2 \"m.m\" }",
         [](const CarInfo& c)
         {
             // The list "0,0-2" names slot 0 twice, which is allowed, and fills slots 0 to 2. Slot
             // 3 shows where the range stops.
             EXPECT_STREQ(c.ModelFile[0], "m.m");
             EXPECT_STREQ(c.ModelFile[2], "m.m");
             EXPECT_STREQ(c.ModelFile[3], "");
         }},
        {"{ WHEEL 3-1 { RADIUS 7 } }",
         [](const CarInfo& c)
         {
             // A range written backwards means the same wheels as 1-3, so wheel 0 keeps the
             // default radius of 10.
             EXPECT_FLOAT_EQ(c.Wheel[0].Radius, 10.0f);
             for (int w = 1; w < 4; ++w)
             {
                 EXPECT_FLOAT_EQ(c.Wheel[w].Radius, 7.0f);
             }
         }},
        {"{ WHEEL 0 , 2 { MASS 0.5 ISPOWERED YES } SPRING 0-3{STIFFNESS 90} }",
         [](const CarInfo& c)
         {
             // Spaces round the comma do not split the list, and a brace may follow the range
             // directly. Wheel 1 is not named and keeps its default mass of 0.1.
             EXPECT_FLOAT_EQ(c.Wheel[2].Mass, 0.5f);
             EXPECT_FLOAT_EQ(c.Wheel[1].Mass, 0.1f);
             EXPECT_EQ(c.Wheel[0].IsPowered, 1);
             EXPECT_FLOAT_EQ(c.Spring[3].Stiffness, 90.0f);
         }},
        {"{ WHEEL 0-3 { ISPRESENT 1 ISTURNABLE true ISPOWERED maybe } }",
         [](const CarInfo& c)
         {
             EXPECT_EQ(c.Wheel[3].IsPresent, 1);
             EXPECT_EQ(c.Wheel[3].IsTurnable, 1);
             // A word that is no yes or no leaves 0 and shows no box.
             EXPECT_EQ(c.Wheel[3].IsPowered, 0);
         }},
        {"{ NAME \"A name much longer than nineteen\" }",
         [](const CarInfo& c) { EXPECT_STREQ(c.Name, "A name much longer "); }},
        {"{ NAME \"Two  Words, {x}\" }",
         [](const CarInfo& c) { EXPECT_STREQ(c.Name, "Two  Words {x}"); }},
        {"{ NAME 'Single' COLL NULL }", [](const CarInfo& c) { EXPECT_STREQ(c.Name, "Single"); }},
        {"{ TOPSPEED 10 MAXREVS 2 TOPEND 31.5 ACC 4 Handling 5 WEIGHT 6 }",
         [](const CarInfo& c)
         {
             // TOPSPEED and MAXREVS are given in miles per hour and stored in car units; TOPEND is
             // stored as written.
             EXPECT_FLOAT_EQ(c.TopSpeed, 10 * CAR_UNITS_PER_MPH);
             EXPECT_FLOAT_EQ(c.MaxRevs, 2 * CAR_UNITS_PER_MPH);
             EXPECT_FLOAT_EQ(c.TopEnd, 31.5f);
             EXPECT_FLOAT_EQ(c.Handling, 5.0f);
         }},
        {"{ topspeed 1 handling 3 Rating 2 }",
         [](const CarInfo& c)
         {
             EXPECT_FLOAT_EQ(c.Handling, 3.0f);
             EXPECT_EQ(c.Rating, 2);
         }},
        {"{ ENVRGB 1 2 3 CLASS 1 OBTAIN -1 TRANS 2 }",
         [](const CarInfo& c)
         {
             // The three numbers are packed with the first in the highest byte: 1, 2 and 3 give
             // 0x010203.
             EXPECT_EQ(c.EnvRgb, 0x010203u);
             EXPECT_EQ(c.Class, 1);
             EXPECT_EQ(c.Trans, 2);
         }},
        {"{ SELECTABLE TRUE BESTTIME YES WHEEL 1 { TOEIN 5 } }",
         [](const CarInfo& c)
         {
             // SELECTABLE and TOEIN are accepted as words, but their values do not reach the
             // record; BESTTIME beside them does.
             EXPECT_EQ(c.Selectable, 0);
             EXPECT_EQ(c.BestTime, 1);
             EXPECT_EQ(c.Wheel[1].ToeIn, 0.0f);
         }},
        {"{ ; a comment { NAME no\n RATING 1 RATING 3 } RATING 9",
         [](const CarInfo& c) { EXPECT_EQ(c.Rating, 3); }},
        {"  \n\t{ RATING 2", [](const CarInfo& c) { EXPECT_EQ(c.Rating, 2); }},
        {"{ MODEL 1 \"x.m\" MODEL 1 NONE MODEL 2 \"y.m\" }",
         [](const CarInfo& c)
         {
             // NONE empties a slot that an earlier line filled.
             EXPECT_STREQ(c.ModelFile[1], "");
             EXPECT_STREQ(c.ModelFile[2], "y.m");
         }},
        {"{ BODY { MODELNUM -1 MASS 2.5 INERTIA 1 0 0 0 2 0 0 0 3 OFFSET 1, 2, 3 } }",
         [](const CarInfo& c)
         {
             // A model number of -1 is accepted here, while -2 is refused in the broken cases.
             EXPECT_EQ(c.Body.ModelNum, -1);
             EXPECT_FLOAT_EQ(c.Body.Mass, 2.5f);
             // The nine numbers go row by row into right, up and look, so the ninth is look.z.
             // Commas between numbers, as in OFFSET, are passed over.
             EXPECT_FLOAT_EQ(c.Body.Inertia.look.z, 3.0f);
             EXPECT_FLOAT_EQ(c.Body.Offset.z, 3.0f);
         }},
        {"{ AERIAL { SECMODELNUM 17 TOPMODELNUM 18 DIRECTION 0 -1 0 LENGTH 50 } "
         "SPINNER { AXIS 0 1 0 ANGVEL 4 } AI { " + AI_CONSTANTS + " AGGRESSION 3 } }",
         [](const CarInfo& c)
         {
             EXPECT_EQ(c.Aerial.TopModelNum, 18);
             EXPECT_FLOAT_EQ(c.Aerial.Direction.y, -1.0f);
             EXPECT_FLOAT_EQ(c.Spinner.AngVel, 4.0f);
             // The ten constants have ten different values, so two fields swapped by the reader
             // would be noticed.
             EXPECT_FLOAT_EQ(c.Ai.UnderThresh, 1.0f);
             EXPECT_FLOAT_EQ(c.Ai.UnderRange, 2.0f);
             EXPECT_FLOAT_EQ(c.Ai.OverMax, 0.8f);
             EXPECT_FLOAT_EQ(c.Ai.OverAccRange, 10.0f);
             EXPECT_EQ(c.Ai.Aggression, 3);
         }},
    };
    for (const LanguageCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Puts the records back to their defaults, which several checks compare with.
        SetUp();
        EXPECT_EQ(Read(c.text), 1);
        EXPECT_EQ(Boxes(), 0);
        c.check(cars[0]);
    }
    // A 70-character path keeps 63 characters and leaves the next field alone.
    SetUp();
    EXPECT_EQ(Read("{ TPAGE \"" + longPath + "\" COLL \"c.hul\" }"), 1);
    EXPECT_EQ(std::string(cars[0].TPageFile), longPath.substr(0, 63));
    EXPECT_STREQ(cars[0].CollFile, "c.hul");
}

TEST_F(CarParametersTest, BrokenFilesShowTheirBoxAndKeepWhatWasRead)
{
    const char* init = "Initialisation Error";
    // Three outcomes appear here. Broken grammar gives a box and 0, a missing opening brace gives
    // 0 without a box, and a well-formed but unusable value gives 1 without a box and leaves the
    // field as it was.
    const BrokenCase cases[] = {
        {"unknown keyword", "{ NAME Kept WHEELS 0 { } RATING 1 }", "Unrecognised word:",
         "\"WHEELS\"\n\nContinue?", 0,
         [](const CarInfo& c)
         {
             // What stood before the unknown word is kept. RATING comes after it and is not
             // reached, so the default rating remains.
             EXPECT_STREQ(c.Name, "Kept");
             EXPECT_EQ(c.Rating, CAR_RATING_PRO);
         }},
        {"unknown word in a block", "{ BODY { MASS 3 FLOAT 1 } }", "Unrecognised word:",
         "\"FLOAT\"\n\nContinue?", 0, [](const CarInfo& c) { EXPECT_FLOAT_EQ(c.Body.Mass, 3); }},
        {"unterminated quote", "{ NAME \"Open name }", init, "Could not find file name", 0,
         [](const CarInfo& c) { EXPECT_STREQ(c.Name, ""); }},
        {"bad number list", "{ WHEEL 0,x { RADIUS 5 } }", init, "Invalid number list for\nWheel",
         0, [](const CarInfo& c) { EXPECT_FLOAT_EQ(c.Wheel[0].Radius, 10.0f); }},
        {"wheel 4", "{ WHEEL 4 { RADIUS 5 } }", init, "Invalid number list for\nWheel", 0,
         nullptr},
        {"empty wheel list", "{ WHEEL { RADIUS 5 } }", init, "Invalid number list for\nWheel", 0,
         nullptr},
        {"slot above 18", "{ MODEL 19 \"a.m\" }", init, "Invalid number list for\nModel", 0,
         nullptr},
        {"negative slot", "{ MODEL -1 \"a.m\" }", init, "Invalid number list for\nModel", 0,
         nullptr},
        {"range end missing", "{ SPRING 0- { LENGTH 3 } }", init,
         "Invalid number list for\nSpring", 0, nullptr},
        {"list past its maximum", "{ AXLE 0,1,2,3,0 { LENGTH 3 } }", init,
         "Invalid number list for\nAxle", 0, nullptr},
        {"range past its maximum", "{ PIN 3-5 { LENGTH 3 } }", init, "Invalid number list for\nPin",
         0, nullptr},
        {"truncated vector", "{ BODY { MASS 2.5 OFFSET 1 2", init, "Could not read vector", 0,
         [](const CarInfo& c) { EXPECT_FLOAT_EQ(c.Body.Mass, 2.5f); }},
        {"truncated matrix", "{ BODY { INERTIA 1 0 0 0 1 0 0 0", init, "Could not read Matrix", 0,
         [](const CarInfo& c) { EXPECT_FLOAT_EQ(c.Body.Inertia.right.x, 1000.0f); }},
        {"truncated integer", "{ NAME x RATING", init, "Could not read integer", 0,
         [](const CarInfo& c) { EXPECT_STREQ(c.Name, "x"); }},
        {"truncated file name", "{ TPAGE", init, "Could not find file name", 0, nullptr},
        {"over-long word", "{ NAME " + std::string(300, 'a') + " }", init, "Word too long", 0,
         [](const CarInfo& c) { EXPECT_STREQ(c.Name, ""); }},
        {"over-long quoted name", "{ NAME \"" + std::string(200, 'a') + " " +
                                      std::string(200, 'b') + "\" }",
         init, "Word too long", 0, nullptr},
        {"no brace", "NAME x }", nullptr, nullptr, 0,
         [](const CarInfo& c) { EXPECT_STREQ(c.Name, ""); }},
        {"comment before the brace", "; car\n{ NAME x }", nullptr, nullptr, 0, nullptr},
        {"block without its brace", "{ BODY MASS 2 }", nullptr, nullptr, 0,
         [](const CarInfo& c) { EXPECT_FLOAT_EQ(c.Body.Mass, 1.0f); }},
        // Values later code divides by, and values that are no finite number, are refused.
        {"zero mass", "{ BODY { MASS 0 GRAVITY 9 } }", nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             // The refused mass leaves the default of 1 and does not stop the reading: GRAVITY
             // behind it is stored.
             EXPECT_FLOAT_EQ(c.Body.Mass, 1.0f);
             EXPECT_FLOAT_EQ(c.Body.Gravity, 9.0f);
         }},
        {"not a number", "{ TOPSPEED nan STEERRATE inf ACC 2 }", nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             EXPECT_FLOAT_EQ(c.TopSpeed, CAR_DEFAULT_TOP_SPEED_MPH * CAR_UNITS_PER_MPH);
             EXPECT_EQ(c.SteerRate, 0.0f);
             EXPECT_FLOAT_EQ(c.Acc, 2.0f);
         }},
        {"too large", "{ WHEEL 0 { RADIUS 1e39 } TOPSPEED 1e37 }", nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             // 1e39 is beyond the largest float, about 3.4e38. 1e37 would fit in a float but is
             // still refused as a top speed, which is scaled before it is stored.
             EXPECT_FLOAT_EQ(c.Wheel[0].Radius, 10.0f);
             EXPECT_FLOAT_EQ(c.TopSpeed, CAR_DEFAULT_TOP_SPEED_MPH * CAR_UNITS_PER_MPH);
         }},
        {"zero divisors", "{ TOPEND 0 AI { OVERRANGE 0 } SPRING 1 { LENGTH 0 } AERIAL { LENGTH 0 } }",
         nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             // Zero is refused for each of these four and the default stays. The default of TopEnd
             // is in miles per hour, without the scale that TopSpeed has.
             EXPECT_FLOAT_EQ(c.TopEnd, CAR_DEFAULT_TOP_SPEED_MPH);
             EXPECT_FLOAT_EQ(c.Ai.OverRange, 1.0f);
             EXPECT_FLOAT_EQ(c.Spring[1].Length, 1.0f);
             EXPECT_FLOAT_EQ(c.Aerial.Length, 1.0f);
         }},
        // The ten constants of an AI block go together: a block short of one is not used.
        {"AI block without its constants", "{ AI { UNDERRANGE 2 AGGRESSION 3 } RATING 1 }",
         nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             // AGGRESSION is not one of the ten constants, yet it is dropped along with the
             // incomplete block. RATING after the block is read as usual.
             EXPECT_FLOAT_EQ(c.Ai.UnderRange, 1.0f);
             EXPECT_EQ(c.Ai.Aggression, 0);
             EXPECT_EQ(c.Rating, 1);
         }},
        {"AI block short of one constant after a whole one",
         "{ AI { " + AI_CONSTANTS + " } AI { UNDERTHRESH 5 UNDERRANGE 5 UNDERFRONT 5 UNDERREAR 5 "
         "UNDERMAX 5 OVERTHRESH 5 OVERRANGE 5 OVERMAX 5 OVERACCTHRESH 5 } }",
         nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             // The second block lacks OVERACCRANGE, so none of its fives are taken and the whole
             // first block stands: 1 and 0.8, not a mixture.
             EXPECT_FLOAT_EQ(c.Ai.UnderThresh, 1.0f);
             EXPECT_FLOAT_EQ(c.Ai.OverMax, 0.8f);
         }},
        {"singular inertia", "{ BODY { INERTIA 1 0 0 2 0 0 0 0 1 } }", nullptr, nullptr, 1,
         [](const CarInfo& c) { EXPECT_FLOAT_EQ(c.Body.Inertia.up.y, 1000.0f); }},
        {"zero steering of wheel 0", "{ WHEEL 0,1 { STEERRATIO 0 } }", nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             // Zero is refused for wheel 0 and accepted for wheel 1. The car set-up works out a
             // steer scale of 90 over the greatest steering angle, which needs an angle that is
             // not zero.
             EXPECT_FLOAT_EQ(c.Wheel[0].SteerRatio, 0.5f);
             EXPECT_EQ(c.Wheel[1].SteerRatio, 0.0f);
         }},
        {"model slot out of range", "{ BODY { MODELNUM 3 MODELNUM 19 } AERIAL { TOPMODELNUM -2 } }",
         nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             // A refused number leaves the last good value, here the 3 read just before, and not
             // the default. The highest slot is 18.
             EXPECT_EQ(c.Body.ModelNum, 3);
             EXPECT_EQ(c.Aerial.TopModelNum, 0);
         }},
        {"integer out of range", "{ RATING 99999999999 }", nullptr, nullptr, 1,
         [](const CarInfo& c) { EXPECT_EQ(c.Rating, CAR_RATING_PRO); }},
        {"paths outside the data root",
         "{ TPAGE \"..\\..\\etc\\passwd\" COLL /etc/hull MODEL 0 C:\\x.m MODEL 1 \"cars\\a\\..\\..\\..\\b\" }",
         nullptr, nullptr, 1,
         [](const CarInfo& c)
         {
             // Each path is refused for its own reason: a step up at the start, a leading slash, a
             // drive letter, and steps up further on that climb out of the root.
             EXPECT_STREQ(c.TPageFile, "");
             EXPECT_STREQ(c.CollFile, "");
             EXPECT_STREQ(c.ModelFile[0], "");
             EXPECT_STREQ(c.ModelFile[1], "");
         }},
        {"a byte that ends the text", std::string("{ RATING 1 \xFF RATING 2 }"), nullptr,
         nullptr, 1, [](const CarInfo& c) { EXPECT_EQ(c.Rating, 1); }},
    };
    for (const BrokenCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        EXPECT_EQ(Read(c.text), c.result);
        if (c.box)
        {
            // At least one box, since the reader may show more on its way out; the title and text
            // compared below are those of the last. Without a box they would belong to an earlier
            // case, so the test stops here.
            ASSERT_GE(Boxes(), 1);
            EXPECT_STREQ(PlatformLastMessageBoxTitle(), c.title);
            EXPECT_STREQ(PlatformLastMessageBoxText(), c.box);
        }
        else
        {
            EXPECT_EQ(Boxes(), 0);
        }
        // Calling an empty std::function throws, so cases without a check are passed over.
        if (c.check)
        {
            c.check(cars[0]);
        }
        // Nothing reaches the record that was not asked for.
        EXPECT_EQ(cars[1].Name[0], 0);
    }
}

TEST_F(CarParametersTest, ValuesGoToEveryCarOfTheListAndNoneOutsideTheTable)
{
    // Two cars in reverse order: one block must fill both records, whatever the order of the list.
    types[0] = 1;
    types[1] = 0;
    CurrentCarList.count = 2;
    EXPECT_EQ(Read("{ NAME Twin }"), 1);
    EXPECT_STREQ(cars[0].Name, "Twin");
    EXPECT_STREQ(cars[1].Name, "Twin");

    // A negative count, a count of 3 with room for 2, and a list with no array behind it. Each has
    // to be refused before an index is read from it.
    const CarTypeList refused[] = {{types, -1, 2}, {types, 3, 2}, {nullptr, 1, 1}};
    for (const CarTypeList& list : refused)
    {
        SetUp();
        // Set after SetUp, which would otherwise put the good list back.
        CurrentCarList = list;
        EXPECT_EQ(Read("{ NAME Lost }"), 0);
    }
    SetUp();
    // The table has two records, so 2 is the first index outside it.
    types[0] = 2;
    EXPECT_EQ(Read("{ NAME Lost }"), 0);
    SetUp();
    CarInfoCount = 0;
    EXPECT_EQ(Read("{ NAME Lost }"), 0);
    EXPECT_STREQ(cars[0].Name, "");
}

TEST(CarDataPath, OnlyPathsBelowTheDataRootPass)
{
    // A step up is refused even when the path would stay inside, as in "cars/a/../b.m". Two dots
    // within a name, as in "a..b", are no step up and pass. The empty path passes too, and both
    // kinds of slash count as separators.
    const struct
    {
        const char* path;
        int inside;
    } cases[] = {
        {"", 1},           {"cars\\buggy\\car.bmp", 1}, {"cars/a/../b.m", 0}, {"a..b\\c", 1},
        {"..\\x", 0},      {"cars\\..\\..\\x", 0},       {"\\etc\\x", 0},      {"/etc/x", 0},
        {"C:\\x.bmp", 0},  {"cars\\..", 0},              {"..", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsDataRelativePath(c.path), c.inside) << c.path;
    }
}
