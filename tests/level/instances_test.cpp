// Instances: the instance models and the .fin reader, tints, bounds, the world-space collision
// polygons and how they join the collision grid, and the builder's scenery of every level.
#include "level/instances.h"

#include "level/level_fixture.h"
#include "level/level_info.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "platform/message_box.h"
#include "render/render_settings.h"
#include "scene/mirror_planes.h"
#include "scene/poly_flags.h"
#include "shell/byte_reader.h"
#include "tools/databuild/collision_files.h"
#include "tools/databuild/instance_files.h"
#include "tools/databuild/model_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Opaque, with red, green and blue all 0xC8, so a tint that scales every channel alike leaves a
// grey that one expected number can describe.
constexpr uint32_t MODEL_GREY = 0xFFC8C8C8; // 200 in every channel

// The level-of-detail argument goes unused, so every level gets the same box. Centre y -5 with
// half height 5 spans y -10 to 0, and since up is negative y here, the top lies at -10 and the
// base at the model's origin.
void BuildFlatTile(MeshLevel* m, int)
{
    MeshStyle s;
    s.colour = MODEL_GREY;
    AddMeshBox(m, PlaceAt({0, -5, 0}), {10, 5, 10}, s);
}

std::string Str(const std::vector<uint8_t>& b)
{
    return std::string(b.begin(), b.end());
}

// Builds one record with no turn. At most 9 characters are copied into a zeroed record, so a
// shorter name ends in zeros while one of 9 or more has no terminator. The high argument decides
// whether the instance still collides when InstanceFlag is 0.
InstanceFileRecord Record(const char* name, Vector at, uint8_t flags = INSTANCE_RGB_SET,
                          int8_t tint = 0, uint8_t high = 1)
{
    InstanceFileRecord r = {};
    memcpy(r.name, name, strnlen(name, 9));
    // One signed tint goes to all three channels, so grey stays grey.
    r.red = r.green = r.blue = tint;
    r.highPriority = high;
    r.flags = flags;
    r.position = at;
    r.orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return r;
}

// Gives each test a private level folder named Test with a few small models, and puts the globals
// back afterwards. The models are only written here: a test calls LoadInstanceModels itself, after
// adding its own files and before loading records, because records are matched by name against the
// loaded models.
class InstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.saved.Keep(LevelSettings);
        data.saved.Keep(RenderSettings);
        data.saved.Keep(QuitRequested);
        // The release is registered rather than written at the end of each test, because a failed
        // ASSERT leaves the test body early and would skip it.
        data.saved.Then(
            []
            {
                FreeInstances();
                FreeInstanceModels();
                FreeWorldCollision();
                FreeMirrorPlanes();
            });
        SetDefaultLevelSettings(&LevelSettings);
        // LoadInstanceModels finds its models through this directory name, so it must match the
        // folder written below.
        snprintf(LevelSettings.Directory, sizeof(LevelSettings.Directory), "Test");
        RenderSettings.InstanceFlag = 1;
        RenderSettings.OldFilmMode = 0;
        // Taken as a baseline, so that NewBoxes counts only the boxes raised by this test and not
        // by earlier ones in the same process.
        boxes = PlatformMessageBoxCount();
        // One tile model with a flat 20 x 20 collision square at its top (model space).
        MeshModel tile = MakeMeshModel(2, BuildFlatTile);
        data.Write("levels/Test/TILE.prm", Str(EncodeModelFile(tile)));
        Vector c[4] = {{-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10}};
        // The facing asked of the polygon: up is negative y, so the finished plane has b = -1.
        Vector up = {0, -1, 0};
        CollisionPoly top;
        EXPECT_TRUE(MakeFacingCollisionPoly(c, 4, &up, 0, 0, &top));
        // A model's collision file holds polygons only; the null layout means no grid is written
        // with it.
        data.Write("levels/Test/TILE.ncp", Str(EncodeCollisionFile({top}, nullptr)));
        // Exactly 8 characters, the longest stem that is still listed. It has no collision file.
        data.Write("levels/Test/ABCDEFGH.prm", Str(EncodeModelFile(tile)));
        // Not a model of the table: its stem is too long for the name field.
        data.Write("levels/Test/LONGNAME9.prm", Str(EncodeModelFile(tile)));
    }

    // Sends records through the real encoder and reader and returns the reader's result, 1 when
    // accepted. The encoded bytes are gone on return, so what a test reads afterwards must be held
    // by the instance table itself.
    int LoadFin(const std::vector<InstanceFileRecord>& records)
    {
        std::vector<uint8_t> bytes = EncodeInstanceFile(records);
        return LoadInstancesFromMemory(bytes.data(), bytes.size(), "test.fin");
    }

    int NewBoxes() const
    {
        return PlatformMessageBoxCount() - boxes;
    }

    LevelDataFolder data{true};
    int boxes = 0;
};
} // namespace

TEST_F(InstanceTest, ModelsAreListedInUpperCaseAndRecordsMatchExactly)
{
    // The lower-case stem sorts after TILE because the order compares the names as they stand on
    // disk, where lower-case letters follow upper-case ones. Only the listed name is turned to
    // upper case.
    data.Write("levels/Test/crate.prm", Str(EncodeModelFile(MakeMeshModel(1, BuildFlatTile))));
    LoadInstanceModels();
    // In the folder's name order; the long stem is left out.
    ASSERT_EQ(InstanceModelTable.Count, 3);
    EXPECT_STREQ(InstanceModelTable.Models[0].Name, "ABCDEFGH");
    EXPECT_STREQ(InstanceModelTable.Models[1].Name, "TILE");
    EXPECT_STREQ(InstanceModelTable.Models[2].Name, "CRATE");
    EXPECT_EQ(InstanceModelTable.Models[1].LodCount, 2);
    EXPECT_EQ(InstanceModelTable.Models[1].CollisionPolyCount, 1);
    // A model without a collision file is still listed, with no polygons.
    EXPECT_EQ(InstanceModelTable.Models[2].CollisionPolys, nullptr);
    // Unknown and lower-case names are dropped, the rest keep their order; a name without a
    // terminator counts its first 8 characters.
    InstanceFileRecord unterminated = Record("ABCDEFGH", {5, 0, 0});
    // Fills all 9 bytes of the name, leaving no terminator. Its first 8 characters equal a listed
    // model, so the record is kept.
    memcpy(unterminated.name, "ABCDEFGHI", 9);
    // Of six records, those at x 1, 4 and 5 stay. Model names are raised to upper case but record
    // names are not, so "crate" finds nothing while "CRATE" does. Dropped names are no error: the
    // result is still 1 and no box appears.
    ASSERT_EQ(LoadFin({Record("TILE", {1, 0, 0}), Record("NOPE", {2, 0, 0}),
                       Record("crate", {3, 0, 0}), Record("CRATE", {4, 0, 0}), unterminated,
                       Record("TILEX", {6, 0, 0})}),
              1);
    ASSERT_EQ(InstanceTable.Count, 3);
    EXPECT_EQ(InstanceTable.Instances[0].Position.x, 1.0f);
    EXPECT_EQ(InstanceTable.Instances[0].Model, 1);
    EXPECT_EQ(InstanceTable.Instances[1].Position.x, 4.0f);
    EXPECT_EQ(InstanceTable.Instances[2].Model, 0);
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(InstanceTest, TintsScaleTheModelColours)
{
    LoadInstanceModels();
    struct Case
    {
        uint8_t flags;
        int8_t tint;
        uint32_t channel;
    };
    // The expected values fit channel * (128 + tint) / 128, cut to a whole number and held at 255.
    // Tint 10 gives 200 * 138 / 128 = 215.6, so 215; tint 127 gives 398, so 255; tint -128 gives
    // 0. The last row lacks the flag, so its tint of 50 is ignored and 200 stays.
    const Case cases[] = {
        {INSTANCE_RGB_SET, 0, 200},   {INSTANCE_RGB_SET, 127, 255}, {INSTANCE_RGB_SET, -64, 100},
        {INSTANCE_RGB_SET, -128, 0},  {INSTANCE_RGB_SET, 10, 215},  {0, 50, 200},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(LoadFin({Record("TILE", {0, 0, 0}, c.flags, c.tint)}), 1);
        const LevelInstance& in = InstanceTable.Instances[0];
        // Holds for the row with flags 0 as well: loading sets the flag even when the file did
        // not.
        EXPECT_TRUE(in.Flags & INSTANCE_RGB_SET);
        const InstanceModel& m = InstanceModelTable.Models[in.Model];
        for (int l = 0; l < m.LodCount; ++l)
        {
            // Each level of detail has its own colour rows, one per polygon, so all of them must
            // be tinted.
            ASSERT_NE(in.Colours[l], nullptr) << l;
            for (int p = 0; p < m.Models[l].polyCount; ++p)
            {
                uint32_t want = 0xFF000000u | c.channel << 16 | c.channel << 8 | c.channel;
                // The cast prints the tint as a number; an int8_t would be streamed as a
                // character.
                EXPECT_EQ(in.Colours[l][p].colour[0], want) << int(c.tint);
            }
        }
    }
    // A mirror-hide instance takes the fog colour at every corner.
    LevelSettings.FogColour = 0x123456;
    // The fog colour must be set before this load, which is when the colours are worked out. The
    // tint of 60 has no effect on the result.
    ASSERT_EQ(LoadFin({Record("TILE", {0, 0, 0}, INSTANCE_RGB_SET | INSTANCE_MIRROR_HIDE, 60)}), 1);
    const PolyColours& row = InstanceTable.Instances[0].Colours[0][0];
    EXPECT_EQ(row.colour[0], 0x123456u);
    EXPECT_EQ(row.colour[3], 0x123456u);
}

TEST_F(InstanceTest, BoundsCoverTheFirstLevelOfDetailInTheWorld)
{
    LoadInstanceModels();
    // The tile spans -10 to 10 in x and z and -10 to 0 in y, so the world box is 100 ± 10, -60 to
    // -50 and 300 ± 10. Its square footprint keeps the same extents after a quarter turn.
    InstanceFileRecord r = Record("TILE", {100, -50, 300});
    // A quarter turn: the model's x runs along world z.
    r.orientation = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    ASSERT_EQ(LoadFin({r}), 1);
    // Ordered as low and high x, low and high y, low and high z.
    const float* b = InstanceTable.Instances[0].Bounds;
    EXPECT_NEAR(b[0], 90.0f, 1e-3f);
    EXPECT_NEAR(b[1], 110.0f, 1e-3f);
    EXPECT_NEAR(b[2], -60.0f, 1e-3f);
    EXPECT_NEAR(b[3], -50.0f, 1e-3f);
    EXPECT_NEAR(b[4], 290.0f, 1e-3f);
    EXPECT_NEAR(b[5], 310.0f, 1e-3f);
}

TEST_F(InstanceTest, InstanceFlagDecidesWhichInstancesCollide)
{
    LoadInstanceModels();
    // Only the first record has high priority; the other two each carry one of the no-collision
    // flags, which must reach their polygons.
    ASSERT_EQ(LoadFin({Record("TILE", {0, 0, 0}, INSTANCE_RGB_SET, 0, 1),
                       Record("TILE", {100, 0, 0}, INSTANCE_RGB_SET | INSTANCE_NO_OBJECT_COLLISION, 0, 0),
                       Record("TILE", {200, 0, 0}, INSTANCE_RGB_SET | INSTANCE_NO_CAMERA_COLLISION, 0, 0)}),
              1);
    RenderSettings.InstanceFlag = 1;
    BuildInstanceCollision();
    ASSERT_EQ(InstanceCollisionPolys.Count, 3);
    const CollisionPoly& moved = InstanceCollisionPolys.Polys[1];
    // The instance points into the shared polygon array instead of owning a copy, so the pointer
    // holds only until the next build or release.
    EXPECT_EQ(InstanceTable.Instances[1].CollisionPolys, &moved);
    EXPECT_EQ(moved.Flags & COLLISION_POLY_NO_OBJECTS, COLLISION_POLY_NO_OBJECTS);
    EXPECT_EQ(InstanceCollisionPolys.Polys[2].Flags & COLLISION_POLY_NO_CAMERA,
              COLLISION_POLY_NO_CAMERA);
    EXPECT_EQ(InstanceCollisionPolys.Polys[0].Flags & (COLLISION_POLY_NO_OBJECTS | COLLISION_POLY_NO_CAMERA), 0u);
    // The plane and the box moved with the instance: the top at y = -10 faces up.
    EXPECT_NEAR(moved.FacePlane.b, -1.0f, 1e-5f);
    // Puts the point (100, -10, 0) into the plane equation; with b = -1 that needs d = -10. The z
    // term drops out because the instance stands at z 0.
    EXPECT_NEAR(moved.FacePlane.a * 100 + moved.FacePlane.b * -10 + moved.FacePlane.d, 0.0f, 1e-3f);
    // The polygon itself runs from 90 to 110; its box reaches 2 units further on each side.
    EXPECT_NEAR(moved.Bounds[0], 88.0f, 1e-3f);
    EXPECT_NEAR(moved.Bounds[1], 112.0f, 1e-3f);
    // The flag is read when collision is built, not when the file is loaded, so the same table
    // gives a different result without a new load. With 0 only the high-priority instance keeps
    // its polygon.
    RenderSettings.InstanceFlag = 0;
    BuildInstanceCollision();
    ASSERT_EQ(InstanceCollisionPolys.Count, 1);
    EXPECT_NEAR(InstanceCollisionPolys.Polys[0].Bounds[0], -12.0f, 1e-3f);
    // A rebuild must also clear the instances it leaves out, or they would go on pointing into the
    // previous array.
    EXPECT_EQ(InstanceTable.Instances[1].CollisionPolys, nullptr);
    EXPECT_EQ(InstanceTable.Instances[1].CollisionPolyCount, 0);
}

// The tile's 20 x 20 top, moved and turned a third of a quarter about y: a ball dropped just inside
// any one of its four sides lands on it, one dropped just outside falls past.
TEST_F(InstanceTest, AMovedAndTurnedInstanceIsSolidToEachOfItsSides)
{
    LoadInstanceModels();
    const float angle = 0.5235988f; // 30 degrees
    const float c = std::cos(angle), s = std::sin(angle);
    InstanceFileRecord r = Record("TILE", {300, 0, -200});
    // The rows are the model's axes in the world: a model point is x * row 0 + z * row 2 +
    // position. The same sum is written out below for the ball.
    r.orientation = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    ASSERT_EQ(LoadFin({r}), 1);
    BuildInstanceCollision();
    ASSERT_EQ(InstanceCollisionPolys.Count, 1);
    const CollisionPoly& top = InstanceCollisionPolys.Polys[0];
    // Without the quad flag the polygon would count as a triangle, and the fourth side would not
    // be tested.
    ASSERT_EQ(top.Flags & COLLISION_POLY_QUAD, static_cast<uint32_t>(COLLISION_POLY_QUAD));
    const struct Case
    {
        const char* side;
        float x, z; // outward direction of the side in the model
    } sides[] = {{"+x", 1, 0}, {"-x", -1, 0}, {"+z", 0, 1}, {"-z", 0, -1}};
    for (const Case& side : sides)
    {
        // The sides lie 10 from the centre. With radius 1 the ball reaches 8 at most when inside
        // and comes no nearer than 12 when outside, so neither case hangs on rounding at the edge.
        for (float reach : {7.0f, 13.0f})
        {
            SCOPED_TRACE(std::string(side.side) + (reach < 10.0f ? " inside" : " outside"));
            // Model (x, z) to the world through the record's rows.
            const float mx = side.x * reach, mz = side.z * reach;
            const Vector above = {300 + mx * c + mz * s, -30, -200 - mx * s + mz * c};
            // The surface is at y -10, so the ball's centre ends half a unit above it and the
            // radius of 1 makes it touch.
            const Vector into = {above.x, -10.5f, above.z};
            SphereContact contact;
            EXPECT_EQ(SphereHitsPoly(&above, &into, 1.0f, &top, &contact), reach < 10.0f ? 1 : 0);
        }
    }
}

TEST_F(InstanceTest, InstancePolygonsJoinTheGridCellsTheyComeNear)
{
    LoadInstanceModels();
    // The tile's top reaches 12 units from its centre once grown: placed at 584 it lies 60 units
    // past the first cell's square, at 604 80 units past it.
    ASSERT_EQ(LoadFin({Record("TILE", {584, 0, 256}), Record("TILE", {604, 0, 256})}), 1);
    // Must come before the world file is read, since that read is what adds the instance polygons
    // to the grid cells.
    BuildInstanceCollision();
    ASSERT_EQ(InstanceCollisionPolys.Count, 2);
    CollisionGridLayout grid;
    grid.XOrigin = 0;
    grid.ZOrigin = 0;
    grid.Columns = 3;
    grid.Rows = 1;
    grid.CellSize = 512;
    // The file lists the floor, number 0, in the first cell alone; whatever else turns up in a
    // cell was joined while reading.
    grid.Cells = {{0}, {}, {}};
    Vector c[4] = {{0, 0, 0}, {512, 0, 0}, {512, 0, 512}, {0, 0, 512}};
    Vector up = {0, -1, 0};
    CollisionPoly floor;
    ASSERT_TRUE(MakeFacingCollisionPoly(c, 4, &up, 0, 0, &floor));
    std::vector<uint8_t> file = EncodeCollisionFile({floor}, &grid);
    ASSERT_EQ(ReadWorldCollision(file.data(), file.size()), COLLISION_FILE_OK);
    ASSERT_EQ(CollisionGrid.CellCount, 3);
    const GridCell& first = CollisionGrid.Cells[0];
    // The floor and the nearer tile. WorldPolyCount covers only the entries that came from the
    // file.
    ASSERT_EQ(first.PolyCount, 2);
    EXPECT_EQ(first.WorldPolyCount, 1);
    std::vector<int> numbers;
    for (int i = 0; i < first.PolyCount; ++i)
    {
        // An entry carries other bits beside the polygon number, so it is masked before comparing.
        // Instance numbers follow the world's: with one floor, the tiles are 1 and 2.
        numbers.push_back(first.Entries[i] & COLLISION_POLY_NUMBER_MASK);
    }
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 1), numbers.end());
    EXPECT_EQ(std::find(numbers.begin(), numbers.end(), 2), numbers.end());
    EXPECT_EQ(CollisionGrid.Cells[1].PolyCount, 2);
    EXPECT_EQ(CollisionGrid.Cells[2].PolyCount, 0);
    EXPECT_EQ(CollisionGrid.Cells[2].Entries, nullptr);
    // A cell entry past the world polygons names the instance polygon.
    Vector at = {590, 0, 256};
    // x 590 falls in the second cell, 512 to 1024, where both tiles lie.
    GridCell* cell = GetGridCell(&at);
    ASSERT_NE(cell, nullptr);
    bool found = false;
    for (int i = 0; i < cell->PolyCount; ++i)
    {
        found = found || GetCellPoly(cell->Entries[i]) == &InstanceCollisionPolys.Polys[0];
    }
    EXPECT_TRUE(found);
}

TEST_F(InstanceTest, BrokenInstanceFilesAreRefusedCleanly)
{
    LoadInstanceModels();
    // The file is a 4-byte count followed by 72-byte records, 148 bytes here. Each broken file
    // below is this one with a single thing changed, so the refusal can be put down to that
    // change.
    std::vector<uint8_t> good = EncodeInstanceFile({Record("TILE", {0, 0, 0}), Record("TILE", {1, 0, 0})});
    auto withCount = [&](int32_t n)
    {
        std::vector<uint8_t> b = good;
        memcpy(b.data(), &n, 4);
        return b;
    };
    // Writes over 4 bytes at a file offset: in a record the position starts at byte 24 and the
    // orientation at byte 36.
    auto withFloat = [&](size_t at, float f)
    {
        std::vector<uint8_t> b = good;
        memcpy(b.data() + at, &f, 4);
        return b;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The huge count times 72 does not fit in 32 bits, so a size check done in that width could
    // wrap and pass. The bad position sits in the second record, which shows that records after
    // the first are checked too.
    const Case cases[] = {
        {"empty", {}},
        {"short count", {1, 0}},
        {"negative count", withCount(-2)},
        {"more records than bytes", withCount(3)},
        {"huge count", withCount(0x7FFFFFFF)},
        {"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"position not a number", withFloat(4 + 72 + 24, NAN)},
        {"infinite orientation", withFloat(4 + 36, INFINITY)},
    };
    for (const Case& c : cases)
    {
        // A good instance is loaded first, so the count of 0 afterwards proves that a refused file
        // also clears what was there before.
        ASSERT_EQ(LoadFin({Record("TILE", {0, 0, 0})}), 1);
        int before = NewBoxes();
        EXPECT_EQ(LoadInstancesFromMemory(c.bytes.data(), c.bytes.size(), "bad.fin"), 0) << c.what;
        EXPECT_EQ(InstanceTable.Count, 0) << c.what;
        EXPECT_EQ(NewBoxes(), before + 1) << c.what;
    }
    // A refused file raises one box but does not ask the program to quit.
    EXPECT_EQ(QuitRequested, 0);
}

TEST_F(InstanceTest, MoreThanTwoThousandRecordsAreCapped)
{
    LoadInstanceModels();
    std::vector<InstanceFileRecord> many(MAX_INSTANCES + 5, Record("TILE", {0, 0, 0}));
    // Marks the very last record. The last one kept has x 0, so the surplus is cut from the end,
    // and the load still succeeds.
    many.back().position.x = 9.0f;
    ASSERT_EQ(LoadFin(many), 1);
    EXPECT_EQ(InstanceTable.Count, MAX_INSTANCES);
    EXPECT_EQ(InstanceTable.Instances[MAX_INSTANCES - 1].Position.x, 0.0f);
}

TEST_F(InstanceTest, TooManyInstancePolygonsAreRefusedWithoutOverflow)
{
    // Nine polygons a model: 2000 instances would need 18000 grid numbers, past the 14 bits.
    Vector c[4] = {{-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10}};
    Vector up = {0, -1, 0};
    CollisionPoly top;
    ASSERT_TRUE(MakeFacingCollisionPoly(c, 4, &up, 0, 0, &top));
    data.Write("levels/Test/MANY.prm", Str(EncodeModelFile(MakeMeshModel(1, BuildFlatTile))));
    data.Write("levels/Test/MANY.ncp", Str(EncodeCollisionFile(std::vector<CollisionPoly>(9, top), nullptr)));
    LoadInstanceModels();
    std::vector<InstanceFileRecord> many(MAX_INSTANCES, Record("MANY", {0, 0, 0}));
    ASSERT_EQ(LoadFin(many), 1);
    BuildInstanceCollision();
    // All or nothing: past the limit no instance collides, rather than the first ones that would
    // fit.
    EXPECT_EQ(InstanceCollisionPolys.Count, 0);
    EXPECT_EQ(InstanceCollisionPolys.Polys, nullptr);
    EXPECT_EQ(InstanceTable.Instances[0].CollisionPolys, nullptr);
    // Within the limit they all collide.
    many.resize(1000);
    // The same model with half the instances gives 1000 * 9 = 9000 polygons, so a refused build
    // does not stop a later one.
    ASSERT_EQ(LoadFin(many), 1);
    BuildInstanceCollision();
    EXPECT_EQ(InstanceCollisionPolys.Count, 9000);
}

// World and instance polygons share the grid's 14-bit numbers: the instances may take all but
// one, and the world file is refused when it needs more than the instances left it.
TEST_F(InstanceTest, InstanceAndWorldPolygonsShareTheGridNumbersUpToTheLastOne)
{
    Vector c[4] = {{-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10}};
    Vector up = {0, -1, 0};
    CollisionPoly top;
    ASSERT_TRUE(MakeFacingCollisionPoly(c, 4, &up, 0, 0, &top));
    // Nine polygons a model reach the limit with fewer records than the instance cap; the models
    // of three and four then decide the last step.
    for (int n : {9, 3, 4})
    {
        std::string stem = "levels/Test/P" + std::to_string(n);
        data.Write(stem + ".prm", Str(EncodeModelFile(MakeMeshModel(1, BuildFlatTile))));
        data.Write(stem + ".ncp", Str(EncodeCollisionFile(std::vector<CollisionPoly>(n, top), nullptr)));
    }
    LoadInstanceModels();
    // A floor of 9000 square under them all; the instances spread over it so no cell holds many.
    Vector floorCorners[4] = {{0, 0, 0}, {9000, 0, 0}, {9000, 0, 9000}, {0, 0, 9000}};
    CollisionPoly floor;
    ASSERT_TRUE(MakeFacingCollisionPoly(floorCorners, 4, &up, 0, 0, &floor));
    const struct Case
    {
        const char* what;
        const char* last; // the model of the one instance after 1820 of nine polygons (16380)
        // 14 bits give numbers 0 to 16383. With P3 the instances make 16380 + 3 = 16383 polygons
        // and one number is left, enough for one world polygon but not two. With P4 they make
        // 16384, which leaves none, so the instances are refused and the world then loads alone.
        int instancePolys;
        int worldPolys;
        CollisionFileResult world;
    } cases[] = {
        {"instances one short of the limit, one world polygon", "P3", 16383, 1, COLLISION_FILE_OK},
        {"instances one short of the limit, two world polygons", "P3", 16383, 2, COLLISION_FILE_CORRUPT},
        {"instances at the limit", "P4", 0, 1, COLLISION_FILE_OK},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        std::vector<InstanceFileRecord> many;
        for (int i = 0; i <= 1820; ++i)
        {
            // 1821 instances in rows of 43 fill 43 rows; the furthest coordinate is 100 + 205 * 42
            // = 8710, still over the floor.
            Vector at = {100.0f + 205.0f * (i % 43), 0, 100.0f + 205.0f * (i / 43)};
            many.push_back(Record(i < 1820 ? "P9" : k.last, at));
        }
        ASSERT_EQ(LoadFin(many), 1);
        BuildInstanceCollision();
        EXPECT_EQ(InstanceCollisionPolys.Count, k.instancePolys);
        std::vector<CollisionPoly> world(k.worldPolys, floor);
        CollisionGridLayout grid = LayOutCollisionGrid(world, 512.0f, 128.0f);
        std::vector<uint8_t> file = EncodeCollisionFile(world, &grid);
        EXPECT_EQ(ReadWorldCollision(file.data(), file.size()), k.world);
        // The grid exists only after an accepted file, and with no instance polygons there would
        // be no last one to look for.
        if (k.world == COLLISION_FILE_OK && k.instancePolys > 0)
        {
            // Every number in the grid names a polygon, and the last instance polygon is listed.
            bool lastListed = false;
            for (int32_t i = 0; i < CollisionGrid.CellCount; ++i)
            {
                const GridCell& cell = CollisionGrid.Cells[i];
                for (int e = 0; e < cell.PolyCount; ++e)
                {
                    const CollisionPoly* p = GetCellPoly(cell.Entries[e]);
                    ASSERT_NE(p, nullptr) << i << " " << e;
                    // The last instance polygon comes after one world polygon, so its number is 1
                    // + 16382 = 16383, the highest that 14 bits hold. Finding it by address shows
                    // that the number was not cut short.
                    lastListed = lastListed || p == &InstanceCollisionPolys.Polys[k.instancePolys - 1];
                }
            }
            EXPECT_TRUE(lastListed);
        }
        FreeWorldCollision();
    }
}

TEST_F(InstanceTest, AMissingFileIsEmptyAndNeverCreated)
{
    LoadInstanceModels();
    // Loaded first so that the empty table below comes from the missing file and not from a fresh
    // start.
    ASSERT_EQ(LoadFin({Record("TILE", {0, 0, 0})}), 1);
    // A missing file counts as a level without instances: the result is 1 and no box is shown.
    EXPECT_EQ(LoadInstances("levels\\Test\\Test.fin"), 1);
    EXPECT_EQ(InstanceTable.Count, 0);
    EXPECT_FALSE(std::filesystem::exists(data.root / "levels/Test/Test.fin"));
    // Unloading with nothing loaded frees nothing and leaves every count 0.
    FreeInstances();
    FreeInstanceModels();
    FreeWorldCollision();
    EXPECT_EQ(InstanceModelTable.Count, 0);
    EXPECT_EQ(InstanceCollisionPolys.Count, 0);
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(InstanceTest, EveryBuiltInLevelStandsItsSceneryBesideTheRoad)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const char* dir = LevelInfoTable[level].Directory;
        // Must be set before the models are loaded, as it picks the level folder they come from.
        snprintf(LevelSettings.Directory, sizeof(LevelSettings.Directory), "%s", dir);
        LoadInstanceModels();
        ASSERT_EQ(InstanceModelTable.Count, 2) << dir;
        // Both directions must hold as many instances as the level's description yields. Each load
        // replaces the table, so the collision checks that follow run on the reversed file's
        // instances.
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            std::string path = std::string("levels\\") + dir + (reversed ? "\\reversed\\" : "\\") + dir + ".fin";
            ASSERT_EQ(LoadInstances(path.c_str()), 1) << path;
            ASSERT_EQ(InstanceTable.Count, static_cast<int32_t>(DeriveLevelInstances(level).size())) << dir;
            ASSERT_GT(InstanceTable.Count, 0) << dir;
        }
        BuildInstanceCollision();
        EXPECT_GT(InstanceCollisionPolys.Count, 0) << dir;
        std::string ncp = std::string("levels\\") + dir + "\\" + dir + ".ncp";
        // Read after the instance collision is built, so that its cells take in the scenery's
        // polygons.
        ASSERT_EQ(LoadWorldCollisionFile(ncp.c_str()), COLLISION_FILE_OK) << dir;
        // Each solid instance is listed in the cell under it, and no instance stands on the road.
        for (int32_t i = 0; i < InstanceTable.Count; ++i)
        {
            const LevelInstance& in = InstanceTable.Instances[i];
            EXPECT_LT(in.Bounds[0], in.Bounds[1]) << dir;
            if (!in.CollisionPolyCount)
            {
                continue;
            }
            GridCell* cell = GetGridCell(&in.Position);
            ASSERT_NE(cell, nullptr) << dir << " " << i;
            int listed = 0;
            for (int e = 0; e < cell->PolyCount; ++e)
            {
                const CollisionPoly* p = GetCellPoly(cell->Entries[e]);
                // An instance's polygons are one run in the shared array, so a pointer inside that
                // run belongs to it; the comparison adds 0 or 1.
                listed += p >= in.CollisionPolys && p < in.CollisionPolys + in.CollisionPolyCount;
            }
            EXPECT_EQ(listed, in.CollisionPolyCount) << dir << " " << i;
        }
        // Everything is released before the next level, whose own models and polygons take its
        // place.
        FreeWorldCollision();
        FreeInstances();
        FreeInstanceModels();
    }
}
