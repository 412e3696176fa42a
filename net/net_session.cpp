/*
 * Counts outgoing messages in NetSessionCalls and keeps a copy of the last one that fits a packet.
 */
#include "net/net_session.h"

#include <cstring>

#include "shell/placeholder_calls.h"

int32_t LocalNetPlayerId = 0;
int32_t NetHostPlayerId = 0;
NetSessionCallRecord NetSessionCalls = {};

// Not yet built.
void QueueNetMessage(const void* message, size_t size)
{
    NotePlaceholderCall("QueueNetMessage");
    ++NetSessionCalls.QueueCount;
    NetSessionCalls.LastSize = size;
    // A longer message is still counted with its size, but LastMessage keeps the bytes of an
    // earlier one.
    if (message && size <= NET_PACKET_SIZE)
    {
        memcpy(NetSessionCalls.LastMessage, message, size);
    }
}
