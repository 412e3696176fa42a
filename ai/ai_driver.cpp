#include "ai/ai_driver.h"

const AiDifficulty* CurrentAiDifficulty = nullptr;

// Not yet built.
void UpdateComputerControls(Player*)
{
}

void InitPlayerAi(Player*)
{
}

void ResetAiClock()
{
}

void TickAiClock(uint32_t)
{
}
