// The message in the middle of the main view.
#pragma once
#include <cstdint>

struct HudList;

constexpr int CENTRE_MESSAGE_LENGTH = 32; // 31 characters kept

struct CentreMessageRecord
{
    char First[CENTRE_MESSAGE_LENGTH];
    char Second[CENTRE_MESSAGE_LENGTH];
    uint32_t FirstColour; // 0xRRGGBB
    uint32_t SecondColour;
    int32_t Priority;
    float TimeLeft; // s, 0 when none shows
    float TotalTime;
};

extern CentreMessageRecord CentreMessage;

void ClearCentreMessage();
// Two texts in two colours (0xRRGGBB) for the seconds given; a lower priority does not replace a
// higher one that still shows.
void ShowCentreMessage(const char* first, const char* second, uint32_t firstColour,
                       uint32_t secondColour, int32_t priority, float seconds);
// Runs the message's time down by the frame time and adds its texts, faded in and out over half
// a second, on the bottom line.
void UpdateCentreMessage(float frameTime, HudList* list);
