// Skid marks left on the track: a ring of quads, the oldest fading as the ring fills.
#pragma once
#include <cstdint>

#include "cars/car.h"

constexpr int SKID_MARK_COUNT = 1000;
constexpr int SKID_MARK_FADE_START = 900;

struct SkidMark
{
    Vector StartA;
    Vector StartB;
    Vector EndA;
    Vector EndB;
    Vector Centre;
    uint32_t StartColourA;
    uint32_t StartColourB;
    uint32_t EndColourA;
    uint32_t EndColourB;
    uint32_t Spare;
    uint64_t VisiMask;
};

struct SkidMarkRingRecord
{
    SkidMark Marks[SKID_MARK_COUNT];
    int32_t Next;
    int32_t InUse;
};

extern SkidMarkRingRecord SkidMarkRing;

void ResetSkidMarks();
// A new mark from the start edge to the current contact.
SkidMark* AddSkidMark(const SkidStart* start, const SkidStart* current, uint32_t colour);
void ExtendSkidMark(SkidMark* mark, const SkidStart* current, uint32_t colour);
void FadeOldSkidMarks();

// Newest first, for the current view (render/skid_mark_drawing.cpp).
void DrawSkidMarks();
