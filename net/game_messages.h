// Game messages of network races.
#pragma once

#include <cstdint>

// Sends the horn message of the local player.
void SendHorn();

// Not yet built: the messages are counted, so their senders can be tested until they exist.
struct GameMessageCallRecord
{
    int32_t HornCount;
};
extern GameMessageCallRecord GameMessageCalls;
