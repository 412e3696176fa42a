// Electric arcs: crackling strips of additive quads between two points, straight or curved,
// queued into the depth-sorted translucent list.
#pragma once
#include "maths/vector.h"

#include <cstdint>

constexpr int ARC_JITTER_COUNT = 32;
constexpr int ARC_MAX_SEGMENTS = 64;

extern Vector ArcJitterTable[ARC_JITTER_COUNT];
// Milliseconds of the frame clock when the last arc was drawn.
extern uint64_t ArcClock;
extern int32_t ArcJitterStart;
extern float ArcWavelength;

// Fills the jitter table; once per level load.
void InitArcJitter();
void DrawElectricArc(const Vector* start, const Vector* end);
// A cubic curve from start through start + startOffset and end + endOffset to end. Style 0
// takes the texture column at 216, any other style the one at 209.
void DrawCurvedElectricArc(const Vector* start, const Vector* end, const Vector* startOffset,
                           const Vector* endOffset, int style);
