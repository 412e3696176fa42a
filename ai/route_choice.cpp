/*
 * Scores the nodes that a branch's two links lead to by type and picks the higher score.
 */
#include "ai/route_choice.h"

#include "ai/ai_nodes.h"
#include "race/players.h"

#include <climits>
#include <cstdint>

namespace
{
int64_t ScoreLink(const Player* player, const AiNode* next, int link)
{
    if (!next)
    {
        return INT64_MIN;
    }
    const AiDriver& ai = player->Ai;
    switch (next->Type)
    {
    case 1:
    case 9:
        // A bias of 50 with a roll of 20 scores 30 and beats a plain node's 0; a roll of 70 loses
        // to it.
        return static_cast<int64_t>(ai.PickupBias) - ai.RouteRolls[link];
    case 2:
    case 15:
        return -1000;
    case 3:
    case 5:
        return static_cast<int64_t>(ai.Suspension) - ai.RouteRolls[link];
    case 6:
        return -100;
    case 10:
        return 100;
    case 11:
        return -500;
    case 12:
        return INT64_MIN;
    default:
        return 0;
    }
}
} // namespace

int ChooseBranch(const Player* player, const AiNode* node)
{
    if (!node || !node->Next[1])
    {
        return 0;
    }
    // Ties keep link 0, even when both score the minimum.
    return ScoreLink(player, node->Next[0], 0) < ScoreLink(player, node->Next[1], 1) ? 1 : 0;
}
