// The built-in levels' force fields, derived from their descriptions: every kind has a level
// that uses it, each field stands over the surface it is meant for, and one file serves both
// directions of a track.
#include "level/level_list.h"
#include "physics/force_fields.h"
#include "race/race_clock.h"
#include "tools/databuild/field_files.h"
#include "tools/databuild/level_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{
// What one level's description yields, held in memory for a test to compare: the records say where
// fields stand and how they push, and the surfaces say what lies under them. The tests that need
// live fields encode the records, read them back through the game's reader and then query or apply
// the result.
struct LevelFields
{
    LevelGeometry geometry;
    std::vector<LevelSurface> surfaces;
    std::vector<ForceFieldFileRecord> records;
};

// Surfaces and records come from the same geometry, so their positions can be compared directly.
// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
LevelFields Derive(int level)
{
    LevelFields f;
    EXPECT_EQ(BuildLevelGeometry(GetLevelDesign(level), &f.geometry), 1);
    DeriveLevelSurfaces(f.geometry, 0, &f.surfaces);
    DeriveLevelFields(f.geometry, &f.records);
    return f;
}

// Boxes are checked through HalfSize and Orientation; a sprinkler or dust devil is checked through
// OuterRadius instead.
bool IsBox(uint32_t kind)
{
    return kind == FIELD_FILE_LINEAR || kind == FIELD_FILE_TORQUE || kind == FIELD_FILE_VELOCITY;
}

class BuiltFieldsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFrameTime = FrameTime;
        // A fixed frame time keeps the impulses independent of whatever test ran before.
        FrameTime = 0.008f;
        InitForceFields();
    }
    void TearDown() override
    {
        // Clears the last level's fields so that they do not act in a later test.
        InitForceFields();
        FrameTime = savedFrameTime;
    }
    float savedFrameTime;
};
} // namespace

TEST_F(BuiltFieldsTest, EveryKindHasALevelThatUsesIt)
{
    std::set<uint32_t> kinds;
    int levelsWithFields = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        LevelFields f = Derive(level);
        levelsWithFields += !f.records.empty();
        int winds = 0;
        for (const ForceFieldFileRecord& r : f.records)
        {
            kinds.insert(r.Kind);
            winds += r.Kind == FIELD_FILE_WIND;
        }
        EXPECT_LE(winds, 1) << LevelInfoTable[level].Directory;
        std::vector<uint8_t> bytes = BuildLevelFieldFile(level);
        EXPECT_EQ(bytes, BuildLevelFieldFile(level)) << "the same description, the same bytes";
        // Four bytes come ahead of the records, so a level without fields still has a file of four
        // bytes.
        EXPECT_EQ(bytes.size(), 4 + FORCE_FIELD_RECORD_BYTES * f.records.size());
    }
    // Relies on the kinds having consecutive values from linear to wind; a kind numbered outside
    // that range would go unchecked.
    for (uint32_t kind = FIELD_FILE_LINEAR; kind <= FIELD_FILE_WIND; ++kind)
    {
        EXPECT_EQ(kinds.count(kind), 1u) << "no level has a field of kind " << kind;
    }
    EXPECT_GE(levelsWithFields, BUILTIN_LEVEL_COUNT / 2);
}

// A car on the surface under a box field is inside it, and a sprinkler or dust devil reaches the
// ground under it.
TEST_F(BuiltFieldsTest, FieldsStandOverTheSurfaceTheyAreFor)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        LevelFields f = Derive(level);
        const std::string name = LevelInfoTable[level].Directory;
        // Starting from no fields is what makes record i land in Fields[i] below.
        InitForceFields();
        std::vector<uint8_t> bytes = EncodeForceFieldFile(f.records);
        ASSERT_EQ(ReadForceFieldFile(bytes.data(), bytes.size()), 1) << name;
        for (size_t i = 0; i < f.records.size(); ++i)
        {
            const ForceFieldFileRecord& r = f.records[i];
            const ForceField* field = LevelFieldArrays.Fields[i];
            ASSERT_NE(field, nullptr) << name << " record " << i;
            // A wind is checked only for having loaded, not for what lies under it.
            if (r.Kind == FIELD_FILE_WIND)
            {
                continue;
            }
            float groundY;
            // The search goes down from the record's own position, so a field whose centre is
            // below its surface fails here.
            ASSERT_TRUE(
                FindSurfaceBelow(f.surfaces, r.Position.x, r.Position.y, r.Position.z, &groundY))
                << name << " record " << i << " stands over nothing";
            // y grows downwards, so subtracting 40 puts the point above the ground.
            Vector car = {r.Position.x, groundY - 40.0f, r.Position.z};
            if (IsBox(r.Kind))
            {
                EXPECT_TRUE(field->Contains(field, &car)) << name << " record " << i;
                // One full box height above the car. With a half height of 100 and the ground at
                // 0, the car is at -40 and this point at -240, too far apart for both to be inside
                // an upright box.
                Vector high = {car.x, groundY - 40.0f - 2 * r.HalfSize.y, car.z};
                EXPECT_FALSE(field->Contains(field, &high)) << name << " record " << i;
            }
            else
            {
                // The centre must be within half the outer radius of the ground: less than 200
                // units away for a radius of 400.
                EXPECT_LT(std::fabs(groundY - r.Position.y), r.OuterRadius * 0.5f)
                    << name << " record " << i;
                EXPECT_GT(r.Position.y, groundY - r.OuterRadius) << name;
            }
        }
    }
}

// One file serves both directions: a box pushes a car the same whichever way it drives through.
TEST_F(BuiltFieldsTest, BoxesPushTheSameBothWaysRound)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        LevelFields f = Derive(level);
        for (const ForceFieldFileRecord& r : f.records)
        {
            if (!IsBox(r.Kind))
            {
                continue;
            }
            // Only this record is loaded, so an overlapping field cannot add to the impulse being
            // compared.
            InitForceFields();
            std::vector<uint8_t> bytes = EncodeForceFieldFile({r});
            ASSERT_EQ(ReadForceFieldFile(bytes.data(), bytes.size()), 1);
            Vector impulse[2], angular[2];
            for (int way = 0; way < 2; ++way)
            {
                // The same speed along the box's look axis, forwards and then backwards.
                Vector v = ScaleVector(r.Orientation.look, way ? -1500.0f : 1500.0f);
                Vector w = {0, 0, 0};
                // The car stays upright and unturned both ways, so the velocity is the only thing
                // that differs between the two calls.
                Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                Quaternion q = {0, 0, 0, 1};
                FieldTarget t = {-1, 1, &r.Position, &v, &w, &m, &q, 1.5f};
                ApplyForceFields(&t, &impulse[way], &angular[way]);
            }
            EXPECT_NEAR(impulse[0].x, impulse[1].x, 1e-3f) << LevelInfoTable[level].Directory;
            EXPECT_NEAR(impulse[0].y, impulse[1].y, 1e-3f) << LevelInfoTable[level].Directory;
            EXPECT_NEAR(impulse[0].z, impulse[1].z, 1e-3f) << LevelInfoTable[level].Directory;
            if (r.Kind != FIELD_FILE_TORQUE) // an upright car is not turned
            {
                // Two zero impulses would also match, so the box must be shown to push.
                EXPECT_GT(VectorLength(&impulse[0]), 0.0f)
                    << "a box that pushes nothing in " << LevelInfoTable[level].Directory;
            }
        }
    }
}

// The slope pushes lie on sloping road and push down it; updrafts push up.
TEST_F(BuiltFieldsTest, SlopePushesGoDownhillAndUpdraftsUp)
{
    int slopes = 0, updrafts = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        LevelFields f = Derive(level);
        for (const ForceFieldFileRecord& r : f.records)
        {
            if (r.Kind != FIELD_FILE_LINEAR || r.Direction.y == 0.0f)
            {
                continue;
            }
            // Nearly straight up, as up is negative y. Every other push with a vertical part is
            // taken for a slope and must point down.
            if (r.Direction.y < -0.99f)
            {
                ++updrafts;
                continue;
            }
            ++slopes;
            ASSERT_GT(r.Direction.y, 0.0f) << "y grows downwards";
            // The road along the push falls the way it points.
            float ahead, behind;
            // One half depth ahead of the centre and one behind, along the push.
            Vector a = AddVectors(r.Position, ScaleVector(r.Direction, r.HalfSize.z));
            Vector b = SubtractVectors(r.Position, ScaleVector(r.Direction, r.HalfSize.z));
            // The search starts 500 units higher, because a point on the slanting line may lie
            // under the road surface.
            ASSERT_TRUE(FindSurfaceBelow(f.surfaces, a.x, a.y - 500.0f, a.z, &ahead));
            ASSERT_TRUE(FindSurfaceBelow(f.surfaces, b.x, b.y - 500.0f, b.z, &behind));
            // The larger y is the lower road: 60 ahead and 20 behind means a fall of 40.
            EXPECT_GT(ahead, behind) << LevelInfoTable[level].Directory;
        }
    }
    // Keeps the loop from passing when no level has such fields.
    EXPECT_GE(slopes, 1);
    EXPECT_GE(updrafts, 2);
}
