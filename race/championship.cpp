/*
 * Runs a championship from drawing the field to the podium. NewChampionship sets up the cup, the
 * cars and the standings, and StartChampionshipRace turns the current race into start data. During
 * and after a race UpdateChampionshipResults steps through ResultsState, taking the places, then
 * counting points or showing a dialog, and leaves its verdict in RaceResult.
 * FinishChampionshipRace reads that verdict to choose the next race, a retry or the front end.
 * ChampionshipStandings stays in player order throughout, while SortedStandings is a copy rebuilt
 * for ranking.
 */
#include "race/championship.h"

#include "ai/ai_driver.h"
#include "cars/car_info.h"
#include "frontend/front_end_flow.h"
#include "frontend/front_end_settings.h"
#include "frontend/menus.h"
#include "frontend/pause_menu.h"
#include "frontend/text_table.h"
#include "input/key_bindings.h"
#include "input/player_controls.h"
#include "level/level_list.h"
#include "level/level_load.h"
#include "platform/random.h"
#include "race/centre_message.h"
#include "race/championship_dialogs.h"
#include "race/championship_display.h"
#include "race/players.h"
#include "race/position_nodes.h"
#include "race/race_clock.h"
#include "race/race_hud.h"
#include "race/race_start.h"
#include "race/start_data.h"
#include "shell/log.h"
#include "shell/main_loop.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "sound/sample_tables.h"
#include "sound/sound.h"

#include <cstdio>
#include <cstring>

// Row 0 is empty so that cup numbers, which start at 1, index the table directly.
CupRecord CupTable[CUP_COUNT + 1] = {
    {0, {}},
    {4, {{0, 3, 0, 0}, {1, 4, 0, 0}, {2, 3, 0, 0}, {3, 5, 0, 0}}},
    {4, {{4, 4, 0, 0}, {5, 6, 0, 0}, {6, 4, 0, 0}, {7, 4, 0, 0}}},
    {4, {{8, 5, 0, 0}, {5, 8, 1, 0}, {9, 5, 0, 0}, {10, 5, 0, 0}}},
    {5, {{11, 6, 0, 0}, {12, 6, 0, 0}, {5, 10, 1, 1}, {10, 6, 1, 0}, {13, 6, 0, 0}}},
};
// Indexed by the zero-based place: the winner gets 10, the sixth 1, and later places nothing.
const int32_t ChampionshipPoints[CHAMPIONSHIP_POINTS_PLACES] = {10, 6, 4, 3, 2, 1};
int32_t ChampionshipCup;
int32_t ChampionshipRaceIndex;
ChampionshipStateRecord Championship;
ChampionshipStanding ChampionshipStandings[CHAMPIONSHIP_FIELD_SIZE];
ChampionshipStanding SortedStandings[CHAMPIONSHIP_FIELD_SIZE];
ChampionshipResultRecord ChampionshipResult;
int32_t PendingUnlockMessage = UNLOCK_NONE;

namespace
{
constexpr int32_t RATING_COUNT = CAR_RATING_PRO + 1;
// Car types from here on are never drawn.
constexpr int32_t CANDIDATE_CAR_LIMIT = 35;
// A draw that keeps finding cars already in the field gives up after this many tries and takes
// the first free candidate, so the draw always ends.
constexpr int DRAW_ATTEMPTS = 1000;
constexpr int SAMPLE_PRIORITY = 100;
constexpr float COUNT_STEP_SECONDS = 0.2f;
constexpr float COUNT_START_SECONDS = 2.0f;
// The estimate is capped where the display's minutes still have two digits.
constexpr uint32_t LATEST_ESTIMATE_MS = 99 * 60000 + 59999;

// Opponents of each rating, by cup.
const int32_t CupOpponents[CUP_COUNT + 1][RATING_COUNT] = {
    {0, 0, 0, 0, 0}, {7, 0, 0, 0, 0}, {0, 4, 3, 0, 0}, {0, 0, 4, 3, 0}, {0, 0, 1, 3, 3},
};

// A cup has the progress only when each of its levels carries the bit. A cup number that no level
// names therefore counts as having it.
int CupHasProgress(int cup, uint32_t bit)
{
    for (int level = 0; level < RACE_TRACK_COUNT && level < PROGRESS_TRACK_COUNT; ++level)
    {
        if (LevelInfoTable[level].Cup == cup && !(LevelSecrets.LevelProgress[level] & bit))
        {
            return 0;
        }
    }
    return 1;
}

bool IsCupNumber(int32_t cup)
{
    return cup >= 1 && cup <= CUP_COUNT;
}

// The current race's column of the standings, kept inside the table.
int32_t RaceColumn()
{
    int32_t r = ChampionshipRaceIndex;
    return r < 0 ? 0 : r >= CUP_MAX_RACES ? CUP_MAX_RACES - 1 : r;
}

bool IsCandidateCar(int32_t car)
{
    // Together with CANDIDATE_CAR_LIMIT this leaves the loaded car types from 0 to 26, less the
    // reversible one.
    return car != REVERSIBLE_CAR_TYPE && (car < 27 || car > 34) && IsCarInfoLoaded(car);
}

bool InField(int32_t car, int filled)
{
    for (int i = 0; i < filled; ++i)
    {
        if (Championship.Field[i] == car)
        {
            return true;
        }
    }
    return false;
}

// Draws count cars of one rating into the field from filled on; false when the rating had too
// few cars not yet in the field.
bool DrawOpponents(const int32_t* list, int32_t listCount, int32_t count, int* filled)
{
    // Counts the cars still available before drawing, so the loop below knows when the rating has
    // run out and random tries would be pointless.
    int32_t free = 0;
    for (int32_t i = 0; i < listCount; ++i)
    {
        free += !InField(list[i], *filled);
    }
    bool enough = listCount > 0 && free >= count;
    for (int32_t n = 0; n < count && *filled < CHAMPIONSHIP_FIELD_SIZE; ++n)
    {
        // Once no car is left, the place is filled with car 0, so the field still gets its full
        // number of cars although the draw reports failure.
        int32_t car = 0;
        if (free > 0)
        {
            car = list[Random() % listCount];
            for (int attempt = 0; InField(car, *filled) && attempt < DRAW_ATTEMPTS; ++attempt)
            {
                car = list[Random() % listCount];
            }
            // Runs only if the random tries ended on a car already in the field. Since free was
            // above zero, the list holds at least one other car and the scan stops on it.
            for (int32_t i = 0; i < listCount && InField(car, *filled); ++i)
            {
                car = list[i];
            }
            --free;
        }
        Championship.Field[(*filled)++] = car;
    }
    return enough || count == 0;
}

const char* CarName(int32_t carType)
{
    return CarInfoTable && carType >= 0 && carType < CarInfoCount ? CarInfoTable[carType].Name : "";
}

Player* StandingPlayer(const ChampionshipStanding& row)
{
    if (!PlayerTable || row.PlayerIndex < 0 || row.PlayerIndex >= PLAYER_TABLE_SIZE)
    {
        return nullptr;
    }
    return &PlayerTable[row.PlayerIndex];
}

// The car of the standings row that took the place in this race; car 0 when none did.
int32_t CarOfRacePlace(int32_t place)
{
    // Reads the places of the current race, so CollectChampionshipPlaces must have run first.
    int32_t r = RaceColumn();
    for (const ChampionshipStanding& row : ChampionshipStandings)
    {
        if (row.Places[r] == place)
        {
            return row.CarType;
        }
    }
    return 0;
}

void PlayMenuSample(int sample, int rate)
{
    PlaySample(sample, 127, 64, rate, SAMPLE_PRIORITY);
}

void OpenInRaceMenu()
{
    OpenPauseMenu(&GlobalMenuState);
}

void OpenDialog()
{
    InitMenuState(&GlobalMenuState);
    // A first page has no parent: the dialog's may still name the page of an earlier one.
    MessageDialogPage.Parent = nullptr;
    SetNextMenuPage(&GlobalMenuState, &MessageDialogPage);
}

int32_t DriverPlace()
{
    return PlayerTable ? PlayerTable[0].Place : CHAMPIONSHIP_GAVE_UP_PLACE;
}

void UpdateFinalPlace()
{
    // Relies on SortedStandings being freshly sorted. Player 0 is the driver, and the result is
    // counted from 1.
    for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
    {
        if (SortedStandings[i].PlayerIndex == 0)
        {
            ChampionshipResult.FinalPlace = i + 1;
        }
    }
}

// The key after the race (or the give-up): the places are taken and the next step chosen.
void TakeRaceResult(int32_t state)
{
    CurrentGame.Paused = 1;
    Championship.CountTimer = COUNT_START_SECONDS;
    // The places have to be collected before anything else is decided: the podium cars below and
    // the points to count both come from them.
    CollectChampionshipPlaces();
    PauseSound();
    PlayMenuSample(SAMPLE_MENU_PREV, 44100);
    int32_t place = DriverPlace();
    // The first three places, 0 to 2, qualify for the next race. A give-up never does, whatever
    // place the player record holds.
    if (state != RESULTS_GAVE_UP && place >= 0 && place < 3)
    {
        Championship.RaceResult = CHAMPIONSHIP_QUALIFIED;
        Championship.ResultsState = RESULTS_COUNTING;
        return;
    }
    // TriesLeft counts the retries still to come and is lowered in FinishChampionshipRace. With 1
    // left, a failed race may be run again and leaves 0; failing that one ends the championship
    // here.
    if (Championship.TriesLeft <= 0)
    {
        SetMessageDialogText(TextOrEmpty(333), "", "", DIALOG_ANSWER_FIRST);
        Championship.RaceResult = CHAMPIONSHIP_OUT;
        for (int k = 0; k < 3; ++k)
        {
            // After a give-up the race may have no finishing order to go by, so the podium takes
            // the cars of rows 1 to 3, the first three opponents; otherwise it takes those that
            // came first to third.
            ChampionshipResult.PodiumCars[k] =
                state == RESULTS_GAVE_UP ? ChampionshipStandings[k + 1].CarType : CarOfRacePlace(k);
        }
        ChampionshipResult.FinalPlace =
            state == RESULTS_GAVE_UP ? CHAMPIONSHIP_GAVE_UP_FINAL_PLACE : place + 1;
        ChampionshipResult.DriverCar = Championship.Field[0];
        FrontEndState.Podium = 1;
        OpenDialog();
        Championship.ResultsState = RESULTS_DIALOG;
        return;
    }
    // A give-up with tries left opens no dialog of its own; the dialog state then waits for the
    // menu page that is already open.
    if (state != RESULTS_GAVE_UP)
    {
        char message[MESSAGE_DIALOG_TEXT_LENGTH + 1];
        int32_t tries = Championship.TriesLeft;
        // The word after the number has one text for a single try and another for more.
        std::snprintf(message, sizeof message, "%s %ld %s  %s", TextOrEmpty(297),
                      static_cast<long>(tries), TextOrEmpty(tries == 1 ? 298 : 299),
                      TextOrEmpty(451));
        SetMessageDialogText(message, TextOrEmpty(78), TextOrEmpty(79), DIALOG_ANSWER_FIRST);
        OpenDialog();
    }
    ClearCentreMessage();
    Championship.RaceResult = CHAMPIONSHIP_MAY_RETRY;
    Championship.ResultsState = RESULTS_DIALOG;
}

void UpdateDialogState()
{
    MenuState* menu = &GlobalMenuState;
    // The final message has no answers to choose from, so any key dismisses it.
    if (Championship.TriesLeft <= 0 && menu->CurrentPage == &MessageDialogPage &&
        IsAnyInputNewlyPressed())
    {
        GoToParentMenu(menu, menu->CurrentPage, nullptr);
    }
    // The dialog (or the give-up page before it) is being left, or is gone already.
    if (!IsMenuPageLeaving(menu) && IsMenuOpen(menu))
    {
        return;
    }
    // The second answer turns down the retry, which ends the championship just as running out of
    // tries does.
    if (MessageDialogAnswer == DIALOG_ANSWER_SECOND)
    {
        Championship.RaceResult = CHAMPIONSHIP_OUT;
    }
    OpenInRaceMenu();
    ClearCentreMessage();
    Championship.ResultsState = RESULTS_DONE;
}

void UpdateCounting()
{
    // The first point moves two seconds after the key that ended the race and the next ones every
    // 0.2 seconds. All rows count together, so the winner's 10 points take about 3.8 seconds.
    Championship.CountTimer -= FrameTime;
    if (Championship.CountTimer < 0.0f)
    {
        Championship.CountTimer = COUNT_STEP_SECONDS;
        bool moved = false;
        for (ChampionshipStanding& row : ChampionshipStandings)
        {
            if (row.PointsToAdd > 0)
            {
                --row.PointsToAdd;
                ++row.Points;
                moved = true;
            }
        }
        if (moved)
        {
            PlayMenuSample(SAMPLE_MENU_LEFT_RIGHT, 22050);
        }
    }
    if (IsAnyInputNewlyPressed())
    {
        // The first key press adds all the outstanding points at once; only a press that finds
        // nothing left to add goes on to the menu. No points are lost by hurrying.
        bool left = false;
        for (ChampionshipStanding& row : ChampionshipStandings)
        {
            left = left || row.PointsToAdd != 0;
            row.Points += row.PointsToAdd;
            row.PointsToAdd = 0;
        }
        if (!left)
        {
            OpenInRaceMenu();
            ClearCentreMessage();
            PlayMenuSample(SAMPLE_MENU_NEXT, 44100);
            Championship.ResultsState = RESULTS_DONE;
        }
    }
    // Sorting every frame lets the ranking and the driver's place follow the points as they are
    // counted.
    SortChampionshipStandings();
    UpdateFinalPlace();
}
} // namespace

int IsCupWon(int cup)
{
    return CupHasProgress(cup, PROGRESS_CUP_WON);
}

int IsCupChallengeBeaten(int cup)
{
    return CupHasProgress(cup, PROGRESS_CHALLENGE_NORMAL);
}

int IsCupStarsFound(int cup)
{
    return CupHasProgress(cup, PROGRESS_STAR_FOUND);
}

int IsCupRacesWon(int cup)
{
    return CupHasProgress(cup, PROGRESS_RACE_WON);
}

int IsCupReverseChallengeBeaten(int cup)
{
    return CupHasProgress(cup, PROGRESS_CHALLENGE_REVERSED);
}

int IsCupMirrorChallengeBeaten(int cup)
{
    return CupHasProgress(cup, PROGRESS_CHALLENGE_MIRRORED);
}

void SetCupWon(int cup)
{
    for (int level = 0; level < RACE_TRACK_COUNT && level < PROGRESS_TRACK_COUNT; ++level)
    {
        if (LevelInfoTable[level].Cup == cup)
        {
            // The mark goes on every level of the cup because IsCupWon asks for it on all of them.
            LevelSecrets.LevelProgress[level] |= PROGRESS_CUP_WON;
        }
    }
}

void ClearChampionshipCatchUp()
{
    SelectAiDifficulty(0);
}

void SetChampionshipCatchUp(int cup)
{
    // Cup 1 gets difficulty 1, cups 2 and 3 get 2, and cup 4 gets 3; 0 is the setting
    // ClearChampionshipCatchUp goes back to.
    SelectAiDifficulty(cup == 2 || cup == 3 ? 2 : cup == 4 ? 3 : 1);
}

// Returns 0 when the cup number was out of range or a rating had too few cars. The championship is
// set up all the same, with cup 1 or car 0 filling the gap, so the result is a warning rather than
// a refusal.
int NewChampionship()
{
    int ok = 1;
    int32_t cup = FrontEndSettings.Cup;
    if (!IsCupNumber(cup))
    {
        char line[96];
        std::snprintf(line, sizeof line, "Championship: no cup %ld, cup 1 taken\n",
                      static_cast<long>(cup));
        AppendToLog(line);
        cup = 1;
        ok = 0;
    }
    ChampionshipCup = cup;
    ChampionshipRaceIndex = 0;
    Championship = ChampionshipStateRecord{};
    Championship.TriesLeft = CHAMPIONSHIP_TRIES;
    ChampionshipResult = ChampionshipResultRecord{};

    // Each rating's row has room for every car type below the limit, so the lists cannot overflow
    // even if all cars share one rating.
    int32_t candidates[RATING_COUNT][CANDIDATE_CAR_LIMIT];
    int32_t candidateCount[RATING_COUNT] = {};
    for (int32_t car = 0; car < CANDIDATE_CAR_LIMIT && CarInfoTable && car < CarInfoCount; ++car)
    {
        int32_t rating = CarInfoTable[car].Rating;
        if (IsCandidateCar(car) && rating >= 0 && rating < RATING_COUNT)
        {
            candidates[rating][candidateCount[rating]++] = car;
        }
    }

    int filled = 0;
    // The driver's car goes in first, which keeps the draws from giving the same car to an
    // opponent while others are free.
    Championship.Field[filled++] = FrontEndSettings.Car;
    for (int32_t rating = 0; rating < RATING_COUNT; ++rating)
    {
        int32_t count = CupOpponents[cup][rating];
        if (!DrawOpponents(candidates[rating], candidateCount[rating], count, &filled))
        {
            char line[128];
            std::snprintf(line, sizeof line,
                          "Championship: too few cars of rating %ld for cup %ld\n",
                          static_cast<long>(rating), static_cast<long>(cup));
            AppendToLog(line);
            ok = 0;
        }
    }

    for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
    {
        ChampionshipStanding& row = ChampionshipStandings[i];
        row = ChampionshipStanding{};
        row.PlayerIndex = i;
        row.CarType = Championship.Field[i];
        for (int r = 0; r < CUP_MAX_RACES; ++r)
        {
            // -1 marks a race without a place; 0 would read as a win.
            row.Places[r] = -1;
        }
        SortedStandings[i] = row;
    }
    return ok;
}

// Prepares the race without starting it: the settings go both to CurrentGame and to StartData, and
// the grid is entered in field order before it is shuffled. FinishChampionshipRace calls StartRace
// afterwards.
void StartChampionshipRace()
{
    const FrontEndSettingsRecord& f = FrontEndSettings;
    int32_t cup = IsCupNumber(ChampionshipCup) ? ChampionshipCup : 1;
    const CupRace& race = CupTable[cup].Races[RaceColumn()];
    CurrentGame.GameType = GAME_TYPE_CHAMPIONSHIP;
    CurrentGame.LevelIndex = race.Level;
    CurrentGame.Mirrored = race.Mirrored;
    CurrentGame.Reversed = race.Reversed;
    CurrentGame.Pickups = f.Pickups;
    // Has to come before the fields below are filled in, as it would wipe them.
    ClearStartData();
    StartData.GameType = GAME_TYPE_CHAMPIONSHIP;
    StartData.Laps = CurrentGame.Laps = race.Laps;
    StartData.Mirrored = race.Mirrored;
    StartData.Reversed = race.Reversed;
    StartData.Pickups = f.Pickups;
    const LevelInfo* info = GetLevelInfo(race.Level);
    std::snprintf(StartData.LevelDirectory, sizeof StartData.LevelDirectory, "%s",
                  info ? info->Directory : "");
    AddStartGridEntry(PLAYER_TYPE_LOCAL, 0, Championship.Field[0], 0, 0, CONTROL_METHOD_LOCAL, 0,
                      f.PlayerName);
    for (int row = 1; row < CHAMPIONSHIP_FIELD_SIZE; ++row)
    {
        int32_t car = Championship.Field[row];
        AddStartGridEntry(PLAYER_TYPE_COMPUTER, row, car, 0, 0, CONTROL_METHOD_COMPUTER, 0,
                          CarName(car));
    }
    ShuffleGrid();
}

void CollectChampionshipPlaces()
{
    int32_t r = RaceColumn();
    for (int i = 0; i < CHAMPIONSHIP_FIELD_SIZE; ++i)
    {
        ChampionshipStanding& row = ChampionshipStandings[i];
        const Player* p = StandingPlayer(row);
        // Someone who has not finished keeps -1 and scores nothing. The give-up mark is taken over
        // for the driver's row alone.
        int32_t place = -1;
        if (p && p->HasFinished)
        {
            place = p->Place;
        }
        else if (p && row.PlayerIndex == 0 && p->Place == CHAMPIONSHIP_GAVE_UP_PLACE)
        {
            place = CHAMPIONSHIP_GAVE_UP_PLACE;
        }
        row.Places[r] = place;
        row.Times[r] = p && p->HasFinished ? static_cast<int32_t>(p->FinishTime) : 0;
        bool scores = place >= 0 && place < CHAMPIONSHIP_POINTS_PLACES;
        // Points are only set aside here and reach the totals in the counting state, which a race
        // the driver fails never enters. The retry writes the same column and replaces these
        // values, so a failed race earns nobody points.
        row.PointsToAdd = scores ? ChampionshipPoints[place] : 0;
    }
}

void SortChampionshipStandings()
{
    int32_t r = RaceColumn();
    // Only the copy is reordered. Each row of ChampionshipStandings has to stay with its player,
    // since new places and points are stored by row.
    std::memcpy(SortedStandings, ChampionshipStandings, sizeof SortedStandings);
    ChampionshipStanding* s = SortedStandings;
    // Bubble sort by falling points: each pass carries the lowest remaining row to the end, so the
    // next can stop one earlier.
    for (int pass = 0; pass < CHAMPIONSHIP_FIELD_SIZE - 1; ++pass)
    {
        for (int j = 0; j + 1 < CHAMPIONSHIP_FIELD_SIZE - pass; ++j)
        {
            bool swap = s[j].Points < s[j + 1].Points ||
                        (s[j].Points == s[j + 1].Points && s[j].Places[r] < s[j + 1].Places[r]);
            if (swap)
            {
                ChampionshipStanding t = s[j];
                s[j] = s[j + 1];
                s[j + 1] = t;
            }
        }
    }
}

void FinishChampionshipRace()
{
    EndLevelRace();
    UnloadLevel();
    // The same race is run again unless the driver qualified, because the race index moves on only
    // then.
    if (Championship.RaceResult == CHAMPIONSHIP_QUALIFIED)
    {
        ++ChampionshipRaceIndex;
    }
    else
    {
        --Championship.TriesLeft;
    }
    int32_t cup = IsCupNumber(ChampionshipCup) ? ChampionshipCup : 1;
    if (Championship.RaceResult == CHAMPIONSHIP_OUT)
    {
        // The game is over: the podium of that race was chosen with the dialog.
        MainLoopFunction = InitFrontEnd;
        return;
    }
    if (ChampionshipRaceIndex >= CupTable[cup].RaceCount)
    {
        // The index has just gone past the last race, for example from 3 to 4 in a cup of four. It
        // is put back so that the sort reads the column of the race just run.
        ChampionshipRaceIndex = CupTable[cup].RaceCount - 1;
        SortChampionshipStandings();
        UpdateFinalPlace();
        ChampionshipResult.CupFinished = 1;
        for (int k = 0; k < 3; ++k)
        {
            ChampionshipResult.PodiumCars[k] = SortedStandings[k].CarType;
        }
        ChampionshipResult.DriverCar = Championship.Field[0];
        // Checking the old state before setting the mark keeps the unlock message to the first win
        // of the cup.
        if (ChampionshipResult.FinalPlace == 1 && !IsCupWon(cup))
        {
            SetCupWon(cup);
            if (IsCupWon(cup))
            {
                PendingUnlockMessage = UNLOCK_NEW_CARS;
            }
        }
        FrontEndState.Podium = 1;
        MainLoopFunction = InitFrontEnd;
        return;
    }
    StartChampionshipRace();
    StartRace();
}

void UpdateChampionshipResults()
{
    switch (Championship.ResultsState)
    {
    case RESULTS_RACING:
        if (AllPlayersFinished)
        {
            // The priority is one below the largest integer, so hardly any other message can push
            // this one out. It would last an hour, which is why the later steps clear it
            // themselves.
            ShowCentreMessage("Press any key", " to continue", 0x00FF00, 0xFFFFFF, 0x7FFFFFFE,
                              3600.0f);
            Championship.ResultsState = RESULTS_WAIT_KEY;
        }
        break;
    case RESULTS_GAVE_UP:
        TakeRaceResult(RESULTS_GAVE_UP);
        break;
    case RESULTS_WAIT_KEY:
        if (IsAnyInputNewlyPressed())
        {
            TakeRaceResult(RESULTS_WAIT_KEY);
        }
        break;
    case RESULTS_DIALOG:
        UpdateDialogState();
        break;
    case RESULTS_COUNTING:
        UpdateCounting();
        break;
    default:
        break;
    }
}

void ResetChampionshipResults()
{
    Championship.ResultsState = RESULTS_RACING;
    ChampionshipSlide = -640.0f;
}

int ChampionshipResultsShowing()
{
    return CurrentGame.GameType == GAME_TYPE_CHAMPIONSHIP &&
           Championship.ResultsState != RESULTS_RACING;
}

// Gives each computer car still driving a finish time by assuming it keeps its average speed so
// far. Cars that have finished keep their own times, and without a track length nothing is
// estimated.
void EstimateAiFinishTimes()
{
    float length = PositionNodeTable.TrackLength;
    if (!(length > 0.0f))
    {
        return;
    }
    double total = static_cast<double>(CurrentGame.Laps) * length;
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (p->Type != PLAYER_TYPE_COMPUTER || p->HasFinished)
        {
            continue;
        }
        float d = p->Ai.DistanceToLine;
        // A negative distance wraps round by one lap: -100 on a track of length 1000 becomes 900
        // to go.
        d = d < 0.0f ? d + length : d;
        d = d > length ? length : d;
        // The lap under way counts as whole, less what is left of it. On a track of length 1000
        // with one lap completed and 400 to go, 1600 is covered; at 80000 ms a race of three laps
        // is estimated at 80000 / 1600 * 3000 = 150000 ms.
        double covered = static_cast<double>(p->Timing.LapsCompleted + 1) * length - d;
        double ms = covered > 0.0 ? static_cast<double>(RaceClockMs) / covered * total
                                  : static_cast<double>(LATEST_ESTIMATE_MS);
        // The cap gives way when the race clock has already passed it, so the cap never pulls an
        // estimate below the present time.
        uint32_t latest = RaceClockMs > LATEST_ESTIMATE_MS ? RaceClockMs : LATEST_ESTIMATE_MS;
        ms = ms > latest ? latest : ms < 1.0 ? 1.0 : ms;
        SetPlayerFinished(p, static_cast<uint32_t>(ms));
    }
}

void GiveUpChampionshipTry()
{
    if (PlayerTable)
    {
        // The mark on the driver's record is what CollectChampionshipPlaces looks for when the
        // next results update takes the give-up.
        PlayerTable[0].Place = CHAMPIONSHIP_GAVE_UP_PLACE;
    }
    Championship.ResultsState = RESULTS_GAVE_UP;
}
