#include "ai/race_positions.h"

void PointTriggerHandler(Player*, int32_t, int32_t, const Plane*)
{
}

// Not yet built.
void UpdateRacePositions()
{
}

void ResetCarTrackState(Player*)
{
}

void RepositionCarOnTrack(Player*)
{
}
