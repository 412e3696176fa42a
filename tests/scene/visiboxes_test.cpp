// Visibility boxes: the .vis reader, the regions and index, the masks of the world mesh and the
// per-view hidden state.
#include "scene/world_fixture.h"

#include "level/level_list.h"
#include "support/builder_data.h"
#include "support/temp_folder.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
// Returns the reader's own result, 1 when the records were accepted. The bytes go through
// EncodeVisFile first, so the file layout is exercised without touching the disk.
int LoadBoxes(const std::vector<VisFileBox>& boxes)
{
    std::vector<uint8_t> bytes = EncodeVisFile(boxes);
    return LoadVisiboxesFromMemory(bytes.data(), bytes.size(), "test.vis");
}

// kind is a set of flags, so one box can be both a camera box and a cube box. Bounds go as a min
// and max pair for each axis.
VisFileBox Box(uint8_t kind, uint8_t id, float x0, float x1, float y0, float y1, float z0, float z1)
{
    return {kind, id, x0, x1, y0, y1, z0, z1};
}
} // namespace

TEST_F(WorldTest, CameraBoxesHideTheirIdsCubeBoxes)
{
    ASSERT_EQ(LoadBoxes({Box(VISIBOX_CAMERA, 3, 0, 10, 0, 10, 0, 10),
                         Box(VISIBOX_CUBES, 3, 100, 200, 0, 10, 0, 10),
                         Box(VISIBOX_CUBES, 5, 300, 400, 0, 10, 0, 10),
                         Box(VISIBOX_CAMERA | VISIBOX_CUBES, 5, 5, 20, 0, 10, 0, 10),
                         Box(VISIBOX_CAMERA, 7, 0, 10, 0, 10, 0, 10),
                         Box(VISIBOX_CAMERA, 3, 0, 10, 0, 10, 0, 10), Box(0, 9, 0, 1, 0, 1, 0, 1),
                         Box(VISIBOX_CUBES, 3, 500, 600, 0, 10, 0, 10)}),
              1);
    BuildVisiboxes();
    // Camera records are ids 3, 5, 7 and 3. The id 5 record with both flags counts in both lists,
    // and the kind 0 record in neither.
    EXPECT_EQ(CameraBoxes.count, 4);
    EXPECT_EQ(CubeBoxes.count, 4);
    // Sorted by mask, slot order kept within an id.
    EXPECT_EQ(CubeBoxes.regions[0].box.xMin, 100.0f);
    // This is the last record loaded; sorting moves it ahead of both id 5 boxes.
    EXPECT_EQ(CubeBoxes.regions[1].box.xMin, 500.0f);
    EXPECT_EQ(CubeBoxIndex[3].count, 2);
    EXPECT_EQ(CubeBoxIndex[5].count, 2);
    // Id 7 has a camera box but no cube boxes, yet its bit must still appear in the hidden mask
    // below.
    EXPECT_EQ(CubeBoxIndex[7].count, 0);

    // On the face of the first camera box: 3 and 7 hidden, 3's boxes listed once.
    Vector face = {10.0f, 5.0f, 5.0f};
    // x = 10 equals xMax of the boxes for 3 and 7 and lies inside 5..20 for id 5, so a box's faces
    // count as inside.
    UpdateVisiboxes(&face);
    EXPECT_EQ(HiddenVisiMask, (1ull << 3) | (1ull << 5) | (1ull << 7));
    // Two boxes of id 3 and two of id 5. The point is in both id 3 camera boxes, so listing cube
    // boxes once per camera box would give 6.
    EXPECT_EQ(HiddenCubeBoxCount, 4);
    VisiBounds inside3 = {120, 130, 1, 2, 1, 2}, across = {150, 350, 1, 2, 1, 2};
    EXPECT_TRUE(IsBoxHidden(&inside3));
    // 150..350 starts in id 3's 100..200 and ends in id 5's 300..400. Both are hidden, but one box
    // must hold the whole bounds.
    EXPECT_FALSE(IsBoxHidden(&across));
    Vector away = {50.0f, 5.0f, 5.0f};
    UpdateVisiboxes(&away);
    EXPECT_EQ(HiddenVisiMask, 0u);
    EXPECT_FALSE(IsBoxHidden(&inside3));
    // The mask depends on the cube boxes alone, so bit 3 is returned even though nothing is hidden
    // from this view.
    EXPECT_EQ(GetVisiboxMask(&inside3), 1ull << 3);
    EXPECT_EQ(GetVisiboxMask(&across), 0u);
    VisiBounds inBoth = {6, 9, 1, 2, 1, 2};
    // 6..9 also lies inside the camera boxes of 3 and 7, which must add no bits here.
    EXPECT_EQ(GetVisiboxMask(&inBoth), 1ull << 5);
}

TEST_F(WorldTest, IdsOutsideTheRangeGiveNoBit)
{
    // The mask has 64 bits, for ids 0 to 63. A shift count wrapped at 64 would turn id 64 into bit
    // 0 and id 200 into bit 8. The records still load.
    ASSERT_EQ(LoadBoxes({Box(VISIBOX_CAMERA | VISIBOX_CUBES, 64, 0, 10, 0, 10, 0, 10),
                         Box(VISIBOX_CAMERA | VISIBOX_CUBES, 200, 0, 10, 0, 10, 0, 10)}),
              1);
    BuildVisiboxes();
    Vector p = {5.0f, 5.0f, 5.0f};
    UpdateVisiboxes(&p);
    EXPECT_EQ(HiddenVisiMask, 0u);
    EXPECT_EQ(HiddenCubeBoxCount, 0);
    VisiBounds b = {1, 2, 1, 2, 1, 2};
    EXPECT_EQ(GetVisiboxMask(&b), 0u);
}

TEST_F(WorldTest, CubesAndPolygonsTakeTheBitsOfBoxesHoldingThem)
{
    // The square cube's bounds are 0..100, -20..0, 0..100.
    WorldFileData world =
        OneCubeWorld({MakePoly(POLY_QUAD, 1, {0, 1, 2, 3}, 0), MakePoly(0, 1, {0, 1, 4}, 0)});
    for (int option = 1; option >= 0; --option)
    {
        PolyVisiboxFlag = option;
        ASSERT_EQ(Load(world), 1);
        InitVisiboxes();
        // Box 1 matches the cube's bounds exactly, which is enough to hold it. Box 4 is far away
        // and must leave no bit.
        ASSERT_EQ(LoadBoxes({Box(VISIBOX_CUBES, 1, 0, 100, -20, 0, 0, 100),
                             Box(VISIBOX_CUBES, 2, -1, 101, -1, 1, -1, 101),
                             Box(VISIBOX_CUBES, 4, 1000, 2000, 0, 1, 0, 1)}),
                  1);
        BuildVisiboxes();
        const WorldCube& cube = WorldCubes[0];
        EXPECT_EQ(cube.visiMask, 1u << 1);
        // Box 2 only overlaps the cube; it holds the flat quad but not the raised triangle.
        EXPECT_EQ(cube.mesh.polys[0].visiMask, option ? 1u << 2 : 0u);
        // Box 1 holds both polygons too, but its bit is already on the cube, so polygons carry
        // only bits the cube lacks.
        EXPECT_EQ(cube.mesh.polys[1].visiMask, 0u);
    }
}

TEST_F(WorldTest, AMissingVisibilityFileHidesNothingAndWritesNothing)
{
    TempFolder folder;
    PlatformSetDataRoot(folder.path.c_str());
    EXPECT_EQ(LoadVisiboxes("levels\\none\\none.vis"), 0);
    BuildVisiboxes();
    EXPECT_EQ(CameraBoxes.count + CubeBoxes.count, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    // A missing file leaves this count at 0, while a damaged one raises it in
    // BrokenVisibilityFilesLoadNothing.
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(WorldTest, MoreRecordsThanSlotsAreIgnored)
{
    std::vector<VisFileBox> many(VISIBOX_MAX + 5, Box(VISIBOX_CUBES, 1, 0, 1, 0, 1, 0, 1));
    ASSERT_EQ(LoadBoxes(many), 1);
    // The first VISIBOX_MAX records fill the table, so no slot is left, yet the load still
    // succeeds.
    EXPECT_EQ(AllocVisibox(), nullptr);
    BuildVisiboxes();
    EXPECT_EQ(CubeBoxes.count, VISIBOX_MAX);
}

TEST_F(WorldTest, BrokenVisibilityFilesLoadNothing)
{
    std::vector<uint8_t> good = EncodeVisFile(
        {Box(VISIBOX_CAMERA, 1, 0, 1, 0, 1, 0, 1), Box(VISIBOX_CUBES, 1, 0, 1, 0, 1, 0, 1)});
    std::vector<std::vector<uint8_t>> cases;
    // Every shorter length is tried, from no bytes at all to one byte missing, including cuts
    // after a complete first record.
    for (size_t size = 0; size < good.size(); ++size)
    {
        cases.emplace_back(good.begin(), good.begin() + size);
    }
    // The file holds two records: -1 is negative, 3 is one too many, and 0x7FFFFFFF would overflow
    // a 32-bit size once multiplied by the record size.
    for (int32_t count : {-1, 3, 0x7FFFFFFF})
    {
        std::vector<uint8_t> b = good;
        memcpy(b.data(), &count, 4);
        cases.push_back(b);
    }
    std::vector<uint8_t> nan = good;
    // These bits are positive infinity as a float, so the reader has to refuse more than NaN.
    const uint32_t bits = 0x7F800000u;
    memcpy(&nan[4 + 28 + 12], &bits, 4);
    cases.push_back(nan);
    for (const std::vector<uint8_t>& bytes : cases)
    {
        InitVisiboxes();
        int before = NewBoxes();
        EXPECT_EQ(LoadVisiboxesFromMemory(bytes.data(), bytes.size(), "bad.vis"), 0)
            << bytes.size();
        EXPECT_GT(NewBoxes(), before);
        EXPECT_NE(AllocVisibox(), nullptr);
        // Slot 0 must still be free: a good first record may not stay behind when a later one
        // fails.
        EXPECT_EQ(AllocVisibox(), &Visiboxes[0]);
    }
}

TEST_F(WorldTest, BuiltVisibilityBoxesCoverTheSectionsAndHideOnlyUnseenCubes)
{
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        std::string dir = LevelInfoTable[level].Directory;
        std::string stem = "levels\\" + dir + "\\" + dir;
        // The world comes before BuildVisiboxes, which writes the masks into the loaded cubes and
        // polygons.
        ASSERT_EQ(LoadWorld((stem + ".w").c_str()), 1);
        InitVisiboxes();
        ASSERT_EQ(LoadVisiboxes((stem + ".vis").c_str()), 1);
        BuildVisiboxes();
        EXPECT_GT(CubeBoxes.count, 0);
        EXPECT_EQ(NewBoxes(), 0);
        // From inside a camera box the road ahead and behind stays drawn: no cube holding the
        // centreline within 3000 of the box is hidden.
        LevelGeometry geometry;
        ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(level), &geometry), 1);
        for (int i = 0; i < CameraBoxes.count; ++i)
        {
            const VisiBounds& b = CameraBoxes.regions[i].box;
            Vector centre = {(b.xMin + b.xMax) * 0.5f, (b.yMin + b.yMax) * 0.5f,
                             (b.zMin + b.zMax) * 0.5f};
            // Finds the ring closest to the box's centre in plan, ignoring height, to turn the
            // box's place into a distance along the road.
            float nearest = 0.0f, best = 1e30f;
            for (const LevelRing& r : geometry.rings)
            {
                float d = std::hypot(r.centre.x - centre.x, r.centre.z - centre.z);
                if (d < best)
                {
                    best = d;
                    nearest = r.distance;
                }
            }
            UpdateVisiboxes(&centre);
            ASSERT_NE(HiddenVisiMask, 0u);
            for (float along = -3000.0f; along <= 3000.0f; along += 50.0f)
            {
                CentrelineSample c = SampleCentreline(geometry, nearest + along, 0);
                for (int k = 0; k < WorldCubeCount; ++k)
                {
                    const WorldCube& cube = WorldCubes[k];
                    // Only x and z are compared, so cubes above or below the centreline are held
                    // to the same rule.
                    if (c.position.x >= cube.xMin && c.position.x <= cube.xMax &&
                        c.position.z >= cube.zMin && c.position.z <= cube.zMax)
                    {
                        // One shared bit is enough to hide a cube, so the two masks must have none
                        // in common.
                        ASSERT_EQ(cube.visiMask & HiddenVisiMask, 0u)
                            << "cube " << k << " at " << nearest + along;
                    }
                }
            }
        }
        FreeWorld();
    }
}
