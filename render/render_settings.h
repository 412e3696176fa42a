// Render settings.
#pragma once
#include <cstdint>

// The projection, depth and fog block; only the lens exists yet.
struct RenderSettingsRecord
{
    float Lens; // the current camera's lens in pixels of the 640-wide screen
};

extern RenderSettingsRecord RenderSettings;

// The old-film picture mode (sepia, scratches, 20% fast).
extern int32_t OldFilmMode;
