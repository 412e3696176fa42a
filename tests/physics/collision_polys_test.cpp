/*
 * Checks how collision files are read into polygons and a grid of cells, and how points, height
 * bands, boxes and objects are then looked up in that grid. Most tests encode polygons with the
 * data builder's writer, hand the bytes to ReadWorldCollision and inspect the globals it fills,
 * WorldCollisionPolys and CollisionGrid, so a load has to come before any query. The fixture frees
 * that shared state around each of its tests; the box square test needs no world and stands alone.
 * Expected numbers follow from y growing downwards and from polygon bounds growing by 2 at load.
 */
#include "collision_fixture.h"
#include "level/level_fixture.h"
#include "objects/objects.h"
#include "physics/collision_skin.h"
#include "physics/surface_materials.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Overwrites four bytes in place, so at + 4 must not pass the end of the vector. The copy goes
// through memcpy because the two-byte polygon count leaves the fields after it off a four-byte
// boundary.
void PutFloatAt(std::vector<uint8_t>* bytes, size_t at, float f)
{
    memcpy(bytes->data() + at, &f, 4);
}

// Same in-place patch for the integers of a cell's list: its count, then its polygon numbers.
void PutI32At(std::vector<uint8_t>* bytes, size_t at, int32_t v)
{
    memcpy(bytes->data() + at, &v, 4);
}

// The grid header follows a two-byte count and the fixed-size polygon records, so its place
// depends on the polygon count alone.
size_t HeaderOffset(size_t polys)
{
    return 2 + polys * COLLISION_POLY_BYTES;
}

// Two floor quads side by side over two cells of 512, and a ramp triangle.
std::vector<CollisionPoly> SmallWorld()
{
    // The order matters to the broken file cases, which patch records by position: 0 and 1 are
    // quads, 2 is the triangle. The ramp ends at x 300, short of the 384 where the second cell's
    // reach of 128 begins, so only the first cell lists it.
    return {FloorQuad(0, 512, 0, 512, 0.0f, 1), FloorQuad(512, 1024, 0, 512, 0.0f, 2),
            Triangle({100, 0, 100}, {300, -100, 100}, {300, 0, 300}, {0, -1, 0})};
}

GameObject MakeObject(Vector at)
{
    // Zeroing alone would leave CellIndex naming cell 0; -1 says the object is on no list yet.
    GameObject o{};
    o.Body.Position = at;
    o.CellIndex = -1;
    return o;
}
} // namespace

TEST_F(WorldCollisionTest, PolygonsReadBackWithTheBuildersCorners)
{
    // The quad climbs 20 units over 400 in x and stays flat, so its rebuilt corners can match the
    // originals closely. Its highest point, y -20, becomes a top bound of -22 after the load's
    // growth.
    Vector quad[4] = {{0, 0, 0}, {400, -20, 0}, {400, -20, 300}, {0, 0, 300}};
    Vector tri[3] = {{-50, 10, 600}, {200, 10, 700}, {-50, -40, 900}};
    std::vector<CollisionPoly> polys(2);
    Vector up = {0, -1, 0};
    ASSERT_TRUE(MakeFacingCollisionPoly(quad, 4, &up, COLLISION_POLY_NO_SKIDS, 5, &polys[0]));
    // Surface 99 is deliberately beyond the material table, to reach the clamp to its last row.
    ASSERT_TRUE(MakeFacingCollisionPoly(tri, 3, &up, 0, 99, &polys[1]));
    ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    ASSERT_EQ(WorldCollisionPolys.Count, 2);

    const CollisionPoly& q = WorldCollisionPolys.Polys[0];
    // Only the no-skids flag was passed in; the quad flag comes from giving four corners, and it
    // has to survive along with the caller's flag.
    EXPECT_EQ(q.Flags, COLLISION_POLY_NO_SKIDS | COLLISION_POLY_QUAD);
    EXPECT_EQ(q.Surface, 5u);
    EXPECT_LT(q.FacePlane.b, 0.0f) << "a floor faces up (y grows downwards)";
    // Bounds grow by 2 at load; the corners stay where the builder put them.
    EXPECT_FLOAT_EQ(q.Bounds[0], -2.0f);
    EXPECT_FLOAT_EQ(q.Bounds[1], 402.0f);
    EXPECT_FLOAT_EQ(q.Bounds[2], -22.0f);
    Vector corners[4];
    ASSERT_EQ(GetPolyCorners(&q, corners), 4);
    // The facing builder may reverse the order; every corner must be one of the builder's.
    for (const Vector& c : corners)
    {
        bool found = false;
        for (const Vector& b : quad)
        {
            found = found || (std::fabs(c.x - b.x) < 0.01f && std::fabs(c.y - b.y) < 0.01f &&
                              std::fabs(c.z - b.z) < 0.01f);
        }
        EXPECT_TRUE(found) << c.x << " " << c.y << " " << c.z;
        // Every corner lies on the face and on or inside every edge.
        const Plane& f = q.FacePlane;
        EXPECT_NEAR(f.a * c.x + f.b * c.y + f.c * c.z + f.d, 0.0f, 0.01f);
        for (const Plane& e : q.EdgePlanes)
        {
            // Edge planes face outwards, so a point inside the polygon has a distance of zero or
            // less to each of them. All four can be tested here because this polygon is a quad.
            EXPECT_LE(e.a * c.x + e.b * c.y + e.c * c.z + e.d, 0.01f);
        }
    }
    const CollisionPoly& t = WorldCollisionPolys.Polys[1];
    EXPECT_EQ(t.Surface, static_cast<uint32_t>(SURFACE_MATERIAL_COUNT - 1))
        << "a surface past the table is clamped";
    ASSERT_EQ(GetPolyCorners(&t, corners), 3);
}

TEST_F(WorldCollisionTest, GridCellsListThePolygonsWithinReach)
{
    ASSERT_EQ(LoadWorld(SmallWorld()), COLLISION_FILE_OK);
    // The floors span x 0 to 1024 and z 0 to 512, which makes two columns and one row of 512.
    EXPECT_FLOAT_EQ(CollisionGrid.Columns, 2.0f);
    EXPECT_FLOAT_EQ(CollisionGrid.Rows, 1.0f);
    ASSERT_EQ(CollisionGrid.CellCount, 2);
    // Each cell reaches 128 units into its neighbour, so both floors are in both cells.
    EXPECT_EQ(CollisionGrid.Cells[0].PolyCount, 3);
    EXPECT_EQ(CollisionGrid.Cells[1].PolyCount, 2);
    // No instance polygons are loaded, so the count of world polygons equals the full count.
    EXPECT_EQ(CollisionGrid.Cells[1].WorldPolyCount, 2);
}

TEST_F(WorldCollisionTest, FileWithoutGridGivesOneSortedCellOfEveryPolygon)
{
    // Given out of height order, and with the third far away in x, to show that the single cell
    // sorts its entries and leaves nothing out for distance.
    std::vector<CollisionPoly> polys = {FloorQuad(0, 10, 0, 10, 50.0f), FloorQuad(0, 10, 0, 10, -50.0f),
                                        FloorQuad(5000, 6000, 0, 10, 0.0f)};
    std::vector<uint8_t> bytes = EncodeCollisionFile(polys, nullptr);
    EXPECT_EQ(ReadWorldCollision(bytes.data(), bytes.size()), COLLISION_FILE_NO_GRID);
    ASSERT_EQ(CollisionGrid.CellCount, 1);
    EXPECT_FLOAT_EQ(CollisionGrid.CellSize, NO_GRID_CELL_SIZE);
    const GridCell* cell = &CollisionGrid.Cells[0];
    ASSERT_EQ(cell->PolyCount, 3);
    // Sorted by height like every other cell: the highest (smallest y) first.
    EXPECT_EQ(cell->Entries[0] & COLLISION_POLY_NUMBER_MASK, 1);
    EXPECT_EQ(cell->Entries[1] & COLLISION_POLY_NUMBER_MASK, 2);
    EXPECT_EQ(cell->Entries[2] & COLLISION_POLY_NUMBER_MASK, 0);
    // With no grid, position must not matter: points millions of units out still land in cell 0.
    const Vector far[] = {{0, 0, 0}, {-1e7f, 0, 1e7f}, {123456, 7, -99}};
    for (const Vector& p : far)
    {
        EXPECT_EQ(GetGridCellIndex(&p), 0);
        EXPECT_EQ(GetGridCell(&p), cell);
    }
    GridCell* near[4];
    // Only the first slot is filled, since there is no neighbour to add; the walk over near cells
    // must not meet the same cell twice.
    EXPECT_EQ(GetNearGridCells(&far[1], near), 0);
    EXPECT_EQ(near[0], cell);
    EXPECT_EQ(near[1], nullptr);
}

TEST_F(WorldCollisionTest, CellIndexOfPoints)
{
    // Grid of 3 x 2 cells of 100 at origin (1000, -500).
    std::vector<CollisionPoly> polys = {FloorQuad(1000, 1300, -500, -300, 0.0f)};
    // A polygon 300 by 200 with cells of 100 and no reach gives three columns and two rows. Cells
    // are numbered along x first, so the point (1299, -301) in column 2, row 1 has index 1 * 3 + 2
    // = 5.
    ASSERT_EQ(LoadWorld(polys, 100.0f, 0.0f), COLLISION_FILE_OK);
    ASSERT_FLOAT_EQ(CollisionGrid.XOrigin, 1000.0f);
    ASSERT_FLOAT_EQ(CollisionGrid.ZOrigin, -500.0f);
    struct Case
    {
        Vector p;
        int index, column, row;
    };
    // The conversion truncates towards zero: x 950 gives (950 - 1000) / 100 = -0.5, which becomes
    // column 0, while x 850 gives -1.5 and column -1. The far edge is outside, as x 1300 gives
    // column 3 of 0 to 2. Huge coordinates come back as just one step outside the grid, and NaN
    // counts as before it.
    const Case cases[] = {
        {{1000, 0, -500}, 0, 0, 0},
        {{1150, 0, -450}, 1, 1, 0},
        {{1299, 0, -301}, 5, 2, 1},
        {{950, 0, -450}, 0, 0, 0}, // half a cell before the origin truncates into column 0
        {{1150, 0, -550}, 1, 1, 0},
        {{1300, 0, -450}, -1, 3, 0}, // origin + columns x size
        {{850, 0, -450}, -1, -1, 0},
        {{1150, 0, -300}, -1, 1, 2},
        {{1e30f, 0, -1e30f}, -1, 3, -1},
        {{NAN, 0, -450}, -1, -1, 0},
    };
    for (const Case& c : cases)
    {
        // 99 is no case's answer, so an output the call leaves unwritten shows up. Column and row
        // are expected even when the index is -1.
        int column = 99, row = 99;
        EXPECT_EQ(GetGridCellCoords(&c.p, &column, &row), c.index) << c.p.x << " " << c.p.z;
        EXPECT_EQ(column, c.column) << c.p.x;
        EXPECT_EQ(row, c.row) << c.p.z;
        EXPECT_EQ(GetGridCell(&c.p), c.index < 0 ? nullptr : &CollisionGrid.Cells[c.index]);
    }
}

TEST_F(WorldCollisionTest, NearCellsAreTheBlockNearestThePoint)
{
    std::vector<CollisionPoly> polys = {FloorQuad(0, 300, 0, 200, 0.0f)};
    ASSERT_EQ(LoadWorld(polys, 100.0f, 0.0f), COLLISION_FILE_OK);
    GridCell* c = CollisionGrid.Cells;
    struct Case
    {
        Vector p;
        int index;
        GridCell* cells[4];
    };
    // Cells are numbered c[row * 3 + column]. The point (175, 75) is past the middle of its cell
    // on both axes, so its block is columns 1 and 2 by rows 0 and 1, listed column by column: 1,
    // 4, 2, 5. Cells outside the grid are skipped, the rest close up towards slot 0, and the slots
    // left over are null.
    const Case cases[] = {
        // Upper half of cell (1, 0) in x and z: itself, the cell behind in z, the next in x...
        {{175, 0, 75}, 1, {&c[1], &c[4], &c[2], &c[5]}},
        // Lower half in both: the block reaches back to column 0 and to row -1 (outside).
        {{125, 0, 25}, 1, {&c[0], &c[1], nullptr, nullptr}},
        {{25, 0, 25}, 0, {&c[0], nullptr, nullptr, nullptr}},
        {{-500, 0, 25}, -1, {nullptr, nullptr, nullptr, nullptr}},
    };
    for (const Case& k : cases)
    {
        GridCell* cells[4];
        // The return value is the point's own cell, which need not be in slot 0: at (125, 25) it
        // is 1, while the first slot holds cell 0.
        EXPECT_EQ(GetNearGridCells(&k.p, cells), k.index) << k.p.x;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(cells[i], k.cells[i]) << k.p.x << " slot " << i;
        }
    }
}

TEST_F(WorldCollisionTest, InstancePolygonsJoinTheCellsTheyReach)
{
    // Instance triangles 60 and 80 units beyond the east side of cell 0 (x 0..512).
    InstanceCollisionPolys.Count = 2;
    // The instances have to be in place before the world is read, because the load is what adds
    // them to the cells' lists.
    InstanceCollisionPolys.Polys = AllocCollisionPolys(2);
    InstanceCollisionPolys.Polys[0] =
        Triangle({572, 0, 10}, {600, 0, 10}, {600, 0, 40}, {0, -1, 0});
    InstanceCollisionPolys.Polys[1] =
        Triangle({592, 0, 10}, {620, 0, 10}, {620, 0, 40}, {0, -1, 0});
    // Three cells of 512 in a row; the instances lie in cell 1 and far from cell 2.
    std::vector<CollisionPoly> polys = {FloorQuad(0, 512, 0, 512, 0.0f)};
    // The builder lays out one cell for this floor. Widening the grid by hand must keep Cells at
    // columns times rows, here 3 by 1, and the added cells name no world polygon, so whatever they
    // list after the load comes from instances.
    CollisionGridLayout grid = LayOutCollisionGrid(polys, 512.0f, 0.0f);
    grid.Columns = 3;
    grid.Cells.resize(3);
    grid.Cells[2].clear();
    std::vector<uint8_t> bytes = EncodeCollisionFile(polys, &grid);
    ASSERT_EQ(ReadWorldCollision(bytes.data(), bytes.size()), COLLISION_FILE_OK);
    const GridCell& cell0 = CollisionGrid.Cells[0];
    // The floor and the instance 60 units out are listed, the one 80 units out is not: the two
    // distances bracket how far a cell reaches for instances.
    ASSERT_EQ(cell0.PolyCount, 2);
    EXPECT_EQ(cell0.WorldPolyCount, 1);
    bool hasNear = false;
    for (int i = 0; i < cell0.PolyCount; ++i)
    {
        hasNear = hasNear || (cell0.Entries[i] & COLLISION_POLY_NUMBER_MASK) == 1;
    }
    EXPECT_TRUE(hasNear) << "the instance 60 units out is listed";
    // World polygons are numbered first and instances continue after them, so with one world
    // polygon, number 1 is instance 0.
    EXPECT_EQ(GetCellPoly(1), &InstanceCollisionPolys.Polys[0]);
    // Cell 1 (512..1024) holds both instances; cell 2 none, and no entry list.
    EXPECT_EQ(CollisionGrid.Cells[1].PolyCount, 2);
    EXPECT_EQ(CollisionGrid.Cells[2].PolyCount, 0);
    EXPECT_EQ(CollisionGrid.Cells[2].Entries, nullptr);
}

TEST_F(WorldCollisionTest, OverlappingHeightsAreMarked)
{
    // Spans after the load's growth by 2: [0, 10], [5, 20], [30, 40].
    std::vector<CollisionPoly> polys = {
        Triangle({0, 32, 0}, {50, 38, 0}, {0, 38, 50}, {0, -1, 0}),
        Triangle({0, 7, 0}, {50, 18, 0}, {0, 18, 50}, {0, -1, 0}),
        Triangle({0, 2, 0}, {50, 8, 0}, {0, 8, 50}, {0, -1, 0}),
    };
    ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    const GridCell& cell = CollisionGrid.Cells[0];
    ASSERT_EQ(cell.PolyCount, 3);
    // The polygons were given lowest first, so sorting turns them into 2, 1, 0. The span [0, 10]
    // runs into [5, 20], which marks the first entry as overlapping a later one and the second as
    // overlapping an earlier one. [30, 40] starts past 20 and gets no mark.
    const uint16_t expected[3] = {2 | CELL_ENTRY_OVERLAPS_LATER, 1 | CELL_ENTRY_OVERLAPS_EARLIER, 0};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(cell.Entries[i], expected[i]) << i;
    }
}

TEST_F(WorldCollisionTest, HeightBandRanges)
{
    // Six stacked floors of one cell: y spans (after growth) [-2+100i, 2+100i], and a tall wall
    // over [0, 300] that overlaps the first four.
    std::vector<CollisionPoly> polys;
    for (int i = 0; i < 6; ++i)
    {
        polys.push_back(FloorQuad(0, 100, 0, 100, 100.0f * i));
    }
    // Pushed last but starting as high as the first floor, the wall sorts in among the first
    // entries. The floors at 400 and 500 therefore end up as entries 5 and 6.
    polys.push_back(Triangle({0, 0, 50}, {100, 0, 50}, {0, 300, 50}, {0, 0, -1}));
    ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    const GridCell* cell = &CollisionGrid.Cells[0];
    ASSERT_EQ(cell->PolyCount, 7);
    struct Case
    {
        float top, bottom;
        int first, end;
    };
    // A range may hold entries that miss the band, but must not lose one that meets it. The band
    // 450 to 460 lies between the floors at 400 and 500 and still gets entry 5; bands above or
    // below everything get the first or last entry rather than an empty range.
    const Case cases[] = {
        {250, 260, 0, 4}, // the band meets the wall, which overlaps back to the first floor
        {450, 460, 5, 6},
        // The floor at 400 is the first to meet the band, but the marks step back over the
        // floors the wall overlaps, and over the wall itself.
        {395, 405, 0, 6},
        {-100, -50, 0, 1},
        {600, 700, 6, 7},
    };
    // A cell built by hand has no copied boxes: its search reads the polygons, to the same end.
    ASSERT_NE(cell->Boxes, nullptr);
    // The initialiser goes by position, so adding or moving a member of GridCell changes what each
    // null stands for. Entries is borrowed from the loaded cell, so both searches see the same
    // order and marks.
    const GridCell byHand = {cell->PolyCount, cell->WorldPolyCount, nullptr, cell->Entries,
                             nullptr,         nullptr,             nullptr, nullptr};
    for (const Case& c : cases)
    {
        int first = -1, end = -1;
        FindCellPolyRange(cell, c.top, c.bottom, &first, &end);
        int handFirst = -1, handEnd = -1;
        FindCellPolyRange(&byHand, c.top, c.bottom, &handFirst, &handEnd);
        EXPECT_EQ(handFirst, first) << c.top;
        EXPECT_EQ(handEnd, end) << c.top;
        // Whatever the search gives, every polygon meeting the band lies in the range.
        for (int i = 0; i < cell->PolyCount; ++i)
        {
            const CollisionPoly* p = GetCellPoly(cell->Entries[i]);
            // Touching counts as meeting, and the bounds compared are the ones already grown by 2.
            if (p->Bounds[2] <= c.bottom && p->Bounds[3] >= c.top)
            {
                EXPECT_TRUE(i >= first && i < end) << c.top << ": entry " << i;
            }
        }
        EXPECT_EQ(first, c.first) << c.top;
        EXPECT_EQ(end, c.end) << c.top;
    }
    // Small cells are searched whole.
    GridCell small = {3, 3, nullptr, cell->Entries, nullptr, nullptr, nullptr, nullptr};
    int first, end;
    // The band lies below all the floors, yet the whole of the three-entry cell comes back: no
    // search is made for so few.
    FindCellPolyRange(&small, 1000, 2000, &first, &end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 3);
}

// Two boxes that meet always share a square, at the edges of the squares and of the pattern too;
// boxes far apart mostly do not, which is what the walks gain.
TEST(BoxSquares, BoxesThatMeetShareASquare)
{
    // Bounds run min and max for x, then y, then z. The height is the same for every box because
    // squares are laid out over x and z only.
    auto box = [](float x0, float x1, float z0, float z1)
    { return std::array<float, 6>{x0, x1, -10.0f, 10.0f, z0, z1}; };
    // The comparisons include equality, so boxes that only touch count as meeting and must share a
    // square.
    auto meet = [](const std::array<float, 6>& a, const std::array<float, 6>& b)
    { return a[0] <= b[1] && b[0] <= a[1] && a[4] <= b[5] && b[4] <= a[5]; };
    struct Case
    {
        const char* what;
        std::array<float, 6> a, b;
    };
    const float top = 1e30f;
    // These sit where rounding could put two touching boxes into different squares. In the far out
    // case floats are 32 apart, so adding 500 and adding 499 both round to 512 and the boxes
    // really do touch.
    const Case cases[] = {
        {"touching on a square's edge", box(0, 128, 0, 50), box(128, 300, 0, 50)},
        {"touching on the pattern's edge", box(900, 1024, 0, 50), box(1024, 1100, 0, 50)},
        {"below zero", box(-300, -128, -50, 0), box(-128, -1, 0, 20)},
        {"minus zero against zero", box(-5, -0.0f, 0, 1), box(0.0f, 5, 1, 2)},
        {"one point", box(77, 77, 5, 5), box(0, 77, 5, 900)},
        {"a car over seven squares and a wall", box(-450, 450, 0, 10), box(449, 460, -1000, 1000)},
        {"far out", box(3.0e8f, 3.0e8f + 500, 0, 1), box(3.0e8f + 499, 3.0e8f + 600, 1, 2)},
        {"past the range", box(-top, top, 0, 1), box(5, 6, 0, 1)},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(meet(c.a, c.b)) << c.what;
        EXPECT_NE(BoxSquares(c.a.data()) & BoxSquares(c.b.data()), 0u) << c.what;
    }
    // What it cannot place gets every square of its other axis.
    const uint64_t z01 = BoxSquares(box(-top, top, 0, 1).data());
    // For z 0 to 1 and every x, the mask is the low eight bits: one row of z is eight neighbouring
    // bits, one for each column of x. An x span that is too wide, NaN or empty sets all eight,
    // which can cost a needless test but cannot hide a polygon.
    EXPECT_EQ(z01, 0xFFull);
    EXPECT_EQ(BoxSquares(box(NAN, 5, 0, 1).data()), z01);
    EXPECT_EQ(BoxSquares(box(EMPTY_BOUNDS_MIN, EMPTY_BOUNDS_MAX, 0, 1).data()), z01);
    // Every pair of a spread of boxes, and how many apart share nothing.
    uint32_t seed = 99;
    // A generator with a fixed seed, relying on unsigned wraparound, so that a failing pair comes
    // up again on the next run. It yields values from 0 to range, both included.
    auto next = [&seed](float range)
    {
        seed = seed * 214013u + 2531011u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f * range;
    };
    std::vector<std::array<float, 6>> boxes;
    for (int i = 0; i < 400; ++i)
    {
        const float x = next(4000) - 2000, z = next(4000) - 2000;
        boxes.push_back(box(x, x + next(600), z, z + next(600)));
    }
    int apart = 0, skipped = 0;
    // Each pair is seen both ways round, and each box is also paired with itself, which always
    // meets.
    for (const auto& a : boxes)
    {
        for (const auto& b : boxes)
        {
            const bool share = (BoxSquares(a.data()) & BoxSquares(b.data())) != 0;
            if (meet(a, b))
            {
                EXPECT_TRUE(share) << a[0] << " " << a[4] << " / " << b[0] << " " << b[4];
            }
            else
            {
                // Boxes that are apart may still share a square, so that is counted and not
                // failed. Only the reverse, meeting without sharing, would make a walk miss a
                // polygon.
                ++apart;
                skipped += !share;
            }
        }
    }
    // Guards the gain: a mask with every bit set would pass all the checks above for boxes that
    // meet, but would let nothing be skipped.
    EXPECT_GT(skipped, apart / 2);
}

// The walk's gathering gives the entries a box may meet in their order, across blocks, and every
// entry of a cell that has no squares.
TEST_F(WorldCollisionTest, GatheredEntriesAreThoseWhoseSquaresMeetInOrder)
{
    // 300 strips 10 wide side by side across one cell, so the walk takes three blocks.
    std::vector<CollisionPoly> polys;
    for (int i = 0; i < 300; ++i)
    {
        polys.push_back(FloorQuad(10.0f * i, 10.0f * i + 10.0f, 0, 100, 0.0f));
    }
    // Cells of 4096 hold all 3000 units of strips, so one cell lists all 300 entries.
    ASSERT_EQ(LoadWorld(polys, 4096.0f), COLLISION_FILE_OK);
    const Vector middle = {1500, 0, 50};
    const GridCell* cell = GetGridCell(&middle);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->PolyCount, 300);
    ASSERT_NE(cell->Squares, nullptr);
    const float box[6] = {1000, 1300, -10, 10, 20, 30};
    const uint64_t squares = BoxSquares(box);
    // Repeats the call as a walk does: each one scans on from where the last stopped, moves from
    // forward and writes the matching entry indices to found. A block may yield no entry at all,
    // so the loop ends on from reaching end and not on n being zero.
    auto gather = [&](const GridCell* c, int first, int end)
    {
        std::vector<int> all;
        int32_t found[CELL_WALK_BLOCK];
        for (int from = first; from < end;)
        {
            const int before = from;
            const int n = GatherCellEntries(c, squares, &from, end, found);
            EXPECT_GT(from, before);
            // found has room for one block, so this is also the limit of what a call may write.
            EXPECT_LE(n, CELL_WALK_BLOCK);
            all.insert(all.end(), found, found + n);
        }
        return all;
    };
    // Starting at 140, the strips begin at x 1400, past the box's end at 1300. What is gathered
    // there only shares squares with the box, which is why the result is a list of candidates
    // still to be tested.
    for (int first : {0, 7, 140})
    {
        std::vector<int> expected;
        for (int e = first; e < 300; ++e)
        {
            if (cell->Squares[e] & squares)
            {
                expected.push_back(e);
            }
        }
        EXPECT_EQ(gather(cell, first, 300), expected) << first;
        EXPECT_FALSE(expected.empty());
        EXPECT_LT(expected.size(), 300u - first);
    }
    // Without squares nothing can be ruled out, so all entries must come back, in order.
    const GridCell byHand = {cell->PolyCount, cell->WorldPolyCount, nullptr, cell->Entries,
                             nullptr,         nullptr,             nullptr, nullptr};
    std::vector<int> every(300);
    for (int e = 0; e < 300; ++e)
    {
        every[e] = e;
    }
    EXPECT_EQ(gather(&byHand, 0, 300), every);
}

TEST_F(WorldCollisionTest, ObjectsMoveBetweenCellLists)
{
    std::vector<CollisionPoly> polys = {FloorQuad(0, 300, 0, 100, 0.0f)};
    ASSERT_EQ(LoadWorld(polys, 100.0f, 0.0f), COLLISION_FILE_OK);
    GridCell* cells = CollisionGrid.Cells;
    GameObject a = MakeObject({10, 0, 10});
    GameObject b = MakeObject({20, 0, 20});
    UpdateObjectGridCells(&a);
    UpdateObjectGridCells(&b);
    // A new object goes to the head of its cell's list, so b, added last, stands before a.
    EXPECT_EQ(cells[0].Objects, &b);
    EXPECT_EQ(b.NextCellObject, &a);
    EXPECT_EQ(a.PrevCellObject, &b);

    // Moving inside the cell keeps the list as it is.
    a.Body.Position = {90, 0, 90};
    UpdateObjectGridCells(&a);
    EXPECT_EQ(cells[0].Objects, &b);
    EXPECT_EQ(b.NextCellObject, &a);
    // The near cells are worked out again even when the list stays the same: at (90, 90) the
    // object is in the upper half of its cell, so the block now takes in cell 1 as well.
    EXPECT_EQ(a.NearCells[0], &cells[0]);
    EXPECT_EQ(a.NearCells[1], &cells[1]);

    // Crossing into the next cell: unlinked from the old list, pushed on the new one.
    b.Body.Position = {150, 0, 50};
    UpdateObjectGridCells(&b);
    EXPECT_EQ(b.CellIndex, 1);
    // b was the head, so taking it off must both move the cell's head to a and clear a's link back
    // to b.
    EXPECT_EQ(cells[0].Objects, &a);
    EXPECT_EQ(a.PrevCellObject, nullptr);
    EXPECT_EQ(a.NextCellObject, nullptr);
    EXPECT_EQ(cells[1].Objects, &b);

    // Leaving the grid: on no list.
    b.Body.Position = {-500, 0, 50};
    UpdateObjectGridCells(&b);
    EXPECT_EQ(b.CellIndex, -1);
    EXPECT_EQ(cells[1].Objects, nullptr);

    // A record cleared to zero names cell 0 without being on its list: it joins the list.
    GameObject zeroed{};
    zeroed.Body.Position = {50, 0, 50};
    // A CellIndex equal to the new cell is not proof of being on its list, so the update cannot
    // return early on that comparison alone.
    UpdateObjectGridCells(&zeroed);
    EXPECT_EQ(cells[0].Objects, &zeroed);
    EXPECT_EQ(zeroed.NextCellObject, &a);
    // Taken off by hand so that a is alone again and its removal below can leave the list empty.
    UnlinkObjectFromCell(&zeroed, &cells[0]);

    // A freed object leaves its list; a race set up again starts with empty lists.
    RemoveObjectFromGrid(&a);
    EXPECT_EQ(cells[0].Objects, nullptr);
    EXPECT_EQ(a.CellIndex, -1);
    EXPECT_EQ(a.NearCells[0], nullptr);
    // Only a gets onto a list here, as b still lies outside the grid. The lists hold plain
    // pointers to these local objects, so clearing them also keeps the grid from pointing at
    // objects that are gone after the test.
    UpdateObjectGridCells(&a);
    UpdateObjectGridCells(&b);
    ClearGridObjectLists();
    for (int i = 0; i < CollisionGrid.CellCount; ++i)
    {
        EXPECT_EQ(cells[i].Objects, nullptr);
    }
}

TEST_F(WorldCollisionTest, BrokenFilesAreRefusedWithTheirMessage)
{
    const std::vector<CollisionPoly> polys = SmallWorld();
    CollisionGridLayout layout = LayOutCollisionGrid(polys, 512.0f, 128.0f);
    const std::vector<uint8_t> good = EncodeCollisionFile(polys, &layout);
    const size_t header = HeaderOffset(polys.size());
    // The header is five floats: x origin, z origin, columns, rows and cell size at offsets 0, 4,
    // 8, 12 and 16. The first cell's entry count follows, then its polygon numbers.
    const size_t firstCell = header + 20;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        CollisionFileResult result;
        bool keepsPolys;
        bool keepsCell; // queries still find the single cell of every polygon
    };
    // Each case alters its own copy of the good file, so damage does not carry over from one to
    // the next.
    auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(&b);
        return b;
    };
    auto cut = [&](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + length); };
    // The count is a signed 16-bit number, low byte first: FF FF is -1, and 01 41 is 0x4101, or
    // 16641. Within a record the face plane starts at byte 8, the fourth edge plane at 72 and the
    // bounds at 88. The same NaN at 72 is refused in a quad but accepted in a triangle, which has
    // no fourth edge. Polygon number 3 is one too many, as three polygons are numbered 0 to 2.
    const Case cases[] = {
        {"empty", {}, COLLISION_FILE_CORRUPT, false, false},
        {"count only", {3}, COLLISION_FILE_CORRUPT, false, false},
        {"negative count", with([](auto* b) { (*b)[0] = 0xFF; (*b)[1] = 0xFF; }),
         COLLISION_FILE_CORRUPT, false, false},
        {"zero count", with([](auto* b) { (*b)[0] = 0; }), COLLISION_FILE_CORRUPT, false, false},
        {"count past the limit", with([](auto* b) { (*b)[0] = 0x01; (*b)[1] = 0x41; }),
         COLLISION_FILE_CORRUPT, false, false},
        {"count past the bytes", with([](auto* b) { (*b)[0] = 0x00; (*b)[1] = 0x10; }),
         COLLISION_FILE_CORRUPT, false, false},
        {"cut short in the polygons", cut(2 + COLLISION_POLY_BYTES + 50), COLLISION_FILE_CORRUPT,
         false, false},
        {"NaN in a face plane", with([](auto* b) { PutFloatAt(b, 2 + 8, NAN); }),
         COLLISION_FILE_CORRUPT, false, false},
        {"infinite bound", with([](auto* b) { PutFloatAt(b, 2 + 112 + 88, INFINITY); }),
         COLLISION_FILE_CORRUPT, false, false},
        {"NaN in a quad's fourth edge plane", with([](auto* b) { PutFloatAt(b, 2 + 72, NAN); }),
         COLLISION_FILE_CORRUPT, false, false},
        {"NaN in a triangle's unused fourth edge plane",
         with([](auto* b) { PutFloatAt(b, 2 + 2 * COLLISION_POLY_BYTES + 72, NAN); }), COLLISION_FILE_OK,
         true, false},
        {"cut short in the header", cut(header + 10), COLLISION_FILE_NO_GRID, true, true},
        {"cut short in a cell", cut(firstCell + 8), COLLISION_FILE_NO_GRID, false, false},
        {"NaN cell size", with([&](auto* b) { PutFloatAt(b, header + 16, NAN); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"negative cell size", with([&](auto* b) { PutFloatAt(b, header + 16, -512.0f); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"zero cell size", with([&](auto* b) { PutFloatAt(b, header + 16, 0.0f); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"NaN origin", with([&](auto* b) { PutFloatAt(b, header, NAN); }), COLLISION_FILE_NO_GRID,
         false, false},
        {"negative columns", with([&](auto* b) { PutFloatAt(b, header + 8, -2.0f); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"no rows", with([&](auto* b) { PutFloatAt(b, header + 12, 0.0f); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"more cells than the file holds", with([&](auto* b) { PutFloatAt(b, header + 12, 4000.0f); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"huge grid", with([&](auto* b) { PutFloatAt(b, header + 8, 1e9f); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"negative cell count", with([&](auto* b) { PutI32At(b, firstCell, -1); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"huge cell count", with([&](auto* b) { PutI32At(b, firstCell, 0x7FFFFFFF); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"polygon number past the count", with([&](auto* b) { PutI32At(b, firstCell + 4, 3); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"negative polygon number", with([&](auto* b) { PutI32At(b, firstCell + 4, -1); }),
         COLLISION_FILE_NO_GRID, false, false},
        {"good", good, COLLISION_FILE_OK, true, false},
    };
    // Nothing is freed between cases, so a refused file must also clear what the case before it
    // loaded; data left over would fail the checks on count and pointer.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadWorldCollision(c.bytes.data(), c.bytes.size()), c.result);
        EXPECT_EQ(WorldCollisionPolys.Polys != nullptr, c.keepsPolys);
        EXPECT_EQ(WorldCollisionPolys.Count, c.keepsPolys ? 3 : 0);
        Vector p = {100, 0, 100};
        GridCell* near[4];
        if (c.result == COLLISION_FILE_OK)
        {
            EXPECT_EQ(GetGridCellIndex(&p), 0);
        }
        else if (c.keepsCell)
        {
            // Both kinds of grid failure give the same result code but leave different states. A
            // file that ends before its header is complete keeps its polygons in one cell, while a
            // header or cell with bad contents drops the polygons too.
            EXPECT_EQ(GetGridCell(&p), CollisionGrid.Cells);
            EXPECT_EQ(CollisionGrid.Cells[0].PolyCount, 3);
        }
        else
        {
            // No grid: every query answers none.
            EXPECT_EQ(GetGridCell(&p), nullptr);
            EXPECT_EQ(GetGridCellIndex(&p), -1);
            EXPECT_EQ(GetNearGridCells(&p, near), -1);
            EXPECT_EQ(near[0], nullptr);
            EXPECT_EQ(CollisionGrid.CellCount, 0);
        }
    }
}

TEST_F(WorldCollisionTest, LevelLoadMessages)
{
    struct Case
    {
        CollisionFileResult result;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {COLLISION_FILE_OK, nullptr, nullptr},
        {COLLISION_FILE_MISSING, "Error", "Level has no Collision Polygon data"},
        {COLLISION_FILE_CORRUPT, "Error", "Collision polygon data corrupt"},
        {COLLISION_FILE_NO_GRID, "Warning",
         "No collision grid information\nCollision data may be corrupt"},
    };
    for (const Case& c : cases)
    {
        // Starts as a non-null value so that the OK case shows the call setting the caption to
        // null, not just leaving it alone.
        const char* caption = "unset";
        const char* text = CollisionFileMessage(c.result, &caption);
        // Null pointers are turned into "none" first, because a std::string must not be built from
        // null.
        EXPECT_EQ(caption ? std::string(caption) : "none", c.caption ? c.caption : "none");
        EXPECT_EQ(text ? std::string(text) : "none", c.text ? c.text : "none");
    }

    LevelDataFolder data(false);
    EXPECT_EQ(LoadWorldCollisionFile("levels\\nowhere\\nowhere.ncp"), COLLISION_FILE_MISSING);
    CollisionGridLayout layout = LayOutCollisionGrid(SmallWorld(), 512.0f, 128.0f);
    std::vector<uint8_t> bytes = EncodeCollisionFile(SmallWorld(), &layout);
    data.Write("levels/test/test.ncp", std::string(bytes.begin(), bytes.end()));
    // Written with forward slashes in lower case and asked for with backslashes in mixed case: the
    // lookup has to bridge both, also where file names are case-sensitive.
    EXPECT_EQ(LoadWorldCollisionFile("levels\\TEST\\test.NCP"), COLLISION_FILE_OK);
    EXPECT_EQ(WorldCollisionPolys.Count, 3);
}
