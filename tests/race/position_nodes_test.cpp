/*
 * Builds position node files as byte strings and hands them to the loader, which fills the global
 * PositionNodeTable. One test follows a good file through to linked nodes, a nearest-node search
 * and the freeing of the table. The other spoils one thing at a time and expects a refusal, an
 * emptied table and a message with the file's name and the reason. Each damaged file is loaded
 * over a good table, so a refusal that left the old nodes in place would fail.
 */
#include "race/position_nodes.h"

#include "platform/message_box.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Writes the low byte first whatever the byte order of the host: 0x40000000 becomes 00 00 00 40.
void Put32(std::string* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        out->push_back(static_cast<char>(v >> (8 * i)));
    }
}

// Copies the bits rather than converting the value, so the NaN and infinity of the damaged files
// reach the loader intact.
void PutF(std::string* out, float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    Put32(out, u);
}

// A node takes 48 bytes in the file: four floats, then four previous and four next links. PanFile
// writes the single link of each kind first and fills the other three with -1, meaning no link.
struct NodeBytes
{
    float x, y, z, distance;
    int32_t previous, next;
};

// A file of the nodes, each with one previous and one next link.
std::string PanFile(uint32_t count, uint32_t start, float length, const std::vector<NodeBytes>& nodes)
{
    std::string out;
    Put32(&out, count);
    Put32(&out, start);
    PutF(&out, length);
    for (const NodeBytes& n : nodes)
    {
        PutF(&out, n.x);
        PutF(&out, n.y);
        PutF(&out, n.z);
        PutF(&out, n.distance);
        for (int k = 0; k < 4; ++k)
        {
            Put32(&out, static_cast<uint32_t>(k == 0 ? n.previous : -1));
        }
        for (int k = 0; k < 4; ++k)
        {
            Put32(&out, static_cast<uint32_t>(k == 0 ? n.next : -1));
        }
    }
    return out;
}

// The corners of a square with sides of 100. Each distance is what remains along the next links to
// node 0: 300 from node 1, 200 from node 2, 100 from node 3.
const std::vector<NodeBytes> Square = {
    {0, 0, 0, 0, 3, 1}, {100, 0, 0, 300, 0, 2}, {100, 0, 100, 200, 1, 3}, {0, 0, 100, 100, 2, 0}};
} // namespace

TEST(PositionNodes, AWholeFileBecomesLinkedNodes)
{
    // The byte string is a temporary that is gone after this statement, so the checks below read
    // nodes that cannot depend on it.
    ASSERT_EQ(LoadPositionNodesFromMemory(PanFile(4, 2, 400.0f, Square).data(), 12 + 4 * 48, "sq"), 1);
    ASSERT_EQ(PositionNodeTable.Count, 4);
    EXPECT_EQ(PositionNodeTable.StartNode, 2);
    EXPECT_EQ(PositionNodeTable.TrackLength, 400.0f);
    const PositionNode* n = PositionNodeTable.Nodes;
    EXPECT_EQ(n[1].Next[0], &n[2]);
    EXPECT_EQ(n[1].Previous[0], &n[0]);
    EXPECT_EQ(n[1].Next[1], nullptr);
    EXPECT_EQ(n[2].Distance, 200.0f);
    Vector near = {95, 0, 90};
    // Node 2 is nearest: its squared distance is 25 + 100 = 125, against 25 + 8100 for node 1.
    EXPECT_EQ(FindNearestPositionNode(&near), 2);
    FreePositionNodes();
    EXPECT_EQ(PositionNodeTable.Nodes, nullptr);
    EXPECT_EQ(FindNearestPositionNode(&near), -1);
}

TEST(PositionNodes, DamagedFilesAreRefusedWithTheirReason)
{
    SavedGlobals saved;
    std::string messages;
    PlatformCaptureDebugOutput(&messages);
    saved.Then([] { PlatformCaptureDebugOutput(nullptr); });
    std::vector<NodeBytes> badLink = Square;
    // With four nodes the valid links are 0 to 3, so 4 is the first one too high; -2 is the first
    // below the -1 that means no link.
    badLink[2].next = 4;
    std::vector<NodeBytes> lowLink = Square;
    lowLink[0].previous = -2;
    std::vector<NodeBytes> notNumber = Square;
    notNumber[1].y = std::nanf("");
    std::vector<NodeBytes> infinite = Square;
    infinite[3].distance = INFINITY;
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string whole = PanFile(4, 0, 400.0f, Square);
    // The vast count is picked for its product: 0x40000000 nodes of 48 bytes come to 0 in 32 bits,
    // so a size check done in that width would let it through.
    const Case cases[] = {
        {"no count", "\x04\x00", "no node count"},
        {"short header", whole.substr(0, 10), "header is short"},
        {"a node missing", whole.substr(0, 12 + 3 * 48), "does not fit"},
        {"a vast count", PanFile(0x40000000, 0, 400.0f, Square), "does not fit"},
        {"start outside", PanFile(4, 4, 400.0f, Square), "start node"},
        {"zero length", PanFile(4, 0, 0.0f, Square), "not above 0"},
        {"negative length", PanFile(4, 0, -5.0f, Square), "not above 0"},
        {"length not a number", PanFile(4, 0, std::nanf(""), Square), "not a number"},
        {"link past the table", PanFile(4, 0, 400.0f, badLink), "outside the table"},
        {"link below -1", PanFile(4, 0, 400.0f, lowLink), "outside the table"},
        {"position not a number", PanFile(4, 0, 400.0f, notNumber), "not a number"},
        {"distance infinite", PanFile(4, 0, 400.0f, infinite), "not a number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        ASSERT_EQ(LoadPositionNodesFromMemory(PanFile(4, 0, 400.0f, Square).data(), whole.size(), "ok"), 1);
        EXPECT_EQ(LoadPositionNodesFromMemory(c.bytes.data(), c.bytes.size(), "bad.pan"), 0);
        EXPECT_EQ(PositionNodeTable.Count, 0);
        EXPECT_EQ(PositionNodeTable.Nodes, nullptr);
        EXPECT_NE(messages.find("bad.pan"), std::string::npos) << messages;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
    }
    // No nodes at all is a level without race positions, not a damaged file.
    std::string empty = PanFile(0, 0, 0.0f, {});
    // A length of 0 is accepted here though it is refused when there are nodes, so the count has
    // to be considered before the length.
    EXPECT_EQ(LoadPositionNodesFromMemory(empty.data(), empty.size(), "empty"), 1);
    EXPECT_EQ(PositionNodeTable.Count, 0);
}
