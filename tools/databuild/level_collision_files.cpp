#include "tools/databuild/level_collision_files.h"

#include "level/level_list.h"
#include "physics/surface_materials.h"
#include "tools/databuild/collision_files.h"
#include "tools/databuild/data_builder.h"

#include <cmath>
#include <string>

namespace
{
constexpr uint32_t ROW_TRAVELATOR = 0xFFFFFFFFu; // resolved by the road's direction

// The surface row of every material: grippy asphalt and metal spark, kerbs and garden soil are
// corrugated, sand and dust raise dust, polished floors are slippery, carpet is soft.
const uint32_t MaterialRows[MATERIAL_COUNT] = {
    0,  // asphalt
    13, // red kerb: a rumble strip
    9,  // pavement
    1,  // brick
    1,  // house front
    3,  // roof tiles
    10, // wet stone
    11, // concrete
    5,  // planks
    5,  // lattice
    2,  // floor tiles
    11, // floor tape
    21, // lino
    1,  // shelf base
    3,  // shelf goods
    3,  // cardboard
    22, // polished tiles
    1,  // wire rack
    5,  // parquet
    2,  // brass
    22, // marble
    11, // plinth
    1,  // exhibit wall
    1,  // plaster
    22, // polished marble
    14, // soil
    11, // edging
    15, // gravel
    3,  // pots
    23, // glass
    23, // glass roof
    12, // leaves
    11, // roof concrete
    13, // hazard stripes
    1,  // parapet
    1,  // skyline
    23, // skylight
    26, // metal sheet
    6,  // carpet
    7,  // block stripes
    6,  // rug
    7,  // blocks
    1,  // wallpaper
    21, // polished wood
    4,  // sand
    5,  // timber edge
    18, // dust
    5,  // timber fence
    5,  // timber front
    26, // tin roof
    19, // salt flat
    20, // adobe
    0,  // metal deck
    5,  // deck planks
    1,  // bulwark
    1,  // superstructure
    1,  // funnel
    ROW_TRAVELATOR, // polished deck: the liner's moving walkway
    0,  // steel
    0,  // railing
    0,  // sea
    3,  // ceiling tiles, also the tops of the shop's shelves
};
static_assert(sizeof(MaterialRows) / sizeof(MaterialRows[0]) == MATERIAL_COUNT,
              "every material has a surface row");

// The moving rows run along +z (24) and -x (25); a walkway takes the one nearer the road's
// normal direction, or stays still where the road runs neither way.
uint32_t TravelatorRow(const LevelGeometry& geometry, const LevelSurface& surface)
{
    constexpr uint32_t STILL_POLISHED = 22;
    if (surface.distance < 0.0f || geometry.rings.empty())
    {
        return STILL_POLISHED;
    }
    CentrelineSample at = SampleCentreline(geometry, surface.distance, 0);
    const float cos45 = 0.7071f;
    if (at.direction.z >= cos45)
    {
        return 24;
    }
    if (-at.direction.x >= cos45)
    {
        return 25;
    }
    return STILL_POLISHED;
}

int BuildOneLevel(const std::string& root, int level)
{
    std::vector<uint8_t> bytes = BuildLevelCollisionFile(level);
    if (bytes.empty())
    {
        return 0;
    }
    std::string dir = LevelInfoTable[level].Directory;
    return WriteDataFile(root, "levels/" + dir + "/" + dir + ".ncp", bytes.data(), bytes.size());
}
} // namespace

uint32_t LevelSurfaceRow(const LevelGeometry& geometry, const LevelSurface& surface)
{
    if (surface.material < 0 || surface.material >= MATERIAL_COUNT)
    {
        return 0;
    }
    uint32_t row = MaterialRows[surface.material];
    return row == ROW_TRAVELATOR ? TravelatorRow(geometry, surface) : row;
}

uint32_t LevelSurfaceCollisionFlags(const LevelSurface& surface)
{
    switch (surface.material)
    {
    case MATERIAL_GLASS:
    case MATERIAL_GLASS_ROOF:
    case MATERIAL_SKYLIGHT:
    case MATERIAL_LATTICE:
    case MATERIAL_WIRE_RACK:
    case MATERIAL_RAILING:
        return COLLISION_POLY_NO_CAMERA;
    default:
        return surface.kind == SURFACE_KIND_PROP ? COLLISION_POLY_NO_CAMERA : 0u;
    }
}

int DeriveLevelCollisionPolys(const LevelGeometry& geometry,
                              const std::vector<LevelSurface>& surfaces,
                              std::vector<CollisionPoly>* polys, std::vector<int>* sources)
{
    for (size_t i = 0; i < surfaces.size(); ++i)
    {
        const LevelSurface& s = surfaces[i];
        if (!(s.flags & LEVEL_SURFACE_SOLID))
        {
            continue;
        }
        Vector towards = LevelSurfaceNormal(s);
        CollisionPoly p;
        if (!MakeFacingCollisionPoly(s.corners, s.cornerCount, &towards,
                                     LevelSurfaceCollisionFlags(s), LevelSurfaceRow(geometry, s),
                                     &p))
        {
            return 0;
        }
        polys->push_back(p);
        if (sources)
        {
            sources->push_back(static_cast<int>(i));
        }
    }
    return !polys->empty() && polys->size() < COLLISION_MAX_POLYS;
}

std::vector<uint8_t> BuildLevelCollisionFile(int level)
{
    LevelGeometry geometry;
    if (!BuildLevelGeometry(GetLevelDesign(level), &geometry))
    {
        return {};
    }
    std::vector<LevelSurface> surfaces;
    DeriveLevelSurfaces(geometry, 0, &surfaces);
    std::vector<CollisionPoly> polys;
    if (!DeriveLevelCollisionPolys(geometry, surfaces, &polys, nullptr))
    {
        return {};
    }
    CollisionGridLayout grid =
        LayOutCollisionGrid(polys, COLLISION_GRID_CELL_SIZE, COLLISION_GRID_REACH);
    return EncodeCollisionFile(polys, &grid);
}

int BuildLevelCollisionFiles(const std::string& root)
{
    for (int i = 0; i < BUILTIN_LEVEL_COUNT; ++i)
    {
        if (!BuildOneLevel(root, i))
        {
            return 0;
        }
    }
    return 1;
}
