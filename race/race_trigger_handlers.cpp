#include "race/race_trigger_handlers.h"

#include "level/level_load.h"
#include "objects/objects.h"
#include "race/camera_nodes.h"
#include "race/ghost_car.h"
#include "race/players.h"
#include "race/race_hud.h"
#include "shell/settings.h"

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

// Each split of a lap is taken once and in order, so a car lingering in a gate or driving
// back through it takes nothing more.
void SplitTimeTrigger(Player* player, int32_t flags, int32_t split, const Plane*)
{
    Record(&RaceTriggerCalls.SplitTime, player, flags, split);
    if (CurrentGame.GameType != GAME_TYPE_TIME_TRIAL)
    {
        return;
    }
    RaceTiming* t = &player->Timing;
    if (split == SPLIT_AT_LINE)
    {
        if (GhostValid)
        {
            player->SplitTimer = SPLIT_SHOW_SECONDS;
            player->SplitDifference = t->CurrentLapTime - GhostLapTime();
        }
        return;
    }
    if (split < 0 || split >= RACE_SPLIT_COUNT || split != t->NextSplit)
    {
        return;
    }
    t->Splits[split] = t->CurrentLapTime;
    if (GhostValid)
    {
        player->SplitTimer = SPLIT_SHOW_SECONDS;
        player->SplitDifference = t->Splits[split] - GhostSplitTime(split);
    }
    t->NextSplit += 1;
}

void DirectionSignTrigger(Player* player, int32_t flags, int32_t parameter, const Plane*)
{
    Record(&RaceTriggerCalls.DirectionSign, player, flags, parameter);
    ShowDirectionSign(player, parameter);
}

// The rail in use is kept while the car is in a box of its own node or of the node it links to.
void CameraNodeTrigger(Player* player, int32_t flags, int32_t parameter, const Plane*)
{
    Record(&RaceTriggerCalls.CameraNode, player, flags, parameter);
    int32_t last = player->LastCameraNode;
    if (last >= 0 && last < CameraNodeCount)
    {
        const CameraNode& c = CameraNodes[last];
        bool linked = c.Link >= 0 && c.Link < CameraNodeCount && CameraNodes[c.Link].Id == parameter;
        if (c.Id == parameter || linked)
        {
            player->CameraNode = last;
            return;
        }
    }
    for (int32_t i = 0; i < CameraNodeCount; ++i)
    {
        if (CameraNodes[i].Id == parameter)
        {
            player->CameraNode = i;
            return;
        }
    }
}

// Step 7 is the usual follow distance; lower steps bring the camera in.
void CameraZoomTrigger(Player* player, int32_t flags, int32_t parameter, const Plane*)
{
    Record(&RaceTriggerCalls.CameraZoom, player, flags, parameter);
    if (player->CarBody)
    {
        player->CarBody->CameraDistanceFactor = static_cast<float>(parameter + 1) / 8.0f;
    }
}
