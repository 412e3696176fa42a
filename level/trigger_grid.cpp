#include "level/trigger_grid.h"

#include "level/triggers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

struct TriggerGrid
{
    const Trigger* Triggers; // the table it was built for
    int32_t Count;
    double MinX, MinZ, InvCell;
    int32_t Columns, Rows;
    std::vector<int32_t> CellStart; // Columns x Rows + 1 offsets into CellTriggers
    std::vector<int32_t> CellTriggers;
    std::vector<int32_t> Always;
};

namespace
{
// Cells a car's box spans; a level is some tens of thousands of units across.
constexpr double MIN_CELL = 1024.0;
constexpr int32_t MAX_CELLS_ACROSS = 128;
// A box wider than this (a whole level's reposition box) is cheaper tested everywhere than
// listed in every cell; the narrower ones lie in at most 9 x 9 cells.
constexpr double MAX_BOX_WIDTH = 8 * MIN_CELL;
// Beyond these a box is not worth bounding (and the doubles stay far from overflow).
constexpr double MAX_EXTENT = 1e7;
constexpr double MAX_CENTRE = 1e8;
// Well above the rounding of the box test's four float products and sums.
constexpr double TEST_ROUNDING = 1e-6;

struct Bounds
{
    double MinX, MaxX, MinZ, MaxZ;
};

double Abs1(const double r[3])
{
    return std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]);
}

void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The box's points are p = inverse(rows) (s - d) for |s_i| <= half_i: the bounds in x and z of
// that, grown by the box test's rounding. False when the rows are too near dependent to invert
// safely or the box is too large.
bool BoundTrigger(const Trigger& t, Bounds* out)
{
    double rows[3][3], d[3], half[3];
    for (int i = 0; i < 3; ++i)
    {
        rows[i][0] = t.Planes[i].a;
        rows[i][1] = t.Planes[i].b;
        rows[i][2] = t.Planes[i].c;
        d[i] = t.Planes[i].d;
        // A negative half size accepts nothing; its magnitude bounds that.
        half[i] = std::fabs(static_cast<double>(t.HalfSize[i]));
    }
    // Column i of the inverse is rows[j] x rows[k] / det, (i, j, k) cyclic.
    double inverse[3][3];
    for (int i = 0; i < 3; ++i)
    {
        Cross(rows[(i + 1) % 3], rows[(i + 2) % 3], inverse[i]);
    }
    const double det = rows[0][0] * inverse[0][0] + rows[0][1] * inverse[0][1] +
                       rows[0][2] * inverse[0][2];
    double lengths = 1.0;
    for (const double* r : rows)
    {
        lengths *= std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    }
    if (!std::isfinite(det) || !(std::fabs(det) >= 1e-6 * lengths) || !(lengths > 0.0))
    {
        return false;
    }
    double centre[3] = {0.0, 0.0, 0.0};
    double extent[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            inverse[i][j] /= det;
            centre[j] -= inverse[i][j] * d[i];
            extent[j] += std::fabs(inverse[i][j]) * half[i];
        }
    }
    // The test accepts a point up to its rounding outside each face.
    const double reach = std::max({std::fabs(centre[0]), std::fabs(centre[1]), std::fabs(centre[2])}) +
                         2.0 * (extent[0] + extent[1] + extent[2]) + 1.0;
    double grown[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i)
    {
        const double slack = half[i] + TEST_ROUNDING * (Abs1(rows[i]) * reach + std::fabs(d[i]));
        for (int j = 0; j < 3; ++j)
        {
            grown[j] += std::fabs(inverse[i][j]) * slack;
        }
    }
    for (int j = 0; j < 3; ++j)
    {
        grown[j] += TEST_ROUNDING * (std::fabs(centre[j]) + grown[j]) + 1e-3;
        if (!std::isfinite(grown[j]) || !std::isfinite(centre[j]) || grown[j] > MAX_EXTENT ||
            std::fabs(centre[j]) > MAX_CENTRE)
        {
            return false;
        }
    }
    *out = {centre[0] - grown[0], centre[0] + grown[0], centre[2] - grown[2], centre[2] + grown[2]};
    return true;
}

// One formula for points and bounds: it never decreases as v grows, so a point within a box's
// bounds lies within the box's cells.
int64_t CellOf(double v, double min, double inverseCell)
{
    return static_cast<int64_t>(std::floor((v - min) * inverseCell));
}

void FillGrid(TriggerGrid* g, const Trigger* triggers, int32_t count)
{
    std::vector<Bounds> bounds(static_cast<size_t>(count));
    std::vector<char> bounded(static_cast<size_t>(count), 0);
    Bounds all = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (int32_t i = 0; i < count; ++i)
    {
        const Bounds& b = bounds[i];
        if (BoundTrigger(triggers[i], &bounds[i]) && b.MaxX - b.MinX <= MAX_BOX_WIDTH &&
            b.MaxZ - b.MinZ <= MAX_BOX_WIDTH)
        {
            bounded[i] = 1;
            all.MinX = std::min(all.MinX, bounds[i].MinX);
            all.MaxX = std::max(all.MaxX, bounds[i].MaxX);
            all.MinZ = std::min(all.MinZ, bounds[i].MinZ);
            all.MaxZ = std::max(all.MaxZ, bounds[i].MaxZ);
        }
    }
    g->Columns = g->Rows = 0;
    g->MinX = g->MinZ = 0.0;
    g->InvCell = 1.0 / MIN_CELL;
    if (all.MinX <= all.MaxX)
    {
        double cell = std::max({MIN_CELL, (all.MaxX - all.MinX) / (MAX_CELLS_ACROSS - 1),
                                (all.MaxZ - all.MinZ) / (MAX_CELLS_ACROSS - 1)});
        g->MinX = all.MinX;
        g->MinZ = all.MinZ;
        g->InvCell = 1.0 / cell;
        g->Columns = static_cast<int32_t>(CellOf(all.MaxX, g->MinX, g->InvCell)) + 1;
        g->Rows = static_cast<int32_t>(CellOf(all.MaxZ, g->MinZ, g->InvCell)) + 1;
    }
    struct Span
    {
        int64_t x0, x1, z0, z1;
    };
    std::vector<Span> spans(static_cast<size_t>(count));
    g->CellStart.assign(static_cast<size_t>(g->Columns) * g->Rows + 1, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        if (!bounded[i])
        {
            g->Always.push_back(i);
            continue;
        }
        Span s = {CellOf(bounds[i].MinX, g->MinX, g->InvCell), CellOf(bounds[i].MaxX, g->MinX, g->InvCell),
                  CellOf(bounds[i].MinZ, g->MinZ, g->InvCell), CellOf(bounds[i].MaxZ, g->MinZ, g->InvCell)};
        spans[i] = s;
        for (int64_t z = s.z0; z <= s.z1; ++z)
        {
            for (int64_t x = s.x0; x <= s.x1; ++x)
            {
                ++g->CellStart[static_cast<size_t>(z * g->Columns + x) + 1];
            }
        }
    }
    for (size_t c = 1; c < g->CellStart.size(); ++c)
    {
        g->CellStart[c] += g->CellStart[c - 1];
    }
    g->CellTriggers.resize(static_cast<size_t>(g->CellStart.back()));
    std::vector<int32_t> fill(g->CellStart.begin(), g->CellStart.end() - 1);
    // In index order, so every cell's list is ascending.
    for (int32_t i = 0; i < count; ++i)
    {
        if (!bounded[i])
        {
            continue;
        }
        const Span& s = spans[i];
        for (int64_t z = s.z0; z <= s.z1; ++z)
        {
            for (int64_t x = s.x0; x <= s.x1; ++x)
            {
                g->CellTriggers[static_cast<size_t>(fill[static_cast<size_t>(z * g->Columns + x)]++)] = i;
            }
        }
    }
}
} // namespace

TriggerGrid* BuildTriggerGrid(const Trigger* triggers, int32_t count)
{
    if (!triggers || count <= 0)
    {
        return nullptr;
    }
    TriggerGrid* g = new (std::nothrow) TriggerGrid;
    if (!g)
    {
        return nullptr;
    }
    g->Triggers = triggers;
    g->Count = count;
    try
    {
        FillGrid(g, triggers, count);
    }
    catch (const std::bad_alloc&)
    {
        delete g;
        return nullptr;
    }
    return g;
}

void FreeTriggerGrid(TriggerGrid* grid)
{
    delete grid;
}

int TriggerGridMatches(const TriggerGrid* grid, const Trigger* triggers, int32_t count)
{
    return grid && grid->Triggers == triggers && grid->Count == count;
}

void FindTriggerCandidates(const TriggerGrid* grid, const Vector& point, TriggerCandidates* out)
{
    out->Always = grid->Always.data();
    out->AlwaysCount = static_cast<int32_t>(grid->Always.size());
    out->Cell = nullptr;
    out->CellCount = 0;
    // Written so that a point that is not finite finds no cell.
    const double x = (static_cast<double>(point.x) - grid->MinX) * grid->InvCell;
    const double z = (static_cast<double>(point.z) - grid->MinZ) * grid->InvCell;
    if (!(x >= 0.0 && x < grid->Columns && z >= 0.0 && z < grid->Rows))
    {
        return;
    }
    // As CellOf, which placed the boxes.
    const int64_t cx = static_cast<int64_t>(std::floor(x));
    const int64_t cz = static_cast<int64_t>(std::floor(z));
    const size_t c = static_cast<size_t>(cz * grid->Columns + cx);
    out->Cell = grid->CellTriggers.data() + grid->CellStart[c];
    out->CellCount = grid->CellStart[c + 1] - grid->CellStart[c];
}
