// The players of the network session as the session lists them, the session's start flags, and
// the start data message that a host sends to its clients.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int NET_PLAYER_LIST_SIZE = 300;
constexpr int32_t NET_PLAYER_SPECTATOR = 0x200;
constexpr int NET_PLAYER_NAME_LENGTH = 16;
constexpr int NET_CAR_NAME_LENGTH = 20;
constexpr int32_t NET_ROLE_CLIENT = 0;
constexpr int32_t NET_ROLE_HOST = 1;
constexpr uint16_t NET_MSG_START_DATA = 7;
constexpr size_t START_DATA_MESSAGE_SIZE = 20506;

// What each machine tells the session about its player.
struct NetPlayerData
{
    int32_t InWaitingRoom;
    int32_t CarModified;
    char CarName[NET_CAR_NAME_LENGTH]; // need not be terminated
};

struct NetPlayerInfo
{
    int32_t Flags; // NET_PLAYER_SPECTATOR
    int32_t HostFlag;
    int32_t Id;
    char Name[NET_PLAYER_NAME_LENGTH]; // need not be terminated
    NetPlayerData Data;
};

// Filled by the session.
extern NetPlayerInfo NetPlayerList[NET_PLAYER_LIST_SIZE];
extern int32_t NetPlayerCount;
// Host: the start data is built; client: the host's start data has arrived.
extern int32_t NetGameStarted;
extern int32_t StartDataReceived;

// The global start data as its message.
void EncodeStartDataMessage(uint8_t bytes[START_DATA_MESSAGE_SIZE]);
// Takes the host's start data into ReceivedStartData; 1 when it was taken. Only the session's
// host may send it, and the record must decode whole.
int ReceiveStartData(const uint8_t* message, size_t size, int32_t senderId);

// Not yet built (the session layer): sending the start data to the group, the host's 6 s of
// receiving after it, and a client's clock synchronisation. Their calls are counted.
void SendStartData();
void WaitReceivingNetMessages();
void SyncNetClock();
struct NetStartCallRecord
{
    int32_t SendStartData;
    int32_t WaitReceiving;
    int32_t SyncClock;
};
extern NetStartCallRecord NetStartCalls;
