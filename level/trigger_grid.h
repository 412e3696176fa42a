// Which trigger boxes a point may lie in, by cells of the ground plane: the per-frame pass tests
// each car against the boxes near it instead of every box of the level. A box's cells come from
// a bounding box that holds every point the box test accepts, rounding included, so the grid
// never leaves out a box a car is in; it only saves the tests of the boxes far from it.
#pragma once
#include "maths/vector.h"

#include <cstdint>

struct Trigger;
struct TriggerGrid;

// The candidates of one point: both lists hold trigger indices in ascending order, and no index
// is in both.
struct TriggerCandidates
{
    const int32_t* Cell; // the boxes whose bounds meet the point's cell
    int32_t CellCount;
    const int32_t* Always; // boxes too big, too thin or too skewed to bound: tested everywhere
    int32_t AlwaysCount;
};

// None when the memory is not there; the caller then tests every box.
TriggerGrid* BuildTriggerGrid(const Trigger* triggers, int32_t count);
void FreeTriggerGrid(TriggerGrid* grid);
// 1 when the grid was built for this very table.
int TriggerGridMatches(const TriggerGrid* grid, const Trigger* triggers, int32_t count);
void FindTriggerCandidates(const TriggerGrid* grid, const Vector& point, TriggerCandidates* out);
