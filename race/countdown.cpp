/*
 * Works out from the countdown and the race clock which of four models shows, turns and places it,
 * and draws it over the main view. GetCountdownPose depends on its arguments alone; DrawCountdown
 * feeds it the current clocks. CountdownModelsLoaded must be set for anything to be drawn or
 * freed.
 */
#include "race/countdown.h"

#include "maths/rotation.h"
#include "race/cameras.h"
#include "race/overlay_view.h"
#include "race/race_clock.h"
#include "race/race_hud.h"
#include "render/model_drawing.h"
#include "scene/models.h"
#include "shell/program_entry.h"

namespace
{
Model CountdownModels[COUNTDOWN_MODELS];
int32_t CountdownModelsLoaded = 0;
const char* const CountdownFiles[COUNTDOWN_MODELS] = {
    "models\\go3.m", "models\\go2.m", "models\\go1.m", "models\\gogo.m"};
} // namespace

CountdownPose GetCountdownPose(uint32_t countdown, uint32_t raceClockMs, int32_t raceStarted)
{
    CountdownPose pose{};
    if ((countdown == 0 && raceClockMs > 1000) || !raceStarted || countdown >= 3000)
    {
        return pose;
    }
    // Milliseconds until GO disappears, running on across the start: 2999 left gives 3999, the
    // start itself 1000.
    int32_t t = countdown != 0 ? static_cast<int32_t>(countdown) + 1000
                               : 1000 - static_cast<int32_t>(raceClockMs);
    pose.Shown = 1;
    // 3999 gives model 0, 1500 model 2 and 400 model 3.
    pose.Model = 3 - t / 1000;
    int32_t p = t > 3500 || t < 500 ? 500 : t % 1000;
    // Each change happens close to edge-on: at t 2050 the old model has turned -0.125, on its way
    // to -0.25, and at 1950 the next one comes back from the other side at 0.125.
    pose.Turn = p < 100 ? static_cast<float>(p - 100) / 400.0f
                : p > 900 ? static_cast<float>(p - 900) / 400.0f
                          : 0.0f;
    pose.Z = 256.0f;
    if (t > 3800)
    {
        pose.Z = 256.0f - static_cast<float>(t - 3800);
    }
    else if (t < 200)
    {
        pose.Z = 256.0f - static_cast<float>(200 - t);
    }
    return pose;
}

void LoadCountdownModels()
{
    FreeCountdownModels();
    int loaded = 0;
    for (int i = 0; i < COUNTDOWN_MODELS; ++i)
    {
        loaded += LoadModel(CountdownFiles[i], &CountdownModels[i], 0, 1, 0, 100) >= 1;
    }
    // Set even after a failed load, so FreeCountdownModels still releases those that did load.
    CountdownModelsLoaded = 1;
    if (loaded < COUNTDOWN_MODELS)
    {
        QuitRequested = 1;
    }
}

void FreeCountdownModels()
{
    if (CountdownModelsLoaded)
    {
        FreeModel(CountdownModels, COUNTDOWN_MODELS);
        CountdownModelsLoaded = 0;
    }
}

void DrawCountdown()
{
    CountdownPose pose = GetCountdownPose(CountdownTime, HudRaceClockMs, RaceStarted);
    if (!pose.Shown || !CountdownModelsLoaded || pose.Model < 0 || pose.Model >= COUNTDOWN_MODELS)
    {
        return;
    }
    BeginOverlayView();
    Matrix rotation;
    BuildRotationY(&rotation, pose.Turn);
    Vector at = {0, -32, pose.Z};
    SetEnvMap(&at, &rotation, 0x404040, 0, 0, 1);
    DrawModel(&CountdownModels[pose.Model], &rotation, &at, MODEL_DRAW_ENV);
    EndOverlayView();
}
