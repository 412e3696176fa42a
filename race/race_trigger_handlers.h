// The trigger handlers of the race flow: split times and direction signs for the in-race
// display, camera nodes and zoom for the race cameras. Each is called with the player whose car
// is inside the box, the trigger's flags (1 first firing, 2 first this frame), its parameter and
// its three planes.
#pragma once
#include "maths/plane.h"

#include <cstdint>

struct Player;

// The split taken at the line when a lap is completed.
constexpr int32_t SPLIT_AT_LINE = -1;
constexpr float SPLIT_SHOW_SECONDS = 2.0f;

void SplitTimeTrigger(Player* player, int32_t flags, int32_t parameter, const Plane* planes);
void DirectionSignTrigger(Player* player, int32_t flags, int32_t parameter, const Plane* planes);
void CameraNodeTrigger(Player* player, int32_t flags, int32_t parameter, const Plane* planes);
void CameraZoomTrigger(Player* player, int32_t flags, int32_t parameter, const Plane* planes);

// Every handler records its calls, so the trigger pass can be tested apart from what the
// handlers do.
struct RaceTriggerCall
{
    int32_t Count;
    Player* LastPlayer;
    int32_t LastFlags;
    int32_t LastParameter;
};
struct RaceTriggerCallRecord
{
    RaceTriggerCall SplitTime;
    RaceTriggerCall DirectionSign;
    RaceTriggerCall CameraNode;
    RaceTriggerCall CameraZoom;
};
extern RaceTriggerCallRecord RaceTriggerCalls;
