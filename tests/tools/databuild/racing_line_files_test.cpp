// The builder's racing lines: the racing line takes the inside of every strong bend in both
// directions, the overtaking line runs beside it, and the reversed copy is the same road.
#include "tools/databuild/racing_line_files.h"

#include "level/level_list.h"
#include "tools/databuild/level_design.h"

#include <gtest/gtest.h>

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

TEST(RacingLineFiles, TheRacingLineTakesTheInsideOfEveryStrongBend)
{
    for (int level : RaceLevels())
    {
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            SCOPED_TRACE(std::string(LevelInfoTable[level].Directory) +
                         (reversed ? " reversed" : ""));
            RacingLineData d;
            ASSERT_EQ(DeriveRacingLine(level, reversed, &d), 1);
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
        }
    }
}

TEST(RacingLineFiles, TheOvertakingLineRunsBesideTheRacingLine)
{
    for (int level : RaceLevels())
    {
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            SCOPED_TRACE(std::string(LevelInfoTable[level].Directory) +
                         (reversed ? " reversed" : ""));
            RacingLineData d;
            ASSERT_EQ(DeriveRacingLine(level, reversed, &d), 1);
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
        }
    }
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
