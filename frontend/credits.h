// The credits sequence.
#pragma once
#include <cstdint>

// Non-zero while the credits run.
extern int32_t CreditsState;

void LayoutCredits();
void ResetCredits();

void UpdateCredits();
void DrawCredits();
