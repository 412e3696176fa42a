/*
 * Encodes the race start data behind a six-byte header and accepts it from the host. Receiving
 * checks the message's form, then its sender, then the record itself, and raises the two flags
 * last. The remaining start calls note their name and add to a counter in NetStartCalls.
 */
#include "net/net_players.h"

#include "net/net_session.h"
#include "race/start_data.h"
#include "shell/log.h"
#include "shell/placeholder_calls.h"

#include <cstdio>

NetPlayerInfo NetPlayerList[NET_PLAYER_LIST_SIZE];
int32_t NetPlayerCount = 0;
int32_t NetGameStarted = 0;
int32_t StartDataReceived = 0;
NetStartCallRecord NetStartCalls = {};

namespace
{
constexpr size_t HEADER_SIZE = 6;

int RefuseStartData(const char* why, int32_t senderId)
{
    char line[128];
    std::snprintf(line, sizeof line, "Start data from player %d dropped: %s\n",
                  static_cast<int>(senderId), why);
    AppendToLog(line);
    return 0;
}
} // namespace

void EncodeStartDataMessage(uint8_t bytes[START_DATA_MESSAGE_SIZE])
{
    // The type's high byte is fixed at 0, so the type must stay below 256 for the receiver's
    // two-byte comparison to match.
    const uint8_t header[HEADER_SIZE] = {static_cast<uint8_t>(NET_MSG_START_DATA), 0, 0, 0, 0, 0};
    for (size_t i = 0; i < HEADER_SIZE; ++i)
    {
        bytes[i] = header[i];
    }
    EncodeStartData(&StartData, bytes + HEADER_SIZE);
}

int ReceiveStartData(const uint8_t* message, size_t size, int32_t senderId)
{
    // The null and size tests come first because the type test reads two bytes. The exact size
    // also keeps size - HEADER_SIZE from wrapping below.
    if (!message || size != START_DATA_MESSAGE_SIZE ||
        (message[0] | message[1] << 8) != NET_MSG_START_DATA)
    {
        return RefuseStartData("not a whole start data message", senderId);
    }
    // Any peer could claim to be the host: only the one the session names is taken.
    if (senderId != NetHostPlayerId)
    {
        return RefuseStartData("only the host sends the start data", senderId);
    }
    if (!DecodeStartData(message + HEADER_SIZE, size - HEADER_SIZE, &ReceivedStartData))
    {
        return RefuseStartData("the record is damaged", senderId);
    }
    // Reached only with a decoded record, so a refused message leaves both flags as they were.
    StartDataReceived = 1;
    NetGameStarted = 1;
    return 1;
}

// Not yet built.
void SendStartData()
{
    NotePlaceholderCall("SendStartData");
    ++NetStartCalls.SendStartData;
}

void WaitReceivingNetMessages()
{
    NotePlaceholderCall("WaitReceivingNetMessages");
    ++NetStartCalls.WaitReceiving;
}

void SyncNetClock()
{
    NotePlaceholderCall("SyncNetClock");
    ++NetStartCalls.SyncClock;
}
