#include "race/championship.h"

#include "level/level_list.h"
#include "shell/settings.h"

// Not yet built: no cup has races and no championship is played.
CupRecord CupTable[CUP_COUNT + 1];
int32_t ChampionshipCup;
int32_t ChampionshipRaceIndex;
int32_t PendingUnlockMessage = UNLOCK_NONE;

namespace
{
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

// Not yet built.
void ClearChampionshipCatchUp()
{
}

void SetChampionshipCatchUp(int)
{
}

void NewChampionship()
{
}

void StartChampionshipRace()
{
}

void FinishChampionshipRace()
{
}

void UpdateChampionshipResults()
{
}

void EstimateAiFinishTimes()
{
}
