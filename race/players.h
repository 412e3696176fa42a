// Players and the player table.
#pragma once
#include <cstdint>

enum PlayerType
{
    PLAYER_TYPE_NONE = 0,
    PLAYER_TYPE_LOCAL,
    PLAYER_TYPE_REMOTE,
    PLAYER_TYPE_COMPUTER,
    PLAYER_TYPE_GHOST,
    PLAYER_TYPE_REPLAY,
    PLAYER_TYPE_FRONT_END,
    PLAYER_TYPE_FROZEN,
    PLAYER_TYPE_CALIBRATION,
};

// Only the fields the shell reads yet.
struct Player
{
    int32_t Type;
    uint32_t LapStartTick;
    Player* Next;
};

// The active players in creation order.
extern Player* ActivePlayerList;
