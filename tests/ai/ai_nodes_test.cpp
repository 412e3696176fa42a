// Racing-line nodes: the .fan reader with its bounds and junction split, the node geometry, the
// quad test, the zone assignment and the bounded walks over the graph.
#include "ai/ai_nodes.h"

#include "ai/ai_zones.h"
#include "ai/car_tracking.h"
#include "ai/route_choice.h"
#include "objects/objects.h"
#include "platform/message_box.h"
#include "race/players.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "support/saved_globals.h"
#include "tools/databuild/racing_line_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A node across the road at z, from x = -100 (edge A) to x = 100, racing line in the middle.
NodeFileRecord Across(float z, uint8_t type = 0)
{
    // The braces zero every field that is not set below, so a field added to the record starts at
    // 0 here.
    NodeFileRecord n{};
    n.type = type;
    // Fractions of the way from edge A to edge B: 0.5 gives x = -100 + 0.5 * 200 = 0, and 0.75
    // gives x = 50, which the look-ahead test expects at full blend.
    n.racingLine = 0.5f;
    n.alternativeLine = 0.75f;
    n.edgeA = {-100.0f, 0.0f, z};
    n.edgeB = {100.0f, 0.0f, z};
    // -1 means no link. It has to be written out, because a zeroed link would point to node 0.
    n.previous[0] = n.previous[1] = n.next[0] = n.next[1] = -1;
    return n;
}

// count nodes every 100 along z, each linked to the next (and the last to the first on a loop).
std::vector<NodeFileRecord> Straight(int count, bool loop)
{
    std::vector<NodeFileRecord> nodes;
    for (int i = 0; i < count; ++i)
    {
        nodes.push_back(Across(100.0f * i));
        // Only slot 0 is linked; slot 1 keeps the -1 from Across, so no node is a junction. In a
        // loop of 3, node 0 gets previous 2 and node 2 gets next 0.
        nodes[i].previous[0] = i > 0 ? i - 1 : (loop ? count - 1 : -1);
        nodes[i].next[0] = i + 1 < count ? i + 1 : (loop ? 0 : -1);
    }
    return nodes;
}

// Builds an axis-aligned box from its z range: id, centre, three axes, half sizes. Box(0, -50,
// 250) has centre z 100 and half length 150. The half width of 150 is more than the road's 100, so
// a car can be off the road and still in the zone.
ZoneFileBox Box(int32_t id, float z0, float z1)
{
    return {id,
            {0, 0, 0.5f * (z0 + z1)},
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
            {150, 100, 0.5f * (z1 - z0)}};
}

// Shared set-up: one zeroed player with a car body, and helpers that encode records into file
// bytes and pass them to the real loaders. The nodes and zones live in global tables, so the
// clean-up registered in SetUp frees both.
class NodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.Keep(QuitRequested);
        saved.Keep(LogFileName);
        saved.Then(
            []
            {
                FreeAiNodes();
                FreeAiZones();
            });
        LogFileName = nullptr;
        memset(&player, 0, sizeof(player));
        memset(&body, 0, sizeof(body));
        // Must come after the memset of player, which would clear the pointer again.
        player.CarBody = &body;
    }

    // Returns the loader's result, 1 for success. extra is the number of spare node slots the file
    // declares for splitting junctions. The byte buffer dies on return, so the loaded nodes must
    // not point into it.
    int Load(const std::vector<NodeFileRecord>& nodes, int extra)
    {
        std::vector<uint8_t> bytes = EncodeNodeFile(nodes, extra);
        return LoadAiNodesFromMemory(bytes.data(), bytes.size(), "test.fan");
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test would go
    // on without its zones.
    void Zones(const std::vector<ZoneFileBox>& zones)
    {
        std::vector<uint8_t> bytes = EncodeZoneFile(zones);
        ASSERT_EQ(LoadAiZonesFromMemory(bytes.data(), bytes.size(), "test.taz"), 1);
    }

    // The index is not checked against Count. The pointer belongs to the current table, so fetch
    // it again after another Load.
    AiNode* Node(int i)
    {
        return &AiNodeTable.Nodes[i];
    }

    // Moves the car without touching player.Ai, so the tracking state from the step before carries
    // over unless a test changes it.
    void Place(float x, float z)
    {
        body.Body.Position = {x, 0.0f, z};
    }

    SavedGlobals saved;
    Player player;
    GameObject body;
};

// Signed distance of v from the plane, positive on the side the normal points to. It is a true
// length only for a unit normal, which the expected value of 100 relies on.
float SideDistance(const Plane& p, const Vector& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

// 0 -> 1 -> 2 (junction) -> 3 -> 4 -> 6 and 2 -> 5 -> 6, then 6 -> 7 -> 0; 3 is of type 10, 5
// of type 11.
std::vector<NodeFileRecord> Junction()
{
    std::vector<NodeFileRecord> n = Straight(8, true);
    // Across returns a node without links, so nodes 3, 4 and 5 lose those Straight gave them and
    // are linked by hand below. Nodes 6, 7 and 0 keep their next links.
    n[3] = Across(300, 10);
    n[4] = Across(400);
    n[5] = Across(350, 11);
    n[5].edgeA.x = 150; // the other lane, beside 3 and 4
    n[5].edgeB.x = 350;
    // The slot order matters: after a split the original node keeps slot 0, here node 3, and the
    // copy takes slot 1, here node 5.
    n[2].next[0] = 3;
    n[2].next[1] = 5;
    n[3].previous[0] = 2;
    n[3].next[0] = 4;
    n[4].previous[0] = 3;
    n[4].next[0] = 6;
    n[5].previous[0] = 2;
    n[5].next[0] = 6;
    // Straight had put 5 in slot 0; the two lanes that merge here now fill both previous slots.
    n[6].previous[0] = 4;
    n[6].previous[1] = 5;
    return n;
}
} // namespace

TEST_F(NodeTest, NodesGetTheirLineQuadAndSidePlanes)
{
    ASSERT_EQ(Load(Straight(3, false), 0), 1);
    ASSERT_EQ(AiNodeTable.Count, 3);
    const AiNode& n = *Node(0);
    EXPECT_EQ(n.Next[0], Node(1));
    EXPECT_EQ(Node(1)->Previous[0], Node(0));
    EXPECT_EQ(n.Zone, AI_NODE_UNASSIGNED);
    EXPECT_FLOAT_EQ(n.Width, 200.0f);
    EXPECT_FLOAT_EQ(n.RacingPoint.x, 0.0f);
    EXPECT_FLOAT_EQ(n.Length, 100.0f);
    EXPECT_FLOAT_EQ(n.InverseLength, 0.01f);
    EXPECT_FLOAT_EQ(n.Direction.z, 1.0f);
    // Only the size is checked, so the vector may point to either edge.
    EXPECT_NEAR(std::fabs(n.Across.x), 1.0f, 1e-6f);
    // The order is lowest x, lowest z, highest x, highest z of the quad between nodes 0 and 1.
    const float bounds[4] = {-100, 0, 100, 100};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(n.Bounds[i], bounds[i]) << i;
    }
    // Both side planes face the road: a point on it is 100 from each edge, and one off the road
    // to a side is behind that side's plane.
    Vector middle = {0, 0, 50}, offA = {-130, 0, 50}, offB = {120, 0, 50};
    EXPECT_NEAR(SideDistance(n.SideA, middle), 100.0f, 1e-3f);
    EXPECT_NEAR(SideDistance(n.SideB, middle), 100.0f, 1e-3f);
    EXPECT_LT(SideDistance(n.SideA, offA), 0.0f);
    EXPECT_LT(SideDistance(n.SideB, offB), 0.0f);
    // The last node has no quad.
    EXPECT_FLOAT_EQ(Node(2)->Length, 0.0f);
    // This is the last node's own racing point; even that is outside, since there is no next node
    // to close a quad.
    Vector p = {0, 0, 200};
    EXPECT_EQ(IsPointInNodeQuad(&p, Node(2)), 0);
}

TEST_F(NodeTest, AJunctionMovesItsChoiceOneNodeBack)
{
    ASSERT_EQ(Load(Junction(), 1), 1);
    // Eight nodes from the file plus one copy, which is placed after them at index 8.
    ASSERT_EQ(AiNodeTable.Count, 9);
    AiNode* copy = Node(8);
    EXPECT_EQ(Node(2)->Next[0], Node(3));
    EXPECT_EQ(Node(2)->Next[1], nullptr);
    EXPECT_EQ(copy->Next[0], Node(5));
    EXPECT_EQ(copy->Next[1], nullptr);
    EXPECT_EQ(Node(5)->Previous[0], copy);
    EXPECT_EQ(Node(1)->Next[0], Node(2));
    // The choice now sits on node 1: slot 0 leads to node 2 and slot 1 to its copy.
    EXPECT_EQ(Node(1)->Next[1], copy);
    // Node 2 had type 0 in the file. Each half takes the type of the node it leads to, 10 from
    // node 3 and 11 from node 5, so a choice at node 1 can compare them.
    EXPECT_EQ(Node(2)->Type, 10);
    EXPECT_EQ(copy->Type, 11);
    // The copy's quad leads into the other lane.
    Vector inOtherLane = {250, 0, 300};
    // The copy's quad runs from x -100..100 at z 200 to x 150..350 at z 350. At z 300, two thirds
    // of the way, it spans about 67 to 267, so x = 250 is inside. Node 2's quad stays within x
    // -100..100.
    EXPECT_EQ(IsPointInNodeQuad(&inOtherLane, copy), 1);
    EXPECT_EQ(IsPointInNodeQuad(&inOtherLane, Node(2)), 0);
    // The route prefers the type-10 link.
    EXPECT_EQ(ChooseBranch(&player, Node(1)), 0);
}

TEST_F(NodeTest, WithoutExtraSlotsJunctionsKeepBothLinks)
{
    // Zero extra slots means that no junction is split, and the load succeeds. A count above zero
    // but below the number of junctions is refused instead, as the broken-file cases show.
    ASSERT_EQ(Load(Junction(), 0), 1);
    EXPECT_EQ(AiNodeTable.Count, 8);
    EXPECT_EQ(Node(2)->Next[1], Node(5));
    EXPECT_EQ(Node(2)->Type, 0);
}

TEST_F(NodeTest, BranchesAreChosenByTheTypesTheyLeadTo)
{
    AiNode a{}, b{}, fork{};
    fork.Next[0] = &a;
    fork.Next[1] = &b;
    struct Case
    {
        uint8_t first, second;
        int32_t pickupBias;
        int32_t rolls[2];
        int branch;
    };
    // The first pairs are tried with zero bias and zero rolls, so the types alone decide: 10 beats
    // 11 and 0 beats 12 in either slot. The last two have equal types, which leaves the choice to
    // the rolls.
    const Case cases[] = {
        {10, 11, 0, {0, 0}, 0},
        {11, 10, 0, {0, 0}, 1},
        {2, 6, 0, {0, 0}, 1},
        {12, 0, 0, {0, 0}, 1},
        {0, 12, 0, {0, 0}, 0},
        {1, 1, 20000, {100, 5}, 1}, // the smaller roll leaves the greater score
        {1, 1, 20000, {5, 100}, 0},
    };
    for (const Case& c : cases)
    {
        a.Type = c.first;
        b.Type = c.second;
        player.Ai.PickupBias = c.pickupBias;
        player.Ai.RouteRolls[0] = c.rolls[0];
        player.Ai.RouteRolls[1] = c.rolls[1];
        EXPECT_EQ(ChooseBranch(&player, &fork), c.branch) << int(c.first) << " " << int(c.second);
    }
    // With a single link the answer is slot 0.
    fork.Next[1] = nullptr;
    EXPECT_EQ(ChooseBranch(&player, &fork), 0);
}

TEST_F(NodeTest, BrokenNodeFilesAreRefusedWithTheirMessage)
{
    std::vector<NodeFileRecord> good = Straight(3, true);
    auto bytes = [](std::vector<NodeFileRecord> n, int extra) { return EncodeNodeFile(n, extra); };
    // Slots 0 and 1 are the previous links, 2 and 3 the next links, so link(0, 3, 1000) sets
    // next[1] of node 0. Each call changes a fresh copy of good.
    auto link = [&](int node, int slot, int32_t to)
    {
        std::vector<NodeFileRecord> n = good;
        (slot < 2 ? n[node].previous[slot] : n[node].next[slot - 2]) = to;
        return bytes(n, 0);
    };
    // Overwrites the two 16-bit counts at offsets 0 and 2 and leaves the rest alone, so the header
    // disagrees with the data. Read as signed, 0xFFFF is -1 and 0x8000 is -32768.
    auto header = [&](uint16_t count, uint16_t extra)
    {
        std::vector<uint8_t> b = bytes(good, 0);
        memcpy(b.data(), &count, 2);
        memcpy(b.data() + 2, &extra, 2);
        return b;
    };
    std::vector<NodeFileRecord> same = good;
    same[1].edgeB = same[1].edgeA;
    std::vector<NodeFileRecord> nan = good;
    nan[2].racingLine = NAN;
    std::vector<NodeFileRecord> infinite = good;
    infinite[0].edgeA.y = INFINITY;
    std::vector<NodeFileRecord> far = good;
    // Both ends are finite, but they are 6e38 apart and a float ends near 3.4e38. Checking the
    // coordinates alone would let this through; the width has to be checked as well.
    far[1].edgeA.x = -3e38f;
    far[1].edgeB.x = 3e38f;
    // Two junctions, one extra slot.
    std::vector<NodeFileRecord> twoForks = Junction();
    // Node 6 now leads to 7 and 1, which makes it the second junction after node 2.
    twoForks[6].next[1] = 1;
    // Node 4 is a junction whose first successor, node 2, is an earlier junction.
    std::vector<NodeFileRecord> chained = Junction();
    // The case is loaded with two extra slots, enough for both junctions, so the refusal comes
    // from the chaining and not from a lack of slots.
    chained[4].next[0] = 2;
    chained[4].next[1] = 6;
    std::vector<uint8_t> full = bytes(good, 0);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Valid links run from -1 to count - 1. With three nodes, -2 and 3 are therefore the nearest
    // values outside the range.
    const Case cases[] = {
        {"empty", {}},
        {"cut in the header", {3, 0, 0}},
        {"negative count", header(0xFFFF, 0)},
        {"negative extra count", header(3, 0x8000)},
        {"more nodes than bytes", header(4, 0)},
        {"more extra nodes than nodes", header(3, 4)},
        {"trailing words cut", std::vector<uint8_t>(full.begin(), full.end() - 1)},
        {"cut in a record", std::vector<uint8_t>(full.begin(), full.end() - 20)},
        {"link below -1", link(1, 0, -2)},
        {"link past the table", link(1, 2, 3)},
        {"second next link past the table", link(0, 3, 1000)},
        {"edge points the same", bytes(same, 0)},
        {"not a number", bytes(nan, 0)},
        {"infinite edge point", bytes(infinite, 0)},
        {"width beyond the range of floats", bytes(far, 0)},
        {"more junctions than extra nodes", bytes(twoForks, 1)},
        {"junction into an earlier junction", bytes(chained, 2)},
    };
    for (const Case& c : cases)
    {
        // A good table is loaded before each bad file, so the checks for an empty table show that
        // a refused load also drops the nodes that were there.
        ASSERT_EQ(Load(good, 0), 1);
        // The counter runs on across cases, so one message per refusal is checked as a difference.
        int before = PlatformMessageBoxCount();
        EXPECT_EQ(LoadAiNodesFromMemory(c.bytes.data(), c.bytes.size(), "bad.fan"), 0) << c.what;
        EXPECT_EQ(AiNodeTable.Count, 0) << c.what;
        EXPECT_EQ(AiNodeTable.Nodes, nullptr) << c.what;
        EXPECT_EQ(PlatformMessageBoxCount(), before + 1) << c.what;
        EXPECT_NE(strstr(PlatformLastMessageBoxText(), "bad.fan"), nullptr) << c.what;
    }
    EXPECT_EQ(QuitRequested, 0);
    // A count of zero is a valid file: it loads with result 1 and leaves an empty table.
    std::vector<uint8_t> none = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(LoadAiNodesFromMemory(none.data(), none.size(), "none.fan"), 1);
    EXPECT_EQ(AiNodeTable.Count, 0);
}

TEST_F(NodeTest, APointOnASharedEdgeIsInExactlyOneQuad)
{
    std::vector<NodeFileRecord> n = Straight(3, false);
    // The edge shared by quads 0 and 1 is slanted, 200 in x and 47 in z, so most points on it are
    // rounded to one side or the other.
    n[1].edgeA = {-120, 0, 90};
    n[1].edgeB = {80, 0, 137};
    ASSERT_EQ(Load(n, 0), 1);
    // The two corners are left out. Either quad may own a point, at t = 0.5 for example (-20,
    // 113.5), but the sum of 1 rules out both a gap and a double hit.
    for (int i = 1; i < 100; ++i)
    {
        float t = i / 100.0f;
        Vector p = {-120 + 200 * t, 0, 90 + 47 * t};
        EXPECT_EQ(IsPointInNodeQuad(&p, Node(0)) + IsPointInNodeQuad(&p, Node(1)), 1) << t;
    }
}

TEST_F(NodeTest, NodesTakeTheZoneTheirRacingPointIsInAndAnOverlapIsSettledByTheirNeighbours)
{
    // Racing points at z 0, 100 ... 400; zone 0 covers z up to 250, zone 1 from 150.
    ASSERT_EQ(Load(Straight(5, false), 0), 1);
    // Node 2 at z 200 lies in both boxes. Its neighbours are node 1, only in zone 0, and node 3,
    // only in zone 1; the expected result is zone 1.
    Zones({Box(0, -50, 250), Box(1, 150, 450)});
    AssignAiNodesToZones();
    const int32_t zones[] = {0, 0, 1, 1, 1};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Node(i)->Zone, zones[i]) << i;
    }
    EXPECT_EQ(AiZoneTable.Zones[0].NodeCount, 2);
    EXPECT_EQ(AiZoneTable.Zones[0].FirstNode, Node(0));
    EXPECT_EQ(Node(0)->ZoneNext, Node(1));
    EXPECT_EQ(AiZoneTable.Zones[1].NodeCount, 3);
    EXPECT_EQ(Node(3)->ZonePrevious, Node(2));
    // A node in no zone stays unassigned and in no chain.
    ASSERT_EQ(Load(Straight(6, false), 0), 1);
    // The zones are not loaded again. Node 5 at z 500 is past the end of zone 1 at 450, and the
    // count of 3 below shows that a second assignment does not add to the old chains.
    AssignAiNodesToZones();
    EXPECT_EQ(Node(5)->Zone, AI_NODE_UNASSIGNED);
    EXPECT_EQ(AiZoneTable.Zones[1].NodeCount, 3);
}

TEST_F(NodeTest, HostileCyclesEndEveryWalk)
{
    // Nodes on one spot, each across the other: every link is of length 0, and all lie in two
    // zones at once, so nothing is assigned before the searches.
    std::vector<NodeFileRecord> n = Straight(4, true);
    for (int i = 0; i < 4; ++i)
    {
        // Steps of 45 degrees turn each edge about the origin, so all four racing points fall on
        // the same spot while the edges differ.
        float a = 0.785398f * i;
        n[i].edgeA = {-100 * std::cos(a), 0, -100 * std::sin(a)};
        n[i].edgeB = {100 * std::cos(a), 0, 100 * std::sin(a)};
    }
    ASSERT_EQ(Load(n, 0), 1);
    Zones({Box(0, -200, 200), Box(1, -200, 200)});
    AssignAiNodesToZones();
    EXPECT_EQ(Node(0)->Zone, 0);
    // The car is in none of the quads, the loop has no end, and links of length 0 never use up the
    // search distance. Only a limit on the number of steps can end the walk.
    Place(5000, 5000);
    player.Ai.CurrentNode = Node(0);
    EXPECT_EQ(FindCurrentNode(&player, 2000.0f), nullptr);
    Vector out;
    // The 500 to look ahead are never used up either. The walk must still return a node, and a
    // link of length 0 must not put an infinity or NaN into the point.
    EXPECT_NE(GetLookAheadPoint(&player, 500.0f, &out), nullptr);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.z));
}

TEST_F(NodeTest, TheCarsNodeIsFoundAlongTheRouteAndThroughItsLapZone)
{
    ASSERT_EQ(Load(Straight(10, false), 0), 1);
    // z 550 lies between nodes 5 and 6, so node 5's quad holds the car.
    Place(10, 550);
    player.Ai.CurrentNode = Node(1);
    EXPECT_EQ(FindCurrentNode(&player, 2000.0f), Node(5));
    player.Ai.CurrentNode = Node(8);
    EXPECT_EQ(FindCurrentNode(&player, 2000.0f), Node(5)) << "backwards from the start";
    EXPECT_EQ(FindCurrentNode(&player, 100.0f), nullptr) << "too far for the distance";
    player.Ai.CurrentNode = nullptr;
    player.Ai.LastNode = Node(3);
    EXPECT_EQ(FindCurrentNode(&player, 100.0f), Node(5))
        << "from the last node, three times as far";
    player.Ai.LastNode = nullptr;
    // With neither a current nor a last node there is nowhere to start from.
    EXPECT_EQ(FindCurrentNode(&player, 2000.0f), nullptr);

    // Zones of 300 along the line: ids 0, 1, 2 over z 0..900.
    Zones({Box(0, 0, 300), Box(1, 300, 600), Box(2, 600, 900)});
    AssignAiNodesToZones();
    player.Ai.LapZoneId = 1;
    EXPECT_EQ(FindNodeInLapZone(&player), Node(5));
    player.Ai.LapZoneId = 0;
    // Only the lap zone itself is searched here, and node 5 is in zone 1. The next call also tries
    // the neighbouring ids and finds it.
    EXPECT_EQ(FindNodeInLapZone(&player), nullptr);
    EXPECT_EQ(FindNodeNearLapZone(&player), Node(5));
    Place(0, 50);
    player.Ai.LapZoneId = 2;
    EXPECT_EQ(FindNodeNearLapZone(&player), Node(0)) << "the next id wraps to 0";
    player.Ai.LapZoneId = -1;
    EXPECT_EQ(FindNodeNearLapZone(&player), nullptr);
}

TEST_F(NodeTest, TheLookAheadPointFollowsTheBlendedLine)
{
    ASSERT_EQ(Load(Straight(4, false), 0), 1);
    Place(0, 50);
    player.Ai.CurrentNode = Node(0);
    // Set by hand because no tracking has run. The look-ahead distance counts from here: 50 + 130
    // = 180, which is 80 past node 1.
    player.Ai.AlongNode = 50.0f;
    struct Case
    {
        float distance, blend;
        int node;
        float x, z;
    };
    const Case cases[] = {
        {30, 0, 0, 0, 80},    // inside the current quad
        {130, 0, 1, 0, 180},  // in the next one
        {130, 1, 1, 50, 180}, // on the overtaking line
        {1000, 0, 3, 0, 300}, // the line ends: its last node's point
    };
    for (const Case& c : cases)
    {
        player.Ai.LineBlend = c.blend;
        Vector out;
        EXPECT_EQ(GetLookAheadPoint(&player, c.distance, &out), Node(c.node)) << c.distance;
        EXPECT_NEAR(out.x, c.x, 1e-3f) << c.distance;
        EXPECT_NEAR(out.z, c.z, 1e-3f) << c.distance;
    }
    player.Ai.CurrentNode = nullptr;
    Vector out;
    EXPECT_EQ(GetLookAheadPoint(&player, 100.0f, &out), nullptr);
    EXPECT_FLOAT_EQ(out.z, 50.0f) << "without a node the target is the car";
}

TEST_F(NodeTest, TrackingKeepsTheZoneNodeAndDistanceAlongIt)
{
    ASSERT_EQ(Load(Straight(10, false), 0), 1);
    Zones({Box(0, 0, 300), Box(1, 300, 600), Box(2, 600, 900)});
    AssignAiNodesToZones();
    player.Ai.CurrentZoneId = -1;
    // The line runs towards +z and the car faces -z, hence the direction sign of -1 below.
    player.Ai.Forward = {0, 0, -1};
    // z 430 is in zone 1 and 30 past node 4.
    Place(20, 430);
    UpdateCarTracking(&player);
    EXPECT_EQ(player.Ai.InZone, 1);
    EXPECT_EQ(player.Ai.CurrentZoneId, 1);
    EXPECT_EQ(player.Ai.CurrentNode, Node(4));
    EXPECT_EQ(player.Ai.LastNode, Node(4));
    EXPECT_FLOAT_EQ(player.Ai.AlongNode, 30.0f);
    EXPECT_EQ(player.Ai.DirectionSign, -1);
    // Off the road but still in a zone: no node, the last one is kept.
    Place(140, 460);
    UpdateCarTracking(&player);
    EXPECT_EQ(player.Ai.CurrentNode, nullptr);
    EXPECT_EQ(player.Ai.LastNode, Node(4));
    EXPECT_EQ(player.Ai.AlongNode, 0.0f);
    EXPECT_EQ(player.Ai.DirectionSign, 0);
    // Out of every zone: the rest is left as it was.
    Place(0, 5000);
    UpdateCarTracking(&player);
    EXPECT_EQ(player.Ai.InZone, 0);
    EXPECT_EQ(player.Ai.LastNode, Node(4));
}

TEST_F(NodeTest, ACarThatNeverHadANodeFindsOneInTheZoneItIsIn)
{
    ASSERT_EQ(Load(Straight(10, false), 0), 1);
    // Five zones, so that zone 3 is not next to lap zone 0 even when ids wrap: its neighbours are
    // 1 and 4. A search around the lap zone could not find the car.
    Zones({Box(0, 0, 200), Box(1, 200, 400), Box(2, 400, 600), Box(3, 600, 800),
           Box(4, 800, 1000)});
    AssignAiNodesToZones();
    // Carried far from its lap zone before it ever touched the line.
    player.Ai.LapZoneId = 0;
    player.Ai.CurrentZoneId = -1;
    player.Ai.CurrentNode = player.Ai.LastNode = nullptr;
    Place(20, 650);
    UpdateCarTracking(&player);
    EXPECT_EQ(player.Ai.CurrentZoneId, 3);
    EXPECT_EQ(player.Ai.CurrentNode, Node(6));
    EXPECT_EQ(player.Ai.LastNode, Node(6));
    // With a last node the search goes along the route from it, as before.
    Place(140, 660);
    UpdateCarTracking(&player);
    EXPECT_EQ(player.Ai.CurrentNode, nullptr) << "off the road";
    EXPECT_EQ(player.Ai.LastNode, Node(6));
}

TEST_F(NodeTest, ABranchComingIntoViewDrawsTheRouteRollsOnce)
{
    saved.KeepRandomStates();
    ASSERT_EQ(Load(Junction(), 1), 1);
    Place(5000, 5000); // no zone: the tracking ends before the nodes
    SeedRandom(7);
    // Records the first two numbers of the seed; seeding again lets the tracking draw the same
    // two. The match below also shows that the update outside every zone drew none.
    int first = Random(), second = Random();
    SeedRandom(7);
    player.Ai.MayReRoll = 1;
    player.Ai.LookAheadNode = Node(1); // carries the choice after the split
    UpdateCarTracking(&player);
    EXPECT_EQ(player.Ai.LastLookAheadNode, nullptr) << "nothing happens out of every zone";
    Zones({Box(0, -5000, 6000)});
    // Back on the road and inside the new zone, so this update gets as far as the look-ahead node.
    body.Body.Position = {0, 0, 150};
    UpdateCarTracking(&player);
    EXPECT_EQ(player.Ai.LastLookAheadNode, Node(1));
    EXPECT_EQ(player.Ai.MayReRoll, 0);
    EXPECT_EQ(player.Ai.RouteRolls[0], first);
    EXPECT_EQ(player.Ai.RouteRolls[1], second);
    // Another node without a choice, then the same branch again: no new rolls.
    player.Ai.MayReRoll = 1;
    // Node 0 has a single successor, so the permission to roll is not used up and the rolls stay.
    player.Ai.LookAheadNode = Node(0);
    UpdateCarTracking(&player);
    EXPECT_EQ(player.Ai.MayReRoll, 1);
    EXPECT_EQ(player.Ai.RouteRolls[0], first);
}
