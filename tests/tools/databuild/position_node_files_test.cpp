#include "tools/databuild/position_node_files.h"

#include "level/level_list.h"
#include "platform/files.h"
#include "race/position_nodes.h"
#include "shell/log.h"
#include "shell/settings.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
#include "tools/databuild/level_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// The written files of every race track both ways: dense enough that no car passes a whole node
// in a frame, linked round the loop towards the line, and as long as the level list says.
TEST(PositionNodeFiles, EveryRaceTrackBothWaysHasDenseNodesRoundItsLoop)
{
    SavedGlobals saved;
    saved.KeepDataRoot();
    saved.Keep(LevelInfoTable);
    saved.Keep(CurrentGame);
    // The builder's folder is shared by every test: no log is written into it.
    saved.Keep(LogFileName);
    LogFileName = nullptr;
    saved.Then([] { FreeUserLevels(); });
    saved.Then([] { FreePositionNodes(); });
    PlatformSetDataRoot(BuilderDataRoot().string().c_str());
    FindLevels();
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            std::string dir = LevelInfoTable[level].Directory;
            std::string path = "levels\\" + dir + "\\" + (reversed ? "reversed\\" : "") + dir + ".pan";
            SCOPED_TRACE(path);
            ASSERT_EQ(LoadPositionNodes(path.c_str()), 1);
            const PositionNodeTableRecord& t = PositionNodeTable;
            ASSERT_GT(t.Count, 2);
            EXPECT_FLOAT_EQ(GetLevelInfo(level)->Length, t.TrackLength / 200.0f);
            LevelGeometry g;
            ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &g), 1);
            // The start node stands on the start line, on the road.
            Vector line = SampleCentreline(g, 0.0f, reversed).position;
            Vector off = SubtractVectors(t.Nodes[t.StartNode].Position, line);
            EXPECT_LT(VectorLength(&off), 1.0f);
            EXPECT_EQ(t.Nodes[t.StartNode].Distance, 0.0f);
            // Following next links visits every node once and comes back to the start.
            const PositionNode* n = &t.Nodes[t.StartNode];
            float driven = 0.0f;
            for (int i = 0; i < t.Count; ++i)
            {
                const PositionNode* next = n->Next[0];
                ASSERT_NE(next, nullptr);
                EXPECT_EQ(next->Previous[0], n);
                Vector gap = SubtractVectors(next->Position, n->Position);
                float spacing = VectorLength(&gap);
                EXPECT_LE(spacing, POSITION_NODE_MAX_SPACING);
                EXPECT_GT(spacing, 0.0f);
                driven += spacing;
                if (next->Distance != 0.0f)
                {
                    // Towards the line: each next node is nearer it, by about the gap.
                    float nearer = (n->Distance == 0.0f ? t.TrackLength : n->Distance) - next->Distance;
                    EXPECT_NEAR(nearer, spacing, 0.05f * spacing + 1.0f);
                }
                n = next;
            }
            EXPECT_EQ(n, &t.Nodes[t.StartNode]);
            EXPECT_NEAR(driven, t.TrackLength, 0.02f * t.TrackLength);
        }
    }
}
