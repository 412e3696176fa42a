/*
 * Layout and reset only note a placeholder call; update and draw do nothing.
 */
#include "frontend/credits.h"

#include "shell/placeholder_calls.h"

int32_t CreditsState;

// Not yet built.
void LayoutCredits()
{
    NotePlaceholderCall("LayoutCredits");
}

void ResetCredits()
{
    NotePlaceholderCall("ResetCredits");
}

void UpdateCredits()
{
}

void DrawCredits()
{
}
