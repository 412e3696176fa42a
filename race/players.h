// Players and the player table.
#pragma once
#include <cstdint>

#include "cars/car.h"
#include "input/player_controls.h"

struct GameObject;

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

// Only the fields the shell and the controls use yet.
struct Player
{
    int32_t HeldWeapon; // WeaponType, -1 none
    int32_t Type;
    uint32_t LapStartTick;
    Player* Next;
    int32_t ControlMethod;
    ControlMethodFunction ControlFunction;
    CarControlFunction CarControl;
    PlayerControls Controls;
    GameObject* CarBody;
    struct Car Car;
    int32_t HeldWeaponCount; // uses left
    uint32_t FinishTime;     // ms; 0 until the player finishes
    float RandomControlTimer;
    int32_t NetworkId;
};

// The active players in creation order.
extern Player* ActivePlayerList;
// The viewed local player; none outside a race.
extern Player* LocalPlayer;
// The table of player records; none until race set-up allocates it.
extern Player* PlayerTable;

struct FinishEntry
{
    uint32_t Time; // ms; 0 = empty
    Player* FinishedPlayer;
};
constexpr int FINISH_TABLE_ENTRIES = 300;
// Sorted by time; the index is the place.
extern FinishEntry FinishTable[FINISH_TABLE_ENTRIES];

void InitPlayerTable();
void RemoveAllPlayers();
