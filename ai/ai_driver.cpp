#include "ai/ai_driver.h"

const AiDifficulty* CurrentAiDifficulty = nullptr;

// Not yet built.
void UpdateComputerControls(Player*)
{
}

void InitPlayerAi(Player*)
{
}
