/*
 * Checks a championship from the draw of its field to the texts on the screen. Most tests build a
 * field with NewField, set finishes by hand and step frames, while ResultsState goes from racing
 * to the key prompt, then to counting or a dialog, and then to done. Each frame updates the
 * results before the menus, so an answer given in the menus reaches the results a frame later. The
 * screen tests then call BuildRaceHud, which moves ChampionshipSlide by FrameTime on each call,
 * and look up the texts by place. Settings, tries and standings must be set after the field is
 * made, since a new championship resets them.
 */
#include "championship_fixture.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace
{
// Reads through CarInfoTable, which UseCars points at the fixture's own table, so the car must be
// one of its 40 rows. Cars left out of a draw have rating -1.
int RatingOf(int32_t car)
{
    return CarInfoTable[car].Rating;
}

// The same gaps UseCars skips when it hands out ratings, so the two must change together. Car 30
// lies in the gap, which is why the tests can give it to the driver without taking a car away from
// the draw.
bool NeverDrawn(int32_t car)
{
    return car == 22 || (car >= 27 && car <= 34);
}
} // namespace

// Cup 1 needs seven cars of rating 0 and the fixture's table has exactly seven, so that draw must
// find each of them. The other cups choose from a larger supply.
TEST_F(ChampionshipTest, EachCupDrawsSevenDistinctOpponentsOfItsRatings)
{
    struct Case
    {
        int cup;
        // Opponents expected from ratings 0 to 4. Each row adds up to 7, the field of eight
        // without the driver: cup 4 takes 1 + 3 + 3.
        int perRating[5];
        // The row of AiDifficultyTable the cup selects. It is not simply the cup number: cups 2
        // and 3 share row 2 and cup 4 takes row 3.
        int catchUpRow;
    };
    const Case cases[] = {
        {1, {7, 0, 0, 0, 0}, 1},
        {2, {0, 4, 3, 0, 0}, 2},
        {3, {0, 0, 4, 3, 0}, 2},
        {4, {0, 0, 1, 3, 3}, 3},
    };
    for (const Case& c : cases)
    {
        for (uint32_t seed : {1u, 77u, 9000u})
        {
            SCOPED_TRACE("cup " + std::to_string(c.cup) + " seed " + std::to_string(seed));
            // Fixed seeds make a failing draw repeatable, and the trace names the seed.
            SeedRandom(seed);
            FrontEndSettings.Cup = c.cup;
            FrontEndSettings.Car = 30;
            EXPECT_EQ(NewChampionship(), 1);
            EXPECT_EQ(ChampionshipCup, c.cup);
            EXPECT_EQ(ChampionshipRaceIndex, 0);
            EXPECT_EQ(Championship.TriesLeft, 3);
            EXPECT_EQ(Championship.Field[0], 30);
            int counts[5] = {};
            // The set starts with the driver's car, so an opponent in that car fails the same
            // check as a car drawn twice.
            std::set<int32_t> cars = {30};
            for (int i = 1; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
            {
                int32_t car = Championship.Field[i];
                EXPECT_FALSE(NeverDrawn(car)) << car;
                EXPECT_TRUE(cars.insert(car).second) << "car " << car << " drawn twice";
                ++counts[RatingOf(car)];
            }
            EXPECT_TRUE(std::equal(counts, counts + 5, c.perRating));
            for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
            {
                EXPECT_EQ(ChampionshipStandings[i].PlayerIndex, i);
                EXPECT_EQ(ChampionshipStandings[i].CarType, Championship.Field[i]);
                EXPECT_EQ(ChampionshipStandings[i].Points, 0);
            }
        }
        SetChampionshipCatchUp(c.cup);
        EXPECT_EQ(CurrentAiDifficulty, &AiDifficultyTable[c.catchUpRow]);
    }
    // Numbers outside cups 2 to 4 fall to row 1, which is also cup 1's row. Clearing afterwards
    // goes to row 0 instead.
    for (int cup : {-1, 0, 1, 5})
    {
        SetChampionshipCatchUp(cup);
        EXPECT_EQ(CurrentAiDifficulty, &AiDifficultyTable[1]) << cup;
    }
    ClearChampionshipCatchUp();
    EXPECT_EQ(CurrentAiDifficulty, &AiDifficultyTable[0]);
}

// Too few cars must not hang the draw: it ends, says so, and fills up with car 0.
TEST_F(ChampionshipTest, ADrawWithTooFewCarsEndsAndSaysSo)
{
    struct Case
    {
        const char* what;
        std::vector<int> perRating;
        int cup;
        int32_t driverCar;
        // Opponents that end up as car 0. A real draw can't add to the count: in the first case
        // car 0 is the driver's, and in the others its rating is 0, which cups 2 and 3 don't take.
        int carZeros;
    };
    // In the first case cars 0 to 2 are rated and the driver holds car 0, so two opponents are
    // found and 7 - 2 = 5 are filled in. In the last, cup 3 wants four of rating 2 and three of
    // rating 3; it gets two and three, leaving 2.
    const Case cases[] = {
        {"three rookies, the driver's among them", {3}, 1, 0, 5},
        {"no car of rating 1 or 2", {8}, 2, 0, 7},
        {"two of rating 2 for cup 3's four", {8, 8, 2, 8}, 3, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // UseCars resets the ratings but not the names, so the names of the previous table are
        // wiped first.
        std::memset(field, 0, sizeof field);
        UseCars(c.perRating);
        FrontEndSettings.Cup = c.cup;
        FrontEndSettings.Car = c.driverCar;
        EXPECT_EQ(NewChampionship(), 0);
        int zeros = 0;
        for (int i = 1; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
        {
            zeros += Championship.Field[i] == 0;
        }
        EXPECT_EQ(zeros, c.carZeros);
    }
    // There is no cup 9, so the call returns 0 and leaves cup 1 set. The last table has eight cars
    // of rating 0, one of them the driver's, so cup 1's seven could be drawn and the 0 speaks for
    // the bad cup number.
    FrontEndSettings.Cup = 9;
    EXPECT_EQ(NewChampionship(), 0);
    EXPECT_EQ(ChampionshipCup, 1);
}

TEST_F(ChampionshipTest, EveryCupRaceGetsItsTrackLapsDirectionAndTheFieldOnTheGrid)
{
    struct Race
    {
        int cup, index;
        const char* dir;
        int laps, mirrored, reversed;
    };
    // The directory alone doesn't identify a race: PlayLite is run forwards over 6 laps in cup 2,
    // mirrored over 8 in cup 3, and mirrored and reversed over 10 in cup 4.
    const Race races[] = {
        {1, 0, "Street1", 3, 0, 0},  {1, 1, "Shop2", 4, 0, 0},  {1, 2, "Hall2", 3, 0, 0},
        {1, 3, "Glass1", 5, 0, 0},   {2, 0, "Ledge", 4, 0, 0},  {2, 1, "PlayLite", 6, 0, 0},
        {2, 2, "Flats1", 4, 0, 0},   {2, 3, "Play2", 4, 0, 0},  {3, 0, "Street2", 5, 0, 0},
        {3, 1, "PlayLite", 8, 1, 0}, {3, 2, "Liner1", 5, 0, 0}, {3, 3, "Hall1", 5, 0, 0},
        {4, 0, "Shop1", 6, 0, 0},    {4, 1, "Flats2", 6, 0, 0}, {4, 2, "PlayLite", 10, 1, 1},
        {4, 3, "Hall1", 6, 1, 0},    {4, 4, "Liner2", 6, 0, 0},
    };
    // Indexed by cup number, so entry 0 is a filler and the loop starts at 1.
    const int counts[] = {0, 4, 4, 4, 5};
    for (int cup = 1; cup <= CUP_COUNT; ++cup)
    {
        EXPECT_EQ(CupTable[cup].RaceCount, counts[cup]);
    }
    // Set to 1 so that the check on StartData.Pickups shows the setting was carried over and not
    // just left at zero.
    FrontEndSettings.Pickups = 1;
    for (const Race& r : races)
    {
        SCOPED_TRACE(std::string(r.dir) + " in cup " + std::to_string(r.cup));
        FrontEndSettings.Cup = r.cup;
        FrontEndSettings.Car = 30;
        std::snprintf(FrontEndSettings.PlayerName, sizeof FrontEndSettings.PlayerName, "Me");
        NewChampionship();
        // Must follow NewChampionship, which puts the index back to 0.
        ChampionshipRaceIndex = r.index;
        StartChampionshipRace();
        EXPECT_EQ(CurrentGame.GameType, GAME_TYPE_CHAMPIONSHIP);
        EXPECT_STREQ(LevelInfoTable[CurrentGame.LevelIndex].Directory, r.dir);
        EXPECT_STREQ(StartData.LevelDirectory, r.dir);
        EXPECT_EQ(StartData.Laps, r.laps);
        EXPECT_EQ(CurrentGame.Laps, r.laps);
        EXPECT_EQ(CurrentGame.Mirrored, r.mirrored);
        EXPECT_EQ(CurrentGame.Reversed, r.reversed);
        EXPECT_EQ(StartData.Mirrored, r.mirrored);
        EXPECT_EQ(StartData.Reversed, r.reversed);
        EXPECT_EQ(StartData.Pickups, 1);
        EXPECT_EQ(StartData.GameType, GAME_TYPE_CHAMPIONSHIP);
        ASSERT_EQ(StartData.EntryCount, CHAMPIONSHIP_FIELD_SIZE);
        EXPECT_EQ(StartData.LocalEntry, 0);
        EXPECT_EQ(StartData.LocalPlayerCount, 1);
        std::set<int32_t> slots;
        for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
        {
            const StartGridEntry& e = StartData.Grid[i];
            EXPECT_EQ(e.PlayerType, i == 0 ? PLAYER_TYPE_LOCAL : PLAYER_TYPE_COMPUTER);
            EXPECT_EQ(e.ControlMethod, i == 0 ? CONTROL_METHOD_LOCAL : CONTROL_METHOD_COMPUTER);
            EXPECT_EQ(e.CarType, Championship.Field[i]);
            EXPECT_STREQ(e.Name, i == 0 ? "Me" : CarInfoTable[e.CarType].Name);
            slots.insert(e.GridSlot);
        }
        // Eight different slots with 0 the lowest and 7 the highest mean each grid slot is used
        // once, whatever order the field is placed in.
        EXPECT_EQ(slots.size(), 8u);
        EXPECT_EQ(*slots.begin(), 0);
        EXPECT_EQ(*slots.rbegin(), 7);
    }
}

// Third place goes on: the points count up one a step, a key adds the rest, a second key ends.
TEST_F(ChampionshipTest, ThirdPlaceQualifiesAndThePointsCountIntoTheStandings)
{
    NewField(1);
    // A key pressed before the finish must not be taken as the answer to a prompt that isn't up
    // yet.
    ResultsFrame(true);
    EXPECT_EQ(Championship.ResultsState, RESULTS_RACING) << "nobody has finished";
    // Places count from 0, so 2 is third, the last place that qualifies.
    DriverFinishes(2);
    ResultsFrame();
    EXPECT_EQ(Championship.ResultsState, RESULTS_WAIT_KEY);
    EXPECT_STREQ(CentreMessage.First, "Press any key");
    EXPECT_EQ(CentreMessage.Priority, 0x7FFFFFFE);
    ResultsFrame();
    EXPECT_EQ(Championship.ResultsState, RESULTS_WAIT_KEY);
    ResultsFrame(true);
    EXPECT_EQ(Championship.ResultsState, RESULTS_COUNTING);
    EXPECT_EQ(Championship.RaceResult, CHAMPIONSHIP_QUALIFIED);
    EXPECT_EQ(CurrentGame.Paused, 1);
    // Rows 1 and 2 came 1st and 2nd, the driver 3rd, row 3 4th and so on.
    const int32_t added[8] = {4, 10, 6, 3, 2, 1, 0, 0};
    // The places pay 10, 6, 4, 3, 2, 1, 0, 0. The stored place also counts from 0: the driver has
    // 2, rows 1 and 2 have 0 and 1, and from row 3 on the place equals the row.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(ChampionshipStandings[i].PointsToAdd, added[i]) << i;
        EXPECT_EQ(ChampionshipStandings[i].Places[0], i == 0 ? 2 : i < 3 ? i - 1 : i);
        EXPECT_EQ(ChampionshipStandings[i].Times[0],
                  static_cast<int32_t>(PlayerTable[i].FinishTime));
    }

    // Two seconds before the first point moves, then one point to every row each 0.2 s.
    EXPECT_EQ(FramesWhileState(RESULTS_COUNTING, 119), 119);
    // After 119 frames of 1/60 s, 1.98 s have passed, just short of the wait. The two frames below
    // reach 121/60 = 2.02 s, which leaves room for rounding in the summed frame times.
    EXPECT_EQ(ChampionshipStandings[1].Points, 0);
    ResultsFrame();
    ResultsFrame();
    EXPECT_EQ(ChampionshipStandings[1].Points, 1);
    EXPECT_EQ(ChampionshipStandings[1].PointsToAdd, 9);
    EXPECT_EQ(ChampionshipStandings[6].Points, 0);
    // 14 frames are 0.23 s, more than one step of 0.2 s and less than two, so exactly one more
    // point moves. Row 5 had a single point to come and stays at 1.
    for (int frame = 0; frame < 14; ++frame)
    {
        ResultsFrame();
    }
    EXPECT_EQ(ChampionshipStandings[1].Points, 2);
    EXPECT_EQ(ChampionshipStandings[5].Points, 1);
    EXPECT_EQ(ChampionshipStandings[5].PointsToAdd, 0);

    ResultsFrame(true);
    EXPECT_EQ(Championship.ResultsState, RESULTS_COUNTING) << "the first key only adds the rest";
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(ChampionshipStandings[i].Points, added[i]);
        EXPECT_EQ(ChampionshipStandings[i].PointsToAdd, 0);
    }
    // The totals are 10 for row 1, 6 for row 2 and 4 for the driver. FinalPlace counts from 1,
    // unlike Places, so the driver's third position gives 3.
    EXPECT_EQ(SortedStandings[0].PlayerIndex, 1);
    EXPECT_EQ(SortedStandings[1].PlayerIndex, 2);
    EXPECT_EQ(SortedStandings[2].PlayerIndex, 0);
    EXPECT_EQ(ChampionshipResult.FinalPlace, 3);
    // A frame with no key down separates the two presses, so the second one counts as new.
    ResultsFrame();
    ResultsFrame(true);
    EXPECT_EQ(Championship.ResultsState, RESULTS_DONE);
    EXPECT_EQ(Championship.RaceResult, CHAMPIONSHIP_QUALIFIED);
    EXPECT_EQ(CentreMessage.TimeLeft, 0.0f);
}

// Fourth place with tries left opens the question with "Yes" chosen. "No" ends the championship;
// Escape does not count as "No" and still leads to a retry.
TEST_F(ChampionshipTest, FourthPlaceAsksToTryAgainAndTheAnswerDecides)
{
    struct Case
    {
        int tries;
        std::vector<int> keys;
        const char* message;
        int32_t result;
    };
    const Case cases[] = {
        {3, {MENU_CODE_RETURN}, "You have 3 Tries Left.  TRYAGAIN", CHAMPIONSHIP_MAY_RETRY},
        {1,
         {MENU_CODE_RIGHT, MENU_CODE_RETURN},
         "You have 1 Try Left.  TRYAGAIN",
         CHAMPIONSHIP_OUT},
        {2,
         {MENU_CODE_RIGHT, MENU_CODE_LEFT, MENU_CODE_RETURN},
         "You have 2 Tries Left.  TRYAGAIN",
         CHAMPIONSHIP_MAY_RETRY},
        {2, {MENU_CODE_ESCAPE}, "You have 2 Tries Left.  TRYAGAIN", CHAMPIONSHIP_MAY_RETRY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Each case creates eight new players, so the player table, the finishes of the case
        // before and the object pool are all reset. The old pool is freed before InitObjects makes
        // a new one.
        InitPlayerTable();
        for (FinishEntry& e : FinishTable)
        {
            e = {};
        }
        FreeObjectPool();
        ASSERT_EQ(InitObjects(), 1);
        NewField(1);
        // After NewField, which sets the tries back to 3.
        Championship.TriesLeft = c.tries;
        DriverFinishes(3);
        PressAfterRace();
        ASSERT_EQ(Championship.ResultsState, RESULTS_DIALOG);
        EXPECT_EQ(Championship.RaceResult, CHAMPIONSHIP_MAY_RETRY);
        EXPECT_STREQ(MessageDialog.Message, c.message);
        EXPECT_STREQ(MessageDialog.Answers[0], "Yes");
        EXPECT_STREQ(MessageDialog.Answers[1], "No");
        EXPECT_EQ(MessageDialogAnswer, DIALOG_ANSWER_FIRST);
        EXPECT_EQ(GlobalMenuState.CurrentPage, &MessageDialogPage);
        // Fourth place is worth 3 points and they are noted here, but the counting state is
        // skipped, so the totals checked at the end stay at 0.
        EXPECT_EQ(ChampionshipStandings[0].PointsToAdd, 3);
        // The space bar gives no answer to the question; the menu keys below do.
        ResultsFrame(true);
        EXPECT_EQ(Championship.ResultsState, RESULTS_DIALOG) << "a key alone leaves no dialog";
        for (int key : c.keys)
        {
            PressMenuKey(key);
        }
        ResultsFrame();
        EXPECT_EQ(Championship.ResultsState, RESULTS_DONE);
        EXPECT_EQ(GlobalMenuState.NextPage, &PausePage) << "the in-race menu offers the next step";
        EXPECT_EQ(Championship.RaceResult, c.result);
        // Answering "No" doesn't ask for the podium either. Running out of tries does, as the next
        // test shows.
        EXPECT_EQ(FrontEndState.Podium, 0);
        for (const ChampionshipStanding& row : ChampionshipStandings)
        {
            EXPECT_EQ(row.Points, 0) << "a failed try scores nothing";
        }
    }
}

TEST_F(ChampionshipTest, WithNoTriesLeftTheGameIsOverAndThePodiumShowsThatRace)
{
    NewField(2);
    Championship.TriesLeft = 0;
    // Rows 5, 3 and 7 take the podium and the driver, row 0, comes fourth, so the podium cars
    // differ from row order and must come from this race's finishes.
    FinishInOrder({5, 3, 7, 0, 1, 2, 4, 6});
    PressAfterRace();
    ASSERT_EQ(Championship.ResultsState, RESULTS_DIALOG);
    EXPECT_STREQ(MessageDialog.Message, "Game Over!  Better Luck Next Time!");
    EXPECT_STREQ(MessageDialog.Answers[0], "");
    EXPECT_EQ(Championship.RaceResult, CHAMPIONSHIP_OUT);
    EXPECT_EQ(ChampionshipResult.PodiumCars[0], Championship.Field[5]);
    EXPECT_EQ(ChampionshipResult.PodiumCars[1], Championship.Field[3]);
    EXPECT_EQ(ChampionshipResult.PodiumCars[2], Championship.Field[7]);
    EXPECT_EQ(ChampionshipResult.FinalPlace, 4);
    EXPECT_EQ(ChampionshipResult.DriverCar, Championship.Field[0]);
    EXPECT_EQ(FrontEndState.Podium, 1);
    ResultsFrame();
    EXPECT_EQ(Championship.ResultsState, RESULTS_DIALOG);
    // With both answers empty there is nothing to choose, and the space bar, which left the
    // question standing in the test before, is enough to close this dialog.
    ResultsFrame(true);
    ResultsFrame();
    EXPECT_EQ(Championship.ResultsState, RESULTS_DONE);
    EXPECT_EQ(Championship.RaceResult, CHAMPIONSHIP_OUT);
}

TEST_F(ChampionshipTest, GivingUpATryCostsItWithoutAQuestionAndTheLastOneEndsTheGame)
{
    NewField(1);
    // "Give Up Try" is the in-race menu's second row, under "Resume".
    auto openGiveUp = [&]
    {
        OpenPauseMenu(&GlobalMenuState);
        ASSERT_EQ(FramesUntilPage(&PausePage), 1);
        ASSERT_EQ(GlobalMenuState.Items[1]->Text, 148);
        PressMenuKey(MENU_CODE_DOWN);
        PressMenuKey(MENU_CODE_RETURN);
        // 120 is the helper's frame limit, so a result below it means the page really came up.
        ASSERT_LT(FramesUntilPage(&GiveUpPage), 120);
    };
    // Return straight away takes the answer the page opens with, 0 for "No". The second time Left
    // moves to "Yes" first.
    openGiveUp();
    EXPECT_EQ(GiveUpAnswer, 0);
    EXPECT_EQ(MenuBoxVisible, 0) << "the page draws its own box";
    PressMenuKey(MENU_CODE_RETURN);
    EXPECT_LT(FramesUntilPage(&PausePage), 120) << "\"No\" goes back to the menu";
    EXPECT_EQ(Championship.ResultsState, RESULTS_RACING) << "\"No\" keeps racing";
    openGiveUp();
    PressMenuKey(MENU_CODE_LEFT);
    PressMenuKey(MENU_CODE_RETURN);
    EXPECT_EQ(GlobalMenuState.NextPage, nullptr) << "\"Yes\" closes the menus";
    // Giving up goes through the dialog state without opening a page, so the next frame finds
    // nothing to wait for and moves on to done.
    EXPECT_EQ(Championship.ResultsState, RESULTS_DIALOG);
    EXPECT_NE(GlobalMenuState.CurrentPage, &MessageDialogPage)
        << "no tries question after giving up";
    EXPECT_EQ(ChampionshipStandings[0].Places[0], CHAMPIONSHIP_GAVE_UP_PLACE);
    EXPECT_EQ(ChampionshipStandings[0].PointsToAdd, 0);
    ResultsFrame();
    EXPECT_EQ(Championship.ResultsState, RESULTS_DONE);
    EXPECT_EQ(Championship.RaceResult, CHAMPIONSHIP_MAY_RETRY);

    // The second half puts the race back by hand and gives up directly, without the menus, this
    // time with no tries to lose.
    Championship.TriesLeft = 0;
    Championship.ResultsState = RESULTS_RACING;
    GiveUpChampionshipTry();
    ResultsFrame();
    EXPECT_EQ(Championship.ResultsState, RESULTS_DIALOG);
    EXPECT_STREQ(MessageDialog.Message, "Game Over!  Better Luck Next Time!");
    EXPECT_EQ(ChampionshipResult.FinalPlace, CHAMPIONSHIP_GAVE_UP_FINAL_PLACE);
    // No car has finished, so the podium can't come from finishes. It takes standings rows 1 to 3,
    // passing over the driver in row 0.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(ChampionshipResult.PodiumCars[k], ChampionshipStandings[k + 1].CarType);
    }
}

// More points come first. Between equal points the car that finished further back in the current
// race goes first, which is also the order the table shows before any points are counted.
TEST_F(ChampionshipTest, EqualPointsPutTheWorsePlaceInTheLastRaceFirst)
{
    struct Row
    {
        int32_t points;
        int32_t place;
    };
    struct Case
    {
        const char* what;
        Row rows[8];
        // The row expected at each position. In the tie, rows 0 and 1 both have 6 points with
        // places 0 and 3, so row 1 leads; the five rows without points follow row 2 from place 7
        // down to place 1.
        int32_t order[8];
    };
    const Case cases[] = {
        {"all different",
         {{5, 0}, {9, 1}, {1, 2}, {7, 3}, {0, 4}, {3, 5}, {2, 6}, {4, 7}},
         {1, 3, 0, 7, 5, 6, 2, 4}},
        {"a tie of two",
         {{6, 0}, {6, 3}, {1, 2}, {0, 1}, {0, 4}, {0, 5}, {0, 6}, {0, 7}},
         {1, 0, 2, 7, 6, 5, 4, 3}},
        {"nobody scored",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}},
         {7, 6, 5, 4, 3, 2, 1, 0}},
    };
    NewField(1);
    ChampionshipRaceIndex = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 8; ++i)
        {
            ChampionshipStandings[i].Points = c.rows[i].points;
            ChampionshipStandings[i].Places[2] = c.rows[i].place;
            // The race before gets the opposite places, so a sort that looked at the wrong race
            // would turn the ties round and fail.
            ChampionshipStandings[i].Places[1] = 7 - c.rows[i].place;
        }
        SortChampionshipStandings();
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(SortedStandings[i].PlayerIndex, c.order[i]) << "position " << i;
        }
    }
}

// A car's estimate is the race time scaled by the share of the distance it still had to go.
TEST_F(ChampionshipTest, PausingAfterTheFinishEstimatesTheCarsStillRacing)
{
    // Three laps of 1000 make 3000 to cover, and 90 s have been run. The estimate is 90000 x 3000
    // / distance covered.
    PositionNodeTable.TrackLength = 1000.0f;
    CurrentGame.Laps = 3;
    RaceClockMs = 90000;
    Player* driver = Create(PLAYER_TYPE_LOCAL);
    SetPlayerFinished(driver, 80000);
    struct Case
    {
        int laps;
        float toLine;
        uint32_t ms;
    };
    // Halfway, a lap from the end, a distance past the line wrapped, one never started.
    const Case cases[] = {
        {1, 500.0f, 180000},
        {2, 1000.0f, 135000},
        {2, -250.0f, 120000},
        {-1, 1000.0f, 5999999},
    };
    std::vector<Player*> cars;
    for (const Case& c : cases)
    {
        Player* p = Create();
        p->Timing.LapsCompleted = c.laps;
        p->Ai.DistanceToLine = c.toLine;
        cars.push_back(p);
    }
    Player* ghost = Create(PLAYER_TYPE_GHOST);
    EstimateAiFinishTimes();
    for (size_t i = 0; i < cars.size(); ++i)
    {
        EXPECT_EQ(cars[i]->HasFinished, 1) << i;
        EXPECT_EQ(cars[i]->FinishTime, cases[i].ms) << i;
    }
    EXPECT_EQ(ghost->HasFinished, 0);
    // A car that has already finished keeps its time, and a ghost gets none. The estimates are
    // sorted in behind the driver, so the third car made, with the shortest estimate, is second.
    EXPECT_EQ(driver->FinishTime, 80000u);
    EXPECT_EQ(FinishTable[0].FinishedPlayer, driver);
    EXPECT_EQ(FinishTable[1].FinishedPlayer, cars[2]);

    PositionNodeTable.TrackLength = 0.0f;
    // A new car is needed here, as the others now count as finished and would show nothing.
    Player* late = Create();
    EstimateAiFinishTimes();
    EXPECT_EQ(late->HasFinished, 0) << "no track length, nothing to scale by";
}

TEST_F(ChampionshipTest, TheDialogSizesItsItemAndTakesItsKeys)
{
    struct Case
    {
        const char* message;
        const char* a1;
        const char* a2;
        int32_t defaultAnswer;
        // Eight pixels a character. With answers, the 7 + 3 + 2 letters get 10 characters' worth
        // of spacing, 22 x 8 = 176; without them the message stands alone, 10 x 8 = 80.
        float width;
        std::vector<int> keys;
        // 1 and 2 are the two answers. 3 means the dialog was left by Escape or Backspace with
        // neither chosen.
        int32_t answer;
        bool leaving;
    };
    const Case cases[] = {
        {"Really?", "Yes", "No", 2, 8.0f * (7 + 3 + 2 + 10), {MENU_CODE_LEFT}, 1, false},
        {"Really?",
         "Yes",
         "No",
         1,
         8.0f * 22,
         {MENU_CODE_LEFT, MENU_CODE_RIGHT, MENU_CODE_RIGHT},
         2,
         false},
        {"Game Over!", "", "", 1, 8.0f * 10, {MENU_CODE_RETURN}, 1, true},
        {"Really?", "Yes", "No", 2, 8.0f * 22, {MENU_CODE_ESCAPE}, 3, true},
        {"Really?", "Yes", "No", 2, 8.0f * 22, {MENU_CODE_BACKSPACE}, 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        InitMenuState(&GlobalMenuState);
        // The page is shared by the cases and its title comes from the parent, so this is cleared
        // before the page opens.
        MessageDialogPage.Parent = nullptr;
        SetMessageDialogText(c.message, c.a1, c.a2, c.defaultAnswer);
        SetNextMenuPage(&GlobalMenuState, &MessageDialogPage);
        // Setting the next page only asks for it; the page becomes current, with its width worked
        // out, when a menu frame runs.
        KeyFrame(-1);
        ASSERT_EQ(GlobalMenuState.CurrentPage, &MessageDialogPage);
        EXPECT_EQ(MessageDialogItem.ValueWidth, c.width) << c.message;
        EXPECT_EQ(GlobalMenuState.Width, c.width) << "the box is as wide as the one item";
        EXPECT_EQ(GlobalMenuState.Title, nullptr) << "no parent, no title";
        EXPECT_EQ(MessageDialogAnswer, c.defaultAnswer);
        for (int key : c.keys)
        {
            PressMenuKey(key);
        }
        EXPECT_EQ(MessageDialogAnswer, c.answer);
        EXPECT_EQ(IsMenuPageLeaving(&GlobalMenuState) != 0, c.leaving);
    }
    // Texts past their fields are cut, not overrun.
    std::string longText(200, 'x');
    // The message keeps 64 characters and an answer 32. A null answer is stored as an empty text.
    SetMessageDialogText(longText.c_str(), longText.c_str(), nullptr, 1);
    EXPECT_EQ(std::strlen(MessageDialog.Message), 64u);
    EXPECT_EQ(std::strlen(MessageDialog.Answers[0]), 32u);
    EXPECT_STREQ(MessageDialog.Answers[1], "");
}

// The win is stored as a flag on the levels, chosen by each level's own Cup number and not by the
// cup's list of races. PlayLite is raced in three cups, yet winning one must not mark another as
// won.
TEST_F(ChampionshipTest, ACupIsWonOnEveryTrackOfItOnly)
{
    for (int cup = 1; cup <= CUP_COUNT; ++cup)
    {
        LevelSecrets = LevelSecretsRecord{};
        EXPECT_EQ(IsCupWon(cup), 0);
        SetCupWon(cup);
        for (int other = 1; other <= CUP_COUNT; ++other)
        {
            EXPECT_EQ(IsCupWon(other), other == cup ? 1 : 0) << cup << " " << other;
        }
        for (int level = 0; level < PROGRESS_TRACK_COUNT; ++level)
        {
            bool inCup = LevelInfoTable[level].Cup == cup;
            EXPECT_EQ((LevelSecrets.LevelProgress[level] & PROGRESS_CUP_WON) != 0, inCup) << level;
        }
    }
}

// The standings enter from the left while the points count and leave to the right once done;
// the headings cross the other way.
TEST_F(ChampionshipTest, TheStandingsSlideInWhileThePointsCountAndOutWhenDone)
{
    NewField(1);
    ChampionshipRaceIndex = 1;
    CurrentGame.LevelIndex = 1;
    for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
    {
        // The first race isn't run here, so its places are filled in by hand: the driver's 2 shows
        // as "3rd" in the first column.
        ChampionshipStandings[i].Places[0] = i == 0 ? 2 : i;
    }
    DriverFinishes(1);
    PressAfterRace();
    ASSERT_EQ(Championship.ResultsState, RESULTS_COUNTING);
    // After the key press, so that the first BuildRaceHud below starts from -640 with the points
    // already counting.
    ResetRaceHudForTest();
    BuildRaceHud();
    EXPECT_EQ(RaceHudList.Overflowed, 0);
    EXPECT_FLOAT_EQ(ChampionshipSlide, -640.0f + 2500.0f / 60.0f);

    // At 2500 / 60 = 41.7 pixels a frame, 640 pixels take 16 frames. Twenty frames are also only a
    // third of a second, well inside the two-second wait, so no point has moved when the rows are
    // checked.
    for (int frame = 0; frame < 20; ++frame)
    {
        ResultsFrame();
        BuildRaceHud();
    }
    EXPECT_EQ(ChampionshipSlide, 0.0f) << "it stops where the table sits";
    // Race 2 of 4: L = (400 - 56) / 2 = 172, the points column at L + 112.
    struct Probe
    {
        const char* text;
        float x, y;
        uint32_t colour;
    };
    // Nothing is counted yet, so every row has no points and the worse place in this race
    // comes first: the driver, second, is in the seventh row.
    const float me = 208 + 16 * 6;
    // Each race column is 56 wide and two of them give the 112 in the sums. Rows are 16 apart from
    // y = 208. The driver's second place is worth 6, and Rival1, the winner with 10 to come, is in
    // the last row below.
    const Probe probes[] = {
        {"Car", 172, 176, 0xFF00FFFFu},
        {"1", 324, 176, 0xFF00FFFFu},
        {"2", 380, 176, 0xFF00FFFFu},
        {"pnts", 172 + 112 + 128 + 28 - 16, 176, 0xFF00FFFFu},
        {"CONGRATULATIONS!", (640 - 128) / 2 + 8, 100, 0xFFFFFFFFu},
        {"YOU QUALIFIED", (640 - 104) / 2 + 8, 116, 0xFFFFFFFFu},
        {"Me", 172, me, 0xFFFFFFFFu},
        {"3rd", 172 + 144, me, 0xFF00FF00u},
        {"2nd", 172 + 144 + 56, me, 0xFF00FF00u},
        {"00", 172 + 112 + 148, me, 0xFFFFFF00u},
        {"+6", 172 + 112 + 172, me, 0xFFFF0000u},
        {"Rival1", 172, me + 16, 0xFFFFFFFFu},
        {"+10", 172 + 112 + 172, me + 16, 0xFFFF0000u},
        {"Rival7", 172, 208, 0xFFFFFFFFu},
    };
    for (const Probe& p : probes)
    {
        const HudItem* item = FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, p.x, p.y);
        ASSERT_NE(item, nullptr) << p.text;
        EXPECT_STREQ(item->Text, p.text);
        EXPECT_EQ(item->Colour, p.colour) << p.text;
    }
    // The last rows score nothing and show no addition.
    EXPECT_EQ(FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, 172 + 112 + 172, 208), nullptr);

    // A key adds every point: the order is now by points.
    ResultsFrame(true);
    BuildRaceHud();
    const HudItem* leader = FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, 172, 208);
    ASSERT_NE(leader, nullptr);
    EXPECT_STREQ(leader->Text, "Rival1");
    // The second row is now the driver's: 6 points, shown with two digits, and no addition left
    // beside them.
    const HudItem* points = FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, 172 + 112 + 148, 224);
    ASSERT_NE(points, nullptr);
    EXPECT_STREQ(points->Text, "06");
    EXPECT_EQ(FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, 172 + 112 + 172, 224), nullptr);
    const HudItem* box = FindHudItemAt(&RaceHudList, HUD_BOX, 172 - 4, 172);
    ASSERT_NE(box, nullptr);
    // One column more than the first race adds 56 to a width of 260. The height runs from 4 above
    // the heading at 176 to 4 below the last row, which ends at 208 + 8 x 16 = 336: 340 - 172 =
    // 168.
    EXPECT_EQ(box->W, 56 + 260.0f);
    EXPECT_EQ(box->H, 168.0f);

    Championship.ResultsState = RESULTS_DONE;
    BuildRaceHud();
    EXPECT_FLOAT_EQ(ChampionshipSlide, 2500.0f / 60.0f);
    const HudItem* heading = FindHudText(&RaceHudList, "CONGRATULATIONS!");
    ASSERT_NE(heading, nullptr);
    // The slide has already moved, but the headings were placed with its value from before the
    // step, 0, so they haven't left their place yet.
    EXPECT_FLOAT_EQ(heading->X, (640 - 128) / 2 + 8);
    for (int frame = 0; frame < 30; ++frame)
    {
        BuildRaceHud();
    }
    EXPECT_EQ(ChampionshipSlide, 640.0f);
    heading = FindHudText(&RaceHudList, "CONGRATULATIONS!");
    ASSERT_NE(heading, nullptr);
    // The headings move against the slide: 264 - 640 = -376, off the left edge.
    EXPECT_LT(heading->X, -300.0f);
}

TEST_F(ChampionshipTest, AfterTheCupsLastRaceTheHeadingsSayItIsFinished)
{
    NewField(4);
    // Cup 4 has five races, so index 4 is its last. It also gives the widest table, which tests
    // the room in the HUD list.
    ChampionshipRaceIndex = 4;
    DriverFinishes(0);
    PressAfterRace();
    ResetRaceHudForTest();
    BuildRaceHud();
    EXPECT_NE(FindHudText(&RaceHudList, "CHAMPIONSHIP FINISHED!"), nullptr);
    EXPECT_NE(FindHudText(&RaceHudList, "5"), nullptr);
    EXPECT_EQ(RaceHudList.Overflowed, 0) << "five race columns and eight rows fit";
    // The heading box is placed with the slide before this frame's step.
    const HudItem* box = FindHudItemAt(&RaceHudList, HUD_BOX, (640.0f - 8 * 22) / 2 + 4 + 640, 96);
    ASSERT_NE(box, nullptr);
    // 22 characters of 8 pixels and a margin of 4 on each side, 184.
    EXPECT_EQ(box->W, 8 * 22 + 8.0f);
}

// Not qualified: the words come in from the right while the question is up and leave to the left.
TEST_F(ChampionshipTest, AFailedTrySaysSoWhileTheQuestionIsUp)
{
    NewField(1);
    DriverFinishes(5);
    // The HUD is built once while the results still stand at racing: no words appear and the slide
    // must not start before the key is pressed.
    ResetRaceHudForTest();
    BuildRaceHud();
    EXPECT_EQ(FindHudText(&RaceHudList, "YOU FAILED TO QUALIFY!"), nullptr);
    EXPECT_EQ(ChampionshipSlide, -640.0f);
    PressAfterRace();
    ASSERT_EQ(Championship.ResultsState, RESULTS_DIALOG);
    for (int frame = 0; frame < 20; ++frame)
    {
        BuildRaceHud();
    }
    const float x = (640 - 8 * 22) / 2 + 8;
    const HudItem* words = FindHudText(&RaceHudList, "YOU FAILED TO QUALIFY!");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->X, x);
    EXPECT_EQ(words->Y, 100.0f);
    EXPECT_NE(FindHudItemAt(&RaceHudList, HUD_BOX, x - 4, 96), nullptr);
    // A failed try shows its words in place of the standings, so the points heading must be
    // missing.
    EXPECT_EQ(FindHudText(&RaceHudList, "pnts"), nullptr);
    EXPECT_LT(HudState.ResultsSlide, -400.0f) << "the results table goes up meanwhile";
    PressMenuKey(MENU_CODE_RETURN);
    ResultsFrame();
    ASSERT_EQ(Championship.ResultsState, RESULTS_DONE);
    // Twenty frames are again more than the 16 the slide needs, this time from 0 to 640. The words
    // go the other way, from 240 to -400.
    for (int frame = 0; frame < 20; ++frame)
    {
        BuildRaceHud();
    }
    words = FindHudText(&RaceHudList, "YOU FAILED TO QUALIFY!");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->X, x - 640);
}
