// The builder's racing lines: the racing line takes the inside of every strong bend in both
// directions, the overtaking line runs beside it, each lane's line past an island or through a
// branch keeps clear of what parts the road, and the reversed copy is the same road.
#include "tools/databuild/racing_line_files.h"

#include "level/level_list.h"
#include "tools/databuild/level_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Chain nodes either side of a node over which its bend is measured (about 900 units).
constexpr int BEND_SPAN = 6;
constexpr float STRONG_BEND = 0.3f; // radians over the span either side

Vector Middle(const NodeFileRecord& n)
{
    return ScaleVector(AddVectors(n.edgeA, n.edgeB), 0.5f);
}

float Width(const NodeFileRecord& n)
{
    Vector d = SubtractVectors(n.edgeB, n.edgeA);
    return VectorLength(&d);
}

// The main route from the start node along first links, with each node marked when it lies in
// a lane beside an island.
void MainRoute(const RacingLineData& d, std::vector<int>* route, std::vector<bool>* inLane)
{
    int i = 0;
    bool lane = false;
    do
    {
        const NodeFileRecord& n = d.nodes[i];
        if (n.previous[1] >= 0)
        {
            lane = false; // the lanes have joined again
        }
        route->push_back(i);
        inLane->push_back(lane);
        if (n.next[1] >= 0)
        {
            lane = true;
        }
        i = n.next[0];
    } while (i > 0 && route->size() <= d.nodes.size());
}

Vector LinePoint(const NodeFileRecord& n)
{
    return AddVectors(n.edgeA, ScaleVector(SubtractVectors(n.edgeB, n.edgeA), n.racingLine));
}

// Seen from above.
float Cross2(Vector a, Vector b)
{
    return a.x * b.z - a.z * b.x;
}

float PointToSegment(Vector p, Vector a, Vector b)
{
    Vector ab = {b.x - a.x, 0, b.z - a.z}, ap = {p.x - a.x, 0, p.z - a.z};
    float len2 = ab.x * ab.x + ab.z * ab.z;
    float t = len2 > 0.0f ? std::clamp((ap.x * ab.x + ap.z * ab.z) / len2, 0.0f, 1.0f) : 0.0f;
    float dx = ap.x - ab.x * t, dz = ap.z - ab.z * t;
    return std::sqrt(dx * dx + dz * dz);
}

// 0 where the two cross.
float SegmentToSegment(Vector a, Vector b, Vector c, Vector d)
{
    Vector ab = SubtractVectors(b, a), cd = SubtractVectors(d, c);
    float s1 = Cross2(ab, SubtractVectors(c, a)), s2 = Cross2(ab, SubtractVectors(d, a));
    float s3 = Cross2(cd, SubtractVectors(a, c)), s4 = Cross2(cd, SubtractVectors(b, c));
    if (((s1 > 0) != (s2 > 0)) && ((s3 > 0) != (s4 > 0)))
    {
        return 0.0f;
    }
    return std::min({PointToSegment(a, c, d), PointToSegment(b, c, d), PointToSegment(c, a, b),
                     PointToSegment(d, a, b)});
}

struct Edge
{
    Vector a, b;
};

// Where the road parts: the node before it, each lane's nodes side by side, and the node where
// they meet again.
struct PartedRoad
{
    int split = -1, join = -1;
    std::vector<int> lanes[2];
};

std::vector<PartedRoad> PartedRoads(const RacingLineData& d)
{
    std::vector<PartedRoad> out;
    int count = static_cast<int>(d.nodes.size());
    for (int i = 0; i < count; ++i)
    {
        if (d.nodes[i].next[1] < 0)
        {
            continue;
        }
        PartedRoad road;
        road.split = i;
        for (int k = 0; k < 2; ++k)
        {
            int n = d.nodes[i].next[k];
            while (n >= 0 && d.nodes[n].previous[1] < 0 &&
                   static_cast<int>(road.lanes[k].size()) < count)
            {
                road.lanes[k].push_back(n);
                n = d.nodes[n].next[0];
            }
            road.join = n;
        }
        out.push_back(road);
    }
    return out;
}

// The solid between two lanes side by side: the lanes' inner edges, where they do not overlap.
bool InnerEdges(const NodeFileRecord& a, const NodeFileRecord& b, Vector* left, Vector* right)
{
    Vector across = SubtractVectors(a.edgeB, a.edgeA);
    across.y = 0.0f;
    float width = NormaliseVector(&across);
    float bLo = DotProduct(SubtractVectors(b.edgeA, a.edgeA), across);
    float bHi = DotProduct(SubtractVectors(b.edgeB, a.edgeA), across);
    if (bLo >= width - 1.0f)
    {
        *left = a.edgeB;
        *right = b.edgeA;
        return true;
    }
    if (bHi <= 1.0f)
    {
        *left = b.edgeB;
        *right = a.edgeA;
        return true;
    }
    return false;
}

// The outline of what stands between the lanes, and the road's outer edges either side at
// each node of a route through it, from the node before the split to the one after the join.
void PartedRoadEdges(const RacingLineData& d, const PartedRoad& road, std::vector<Edge>* solid,
                     std::vector<Vector>* leftEdge, std::vector<Vector>* rightEdge)
{
    size_t rings = road.lanes[0].size();
    std::vector<NodeFileRecord> left, right; // the outer lanes, and the single road either end
    for (int single : {d.nodes[road.split].previous[0], road.split})
    {
        left.push_back(d.nodes[single]);
        right.push_back(d.nodes[single]);
    }
    bool before = false;
    Vector l0{}, r0{};
    for (size_t k = 0; k < rings; ++k)
    {
        const NodeFileRecord& a = d.nodes[road.lanes[0][k]];
        const NodeFileRecord& b = d.nodes[road.lanes[1][k]];
        Vector l, r;
        bool gap = InnerEdges(a, b, &l, &r);
        bool aLeft = !gap || DotProduct(SubtractVectors(b.edgeA, a.edgeA),
                                        SubtractVectors(a.edgeB, a.edgeA)) >= 0.0f;
        left.push_back(aLeft ? a : b);
        right.push_back(aLeft ? b : a);
        if (gap && before)
        {
            solid->push_back({l0, l});
            solid->push_back({r0, r});
        }
        if (gap != before)
        {
            // The solid's end across the road: its nose, or its tail one ring back.
            solid->push_back(gap ? Edge{l, r} : Edge{l0, r0});
        }
        before = gap;
        l0 = l;
        r0 = r;
    }
    if (before)
    {
        solid->push_back({l0, r0});
    }
    for (int single : {road.join, d.nodes[road.join].next[0]})
    {
        left.push_back(d.nodes[single]);
        right.push_back(d.nodes[single]);
    }
    for (size_t k = 0; k < left.size(); ++k)
    {
        leftEdge->push_back(left[k].edgeA);
        rightEdge->push_back(right[k].edgeB);
    }
}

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

// Calls check with the racing line of every race track, both ways.
template <typename Check> void ForEveryRacingLine(Check check)
{
    for (int level : RaceLevels())
    {
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            SCOPED_TRACE(std::string(LevelInfoTable[level].Directory) +
                         (reversed ? " reversed" : ""));
            RacingLineData d;
            ASSERT_EQ(DeriveRacingLine(level, reversed, &d), 1);
            check(d);
        }
    }
}
} // namespace

TEST(RacingLineFiles, TheRacingLineTakesTheInsideOfEveryStrongBend)
{
    ForEveryRacingLine(
        [&](const RacingLineData& d)
        {
            std::vector<int> route;
            std::vector<bool> inLane;
            MainRoute(d, &route, &inLane);
            int n = static_cast<int>(route.size());
            ASSERT_GT(n, 4 * BEND_SPAN);
            int bends = 0, inside = 0;
            for (int k = 0; k < n; ++k)
            {
                bool clear = true;
                for (int j = -BEND_SPAN; j <= BEND_SPAN; ++j)
                {
                    clear = clear && !inLane[(k + j + n) % n];
                }
                if (!clear)
                {
                    continue;
                }
                Vector a = Middle(d.nodes[route[(k + n - BEND_SPAN) % n]]);
                const NodeFileRecord& node = d.nodes[route[k]];
                Vector m = Middle(node);
                Vector b = Middle(d.nodes[route[(k + BEND_SPAN) % n]]);
                Vector d1 = {m.x - a.x, 0, m.z - a.z}, d2 = {b.x - m.x, 0, b.z - m.z};
                Vector right = {d1.z, 0, -d1.x}; // to the right of the way driven, edge B's side
                float turn = std::atan2(DotProduct(d2, right), DotProduct(d2, d1));
                if (std::fabs(turn) < STRONG_BEND)
                {
                    continue;
                }
                ++bends;
                float offset = (node.racingLine - 0.5f) * Width(node);
                inside += offset * turn > 0.0f && std::fabs(offset) > 0.2f * Width(node) * 0.5f;
            }
            // Entering and leaving a bend the line may still be crossing over.
            EXPECT_GT(bends, 0);
            EXPECT_GE(inside, bends * 9 / 10) << inside << " of " << bends;
        });
}

// A car on either lane's line past an island or through a branch stays on its own side of what
// parts the road, from the single road before it to the single road after it, and crosses over
// gently: the line never cuts across a nose or runs off the road where the lanes part and meet.
TEST(RacingLineFiles, EachLanesLineKeepsClearOfWhatPartsTheRoad)
{
    constexpr float CLEARANCE = 60.0f;  // half the widest racing car, and a little
    constexpr float MOST_ACROSS = 0.6f; // sideways for each unit along a link, about 30 degrees
    int parted = 0;
    ForEveryRacingLine(
        [&](const RacingLineData& d)
        {
            for (const PartedRoad& road : PartedRoads(d))
            {
                ++parted;
                ASSERT_EQ(road.lanes[0].size(), road.lanes[1].size());
                ASSERT_GE(road.join, 0);
                std::vector<Edge> solid, outer;
                std::vector<Vector> left, right;
                PartedRoadEdges(d, road, &solid, &left, &right);
                for (size_t k = 0; k + 1 < left.size(); ++k)
                {
                    outer.push_back({left[k], left[k + 1]});
                    outer.push_back({right[k], right[k + 1]});
                }
                EXPECT_FALSE(solid.empty());
                for (int lane = 0; lane < 2; ++lane)
                {
                    std::vector<int> route = {d.nodes[road.split].previous[0], road.split};
                    route.insert(route.end(), road.lanes[lane].begin(), road.lanes[lane].end());
                    route.push_back(road.join);
                    route.push_back(d.nodes[road.join].next[0]);
                    ASSERT_EQ(route.size(), left.size());
                    for (size_t k = 0; k + 1 < route.size(); ++k)
                    {
                        const NodeFileRecord& from = d.nodes[route[k]];
                        Vector a = LinePoint(from), b = LinePoint(d.nodes[route[k + 1]]);
                        float nearest = 1e30f;
                        for (const Edge& e : solid)
                        {
                            nearest = std::min(nearest, SegmentToSegment(a, b, e.a, e.b));
                        }
                        for (const Edge& e : outer)
                        {
                            nearest = std::min(nearest, SegmentToSegment(a, b, e.a, e.b));
                        }
                        Vector across = SubtractVectors(from.edgeB, from.edgeA);
                        across.y = 0.0f;
                        NormaliseVector(&across);
                        Vector step = SubtractVectors(b, a);
                        float sideways = DotProduct(step, across);
                        float along = std::fabs(Cross2(across, step));
                        // Where the road widens or narrows the line may go along with its edges.
                        float way = sideways > 0.0f ? 1.0f : -1.0f;
                        float opening = std::max(
                            way * DotProduct(SubtractVectors(left[k + 1], left[k]), across),
                            way * DotProduct(SubtractVectors(right[k + 1], right[k]), across));
                        EXPECT_GE(nearest, CLEARANCE)
                            << "lane " << lane << ", link " << route[k] << " to " << route[k + 1];
                        EXPECT_LE(std::fabs(sideways),
                                  MOST_ACROSS * along + std::max(0.0f, opening))
                            << "lane " << lane << ", link " << route[k] << " to " << route[k + 1];
                    }
                }
            }
        });
    EXPECT_GE(parted, 10) << "every island and branch both ways";
}

TEST(RacingLineFiles, TheOvertakingLineRunsBesideTheRacingLine)
{
    ForEveryRacingLine(
        [&](const RacingLineData& d)
        {
            int wide = 0, apart = 0;
            for (const NodeFileRecord& node : d.nodes)
            {
                float w = Width(node);
                EXPECT_GT(node.racingLine * w, 100.0f);
                EXPECT_GT((1.0f - node.racingLine) * w, 100.0f);
                EXPECT_GE(node.alternativeLine, 0.0f);
                EXPECT_LE(node.alternativeLine, 1.0f);
                if (w >= 700.0f)
                {
                    ++wide;
                    apart += std::fabs(node.alternativeLine - node.racingLine) * w >= 120.0f;
                }
            }
            EXPECT_GE(apart, wide * 9 / 10) << apart << " of " << wide;
        });
}

TEST(RacingLineFiles, TheReversedCopyIsTheSameRoadDrivenTheOtherWay)
{
    for (int level : RaceLevels())
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        RacingLineData normal, reversed;
        ASSERT_EQ(DeriveRacingLine(level, 0, &normal), 1);
        ASSERT_EQ(DeriveRacingLine(level, 1, &reversed), 1);
        ASSERT_EQ(normal.nodes.size(), reversed.nodes.size());
        EXPECT_EQ(normal.junctions, reversed.junctions);
        EXPECT_EQ(normal.zones.size(), reversed.zones.size());
        // Both start on the start line, edge A of one where edge B of the other is.
        const NodeFileRecord &a = normal.nodes[0], &b = reversed.nodes[0];
        EXPECT_NEAR(a.edgeA.x, b.edgeB.x, 1.0f);
        EXPECT_NEAR(a.edgeA.z, b.edgeB.z, 1.0f);
        EXPECT_NEAR(a.edgeB.x, b.edgeA.x, 1.0f);
    }
}

TEST(RacingLineFiles, OnlyRaceLoopsHaveARacingLine)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const LevelDesign* d = GetLevelDesign(level);
        RacingLineData data;
        EXPECT_EQ(DeriveRacingLine(level, 0, &data), d && d->kind == LEVEL_DESIGN_LOOP ? 1 : 0)
            << LevelInfoTable[level].Directory;
    }
}
