// Game messages of network races.
#pragma once

#include <cstdint>

struct Player;

// Sends the horn message of the local player.
void SendHorn();
// Sends the battle-tag clock of the player.
void SendTagTime(Player* player);

// Not yet built: the messages are counted, so their senders can be tested until they exist.
struct GameMessageCallRecord
{
    int32_t HornCount;
    int32_t TagTimeCount;
};
extern GameMessageCallRecord GameMessageCalls;
