// Championships: the cups, the draw of opponents, each cup race's start data, the results after a
// cup race with its points and standings, the tries, and the cup progress they unlock.
#pragma once
#include "level/level_list.h"

#include <cstdint>

constexpr int CUP_MAX_RACES = 5;
constexpr int CHAMPIONSHIP_FIELD_SIZE = 8;
constexpr int CHAMPIONSHIP_TRIES = 3;
// The final place of a driver who gave up the last try.
constexpr int32_t CHAMPIONSHIP_GAVE_UP_FINAL_PLACE = 150;
// A given-up try's place: worse than any car of a grid can finish.
constexpr int32_t CHAMPIONSHIP_GAVE_UP_PLACE = 300;

struct CupRace
{
    int32_t Level;
    int32_t Laps;
    int32_t Mirrored;
    int32_t Reversed;
};

struct CupRecord
{
    int32_t RaceCount;
    CupRace Races[CUP_MAX_RACES];
};

// Rows 1 to 4; row 0 is not used.
extern CupRecord CupTable[CUP_COUNT + 1];
// The cup being played (1 to 4) and its current race, from 0.
extern int32_t ChampionshipCup;
extern int32_t ChampionshipRaceIndex;

// Points for places 1 to 6; every later place, and a given-up try, scores none.
constexpr int CHAMPIONSHIP_POINTS_PLACES = 6;
extern const int32_t ChampionshipPoints[CHAMPIONSHIP_POINTS_PLACES];

enum ChampionshipRaceResult
{
    CHAMPIONSHIP_OUT = 0,
    CHAMPIONSHIP_MAY_RETRY = 1,
    CHAMPIONSHIP_QUALIFIED = 2,
};

enum ChampionshipResultsStateType
{
    RESULTS_RACING = 0,
    RESULTS_GAVE_UP = 1,
    RESULTS_WAIT_KEY = 2,
    RESULTS_DIALOG = 3,
    RESULTS_COUNTING = 4,
    RESULTS_DONE = 5,
};

struct ChampionshipStateRecord
{
    int32_t TriesLeft;
    int32_t RaceResult;                     // ChampionshipRaceResult
    int32_t ResultsState;                   // ChampionshipResultsStateType
    float CountTimer;                       // s
    int32_t Field[CHAMPIONSHIP_FIELD_SIZE]; // car types; 0 is the driver's
};
extern ChampionshipStateRecord Championship;

// Row i belongs to player record i of every cup race: the grid is created in row order.
struct ChampionshipStanding
{
    int32_t PlayerIndex;
    int32_t Points;
    int32_t PointsToAdd;
    int32_t CarType;
    int32_t Places[CUP_MAX_RACES]; // 0-based; -1 none
    int32_t Times[CUP_MAX_RACES];  // ms
};
extern ChampionshipStanding ChampionshipStandings[CHAMPIONSHIP_FIELD_SIZE];
// The rows by points, as the standings table shows them; rebuilt while points are counted.
extern ChampionshipStanding SortedStandings[CHAMPIONSHIP_FIELD_SIZE];

// What the podium shows once a championship ends.
struct ChampionshipResultRecord
{
    int32_t CupFinished;
    int32_t FinalPlace; // 1-based
    int32_t PodiumCars[3];
    int32_t DriverCar;
};
extern ChampionshipResultRecord ChampionshipResult;

// 1 when every race track of the cup has the bit in its progress word; 1 for a cup with no track.
int IsCupWon(int cup);
int IsCupChallengeBeaten(int cup);
int IsCupStarsFound(int cup);
int IsCupRacesWon(int cup);
int IsCupReverseChallengeBeaten(int cup);
int IsCupMirrorChallengeBeaten(int cup);
// Marks every race track of the cup won.
void SetCupWon(int cup);

// Catch-up parameter set 0, outside championships.
void ClearChampionshipCatchUp();
void SetChampionshipCatchUp(int cup);
// A new championship of the front end's cup and car. 0, with a log line, when a rating has too
// few distinct cars for the draw; those opponents then get car 0.
int NewChampionship();
// The start data of the championship's current race.
void StartChampionshipRace();
// The race's places, times and points to add into the standings.
void CollectChampionshipPlaces();
// The championship's next step once a cup race has ended: the next race, a retry or the podium.
void FinishChampionshipRace();
// The standings by points, most first; equal points put the worse place in this race first.
void SortChampionshipStandings();

// The results and standings after a cup race; before drawing, every frame of a cup race.
void UpdateChampionshipResults();
// The results state back to racing, for a new race.
void ResetChampionshipResults();
// 1 while the results after a cup race are up (the game stays paused under them).
int ChampionshipResultsShowing();
// The finish times of the cars still racing once the local player has finished.
void EstimateAiFinishTimes();
// The driver gives up this try: the place counts worse than every other.
void GiveUpChampionshipTry();

// The announcement the front end shows next; -1 none.
enum UnlockMessage
{
    UNLOCK_NONE = -1,
    UNLOCK_NEW_CARS = 0,
    UNLOCK_REVERSED_TRACKS = 1,
    UNLOCK_MIRRORED_TRACKS = 2,
    UNLOCK_REVERSED_MIRRORED_TRACKS = 3,
    UNLOCK_NEW_GAME_MODE = 4,
};
extern int32_t PendingUnlockMessage;
