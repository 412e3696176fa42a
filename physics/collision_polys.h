// Collision polygons and the collision grid: the level's solid surfaces as flat triangles and
// quads, read from its .ncp file, and a uniform x-z grid whose cells list the polygons that can
// be met inside them, sorted by height, and the objects standing in them.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

struct ByteReader;
struct GameObject;

enum CollisionPolyFlags : uint32_t
{
    COLLISION_POLY_QUAD = 0x1,
    COLLISION_POLY_NO_CAMERA = 0x4,
    COLLISION_POLY_NO_OBJECTS = 0x8,
    COLLISION_POLY_NO_SKIDS = 0x20,
};

// The same 112 bytes in memory and in the file. Edge k and edge k + 1 (the last with edge 0)
// meet at corner k; a point inside has every edge distance at most 0.
struct CollisionPoly
{
    uint32_t Flags;
    uint32_t Surface; // row of SurfaceMaterialTable
    Plane FacePlane;  // normal towards the side things collide from
    Plane EdgePlanes[4];
    float Bounds[6]; // x min, x max, y min, y max, z min, z max
};
static_assert(sizeof(CollisionPoly) == 112, "CollisionPoly is a fixed file record");

constexpr int COLLISION_POLY_BYTES = 112;
// Grid entries keep the polygon number in 14 bits.
constexpr int COLLISION_POLY_NUMBER_MASK = 0x3FFF;
constexpr int COLLISION_MAX_POLYS = 16384;
constexpr uint16_t CELL_ENTRY_OVERLAPS_LATER = 0x8000;
constexpr uint16_t CELL_ENTRY_OVERLAPS_EARLIER = 0x4000;
// Bounds grow by this at load so a touching contact still overlaps.
constexpr float COLLISION_BOUNDS_GROWTH = 2.0f;
// Instance polygons this near a cell's square are listed in the cell.
constexpr float INSTANCE_CELL_MARGIN = 70.0f;
// Without a grid the single cell has this size.
constexpr float NO_GRID_CELL_SIZE = 1000000.0f;
// The largest grid a level file may describe on either axis (over 500000 units at the usual
// cell size), so a damaged header cannot ask for a vast cell array.
constexpr int COLLISION_GRID_MAX_SIDE = 1024;
// An empty box: minimum above every maximum.
constexpr float EMPTY_BOUNDS_MIN = 1000000.0f;
constexpr float EMPTY_BOUNDS_MAX = -1000000.0f;

struct CollisionPolyArray
{
    CollisionPoly* Polys;
    int16_t Count;
};

extern CollisionPolyArray WorldCollisionPolys;
// World-space polygons of the instances, built before the grid is read.
extern CollisionPolyArray InstanceCollisionPolys;

// A copy of an entry's polygon bounds and flags, side by side for the whole cell: a car's step
// rejects most of a cell's polygons on these alone, without touching the polygon records.
struct CellEntryBox
{
    float Bounds[6];
    uint32_t Flags;
};

// An entry's height band and where its run of overlapping entries starts, packed so that the
// range search of every step reads a few cache lines instead of one per probe.
struct CellEntryBand
{
    float Top;        // Bounds[2]
    float Bottom;     // Bounds[3]
    int32_t RunStart; // the first entry of the run of earlier overlaps this entry ends
};

struct GridCell
{
    int32_t PolyCount;
    int32_t WorldPolyCount; // the entries read from the file; they come first before sorting
    GameObject* Objects;    // head of the list of objects standing in the cell
    uint16_t* Entries;      // polygon number in the low 14 bits, overlap marks above
    // One per entry in entry order once the cell is sorted; none in a cell built by hand, whose
    // walks then read the polygons. A missing polygon gets an empty box.
    CellEntryBox* Boxes;
    uint64_t* Squares; // with Boxes: each entry's BoxSquares, which the walks test first
    CellEntryBand* Bands; // with Boxes
    // With Boxes: each entry's face plane, so the camera's walks reject most polygons without
    // reading their records; a missing polygon gets a plane nothing reaches.
    Plane* Planes;
};

// The squares of 128 units a box's x and z extent meets, as bits of an 8 x 8 pattern that
// repeats every 1024 units: two boxes that meet share a bit, so a walk that finds no bit in
// common skips the box test, and the rare case of two boxes apart sharing one costs only that
// test. A box too wide, not finite or empty gets every bit.
inline uint32_t SquareBits(float lo, float hi)
{
    constexpr float LIMIT = 1e9f;
    if (!(lo <= hi && lo >= -LIMIT && hi <= LIMIT))
    {
        return 0xFFu;
    }
    // Times a power of two is exact, so the square number never falls as the value grows.
    const int64_t first = static_cast<int64_t>(std::floor(lo * (1.0f / 128.0f)));
    const int64_t last = static_cast<int64_t>(std::floor(hi * (1.0f / 128.0f)));
    if (last - first >= 7)
    {
        return 0xFFu;
    }
    const uint32_t run = (2u << (last - first)) - 1u;
    const uint32_t shift = static_cast<uint32_t>(first & 7);
    return ((run << shift) | (run >> (8u - shift))) & 0xFFu;
}

inline uint64_t BoxSquares(const float bounds[6])
{
    const uint32_t x = SquareBits(bounds[0], bounds[1]);
    const uint32_t z = SquareBits(bounds[4], bounds[5]);
    uint64_t rows = 0;
    for (int k = 0; k < 8; ++k)
    {
        if (z & (1u << k))
        {
            rows |= uint64_t{1} << (8 * k);
        }
    }
    return rows * x;
}

struct CollisionGridRecord
{
    float XOrigin;
    float ZOrigin;
    float Columns; // stored as floats, used as (int)(value + 0.5)
    float Rows;
    float CellSize;
    GridCell* Cells;
    int32_t CellCount;
};

extern CollisionGridRecord CollisionGrid;

CollisionPoly* AllocCollisionPolys(int16_t count);
void FreeCollisionPolys(CollisionPoly* polys);

// Reads the count and the records; every float must be finite, surface numbers past the table
// are clamped, and bounds grow by 2. A count that is negative, above the polygon limit or longer
// than the bytes left, or any bad record, gives none with count 0.
CollisionPoly* LoadCollisionPolys(ByteReader* file, int16_t* count);
// Reads the grid that follows the polygons into CollisionGrid; with no file or no header the
// level gets one cell holding every world polygon (result 0). A grid that breaks off or does not
// check frees the grid and the world polygons (result 0). 1 when the whole grid was read.
int LoadCollisionGrid(ByteReader* file);
void FreeCollisionGrid();
// Frees the grid, then the world and the instance polygons.
void FreeWorldCollision();

// How a level's .ncp file fared.
enum CollisionFileResult
{
    COLLISION_FILE_OK,
    COLLISION_FILE_MISSING,  // error: the level has no world collision
    COLLISION_FILE_CORRUPT,  // error: the polygons could not be read
    COLLISION_FILE_NO_GRID,  // warning: the load goes on (with one cell, or none if it broke)
};

// Reads a level's polygons and grid into the world collision, freeing any before.
CollisionFileResult LoadWorldCollisionFile(const char* path);
// The same from the file's bytes.
CollisionFileResult ReadWorldCollision(const void* bytes, size_t size);
// The box the level load shows for a result; none for COLLISION_FILE_OK.
const char* CollisionFileMessage(CollisionFileResult result, const char** caption);

// A polygon number of a cell entry: world polygons first, then the instances. Inline: every
// cell walk of every step calls it for each entry.
inline const CollisionPoly* GetCellPoly(uint16_t entry)
{
    int number = entry & COLLISION_POLY_NUMBER_MASK;
    if (number < WorldCollisionPolys.Count)
    {
        return &WorldCollisionPolys.Polys[number];
    }
    number -= WorldCollisionPolys.Count;
    return number < InstanceCollisionPolys.Count ? &InstanceCollisionPolys.Polys[number] : nullptr;
}

// The cell of a point: -1 outside the grid (or when no grid is loaded), 0 in the single cell.
int GetGridCellIndex(const Vector* point);
// The same index; column and row are written whenever a grid exists.
int GetGridCellCoords(const Vector* point, int* column, int* row);
GridCell* GetGridCell(const Vector* point);
// The up to four cells of the 2 x 2 block nearest the point; returns the point's own index.
int GetNearGridCells(const Vector* point, GridCell* cells[4]);

void LinkObjectToCell(GameObject* object, GridCell* cell);
void UnlinkObjectFromCell(GameObject* object, GridCell* cell);
// Refreshes the object's near cells and moves it to the list of its new cell.
void UpdateObjectGridCells(GameObject* object);
// Takes a freed object off its cell list.
void RemoveObjectFromGrid(GameObject* object);
// Empties every cell's object list, for a race set up again.
void ClearGridObjectLists();

// The entry range [first, end) of a cell to test for the height band top..bottom (y down).
void FindCellPolyRange(const GridCell* cell, float top, float bottom, int* first, int* end);
// The entries from *from up to end whose squares meet `squares`, in order, a block at a time:
// written without a branch per entry, which half the entries of a cell sent the wrong way.
// Moves *from past the block and returns how many it wrote; a cell without squares gives all.
constexpr int CELL_WALK_BLOCK = 128;
int GatherCellEntries(const GridCell* cell, uint64_t squares, int* from, int end,
                      int32_t out[CELL_WALK_BLOCK]);
// Sorts the entries by height, marks their overlaps and copies their boxes.
void SortCellPolys(GridCell* cell);
void GrowBounds(float bounds[6], float margin);
