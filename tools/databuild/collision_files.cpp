/*
 * Builds collision polygons from corner points, sorts them into a grid of cells and encodes both
 * as the bytes of a collision file. MakeCollisionPoly derives the planes and bounds, and
 * MakeFacingCollisionPoly calls it again with the corners reversed when the face points the wrong
 * way. LayOutCollisionGrid reads only the bounds and stores indices into the polygon list. The
 * same list in the same order must therefore go to EncodeCollisionFile, or the cells name the
 * wrong polygons.
 */
#include "tools/databuild/collision_files.h"

#include "tools/databuild/byte_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void PutPlane(std::vector<uint8_t>* out, const Plane& p)
{
    PutFloat(out, p.a);
    PutFloat(out, p.b);
    PutFloat(out, p.c);
    PutFloat(out, p.d);
}
} // namespace

int MakeCollisionPoly(const Vector* corners, int count, uint32_t flags, uint32_t surface,
                      CollisionPoly* out)
{
    *out = {};
    if (count != 3 && count != 4)
    {
        return 0;
    }
    Vector normal = CrossProduct(SubtractVectors(corners[1], corners[0]),
                                 SubtractVectors(corners[2], corners[0]));
    if (count == 4)
    {
        // Both diagonals' cross product covers a quad whose first three corners nearly line up.
        normal = CrossProduct(SubtractVectors(corners[2], corners[0]),
                              SubtractVectors(corners[3], corners[1]));
    }
    // Corners on one line or at one point give a zero cross product, which has no direction to use
    // as a face normal.
    if (NormaliseVector(&normal) == 0.0f)
    {
        return 0;
    }
    Vector centre = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i)
    {
        centre = AddVectors(centre, corners[i]);
    }
    centre = ScaleVector(centre, 1.0f / count);
    // The quad bit follows the corner count, whatever the caller passed in flags.
    out->Flags = (flags & ~static_cast<uint32_t>(COLLISION_POLY_QUAD)) |
                 (count == 4 ? COLLISION_POLY_QUAD : 0u);
    out->Surface = surface;
    // The plane passes through the average of the corners, so a slightly bent quad has its corners
    // spread to both sides of it instead of three on it and one off.
    out->FacePlane = {normal.x, normal.y, normal.z, -DotProduct(normal, centre)};
    // Edge k runs from corner k - 1 to corner k, so edges k and k + 1 meet at corner k.
    for (int k = 0; k < count; ++k)
    {
        const Vector& a = corners[(k + count - 1) % count];
        const Vector& b = corners[k];
        Vector e = CrossProduct(SubtractVectors(b, a), normal);
        if (NormaliseVector(&e) == 0.0f)
        {
            // A repeated corner ends here, since its edge has no length. The polygon is then
            // partly filled and must not be used.
            return 0;
        }
        float d = -DotProduct(e, a);
        // Each edge plane stands upright on the face and is turned so that the centre is on its
        // negative side; a point within the outline is then at or below zero for every edge of a
        // convex polygon. A triangle leaves the fourth plane zero.
        if (DotProduct(e, centre) + d > 0.0f)
        {
            e = ScaleVector(e, -1.0f);
            d = -d;
        }
        out->EdgePlanes[k] = {e.x, e.y, e.z, d};
    }
    float* b = out->Bounds;
    b[0] = b[2] = b[4] = EMPTY_BOUNDS_MIN;
    b[1] = b[3] = b[5] = EMPTY_BOUNDS_MAX;
    for (int i = 0; i < count; ++i)
    {
        const float p[3] = {corners[i].x, corners[i].y, corners[i].z};
        for (int axis = 0; axis < 3; ++axis)
        {
            b[axis * 2] = std::min(b[axis * 2], p[axis]);
            b[axis * 2 + 1] = std::max(b[axis * 2 + 1], p[axis]);
        }
    }
    return 1;
}

int MakeFacingCollisionPoly(const Vector* corners, int count, const Vector* towards,
                            uint32_t flags, uint32_t surface, CollisionPoly* out)
{
    if (!MakeCollisionPoly(corners, count, flags, surface, out))
    {
        return 0;
    }
    Vector n = {out->FacePlane.a, out->FacePlane.b, out->FacePlane.c};
    if (DotProduct(n, *towards) >= 0.0f)
    {
        return 1;
    }
    // Four places are enough, because the first call has already refused any count but 3 or 4.
    // Building again, instead of negating the face plane, keeps the edge planes in step with the
    // new corner order.
    Vector reversed[4];
    for (int i = 0; i < count; ++i)
    {
        reversed[i] = corners[count - 1 - i];
    }
    return MakeCollisionPoly(reversed, count, flags, surface, out);
}

CollisionGridLayout LayOutCollisionGrid(const std::vector<CollisionPoly>& polys, float cellSize,
                                        float reach)
{
    // With no polygons this stays a single empty cell at the origin.
    CollisionGridLayout grid = {0.0f, 0.0f, 1, 1, cellSize, {}};
    float xMin = EMPTY_BOUNDS_MIN, xMax = EMPTY_BOUNDS_MAX;
    float zMin = EMPTY_BOUNDS_MIN, zMax = EMPTY_BOUNDS_MAX;
    for (const CollisionPoly& p : polys)
    {
        xMin = std::min(xMin, p.Bounds[0]);
        xMax = std::max(xMax, p.Bounds[1]);
        zMin = std::min(zMin, p.Bounds[4]);
        zMax = std::max(zMax, p.Bounds[5]);
    }
    if (!polys.empty())
    {
        // Whole cells, with the origin on a cell line so the layout does not drift with the data.
        grid.XOrigin = std::floor(xMin / cellSize) * cellSize;
        grid.ZOrigin = std::floor(zMin / cellSize) * cellSize;
        // With 512 cells, x from -100 to 900 puts the origin at -512 and needs ceil(1412 / 512) =
        // 3 columns. The minimum of 1 covers a flat wall lying exactly on a cell line, whose width
        // is 0.
        grid.Columns = std::max(1, static_cast<int>(std::ceil((xMax - grid.XOrigin) / cellSize)));
        grid.Rows = std::max(1, static_cast<int>(std::ceil((zMax - grid.ZOrigin) / cellSize)));
    }
    grid.Cells.resize(static_cast<size_t>(grid.Columns) * grid.Rows);
    for (int row = 0; row < grid.Rows; ++row)
    {
        for (int column = 0; column < grid.Columns; ++column)
        {
            float x0 = grid.XOrigin + column * cellSize - reach;
            float x1 = grid.XOrigin + (column + 1) * cellSize + reach;
            float z0 = grid.ZOrigin + row * cellSize - reach;
            float z1 = grid.ZOrigin + (row + 1) * cellSize + reach;
            std::vector<int32_t>& cell = grid.Cells[column + grid.Columns * row];
            for (size_t i = 0; i < polys.size(); ++i)
            {
                const float* b = polys[i].Bounds;
                // Touching counts as overlap, and height is ignored. A polygon near a border is
                // listed in several cells, in each case in rising order of index.
                if (b[0] <= x1 && b[1] >= x0 && b[4] <= z1 && b[5] >= z0)
                {
                    cell.push_back(static_cast<int32_t>(i));
                }
            }
        }
    }
    return grid;
}

std::vector<uint8_t> EncodeCollisionFile(const std::vector<CollisionPoly>& polys,
                                         const CollisionGridLayout* grid)
{
    std::vector<uint8_t> out;
    // The count is 16 bits, low byte first, so the list may hold up to 65535 polygons; 300 is
    // written as 0x2C, 0x01.
    uint16_t count = static_cast<uint16_t>(polys.size());
    out.push_back(static_cast<uint8_t>(count));
    out.push_back(static_cast<uint8_t>(count >> 8));
    for (const CollisionPoly& p : polys)
    {
        PutU32(&out, p.Flags);
        PutU32(&out, p.Surface);
        PutPlane(&out, p.FacePlane);
        for (const Plane& e : p.EdgePlanes)
        {
            PutPlane(&out, e);
        }
        for (float b : p.Bounds)
        {
            PutFloat(&out, b);
        }
    }
    if (!grid)
    {
        return out;
    }
    PutFloat(&out, grid->XOrigin);
    PutFloat(&out, grid->ZOrigin);
    // Columns and rows go out as floats like the rest of the grid header, while the cell lists
    // below are 32-bit integers.
    PutFloat(&out, static_cast<float>(grid->Columns));
    PutFloat(&out, static_cast<float>(grid->Rows));
    PutFloat(&out, grid->CellSize);
    for (const std::vector<int32_t>& cell : grid->Cells)
    {
        // The length comes first, so an empty cell still takes one word and the cells after it
        // keep their place.
        PutU32(&out, static_cast<uint32_t>(cell.size()));
        for (int32_t n : cell)
        {
            PutU32(&out, static_cast<uint32_t>(n));
        }
    }
    return out;
}
