// The level's camera nodes: the .cam reader and its refusals, the builder's nodes on every race
// level agreeing with its triggers, the nearest-node search, the two trigger handlers, and the
// rail and node cameras that ride on them.
#include "level/level_list.h"
#include "level/level_load.h"
#include "level/triggers.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "race/camera_modes.h"
#include "race/camera_nodes.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_trigger_handlers.h"
#include "scene/visiboxes.h"
#include "support/builder_data.h"
#include "support/race_levels.h"
#include "camera_state.h"
#include "support/saved_globals.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/level_design.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A file that cannot be opened gives an empty vector, because the iterator of a failed stream is
// at its end from the start. Callers test for emptiness and cannot tell a missing file from an
// empty one.
std::vector<char> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CollisionFileResult ReadCollisionFile(const std::filesystem::path& path)
{
    std::vector<char> bytes = ReadFileBytes(path);
    return bytes.empty() ? COLLISION_FILE_MISSING : ReadWorldCollision(bytes.data(), bytes.size());
}

// One record is nine 32-bit values, 36 bytes. Positions are fixed point with 65536 to the unit and
// the zoom is in thousandths, so 360448 is read as 5.5 and 250 as 0.25.
struct NodeBytes
{
    int32_t type, x, y, z, zoom, link, unused, rule, id;
};

// The count is written as given and not compared with the number of nodes. That lets a test build
// a header that disagrees with its records, such as a count of 3 before two nodes or -1 before
// none.
std::vector<uint8_t> CamFile(int32_t count, const std::vector<NodeBytes>& nodes)
{
    std::vector<uint8_t> out;
    PutU32(&out, static_cast<uint32_t>(count));
    for (const NodeBytes& n : nodes)
    {
        for (int32_t v : {n.type, n.x, n.y, n.z, n.zoom, n.link, n.unused, n.rule, n.id})
        {
            PutU32(&out, static_cast<uint32_t>(v));
        }
    }
    return out;
}

// The reader takes a FILE*, so the bytes go through a temporary file. A failure to create one
// returns -2, which differs from the reader's refusal of -1 and so cannot pass as a refused file.
int LoadBytes(const std::vector<uint8_t>& bytes)
{
    FILE* f = tmpfile();
    if (!f)
    {
        return -2;
    }
    if (!bytes.empty())
    {
        fwrite(bytes.data(), 1, bytes.size(), f);
    }
    // Writing leaves the position at the end of the data; without going back, the reader would
    // find nothing to read.
    rewind(f);
    int n = LoadCameraNodes(f);
    fclose(f);
    return n;
}

class CameraNodeTest : public ::testing::Test
{
protected:
    SavedGlobals saved;
    GameObject car{};
    Player player{};
    Camera* camera = nullptr;

    void SetUp() override
    {
        saved.Keep(CameraNodes);
        saved.Keep(CameraNodeCount);
        saved.Keep(RailReversed);
        saved.Keep(NodeCameraNode);
        saved.Keep(HiddenVisiMask);
        saved.Keep(HiddenCubeBoxCount);
        saved.Keep(HiddenCubeBoxes);
        KeepCameraState(&saved);
        saved.KeepRandomStates();
        // A test that loads collision or triggers can stop early at a failed ASSERT, so freeing
        // them is registered here instead of being left to the test bodies.
        saved.Then(
            []
            {
                FreeWorldCollision();
                FreeTriggers();
            });
        FreeWorldCollision();
        CameraNodeCount = 0;
        NodeCameraNode = nullptr;
        RailReversed = 0;
        ResetCameras();
        camera = AddCamera(0, 0, 0, 0, VIEW_TYPE_MAIN);
        FrameTime = 1.0f / 60.0f;
        // The car starts zeroed, which is no valid rotation. The matrix and the quaternion both
        // have to be set, and to the same identity turn.
        SetIdentityMatrix(&car.Body.Rotation);
        car.Body.Orientation = {0, 0, 0, 1};
        car.CameraDistanceFactor = 1.0f;
        // The links run both ways: the zoom trigger gets from the player to the car, and a camera
        // aimed at the car takes its node from the player.
        car.Owner = &player;
        player.CarBody = &car;
        player.CameraNode = player.LastCameraNode = -1;
    }

    void TearDown() override
    {
        // The cameras are cleared before the restore; the other way round, the reset would wipe
        // the camera table just put back.
        ResetCameras();
        saved.Restore();
    }

    // Nodes by hand: a rail of two ends along z, then viewpoints.
    void Nodes(const std::vector<CameraNode>& nodes)
    {
        CameraNodeCount = static_cast<int32_t>(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            CameraNodes[i] = nodes[i];
        }
    }
};
} // namespace

TEST_F(CameraNodeTest, TheReaderTakesEveryFieldAndRefusesBrokenFiles)
{
    const NodeBytes rail0 = {0, 65536, -300 * 65536, 5 * 65536 + 32768, 250, 1, 77, 1, 12};
    const NodeBytes rail1 = {0, 0, 0, 1000 * 65536, 500, 0, 0, 2, 12};
    ASSERT_EQ(LoadBytes(CamFile(2, {rail0, rail1})), 2);
    const CameraNode& n = CameraNodes[0];
    EXPECT_EQ(n.Type, 0);
    EXPECT_EQ(n.Position.x, 1.0f);
    EXPECT_EQ(n.Position.y, -300.0f);
    EXPECT_EQ(n.Position.z, 5.5f);
    EXPECT_FLOAT_EQ(n.ZoomRate, 0.25f);
    EXPECT_EQ(n.Link, 1);
    EXPECT_EQ(n.DirectionRule, 1);
    EXPECT_EQ(n.Id, 12);
    EXPECT_EQ(CameraNodes[1].DirectionRule, 2);
    EXPECT_EQ(LoadBytes(CamFile(0, {})), 0);

    // 1025 is one more than the table takes. All the records are supplied, so a refusal comes from
    // the count and not from running out of bytes.
    std::vector<NodeBytes> many(1025, NodeBytes{1, 0, 0, 0, 250, -1, 0, 0, -1});
    std::vector<uint8_t> shortRecord = CamFile(2, {rail0, rail1});
    shortRecord.pop_back();
    // With two nodes the links accepted are -1, 0 and 1, so the last two entries use 2 and -2, one
    // step beyond either end.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } broken[] = {
        {"empty", {}},
        {"short count", {1, 0, 0}},
        {"short record", shortRecord},
        {"fewer records than counted", CamFile(3, {rail0, rail1})},
        {"count above the table", CamFile(1025, many)},
        {"negative count", CamFile(-1, {})},
        {"link past the nodes", CamFile(2, {rail0, {0, 0, 0, 0, 250, 2, 0, 1, 12}})},
        {"link below -1", CamFile(2, {rail0, {1, 0, 0, 0, 250, -2, 0, 0, -1}})},
    };
    for (const auto& b : broken)
    {
        EXPECT_EQ(LoadBytes(b.bytes), -1) << b.what;
    }
    many.resize(1024);
    EXPECT_EQ(LoadBytes(CamFile(1024, many)), 1024);
}

TEST_F(CameraNodeTest, EveryRaceLevelHasRailsTheTriggersNameAndThatRunThroughNoWall)
{
    const std::filesystem::path root = BuilderDataRoot();
    ASSERT_FALSE(root.empty()) << "ZORVIC_TEST_DATA must hold the data builder's output";
    int levels = 0;
    for (int level : RaceLoopLevels())
    {
        ++levels;
        std::string dir = LevelInfoTable[level].Directory;
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            std::filesystem::path folder = root / "levels" / dir;
            if (reversed)
            {
                folder /= "reversed";
            }
            std::string where = dir + (reversed ? " reversed" : "");
            FILE* f = fopen((folder / (dir + ".cam")).c_str(), "rb");
            ASSERT_TRUE(f) << where;
            CameraNodeCount = LoadCameraNodes(f);
            fclose(f);
            ASSERT_GT(CameraNodeCount, 0) << where;
            // Both directions are checked against the forward folder's collision, while the nodes
            // and triggers come from each direction's own folder.
            ASSERT_EQ(ReadCollisionFile(root / "levels" / dir / (dir + ".ncp")),
                      COLLISION_FILE_OK);
            int viewpoints = 0;
            for (int i = 0; i < CameraNodeCount; ++i)
            {
                const CameraNode& n = CameraNodes[i];
                if (n.Type == CAMERA_NODE_VIEWPOINT)
                {
                    ++viewpoints;
                    continue;
                }
                // This has to be an ASSERT, since the link is used as an index on the next line.
                ASSERT_GE(n.Link, 0) << where << " node " << i;
                const CameraNode& other = CameraNodes[n.Link];
                EXPECT_EQ(other.Link, i) << where;
                EXPECT_EQ(other.Id, n.Id) << where;
                EXPECT_TRUE(IsLineClear(&n.Position, &other.Position)) << where << " rail " << i;
            }
            EXPECT_GT(viewpoints, 0) << where;
            std::vector<char> tri = ReadFileBytes(folder / (dir + ".tri"));
            ASSERT_FALSE(tri.empty()) << where;
            ASSERT_EQ(LoadTriggersFromMemory(tri.data(), tri.size(), "level.tri"), 1) << where;
            int named = 0;
            for (int32_t t = 0; t < TriggerTable.Count; ++t)
            {
                const Trigger& trigger = TriggerTable.Triggers[t];
                if (trigger.Type != TRIGGER_CAMERA_NODE)
                {
                    continue;
                }
                // The handler leaves the player's node alone when no node has the id, so resetting
                // it to -1 makes an unmatched trigger show instead of passing on the previous
                // result.
                player.CameraNode = -1;
                CameraNodeTrigger(&player, 0, trigger.Parameter, nullptr);
                ASSERT_GE(player.CameraNode, 0) << where << " id " << trigger.Parameter;
                EXPECT_EQ(CameraNodes[player.CameraNode].Type, CAMERA_NODE_RAIL);
                ++named;
            }
            EXPECT_GT(named, 0) << where;
            FreeTriggers();
        }
    }
    EXPECT_GT(levels, 0);
}

TEST_F(CameraNodeTest, TheNearestNodeSearchFiltersByTypeAndKeepsTheHiddenBoxes)
{
    // From the origin the nodes are 100, 900, 500 and 500 away. The last two share a position to
    // settle which one wins a tie.
    Nodes({{CAMERA_NODE_RAIL, 0, 1, {0, 0, 100}, 0.25f, 1, 0},
           {CAMERA_NODE_RAIL, 0, 1, {0, 0, 900}, 0.25f, 0, 0},
           {CAMERA_NODE_VIEWPOINT, -1, 0, {0, 0, 500}, 0.25f, -1, 0},
           {CAMERA_NODE_VIEWPOINT, -1, 0, {0, 0, 500}, 0.25f, -1, 0}});
    // The address of the pointer itself serves as a unique value to compare. It points to no real
    // region and must not be dereferenced.
    static const VisiboxRegion* marker = reinterpret_cast<const VisiboxRegion*>(&marker);
    HiddenVisiMask = 0x5;
    HiddenCubeBoxCount = 1;
    HiddenCubeBoxes[0] = marker;
    Vector near = {0, 0, 0}, middle = {0, 0, 450};
    EXPECT_EQ(FindNearestCameraNode(&near, -1), &CameraNodes[0]);
    EXPECT_EQ(FindNearestCameraNode(&near, CAMERA_NODE_VIEWPOINT), &CameraNodes[2])
        << "the first of two equally near";
    // The viewpoints are 50 away, but the filter passes them over; of the rails, node 0 is 350
    // away and node 1 is 450.
    EXPECT_EQ(FindNearestCameraNode(&middle, CAMERA_NODE_RAIL), &CameraNodes[0]);
    EXPECT_EQ(HiddenVisiMask, 0x5u);
    EXPECT_EQ(HiddenCubeBoxCount, 1);
    EXPECT_EQ(HiddenCubeBoxes[0], marker);
    CameraNodeCount = 0;
    EXPECT_EQ(FindNearestCameraNode(&near, -1), nullptr);
}

TEST_F(CameraNodeTest, TheNodeTriggerKeepsTheRailInUseAndTheZoomTriggerSetsTheDistance)
{
    // Two rails, 0-1 and 2-3, share id 5: nodes 1 and 2 both carry it but belong to different
    // rails. A lookup by id alone could not tell which rail the player is on.
    Nodes({{CAMERA_NODE_RAIL, 4, 1, {0, 0, 0}, 0.25f, 1, 0},
           {CAMERA_NODE_RAIL, 5, 1, {0, 0, 1000}, 0.25f, 0, 0},
           {CAMERA_NODE_RAIL, 5, 1, {0, 0, 2000}, 0.25f, 3, 0},
           {CAMERA_NODE_RAIL, 6, 1, {0, 0, 3000}, 0.25f, 2, 0}});
    const struct
    {
        int32_t last, parameter, expected;
    } cases[] = {
        {-1, 5, 1},  // the first node of the id
        {0, 4, 0},   // the node ridden on
        {0, 5, 0},   // its linked node: the rail is kept
        {2, 6, 2},   // linked the other way
        {3, 5, 3},   // linked from the later node of id 5
        {1, 6, 3},   // not linked: the first of the id
        {-1, 9, -1}, // no node of the id: left as it was
    };
    for (const auto& c : cases)
    {
        player.LastCameraNode = c.last;
        player.CameraNode = -1;
        CameraNodeTrigger(&player, 0, c.parameter, nullptr);
        EXPECT_EQ(player.CameraNode, c.expected) << c.last << " " << c.parameter;
    }
    for (int32_t step : {0, 3, 7})
    {
        CameraZoomTrigger(&player, 0, step, nullptr);
        EXPECT_FLOAT_EQ(car.CameraDistanceFactor, (step + 1) / 8.0f);
    }
}

TEST_F(CameraNodeTest, TheRailCameraRunsAlongTheRailTheCarRidesAndBlendsTheZoom)
{
    Nodes({{CAMERA_NODE_RAIL, 0, 1, {0, -300, 0}, 0.1f, 1, 0},
           {CAMERA_NODE_RAIL, 0, 2, {0, -300, 1000}, 0.5f, 0, 0},
           {CAMERA_NODE_VIEWPOINT, -1, 0, {500, -400, 500}, 0.3f, -1, 0}});
    car.Body.Position = {50, 0, 200};
    SetCameraRail(camera, &car, 0);
    EXPECT_EQ(camera->Mode, CAMERA_MODE_RAIL);
    EXPECT_EQ(camera->ZoomByDistance, 1);
    // Each end's rate is weighted by the camera's distance from that end: at z = 230, 0.1 * 0.23 +
    // 0.5 * 0.77 = 0.408. Backwards, the car's 200 is measured from the other end, 1000 - 200 =
    // 800, and the zoom is 0.18.
    const struct
    {
        int node;
        float z; // of the camera
        float zoom;
        int reversed;
    } cases[] = {
        {0, 230, 0.1f * 0.23f + 0.5f * 0.77f, 0}, // forward, a little ahead of the car
        {1, 800, 0.1f * 0.8f + 0.5f * 0.2f, 1},   // the backward rule runs from the far end
    };
    for (const auto& c : cases)
    {
        player.LastCameraNode = -1;
        player.CameraNode = c.node;
        UpdateCamera(camera);
        EXPECT_EQ(RailReversed, c.reversed) << c.node;
        EXPECT_NEAR(camera->Position.z, c.z, 0.01f) << c.node;
        EXPECT_NEAR(camera->Position.y, -300.0f, 0.01f);
        EXPECT_NEAR(camera->ZoomRate, c.zoom, 1e-5f) << c.node;
        EXPECT_EQ(camera->Timer, 0.0f) << "a new rail starts the timer";
    }
    // Out of every node box the camera jumps to the viewpoint and looks at the car.
    player.CameraNode = -1;
    camera->Timer = 2.0f;
    UpdateCamera(camera);
    // Rail node 0 is nearer to the car, about 364 units against 673, so ending at node 2 shows
    // that rails are left out of this choice.
    EXPECT_EQ(NodeCameraNode, &CameraNodes[2]);
    EXPECT_EQ(camera->Position.x, 500.0f);
    Vector to = SubtractVectors(car.Body.Position, camera->Position);
    NormaliseVector(&to);
    EXPECT_GT(DotProduct(to, camera->Orientation.look), 0.99f);
}

TEST_F(CameraNodeTest, TheNodeCameraStaysOnAViewpointForTwoSecondsAndAFixedOneLooksAlongItsLink)
{
    // Node 1 links to a node 1000 units along x with the same y and z, so its fixed view is
    // exactly +x.
    Nodes({{CAMERA_NODE_VIEWPOINT, -1, 0, {0, -400, 0}, 0.2f, -1, 0},
           {CAMERA_NODE_VIEWPOINT, -1, 0, {0, -400, 3000}, 0.4f, 2, 0},
           {CAMERA_NODE_RAIL, 0, 1, {1000, -400, 3000}, 0.25f, 1, 0}});
    car.Body.Position = {0, 0, 100};
    SetCameraRail(camera, &car, 1);
    UpdateCamera(camera);
    ASSERT_EQ(NodeCameraNode, &CameraNodes[0]);
    EXPECT_FLOAT_EQ(camera->ZoomRate, 0.2f);
    // The car is now nearest to node 1, about 412 units against 2927, but the hold keeps node 0.
    // Steps of half a second make 1.5 seconds in three updates and reach two in the fourth.
    car.Body.Position = {0, 0, 2900};
    FrameTime = 0.5f;
    for (int i = 0; i < 3; ++i)
    {
        UpdateCamera(camera);
        EXPECT_EQ(NodeCameraNode, &CameraNodes[0]) << "held at " << camera->Timer;
    }
    UpdateCamera(camera);
    EXPECT_EQ(NodeCameraNode, &CameraNodes[1]);
    // A viewpoint with a link has a fixed view, so no handler may be left to turn it towards the
    // car.
    EXPECT_EQ(camera->LookHandler, nullptr);
    EXPECT_NEAR(camera->Orientation.look.x, 1.0f, 1e-5f) << "looks along its link";
}
