#include "race/race_hud.h"

int32_t AllPlayersFinished = 0;

// Not yet built.
void UpdateRaceHud()
{
}

void DrawRaceHud()
{
}

void DrawReplayBanner()
{
}

void DrawStarFound()
{
}

void DrawNameTags()
{
}
