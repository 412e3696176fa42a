// A top-down picture of every race level's racing line and zones over its road, as the loaders
// read them, kept in the build folder's screenshots/ for a person to look at: the grey road,
// dark islands and walls, the zone boxes in blue, each node's line across the road in white,
// the racing line in red, the overtaking line in yellow and the start node in green.
#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "level/level_list.h"
#include "platform/files.h"
#include "shell/log.h"
#include "support/builder_data.h"
#include "support/png_writer.h"
#include "support/saved_globals.h"
#include "tools/databuild/level_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int SIZE = 1024;
constexpr uint32_t BACKGROUND = 0xFF202020;
// Doubles as a marker: the island test and the racing point check read the canvas back and compare
// it with this exact value, so no other colour here may equal it.
constexpr uint32_t ROAD = 0xFF7A7A7A;
constexpr uint32_t VERGE = 0xFF4E5A4E;
constexpr uint32_t BLOCK = 0xFF3A2A20;
constexpr uint32_t ZONE = 0xFF3060FF;
constexpr uint32_t NODE = 0xFFE0E0E0;
constexpr uint32_t RACING = 0xFFFF2020;
constexpr uint32_t ALTERNATIVE = 0xFFFFE000;
constexpr uint32_t START = 0xFF20FF40;

// A square picture held row by row from the top, with every drawing method taking world positions
// and sharing one mapping. A single scale serves both axes, so the track keeps its proportions.
struct Canvas
{
    std::vector<uint32_t> pixels = std::vector<uint32_t>(SIZE * SIZE, BACKGROUND);
    // Must be set before the first drawing or reading call, since pixels already painted do not
    // move with a later change.
    float minX = 0, minZ = 0, scale = 1;

    // World x to the right, world z upwards in the picture.
    float Px(float x) const
    {
        return (x - minX) * scale + 8;
    }
    float Py(float z) const
    {
        // Rows count downwards, so z is subtracted: minZ lands on row 1016, and a track filling
        // the full 1008 pixels ends on row 8.
        return SIZE - 8 - (z - minZ) * scale;
    }

    void Put(int x, int y, uint32_t c)
    {
        // Lines, their thickness and polygons may run over the border; clipping each pixel here
        // lets the callers skip bounds checks.
        if (x >= 0 && y >= 0 && x < SIZE && y < SIZE)
        {
            pixels[static_cast<size_t>(y) * SIZE + x] = c;
        }
    }

    // Gives the colour painted last at a world position, so the answer depends on how far the
    // drawing has got. A position off the canvas reads as background and therefore never counts as
    // road.
    uint32_t At(float wx, float wz) const
    {
        int x = static_cast<int>(Px(wx)), y = static_cast<int>(Py(wz));
        return x >= 0 && y >= 0 && x < SIZE && y < SIZE ? pixels[static_cast<size_t>(y) * SIZE + x]
                                                        : BACKGROUND;
    }

    void Line(Vector a, Vector b, uint32_t c, int thick)
    {
        float x0 = Px(a.x), y0 = Py(a.z), x1 = Px(b.x), y1 = Py(b.z);
        // The longer axis sets the number of steps, so neighbouring samples are less than a pixel
        // apart and leave no gap. The extra one also keeps the division below from being by zero
        // when both ends meet.
        int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i)
        {
            float t = static_cast<float>(i) / steps;
            int x = static_cast<int>(x0 + (x1 - x0) * t), y = static_cast<int>(y0 + (y1 - y0) * t);
            for (int dy = 0; dy < thick; ++dy)
            {
                for (int dx = 0; dx < thick; ++dx)
                {
                    // Centres the brush for odd widths: 3 covers offsets -1 to 1. Even widths lean
                    // up and left: 4 covers -2 to 1.
                    Put(x + dx - thick / 2, y + dy - thick / 2, c);
                }
            }
        }
    }

    // A convex polygon, filled.
    void Fill(const Vector* corners, int n, uint32_t c)
    {
        // Room for four corners, so n must not exceed 4.
        float x[4], y[4];
        float lx = 1e30f, hx = -1e30f, ly = 1e30f, hy = -1e30f;
        for (int i = 0; i < n; ++i)
        {
            x[i] = Px(corners[i].x);
            y[i] = Py(corners[i].z);
            lx = std::min(lx, x[i]);
            hx = std::max(hx, x[i]);
            ly = std::min(ly, y[i]);
            hy = std::max(hy, y[i]);
        }
        for (int py = static_cast<int>(ly); py <= static_cast<int>(hy) + 1; ++py)
        {
            for (int px = static_cast<int>(lx); px <= static_cast<int>(hx) + 1; ++px)
            {
                // A pixel is inside when its centre lies on the same side of every edge. The side
                // itself is free, so corners may run either way round. For the square 0,0 4,0 4,4
                // 0,4, pixel 1,1 gives only positive products, while pixel 5,1 gives -6 at the
                // second edge and drops out.
                int sign = 0;
                bool inside = true;
                for (int i = 0; i < n && inside; ++i)
                {
                    int j = (i + 1) % n;
                    float cross =
                        (x[j] - x[i]) * (py + 0.5f - y[i]) - (y[j] - y[i]) * (px + 0.5f - x[i]);
                    int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
                    // A centre exactly on an edge has no side and does not rule the pixel out, so
                    // two polygons sharing that edge leave no seam.
                    if (s != 0)
                    {
                        inside = sign == 0 || s == sign;
                        sign = s;
                    }
                }
                if (inside)
                {
                    Put(px, py, c);
                }
            }
        }
    }
};

// Fraction 0 is EdgeA and 1 is EdgeB; values outside that range are not clamped and fall beyond
// the edges.
Vector LinePoint(const AiNode& n, float fraction)
{
    return AddVectors(n.EdgeA, ScaleVector(SubtractVectors(n.EdgeB, n.EdgeA), fraction));
}

class RacingLinePictureTest : public ::testing::TestWithParam<int>
{
};

// Called while the tests are being registered, before any of them runs, so it may rely only on the
// level designs and not on loaded data.
std::vector<int> RaceLevels()
{
    std::vector<int> levels;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const LevelDesign* d = GetLevelDesign(level);
        if (d && d->kind == LEVEL_DESIGN_LOOP)
        {
            levels.push_back(level);
        }
    }
    return levels;
}
} // namespace

// Zones and nodes come from the data files through the game's loaders, while the road is rebuilt
// from the level design, so the picture and the racing point check show whether the two agree.
TEST_P(RacingLinePictureTest, NodesAndZonesOverTheRoadSeenFromAbove)
{
    SavedGlobals saved;
    saved.Keep(LogFileName);
    saved.KeepDataRoot();
    // Registered before the loads because a failed ASSERT leaves the function at once, and the
    // tables must be freed then too.
    saved.Then(
        []
        {
            FreeAiNodes();
            FreeAiZones();
        });
    LogFileName = nullptr;
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    PlatformClearPathCache();
    int level = GetParam();
    std::string dir = LevelInfoTable[level].Directory;
    ASSERT_EQ(LoadAiZones(("levels\\" + dir + "\\" + dir + ".taz").c_str()), 1);
    ASSERT_EQ(LoadAiNodes(("levels\\" + dir + "\\" + dir + ".fan").c_str()), 1);
    // The start line below uses node 0, and an empty table would let the racing point check pass
    // without testing anything.
    ASSERT_GT(AiNodeTable.Count, 0);
    LevelGeometry g;
    ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &g), 1);
    std::vector<LevelSurface> surfaces;
    DeriveLevelSurfaces(g, 0, &surfaces);
    // The picture is of the track: the place round it (its ground, the glass roof) would hide it.
    surfaces.erase(std::remove_if(surfaces.begin(), surfaces.end(),
                                  [](const LevelSurface& s)
                                  { return (s.flags & LEVEL_SURFACE_PLACE) != 0; }),
                   surfaces.end());

    Canvas canvas;
    // Index 0 is x and index 1 is z. The zones alone set the frame, so whatever lies well outside
    // them is clipped.
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int32_t z = 0; z < AiZoneTable.Count; ++z)
    {
        const AiZone& zone = AiZoneTable.Zones[z];
        lo[0] = std::min(lo[0], zone.BoundsMin.x);
        lo[1] = std::min(lo[1], zone.BoundsMin.z);
        hi[0] = std::max(hi[0], zone.BoundsMax.x);
        hi[1] = std::max(hi[1], zone.BoundsMax.z);
    }
    canvas.minX = lo[0];
    canvas.minZ = lo[1];
    // The longer side fills the picture less its two margins of 8: a track 20000 by 10000 gets
    // 1008 / 20000 = 0.0504 pixels a unit, and its short side takes 504 pixels.
    canvas.scale = (SIZE - 16) / std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // Tops first (a tunnel's roof is seen through), then the road, then the tops that stand
    // on the road (islands), so they show where the lanes part.
    for (const LevelSurface& s : surfaces)
    {
        if (s.kind == SURFACE_KIND_TOP)
        {
            canvas.Fill(s.corners, s.cornerCount, BLOCK);
        }
    }
    // Verges before roads: where the loop crosses itself the road below shows through the
    // bridge's verges.
    for (int roads = 0; roads < 2; ++roads)
    {
        for (const LevelSurface& s : surfaces)
        {
            bool road = s.kind == SURFACE_KIND_ROAD || s.kind == SURFACE_KIND_RAMP ||
                        s.kind == SURFACE_KIND_SHINY || s.kind == SURFACE_KIND_KEYS;
            bool verge = s.kind == SURFACE_KIND_KERB || s.kind == SURFACE_KIND_VERGE;
            if (roads ? road : verge)
            {
                canvas.Fill(s.corners, s.cornerCount, road ? ROAD : VERGE);
            }
        }
    }
    // A bridge's tops over the road it crosses stand high above it: they are not islands.
    for (const LevelSurface& s : surfaces)
    {
        // A top counts as an island only if every corner shows road in the picture and has a
        // surface less than a bridge's rise beneath it. The height is road - c.y, as y grows
        // downwards, and the search starts one unit under the top.
        bool onRoad = s.kind == SURFACE_KIND_TOP;
        for (int i = 0; i < s.cornerCount && onRoad; ++i)
        {
            const Vector& c = s.corners[i];
            float road = 0.0f;
            onRoad = canvas.At(c.x, c.z) == ROAD &&
                     FindSurfaceBelow(surfaces, c.x, c.y + 1.0f, c.z, &road) &&
                     road - c.y < LEVEL_BRIDGE_RISE;
        }
        if (onRoad)
        {
            canvas.Fill(s.corners, s.cornerCount, BLOCK);
        }
    }
    // Every racing point lies over the road: checked before the lines cover it.
    for (int32_t i = 0; i < AiNodeTable.Count; ++i)
    {
        const Vector& p = AiNodeTable.Nodes[i].RacingPoint;
        // EXPECT rather than ASSERT, so a stray point is reported and the picture that shows it is
        // still written.
        EXPECT_EQ(canvas.At(p.x, p.z), ROAD) << "node " << i << " at " << p.x << " " << p.z;
    }
    for (int32_t z = 0; z < AiZoneTable.Count; ++z)
    {
        const AiZone& zone = AiZoneTable.Zones[z];
        // The zone's sideways and lengthwise axes, flattened by dropping y. They are scaled
        // straight by the half sizes, so the plane normals must be of unit length.
        Vector across = {zone.AxisPlanes[0].a, 0, zone.AxisPlanes[0].c};
        Vector along = {zone.AxisPlanes[2].a, 0, zone.AxisPlanes[2].c};
        Vector c[4];
        for (int k = 0; k < 4; ++k)
        {
            // The signs go round the box: (-,-), (+,-), (+,+), (-,+). Joining each corner to the
            // next then draws the four sides; another order would draw diagonals.
            float sa = k == 0 || k == 3 ? -1.0f : 1.0f, sl = k < 2 ? -1.0f : 1.0f;
            c[k] = AddVectors(zone.Centre, AddVectors(ScaleVector(across, sa * zone.HalfSize[0]),
                                                      ScaleVector(along, sl * zone.HalfSize[2])));
        }
        for (int k = 0; k < 4; ++k)
        {
            canvas.Line(c[k], c[(k + 1) % 4], ZONE, 1);
        }
    }
    // Each kind of line gets its own pass over all the nodes, so the racing line ends up above the
    // overtaking line and both above the white node lines along the whole track.
    for (int32_t i = 0; i < AiNodeTable.Count; ++i)
    {
        const AiNode& n = AiNodeTable.Nodes[i];
        canvas.Line(n.EdgeA, n.EdgeB, NODE, 1);
    }
    for (int32_t i = 0; i < AiNodeTable.Count; ++i)
    {
        const AiNode& n = AiNodeTable.Nodes[i];
        // A node without a first successor starts no segment.
        if (n.Next[0])
        {
            canvas.Line(LinePoint(n, n.AlternativeLine),
                        LinePoint(*n.Next[0], n.Next[0]->AlternativeLine), ALTERNATIVE, 2);
        }
    }
    for (int32_t i = 0; i < AiNodeTable.Count; ++i)
    {
        const AiNode& n = AiNodeTable.Nodes[i];
        if (n.Next[0])
        {
            canvas.Line(n.RacingPoint, n.Next[0]->RacingPoint, RACING, 3);
        }
    }
    canvas.Line(AiNodeTable.Nodes[0].EdgeA, AiNodeTable.Nodes[0].EdgeB, START, 4);
    const std::filesystem::path shots =
        std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
    // Does nothing if the folder exists already, and throws on failure, which fails the test.
    std::filesystem::create_directories(shots);
    std::string name = "racing_line_" + dir + ".png";
    EXPECT_TRUE(WritePngFile((shots / name).string(), canvas.pixels.data(), SIZE, SIZE)) << name;
}

// One test per race level, named after its directory. Test names must be unique and hold only
// letters, digits and underscores, so the directory names have to keep to that.
INSTANTIATE_TEST_SUITE_P(EveryRaceLevel, RacingLinePictureTest, ::testing::ValuesIn(RaceLevels()),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(LevelInfoTable[info.param].Directory); });
