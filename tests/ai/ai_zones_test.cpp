// Track zones: the .taz reader with its bounds, the box test and the lap-order zone advance.
#include "ai/ai_zones.h"

#include "objects/objects.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "race/players.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "support/saved_globals.h"
#include "tools/databuild/racing_line_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace
{
// An axis-aligned box of half size 100 along the road (z), 200 across, 50 high.
ZoneFileBox Zone(int32_t id, float z)
{
    // Zone(1, 150) covers z from 50 to 250 and x from -200 to 200.
    return {id, {0.0f, 0.0f, z}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {200.0f, 50.0f, 100.0f}};
}

// Zones are encoded to file bytes and read back by the real loader into the global AiZoneTable.
// The car is a bare player and body: its position is the input, and the zone ids in its Ai are
// both input and result.
class ZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.Keep(QuitRequested);
        saved.Keep(LogFileName);
        // Registered before anything is loaded, so a test that stops at a failed ASSERT still has
        // its table freed.
        saved.Then([] { FreeAiZones(); });
        LogFileName = nullptr;
        QuitRequested = 0;
        // The player and body have no initialisers, so they are cleared here. This must come
        // before CarBody is set, or the link would be wiped.
        memset(&player, 0, sizeof(player));
        memset(&body, 0, sizeof(body));
        player.CarBody = &body;
        // The count is a running total, so tests compare it with an earlier reading instead of
        // with 0.
        boxes = PlatformMessageBoxCount();
    }

    // The encoded bytes are gone when this returns, yet tests go on reading the table, so the
    // loader must keep its own copy of what it needs.
    int Load(const std::vector<ZoneFileBox>& zones)
    {
        std::vector<uint8_t> bytes = EncodeZoneFile(zones);
        return LoadAiZonesFromMemory(bytes.data(), bytes.size(), "test.taz");
    }

    // A car at a point along the road with a lap zone id; what AdvanceCarZone makes of it.
    int Advance(float z, int32_t lap, int32_t* after)
    {
        // x and y are 0, the middle of the boxes made by Zone, so z alone decides which zones hold
        // the car.
        body.Body.Position = {0.0f, 0.0f, z};
        player.Ai.LapZoneId = lap;
        int in = AdvanceCarZone(&player);
        *after = player.Ai.LapZoneId;
        return in;
    }

    SavedGlobals saved;
    Player player;
    GameObject body;
    int boxes = 0;
};

// Copies exactly four bytes, so value must point to an int32_t or a float, and at + 4 must not
// pass the end of the buffer.
void PutAt(std::vector<uint8_t>* b, size_t at, const void* value)
{
    memcpy(b->data() + at, value, 4);
}
} // namespace

TEST_F(ZoneTest, ZonesAreSortedByIdKeepingFileOrderAndEachIdHasItsHeader)
{
    ASSERT_EQ(Load({Zone(2, 0), Zone(0, 100), Zone(1, 200), Zone(0, 300), Zone(4, 400)}), 1);
    ASSERT_EQ(AiZoneTable.Count, 5);
    const int32_t ids[] = {0, 0, 1, 2, 4};
    // The two zones with id 0 were at places 1 and 3 in the file and must stay in that order, so
    // the sort has to be stable.
    const int32_t files[] = {1, 3, 2, 0, 4};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(AiZoneTable.Zones[i].Id, ids[i]) << i;
        EXPECT_EQ(AiZoneTable.Zones[i].FileIndex, files[i]) << i;
    }
    // One header per id from 0 to the highest, 4. Id 3 has no zone but keeps a header with count
    // 0, so a header can be found by using the id as index.
    ASSERT_EQ(AiZoneTable.HeaderCount, 5);
    const int32_t counts[] = {2, 1, 1, 0, 1};
    for (int id = 0; id < 5; ++id)
    {
        EXPECT_EQ(AiZoneTable.Headers[id].Count, counts[id]) << id;
    }
    EXPECT_EQ(AiZoneTable.Headers[0].First, &AiZoneTable.Zones[0]);
    EXPECT_EQ(AiZoneTable.Headers[4].First, &AiZoneTable.Zones[4]);
    // The axis planes measure signed distance from the centre.
    const AiZone& z = AiZoneTable.Zones[0];
    // Zones[0] is the box centred at z = 100, so its plane gives z - 100: a point at z = 150
    // measures 50.
    EXPECT_FLOAT_EQ(z.AxisPlanes[2].d, -100.0f);
    EXPECT_FLOAT_EQ(z.BoundsMin.z, 0.0f);
    EXPECT_FLOAT_EQ(z.BoundsMax.x, 200.0f);
    FreeAiZones();
    EXPECT_EQ(AiZoneTable.Zones, nullptr);
    EXPECT_EQ(AiZoneTable.HeaderCount, 0);
}

TEST_F(ZoneTest, ATurnedBoxHoldsPointsUpToItsFaces)
{
    // Turned 45 degrees about the vertical: along (0.6, 0, 0.8), across (0.8, 0, -0.6).
    ZoneFileBox box = {
        0, {1000, -50, 1000}, {{0.8f, 0, -0.6f}, {0, 1, 0}, {0.6f, 0, 0.8f}}, {100, 50, 300}};
    ASSERT_EQ(Load({box}), 1);
    const AiZone* zone = &AiZoneTable.Zones[0];
    // Turns box coordinates into world ones. For (0, 0, 300) it gives x = 1000 + 180 and z = 1000
    // + 240.
    auto at = [](float across, float up, float along)
    {
        return Vector{1000 + 0.8f * across + 0.6f * along, -50 + up,
                      1000 - 0.6f * across + 0.8f * along};
    };
    struct Case
    {
        const char* what;
        Vector p;
        int inside;
    };
    // The last row lands at x = 1238, z = 1134. The world bounds reach 260 from the centre in x
    // and 300 in z, so they hold it, but 110 across is more than the half size of 100. A test of
    // the bounds alone would fail this row.
    const Case cases[] = {
        {"centre", at(0, 0, 0), 1},
        {"near a corner", at(99, 49, 299), 1},
        {"on the far end face", at(0, 0, 300), 1},
        {"just past the end", at(0, 0, 301), 0},
        {"past the side", at(101, 0, 0), 0},
        {"above", at(0, -51, 0), 0},
        // Inside the world bounds of the turned box but outside the box itself.
        {"in the bounds, outside the box", at(110, 0, 250), 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsPointInZone(&c.p, zone), c.inside) << c.what;
    }
}

TEST_F(ZoneTest, TheLapZoneIdMovesOneIdAtATimeEitherWayAndAcrossTheLine)
{
    // Zones 0..4 along z every 150 (each 200 long, so neighbours overlap by 50).
    std::vector<ZoneFileBox> zones;
    for (int id = 0; id < 5; ++id)
    {
        zones.push_back(Zone(id, 150.0f * id));
    }
    ASSERT_EQ(Load(zones), 1);
    struct Case
    {
        const char* what;
        float z;
        int32_t lap;
        int in;
        int32_t after;
    };
    // Zone 3 covers z 350 to 550 and zone 4 covers 500 to 700, so 525 is in both and the starting
    // id decides the answer. At 600 just zone 4 holds the car: from 2 it is two ids away and the
    // id stays, but from 0 it is one step back across the line.
    const Case cases[] = {
        {"in the overlap of 3 and 4 from 3 stays", 525, 3, 1, 3},
        {"in the overlap of 3 and 4 from 2 steps to 3, not 4", 525, 2, 1, 3},
        {"backwards one id", 300, 3, 1, 2},
        {"two ids ahead is not reached", 600, 2, 0, 2},
        {"from the last id into 0 is forwards", 0, 4, 1, 0},
        {"from 0 into the last id is backwards", 600, 0, 1, 4},
        {"off every zone", 2000, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        int32_t after = -1;
        EXPECT_EQ(Advance(c.z, c.lap, &after), c.in) << c.what;
        EXPECT_EQ(after, c.after) << c.what;
    }
}

TEST_F(ZoneTest, AGapInTheIdsStopsTheAdvance)
{
    // The car at 300 is inside zone 3, but the next id after 1 is 2, which has no zones. The
    // advance does not skip over it.
    ASSERT_EQ(Load({Zone(0, 0), Zone(1, 150), Zone(3, 300)}), 1);
    int32_t after = -1;
    EXPECT_EQ(Advance(300, 1, &after), 0);
    EXPECT_EQ(after, 1);
}

TEST_F(ZoneTest, FindCarZoneTakesTheLowestIdAndNoZonesMeansNone)
{
    ASSERT_EQ(Load({Zone(1, 0), Zone(0, 150), Zone(2, 75)}), 1);
    // Id 1 comes first in the file, so a search in file order would answer 1 instead of 0.
    body.Body.Position = {0, 0, 90}; // in 1 and 2 and 0
    // 7 is not an id in this table, so finding 0 afterwards proves that the field was written.
    player.Ai.CurrentZoneId = 7;
    EXPECT_EQ(FindCarZone(&player), 1);
    EXPECT_EQ(player.Ai.CurrentZoneId, 0);
    body.Body.Position = {0, 0, 5000};
    EXPECT_EQ(FindCarZone(&player), 0);
    EXPECT_EQ(player.Ai.CurrentZoneId, 0) << "a car off the zones keeps its id";
    EXPECT_EQ(TestCarInZoneId(&player, 99), 0) << "an id past the table";
    FreeAiZones();
    EXPECT_EQ(FindCarZone(&player), 0);
    // With no table the id is reset to -1, unlike a car that is merely off the zones, which keeps
    // its last id.
    EXPECT_EQ(player.Ai.CurrentZoneId, -1);
    EXPECT_EQ(AdvanceCarZone(&player), 0);
}

TEST_F(ZoneTest, BrokenZoneFilesAreRefusedWithTheirMessage)
{
    std::vector<uint8_t> good = EncodeZoneFile({Zone(0, 0), Zone(1, 150)});
    // Each call starts from a fresh copy of the good file, so a row breaks one value and the rest
    // stays valid.
    auto with = [&](size_t at, auto value)
    {
        std::vector<uint8_t> b = good;
        PutAt(&b, at, &value);
        return b;
    };
    // The file is a 4-byte count followed by 64-byte records: id at 0, centre at 4, three axes at
    // 16, 28 and 40, half sizes at 52. Damaging the second record shows that checking goes on past
    // the first.
    const size_t second = 4 + 64;
    // Centre and half size along z are each finite, but their sum of 6e38 is more than a float can
    // hold, so checking the fields one by one would miss it.
    std::vector<uint8_t> far = with(second + 12, 3e38f);
    float huge = 3e38f;
    PutAt(&far, second + 60, &huge);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The good file has 132 bytes; a count of 3 would need 196. The huge count times 64 does not
    // fit in 32 bits, so a narrow size calculation could wrap and let it through. NaN makes
    // ordered comparisons false, so a check for "too small or too large" alone would not catch it.
    const Case cases[] = {
        {"empty", {}},
        {"short count", {2, 0}},
        {"negative count", with(0, int32_t{-1})},
        {"more records than bytes", with(0, int32_t{3})},
        {"huge count", with(0, int32_t{0x7FFFFFFF})},
        {"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"negative id", with(second, int32_t{-1})},
        {"id past the bound", with(second, int32_t{AI_ZONE_MAX_ID + 1})},
        {"not a number", with(second + 4, NAN)},
        {"infinite half size", with(second + 52, INFINITY)},
        {"negative half size", with(second + 56, -1.0f)},
        {"axis too long", with(second + 16, 1.1f)},
        {"axis of zero length", with(second + 28 + 4, 0.0f)},
        {"the box reaches past the range of floats", far},
    };
    for (const Case& c : cases)
    {
        // A good table is loaded first, so the empty table checked below shows that a refused file
        // also drops the zones from before.
        ASSERT_EQ(Load({Zone(0, 0)}), 1);
        int before = PlatformMessageBoxCount();
        // For the empty row data() may be null, with a size of 0.
        EXPECT_EQ(LoadAiZonesFromMemory(c.bytes.data(), c.bytes.size(), "bad.taz"), 0) << c.what;
        EXPECT_EQ(AiZoneTable.Count, 0) << c.what;
        EXPECT_EQ(AiZoneTable.Zones, nullptr) << c.what;
        EXPECT_EQ(AiZoneTable.HeaderCount, 0) << c.what;
        EXPECT_EQ(PlatformMessageBoxCount(), before + 1) << c.what;
        EXPECT_NE(strstr(PlatformLastMessageBoxText(), "bad.taz"), nullptr) << c.what;
    }
    EXPECT_EQ(QuitRequested, 0);
    // A count of 0 is a valid file without zones and loads with 1, while a file with no bytes at
    // all is refused.
    std::vector<uint8_t> none = {0, 0, 0, 0};
    EXPECT_EQ(LoadAiZonesFromMemory(none.data(), none.size(), "none.taz"), 1);
    EXPECT_EQ(AiZoneTable.Count, 0);
}

TEST_F(ZoneTest, AMissingFileIsALevelWithoutZones)
{
    saved.KeepDataRoot();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zorvic_taz_missing";
    std::filesystem::create_directories(dir);
    PlatformSetDataRoot(dir.c_str());
    // Follows the change of root, so that paths found under the old root are not used again.
    PlatformClearPathCache();
    // One zone is loaded first, so the count of 0 below proves that the missing file cleared the
    // table.
    ASSERT_EQ(Load({Zone(0, 0)}), 1);
    EXPECT_EQ(LoadAiZones("levels\\none\\none.taz"), 1);
    EXPECT_EQ(AiZoneTable.Count, 0);
    // A missing file is reported as success and without a message box, in contrast to a broken
    // one.
    EXPECT_EQ(PlatformMessageBoxCount(), boxes);
    std::filesystem::remove_all(dir);
}
