/*
 * Turns a few primitive shapes into convex hulls and writes them as .hul files under models/. The
 * box, wedge and cylinder makers lay out corner points and face loops; MakeHullShape derives the
 * planes, edges and bounds from those. BuildHullFiles then covers each hull with spheres, joins
 * the spheres of a file's hulls into one list, and encodes and writes the result. Faces refer to
 * vertices by index, so the order in which a maker pushes its points is tied to its face lists.
 */
#include "tools/databuild/hull_files.h"

#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Needs at least one vertex, and three or more indices in each face. A face's plane comes from its
// first three corners alone, so those must not lie on one line and the remaining corners must lie
// in the same plane.
HullShape MakeHullShape(const std::vector<Vector>& vertices,
                        const std::vector<std::vector<int>>& faces)
{
    HullShape h;
    h.vertices = vertices;
    h.faces = faces;
    SetEmptyBounds(h.bounds);
    Vector centre = {0.0f, 0.0f, 0.0f};
    for (const Vector& v : vertices)
    {
        AddPointToBounds(h.bounds, &v);
        centre = AddVectors(centre, v);
    }
    // The mean of the vertices lies inside a convex hull, which is what lets the sign test below
    // tell outward from inward.
    centre = ScaleVector(centre, 1.0f / static_cast<float>(vertices.size()));
    for (const std::vector<int>& f : faces)
    {
        Plane p;
        BuildPlaneFromPoints(&vertices[f[0]], &vertices[f[1]], &vertices[f[2]], &p);
        // Whatever the loop's winding, the normal points away from the hull's centre.
        if (p.a * centre.x + p.b * centre.y + p.c * centre.z + p.d > 0.0f)
        {
            p = {-p.a, -p.b, -p.c, -p.d};
        }
        h.planes.push_back(p);
        for (size_t i = 0; i < f.size(); ++i)
        {
            int a = f[i], b = f[(i + 1) % f.size()];
            // Two faces that share an edge may walk it in opposite directions; storing the lower
            // index first makes both give the same pair. A box's six loops make 24 steps but leave
            // 12 edges.
            std::pair<int, int> e = {std::min(a, b), std::max(a, b)};
            if (std::find(h.edges.begin(), h.edges.end(), e) == h.edges.end())
            {
                h.edges.push_back(e);
            }
        }
    }
    return h;
}

HullShape MakeBoxHull(Vector s)
{
    std::vector<Vector> v;
    for (int i = 0; i < 8; ++i)
    {
        // Bit 0 of the corner number picks the x side, bit 1 the y side and bit 2 the z side, so
        // corner 5 is (+x, -y, +z). The face loops below rely on this numbering.
        v.push_back({i & 1 ? s.x : -s.x, i & 2 ? s.y : -s.y, i & 4 ? s.z : -s.z});
    }
    return MakeHullShape(v, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3},
                             {0, 4, 6, 2}, {1, 3, 7, 5}});
}

HullShape MakeWedgeHull(float halfWidth, float height, float halfLength)
{
    // Base corners at y = 0, the high edge at y = -height over z max.
    std::vector<Vector> v = {{-halfWidth, 0, -halfLength}, {halfWidth, 0, -halfLength},
                             {-halfWidth, 0, halfLength},  {halfWidth, 0, halfLength},
                             {-halfWidth, -height, halfLength}, {halfWidth, -height, halfLength}};
    // The loops are the base, the upright back, the slope and the two triangular sides.
    return MakeHullShape(v, {{0, 1, 3, 2}, {2, 3, 5, 4}, {0, 4, 5, 1}, {0, 2, 4}, {1, 5, 3}});
}

HullShape MakeCylinderHull(float radius, float halfLength, int sides)
{
    std::vector<Vector> v;
    for (int end = 0; end < 2; ++end)
    {
        for (int i = 0; i < sides; ++i)
        {
            float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(sides);
            // The left ring takes indices 0 to sides - 1 and the right ring follows, so vertex i
            // and vertex sides + i share an angle.
            v.push_back({end ? halfLength : -halfLength, radius * std::cos(a), radius * std::sin(a)});
        }
    }
    std::vector<std::vector<int>> faces;
    std::vector<int> left, right;
    for (int i = 0; i < sides; ++i)
    {
        // The last side joins back to the first: with 8 sides, i = 7 gives the quad 7, 0, 8, 15.
        int j = (i + 1) % sides;
        faces.push_back({i, j, sides + j, sides + i});
        left.push_back(i);
        right.push_back(sides + i);
    }
    faces.push_back(left);
    faces.push_back(right);
    return MakeHullShape(v, faces);
}

// The sphere count follows how elongated the box is. A crate of 120 by 60 by 180 is cut along z
// into 180 / 60 = 3 slabs of 120 by 60 by 60, each in a sphere of radius about 73.5.
std::vector<CollisionSphere> CoveringSpheres(const HullShape& hull)
{
    const float* b = hull.bounds;
    float size[3] = {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
    int axis = 0;
    for (int i = 1; i < 3; ++i)
    {
        axis = size[i] > size[axis] ? i : axis;
    }
    // The floor of 1 keeps a flat hull from causing a division by zero.
    float shortest = std::max(1.0f, std::min(size[(axis + 1) % 3], size[(axis + 2) % 3]));
    // At the cap of 8 the slabs grow longer and their radii with them, so the box stays covered.
    int count = std::max(1, std::min(8, static_cast<int>(std::ceil(size[axis] / shortest))));
    std::vector<CollisionSphere> spheres;
    for (int i = 0; i < count; ++i)
    {
        // Each sphere holds one slab of the box, corner to corner.
        float slab[6];
        memcpy(slab, b, sizeof(slab));
        slab[axis * 2] = b[axis * 2] + size[axis] * static_cast<float>(i) / count;
        slab[axis * 2 + 1] = b[axis * 2] + size[axis] * static_cast<float>(i + 1) / count;
        Vector c = {(slab[0] + slab[1]) / 2, (slab[2] + slab[3]) / 2, (slab[4] + slab[5]) / 2};
        Vector half = {(slab[1] - slab[0]) / 2, (slab[3] - slab[2]) / 2, (slab[5] - slab[4]) / 2};
        spheres.push_back({c, VectorLength(&half)});
    }
    return spheres;
}

// Counts and vertex indices go out as 16-bit values, so they must fit in that. Edge indices count
// from the start of their own hull, face loops are not stored, and the spheres follow once after
// the last hull.
std::vector<uint8_t> EncodeHullFile(const std::vector<HullShape>& hulls,
                                    const std::vector<CollisionSphere>& spheres)
{
    std::vector<uint8_t> out;
    PutU16(&out, static_cast<uint32_t>(hulls.size()));
    for (const HullShape& h : hulls)
    {
        PutU16(&out, static_cast<uint32_t>(h.vertices.size()));
        PutU16(&out, static_cast<uint32_t>(h.edges.size()));
        PutU16(&out, static_cast<uint32_t>(h.planes.size()));
        for (float f : h.bounds)
        {
            PutFloat(&out, f);
        }
        PutVector(&out, {0.0f, 0.0f, 0.0f});
        for (const Vector& v : h.vertices)
        {
            PutVector(&out, v);
        }
        for (const std::pair<int, int>& e : h.edges)
        {
            PutU16(&out, static_cast<uint32_t>(e.first));
            PutU16(&out, static_cast<uint32_t>(e.second));
        }
        for (const Plane& p : h.planes)
        {
            PutFloat(&out, p.a);
            PutFloat(&out, p.b);
            PutFloat(&out, p.c);
            PutFloat(&out, p.d);
        }
    }
    PutU16(&out, static_cast<uint32_t>(spheres.size()));
    for (const CollisionSphere& s : spheres)
    {
        PutVector(&out, s.Centre);
        PutFloat(&out, s.Radius);
    }
    return out;
}

// The box maker takes half sizes, so the crate is 120 by 60 by 180 units. A cylinder's second
// number is half its length.
std::vector<BuiltHull> BuiltInHulls()
{
    return {
        {"box.hul", {MakeBoxHull({40.0f, 40.0f, 40.0f})}},
        {"crate.hul", {MakeBoxHull({60.0f, 30.0f, 90.0f})}},
        {"wedge.hul", {MakeWedgeHull(150.0f, 60.0f, 200.0f)}},
        {"barrel.hul", {MakeCylinderHull(30.0f, 45.0f, 8)}},
        {"wheel.hul", {MakeCylinderHull(12.0f, 5.0f, 12)}},
    };
}

// Returns 0 at the first file that cannot be written, leaving the rest unattempted.
int BuildHullFiles(const std::string& root)
{
    for (const BuiltHull& built : BuiltInHulls())
    {
        std::vector<CollisionSphere> spheres;
        for (const HullShape& h : built.hulls)
        {
            std::vector<CollisionSphere> s = CoveringSpheres(h);
            spheres.insert(spheres.end(), s.begin(), s.end());
        }
        std::vector<uint8_t> bytes = EncodeHullFile(built.hulls, spheres);
        if (!WriteDataFile(root, std::string("models/") + built.file, bytes.data(), bytes.size()))
        {
            return 0;
        }
    }
    return 1;
}
