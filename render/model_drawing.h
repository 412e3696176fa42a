// Model drawing. Not yet built: only the part of the draw state that the render-state reset
// clears.
#pragma once
#include <cstdint>

struct ModelDrawStateRecord
{
    // Triangles the model submitters queued since the last reset (developer statistic, kept
    // only outside the consumer build).
    int16_t ModelPolyCount;
};

extern ModelDrawStateRecord ModelDrawState;
