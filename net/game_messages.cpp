/*
 * Counts horn and tag-time calls in GameMessageCalls, which starts at zero.
 */
#include "net/game_messages.h"

GameMessageCallRecord GameMessageCalls;

// Not yet built.
void SendHorn()
{
    ++GameMessageCalls.HornCount;
}

void SendTagTime(Player*)
{
    ++GameMessageCalls.TagTimeCount;
}
