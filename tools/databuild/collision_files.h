// The data builder's writer of collision polygon files (.ncp): polygons with their face and edge
// planes built from corners, and the grid whose cells list every polygon within reach.
#pragma once
#include "physics/collision_polys.h"

#include <cstdint>
#include <vector>

// How far beyond a cell's square a polygon is still listed in it: the largest distance at which
// a body standing in the cell can touch a polygon, so the cell's list is all it needs to test.
constexpr float COLLISION_GRID_REACH = 128.0f;
constexpr float COLLISION_GRID_CELL_SIZE = 512.0f;

// A polygon of 3 or 4 corners in order, its face normal along (c1 - c0) x (c2 - c0); bounds are
// the corners' box (the loader grows them). Returns 0 when the corners span no plane.
int MakeCollisionPoly(const Vector* corners, int count, uint32_t flags, uint32_t surface,
                      CollisionPoly* out);
// As MakeCollisionPoly, with the corners reversed when that is what makes the face normal point
// towards the given side.
int MakeFacingCollisionPoly(const Vector* corners, int count, const Vector* towards,
                            uint32_t flags, uint32_t surface, CollisionPoly* out);

struct CollisionGridLayout
{
    float XOrigin;
    float ZOrigin;
    int Columns;
    int Rows;
    float CellSize;
    std::vector<std::vector<int32_t>> Cells; // polygon numbers, columns fastest
};

// A grid over the polygons' x-z box, every cell listing the polygons whose box comes within
// reach of its square.
CollisionGridLayout LayOutCollisionGrid(const std::vector<CollisionPoly>& polys, float cellSize,
                                        float reach);

// The file: the polygons, then the grid when one is given (model files have none).
std::vector<uint8_t> EncodeCollisionFile(const std::vector<CollisionPoly>& polys,
                                         const CollisionGridLayout* grid);
