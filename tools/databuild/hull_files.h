// The data builder's writer of hull files (.hul): convex hulls with the spheres that cover them,
// so a hull body's world box (made from its spheres) always holds its hulls.
#pragma once
#include "maths/plane.h"
#include "maths/vector.h"
#include "physics/collision_skin.h"

#include <string>
#include <vector>

struct HullShape
{
    std::vector<Vector> vertices;
    std::vector<std::vector<int>> faces; // vertex loops
    std::vector<Plane> planes;           // one per face, normal out of the hull
    std::vector<std::pair<int, int>> edges;
    float bounds[6];
};

// A convex hull of the vertices and faces; planes, edges and bounds are derived.
HullShape MakeHullShape(const std::vector<Vector>& vertices,
                        const std::vector<std::vector<int>>& faces);
// A box of half sizes (x, y, z) about the origin.
HullShape MakeBoxHull(Vector half);
// A ramp along z: full height at z max, none at z min, width along x; y grows downwards and the
// base lies at y = 0.
HullShape MakeWedgeHull(float halfWidth, float height, float halfLength);
// A prism of the given side count about the x axis (a barrel or a wheel).
HullShape MakeCylinderHull(float radius, float halfLength, int sides);
// Spheres whose union covers the hull's box, spaced along its longest axis.
std::vector<CollisionSphere> CoveringSpheres(const HullShape& hull);

std::vector<uint8_t> EncodeHullFile(const std::vector<HullShape>& hulls,
                                    const std::vector<CollisionSphere>& spheres);

// The hull shapes the level models and cars use, by file name below models\.
struct BuiltHull
{
    const char* file;
    std::vector<HullShape> hulls;
};
std::vector<BuiltHull> BuiltInHulls();
