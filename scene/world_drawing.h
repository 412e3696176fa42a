// World mesh drawing. Not yet built: only the statistic that the render-state reset clears.
#pragma once
#include <cstdint>

// Triangles the world drawer submitted since the last reset, a quad counting two (developer
// statistic, kept only outside the consumer build).
extern int32_t WorldTriangleCount;
