#include "race/race_trigger_handlers.h"

RaceTriggerCallRecord RaceTriggerCalls;

namespace
{
void Record(RaceTriggerCall* call, Player* player, int32_t flags, int32_t parameter)
{
    ++call->Count;
    call->LastPlayer = player;
    call->LastFlags = flags;
    call->LastParameter = parameter;
}
} // namespace

// Not yet built: the in-race display.
void SplitTimeTrigger(Player* player, int32_t flags, int32_t parameter, const Plane*)
{
    Record(&RaceTriggerCalls.SplitTime, player, flags, parameter);
}

void DirectionSignTrigger(Player* player, int32_t flags, int32_t parameter, const Plane*)
{
    Record(&RaceTriggerCalls.DirectionSign, player, flags, parameter);
}

// Not yet built: the race cameras.
void CameraNodeTrigger(Player* player, int32_t flags, int32_t parameter, const Plane*)
{
    Record(&RaceTriggerCalls.CameraNode, player, flags, parameter);
}

void CameraZoomTrigger(Player* player, int32_t flags, int32_t parameter, const Plane*)
{
    Record(&RaceTriggerCalls.CameraZoom, player, flags, parameter);
}
