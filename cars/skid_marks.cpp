/*
 * Stores skid marks as coloured quads in a fixed ring and darkens the oldest as it fills. Next is
 * the slot to write and InUse the number of live marks behind it. Adding a mark sets its start
 * edge, lets ExtendSkidMark set the end edge, then runs one fading pass, so marks age by marks
 * laid, not by time.
 */
#include "cars/skid_marks.h"

SkidMarkRingRecord SkidMarkRing;

namespace
{
// Takes 2 from each of the three low bytes, stopping at 0, and drops the top byte: 0x0A0201
// becomes 0x080000.
uint32_t FadeColour(uint32_t c)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        uint32_t channel = (c >> shift) & 0xFF;
        channel = channel < 3 ? 0 : channel - 2;
        out |= channel << shift;
    }
    return out;
}
} // namespace

void ResetSkidMarks()
{
    SkidMarkRing.Next = 0;
    SkidMarkRing.InUse = 0;
}

SkidMark* AddSkidMark(const SkidStart* start, const SkidStart* current, uint32_t colour)
{
    SkidMarkRingRecord& ring = SkidMarkRing;
    // In a full ring this is the oldest mark, which is overwritten.
    SkidMark* mark = &ring.Marks[ring.Next];
    ring.Next = (ring.Next + 1) % SKID_MARK_COUNT;
    if (ring.InUse < SKID_MARK_COUNT)
    {
        ++ring.InUse;
    }
    const Vector side = CrossProduct(start->Direction, start->Normal);
    mark->StartA = AddVectors(start->Point, ScaleVector(side, start->HalfWidth));
    mark->StartB = SubtractVectors(start->Point, ScaleVector(side, start->HalfWidth));
    mark->StartColourA = mark->StartColourB = colour;
    ExtendSkidMark(mark, current, colour);
    // Not yet built: the visibility boxes of the drawing; every mark is in view.
    mark->VisiMask = ~uint64_t(0);
    FadeOldSkidMarks();
    return mark;
}

void ExtendSkidMark(SkidMark* mark, const SkidStart* current, uint32_t colour)
{
    const Vector side = CrossProduct(current->Direction, current->Normal);
    // The signs are swapped against the start edge so the corners run round the quad; StartA and
    // EndA are then opposite, and their midpoint is the centre.
    mark->EndA = SubtractVectors(current->Point, ScaleVector(side, current->HalfWidth));
    mark->EndB = AddVectors(current->Point, ScaleVector(side, current->HalfWidth));
    mark->Centre = ScaleVector(AddVectors(mark->StartA, mark->EndA), 0.5f);
    mark->EndColourA = mark->EndColourB = colour;
}

void FadeOldSkidMarks()
{
    SkidMarkRingRecord& ring = SkidMarkRing;
    const int excess = ring.InUse - SKID_MARK_FADE_START;
    // The oldest mark; adding the count keeps the remainder from being negative. With Next 5 and
    // InUse 1000, -995 becomes 5.
    int index = ((ring.Next - ring.InUse) % SKID_MARK_COUNT + SKID_MARK_COUNT) % SKID_MARK_COUNT;
    for (int k = 0; k < excess; ++k)
    {
        SkidMark& m = ring.Marks[index];
        m.StartColourA = FadeColour(m.StartColourA);
        m.StartColourB = FadeColour(m.StartColourB);
        m.EndColourA = FadeColour(m.EndColourA);
        m.EndColourB = FadeColour(m.EndColourB);
        index = (index + 1) % SKID_MARK_COUNT;
    }
}
