#include "race/championship.h"

#include "level/level_list.h"
#include "shell/settings.h"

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

int IsCupReverseChallengeBeaten(int cup)
{
    return CupHasProgress(cup, PROGRESS_CHALLENGE_REVERSED);
}

int IsCupMirrorChallengeBeaten(int cup)
{
    return CupHasProgress(cup, PROGRESS_CHALLENGE_MIRRORED);
}
