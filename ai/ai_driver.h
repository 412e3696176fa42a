// The computer drivers.
#pragma once
#include <cstdint>

struct Player;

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

// The row in force; none until the table is built.
extern const AiDifficulty* CurrentAiDifficulty;

// Runs the computer driver when it is due, which fills the player's controls.
void UpdateComputerControls(Player* player);
// Resets the computer-driver part of the player for its car.
void InitPlayerAi(Player* player);
