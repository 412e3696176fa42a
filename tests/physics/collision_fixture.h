// World collision built for a test with the data builder's writer, and freed again after it.
#pragma once
#include "physics/collision_polys.h"
#include "tools/databuild/collision_files.h"

#include <gtest/gtest.h>

#include <vector>

// A floor quad at height y (y down) over [x0, x1] x [z0, z1], normal up.
inline CollisionPoly FloorQuad(float x0, float x1, float z0, float z1, float y,
                               uint32_t surface = 0, uint32_t flags = 0)
{
    Vector c[4] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
    Vector up = {0.0f, -1.0f, 0.0f};
    CollisionPoly p;
    EXPECT_TRUE(MakeFacingCollisionPoly(c, 4, &up, flags, surface, &p));
    return p;
}

// A triangle with its normal towards the given side.
inline CollisionPoly Triangle(Vector a, Vector b, Vector c, Vector towards, uint32_t flags = 0)
{
    Vector corners[3] = {a, b, c};
    CollisionPoly p;
    EXPECT_TRUE(MakeFacingCollisionPoly(corners, 3, &towards, flags, 0, &p));
    return p;
}

class WorldCollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeWorldCollision();
    }

    void TearDown() override
    {
        FreeWorldCollision();
    }

    // Loads polygons and a grid laid out by the builder over them.
    CollisionFileResult LoadWorld(const std::vector<CollisionPoly>& polys,
                                  float cellSize = COLLISION_GRID_CELL_SIZE,
                                  float reach = COLLISION_GRID_REACH)
    {
        CollisionGridLayout grid = LayOutCollisionGrid(polys, cellSize, reach);
        std::vector<uint8_t> bytes = EncodeCollisionFile(polys, &grid);
        return ReadWorldCollision(bytes.data(), bytes.size());
    }
};
