#include "ai/race_positions.h"

#include "race/position_nodes.h"

void PointTriggerHandler(Player*, int32_t, int32_t, const Plane*)
{
}

// Not yet built.
void UpdateRacePositions()
{
}

// Not yet built apart from the race progress.
void ResetCarTrackState(Player* player)
{
    ResetRaceProgress(player);
}

void RepositionCarOnTrack(Player*)
{
}
