// The computer drivers.
#pragma once
#include "maths/vector.h"

#include <cstdint>

struct AiNode;
struct Player;

enum AiState
{
    AI_STATE_NULL,
    AI_STATE_STARTING_GRID,
    AI_STATE_GREEN_LIGHT,
    AI_STATE_RACE,
    AI_STATE_BRAKING_ZONE,
    AI_STATE_REVERSE_CORRECT,
    AI_STATE_FORWARD_CORRECT,
    AI_STATE_FIND_WAY_BACK_TO_NODE,
    AI_STATE_IN_THE_AIR,
    AI_STATE_LANDED,
    AI_STATE_CORRECT_FL,
    AI_STATE_CORRECT_FR,
    AI_STATE_CORRECT_RL,
    AI_STATE_CORRECT_RR,
};

// The computer-driver and track-tracking block of every player.
struct AiDriver
{
    int32_t InZone;        // 1 while the car lies in a zone of its current zone id
    int32_t LapZoneId;     // the zone id reached in lap order
    int32_t CurrentZoneId; // -1 none
    AiNode* CurrentNode;   // whose quad holds the car
    AiNode* LastNode;      // kept when the car leaves the graph
    AiNode* LookAheadNode;
    AiNode* LastLookAheadNode;
    AiNode* LastRepositionNode; // where the last put-back left the car
    float SideDistanceA;
    float SideDistanceB;
    int16_t Branch; // the next link the route takes from the current node
    int32_t RouteRolls[2];
    int32_t MayReRoll;
    int32_t State; // AiState
    int32_t PreviousState;
    float StateTimer;
    int32_t PickupBias;
    int32_t Suspension;
    float LostZoneTimer;
    float LostNodeTimer;
    float UpsideDownTimer;
    int32_t WrongWay;
    int32_t ReversedCrossing;
    int32_t BeforeLine;
    int32_t CurrentPositionNode;
    float DistanceToLine;
    float LapFraction;
    float ArrowAngle;
    float Alignment;
    float AbsoluteAlignment;
    int32_t DirectionSign; // -1, 0 or 1 along the current node's direction
    float SteeringError;
    Vector Across;
    Vector Forward; // the car's horizontal heading as the last tick left it
    Vector ToTarget;
    Vector Target;
    Vector StuckCheckPosition;
    float StuckCheckTimer;
    float DeadBand;
    float DeadBandCap;
    float EdgeOffset;
    float GrowRate;
    float ShrinkRate;
    float LookAheadDistance;
    float WeaponTimer;
    float TopSpeed;
    float Speed;
    float AlongNode; // along the current node's direction from its racing point
    Vector ForecastPoint;
    Player* CarAhead;
    Player* CarBehind;
    float DistanceAhead;
    float DistanceBehind;
    int32_t RacePosition;
    int32_t RaceDistance;
    int8_t SavedSteering;
    int8_t SavedThrottle;
    uint16_t SavedFlags;
    int32_t CatchUpDirection;
    int16_t AlternativeLine;
    int16_t PreviousAlternativeLine;
    float AlternativeLineHold;
    float LineBlend; // 0 the racing line, 1 the alternative line
    float LineBlendTarget;
    float AiConstants[10];
};

// One row of the catch-up and stuck table.
struct AiDifficulty
{
    float BoostDistance;
    float HoldBackDistance;
    float PlaceStep;
    int32_t KeepBoost;
    int32_t KeepHold;
    const float* BoostTable;    // 4 entries
    const float* HoldBackTable; // 3 entries
    float StuckCheckPeriod;
    float StuckDistance;
    float StuckDistanceSquared;
    float UpsideDownTime;
};

constexpr int AI_DIFFICULTY_ROWS = 4;
extern const AiDifficulty AiDifficultyTable[AI_DIFFICULTY_ROWS];
// The row in force; row 0 at start-up.
extern const AiDifficulty* CurrentAiDifficulty;
// Rows outside the table keep the row in force.
void SelectAiDifficulty(int32_t row);

// The driver's tick, in seconds, and the slot of the clock in milliseconds.
constexpr float AI_TICK_SECONDS = 1.0f / 30.0f;
constexpr float AI_TICK_MS = 33.0f;

// The seconds each state allows when it is entered.
float AiStateAllowance(int32_t state);

// Runs the computer driver when it is due, which fills the player's controls; between ticks
// the last tick's controls are repeated.
void UpdateComputerControls(Player* player);
// One tick of the driver, dt seconds long.
void RunAiDriver(Player* player, float dt);
// Resets the computer-driver part of the player for its car.
void InitPlayerAi(Player* player);

// The 30 Hz clock the computer drivers run on.
struct AiClockRecord
{
    float Accumulator; // ms
    int32_t Due;       // the driver runs in this step
};
extern AiClockRecord AiClock;
void ResetAiClock();
void TickAiClock(uint32_t ms);
