// The session calls the game messages go through: the outgoing batch and who is who.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t NET_PACKET_SIZE = 2500;

// Ids of this machine's player and of the host's player (the same on the host); 0 off-line.
extern int32_t LocalNetPlayerId;
extern int32_t NetHostPlayerId;

// Appends a built message to the outgoing batch.
void QueueNetMessage(const void* message, size_t size);

// Not yet built: the last queued message is kept, so its senders can be tested until the batch
// exists.
struct NetSessionCallRecord
{
    int32_t QueueCount;
    size_t LastSize;
    uint8_t LastMessage[NET_PACKET_SIZE];
};
extern NetSessionCallRecord NetSessionCalls;
