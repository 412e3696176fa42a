// The trigger grid never leaves out a box a point is in, whatever the box's shape, and keeps the
// boxes it cannot bound in the list every point is tested against.
#include "level/trigger_grid.h"

#include "level/triggers.h"
#include "shell/log.h"
#include "support/saved_globals.h"
#include "tools/databuild/trigger_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Checks the trigger grid against a table of awkward boxes, each with the answer expected of the
// grid. The fixture encodes the boxes as a trigger file and loads it, so index i means the same
// box in Shapes and in TriggerTable. The tests then compare what the grid offers at a point with
// what the exact box test accepts there, and with the bounded flags.
struct Shape
{
    const char* what;
    TriggerFileBox box;
    bool bounded; // false: it belongs on the list tested everywhere
};

// The three axes have unit length and stand at right angles whatever the angles, so a box built
// from them is rotated but not stretched. With both angles 0 they are X, Y and Z.
Vector Turned(float yaw, float pitch, int axis)
{
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const Vector across = {cy, 0.0f, -sy};
    const Vector up = {sy * sp, cp, cy * sp};
    const Vector along = {sy * cp, -sp, cy * cp};
    return axis == 0 ? across : axis == 1 ? up : along;
}

TriggerFileBox TurnedBox(Vector centre, float yaw, float pitch, Vector half)
{
    return {TRIGGER_CAMERA_NODE, 0, centre,
            {Turned(yaw, pitch, 0), Turned(yaw, pitch, 1), Turned(yaw, pitch, 2)}, half};
}

const Vector X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};

// A half size is measured in units of its row: a row of length 2 with half size 500 reaches 250
// along x, and one of length 0.5 with 50 reaches 100 in height. The level-wide box is finite, yet
// it is expected on the list tested everywhere.
const Shape Shapes[] = {
    {"a small box", {TRIGGER_CAMERA_NODE, 0, {100, -50, 200}, {X, Y, Z}, {120, 80, 60}}, true},
    {"a tiny box in the small one", {TRIGGER_CAMERA_NODE, 0, {150, -50, 220}, {X, Y, Z}, {1, 1, 1}}, true},
    {"a turned box", TurnedBox({3000, -200, -2500}, 0.52f, 0.0f, {400, 150, 900}), true},
    {"a tilted box", TurnedBox({-12000, -900, -12000}, 2.3f, 0.4f, {300, 300, 300}), true},
    {"a long thin box", TurnedBox({6000, 0, 6000}, 0.785f, 0.1f, {10, 10, 3000}), true},
    {"rows longer and shorter than 1",
     {TRIGGER_CAMERA_NODE, 0, {-7000, 0, -7000}, {{2, 0, 0}, {0, 0.5f, 0}, {0, 0, 4}}, {500, 50, 900}},
     true},
    {"skewed rows", {TRIGGER_CAMERA_NODE, 0, {9000, 100, -3000}, {{1, 0, 0}, Y, {0.8f, 0, 0.6f}}, {200, 90, 200}},
     true},
    {"far from the origin", {TRIGGER_CAMERA_NODE, 0, {61000, -3000, 59000}, {X, Y, Z}, {300, 300, 300}}, true},
    {"a box over the whole level", {TRIGGER_REPOSITION, 0, {0, 8000, 0}, {X, Y, Z}, {40000, 1000, 40000}},
     false},
    {"two equal rows: endless in height", {TRIGGER_CAMERA_NODE, 0, {0, 0, 0}, {X, X, Z}, {100, 100, 100}},
     false},
    {"no rows at all", {TRIGGER_CAMERA_NODE, 0, {0, 0, 0}, {{0, 0, 0}, Y, Z}, {100, 100, 100}}, false},
};
constexpr int SHAPES = sizeof Shapes / sizeof Shapes[0];

class TriggerGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.Keep(LogFileName);
        saved.Then([] { FreeTriggers(); });
        LogFileName = nullptr;
        std::vector<TriggerFileBox> boxes;
        for (const Shape& s : Shapes)
        {
            boxes.push_back(s.box);
        }
        std::vector<uint8_t> bytes = EncodeTriggerFile(boxes);
        ASSERT_EQ(LoadTriggersFromMemory(bytes.data(), bytes.size(), "test.tri"), 1);
        ASSERT_EQ(TriggerTable.Count, SHAPES);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Grid
        // without a null check.
        ASSERT_NE(TriggerTable.Grid, nullptr);
    }

    static std::vector<int32_t> Candidates(const Vector& p)
    {
        TriggerCandidates c;
        FindTriggerCandidates(TriggerTable.Grid, p, &c);
        std::vector<int32_t> all(c.Cell, c.Cell + c.CellCount);
        all.insert(all.end(), c.Always, c.Always + c.AlwaysCount);
        return all;
    }

    static std::vector<int32_t> Always()
    {
        TriggerCandidates c;
        // A point that is not a number lies in no cell, which leaves the always-tested list alone
        // in the answer.
        FindTriggerCandidates(TriggerTable.Grid, {NAN, 0, 0}, &c);
        EXPECT_EQ(c.CellCount, 0);
        return std::vector<int32_t>(c.Always, c.Always + c.AlwaysCount);
    }

    SavedGlobals saved;
};

// A point of the box: s_i along the box's own rows, solved from its planes.
Vector BoxPoint(const Trigger& t, const float s[3])
{
    const Plane* p = t.Planes;
    const Vector r[3] = {{p[0].a, p[0].b, p[0].c}, {p[1].a, p[1].b, p[1].c}, {p[2].a, p[2].b, p[2].c}};
    // Each plane gives row * p + d = s, so the three form a linear system, solved with cross
    // products. For the first shape and s = {120, 80, 60}, d is {-100, 50, -200} and the right
    // side {220, 30, 260}, which is the corner itself.
    const float rhs[3] = {s[0] - p[0].d, s[1] - p[1].d, s[2] - p[2].d};
    const Vector c0 = CrossProduct(r[1], r[2]), c1 = CrossProduct(r[2], r[0]), c2 = CrossProduct(r[0], r[1]);
    // This is zero when the rows are dependent, so the caller must pass a box with three
    // independent rows.
    const float det = DotProduct(r[0], c0);
    return ScaleVector(AddVectors(AddVectors(ScaleVector(c0, rhs[0]), ScaleVector(c1, rhs[1])),
                                  ScaleVector(c2, rhs[2])),
                       1.0f / det);
}
} // namespace

TEST_F(TriggerGridTest, EveryPointInsideABoxFindsThatBox)
{
    uint32_t seed = 12345;
    auto unit = [&seed]
    {
        // Unsigned arithmetic wraps, so the fixed seed gives the same points on each run. Bits 8
        // to 23 are used: 0 becomes -1 and 65535 becomes 1.
        seed = seed * 214013u + 2531011u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 32767.5f - 1.0f;
    };
    for (int i = 0; i < SHAPES; ++i)
    {
        const Trigger& t = TriggerTable.Triggers[i];
        if (!Shapes[i].bounded)
        {
            continue;
        }
        int inside = 0;
        auto check = [&](Vector p)
        {
            // The exact box test decides. A candidate list may hold boxes the point is not in, but
            // must not lack one it is in.
            if (!IsInsideTrigger(t, p))
            {
                return;
            }
            ++inside;
            std::vector<int32_t> near = Candidates(p);
            EXPECT_TRUE(std::find(near.begin(), near.end(), i) != near.end())
                << Shapes[i].what << " at " << p.x << " " << p.y << " " << p.z;
        };
        // Each corner and the floats round it: rounding lets the box test take points a little
        // outside the true box, and the tilted box holds the grid's lowest corner, where such a
        // point would fall off the grid.
        for (int corner = 0; corner < 8; ++corner)
        {
            float s[3];
            for (int a = 0; a < 3; ++a)
            {
                // Bit a of corner picks the sign on row a, so corner 5 is +, -, +.
                s[a] = ((corner >> a) & 1 ? 1.0f : -1.0f) * t.HalfSize[a];
            }
            const Vector v = BoxPoint(t, s);
            auto step = [](float f, int k)
            {
                for (; k < 0; ++k)
                {
                    f = std::nextafter(f, -INFINITY);
                }
                for (; k > 0; --k)
                {
                    f = std::nextafter(f, INFINITY);
                }
                return f;
            };
            // 13 steps on each axis make 2197 points per corner and 17576 per box.
            for (int dx = -6; dx <= 6; ++dx)
            {
                for (int dy = -6; dy <= 6; ++dy)
                {
                    for (int dz = -6; dz <= 6; ++dz)
                    {
                        check({step(v.x, dx), step(v.y, dy), step(v.z, dz)});
                    }
                }
            }
        }
        // And points all through it.
        for (int n = 0; n < 3000; ++n)
        {
            // The factor 1.05 puts some points just past the faces. About 86 percent (1 / 1.05
            // cubed) should fall inside, some 2590 of 3000.
            const float s[3] = {1.05f * unit() * t.HalfSize[0], 1.05f * unit() * t.HalfSize[1],
                                1.05f * unit() * t.HalfSize[2]};
            check(BoxPoint(t, s));
        }
        EXPECT_GT(inside, 2500) << Shapes[i].what;
    }
}

TEST_F(TriggerGridTest, BoxesItCannotBoundAreTestedEverywhereAndOthersOnlyNearby)
{
    std::vector<int32_t> expected;
    for (int i = 0; i < SHAPES; ++i)
    {
        if (!Shapes[i].bounded)
        {
            expected.push_back(i);
        }
    }
    // Comparing whole vectors fixes the order too: the always-tested list must be in table order,
    // here 8, 9, 10.
    EXPECT_EQ(Always(), expected);
    // Between the boxes, and far off the level, a point is tested against those alone.
    for (Vector p : {Vector{30000, 0, -30000}, Vector{-1e30f, 0, 0}, Vector{0, 0, INFINITY}})
    {
        EXPECT_EQ(Candidates(p), expected) << p.x << " " << p.z;
    }
    // A cell's boxes come in table order: the pass fires them in it.
    int listed = 0;
    for (float x = -10000; x <= 10000; x += 250)
    {
        for (float z = -10000; z <= 10000; z += 250)
        {
            TriggerCandidates c;
            FindTriggerCandidates(TriggerTable.Grid, {x, 0, z}, &c);
            EXPECT_TRUE(std::is_sorted(c.Cell, c.Cell + c.CellCount)) << x << " " << z;
            // Lists of one box or none are sorted whatever the grid does, so the check means
            // something only if some cell held two or more.
            listed += c.CellCount > 1;
        }
    }
    EXPECT_GT(listed, 0);
}

TEST_F(TriggerGridTest, AGridIsOnlyUsedForTheTableItWasBuiltFor)
{
    EXPECT_EQ(TriggerGridMatches(TriggerTable.Grid, TriggerTable.Triggers, TriggerTable.Count), 1);
    // The grid hands out indices into one particular array, so another count or another start
    // address must make it unusable.
    EXPECT_EQ(TriggerGridMatches(TriggerTable.Grid, TriggerTable.Triggers, TriggerTable.Count - 1), 0);
    EXPECT_EQ(TriggerGridMatches(TriggerTable.Grid, TriggerTable.Triggers + 1, TriggerTable.Count), 0);
    EXPECT_EQ(TriggerGridMatches(nullptr, TriggerTable.Triggers, TriggerTable.Count), 0);
    EXPECT_EQ(BuildTriggerGrid(nullptr, 0), nullptr);
}
