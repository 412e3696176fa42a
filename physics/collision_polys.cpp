/*
 * Loads a level's collision polygons and the grid of cells that lists them, and finds the cells
 * and entries near a point. ReadWorldCollision takes the polygons before the grid, because grid
 * entries are checked against the polygon count. Each cell is then sorted by height in
 * SortCellPolys, which also builds the packed copies that FindCellPolyRange and GatherCellEntries
 * use. Cells also head linked lists of the objects standing in them, which UpdateObjectGridCells
 * maintains. While cells exist, 0 columns and 0 rows mean a single cell for the whole world.
 */
#include "physics/collision_polys.h"

#include "objects/objects.h"
#include "physics/surface_materials.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/whole_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

CollisionPolyArray WorldCollisionPolys = {nullptr, 0};
// Has to be filled before the world's grid is loaded, since LoadCollisionGrid adds these polygons
// to the cells as it reads them.
CollisionPolyArray InstanceCollisionPolys = {nullptr, 0};
CollisionGridRecord CollisionGrid = {0.0f, 0.0f, 0.0f, 0.0f, NO_GRID_CELL_SIZE, nullptr, 0};

namespace
{
// Anything larger is not a level's collision file: the polygon limit with a grid of a few
// thousand cells, each listing a hundred polygons, is a few megabytes.
constexpr long COLLISION_FILE_MAX_BYTES = 64L << 20;

// Rounds to the nearest whole number, so a stored 15.6 means 16 cells. The loader and the lookups
// must round alike, or the cell index c + columns * r would point to another cell.
int GridSide(float stored)
{
    return static_cast<int>(stored + 0.5f);
}

// Truncation toward zero, so a point less than a cell before the origin is in column 0; far or
// non-finite values become -1 or count without overflowing the conversion.
int CellNumber(float f, int count)
{
    // Written as a negation so that a value that is not a number also takes this way out.
    if (!(f > -1.0f))
    {
        return -1;
    }
    if (!(f < static_cast<float>(count)))
    {
        return count;
    }
    return static_cast<int>(f);
}

// Reads one record of flags, surface, five planes and a box. On false the polygon is only partly
// filled and the caller has to drop it.
bool ReadPoly(ByteReader* r, CollisionPoly* poly)
{
    if (!r->U32(&poly->Flags) || !r->U32(&poly->Surface))
    {
        return false;
    }
    // Plane 0 is the face and planes 1 to 4 are the edges, so p <= used covers the face and the
    // edges in use. All five planes are read even for a triangle, to keep the reader in step.
    int used = poly->Flags & COLLISION_POLY_QUAD ? 4 : 3;
    for (int p = 0; p < 5; ++p)
    {
        Plane* plane = p == 0 ? &poly->FacePlane : &poly->EdgePlanes[p - 1];
        // Walks a, b, c and d as four floats in a row, so Plane must keep that layout.
        float* f = &plane->a;
        bool finite = true;
        for (int i = 0; i < 4; ++i)
        {
            if (!r->F32(&f[i]))
            {
                return false;
            }
            finite = finite && std::isfinite(f[i]);
        }
        // A triangle's fourth edge is never read, whatever it holds.
        if (!finite)
        {
            if (p <= used)
            {
                return false;
            }
            *plane = {0.0f, 0.0f, 0.0f, 0.0f};
        }
    }
    for (float& b : poly->Bounds)
    {
        if (!r->FiniteF32(&b))
        {
            return false;
        }
    }
    // An unknown surface becomes the last material, which keeps later table lookups in range.
    if (poly->Surface >= SURFACE_MATERIAL_COUNT)
    {
        poly->Surface = SURFACE_MATERIAL_COUNT - 1;
    }
    return true;
}

// Every polygon overlaps in y unless its box lies beyond the world's height range.
bool InstanceNearCell(const CollisionPoly* p, float x, float z, float size)
{
    // The box holds minimum and maximum pairs in the order x, y, z. The cell is widened by the
    // margin on every side, so an instance polygon near an edge is listed in the neighbouring
    // cells too.
    const float* b = p->Bounds;
    return b[0] <= x + size + INSTANCE_CELL_MARGIN && b[1] >= x - INSTANCE_CELL_MARGIN &&
           b[4] <= z + size + INSTANCE_CELL_MARGIN && b[5] >= z - INSTANCE_CELL_MARGIN &&
           !(b[2] > 1000000.0f) && !(b[3] < -1000000.0f);
}

// Zero columns and rows are the mark that GetGridCellCoords and GetNearGridCells read as the
// single-cell grid.
void ClearGridHeader()
{
    CollisionGrid.XOrigin = 0.0f;
    CollisionGrid.ZOrigin = 0.0f;
    CollisionGrid.Columns = 0.0f;
    CollisionGrid.Rows = 0.0f;
    CollisionGrid.CellSize = NO_GRID_CELL_SIZE;
}

// One cell of every world polygon, sorted like any other cell.
int MakeSingleCellGrid()
{
    ClearGridHeader();
    // Zeroed memory matters: SortCellPolys frees the cell's old copies first, and those pointers
    // must be null.
    GridCell* cell = static_cast<GridCell*>(calloc(1, sizeof(GridCell)));
    if (!cell)
    {
        return 0;
    }
    int n = WorldCollisionPolys.Count;
    if (n > 0)
    {
        cell->Entries = static_cast<uint16_t*>(malloc(sizeof(uint16_t) * n));
        if (!cell->Entries)
        {
            free(cell);
            return 0;
        }
        for (int i = 0; i < n; ++i)
        {
            cell->Entries[i] = static_cast<uint16_t>(i);
        }
    }
    cell->PolyCount = n;
    cell->WorldPolyCount = n;
    CollisionGrid.Cells = cell;
    CollisionGrid.CellCount = 1;
    SortCellPolys(cell);
    return 1;
}

void FreeWorldPolysOnly()
{
    FreeCollisionPolys(WorldCollisionPolys.Polys);
    WorldCollisionPolys = {nullptr, 0};
}

// Drops the grid, however far it was built, together with the world polygons, and returns 0 so
// that the loader can return its result directly. Instance polygons stay.
int FailGrid()
{
    FreeCollisionGrid();
    FreeWorldPolysOnly();
    return 0;
}

// The sorted cell's copies of its entries' boxes, squares, bands and planes.
void FreeCellCopies(GridCell* cell)
{
    free(cell->Boxes);
    free(cell->Squares);
    free(cell->Bands);
    free(cell->Planes);
    cell->Boxes = nullptr;
    cell->Squares = nullptr;
    cell->Bands = nullptr;
    cell->Planes = nullptr;
}

// The two searches of FindCellPolyRange, over either the polygons' bounds or a sorted cell's
// packed bands (the same values, so the same probes and the same range); runStart(i) steps back
// over the entries the one found overlaps.
template <typename Top, typename Bottom, typename RunStart>
void SearchHeightBand(int count, float top, float bottom, Top topOf, Bottom bottomOf,
                      RunStart runStart, int* first, int* end)
{
    // The entries are sorted by top, so this search finds the first one that starts below the
    // band; it and all after it are out. Entry 0 is never probed, so the end is at least 1. With
    // tops 0, 10, 20, 30, 40 and a band from 22 to 33, the probes 2, 3 and 4 give end 4.
    int hi = count, lo = 0;
    while (hi - lo > 1)
    {
        int mid = (hi + lo) / 2;
        if (bottom < topOf(mid))
        {
            hi = mid;
        }
        else
        {
            lo = mid;
        }
    }
    *end = hi;
    // Bottoms need not be in order, so this finds an entry that ends above the band, and runStart
    // then steps back. That suffices: an earlier entry still reaching the band overlaps everything
    // between. With bottoms 5, 15, 25, 35 and band top 22, i ends at 1; entry 1 itself misses the
    // band, so callers must still test what they get.
    int i = 0;
    while (hi - i > 1)
    {
        int mid = (hi + i) / 2;
        if (top > bottomOf(mid))
        {
            i = mid;
        }
        else
        {
            hi = mid;
        }
    }
    *first = runStart(i);
}

} // namespace

// The memory is not cleared. A count of 0 or less gives none, just as a failed allocation does.
CollisionPoly* AllocCollisionPolys(int16_t count)
{
    if (count <= 0)
    {
        return nullptr;
    }
    return static_cast<CollisionPoly*>(malloc(sizeof(CollisionPoly) * count));
}

void FreeCollisionPolys(CollisionPoly* polys)
{
    free(polys);
}

// Returns a block that the caller owns, or none with a count of 0. An empty list is refused like a
// damaged one.
CollisionPoly* LoadCollisionPolys(ByteReader* file, int16_t* count)
{
    *count = 0;
    uint16_t stored;
    if (!file || !file->U16(&stored))
    {
        return nullptr;
    }
    // The count is stored as a signed 16-bit number: 0xFFFF becomes -1 and is refused below.
    int n = static_cast<int16_t>(stored);
    // The instances share the grid's 14-bit numbers with the world polygons.
    if (n <= 0 || n + InstanceCollisionPolys.Count > COLLISION_MAX_POLYS ||
        file->Remaining() / COLLISION_POLY_BYTES < static_cast<size_t>(n))
    {
        return nullptr;
    }
    CollisionPoly* polys = AllocCollisionPolys(static_cast<int16_t>(n));
    if (!polys)
    {
        return nullptr;
    }
    for (int i = 0; i < n; ++i)
    {
        if (!ReadPoly(file, &polys[i]))
        {
            FreeCollisionPolys(polys);
            return nullptr;
        }
        // The boxes are widened once, here, so all later tests against them already include the
        // growth.
        GrowBounds(polys[i].Bounds, COLLISION_BOUNDS_GROWTH);
    }
    *count = static_cast<int16_t>(n);
    return polys;
}

// Returns 1 only when a whole grid was read. Without a full header the result is 0, but the world
// polygons stay usable in a single cell; with a bad header or bad cells it is also 0, and the
// world polygons are gone as well.
int LoadCollisionGrid(ByteReader* file)
{
    FreeCollisionGrid();
    float header[5];
    bool haveHeader = file != nullptr;
    for (int i = 0; i < 5 && haveHeader; ++i)
    {
        haveHeader = file->F32(&header[i]);
    }
    if (!haveHeader)
    {
        if (!MakeSingleCellGrid())
        {
            return FailGrid();
        }
        return 0;
    }
    for (float f : header)
    {
        if (!std::isfinite(f))
        {
            return FailGrid();
        }
    }
    float columnsStored = header[2], rowsStored = header[3], size = header[4];
    // A side must be at least 0.5 so that GridSide rounds it to 1 or more; a side of 0 would pass
    // for the single-cell grid.
    if (!(size > 0.0f) || !(columnsStored >= 0.5f) || !(rowsStored >= 0.5f) ||
        columnsStored > COLLISION_GRID_MAX_SIDE || rowsStored > COLLISION_GRID_MAX_SIDE)
    {
        return FailGrid();
    }
    int columns = GridSide(columnsStored);
    int rows = GridSide(rowsStored);
    // Multiplied in 64 bits and compared with the bytes left before anything is allocated, so a
    // wrong header cannot ask for a huge block.
    int64_t cellCount = static_cast<int64_t>(columns) * rows;
    // Every cell takes at least its count word.
    if (static_cast<uint64_t>(cellCount) > file->Remaining() / 4)
    {
        return FailGrid();
    }
    CollisionGrid.XOrigin = header[0];
    CollisionGrid.ZOrigin = header[1];
    CollisionGrid.Columns = columnsStored;
    CollisionGrid.Rows = rowsStored;
    CollisionGrid.CellSize = size;
    CollisionGrid.Cells = static_cast<GridCell*>(calloc(static_cast<size_t>(cellCount), sizeof(GridCell)));
    if (!CollisionGrid.Cells)
    {
        return FailGrid();
    }
    // Set as soon as the cells exist, because FailGrid frees the entries of CellCount cells; those
    // not yet read hold null pointers.
    CollisionGrid.CellCount = static_cast<int32_t>(cellCount);

    int worldCount = WorldCollisionPolys.Count;
    float x = CollisionGrid.XOrigin, z = CollisionGrid.ZOrigin;
    int column = 0;
    for (int32_t c = 0; c < CollisionGrid.CellCount; ++c)
    {
        GridCell* cell = &CollisionGrid.Cells[c];
        int32_t k;
        if (!file->I32(&k) || k < 0 || static_cast<uint64_t>(k) > file->Remaining() / 4)
        {
            return FailGrid();
        }
        int instances = 0;
        // Counted first to size the block exactly. The loop that adds them below must use the same
        // test, or it would write past the end.
        for (int i = 0; i < InstanceCollisionPolys.Count; ++i)
        {
            instances += InstanceNearCell(&InstanceCollisionPolys.Polys[i], x, z, size);
        }
        int64_t total = static_cast<int64_t>(k) + instances;
        if (total > 0)
        {
            cell->Entries = static_cast<uint16_t*>(malloc(sizeof(uint16_t) * total));
            if (!cell->Entries)
            {
                return FailGrid();
            }
        }
        for (int32_t i = 0; i < k; ++i)
        {
            int32_t number;
            // An entry may name only a world polygon; instance polygons are never stored in the
            // file.
            if (!file->I32(&number) || number < 0 || number >= worldCount)
            {
                return FailGrid();
            }
            cell->Entries[i] = static_cast<uint16_t>(number);
        }
        int added = 0;
        for (int i = 0; i < InstanceCollisionPolys.Count; ++i)
        {
            if (InstanceNearCell(&InstanceCollisionPolys.Polys[i], x, z, size))
            {
                // Instance polygons are numbered on from the world ones: with 500 world polygons,
                // instance 3 becomes entry 503.
                cell->Entries[k + added++] = static_cast<uint16_t>(worldCount + i);
            }
        }
        cell->WorldPolyCount = total > 0 ? k : 0;
        cell->PolyCount = static_cast<int32_t>(total);
        cell->Objects = nullptr;
        SortCellPolys(cell);
        // Cells are stored row by row, x first and then z, the same order in which
        // GetGridCellCoords computes its index.
        column = (column + 1) % columns;
        if (column == 0)
        {
            x = CollisionGrid.XOrigin;
            z += size;
        }
        else
        {
            x += size;
        }
    }
    return 1;
}

// Does no harm without a grid, as CellCount is 0 then. The header goes back to its empty state
// too.
void FreeCollisionGrid()
{
    for (int32_t i = 0; i < CollisionGrid.CellCount; ++i)
    {
        free(CollisionGrid.Cells[i].Entries);
        FreeCellCopies(&CollisionGrid.Cells[i]);
    }
    free(CollisionGrid.Cells);
    CollisionGrid.Cells = nullptr;
    CollisionGrid.CellCount = 0;
    ClearGridHeader();
}

// Also drops the instance polygons, which the load functions keep because the new grid will list
// them.
void FreeWorldCollision()
{
    FreeCollisionGrid();
    FreeWorldPolysOnly();
    FreeCollisionPolys(InstanceCollisionPolys.Polys);
    InstanceCollisionPolys = {nullptr, 0};
}

// Any earlier world collision is dropped first, so a failed read does not leave the last level's
// behind. COLLISION_FILE_NO_GRID covers both ways in which LoadCollisionGrid returns 0.
CollisionFileResult ReadWorldCollision(const void* bytes, size_t size)
{
    FreeCollisionGrid();
    FreeWorldPolysOnly();
    ByteReader r(bytes, size);
    WorldCollisionPolys.Polys = LoadCollisionPolys(&r, &WorldCollisionPolys.Count);
    if (!WorldCollisionPolys.Polys)
    {
        return COLLISION_FILE_CORRUPT;
    }
    return LoadCollisionGrid(&r) ? COLLISION_FILE_OK : COLLISION_FILE_NO_GRID;
}

CollisionFileResult LoadWorldCollisionFile(const char* path)
{
    // Done before the file is opened, so a missing file leaves no world collision either.
    FreeCollisionGrid();
    FreeWorldPolysOnly();
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return COLLISION_FILE_MISSING;
    }
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(file, COLLISION_FILE_MAX_BYTES, &bytes);
    fclose(file);
    if (!read)
    {
        return COLLISION_FILE_CORRUPT;
    }
    return ReadWorldCollision(bytes.data(), bytes.size());
}

const char* CollisionFileMessage(CollisionFileResult result, const char** caption)
{
    switch (result)
    {
    case COLLISION_FILE_MISSING:
        *caption = "Error";
        return "Level has no Collision Polygon data";
    case COLLISION_FILE_CORRUPT:
        *caption = "Error";
        return "Collision polygon data corrupt";
    case COLLISION_FILE_NO_GRID:
        *caption = "Warning";
        return "No collision grid information\nCollision data may be corrupt";
    default:
        *caption = nullptr;
        return nullptr;
    }
}

// Returns the cell's index, or -1 when there is no grid or the point lies outside it. With 10
// columns, column 3 and row 2 give 23. Column and row are not written when there is no grid or
// only a single cell, so callers must not read them then.
int GetGridCellCoords(const Vector* point, int* column, int* row)
{
    if (!CollisionGrid.Cells)
    {
        return -1;
    }
    if (CollisionGrid.Columns == 0.0f && CollisionGrid.Rows == 0.0f)
    {
        return 0;
    }
    int columns = GridSide(CollisionGrid.Columns);
    int rows = GridSide(CollisionGrid.Rows);
    int c = CellNumber((point->x - CollisionGrid.XOrigin) / CollisionGrid.CellSize, columns);
    int r = CellNumber((point->z - CollisionGrid.ZOrigin) / CollisionGrid.CellSize, rows);
    *column = c;
    *row = r;
    if (c < 0 || c >= columns || r < 0 || r >= rows)
    {
        return -1;
    }
    return c + columns * r;
}

int GetGridCellIndex(const Vector* point)
{
    int column, row;
    return GetGridCellCoords(point, &column, &row);
}

GridCell* GetGridCell(const Vector* point)
{
    int index = GetGridCellIndex(point);
    return index < 0 ? nullptr : &CollisionGrid.Cells[index];
}

// Fills cells with the 2 x 2 block nearest the point and returns the index of the point's own
// cell. Fewer than four are found at the grid's edge; they are packed to the front and the rest
// stay null. Outside the grid all four are null and the result is -1.
int GetNearGridCells(const Vector* point, GridCell* cells[4])
{
    for (int i = 0; i < 4; ++i)
    {
        cells[i] = nullptr;
    }
    int column, row;
    int index = GetGridCellCoords(point, &column, &row);
    if (index < 0)
    {
        return -1;
    }
    if (CollisionGrid.Columns == 0.0f && CollisionGrid.Rows == 0.0f)
    {
        cells[0] = &CollisionGrid.Cells[0];
        return 0;
    }
    float size = CollisionGrid.CellSize;
    // In the lower half of its cell the point is nearer the previous column, so the block starts
    // there. With origin 0 and size 100, x = 130 is in column 1 below its middle at 150, and
    // columns 0 and 1 are taken.
    if (point->x - CollisionGrid.XOrigin < column * size + size / 2)
    {
        --column;
    }
    if (point->z - CollisionGrid.ZOrigin < row * size + size / 2)
    {
        --row;
    }
    int columns = GridSide(CollisionGrid.Columns);
    int rows = GridSide(CollisionGrid.Rows);
    static const int Block[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    int filled = 0;
    for (const int* step : Block)
    {
        int c = column + step[0], r = row + step[1];
        if (c >= 0 && c < columns && r >= 0 && r < rows)
        {
            cells[filled++] = &CollisionGrid.Cells[c + columns * r];
        }
    }
    return index;
}

// Puts the object at the front of the cell's list. It must not be in any list at that point, as
// its old links are overwritten.
void LinkObjectToCell(GameObject* object, GridCell* cell)
{
    object->PrevCellObject = nullptr;
    object->NextCellObject = cell->Objects;
    if (cell->Objects)
    {
        cell->Objects->PrevCellObject = object;
    }
    cell->Objects = object;
}

// Harmless for an object that never joined a list: its links are null and it is not the head, so
// nothing changes.
void UnlinkObjectFromCell(GameObject* object, GridCell* cell)
{
    if (object->PrevCellObject)
    {
        object->PrevCellObject->NextCellObject = object->NextCellObject;
    }
    if (object->NextCellObject)
    {
        object->NextCellObject->PrevCellObject = object->PrevCellObject;
    }
    if (cell->Objects == object)
    {
        cell->Objects = object->NextCellObject;
    }
    object->PrevCellObject = nullptr;
    object->NextCellObject = nullptr;
}

// Call after the object has moved. The near cells are refreshed every time, because the nearest
// block can change while the object's own cell stays the same.
void UpdateObjectGridCells(GameObject* object)
{
    int old = object->CellIndex;
    int index = GetNearGridCells(&object->Body.Position, object->NearCells);
    object->CellIndex = index;
    // An object that never joined its cell's list (a record cleared to zero names cell 0) joins
    // it now, so no object in a cell is missing from its list.
    bool listed = index >= 0 && (object->PrevCellObject ||
                                 CollisionGrid.Cells[index].Objects == object);
    if (index == old && (index < 0 || listed))
    {
        return;
    }
    // The old index is checked against the present grid, which may have fewer cells than the one
    // it came from. If the cell is unchanged, the object was never listed, and there is nothing to
    // unlink.
    if (old >= 0 && old < CollisionGrid.CellCount && index != old)
    {
        UnlinkObjectFromCell(object, &CollisionGrid.Cells[old]);
    }
    if (index >= 0)
    {
        LinkObjectToCell(object, &CollisionGrid.Cells[index]);
    }
}

void RemoveObjectFromGrid(GameObject* object)
{
    // With the grid already freed CellCount is 0, so no cell is touched and only the object's own
    // record is reset.
    if (object->CellIndex >= 0 && object->CellIndex < CollisionGrid.CellCount)
    {
        UnlinkObjectFromCell(object, &CollisionGrid.Cells[object->CellIndex]);
    }
    object->CellIndex = -1;
    for (GridCell*& cell : object->NearCells)
    {
        cell = nullptr;
    }
}

// Empties only the heads; the links and cell index held by the objects stay as they are.
void ClearGridObjectLists()
{
    for (int32_t i = 0; i < CollisionGrid.CellCount; ++i)
    {
        CollisionGrid.Cells[i].Objects = nullptr;
    }
}

// Gives entries first to end - 1 as candidates for the height band from top to bottom. Some may
// miss the band, so each still needs its own test; with up to four entries the search is skipped
// and all are given.
void FindCellPolyRange(const GridCell* cell, float top, float bottom, int* first, int* end)
{
    int count = cell->PolyCount;
    if (count <= 4)
    {
        *first = 0;
        *end = count;
        return;
    }
    if (const CellEntryBand* bands = cell->Bands)
    {
        SearchHeightBand(
            count, top, bottom, [bands](int i) { return bands[i].Top; },
            [bands](int i) { return bands[i].Bottom; }, [bands](int i) { return bands[i].RunStart; },
            first, end);
        return;
    }
    auto bounds = [cell](int entry) { return GetCellPoly(cell->Entries[entry])->Bounds; };
    SearchHeightBand(
        count, top, bottom, [&](int i) { return bounds(i)[2]; }, [&](int i) { return bounds(i)[3]; },
        [cell](int i)
        {
            // Entry 0 ends the walk, and so does the first entry that overlaps nothing before it.
            while (i > 0 && (cell->Entries[i] & CELL_ENTRY_OVERLAPS_EARLIER))
            {
                --i;
            }
            return i;
        },
        first, end);
}

int GatherCellEntries(const GridCell* cell, uint64_t squares, int* from, int end,
                      int32_t out[CELL_WALK_BLOCK])
{
    // Handles at most one block per call and moves from past it. A result of 0 only means no match
    // in this block; the caller is finished when from reaches end.
    const int start = *from;
    const int stop = end - start > CELL_WALK_BLOCK ? start + CELL_WALK_BLOCK : end;
    *from = stop;
    int n = 0;
    if (!cell->Squares)
    {
        for (int e = start; e < stop; ++e)
        {
            out[n++] = e;
        }
        return n;
    }
    for (int e = start; e < stop; ++e)
    {
        // Writes every number but advances only on a match, so the next one overwrites a miss;
        // this avoids a branch. If only the second and fourth of four entries match, out holds
        // start + 1 and start + 3. The write stays inside out, as n is never above e - start.
        out[n] = e;
        n += (cell->Squares[e] & squares) != 0;
    }
    return n;
}

// Sorts the entries by minimum y, marks those that overlap in y and rebuilds the packed copies.
// PolyCount and Entries must be set before the call, with entries as plain numbers, because the
// flags are only added and never cleared.
void SortCellPolys(GridCell* cell)
{
    int count = cell->PolyCount;
    uint16_t* e = cell->Entries;
    auto yMin = [](uint16_t entry) { return GetCellPoly(entry)->Bounds[2]; };
    for (int i = 1; i < count; ++i)
    {
        for (int j = count - 1; j >= i; --j)
        {
            // The strict comparison leaves entries of equal height in the order they were given.
            if (yMin(e[j]) < yMin(e[j - 1]))
            {
                uint16_t t = e[j];
                e[j] = e[j - 1];
                e[j - 1] = t;
            }
        }
    }
    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count; ++j)
        {
            // After sorting, a later entry cannot start above an earlier one, so this single test
            // finds the overlap; boxes that only touch do not count. Boxes 0..10, 5..8 and 12..20
            // flag the first two entries and leave the third alone.
            if (yMin(e[j]) < GetCellPoly(e[i])->Bounds[3])
            {
                e[i] |= CELL_ENTRY_OVERLAPS_LATER;
                e[j] |= CELL_ENTRY_OVERLAPS_EARLIER;
            }
        }
    }
    FreeCellCopies(cell);
    if (count > 0)
    {
        cell->Boxes = static_cast<CellEntryBox*>(malloc(sizeof(CellEntryBox) * count));
        cell->Squares = static_cast<uint64_t*>(malloc(sizeof(uint64_t) * count));
        cell->Bands = static_cast<CellEntryBand*>(malloc(sizeof(CellEntryBand) * count));
        cell->Planes = static_cast<Plane*>(malloc(sizeof(Plane) * count));
    }
    // All four copies exist or none does, so the walks may test just the pointer they use.
    if (!cell->Boxes || !cell->Squares || !cell->Bands || !cell->Planes)
    {
        FreeCellCopies(cell);
    }
    // Without the copies the walks read the polygons: slower, the same result.
    for (int i = 0; cell->Boxes && i < count; ++i)
    {
        const CollisionPoly* poly = GetCellPoly(e[i]);
        CellEntryBox& box = cell->Boxes[i];
        for (int k = 0; k < 6; ++k)
        {
            box.Bounds[k] = poly ? poly->Bounds[k] : (k % 2 ? EMPTY_BOUNDS_MAX : EMPTY_BOUNDS_MIN);
        }
        box.Flags = poly ? poly->Flags : COLLISION_POLY_NO_OBJECTS;
        cell->Squares[i] = BoxSquares(box.Bounds);
        CellEntryBand& band = cell->Bands[i];
        band.Top = box.Bounds[2];
        band.Bottom = box.Bounds[3];
        // Takes over the start of the entry before, which is already known in this order, and so
        // gives the index that stepping back over the flags would reach. Boxes 0..10, 5..8 and
        // 12..20 get 0, 0 and 2.
        band.RunStart = i > 0 && (e[i] & CELL_ENTRY_OVERLAPS_EARLIER) ? cell->Bands[i - 1].RunStart : i;
        // Beyond every skin from every point: a missing polygon is never met.
        cell->Planes[i] = poly ? poly->FacePlane : Plane{0.0f, 0.0f, 0.0f, 1e30f};
    }
}

// Lowers each minimum and raises each maximum: 10..20 with a margin of 5 becomes 5..25.
void GrowBounds(float bounds[6], float margin)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        bounds[axis * 2] -= margin;
        bounds[axis * 2 + 1] += margin;
    }
}
