// The .fld reader: what each record kind makes, files the builder wrote, and broken files.
#include "level/level_fixture.h"
#include "level/level_list.h"
#include "physics/force_fields.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "shell/settings.h"
#include "support/maths_checks.h"
#include "tools/databuild/field_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Starts each test with an empty set of force fields and puts back the random state, level index
// and log name, which are globals that other tests in the same program share.
class FieldFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedRandom = GetRandomState();
        savedLevel = CurrentGame.LevelIndex;
        savedLog = LogFileName;
        InitForceFields();
    }

    void TearDown() override
    {
        // The fields go first and the random state after them, so numbers drawn while resetting
        // cannot leak into the next test.
        InitForceFields();
        SetRandomState(savedRandom);
        CurrentGame.LevelIndex = savedLevel;
        LogFileName = savedLog;
    }

    uint32_t savedRandom;
    int32_t savedLevel;
    const char* savedLog;
};

// Fills in the values for every kind at once, so a test only picks the kind and changes what it
// cares about. The inner and outer values differ, so a reader that swaps two of them is caught.
ForceFieldFileRecord Record(uint32_t kind)
{
    ForceFieldFileRecord r{};
    r.Kind = kind;
    r.Position = {100.0f, -50.0f, 200.0f};
    r.Orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    r.HalfSize = {30.0f, 40.0f, 120.0f};
    r.Direction = {0.0f, 0.0f, 1.0f};
    r.Magnitude = 500.0f;
    r.Damping = 0.25f;
    r.InnerRadius = 50.0f;
    r.OuterRadius = 400.0f;
    r.InnerStrength = 900.0f;
    r.OuterStrength = 100.0f;
    return r;
}

// Collects the active list in its own order, which puts the field made last at index 0. Tests
// therefore index it backwards from the order of the records in the file.
std::vector<ForceField*> ActiveFields()
{
    std::vector<ForceField*> out;
    for (ForceField* f = FirstForceField(); f; f = NextForceField(f))
    {
        out.push_back(f);
    }
    return out;
}

int Read(const std::vector<uint8_t>& bytes)
{
    return ReadForceFieldFile(bytes.data(), bytes.size());
}

// Overwrites four bytes in place. The offset counts from the start of the file, including the
// 4-byte record count, and offset + 4 must not pass the end of the vector.
void PutFloatAt(std::vector<uint8_t>* bytes, size_t offset, float f)
{
    memcpy(bytes->data() + offset, &f, sizeof(f));
}
} // namespace

TEST_F(FieldFileTest, EachKindMakesItsField)
{
    std::vector<ForceFieldFileRecord> records = {Record(FIELD_FILE_LINEAR),
                                                 Record(FIELD_FILE_TORQUE),
                                                 Record(FIELD_FILE_VELOCITY),
                                                 Record(FIELD_FILE_SPHERICAL),
                                                 Record(7),
                                                 Record(FIELD_FILE_WIND)};
    ASSERT_EQ(Read(EncodeForceFieldFile(records)), 1);
    std::vector<ForceField*> fields = ActiveFields();
    ASSERT_EQ(fields.size(), 5u) << "the unknown kind makes nothing";
    // The count covers records, not fields: the record of kind 7 still takes a slot in the level
    // arrays, so 6 records give 5 fields.
    ASSERT_EQ(LevelFieldArrays.Count, 6);
    // Newest first.
    const int32_t types[] = {FIELD_TYPE_LINEAR, FIELD_TYPE_SPHERICAL, FIELD_TYPE_VELOCITY,
                             FIELD_TYPE_TORQUE, FIELD_TYPE_LINEAR};
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(fields[i]->Type, types[i]) << i;
    }
    // The half diagonal of the box, sqrt(900 + 1600 + 14400) = 130. Bounds of that size hold the
    // box whichever way it is turned.
    const float extent = std::sqrt(30.0f * 30.0f + 40.0f * 40.0f + 120.0f * 120.0f);
    ForceField* linear = fields[4];
    EXPECT_EQ(linear->Owner, -1);
    EXPECT_EQ(linear->Priority, 0);
    EXPECT_EQ(linear->Mode, FIELD_MODE_FLAT);
    // The field points into the level's arrays instead of holding its own copy, so those arrays
    // must outlive it.
    EXPECT_EQ(linear->Position, &LevelFieldArrays.Positions[0]);
    EXPECT_EQ(linear->Orientation, &LevelFieldArrays.Orientations[0]);
    EXPECT_FLOAT_EQ(linear->Bounds[0], -extent);
    EXPECT_FLOAT_EQ(linear->Bounds[5], extent);
    EXPECT_EQ(linear->Magnitude, 500.0f);
    EXPECT_EQ(linear->Damping, 0.25f);
    EXPECT_EQ(fields[3]->Damping, 0.25f);
    EXPECT_EQ(fields[1]->OuterRadius, 400.0f);
    // A spherical field takes its bounds from the outer radius and ignores the half sizes, hence
    // 400 and not 130.
    EXPECT_EQ(fields[1]->Bounds[0], -400.0f);

    // The wind was the last record, so it heads the list. It is a linear field that drops the
    // record's position and size: it sits at the origin and spans the level extent.
    ForceField* wind = fields[0];
    EXPECT_EQ(WindField, wind);
    EXPECT_EQ(wind->Priority, 2);
    EXPECT_TRUE(VectorsNear(*wind->Position, {0, 0, 0}, 0.0f));
    EXPECT_EQ(wind->Bounds[1], LEVEL_FIELD_EXTENT);
    EXPECT_EQ(wind->HalfSize.y, LEVEL_FIELD_EXTENT);
    EXPECT_EQ(wind->Mode, FIELD_MODE_FLAT);

    // A file's linear field gives a light and a heavy body the same push.
    FrameTime = 0.008f;
    Vector v = {0, 0, 0}, w = {0, 0, 0};
    Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Quaternion q = {0, 0, 0, 1};
    Vector impulses[2], angular;
    for (int i = 0; i < 2; ++i)
    {
        // The target stands at the field's own position, well inside its box. The last value is
        // the mass, 50 or 0.5.
        FieldTarget t = {-1, 1, &records[0].Position, &v, &w, &m, &q, i ? 50.0f : 0.5f};
        // Clears the fields of the previous read, whose wind would otherwise add its own push
        // along z.
        InitForceFields();
        ASSERT_EQ(Read(EncodeForceFieldFile({records[0]})), 1);
        ApplyForceFields(&t, &impulses[i], &angular);
    }
    // Magnitude times frame time along the record's direction: 500 * 0.008 = 4 on z, with no mass
    // in it.
    EXPECT_TRUE(VectorsNear(impulses[0], {0, 0, 500 * 0.008f}, 1e-5f));
    EXPECT_TRUE(VectorsNear(impulses[1], impulses[0], 0.0f));
}

TEST_F(FieldFileTest, ALaterWindTakesOverAndTheEarlierKeepsBlowing)
{
    ForceFieldFileRecord calm = Record(FIELD_FILE_WIND), strong = Record(FIELD_FILE_WIND);
    calm.Magnitude = 100.0f;
    strong.Magnitude = 900.0f;
    ASSERT_EQ(Read(EncodeForceFieldFile({calm, strong})), 1);
    std::vector<ForceField*> fields = ActiveFields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(WindField, fields[0]);
    EXPECT_EQ(fields[1]->Magnitude, 100.0f);
    // The stronger wind's magnitude is the ceiling for the gusts from index 1 on.
    for (int i = 1; i < WIND_GUST_COUNT; ++i)
    {
        EXPECT_LE(WindGustTable.Gusts[i].Strength, 900.0f);
    }
}

// Running out of fields is not a read error: the result stays 1, the pool is filled to its last
// field, and the records left over get none.
TEST_F(FieldFileTest, MoreRecordsThanThePoolHolds)
{
    std::vector<ForceFieldFileRecord> records(FORCE_FIELD_COUNT + 5, Record(FIELD_FILE_LINEAR));
    EXPECT_EQ(Read(EncodeForceFieldFile(records)), 1);
    EXPECT_EQ(ForceFieldList.ActiveCount, FORCE_FIELD_COUNT);
    // Fields runs parallel to the records, and this index lies among the five that found the pool
    // empty, so its entry is null.
    EXPECT_EQ(LevelFieldArrays.Fields[FORCE_FIELD_COUNT + 2], nullptr);
    FreeLevelFields();
    EXPECT_EQ(ForceFieldList.ActiveCount, 0);
    EXPECT_EQ(LevelFieldArrays.Positions, nullptr);
}

// Broken files are read no further than their fault: the result says so, fields of whole
// records before it stay, and nothing is read or allocated past the bytes.
TEST_F(FieldFileTest, BrokenFilesAreRefusedCleanly)
{
    const std::vector<uint8_t> two =
        EncodeForceFieldFile({Record(FIELD_FILE_LINEAR), Record(FIELD_FILE_SPHERICAL)});
    // Changes only the count in the first four bytes and leaves both records in place, so the
    // count and the file size can disagree.
    auto withCount = [&](int32_t count)
    {
        std::vector<uint8_t> b = two;
        memcpy(b.data(), &count, 4);
        return b;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(two.begin(), two.begin() + size); };
    // Offsets are 4 for the count, plus 100 for each record before, plus the place within the
    // record: 4 + 100 + 88 is the outer radius of the second record.
    auto withFloat = [&](size_t offset, float f)
    {
        std::vector<uint8_t> b = two;
        PutFloatAt(&b, offset, f);
        return b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        int fields;
    };
    // A count of zero or less is a valid file with no fields, even with bytes after it. The
    // largest count would need over 200 billion bytes, yet the two records present still make
    // their fields.
    const Case cases[] = {
        {"empty file", {}, 0, 0},
        {"count cut short", cut(3), 0, 0},
        {"no records", withCount(0), 1, 0},
        {"negative count", withCount(-5), 1, 0},
        {"count without its records", cut(4), 0, 0},
        {"first record cut short", cut(4 + 99), 0, 0},
        {"second record cut short", cut(4 + 100 + 50), 0, 1},
        {"count beyond the records", withCount(3), 0, 2},
        {"count far beyond the file", withCount(0x7FFFFFFF), 0, 2},
        {"NaN position", withFloat(4 + 4, nan), 0, 0},
        {"infinite orientation", withFloat(4 + 16 + 8, inf), 0, 0},
        {"NaN outer radius in the second record", withFloat(4 + 100 + 88, nan), 0, 1},
        {"infinite magnitude in the second record", withFloat(4 + 100 + 76, -inf), 0, 1},
        {"whole file", two, 1, 2},
    };
    for (const Case& c : cases)
    {
        InitForceFields();
        EXPECT_EQ(ReadForceFieldFile(c.bytes.data(), c.bytes.size()), c.result) << c.name;
        EXPECT_EQ(ForceFieldList.ActiveCount, c.fields) << c.name;
        // The arrays must be sized by the records the bytes can hold, not by the count the file
        // claims, which reaches 0x7FFFFFFF here.
        EXPECT_LE(LevelFieldArrays.Count, 2) << c.name;
        for (ForceField* f = FirstForceField(); f; f = NextForceField(f))
        {
            EXPECT_TRUE(std::isfinite(f->Position->x) && std::isfinite(f->Bounds[1])) << c.name;
        }
    }
}

TEST_F(FieldFileTest, EveryBuiltInLevelsFileLoads)
{
    LevelDataFolder data(true);
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        InitForceFields();
        // The loader takes its path from the current level, so this has to be set before each
        // load.
        CurrentGame.LevelIndex = level;
        EXPECT_EQ(LoadForceFieldFile(), 1) << LevelInfoTable[level].Directory;
        std::vector<uint8_t> built = BuildLevelFieldFile(level);
        int32_t count;
        // The builder's bytes begin with the record count, so this compares what was loaded from
        // disk with what the builder makes for the same level.
        memcpy(&count, built.data(), 4);
        EXPECT_EQ(LevelFieldArrays.Count, count) << LevelInfoTable[level].Directory;
    }
    // A level without a file has no fields of its own.
    InitForceFields();
    CurrentGame.LevelIndex = 0;
    std::filesystem::remove(data.root / "levels" / "Street1" / "Street1.fld");
    // The file was found earlier in this test, so the cached path has to be dropped for the loader
    // to notice that it is gone.
    PlatformClearPathCache();
    EXPECT_EQ(LoadForceFieldFile(), 0);
    EXPECT_EQ(ForceFieldList.ActiveCount, 0);
}
