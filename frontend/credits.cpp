#include "frontend/credits.h"

int32_t CreditsState;

// Not yet built.
void LayoutCredits()
{
}

void ResetCredits()
{
}
