// Cups run as the game runs them: each race loaded behind the loading screen with the builder's
// cars and tracks, the finishes set by hand, the results taken with scripted keys, and the
// championship's next step carried out by the race frame after its fade-out.
#include "../input/scripted_input.h"
#include "cup_finish_order.h"
#include "frontend/front_end_flow.h"
#include "frontend/menu_globals.h"
#include "frontend/text_table.h"
#include "race/championship.h"
#include "race/championship_dialogs.h"
#include "race/championship_display.h"
#include "race/hud_list.h"
#include "race/race_hud.h"
#include "race_fixture.h"
#include "shell/settings.h"
#include "support/pixel_checks.h"
#include "support/png_writer.h"

#include <string>

namespace
{
constexpr int SPACE_KEY = 57;

class ChampionshipRaceTest : public RaceTest
{
protected:
    void SetUp() override
    {
        RaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
        {
            return;
        }
        saved.Keep(Championship);
        saved.Keep(ChampionshipStandings);
        saved.Keep(SortedStandings);
        saved.Keep(ChampionshipResult);
        saved.Keep(ChampionshipCup);
        saved.Keep(ChampionshipRaceIndex);
        saved.Keep(PendingUnlockMessage);
        saved.Keep(LevelSecrets);
        saved.Keep(FrontEndState);
        KeepMenuGlobals(saved);
        saved.Keep(CurrentAiDifficulty);
        saved.Keep(ChampionshipSlide);
        saved.Keep(AllPlayersFinished);
        UseBuilderCars();
        LevelSecrets = LevelSecretsRecord{};
        PendingUnlockMessage = UNLOCK_NONE;
        FrontEndState = FrontEndStateRecord{};
        FrontEndSettings.Pickups = 0;
        FrontEndSettings.Car = 0;
        std::snprintf(FrontEndSettings.PlayerName, sizeof FrontEndSettings.PlayerName, "Me");
        Script({});
        // The race runs headless, as it takes the same course drawn; the screen test draws.
        RaceDrawingOn = 0;
    }

    static void NewCup(int cup)
    {
        FrontEndSettings.Cup = cup;
        SetChampionshipCatchUp(cup);
        ASSERT_EQ(NewChampionship(), 1);
    }

    // The race index's race loaded and running, its grid the championship's field.
    static void StartCupRace()
    {
        StartChampionshipRace();
        Start();
        ExpectCupRaceRunning();
    }

    static void ExpectCupRaceRunning()
    {
        ASSERT_EQ(QuitRequested, 0);
        ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
        const CupRace& race = CupTable[ChampionshipCup].Races[ChampionshipRaceIndex];
        EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_RACE);
        EXPECT_EQ(CurrentGame.LevelIndex, race.Level);
        EXPECT_EQ(CurrentGame.Mirrored, race.Mirrored);
        EXPECT_EQ(CurrentGame.Reversed, race.Reversed);
        EXPECT_EQ(CurrentGame.Laps, race.Laps);
        EXPECT_EQ(Championship.ResultsState, RESULTS_RACING);
        ASSERT_EQ(PlayerCount, CHAMPIONSHIP_FIELD_SIZE);
        for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
        {
            EXPECT_EQ(PlayerTable[i].Car.Type, Championship.Field[i]) << "row " << i;
        }
        EXPECT_EQ(LocalPlayer, &PlayerTable[0]);
    }

    // A few seconds of racing, then every car over the line in the order of rows given.
    static void RaceAndFinish(const std::vector<int>& rows)
    {
        for (int frame = 0; frame < 20; ++frame)
        {
            Frame();
        }
        for (size_t k = 0; k < rows.size(); ++k)
        {
            SetPlayerFinished(&PlayerTable[rows[k]],
                              RaceClockMs + 1000u * static_cast<uint32_t>(k));
        }
        Frame();
        Frame();
        ASSERT_EQ(Championship.ResultsState, RESULTS_WAIT_KEY);
    }

    static void FinishAt(int place)
    {
        RaceAndFinish(RowsWithDriverAt(place));
    }

    // A key pressed in the next frame and let go in the one after.
    static void PressKey()
    {
        Script({KeyDown(0, SPACE_KEY), KeyUp(1, SPACE_KEY)});
        Frame();
        Frame();
    }

    // The in-race menu comes up with the next step on its first row: Return chooses it, and
    // the race frame carries it out once the screen has faded.
    static void ChooseNextStep(int32_t action)
    {
        for (int frame = 0; frame < 5 && GlobalMenuState.CurrentPage != &PausePage; ++frame)
        {
            Frame();
        }
        ASSERT_EQ(GlobalMenuState.CurrentPage, &PausePage);
        ASSERT_GT(GlobalMenuState.ItemCount, 0);
        EXPECT_STREQ(TextOrEmpty(GlobalMenuState.Items[0]->Text),
                     action == RACE_END_NEXT_CUP_RACE ? "Continue Championship"
                                                      : "End Championship");
        Script({KeyDown(0, MENU_CODE_RETURN), KeyUp(1, MENU_CODE_RETURN)});
        Frame();
        EXPECT_EQ(RaceEndAction, action);
        EXPECT_EQ(GetFadeType(), FADE_OUT);
        for (int frame = 0;
             frame < 120 && MainLoopFunction == ProcessRaceFrame && RaceEndAction == action;
             ++frame)
        {
            Frame();
        }
    }

    // Qualified: the points count up, one key adds the rest, the next ends the results.
    static void CountPointsAndGoOn()
    {
        ASSERT_EQ(Championship.ResultsState, RESULTS_COUNTING);
        PressKey();
        PressKey();
        ASSERT_EQ(Championship.ResultsState, RESULTS_DONE);
        ASSERT_EQ(Championship.RaceResult, CHAMPIONSHIP_QUALIFIED);
        // The race stays paused under the results and the menu.
        ASSERT_EQ(CurrentGame.Paused, 1);
        ChooseNextStep(RACE_END_NEXT_CUP_RACE);
    }

    // The finished race drawn until the finishing place has shrunk to the top of the screen.
    static void DrawAfterTheFinish(std::vector<uint32_t>* shot)
    {
        RaceDrawingOn = 1;
        for (int frame = 0; frame < 40; ++frame)
        {
            Frame();
        }
        shot->assign(WIDTH * HEIGHT, 0);
        ASSERT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, shot->data()), DRAW_OK);
    }

    // Frames until the championship texts have slid into place, then the screen.
    static void DrawSlidIn(std::vector<uint32_t>* shot)
    {
        for (int frame = 0; frame < 20; ++frame)
        {
            Frame();
        }
        ASSERT_EQ(ChampionshipSlide, 0.0f);
        shot->assign(WIDTH * HEIGHT, 0);
        ASSERT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, shot->data()), DRAW_OK);
    }

    static void KeepShot(const char* name, const std::vector<uint32_t>& shot)
    {
        const std::filesystem::path shots =
            std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(WritePngFile((shots / name).string(), shot.data(), WIDTH, HEIGHT)) << name;
    }

    // Pixels near a colour inside a rectangle of the 640x480 layout.
    static int CountNear(const std::vector<uint32_t>& shot, int x0, int y0, int x1, int y1,
                         uint32_t colour)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                n += PixelWithin(shot[y * WIDTH + x], colour, 60) ? 1 : 0;
            }
        }
        return n;
    }

    // Not qualified with tries left: "Yes" to the question and the same race again.
    static void RetryAfterTheQuestion()
    {
        ASSERT_EQ(Championship.ResultsState, RESULTS_DIALOG);
        ASSERT_EQ(GlobalMenuState.CurrentPage, &MessageDialogPage);
        MessageDialogKey(MENU_KEY_SELECT, &GlobalMenuState, &MessageDialogPage, &MessageDialogItem);
        Frame();
        ASSERT_EQ(Championship.ResultsState, RESULTS_DONE);
        ASSERT_EQ(Championship.RaceResult, CHAMPIONSHIP_MAY_RETRY);
        ChooseNextStep(RACE_END_NEXT_CUP_RACE);
    }
};

TEST_F(ChampionshipRaceTest, ACupGoesOnAfterThirdPlaceRetriesAfterFourthAndEndsWhenTriesRunOut)
{
    NewCup(1);
    EXPECT_EQ(CurrentAiDifficulty, &AiDifficultyTable[1]);
    StartCupRace();
    FinishAt(2);
    EXPECT_EQ(CurrentGame.Paused, 0);
    PressKey();
    EXPECT_EQ(CurrentGame.Paused, 1);
    CountPointsAndGoOn();
    ASSERT_EQ(ChampionshipRaceIndex, 1);
    ExpectCupRaceRunning();
    EXPECT_EQ(ChampionshipStandings[0].Points, 4);
    EXPECT_EQ(CurrentGame.Paused, 0) << "a new race starts unpaused";

    // Three tries, each costing one, then the last is out of tries.
    for (int tries = 3; tries >= 1; --tries)
    {
        SCOPED_TRACE("tries left " + std::to_string(tries));
        FinishAt(3);
        PressKey();
        EXPECT_EQ(Championship.TriesLeft, tries);
        RetryAfterTheQuestion();
        ASSERT_EQ(ChampionshipRaceIndex, 1);
        ExpectCupRaceRunning();
        EXPECT_EQ(Championship.TriesLeft, tries - 1);
    }
    EXPECT_EQ(ChampionshipStandings[0].Points, 4) << "failed tries score nothing";

    FinishAt(7);
    PressKey();
    ASSERT_EQ(Championship.ResultsState, RESULTS_DIALOG);
    EXPECT_STREQ(MessageDialog.Message, "Game Over!  Better Luck Next Time!");
    EXPECT_EQ(FrontEndState.Podium, 1);
    EXPECT_EQ(ChampionshipResult.FinalPlace, 8);
    EXPECT_EQ(ChampionshipResult.PodiumCars[0], Championship.Field[1]);
    EXPECT_EQ(ChampionshipResult.DriverCar, Championship.Field[0]);
    PressKey();
    ASSERT_EQ(Championship.ResultsState, RESULTS_DONE);
    EXPECT_EQ(Championship.RaceResult, CHAMPIONSHIP_OUT);
    ChooseNextStep(RACE_END_FRONTEND);
    EXPECT_EQ(MainLoopFunction, InitFrontEnd);
    EXPECT_EQ(PendingUnlockMessage, UNLOCK_NONE);
    EXPECT_EQ(IsCupWon(1), 0);
}
TEST_F(ChampionshipRaceTest, WinningTheLastRaceWinsTheCupAndAnnouncesNewCarsOnlyTheFirstTime)
{
    for (int time = 0; time < 2; ++time)
    {
        SCOPED_TRACE(time == 0 ? "first win" : "second win");
        NewCup(1);
        ChampionshipRaceIndex = 3;
        for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
        {
            ChampionshipStandings[i].Points = i == 0 ? 30 : 28 - i;
        }
        StartCupRace();
        FinishAt(0);
        PressKey();
        CountPointsAndGoOn();
        EXPECT_EQ(MainLoopFunction, InitFrontEnd);
        EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_NONE);
        EXPECT_EQ(ChampionshipResult.CupFinished, 1);
        EXPECT_EQ(ChampionshipResult.FinalPlace, 1);
        EXPECT_EQ(ChampionshipResult.PodiumCars[0], Championship.Field[0]);
        EXPECT_EQ(ChampionshipResult.PodiumCars[1], Championship.Field[1]);
        EXPECT_EQ(ChampionshipResult.DriverCar, Championship.Field[0]);
        EXPECT_EQ(FrontEndState.Podium, 1);
        EXPECT_EQ(PendingUnlockMessage, time == 0 ? UNLOCK_NEW_CARS : UNLOCK_NONE);
        for (int level = 0; level < PROGRESS_TRACK_COUNT; ++level)
        {
            uint32_t won = LevelSecrets.LevelProgress[level] & PROGRESS_CUP_WON;
            EXPECT_EQ(won != 0, LevelInfoTable[level].Cup == 1) << level;
        }
        // The front end takes the announcement when it shows it.
        PendingUnlockMessage = UNLOCK_NONE;
        FrontEndState = FrontEndStateRecord{};
    }
}

// Second place after the last race finishes the cup without winning it.
TEST_F(ChampionshipRaceTest, SecondInTheStandingsAfterTheLastRaceWinsNothing)
{
    NewCup(2);
    ChampionshipRaceIndex = 3;
    ChampionshipStandings[1].Points = 40;
    StartCupRace();
    FinishAt(0);
    PressKey();
    CountPointsAndGoOn();
    EXPECT_EQ(MainLoopFunction, InitFrontEnd);
    EXPECT_EQ(ChampionshipResult.CupFinished, 1);
    EXPECT_EQ(ChampionshipResult.FinalPlace, 2);
    EXPECT_EQ(ChampionshipResult.PodiumCars[0], Championship.Field[1]);
    EXPECT_EQ(PendingUnlockMessage, UNLOCK_NONE);
    EXPECT_EQ(IsCupWon(2), 0);
}

TEST_F(ChampionshipRaceTest, EveryCupRaceLoadsItsTrackInItsDirectionWithTheField)
{
    for (int cup = 1; cup <= CUP_COUNT; ++cup)
    {
        NewCup(cup);
        for (int race = 0; race < CupTable[cup].RaceCount; ++race)
        {
            SCOPED_TRACE("cup " + std::to_string(cup) + " race " + std::to_string(race));
            ChampionshipRaceIndex = race;
            StartCupRace();
            Frame();
            EndLevelRace();
            UnloadLevel();
        }
    }
}
// What the player sees: shots of the results table and of the standings that replace it, with
// the standings' green places, yellow points and red additions where the table stands.
TEST_F(ChampionshipRaceTest, TheStandingsShowOverTheRaceWhileThePointsCount)
{
    NewCup(1);
    StartCupRace();
    FinishAt(1);
    std::vector<uint32_t> before, after;
    DrawAfterTheFinish(&before);
    PressKey();
    ASSERT_EQ(Championship.ResultsState, RESULTS_COUNTING);
    DrawSlidIn(&after);
    KeepShot("cup_results.png", before);
    KeepShot("cup_standings.png", after);
    // L = 200 for the first race: its place column, the points and the additions of 8 rows.
    struct Area
    {
        const char* what;
        int x0, y0, x1, y1;
        uint32_t colour;
    };
    const Area areas[] = {
        {"places", 344, 208, 368, 336, 0xFF00FF00u},
        {"points", 404, 208, 420, 336, 0xFFFFFF00u},
        {"additions", 428, 208, 452, 336, 0xFFFF0000u},
        {"headings", 264, 100, 392, 132, 0xFFFFFFFFu},
    };
    for (const Area& a : areas)
    {
        int was = CountNear(before, a.x0, a.y0, a.x1, a.y1, a.colour);
        int is = CountNear(after, a.x0, a.y0, a.x1, a.y1, a.colour);
        EXPECT_GT(is, was + 40) << a.what << ": " << was << " then " << is;
    }
}

// Fifth place: while the question is up the results table has gone and the failed try's words
// stand at the top.
TEST_F(ChampionshipRaceTest, AFailedTryShowsItsWordsWhileTheQuestionIsUp)
{
    NewCup(1);
    StartCupRace();
    FinishAt(4);
    std::vector<uint32_t> before, after;
    DrawAfterTheFinish(&before);
    PressKey();
    ASSERT_EQ(Championship.ResultsState, RESULTS_DIALOG);
    DrawSlidIn(&after);
    KeepShot("cup_failed.png", after);
    const int words = 240;
    int was = CountNear(before, words, 100, words + 8 * 22, 116, 0xFFFFFFFFu);
    int is = CountNear(after, words, 100, words + 8 * 22, 116, 0xFFFFFFFFu);
    EXPECT_GT(is, was + 100) << "the words: " << was << " then " << is;
    int table = CountNear(before, 218, 190, 420, 318, 0xFFFFFFFFu);
    int left = CountNear(after, 218, 190, 420, 318, 0xFFFFFFFFu);
    EXPECT_LT(left, table / 2) << "the results table: " << table << " then " << left;
}

TEST_F(ChampionshipRaceTest, GivingUpATryAsksInItsOwnBoxAndYesCostsTheTry)
{
    NewCup(1);
    StartCupRace();
    // Escape in the race, Down to "Give Up Try" under "Resume", Return.
    Script({KeyDown(0, MENU_CODE_ESCAPE), KeyUp(1, MENU_CODE_ESCAPE), KeyDown(20, MENU_CODE_DOWN),
            KeyUp(21, MENU_CODE_DOWN), KeyDown(22, MENU_CODE_RETURN), KeyUp(23, MENU_CODE_RETURN)});
    for (int frame = 0; frame < 60; ++frame)
    {
        Frame();
    }
    ASSERT_EQ(GlobalMenuState.CurrentPage, &GiveUpPage);
    EXPECT_EQ(CurrentGame.Paused, 1);
    RaceDrawingOn = 1;
    Frame();
    Frame();
    RaceDrawingOn = 0;
    std::vector<uint32_t> shot(WIDTH * HEIGHT, 0);
    ASSERT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, shot.data()), DRAW_OK);
    KeepShot("cup_give_up.png", shot);
    // "You have 3 Tries Left." in white in the page's own centred box, "Are you sure?" in
    // orange under it, and "No" chosen in yellow; the box is as wide as that longer line.
    const int answers = 8 * (13 + 5 + 3 + 5 + 2);
    const int x = (640 - (answers + 40)) / 2 + 20;
    EXPECT_GT(CountNear(shot, x, 216, x + 8 * 22, 228, 0xFFFFFFFFu), 60);
    EXPECT_GT(CountNear(shot, x, 244, x + 8 * 13, 256, 0xFFFF7722u), 40);
    const int no = x + 8 * 13 + 40 + 8 * 3 + 40;
    EXPECT_GT(CountNear(shot, no, 244, no + 16, 256, 0xFFFFFF00u), 10);

    // Left chooses "Yes"; Return gives the try up and the in-race menu offers the retry.
    Script({KeyDown(0, MENU_CODE_LEFT), KeyUp(1, MENU_CODE_LEFT), KeyDown(2, MENU_CODE_RETURN),
            KeyUp(3, MENU_CODE_RETURN)});
    for (int frame = 0; frame < 60 && Championship.ResultsState != RESULTS_DONE; ++frame)
    {
        Frame();
    }
    ASSERT_EQ(Championship.ResultsState, RESULTS_DONE);
    EXPECT_EQ(ChampionshipStandings[0].Places[0], CHAMPIONSHIP_GAVE_UP_PLACE);
    EXPECT_EQ(Championship.RaceResult, CHAMPIONSHIP_MAY_RETRY);
    ChooseNextStep(RACE_END_NEXT_CUP_RACE);
    ExpectCupRaceRunning();
    EXPECT_EQ(ChampionshipRaceIndex, 0);
    EXPECT_EQ(Championship.TriesLeft, CHAMPIONSHIP_TRIES - 1);
}
} // namespace
