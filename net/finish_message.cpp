/*
 * Carries a finish time between machines as a ten-byte message: a two-byte type, four zero bytes,
 * then the time, low byte first. Sending encodes the race clock and queues the bytes. Receiving
 * decodes them, finds the sender's player and marks it finished, provided that player is a remote
 * car.
 */
#include "net/finish_message.h"

#include "net/net_session.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "shell/byte_reader.h"
#include "shell/log.h"

#include <cstdio>

namespace
{
// Returns 0 so that a caller can log and refuse in one statement; a reason too long for the buffer
// is cut off.
int RefuseFinish(const char* why, int32_t senderId)
{
    char line[128];
    std::snprintf(line, sizeof line, "Finish from player %d dropped: %s\n",
                  static_cast<int>(senderId), why);
    AppendToLog(line);
    return 0;
}
} // namespace

void EncodePlayerFinished(int32_t finishMs, uint8_t bytes[PLAYER_FINISHED_MESSAGE_SIZE])
{
    const uint32_t ms = static_cast<uint32_t>(finishMs);
    const uint8_t header[6] = {static_cast<uint8_t>(NET_MSG_PLAYER_FINISHED),
                               static_cast<uint8_t>(NET_MSG_PLAYER_FINISHED >> 8), 0, 0, 0, 0};
    for (size_t i = 0; i < 6; ++i)
    {
        bytes[i] = header[i];
    }
    for (size_t i = 0; i < 4; ++i)
    {
        // 70000 ms is 0x00011170 and is written as the bytes 70 11 01 00 in hexadecimal.
        bytes[6 + i] = static_cast<uint8_t>(ms >> (8 * i));
    }
}

int DecodePlayerFinished(const uint8_t* bytes, size_t size, int32_t* finishMs)
{
    if (!bytes || size != PLAYER_FINISHED_MESSAGE_SIZE)
    {
        return 0;
    }
    ByteReader r(bytes, size);
    uint16_t type = 0;
    int32_t ms = 0;
    // The reads must follow the layout's order. The four middle bytes are skipped unchecked, and
    // finishMs is left untouched on failure.
    if (!r.U16(&type) || type != NET_MSG_PLAYER_FINISHED || !r.Skip(4) || !r.I32(&ms) || ms < 0)
    {
        return 0;
    }
    *finishMs = ms;
    return 1;
}

void SendPlayerFinished()
{
    uint8_t bytes[PLAYER_FINISHED_MESSAGE_SIZE];
    // The time is the clock at this call, so a late call reports a later finish.
    EncodePlayerFinished(static_cast<int32_t>(RaceClockMs), bytes);
    QueueNetMessage(bytes, sizeof bytes);
}

int ReceivePlayerFinished(const uint8_t* message, size_t size, int32_t senderId)
{
    int32_t ms = 0;
    if (!DecodePlayerFinished(message, size, &ms))
    {
        return RefuseFinish("not a whole finish message", senderId);
    }
    Player* player = FindPlayerByNetId(senderId);
    if (!player)
    {
        // A sender with no player is ignored without a log line.
        return 0;
    }
    // Only a remote car's own machine says when it finished.
    if (player->Type != PLAYER_TYPE_REMOTE)
    {
        return RefuseFinish("the sender's player is not a remote car", senderId);
    }
    SetPlayerFinished(player, static_cast<uint32_t>(ms));
    return 1;
}
