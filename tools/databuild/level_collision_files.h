// The collision files of the built-in levels, derived from the same surfaces their world mesh
// draws: every solid surface becomes one collision polygon with the surface row of its material.
#pragma once
#include "physics/collision_polys.h"
#include "tools/databuild/level_design.h"

#include <cstdint>
#include <vector>

// The surface row a level surface collides as, from its material (and, for a travelator floor,
// the way the road runs there).
uint32_t LevelSurfaceRow(const LevelGeometry& geometry, const LevelSurface& surface);
// Polygon flags: see-through and thin things do not block the camera.
uint32_t LevelSurfaceCollisionFlags(const LevelSurface& surface);

// One polygon per solid surface, in list order, facing the side it is collided from; the index
// of the surface each came from goes to sources when given. 0 when a surface makes no polygon or
// there are more than a level may have.
int DeriveLevelCollisionPolys(const LevelGeometry& geometry,
                              const std::vector<LevelSurface>& surfaces,
                              std::vector<CollisionPoly>* polys, std::vector<int>* sources);

// The bytes of a built-in level's .ncp file; empty when the level cannot be built.
std::vector<uint8_t> BuildLevelCollisionFile(int level);
