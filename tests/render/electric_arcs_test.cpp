/*
 * Checks the quads that straight and curved electric arcs leave in SortedPolyList, by their
 * numbers and not by drawn pixels. A test sets the clock, draws through DrawElectricArc or
 * DrawCurvedElectricArc, then reads the entries' count, corners, texture coordinates and colours.
 * Corners 0 and 3 of an entry are its edge towards the arc's start, corners 1 and 2 the edge
 * towards its end. The list grows from draw to draw, so ResetSortedPolys has to come between draws
 * that are counted or indexed on their own.
 */
#include "render/electric_arcs.h"

#include "effects_fixture.h"
#include "platform/random.h"
#include "shell/program_entry.h"

#include <cmath>

namespace
{
constexpr uint32_t TICKS_PER_SECOND = 156250;

class ElectricArcsTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        // Comes first: it keeps the random states before the seed below replaces them, so that
        // TearDown can put them back.
        EffectsTest::SetUp();
        // SetClockMs converts with the same constant, so the two must agree or the drawers would
        // see other times than the tests name.
        TicksPerSecond = TICKS_PER_SECOND;
        SetClockMs(100000);
        // Seeded before the jitter is set up, so that what is drawn from this generator repeats
        // from run to run.
        SeedVisualRandom(1234);
        InitArcJitter();
    }

    static void SetClockMs(uint64_t ms)
    {
        // The product is taken in 64 bits and narrowed after the division: 100000 ms x 156250 is
        // past 32 bits, while the result, 15625000 ticks, fits. A multiple of 4 ms is a whole
        // number of ticks; other times are cut down to one.
        CurrentTicks = static_cast<uint32_t>(ms * TICKS_PER_SECOND / 1000);
    }

    // A straight arc across the view at depth 1000.
    static void DrawAcross(float length)
    {
        Vector a{-length / 2, 0.0f, 1000.0f};
        Vector b{length / 2, 0.0f, 1000.0f};
        DrawElectricArc(&a, &b);
    }
};

// Measured on the screen, in pixels; the depths of the two corners play no part.
float Distance(const TLVertex& a, const TLVertex& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

TEST_F(ElectricArcsTest, SegmentCountFollowsTheLengthUpToSixtyFour)
{
    struct Case
    {
        float length;
        int segments;
    };
    // One segment per 8 units, rounded to nearest with halves going to the even number, and at
    // most 64. So 4 / 8 = 0.5 gives 0, 12 / 8 = 1.5 gives 2, 20 / 8 = 2.5 gives 2 again and 100 /
    // 8 = 12.5 gives 12.
    const Case cases[] = {{3.9f, 0},    {4.0f, 0},    {4.1f, 1},    {12.0f, 2},   {20.0f, 2},
                          {100.0f, 12}, {104.0f, 13}, {512.0f, 64}, {2000.0f, 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        ResetSortedPolys();
        DrawAcross(c.length);
        EXPECT_EQ(SortedPolyList.count, c.segments);
        // Ends that meet make no curve, however far its offsets reach.
        Vector a{0.0f, 0.0f, 1000.0f};
        Vector reach{c.length, -c.length, 0.0f};
        ResetSortedPolys();
        DrawCurvedElectricArc(&a, &a, &reach, &reach, 0);
        EXPECT_EQ(SortedPolyList.count, 0) << "ends that meet";
        Vector up{0.0f, -c.length, 0.0f};
        Vector none{0.0f, 0.0f, 0.0f};
        Vector end{c.length, 0.0f, 1000.0f};
        ResetSortedPolys();
        // The bulge lengthens the path but must not add segments: the count follows the straight
        // distance between the ends.
        DrawCurvedElectricArc(&a, &end, &up, &none, 1);
        EXPECT_EQ(SortedPolyList.count, c.segments) << "curved";
    }
}

TEST_F(ElectricArcsTest, LongArcSegmentsAreEvenlySpaced)
{
    DrawAcross(2000.0f);
    ASSERT_EQ(SortedPolyList.count, 64);
    // 31.25 units a segment at depth 1000 is 16 pixels, give or take the sway and jitter.
    for (int i = 0; i < 64; ++i)
    {
        const SortedPoly& e = SortedPolyList.entries[i];
        // The mean of an edge's two corners lies on the path, which takes the strip's width out of
        // the comparison.
        float centre0 = (e.vertices[0].x + e.vertices[3].x) / 2;
        float centre1 = (e.vertices[1].x + e.vertices[2].x) / 2;
        EXPECT_NEAR(centre1 - centre0, 16.0f, 6.0f) << i;
    }
}

TEST_F(ElectricArcsTest, StraightArcQueuesAdditiveWhiteQuadsTaperedAtTheEnds)
{
    DrawAcross(400.0f);
    ASSERT_EQ(SortedPolyList.count, 50);
    for (int i = 0; i < 50; ++i)
    {
        const SortedPoly& e = SortedPolyList.entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.texturePage, 315);
        EXPECT_EQ(e.fog, 0);
        EXPECT_EQ(e.semiMode, SEMI_ADD);
        EXPECT_EQ(e.depthBias, -128.0f);
        EXPECT_EQ(e.vertexCount, 4);
        EXPECT_EQ(e.flags, DRAW_FLAG_NO_EXTENTS);
        const float u[4] = {216, 223, 223, 216};
        const float v[4] = {33, 33, 47, 47};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(e.vertices[k].u, u[k] / 256);
            EXPECT_FLOAT_EQ(e.vertices[k].v, v[k] / 256);
            // The alpha byte is zero, so the brightness is carried by the colour alone.
            EXPECT_EQ(e.vertices[k].diffuse, 0x00FFFFFFu);
        }
        // Neighbouring quads share their edge.
        if (i > 0)
        {
            const SortedPoly& prev = SortedPolyList.entries[i - 1];
            EXPECT_EQ(prev.vertices[1].x, e.vertices[0].x);
            EXPECT_EQ(prev.vertices[2].y, e.vertices[3].y);
        }
    }
    const SortedPoly& first = SortedPolyList.entries[0];
    const SortedPoly& last = SortedPolyList.entries[49];
    // Both corners of the outermost edges coincide, which brings the strip to a point.
    EXPECT_EQ(Distance(first.vertices[0], first.vertices[3]), 0.0f);
    EXPECT_EQ(Distance(last.vertices[1], last.vertices[2]), 0.0f);
    // Inside, the strip is 4 world units either side of the path: 2 x 4 x 512 / 1000 pixels
    // across, give or take the depth the sway adds.
    for (int i = 1; i < 50; ++i)
    {
        const SortedPoly& e = SortedPolyList.entries[i];
        float depth = 1.0f / e.vertices[0].rhw;
        EXPECT_NEAR(Distance(e.vertices[0], e.vertices[3]), 2 * 4 * 512 / depth, 1e-3f) << i;
    }
}

TEST_F(ElectricArcsTest, WidthScalesWithTheView)
{
    // The fixture kept the globals before its own display was opened, so reopening at twice the
    // size is still undone by TearDown.
    OpenTestDisplay(1280, 960);
    DrawAcross(400.0f);
    ASSERT_EQ(SortedPolyList.count, 50);
    const SortedPoly& e = SortedPolyList.entries[10];
    float depth = 1.0f / e.vertices[0].rhw;
    EXPECT_NEAR(Distance(e.vertices[0], e.vertices[3]), 2 * 2 * 4 * 512 / depth, 2e-3f);
}

TEST_F(ElectricArcsTest, FullListTakesTheSegmentsFromTheStartEnd)
{
    DrawAcross(2000.0f);
    SortedPoly whole[3] = {SortedPolyList.entries[0], SortedPolyList.entries[1],
                           SortedPolyList.entries[2]};
    // Leaves three free slots without queuing anything; the entries below are never looked at. The
    // clock stands still between the two arcs, so the corners can be compared exactly.
    SortedPolyList.count = SORTED_POLY_COUNT - 3;
    DrawAcross(2000.0f);
    EXPECT_EQ(SortedPolyList.count, SORTED_POLY_COUNT);
    for (int i = 0; i < 3; ++i)
    {
        const SortedPoly& e = SortedPolyList.entries[SORTED_POLY_COUNT - 3 + i];
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(e.vertices[k].x, whole[i].vertices[k].x);
            EXPECT_EQ(e.vertices[k].y, whole[i].vertices[k].y);
        }
    }
}

TEST_F(ElectricArcsTest, ArcsOfTheSameTwentyMillisecondsJitterAlike)
{
    // 100020 is a multiple of 20 and so opens a window; 100039 below is its last millisecond.
    SetClockMs(100020);
    DrawAcross(300.0f);
    int start = ArcJitterStart;
    SetClockMs(100039);
    DrawAcross(300.0f);
    EXPECT_EQ(ArcJitterStart, start);
    int n = SortedPolyList.count / 2;
    // 300 / 8 = 37.5 rounds to the even 38 for each of the two arcs.
    ASSERT_EQ(n, 38);
    // The sway moves with the clock, so compare the arcs drawn at one time.
    ResetSortedPolys();
    DrawAcross(300.0f);
    DrawAcross(300.0f);
    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(SortedPolyList.entries[i].vertices[k].y,
                      SortedPolyList.entries[n + i].vertices[k].y);
        }
    }
    // The next window picks again from the generator.
    int picks = 0;
    for (int w = 1; w <= 20; ++w)
    {
        SetClockMs(100020 + 20 * w);
        DrawAcross(300.0f);
        // A new pick may happen to equal the last one, so only more than half of the 20 windows
        // have to show a change.
        picks += ArcJitterStart != start;
        start = ArcJitterStart;
    }
    EXPECT_GT(picks, 10);
}

TEST_F(ElectricArcsTest, WavelengthIsChosenEveryHalfSecondInItsRange)
{
    for (int w = 0; w < 40; ++w)
    {
        SetClockMs(200000 + 500 * static_cast<uint64_t>(w));
        DrawAcross(100.0f);
        EXPECT_GE(ArcWavelength, 9.0f);
        EXPECT_LE(ArcWavelength, 15.0f);
        // 500 ms is exactly 78125 ticks, so the time survives the conversion to ticks and back
        // without loss.
        EXPECT_EQ(ArcClock, 200000 + 500 * static_cast<uint64_t>(w));
    }
}

TEST_F(ElectricArcsTest, CurvedArcFadesFromBlackAtBothEnds)
{
    Vector a{-200.0f, 0.0f, 1000.0f};
    Vector b{200.0f, 0.0f, 1000.0f};
    Vector arch{0.0f, -50.0f, 0.0f};
    for (int style : {0, 1})
    {
        SCOPED_TRACE(style);
        // The grey is read afresh from each arc and not compared between draws, so it may vary;
        // repeating covers more than one value.
        for (int draw = 0; draw < 16; ++draw)
        {
            ResetSortedPolys();
            DrawCurvedElectricArc(&a, &b, &arch, &arch, style);
            int n = SortedPolyList.count;
            ASSERT_EQ(n, 50);
            uint32_t grey = SortedPolyList.entries[1].vertices[0].diffuse;
            EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
            EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
            EXPECT_EQ(grey >> 24, 0u);
            // The low five bits are all set, which allows only 31, 63, 95 and so on up to 255, and
            // rules out black.
            EXPECT_EQ(grey & 31, 31u);
            const SortedPoly& first = SortedPolyList.entries[0];
            const SortedPoly& last = SortedPolyList.entries[n - 1];
            EXPECT_EQ(first.vertices[0].diffuse, 0u);
            EXPECT_EQ(first.vertices[3].diffuse, 0u);
            EXPECT_EQ(first.vertices[1].diffuse, grey);
            EXPECT_EQ(last.vertices[1].diffuse, 0u);
            EXPECT_EQ(last.vertices[2].diffuse, 0u);
            EXPECT_EQ(last.vertices[0].diffuse, grey);
            // The two styles use neighbouring strips of the page, and each spans 6 texels here
            // where the straight arc spans 7.
            float u0 = style == 0 ? 216.0f : 209.0f;
            EXPECT_FLOAT_EQ(first.vertices[0].u, u0 / 256);
            EXPECT_FLOAT_EQ(first.vertices[1].u, (u0 + 6) / 256);
            // The ends are not tapered to a point.
            EXPECT_GT(Distance(first.vertices[0], first.vertices[3]), 0.1f);
            EXPECT_GT(Distance(last.vertices[1], last.vertices[2]), 0.1f);
        }
    }
}

TEST_F(ElectricArcsTest, CurvedArcFollowsItsControlPoints)
{
    // An arch: the middle of the curve lies three quarters of the offset above the ends.
    Vector a{-200.0f, 0.0f, 1000.0f};
    Vector b{200.0f, 0.0f, 1000.0f};
    Vector arch{0.0f, -400.0f, 0.0f};
    DrawCurvedElectricArc(&a, &b, &arch, &arch, 1);
    int n = SortedPolyList.count;
    ASSERT_GE(n, 2);
    // With 50 segments this is entry 25, whose starting edge is 25 / 50 of the way along the
    // curve.
    const SortedPoly& middle = SortedPolyList.entries[n / 2];
    float y = (middle.vertices[0].y + middle.vertices[3].y) / 2;
    // The offsets are added to the ends to give the inner control points, which weigh 3/8 each at
    // the middle: 3/4 of 400 is 300 units, or 153.6 pixels at depth 1000, so y is 86.4. Negative y
    // is up.
    float expected = 240.0f - 300.0f * 512 / 1000;
    // Jitter (up to 10 units) and sway (up to 4) move it a little.
    EXPECT_NEAR(y, expected, 14.0f * 512 / 1000 * 1.5f);
}

TEST_F(ElectricArcsTest, OneSegmentCurvedArcRunsFromBlackToGrey)
{
    Vector a{0.0f, 0.0f, 1000.0f};
    // 10 / 8 = 1.25 rounds to a single segment, which is first and last at once: the black start
    // holds and the far edge keeps the grey.
    Vector b{10.0f, 0.0f, 1000.0f};
    Vector none{0.0f, 0.0f, 0.0f};
    DrawCurvedElectricArc(&a, &b, &none, &none, 0);
    ASSERT_EQ(SortedPolyList.count, 1);
    const SortedPoly& e = SortedPolyList.entries[0];
    EXPECT_EQ(e.vertices[0].diffuse, 0u);
    EXPECT_EQ(e.vertices[3].diffuse, 0u);
    EXPECT_NE(e.vertices[1].diffuse, 0u);
    EXPECT_EQ(e.vertices[1].diffuse, e.vertices[2].diffuse);
}

TEST_F(ElectricArcsTest, ArcsBehindTheEyeOrWithoutLengthQueueNothing)
{
    struct Case
    {
        const char* name;
        Vector a, b;
    };
    const Case cases[] = {
        {"behind", {-200, 0, -500}, {200, 0, -500}},
        {"no length", {5, 5, 500}, {5, 5, 500}},
        {"not a number", {0, 0, 500}, {std::nanf(""), 0, 500}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetSortedPolys();
        DrawElectricArc(&c.a, &c.b);
        EXPECT_EQ(SortedPolyList.count, 0);
    }
    // An arc through the eye keeps only the segments in front of it.
    ResetSortedPolys();
    // The arc runs along the line of sight: 800 units are capped at 64 segments of 12.5 units,
    // about half of them behind the eye.
    Vector a{0, 0, -400};
    Vector b{0, 0, 400};
    DrawElectricArc(&a, &b);
    EXPECT_GT(SortedPolyList.count, 0);
    EXPECT_LE(SortedPolyList.count, 50);
    for (int i = 0; i < SortedPolyList.count; ++i)
    {
        for (int k = 0; k < 4; ++k)
        {
            // rhw is one over the depth, so a corner less than 1 unit in front of the eye would
            // exceed this, and one level with it would have no finite x.
            EXPECT_LE(SortedPolyList.entries[i].vertices[k].rhw, 1.0f);
            EXPECT_TRUE(std::isfinite(SortedPolyList.entries[i].vertices[k].x));
        }
    }
}

TEST_F(ElectricArcsTest, JitterTableHoldsOffsetsOfUpToTwoUnits)
{
    // Reads the table as InitArcJitter left it in SetUp; the limit holds for each axis by itself,
    // not for the offset's length.
    for (const Vector& j : ArcJitterTable)
    {
        for (float c : {j.x, j.y, j.z})
        {
            EXPECT_GE(c, -2.0f);
            EXPECT_LE(c, 2.0f);
        }
    }
}
