// Championships and the cup progress they unlock.
#pragma once
#include "level/level_list.h"

#include <cstdint>

// Only the fields read so far.
struct CupRecord
{
    int32_t RaceCount;
};

// Rows 1 to 4; row 0 is not used.
extern CupRecord CupTable[CUP_COUNT + 1];
// The cup being played (1 to 4) and its current race, from 0.
extern int32_t ChampionshipCup;
extern int32_t ChampionshipRaceIndex;

// 1 when every race track of the cup has the bit in its progress word; 1 for a cup with no track.
int IsCupWon(int cup);
int IsCupChallengeBeaten(int cup);
int IsCupStarsFound(int cup);
int IsCupRacesWon(int cup);
int IsCupReverseChallengeBeaten(int cup);
int IsCupMirrorChallengeBeaten(int cup);

// Catch-up parameter set 0, outside championships.
void ClearChampionshipCatchUp();
void SetChampionshipCatchUp(int cup);
void NewChampionship();
// The start data of the championship's current race.
void StartChampionshipRace();
// The championship's next step once a cup race has ended.
void FinishChampionshipRace();

// The results and standings after a cup race; before drawing, every frame of a cup race.
void UpdateChampionshipResults();
// The finish times of the cars still racing once the local player has finished.
void EstimateAiFinishTimes();

// The announcement the front end shows next; -1 none.
enum UnlockMessage
{
    UNLOCK_NONE = -1,
    UNLOCK_NEW_CARS = 0,
    UNLOCK_REVERSED_TRACKS = 1,
    UNLOCK_MIRRORED_TRACKS = 2,
    UNLOCK_REVERSED_MIRRORED_TRACKS = 3,
};
extern int32_t PendingUnlockMessage;
