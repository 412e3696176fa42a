// The start countdown's models: "3", "2", "1" and "GO" swing in front of the camera.
#pragma once
#include <cstdint>

constexpr int COUNTDOWN_MODELS = 4; // go3, go2, go1, gogo

// Which model shows and how: turned by Turn revolutions about y, at (0, -32, Z).
struct CountdownPose
{
    int32_t Shown;
    int32_t Model; // 0 go3 .. 3 gogo
    float Turn;
    float Z;
};

// From the countdown's ms left, the race clock after the start and whether race timing runs.
CountdownPose GetCountdownPose(uint32_t countdown, uint32_t raceClockMs, int32_t raceStarted);

// Sets QuitRequested when a model cannot be loaded.
void LoadCountdownModels();
void FreeCountdownModels();

// The countdown over the main view.
void DrawCountdown();
