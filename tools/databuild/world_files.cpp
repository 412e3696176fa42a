// Each built-in level's world mesh, mirror planes and visibility boxes, from its surfaces.
#include "tools/databuild/world_files.h"

#include "level/level_list.h"
#include "render/texture_pages.h"
#include "scene/visiboxes.h"
#include "scene/world_mesh.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace
{
// Collects a file's bytes in the order of the calls. The three encoders below each fill one and
// return its bytes, so the order of their calls is the file format.
struct Writer
{
    std::vector<uint8_t> bytes;

    void U16(uint16_t v)
    {
        PutU16(&bytes, v);
    }
    void U32(uint32_t v)
    {
        PutU32(&bytes, v);
    }
    void I32(int32_t v)
    {
        // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
        PutU32(&bytes, static_cast<uint32_t>(v));
    }
    void F32(float f)
    {
        PutFloat(&bytes, f);
    }
    void Zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
    }
};

// The colour environment-mapped surfaces add: a soft white sheen.
constexpr uint32_t ENV_COLOUR = 0x60B0B0B0u;
// A dark polished floor is drawn added over its reflection: mostly the reflection shows, with a
// little of the floor's own colour and a faint sheen. A bright one is blended over it in its own
// colour.
constexpr uint32_t MIRROR_FLOOR_SHARE = 96; // of 256
// Weaker than ENV_COLOUR, 0x38 a channel against 0xB0, so that the sheen does not drown the
// reflection.
constexpr uint32_t MIRROR_ENV_COLOUR = 0x40383838u;

// Scales red, green and blue to 96/256 and keeps the top byte: a channel of 200 becomes 75, and
// 255 becomes 95.
uint32_t MirrorFloorColour(uint32_t c)
{
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        out |= (((c >> shift) & 0xFF) * MIRROR_FLOOR_SHARE >> 8) << shift;
    }
    return out;
}
// Cells are indexed from far below any level's coordinates so the division never goes negative.
constexpr float CELL_ORIGIN = -1048576.0f;
// The first tunnel's id; later tunnels count down from it. Section boxes use 0 to 47, so up to
// sixteen tunnels keep clear of them.
constexpr int VISIBOX_TUNNEL_ID = 63;

// The cast rounds towards zero, which equals rounding down only for positive values. Without the
// shifted origin, the cells on both sides of 0 would merge into one.
std::pair<int, int> CellOf(float x, float z)
{
    return {static_cast<int>((x - CELL_ORIGIN) / WORLD_CUBE_CELL),
            static_cast<int>((z - CELL_ORIGIN) / WORLD_CUBE_CELL)};
}

// The mean of the corners, which decides the one cell a surface belongs to. Surfaces are not cut
// at cell edges, so a large one may stick out of its cell. Needs at least one corner.
Vector Centroid(const LevelSurface& s)
{
    Vector c = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < s.cornerCount; ++i)
    {
        c = AddVectors(c, s.corners[i]);
    }
    return ScaleVector(c, 1.0f / s.cornerCount);
}

// Bounds are six floats: x min, x max, y min, y max, z min, z max. BoxOf and the encoders rely on
// this order.
void Grow(float* b, const Vector& p)
{
    b[0] = std::min(b[0], p.x);
    b[1] = std::max(b[1], p.x);
    b[2] = std::min(b[2], p.y);
    b[3] = std::max(b[3], p.y);
    b[4] = std::min(b[4], p.z);
    b[5] = std::max(b[5], p.z);
}

// Each minimum starts above its maximum, so the first point given to Grow sets both.
void EmptyBounds(float* b)
{
    b[0] = b[2] = b[4] = 1e30f;
    b[1] = b[3] = b[5] = -1e30f;
}

// A surface that is both mirror and prop still carries POLY_ENV once, and so takes a single
// environment colour.
int16_t FlagsOf(const LevelSurface& s)
{
    int flags = s.cornerCount == 4 ? POLY_QUAD : 0;
    if (s.flags & LEVEL_SURFACE_MIRROR)
    {
        flags |= POLY_MIRROR | POLY_ENV;
    }
    if (s.kind == SURFACE_KIND_PROP)
    {
        flags |= POLY_ENV;
    }
    return static_cast<int16_t>(flags);
}
} // namespace

// Writes cubes, big cubes, the optional animations and then the environment colours. Lists inside
// carry their own counts, and within a cube the polygons come before the vertices they index.
std::vector<uint8_t> EncodeWorldFile(const WorldFileData& world)
{
    Writer w;
    w.I32(static_cast<int32_t>(world.cubes.size()));
    for (const WorldFileCube& cube : world.cubes)
    {
        w.F32(cube.centre.x);
        w.F32(cube.centre.y);
        w.F32(cube.centre.z);
        w.F32(cube.radius);
        for (float b : cube.bounds)
        {
            w.F32(b);
        }
        // Both counts are 16 bits wide and stand together ahead of the two lists.
        w.U16(static_cast<uint16_t>(cube.polys.size()));
        w.U16(static_cast<uint16_t>(cube.vertices.size()));
        for (const WorldFilePoly& p : cube.polys)
        {
            w.U16(static_cast<uint16_t>(p.flags));
            w.U16(static_cast<uint16_t>(p.page));
            for (int16_t i : p.index)
            {
                w.U16(static_cast<uint16_t>(i));
            }
            for (uint32_t c : p.colour)
            {
                w.U32(c);
            }
            for (int k = 0; k < 4; ++k)
            {
                w.F32(p.u[k]);
                w.F32(p.v[k]);
            }
        }
        for (const WorldFileVertex& v : cube.vertices)
        {
            w.F32(v.position.x);
            w.F32(v.position.y);
            w.F32(v.position.z);
            w.F32(v.normal.x);
            w.F32(v.normal.y);
            w.F32(v.normal.z);
        }
    }
    w.I32(static_cast<int32_t>(world.bigCubes.size()));
    for (const WorldFileBigCube& big : world.bigCubes)
    {
        w.F32(big.centre.x);
        w.F32(big.centre.y);
        w.F32(big.centre.z);
        w.F32(big.radius);
        w.I32(static_cast<int32_t>(big.cubes.size()));
        for (int32_t index : big.cubes)
        {
            w.I32(index);
        }
    }
    // Without the flag not even a zero count is written, and the environment colours follow the
    // big cubes directly.
    if (world.writeAnimCount)
    {
        w.I32(static_cast<int32_t>(world.anims.size()));
        for (const std::vector<WorldFileFrame>& anim : world.anims)
        {
            w.I32(static_cast<int32_t>(anim.size()));
            for (const WorldFileFrame& f : anim)
            {
                w.I32(f.page);
                w.F32(f.duration);
                for (int k = 0; k < 4; ++k)
                {
                    w.F32(f.u[k]);
                    w.F32(f.v[k]);
                }
            }
        }
    }
    // No count is stored for these. BuildWorldFileData adds one for each POLY_ENV polygon, in cube
    // and polygon order, so they can only be matched by walking the polygons in that order.
    for (uint32_t c : world.envColours)
    {
        w.U32(c);
    }
    return w.bytes;
}

// A 16-bit count, then 92 bytes a plane: 20 zero bytes, six bounds and four corners of three
// floats.
std::vector<uint8_t> EncodeMirrorFile(const std::vector<MirrorFilePlane>& planes)
{
    Writer w;
    w.U16(static_cast<uint16_t>(planes.size()));
    for (const MirrorFilePlane& p : planes)
    {
        w.Zeros(20);
        for (float f : {p.xMin, p.xMax, p.yMin, p.yMax, p.zMin, p.zMax})
        {
            w.F32(f);
        }
        // The four corners of the plane at its height, the first giving the height.
        const float corners[4][2] = {
            {p.xMin, p.zMin}, {p.xMin, p.zMax}, {p.xMax, p.zMax}, {p.xMax, p.zMin}};
        // The corners run round the rectangle, not across it, so consecutive ones share an edge.
        for (const auto& c : corners)
        {
            w.F32(c[0]);
            w.F32(p.height);
            w.F32(c[1]);
        }
    }
    return w.bytes;
}

// A 32-bit count, then 28 bytes a box: kind, id, two zero bytes and six floats.
std::vector<uint8_t> EncodeVisFile(const std::vector<VisFileBox>& boxes)
{
    Writer w;
    w.I32(static_cast<int32_t>(boxes.size()));
    for (const VisFileBox& b : boxes)
    {
        w.bytes.push_back(b.kind);
        w.bytes.push_back(b.id);
        // Brings kind and id up to four bytes, so that the floats start on a multiple of four.
        w.Zeros(2);
        for (float f : {b.xMin, b.xMax, b.yMin, b.yMax, b.zMin, b.zMax})
        {
            w.F32(f);
        }
    }
    return w.bytes;
}

// Sorts the surfaces into grid cells by centroid, makes one cube of each occupied cell, then
// groups the cubes into big cubes. Empty cells produce nothing, and no surfaces give a world with
// no cubes.
WorldFileData BuildWorldFileData(const std::vector<LevelSurface>& surfaces)
{
    WorldFileData world;
    world.writeAnimCount = true;
    // Cells in a fixed order (by cell, then surface order), so the same surfaces give the same
    // bytes.
    std::map<std::pair<int, int>, std::vector<const LevelSurface*>> cells;
    for (const LevelSurface& s : surfaces)
    {
        Vector c = Centroid(s);
        cells[CellOf(c.x, c.z)].push_back(&s);
    }
    std::map<std::pair<int, int>, std::vector<int32_t>> bigCells;
    for (const auto& [cell, list] : cells)
    {
        WorldFileCube cube;
        EmptyBounds(cube.bounds);
        // Vertices are shared only when position and normal are exactly equal: two coplanar quads
        // side by side share their common corners, while a floor meeting a wall keeps two vertices
        // at each. The map is new for each cube because indices are local to it.
        std::map<std::tuple<float, float, float, float, float, float>, int16_t> known;
        // Quads first, each group in surface order, as the loader would sort them anyway.
        std::vector<const LevelSurface*> ordered;
        for (int pass = 0; pass < 2; ++pass)
        {
            for (const LevelSurface* s : list)
            {
                // The first pass takes surfaces with four corners, the second all the others.
                if ((s->cornerCount == 4) == (pass == 0))
                {
                    ordered.push_back(s);
                }
            }
        }
        for (const LevelSurface* s : ordered)
        {
            WorldFilePoly p{};
            p.flags = FlagsOf(*s);
            p.page = static_cast<int16_t>(TPAGE_LEVEL + s->page);
            Vector n = LevelSurfaceNormal(*s);
            for (int k = 0; k < 4; ++k)
            {
                // A triangle's fourth turn repeats corner 0, which is already known, so it adds no
                // vertex and leaves the bounds alone.
                const Vector& c = s->corners[k < s->cornerCount ? k : 0];
                auto key = std::make_tuple(c.x, c.y, c.z, n.x, n.y, n.z);
                auto found = known.find(key);
                int16_t index;
                if (found != known.end())
                {
                    index = found->second;
                }
                else
                {
                    index = static_cast<int16_t>(cube.vertices.size());
                    known.emplace(key, index);
                    cube.vertices.push_back({c, n});
                    Grow(cube.bounds, c);
                }
                // The unused fourth index is 0, the cube's first vertex and not necessarily one of
                // this triangle's. Code that walks the corners must therefore check POLY_QUAD.
                p.index[k] = k < s->cornerCount ? index : 0;
                p.colour[k] = s->colour[k];
                if (s->flags & LEVEL_SURFACE_MIRROR)
                {
                    // The level's mirror mix gives the floor its alpha when it is loaded.
                    p.colour[k] = LevelMaterialIsDark(s->material) ? MirrorFloorColour(s->colour[k])
                                                                   : s->colour[k];
                    // Clears the top byte, including the one MirrorFloorColour kept.
                    p.colour[k] &= 0x00FFFFFFu;
                }
                p.u[k] = k < s->cornerCount ? s->u[k] : 0.0f;
                p.v[k] = k < s->cornerCount ? s->v[k] : 0.0f;
            }
            // Has to happen in the same loop that appends the polygon, since the colours are
            // matched to POLY_ENV polygons by order alone.
            if (p.flags & POLY_ENV)
            {
                world.envColours.push_back((s->flags & LEVEL_SURFACE_MIRROR) ? MIRROR_ENV_COLOUR
                                                                             : ENV_COLOUR);
            }
            cube.polys.push_back(p);
        }
        // The middle of the bounds, not the mean of the vertices, so many small faces at one end
        // do not pull it over.
        cube.centre = {(cube.bounds[0] + cube.bounds[1]) * 0.5f,
                       (cube.bounds[2] + cube.bounds[3]) * 0.5f,
                       (cube.bounds[4] + cube.bounds[5]) * 0.5f};
        cube.radius = 0.0f;
        for (const WorldFileVertex& v : cube.vertices)
        {
            Vector d = SubtractVectors(v.position, cube.centre);
            cube.radius = std::max(cube.radius, VectorLength(&d));
        }
        // Cell numbers are not negative, so the division groups them evenly. The index is the
        // cube's place in world.cubes and must be taken before the push below.
        bigCells[{cell.first / WORLD_BIG_CUBE_CELLS, cell.second / WORLD_BIG_CUBE_CELLS}].push_back(
            static_cast<int32_t>(world.cubes.size()));
        world.cubes.push_back(std::move(cube));
    }
    for (const auto& [cell, members] : bigCells)
    {
        WorldFileBigCube big;
        float b[6];
        EmptyBounds(b);
        for (int32_t i : members)
        {
            const WorldFileCube& c = world.cubes[i];
            // The lowest and highest corners of a box are enough to take in all of it.
            Grow(b, {c.bounds[0], c.bounds[2], c.bounds[4]});
            Grow(b, {c.bounds[1], c.bounds[3], c.bounds[5]});
        }
        big.centre = {(b[0] + b[1]) * 0.5f, (b[2] + b[3]) * 0.5f, (b[4] + b[5]) * 0.5f};
        big.radius = 0.0f;
        for (int32_t i : members)
        {
            const WorldFileCube& c = world.cubes[i];
            Vector d = SubtractVectors(c.centre, big.centre);
            // Encloses the whole sphere of each member: a cube of radius 200 whose centre is 300
            // away needs 500. A test against the big cube thus covers its members.
            big.radius = std::max(big.radius, VectorLength(&d) + c.radius);
        }
        big.cubes = members;
        world.bigCubes.push_back(std::move(big));
    }
    return world;
}

// Merges the mirror surfaces of each grid cell into one level rectangle, using the same cells as
// the world cubes. The map returns them sorted by cell, so the output does not depend on surface
// order.
std::vector<MirrorFilePlane> BuildMirrorFilePlanes(const std::vector<LevelSurface>& surfaces)
{
    std::map<std::pair<int, int>, MirrorFilePlane> cells;
    for (const LevelSurface& s : surfaces)
    {
        if (!(s.flags & LEVEL_SURFACE_MIRROR))
        {
            continue;
        }
        Vector c = Centroid(s);
        auto [it, fresh] = cells.try_emplace(CellOf(c.x, c.z));
        MirrorFilePlane& p = it->second;
        if (fresh)
        {
            // A new entry is all zeros, which would pull the bounds to the origin. The inverted
            // values let the first corner set them; the last one is the height, which is only ever
            // raised to a larger y.
            p = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f, -1e30f};
        }
        for (int i = 0; i < s.cornerCount; ++i)
        {
            const Vector& v = s.corners[i];
            p.xMin = std::min(p.xMin, v.x);
            p.xMax = std::max(p.xMax, v.x);
            p.yMin = std::min(p.yMin, v.y);
            p.yMax = std::max(p.yMax, v.y);
            p.zMin = std::min(p.zMin, v.z);
            p.zMax = std::max(p.zMax, v.z);
            // The lowest point of the floor (y grows downwards), so all of it lies on or
            // above the mirror.
            p.height = std::max(p.height, v.y);
        }
    }
    std::vector<MirrorFilePlane> planes;
    for (const auto& [cell, plane] : cells)
    {
        planes.push_back(plane);
    }
    return planes;
}

namespace
{
// Indices into the geometry's rings, both included, with first below last.
struct Tunnel
{
    size_t first, last; // rings of its mouths
};

// Finds the rings whose distance falls inside each tunnel feature, both ends included.
std::vector<Tunnel> FindTunnels(const LevelGeometry& g)
{
    std::vector<Tunnel> tunnels;
    const LevelDesign& d = *g.design;
    size_t n = g.rings.size();
    for (int f = 0; f < d.featureCount; ++f)
    {
        const LevelFeature& feature = d.features[f];
        if (feature.kind != FEATURE_TUNNEL)
        {
            continue;
        }
        // Starts inverted, so a tunnel that contains no ring fails the test after the loop.
        Tunnel t{n, 0};
        for (size_t k = 0; k < n; ++k)
        {
            float into = g.rings[k].distance - feature.start;
            if (into >= 0.0f && into <= feature.length)
            {
                t.first = std::min(t.first, k);
                t.last = std::max(t.last, k);
            }
        }
        // One ring alone gives no length between the mouths, so such a tunnel is left out.
        if (t.first < t.last)
        {
            tunnels.push_back(t);
        }
    }
    return tunnels;
}

VisFileBox BoxOf(uint8_t kind, uint8_t id, const float* b)
{
    return {kind, id, b[0], b[1], b[2], b[3], b[4], b[5]};
}
} // namespace

// Writes a cube box for each section first, then for each tunnel the boxes of what it hides and
// the camera boxes from which it is hidden. The two kinds are tied together by a shared id. The
// world must be built from the same surfaces, as its cubes and polygons are read here.
std::vector<VisFileBox> BuildVisFileBoxes(const LevelGeometry& geometry,
                                          const std::vector<LevelSurface>& surfaces,
                                          const WorldFileData& world)
{
    std::vector<VisFileBox> boxes;
    // One cube box per section of the loop (the whole floor for arenas and scenes).
    std::map<int, std::vector<float>> sections;
    for (const LevelSurface& s : surfaces)
    {
        // Surfaces without a section, marked by a negative number, are counted into section 0.
        auto [it, fresh] = sections.try_emplace(s.section < 0 ? 0 : s.section);
        if (fresh)
        {
            it->second.assign(6, 0.0f);
            EmptyBounds(it->second.data());
        }
        for (int i = 0; i < s.cornerCount; ++i)
        {
            Grow(it->second.data(), s.corners[i]);
        }
    }
    for (const auto& [section, b] : sections)
    {
        // The remainder keeps section ids below the tunnel ids. Section 50 gets id 2, which it
        // then shares with section 2.
        boxes.push_back(BoxOf(VISIBOX_CUBES, static_cast<uint8_t>(section % 48), b.data()));
    }
    if (!geometry.design || geometry.design->kind != LEVEL_DESIGN_LOOP)
    {
        return boxes;
    }
    const LevelTheme& theme = GetLevelTheme(geometry.design->theme);
    std::vector<Tunnel> tunnels = FindTunnels(geometry);
    uint8_t id = VISIBOX_TUNNEL_ID;
    for (const Tunnel& t : tunnels)
    {
        const LevelRing& a = geometry.rings[t.first];
        const LevelRing& b = geometry.rings[t.last];
        // The tunnel's own box, widened: nothing that might hold part of it is hidden.
        float own[6];
        EmptyBounds(own);
        for (size_t k = t.first; k <= t.last; ++k)
        {
            const LevelRing& r = geometry.rings[k];
            // Half the full width across road, kerb and verge, with 200 to spare. It is applied
            // along both x and z, so it holds whichever way the ring faces.
            float e = r.halfWidth + theme.kerbWidth + theme.vergeWidth + 200.0f;
            Grow(own, {r.centre.x - e, r.centre.y - theme.sceneryHeight - 200.0f, r.centre.z - e});
            Grow(own, {r.centre.x + e, r.centre.y + 200.0f, r.centre.z + e});
        }
        // Past the entry and before the exit is beside the tunnel: no line of sight out of a
        // mouth reaches there. That region is convex, so a box whose corners lie in it (and off
        // the tunnel itself) holds only hidden things.
        auto BoxBeside = [&](const float* c)
        {
            // Heights are ignored: anything that overlaps or touches the tunnel's box in plan
            // counts as part of it, even far above or below.
            if (c[0] <= own[1] && c[1] >= own[0] && c[4] <= own[5] && c[5] >= own[4])
            {
                return false;
            }
            for (int corner = 0; corner < 4; ++corner)
            {
                // Bit 0 of corner picks the x side and bit 1 the z side, which gives all four
                // corners in plan.
                Vector p = {c[corner & 1 ? 1 : 0], 0.0f, c[corner & 2 ? 5 : 4]};
                Vector fromA = SubtractVectors(p, a.centre), fromB = SubtractVectors(p, b.centre);
                // Each product is the distance past a mouth along its forward direction. For a
                // straight tunnel from z = 1000 to 2000, a corner at 1500 gives 500 and -500 and
                // passes; one at 2100 is beyond the exit and fails.
                if (!(fromA.x * a.forward.x + fromA.z * a.forward.z > 0.0f &&
                      fromB.x * b.forward.x + fromB.z * b.forward.z < 0.0f))
                {
                    return false;
                }
            }
            return true;
        };
        size_t before = boxes.size();
        for (const WorldFileCube& cube : world.cubes)
        {
            // Holds back the last 64 places, so that hidden boxes cannot use up the room the
            // camera boxes need.
            if (boxes.size() >= VISIBOX_MAX - 64)
            {
                break;
            }
            if (BoxBeside(cube.bounds))
            {
                boxes.push_back(BoxOf(VISIBOX_CUBES, id, cube.bounds));
                continue;
            }
            // Else the polygons of the cube that are beside, under one box when it is beside too.
            float group[6];
            EmptyBounds(group);
            bool any = false;
            for (const WorldFilePoly& p : cube.polys)
            {
                float pb[6];
                EmptyBounds(pb);
                // Reads three corners for a triangle; its fourth index points at vertex 0, which
                // could stretch the box to another part of the cube.
                for (int k = 0; k < (p.flags & POLY_QUAD ? 4 : 3); ++k)
                {
                    Grow(pb, cube.vertices[p.index[k]].position);
                }
                if (BoxBeside(pb))
                {
                    Grow(group, {pb[0], pb[2], pb[4]});
                    Grow(group, {pb[1], pb[3], pb[5]});
                    any = true;
                }
            }
            // Tested again because the union can fail where its parts pass: polygons on both sides
            // of the tunnel give a box that spans it. Nothing of that cube is then hidden.
            if (any && BoxBeside(group))
            {
                boxes.push_back(BoxOf(VISIBOX_CUBES, id, group));
            }
        }
        // Camera boxes with nothing to hide would be useless, so none are written, and the id
        // stays free for the next tunnel.
        if (boxes.size() == before)
        {
            continue;
        }
        // Camera boxes well inside the tunnel: squares small enough to stay within its walls
        // whichever way it runs, clear of the mouths.
        for (size_t k = t.first; k < t.last; ++k)
        {
            const LevelRing& r = geometry.rings[k];
            // s is half a side. Dividing by the root of 2 makes the half diagonal 0.6 of the half
            // width: with a half width of 1000, s is about 424 and the corners reach 600 from the
            // centre.
            float s = 0.6f * (r.halfWidth + theme.kerbWidth + theme.vergeWidth) / std::sqrt(2.0f);
            float fromMouth = std::min(r.distance - a.distance, b.distance - r.distance);
            // Near a mouth the camera could see out sideways, so rings closer than one box side
            // plus 100 are skipped. With s at 424 that is about 949 from either end.
            if (fromMouth < 2.0f * s + 100.0f || boxes.size() >= VISIBOX_MAX)
            {
                continue;
            }
            float tunnelHeight = 0.0f;
            // Looks the height up again by distance, as Tunnel keeps only ring numbers. Where
            // features overlap, the last one decides.
            for (int f = 0; f < geometry.design->featureCount; ++f)
            {
                const LevelFeature& feature = geometry.design->features[f];
                if (feature.kind == FEATURE_TUNNEL && r.distance >= feature.start &&
                    r.distance <= feature.start + feature.length)
                {
                    tunnelHeight = feature.size;
                }
            }
            // From the road at the ring's centre up to 10 below the tunnel's height; the smaller y
            // is the upper side.
            float box[6] = {r.centre.x - s, r.centre.x + s, r.centre.y - tunnelHeight + 10.0f,
                            r.centre.y,     r.centre.z - s, r.centre.z + s};
            boxes.push_back(BoxOf(VISIBOX_CAMERA, id, box));
        }
        // Reached only when the tunnel had hidden boxes, so ids are handed out without gaps: 63,
        // 62 and so on.
        --id;
    }
    return boxes;
}

// Writes the .w and .vis file of each built-in level, and a .rim where there are mirrors. Returns
// 0 at the first failure and leaves the files already written.
int BuildWorldFiles(const std::string& root)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        LevelGeometry geometry;
        if (!BuildLevelGeometry(GetLevelDesign(level), &geometry))
        {
            return 0;
        }
        std::vector<LevelSurface> surfaces;
        // Surfaces are taken for the forward direction only, so each level gets a single set of
        // these files.
        DeriveLevelSurfaces(geometry, 0, &surfaces);
        WorldFileData world = BuildWorldFileData(surfaces);
        std::string dir = LevelInfoTable[level].Directory;
        std::string stem = "levels/" + dir + "/" + dir;
        std::vector<uint8_t> w = EncodeWorldFile(world);
        // The visibility boxes are measured on the finished cubes, so the world has to be built
        // before them.
        std::vector<uint8_t> vis = EncodeVisFile(BuildVisFileBoxes(geometry, surfaces, world));
        if (!WriteDataFile(root, stem + ".w", w.data(), w.size()) ||
            !WriteDataFile(root, stem + ".vis", vis.data(), vis.size()))
        {
            return 0;
        }
        // Only levels with a mirror floor have mirror planes.
        std::vector<MirrorFilePlane> planes = BuildMirrorFilePlanes(surfaces);
        if (!planes.empty())
        {
            std::vector<uint8_t> rim = EncodeMirrorFile(planes);
            if (!WriteDataFile(root, stem + ".rim", rim.data(), rim.size()))
            {
                return 0;
            }
        }
    }
    return 1;
}
