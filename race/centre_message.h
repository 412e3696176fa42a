// The message in the middle of the main view.
#pragma once
#include <cstdint>

void ClearCentreMessage();
// Two texts in two colours (0xRRGGBB) for the seconds given; a lower priority does not replace a
// higher one that still shows.
void ShowCentreMessage(const char* first, const char* second, uint32_t firstColour,
                       uint32_t secondColour, int32_t priority, float seconds);
