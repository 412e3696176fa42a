// The order of a cup race's finish by standings row: the driver (row 0) at a place, the rivals
// around it in row order.
#pragma once
#include "race/championship.h"

#include <vector>

inline std::vector<int> RowsWithDriverAt(int place)
{
    std::vector<int> rows;
    for (int row = 1; row < CHAMPIONSHIP_FIELD_SIZE; ++row)
    {
        rows.push_back(row);
    }
    rows.insert(rows.begin() + place, 0);
    return rows;
}
