// Players and the player table: one record per car, a free list and an active list in creation
// order, which every per-car pass walks.
#pragma once
#include <cstdint>

#include "ai/ai_driver.h"
#include "cars/car.h"
#include "input/player_controls.h"
#include "maths/matrix.h"
#include "maths/vector.h"
#include "race/race_clock.h"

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
// Types a start grid may name.
constexpr int32_t PLAYER_TYPE_LAST = PLAYER_TYPE_FROZEN;

constexpr int PLAYER_TABLE_SIZE = 300;
constexpr int PLAYER_NAME_LENGTH = 16;
constexpr int32_t PLAYER_TAG_TIME_MS = 120000;
// The hovering car keeps its own ai handler whatever the player type.
constexpr int32_t HOVER_CAR_TYPE = 33;

struct Player
{
    int32_t HeldWeapon; // WeaponType, -1 none
    int32_t Slot;       // index in PlayerTable; picks the car's texture page and the colour
    int32_t Type;       // PlayerType
    uint32_t LapStartTick;
    RaceTiming Timing;
    Player* Previous;
    Player* Next;
    int32_t ControlMethod;
    ControlMethodFunction ControlFunction;
    CarControlFunction CarControl;
    PlayerControls Controls;
    AiDriver Ai;
    GameObject* CarBody;
    struct Car Car;
    struct CarModels CarModels;
    int32_t WrongWay;
    // The weapon choice after a pickup.
    int32_t ChosenWeapon;
    float SpinDisplayValue;
    float PickupSpinTime;
    int32_t HeldWeaponCount; // uses left
    int32_t TargetTracking;
    GameObject* HomingTarget;
    float TargetDwellTime;
    uint32_t FinishTime; // race time in ms of the finish; see HasFinished
    // A finish at 0 ms is still a finish, so the time alone cannot tell.
    int32_t HasFinished;
    int32_t Place; // 0-based, kept current as the finish table shifts
    int32_t TagTime; // battle-tag clock in ms
    int32_t DirectionSign;
    int32_t DirectionSignCounter;
    int32_t SplitDifference;
    float SplitTimer;
    // The random controls of front-end scene cars.
    float RandomControlTimer;
    uint32_t StartBoostMark;
    char Name[PLAYER_NAME_LENGTH]; // the last byte is always 0
    int32_t Spectator;
    int32_t Ready;
    int32_t NetworkId; // 0 off-line
    int32_t ClockDifference;
    int32_t CarStateCount;
    int32_t CameraNode; // -1 none
    int32_t LastCameraNode;
};

// The first active player; walk on through Next.
extern Player* ActivePlayerList;
extern Player* ActivePlayerTail;
extern Player* FreePlayerList;
extern int32_t PlayerCount;
// The player the main view and the in-race display follow; none outside a race.
extern Player* LocalPlayer;
// PLAYER_TABLE_SIZE records; none until the first race set-up.
extern Player* PlayerTable;

struct FinishEntry
{
    uint32_t Time;          // ms
    Player* FinishedPlayer; // none: the entry is empty
};
constexpr int FINISH_TABLE_ENTRIES = 300;
// Sorted by time; the index is the place.
extern FinishEntry FinishTable[FINISH_TABLE_ENTRIES];

constexpr int PLAYER_COLOUR_COUNT = 12;
// 0xRRGGBB by player slot.
extern const uint32_t PlayerColours[PLAYER_COLOUR_COUNT];
// The colour of a slot; slots past the table take its colours again in order.
uint32_t PlayerColour(int32_t slot);

void InitPlayerTable();
// A new active player with its car placed at the pose, or none when no record or no object is free.
Player* CreatePlayer(int32_t type, int32_t controlMethod, int32_t carType, const Vector* position,
                     const Matrix* orientation);
void SetPlayerType(Player* player, int32_t type);
void RemovePlayer(Player* player);
void RemoveAllPlayers();
Player* FindPlayerByNetId(int32_t id);
// Records a finish at ms; a second finish of the same player is ignored.
void SetPlayerFinished(Player* player, uint32_t ms);
void FreezePlayers();
void UnfreezePlayers();
