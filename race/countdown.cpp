#include "race/countdown.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void LoadCountdownModels()
{
    NotePlaceholderCall("LoadCountdownModels");
}

void FreeCountdownModels()
{
    NotePlaceholderCall("FreeCountdownModels");
}

void DrawCountdown()
{
}
