#include "ai/car_tracking.h"

#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "objects/objects.h"
#include "platform/random.h"
#include "race/players.h"

namespace
{
// The zone step: the car's zone id, then the next and the previous id, then every id.
bool TrackZone(Player* player)
{
    AiDriver& ai = player->Ai;
    int32_t ids = AiZoneTable.HeaderCount;
    if (ai.CurrentZoneId < 0 || ids == 0)
    {
        ai.InZone = FindCarZone(player);
        return ai.InZone != 0;
    }
    ai.InZone = 1;
    int32_t id = ai.CurrentZoneId;
    if (TestCarInZoneId(player, id) || TestCarInZoneId(player, (id + 1) % ids) ||
        TestCarInZoneId(player, (id + ids - 1) % ids))
    {
        return true;
    }
    ai.InZone = FindCarZone(player);
    return ai.InZone != 0;
}
} // namespace

void UpdateCarTracking(Player* player)
{
    GameObject* body = player->CarBody;
    if (!body)
    {
        return;
    }
    AiDriver& ai = player->Ai;
    ai.Speed = VectorLength(&body->Body.Velocity);
    if (!TrackZone(player))
    {
        return;
    }
    AiNode* node = FindCurrentNode(player, CAR_TRACKING_NODE_SEARCH);
    ai.CurrentNode = node ? node : FindNodeNearLapZone(player);
    if (!ai.CurrentNode && !ai.LastNode)
    {
        // A car that started off the line's quads (the back rows of a full grid) and was
        // carried away from its lap zone would never find the line again: with no node to
        // search from, the zone it is in is searched as well.
        ai.CurrentNode = FindNodeInCurrentZone(player);
    }
    if (ai.CurrentNode)
    {
        AiNode* n = ai.CurrentNode;
        ai.LastNode = n;
        ai.AlongNode =
            DotProduct(SubtractVectors(body->Body.Position, n->RacingPoint), n->Direction);
        float heading = DotProduct(ai.Forward, n->Direction);
        ai.DirectionSign = heading > 0.0f ? 1 : (heading < 0.0f ? -1 : 0);
    }
    else
    {
        ai.AlongNode = 0.0f;
        ai.DirectionSign = 0;
    }
    if (ai.LookAheadNode && ai.LookAheadNode != ai.LastLookAheadNode)
    {
        ai.LastLookAheadNode = ai.LookAheadNode;
        if (ai.LookAheadNode->Next[1] && ai.MayReRoll)
        {
            ai.MayReRoll = 0;
            ai.RouteRolls[0] = Random();
            ai.RouteRolls[1] = Random();
        }
    }
}
