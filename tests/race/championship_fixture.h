// A championship over the player table: a field of eight players in row order, finishes set by
// hand and frames of the results run with keys pressed by hand. Everything is put back.
#pragma once
#include "ai/ai_driver.h"
#include "cup_finish_order.h"
#include "frontend/front_end_flow.h"
#include "frontend/front_end_settings.h"
#include "frontend/menu_globals.h"
#include "frontend/text_table.h"
#include "input/input_devices.h"
#include "player_fixture.h"
#include "race/centre_message.h"
#include "race/championship.h"
#include "race/championship_dialogs.h"
#include "race/championship_display.h"
#include "race/hud_list.h"
#include "race/position_nodes.h"
#include "race/race_clock.h"
#include "race/race_hud.h"
#include "shell/settings.h"
#include "sound/sound.h"

#include <vector>

// The scan code of the space bar.
constexpr int SPACE_KEY = 57;

class ChampionshipTest : public PlayerTableTest
{
protected:
    CarInfo field[40] = {};

    void SetUp() override
    {
        PlayerTableTest::SetUp();
        saved.Keep(Championship);
        saved.Keep(ChampionshipStandings);
        saved.Keep(SortedStandings);
        saved.Keep(ChampionshipResult);
        saved.Keep(ChampionshipCup);
        saved.Keep(ChampionshipRaceIndex);
        saved.Keep(PendingUnlockMessage);
        saved.Keep(LevelSecrets);
        saved.Keep(FrontEndSettings);
        saved.Keep(FrontEndState);
        saved.Keep(CurrentGame);
        saved.Keep(CentreMessage);
        saved.Keep(AllPlayersFinished);
        saved.Keep(FrameTime);
        KeepMenuGlobals(saved);
        saved.Keep(CurrentAiDifficulty);
        saved.Keep(RaceHudList);
        saved.Keep(HudState);
        saved.Keep(ChampionshipSlide);
        saved.Keep(RaceClockMs);
        saved.Keep(PositionNodeTable.TrackLength);
        saved.Keep(NoSound);
        saved.Keep(LocalPlayer);
        NoSound = 1;
        CurrentGame.GameType = GAME_TYPE_CHAMPIONSHIP;
        CurrentGame.Paused = 0;
        LevelSecrets = LevelSecretsRecord{};
        PendingUnlockMessage = UNLOCK_NONE;
        FrontEndState = FrontEndStateRecord{};
        InitMenuState(&GlobalMenuState);
        std::memset(KeyboardState, 0, sizeof KeyboardState);
        std::memset(PreviousKeyboardState, 0, sizeof PreviousKeyboardState);
        FrameTime = 1.0f / 60.0f;
        AllPlayersFinished = 0;
        UseCars({7, 5, 5, 5, 4});
    }

    // A car table of count cars per rating, named by number, over the types a draw takes; the
    // others have no rating.
    void UseCars(const std::vector<int>& perRating)
    {
        for (CarInfo& c : field)
        {
            c.Rating = -1;
        }
        int car = 0;
        for (int rating = 0; rating < static_cast<int>(perRating.size()); ++rating)
        {
            for (int n = 0; n < perRating[rating]; ++n)
            {
                while (car == 22 || (car >= 27 && car <= 34))
                {
                    ++car;
                }
                if (car >= 40)
                {
                    return;
                }
                field[car].Rating = rating;
                std::snprintf(field[car].Name, sizeof field[car].Name, "Car%d", car);
                ++car;
            }
        }
        CarInfoTable = field;
        CarInfoCount = 40;
    }

    // A new championship of the cup and the eight players of its field, created in row order;
    // the driver's car is one no draw takes.
    void NewField(int cup, int32_t driverCar = 30)
    {
        FrontEndSettings.Cup = cup;
        FrontEndSettings.Car = driverCar;
        std::snprintf(FrontEndSettings.PlayerName, sizeof FrontEndSettings.PlayerName, "Me");
        NewChampionship();
        for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
        {
            Player* p =
                Create(i == 0 ? PLAYER_TYPE_LOCAL : PLAYER_TYPE_COMPUTER, Championship.Field[i]);
            std::snprintf(p->Name, sizeof p->Name, i == 0 ? "Me" : "Rival%d", i);
        }
        LocalPlayer = &PlayerTable[0];
        StartData.EntryCount = CHAMPIONSHIP_FIELD_SIZE;
    }

    // Every car finishes in the order of rows given, a second apart.
    static void FinishInOrder(const std::vector<int>& rows)
    {
        for (size_t k = 0; k < rows.size(); ++k)
        {
            SetPlayerFinished(&PlayerTable[rows[k]], 60000u + 1000u * static_cast<uint32_t>(k));
        }
        AllPlayersFinished = 1;
    }

    static void DriverFinishes(int place)
    {
        FinishInOrder(RowsWithDriverAt(place));
    }

    // One frame of the results, with a key going down in it when asked.
    static void ResultsFrame(bool key = false)
    {
        KeyFrame(key ? SPACE_KEY : -1);
    }

    // A frame of the results and then the menus, as the race frame runs them, with one key
    // down (-1 none).
    static void KeyFrame(int code)
    {
        if (code >= 0)
        {
            SetMenuKeys({code});
        }
        else
        {
            SetMenuKeys({});
        }
        UpdateChampionshipResults();
        RunMenuFrame();
    }

    // Frames until the page is the current one, at most limit; the frames run.
    static int FramesUntilPage(const MenuPage* page, int limit = 120)
    {
        int frames = 0;
        while (GlobalMenuState.CurrentPage != page && frames < limit)
        {
            KeyFrame(-1);
            ++frames;
        }
        return frames;
    }

    // A key pressed and let go on the open menu page.
    static void PressMenuKey(int code)
    {
        KeyFrame(code);
        KeyFrame(-1);
    }

    // Frames until the state is left or the limit is reached; the frames run.
    static int FramesWhileState(int32_t state, int limit)
    {
        int frames = 0;
        while (Championship.ResultsState == state && frames < limit)
        {
            ResultsFrame();
            ++frames;
        }
        return frames;
    }

    // The display as a new race starts it.
    static void ResetRaceHudForTest()
    {
        ResetRaceHud();
        ChampionshipSlide = -640.0f;
    }

    // The state after the race: the prompt, then the key that takes the result.
    static void PressAfterRace()
    {
        ResultsFrame();
        ASSERT_EQ(Championship.ResultsState, RESULTS_WAIT_KEY);
        ResultsFrame(true);
    }
};
