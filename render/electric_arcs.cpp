/*
 * Turns two world points into a crackling strip of additive quads for the sorted translucent list.
 * Both public draw functions fill an ArcShape and pass it to DrawArc, which picks a segment count,
 * refreshes the clock windows, projects the points, derives their screen offsets and queues the
 * quads. The steps hand data on through the static Points, SegmentA and SegmentB, so they must run
 * in that order, one arc at a time. InitArcJitter has to fill the jitter table beforehand for the
 * points to scatter.
 */
#include "render/electric_arcs.h"

#include "platform/random.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "render/poly_buckets.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/screen_projection.h"
#include "shell/program_entry.h"

#include <cmath>

Vector ArcJitterTable[ARC_JITTER_COUNT];
uint64_t ArcClock;
int32_t ArcJitterStart;
float ArcWavelength = 9.0f;

namespace
{
constexpr int ARC_PAGE = 315;
constexpr float ARC_SEGMENT_LENGTH = 8.0f;
constexpr float ARC_HALF_WIDTH = 4.0f;
constexpr float ARC_DEPTH_BIAS = -128.0f;
constexpr float ARC_V_MINUS = 33.0f / 256.0f;
constexpr float ARC_V_PLUS = 47.0f / 256.0f;
// No real window number reaches this value, so the first arc rolls both windows even at time 0.
constexpr uint64_t NO_WINDOW = ~0ull;

uint64_t JitterWindow = NO_WINDOW;
uint64_t WavelengthWindow = NO_WINDOW;

struct ArcPoint
{
    ProjectedPoint screen;
    bool visible; // in front of the eye, so its projection is true
    float ox, oy; // strip half-width at the point
};

ArcPoint Points[ARC_MAX_SEGMENTS + 1];
float SegmentA[ARC_MAX_SEGMENTS];
float SegmentB[ARC_MAX_SEGMENTS];

struct ArcShape
{
    bool curved;
    float jitterScale;
    float widthFactor; // K: offset size at the inner points
    uint32_t colour;
    float u0, u1;
};

float RandomFraction()
{
    return static_cast<float>(VisualRandom()) / RANDOM_MAX;
}

// Rounds to whole 8-unit segments, halves going to the even number in the default rounding mode:
// length 20 gives 2.5 and so 2, length 4 gives 0.5 and so 0, which draws nothing. The negated test
// also turns a NaN length into 0.
int SegmentCount(float length)
{
    float n = length / ARC_SEGMENT_LENGTH;
    if (!(n > 0.0f))
    {
        return 0;
    }
    // Keeps the n + 1 points inside Points; an arc over 512 units gets longer segments instead of
    // more of them.
    if (n > ARC_MAX_SEGMENTS)
    {
        n = ARC_MAX_SEGMENTS;
    }
    return static_cast<int>(std::nearbyint(n));
}

// The wall-clock windows that all arcs of the same moment share.
void UpdateArcClock()
{
    uint64_t t = TicksPerSecond ? static_cast<uint64_t>(CurrentTicks) * 1000 / TicksPerSecond : 0;
    ArcClock = t;
    // The table offset changes once per 20 ms window, not per call, so a higher frame rate does
    // not make the crackle faster.
    if (t / 20 != JitterWindow)
    {
        JitterWindow = t / 20;
        ArcJitterStart = VisualRandom() % ARC_JITTER_COUNT;
    }
    if (t / 500 != WavelengthWindow)
    {
        WavelengthWindow = t / 500;
        ArcWavelength = 9.0f + 6.0f * RandomFraction();
    }
}

// Cubic Bezier weights, which sum to 1: at s = 0.5 they are 1/8, 3/8, 3/8 and 1/8, so the curve
// bends towards b and c without touching them.
Vector BezierPoint(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float s)
{
    float r = 1.0f - s;
    Vector p = ScaleVector(a, r * r * r);
    p = AddVectors(p, ScaleVector(b, 3.0f * r * r * s));
    p = AddVectors(p, ScaleVector(c, 3.0f * r * s * s));
    return AddVectors(p, ScaleVector(d, s * s * s));
}

// Projects the n + 1 swaying points of the arc.
void BuildArcPoints(const Vector& start, const Vector& end, const Vector& startOffset,
                    const Vector& endOffset, int n, float length, const ArcShape& shape)
{
    // Divides by n, so the caller must have turned away n = 0.
    Vector step = ScaleVector(SubtractVectors(end, start), 1.0f / n);
    // The double cross product leaves the part of the camera's up vector at right angles to the
    // arc, so the sway shows as a sideways wave on screen.
    Vector sway = CrossProduct(CrossProduct(step, CameraOrientation.up), step);
    NormaliseVector(&sway);
    // Double, because a float stops holding every millisecond after about 4.7 hours.
    double t = static_cast<double>(ArcClock);
    double phase = t / 100.0;
    double phaseStep = (length / n) / ArcWavelength;
    // Swings between 2 and 4 units, so the wave never dies out.
    double amplitude = std::sin(t / 300.0) + 3.0;

    Vector c1 = AddVectors(start, startOffset);
    Vector c2 = AddVectors(end, endOffset);
    Vector base = start;
    float s = 0.0f;
    for (int i = 0; i <= n; ++i)
    {
        if (shape.curved)
        {
            base = BezierPoint(start, c1, c2, end, s);
            s += 1.0f / n;
        }
        // An arc can have 65 points but the table has 32 entries, so the index wraps and points 32
        // apart share a jitter.
        const Vector& jitter = ArcJitterTable[(ArcJitterStart + i) % ARC_JITTER_COUNT];
        Vector p = AddVectors(base, ScaleVector(jitter, shape.jitterScale));
        p = AddVectors(p, ScaleVector(sway, static_cast<float>(std::sin(phase) * amplitude)));
        ProjectWorldPoint(&p, &Points[i].screen);
        Points[i].visible = ToViewSpace(&p).z >= 1.0f;
        phase += phaseStep;
        if (!shape.curved)
        {
            base = AddVectors(base, step);
        }
    }
}

// Half-width offsets: a perpendicular of a fixed number of world units at each point's depth.
void BuildArcOffsets(int n, const ArcShape& shape)
{
    const RenderSettingsRecord& r = RenderSettings;
    for (int i = 0; i < n; ++i)
    {
        float dx = Points[i + 1].screen.x - Points[i].screen.x;
        float dy = Points[i + 1].screen.y - Points[i].screen.y;
        float len = std::sqrt(dx * dx + dy * dy);
        float w = len > 0.0f ? ARC_HALF_WIDTH / len * Points[i].screen.rhw * r.Lens : 0.0f;
        // A and B hold the segment's direction turned a quarter circle, (-dy, dx), with B the x
        // part and A the y part.
        SegmentA[i] = dx * w * r.ViewScaleX;
        SegmentB[i] = -dy * w * r.ViewScaleY;
    }
    // An inner point takes the combined perpendicular of its two segments, so neighbouring quads
    // meet along one shared edge. If the two cancel out, the width there is 0.
    for (int i = 1; i < n; ++i)
    {
        float sx = SegmentB[i - 1] + SegmentB[i];
        float sy = SegmentA[i - 1] + SegmentA[i];
        float m = std::sqrt(sx * sx + sy * sy);
        float f = m > 0.0f ? shape.widthFactor / m * Points[i].screen.rhw * r.Lens : 0.0f;
        Points[i].ox = f * r.ViewScaleX * sx;
        Points[i].oy = f * r.ViewScaleY * sy;
    }
    // A straight arc tapers to a point at both ends, while a curved one keeps three quarters of
    // the segment half-width, 3 of 4 units.
    float endScale = shape.curved ? 0.75f : 0.0f;
    Points[0].ox = endScale * SegmentB[0];
    Points[0].oy = endScale * SegmentA[0];
    Points[n].ox = endScale * SegmentB[n - 1];
    Points[n].oy = endScale * SegmentA[n - 1];
}

TLVertex StripVertex(const ArcPoint& p, float side, float u, float v, uint32_t colour)
{
    return TLVertex{p.screen.x + side * p.ox,
                    p.screen.y + side * p.oy,
                    p.screen.z,
                    p.screen.rhw,
                    colour,
                    0xFF000000u,
                    u,
                    v};
}

void QueueArcStrip(int n, const ArcShape& shape)
{
    for (int i = 0; i < n; ++i)
    {
        const ArcPoint& a = Points[i];
        const ArcPoint& b = Points[i + 1];
        // A segment with an end at or behind the eye has no true projection; one of no screen
        // length covers nothing.
        if (!a.visible || !b.visible || (a.screen.x == b.screen.x && a.screen.y == b.screen.y))
        {
            continue;
        }
        SortedPoly* e = AllocSortedPoly(DRAW_FLAG_NO_EXTENTS, 4, ARC_PAGE, 0, SEMI_ADD);
        // With no entry left, the rest of this arc is dropped; the quads already queued stay.
        if (!e)
        {
            return;
        }
        e->depthBias = ARC_DEPTH_BIAS;
        uint32_t startColour = shape.colour;
        uint32_t endColour = shape.colour;
        if (shape.curved)
        {
            // The curved arc fades in from black at its start and out to black at its end.
            if (i == 0)
            {
                startColour = 0;
            }
            // With a single segment only the start is black, otherwise the whole quad would
            // vanish.
            if (i == n - 1 && n > 1)
            {
                endColour = 0;
            }
        }
        float u0 = shape.u0 / 256.0f;
        float u1 = shape.u1 / 256.0f;
        e->vertices[0] = StripVertex(a, -1.0f, u0, ARC_V_MINUS, startColour);
        e->vertices[1] = StripVertex(b, -1.0f, u1, ARC_V_MINUS, endColour);
        e->vertices[2] = StripVertex(b, 1.0f, u1, ARC_V_PLUS, endColour);
        e->vertices[3] = StripVertex(a, 1.0f, u0, ARC_V_PLUS, startColour);
    }
}

void DrawArc(const Vector& start, const Vector& end, const Vector& startOffset,
             const Vector& endOffset, ArcShape shape, bool randomMood)
{
    Vector d = SubtractVectors(end, start);
    float length = VectorLength(&d);
    int n = SegmentCount(length);
    UpdateArcClock();
    // Rolled anew on every call, so these arcs flicker from draw to draw. One call in eight gives
    // a wide, calmer arc (width 10 to 15, jitter 3 to 5), the others a thin, ragged one (width 2
    // to 6, jitter 6 to 10).
    if (randomMood)
    {
        if (VisualRandom() % 8 == 0)
        {
            shape.jitterScale = 3.0f + 2.0f * RandomFraction();
            shape.widthFactor = 10.0f + 5.0f * RandomFraction();
        }
        else
        {
            shape.jitterScale = 6.0f + 4.0f * RandomFraction();
            shape.widthFactor = 2.0f + 4.0f * RandomFraction();
        }
        // Setting the low five bits keeps the grey at 31 or more: 0 becomes 31, 200 becomes 223.
        uint32_t g = static_cast<uint32_t>(VisualRandom() % 256) | 31;
        shape.colour = (g << 16) | (g << 8) | g;
    }
    if (n == 0)
    {
        return;
    }
    BuildArcPoints(start, end, startOffset, endOffset, n, length, shape);
    BuildArcOffsets(n, shape);
    QueueArcStrip(n, shape);
}
} // namespace

void InitArcJitter()
{
    for (Vector& j : ArcJitterTable)
    {
        // Maps a fraction of 0 to -2 and of 1 to 2, so the scatter is centred on the arc.
        j.x = RandomFraction() * 4.0f - 2.0f;
        j.y = RandomFraction() * 4.0f - 2.0f;
        j.z = RandomFraction() * 4.0f - 2.0f;
    }
}

void DrawElectricArc(const Vector* start, const Vector* end)
{
    ArcShape shape{false, 1.0f, ARC_HALF_WIDTH, 0x00FFFFFFu, 216.0f, 223.0f};
    Vector none{0.0f, 0.0f, 0.0f};
    DrawArc(*start, *end, none, none, shape, false);
}

void DrawCurvedElectricArc(const Vector* start, const Vector* end, const Vector* startOffset,
                           const Vector* endOffset, int style)
{
    float u0 = style == 0 ? 216.0f : 209.0f;
    // The zero jitter, width and colour are placeholders that DrawArc's random mood overwrites.
    ArcShape shape{true, 0.0f, 0.0f, 0, u0, u0 + 6.0f};
    DrawArc(*start, *end, *startOffset, *endOffset, shape, true);
}
