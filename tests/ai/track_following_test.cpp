// The built zones and racing lines of every race level in both directions, read by the game's
// loaders: a point driven round the lap along the centreline, in each lane, always has a zone
// and a node, steps through the zone ids one at a time, and the node's quad lies on the
// collision floor under it.
#include "ai/ai_nodes.h"
#include "ai/ai_zones.h"
#include "ai/car_tracking.h"
#include "ai/route_choice.h"
#include "level/level_list.h"
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "race/players.h"
#include "shell/log.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/racing_line_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr float STEP = 20.0f;
// How far a node quad's surface may lie from the collision floor under a point of it: a quad
// across the whole road bends a little differently from the road's two halves on a twisting
// ramp; a node of another road, above or below, is hundreds of units away.
constexpr float FLOOR_TOLERANCE = 15.0f;

std::string LevelFile(int level, int reversed, const char* extension)
{
    std::string dir = LevelInfoTable[level].Directory;
    return "levels\\" + dir + "\\" + (reversed ? "reversed\\" : "") + dir + "." + extension;
}

// The height of the highest upward-facing collision polygon under or at the point.
bool FloorBelow(const Vector& p, float* floor)
{
    GridCell* cell = GetGridCell(&p);
    if (!cell)
    {
        return false;
    }
    bool found = false;
    for (int32_t i = 0; i < cell->PolyCount; ++i)
    {
        const CollisionPoly* poly = GetCellPoly(cell->Entries[i]);
        if (!poly || poly->FacePlane.b > -0.3f)
        {
            continue;
        }
        const Plane& f = poly->FacePlane;
        Vector on = {p.x, -(f.a * p.x + f.c * p.z + f.d) / f.b, p.z};
        int edges = poly->Flags & COLLISION_POLY_QUAD ? 4 : 3;
        bool inside = true;
        for (int e = 0; e < edges && inside; ++e)
        {
            const Plane& q = poly->EdgePlanes[e];
            inside = q.a * on.x + q.b * on.y + q.c * on.z + q.d <= 0.5f;
        }
        if (inside && on.y >= p.y - 30.0f && (!found || on.y < *floor))
        {
            *floor = on.y;
            found = true;
        }
    }
    return found;
}

// The height of a node's quad at a point inside it, over the triangle of it that holds the
// point in x and z.
float QuadHeight(const AiNode* n, const Vector& p)
{
    const AiNode* x = n->Next[0];
    const Vector* tris[2][3] = {{&n->EdgeA, &n->EdgeB, &x->EdgeB},
                                {&n->EdgeA, &x->EdgeB, &x->EdgeA}};
    float best = 0.0f, bestOutside = 1e30f;
    for (const auto& t : tris)
    {
        const Vector &a = *t[0], &b = *t[1], &c = *t[2];
        float det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (std::fabs(det) < 1e-6f)
        {
            continue;
        }
        float u = ((p.x - a.x) * (c.z - a.z) - (c.x - a.x) * (p.z - a.z)) / det;
        float v = ((b.x - a.x) * (p.z - a.z) - (p.x - a.x) * (b.z - a.z)) / det;
        float outside = std::fmax(0.0f, -u) + std::fmax(0.0f, -v) + std::fmax(0.0f, u + v - 1.0f);
        if (outside < bestOutside)
        {
            bestOutside = outside;
            best = a.y + u * (b.y - a.y) + v * (c.y - a.y);
        }
    }
    return best;
}

// A point of the road's cross-section, offset to the right of the way driven: on the hump
// where it lies on the short road of a branch.
Vector RoadPoint(const CentrelineSample& c, float offset)
{
    float cb = std::cos(c.bank), sb = std::sin(c.bank);
    float lift = offset * static_cast<float>(c.shortSide) > 0.0f ? c.lift : 0.0f;
    return {c.position.x + c.right.x * offset * cb, c.position.y + offset * sb - lift,
            c.position.z + c.right.z * offset * cb};
}

class TrackFollowingTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        saved.Keep(LogFileName);
        saved.KeepDataRoot();
        saved.Then(
            []
            {
                FreeAiNodes();
                FreeAiZones();
                FreeWorldCollision();
            });
        LogFileName = nullptr;
        root = BuilderDataRoot();
        ASSERT_FALSE(root.empty());
        PlatformSetDataRoot(root.c_str());
        PlatformClearPathCache();
    }

    SavedGlobals saved;
    std::filesystem::path root;
};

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

TEST_P(TrackFollowingTest, APointDrivenRoundTheLapIsAlwaysTrackedInEveryLane)
{
    int level = GetParam();
    LevelGeometry g;
    ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &g), 1);
    ASSERT_EQ(LoadWorldCollisionFile(LevelFile(level, 0, "ncp").c_str()), COLLISION_FILE_OK);
    int shortcutLanesSeen = 0;
    for (int reversed = 0; reversed < 2; ++reversed)
    {
        SCOPED_TRACE(LevelFile(level, reversed, "fan"));
        int messages = PlatformMessageBoxCount();
        ASSERT_EQ(LoadAiZones(LevelFile(level, reversed, "taz").c_str()), 1);
        ASSERT_EQ(LoadAiNodes(LevelFile(level, reversed, "fan").c_str()), 1);
        ASSERT_EQ(PlatformMessageBoxCount(), messages);
        ASSERT_GT(AiZoneTable.HeaderCount, 8);
        ASSERT_GT(AiNodeTable.Count, 8);
        AssignAiNodesToZones();
        for (int32_t i = 0; i < AiNodeTable.Count; ++i)
        {
            const AiNode& n = AiNodeTable.Nodes[i];
            ASSERT_NE(n.Zone, AI_NODE_UNASSIGNED) << "node " << i;
            ASSERT_NE(n.Next[0], nullptr) << "node " << i << ": the line is a closed loop";
            // Consecutive nodes keep their edge points apart, so both side planes exist.
            EXPECT_NEAR(n.SideA.a * n.SideA.a + n.SideA.b * n.SideA.b + n.SideA.c * n.SideA.c, 1.0f,
                        1e-3f)
                << "node " << i;
            EXPECT_NEAR(n.SideB.a * n.SideB.a + n.SideB.b * n.SideB.b + n.SideB.c * n.SideB.c, 1.0f,
                        1e-3f)
                << "node " << i;
        }
        for (float lane : {-0.6f, 0.6f})
        {
            SCOPED_TRACE(lane < 0 ? "left lane" : "right lane");
            Player player;
            GameObject body;
            memset(&player, 0, sizeof(player));
            memset(&body, 0, sizeof(body));
            player.CarBody = &body;
            player.Ai.CurrentZoneId = -1;
            player.Ai.LapZoneId = 0;
            int forwardSteps = 0, failures = 0;
            for (float s = 0.0f; s <= g.length + 2.0f * STEP && failures < 5; s += STEP)
            {
                CentrelineSample c = SampleCentreline(g, s, reversed);
                Vector p = RoadPoint(c, lane * 0.5f * c.width);
                body.Body.Position = p;
                player.Ai.Forward = c.direction;
                int32_t lap = player.Ai.LapZoneId;
                UpdateCarTracking(&player);
                int in = AdvanceCarZone(&player);
                int32_t step =
                    (player.Ai.LapZoneId - lap + AiZoneTable.HeaderCount) % AiZoneTable.HeaderCount;
                forwardSteps += step == 1;
                const AiNode* node = player.Ai.CurrentNode;
                float floor = 0.0f;
                bool onFloor = FloorBelow(p, &floor);
                bool ok = player.Ai.InZone == 1 && in == 1 && step <= 1 && node &&
                          player.Ai.DirectionSign == 1 && onFloor &&
                          std::fabs(QuadHeight(node, p) - floor) <= FLOOR_TOLERANCE;
                if (!ok)
                {
                    ++failures;
                    ADD_FAILURE() << "at " << s << ": in zone " << player.Ai.InZone << ", advance "
                                  << in << ", zone step " << step << ", node " << (node != nullptr)
                                  << ", heading " << player.Ai.DirectionSign << ", floor "
                                  << onFloor << " " << floor << " quad "
                                  << (node ? QuadHeight(node, p) : 0.0f);
                }
                shortcutLanesSeen += node && node->Type == NODE_TYPE_SHORTCUT;
            }
            // A whole lap: every id once, then across the line back to 0.
            EXPECT_EQ(forwardSteps, AiZoneTable.HeaderCount);
            EXPECT_EQ(player.Ai.LapZoneId, 0);
        }
    }
    const LevelDesign* d = GetLevelDesign(level);
    for (int f = 0; f < d->featureCount; ++f)
    {
        if (d->features[f].kind == FEATURE_SHORTCUT)
        {
            EXPECT_GT(shortcutLanesSeen, 0) << "the island's short lane is driven through";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRaceLevel, TrackFollowingTest, ::testing::ValuesIn(RaceLevels()),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(LevelInfoTable[info.param].Directory); });

// Past an island the route prefers the short lane; where the road parts into two roads each
// car's route roll picks one.
TEST(TrackBranches, AShortcutIsARealBranchAndTheRoutePrefersItsShortLane)
{
    SavedGlobals saved;
    saved.Keep(LogFileName);
    saved.KeepDataRoot();
    saved.Then([] { FreeAiNodes(); });
    LogFileName = nullptr;
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    PlatformClearPathCache();
    int branches = 0, parted = 0;
    for (int level : RaceLevels())
    {
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            ASSERT_EQ(LoadAiNodes(LevelFile(level, reversed, "fan").c_str()), 1);
            for (int32_t i = 0; i < AiNodeTable.Count; ++i)
            {
                const AiNode& s = AiNodeTable.Nodes[i];
                if (!s.Next[1])
                {
                    continue;
                }
                ++branches;
                // Both routes lead on round the lap and meet again.
                const AiNode* a = s.Next[0];
                const AiNode* b = s.Next[1];
                EXPECT_NE(a->Next[0], b->Next[0]);
                Player player;
                memset(&player, 0, sizeof(player));
                if (b->Type == NODE_TYPE_ROUTE_ROLL)
                {
                    ++parted;
                    EXPECT_EQ(a->Type, NODE_TYPE_ROUTE_ROLL);
                    for (int wanted = 0; wanted < 2; ++wanted)
                    {
                        player.Ai.RouteRolls[wanted] = 0;
                        player.Ai.RouteRolls[1 - wanted] = 32767;
                        EXPECT_EQ(ChooseBranch(&player, &s), wanted);
                    }
                }
                else
                {
                    EXPECT_EQ(b->Type, NODE_TYPE_SHORTCUT);
                    EXPECT_EQ(ChooseBranch(&player, &s), 1);
                }
                for (int k = 0; k < 2; ++k)
                {
                    const AiNode* n = s.Next[k];
                    for (int32_t hops = 0; n && !n->Previous[1] && hops < AiNodeTable.Count; ++hops)
                    {
                        n = n->Next[0];
                    }
                    ASSERT_NE(n, nullptr);
                    EXPECT_TRUE(n->Previous[0] && n->Previous[1]) << "the lanes join again";
                }
            }
        }
    }
    EXPECT_GT(branches, 0);
    // Three tracks part their road, each both ways round.
    EXPECT_GE(parted, 6);
}
