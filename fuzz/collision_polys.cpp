// Arbitrary bytes as a level's collision file: the reader must stay inside them, and whatever it
// keeps must be usable by the grid queries.
// Seeds: levels frontend.ncp
#include "physics/collision_polys.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadWorldCollision(data, size);
    for (int32_t i = 0; i < CollisionGrid.CellCount; ++i)
    {
        const GridCell& cell = CollisionGrid.Cells[i];
        for (int32_t k = 0; k < cell.PolyCount; ++k)
        {
            const CollisionPoly* p = GetCellPoly(cell.Entries[k]);
            if (!p || !std::isfinite(p->Bounds[2]))
            {
                __builtin_trap();
            }
        }
        int first, end;
        FindCellPolyRange(&cell, 0.0f, 100.0f, &first, &end);
        if (first < 0 || end > cell.PolyCount)
        {
            __builtin_trap();
        }
    }
    const Vector probes[] = {{0, 0, 0}, {1e30f, 0, -1e30f}, {NAN, 0, 0}, {-600, 0, 700}};
    for (const Vector& p : probes)
    {
        GridCell* near[4];
        GetGridCell(&p);
        GetNearGridCells(&p, near);
    }
    FreeWorldCollision();
    return 0;
}
