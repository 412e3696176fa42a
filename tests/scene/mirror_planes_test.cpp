// Mirror zones: the .rim reader, the zone search and the level's mirror parameters.
#include "scene/world_fixture.h"

#include "support/builder_data.h"
#include "support/temp_folder.h"

#include <cstring>
#include <filesystem>

namespace
{
// Checks that mirror planes read from .rim bytes become zones a point can be looked up in, and
// that level settings become mirror parameters. Hand-made planes are encoded in memory and read
// back by the loader, while the built level and the missing file go through a path. A load fills
// the global zone table; FindMirrorPlane searches it and leaves the height it found in
// MirrorHeight, so a load has to come before a search.
int LoadPlanes(const std::vector<MirrorFilePlane>& planes)
{
    std::vector<uint8_t> bytes = EncodeMirrorFile(planes);
    return LoadMirrorPlanesFromMemory(bytes.data(), bytes.size(), "test.rim");
}
} // namespace

TEST_F(WorldTest, ZonesReachTwoHundredPastTheirPlanesAndTheFirstWins)
{
    ASSERT_EQ(LoadPlanes({{0, 1000, -5, 5, 0, 1000, 40.0f}, {500, 2000, 0, 0, 0, 1000, 60.0f}}), 1);
    ASSERT_EQ(MirrorZoneCount, 2);
    struct Case
    {
        float x, z;
        int found;
        float height;
    };
    // The widened border itself belongs to the zone: the first plane starts at x 0, so -200 is
    // found and -201 is not. x 700 lies in both widened zones and takes the first one's 40; 1300
    // is past the first zone's 1200 and gets the second one's 60.
    const Case cases[] = {
        {-150, 500, 1, 40.0f}, {-200, 500, 1, 40.0f}, {-201, 500, 0, 0},     {700, 500, 1, 40.0f},
        {1300, 500, 1, 60.0f}, {2201, 500, 0, 0},     {500, 1200, 1, 40.0f}, {500, 1201, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A marker that no zone has as its height, to show that a failed search leaves
        // MirrorHeight alone.
        MirrorHeight = -1.0f;
        Vector p = {c.x, -100.0f, c.z};
        EXPECT_EQ(FindMirrorPlane(&p), c.found) << c.x << " " << c.z;
        EXPECT_EQ(MirrorHeight, c.found ? c.height : -1.0f) << c.x << " " << c.z;
    }
    FreeMirrorPlanes();
    Vector p = {500.0f, 0.0f, 500.0f};
    EXPECT_EQ(FindMirrorPlane(&p), 0);
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(WorldTest, MirrorParamsComeFromTheLevel)
{
    SetDefaultLevelSettings(&LevelSettings);
    SetMirrorParams();
    EXPECT_EQ(MirrorParams.MirrorType, 0);
    EXPECT_EQ(MirrorParams.MirrorAlpha, 0xBF000000u);
    EXPECT_EQ(MirrorParams.IntensityBase, 256.0f);
    EXPECT_EQ(MirrorParams.Distance, 256.0f);
    // Both expected slopes agree with (256 - IntensityBase) / distance: 0 / 256 = 0 here and 128 /
    // 128 = 1 below.
    EXPECT_EQ(MirrorParams.FadeSlope, 0.0f);
    LevelSettings.MirrorType = 2;
    LevelSettings.MirrorMix = 0.5f;
    LevelSettings.MirrorIntensity = 0.5f;
    LevelSettings.MirrorDistance = 128.0f;
    SetMirrorParams();
    EXPECT_EQ(MirrorParams.MirrorType, 2);
    // 0.5 x 255 = 127.5 is cut to 127, which sits in the top byte.
    EXPECT_EQ(MirrorParams.MirrorAlpha, 127u << 24);
    EXPECT_EQ(MirrorParams.IntensityBase, 128.0f);
    EXPECT_EQ(MirrorParams.FadeSlope, 1.0f);
}

TEST_F(WorldTest, AMissingMirrorFileMeansNoZonesAndNoMessage)
{
    TempFolder folder;
    PlatformSetDataRoot(folder.path.c_str());
    // Loaded first so that the failed load has a zone to clear away.
    ASSERT_EQ(LoadPlanes({{0, 10, 0, 0, 0, 10, 1.0f}}), 1);
    EXPECT_EQ(LoadMirrorPlanes("levels\\none\\none.rim"), 0);
    EXPECT_EQ(MirrorZoneCount, 0);
    EXPECT_EQ(MirrorZones, nullptr);
    EXPECT_EQ(NewBoxes(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

TEST_F(WorldTest, BrokenMirrorFilesAreRefused)
{
    std::vector<uint8_t> good =
        EncodeMirrorFile({{0, 10, 0, 0, 0, 10, 1.0f}, {0, 1, 0, 0, 0, 1, 2}});
    std::vector<std::vector<uint8_t>> cases;
    // Every proper prefix of the file, from no bytes at all to one byte short.
    for (size_t size = 0; size < good.size(); ++size)
    {
        cases.emplace_back(good.begin(), good.begin() + size);
    }
    std::vector<uint8_t> negative = good;
    negative[0] = 0xFF;
    negative[1] = 0xFF;
    cases.push_back(negative);
    std::vector<uint8_t> huge = good;
    // Only the high byte changes, so the count of 2 becomes 0x7F02, or 32514 planes.
    huge[1] = 0x7F;
    cases.push_back(huge);
    // Each offset skips the 2-byte count; the last also steps over a 92-byte record, so a NaN in
    // the second plane has to be noticed too.
    for (size_t offset : {2 + 20, 2 + 36, 2 + 48, 2 + 92 + 24})
    {
        std::vector<uint8_t> nan = good;
        const uint32_t bits = 0x7FC00000u;
        memcpy(&nan[offset], &bits, 4);
        cases.push_back(nan);
    }
    for (const std::vector<uint8_t>& bytes : cases)
    {
        int before = NewBoxes();
        EXPECT_EQ(LoadMirrorPlanesFromMemory(bytes.data(), bytes.size(), "bad.rim"), 0)
            << bytes.size();
        EXPECT_EQ(MirrorZoneCount, 0);
        EXPECT_GT(NewBoxes(), before);
    }
    // An empty table is a file, not damage.
    std::vector<uint8_t> none = EncodeMirrorFile({});
    EXPECT_EQ(LoadMirrorPlanesFromMemory(none.data(), none.size(), "none.rim"), 1);
}

TEST_F(WorldTest, BuiltMirrorZonesLieOnTheShinyFloors)
{
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    // Hall2's description has two polished floors.
    ASSERT_EQ(LoadMirrorPlanes("levels\\Hall2\\Hall2.rim"), 1);
    ASSERT_GT(MirrorZoneCount, 0);
    LevelGeometry geometry;
    ASSERT_EQ(BuildLevelGeometry(GetLevelDesign(2), &geometry), 1);
    std::vector<LevelSurface> surfaces;
    DeriveLevelSurfaces(geometry, 0, &surfaces);
    for (const LevelSurface& s : surfaces)
    {
        if (!(s.flags & LEVEL_SURFACE_MIRROR))
        {
            continue;
        }
        for (int k = 0; k < s.cornerCount; ++k)
        {
            // This also sets MirrorHeight for the check below. A miss ends the test, since the
            // height would then belong to an earlier corner.
            ASSERT_EQ(FindMirrorPlane(&s.corners[k]), 1);
            // Every corner of a mirror floor lies on or above its mirror.
            EXPECT_LE(s.corners[k].y, MirrorHeight + 0.01f);
        }
    }
}
