// The network message of a player's finish: the sender's race clock when it crossed the line.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t NET_MSG_PLAYER_FINISHED = 13;
constexpr size_t PLAYER_FINISHED_MESSAGE_SIZE = 10;

void EncodePlayerFinished(int32_t finishMs, uint8_t bytes[PLAYER_FINISHED_MESSAGE_SIZE]);
// 1 when the bytes are a whole finish message with a finish time of 0 or more.
int DecodePlayerFinished(const uint8_t* bytes, size_t size, int32_t* finishMs);

// Queues the local player's finish at the race clock's time.
void SendPlayerFinished();
// Finishes the sender's remote player at the received time; 1 when it was taken.
int ReceivePlayerFinished(const uint8_t* message, size_t size, int32_t senderId);
