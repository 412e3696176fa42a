/*
 * Makes the scenery props of the built-in levels and stands them in place. For each level,
 * BuildInstanceFiles writes the models of its theme's two props, a collision file for the solid
 * ones, and one set of instance records stored under both driving directions. The records come
 * from the level's geometry: loops get props along the verges, other levels one near each floor
 * corner. Both ways look for ground among the derived surfaces, and a spot without any stays
 * empty. Placement and tint depend on the design and a running index alone, so a rebuild gives the
 * same records.
 */
#include "tools/databuild/instance_files.h"

#include "level/instances.h"
#include "level/level_list.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/collision_files.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/model_files.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int DETAIL_LEVELS = 3;
// Distance along the centreline between candidate spots. A rejected spot is not made up for
// elsewhere.
constexpr float PROP_SPACING = 1300.0f;
// Props keep this clear of the start line, lamp posts and features they would block.
constexpr float LAMP_CLEARANCE = 250.0f;

// One row per theme, where position matters: the first prop takes the first colour and its
// instances carry the environment flag, the second prop's do not. The two names in a row must
// differ, because the colour is chosen by name.
struct ThemeProps
{
    InstancePropKind props[2];
    uint32_t colours[2];
    uint32_t envColour; // the shiny prop's environment colour
};

// A low solid prop a car bumps into and a taller one, per theme.
const ThemeProps Props[THEME_COUNT] = {
    {{{"BOLLARD", {14, 45, 14}, 1}, {"BIN", {30, 40, 30}, 1}}, {0xFF404850, 0xFF2E6A38}, 0x808890},
    {{{"CRATE", {40, 35, 40}, 1}, {"CANS", {20, 30, 20}, 1}}, {0xFFB08850, 0xFFC03028}, 0xA0A0A0},
    {{{"ROPEPOST", {12, 60, 12}, 1}, {"VASE", {26, 55, 26}, 1}}, {0xFFC8A040, 0xFF5060A8}, 0xC0A060},
    {{{"POT", {34, 32, 34}, 1}, {"FERN", {40, 70, 40}, 0}}, {0xFFB05A30, 0xFF3C8C3C}, 0x707070},
    {{{"VENT", {36, 30, 36}, 1}, {"AERIAL", {6, 90, 6}, 0}}, {0xFF909898, 0xFF606870}, 0xB0B8C0},
    {{{"BLOCK", {30, 30, 30}, 1}, {"BALL", {28, 28, 28}, 1}}, {0xFFD03030, 0xFF3060D0}, 0x9090C0},
    {{{"BARREL", {26, 40, 26}, 1}, {"CACTUS", {16, 80, 16}, 1}}, {0xFF805030, 0xFF4A8A40}, 0x806040},
    {{{"BUOY", {28, 28, 28}, 1}, {"CAPSTAN", {24, 32, 24}, 1}}, {0xFFE06020, 0xFF505860}, 0xA8B0B8},
};

MeshStyle Style(uint32_t colour, int16_t flags = 0)
{
    MeshStyle s;
    s.colour = colour;
    s.flags = flags;
    return s;
}

// The theme and prop the mesh builder is making; MakeMeshModel takes a plain function.
const InstancePropKind* BuildingProp;
// Set together with BuildingProp just before the mesh is made. This shared state means two models
// cannot be built at once.
uint32_t BuildingColour;

// Chooses a shape by the prop's name first and its footprint second. Pieces are placed above the
// origin by the half height, so the prop stands on y = 0 and reaches up to y = -2 * h.y.
void BuildProp(MeshLevel* m, int detail)
{
    const Vector h = BuildingProp->half;
    // Details 0, 1 and 2 give 12, 9 and 6 sides, and the sphere's other count goes 8, 6, 4. Both
    // would reach zero at detail 4, which limits how far DETAIL_LEVELS can grow.
    int sides = 12 - 3 * detail;
    std::string name = BuildingProp->name;
    if (name == "BALL" || name == "BUOY")
    {
        AddMeshSphere(m, PlaceAt({0, -h.y, 0}), h.y, 8 - 2 * detail, sides, Style(BuildingColour, POLY_ENV));
    }
    else if (name == "FERN" || name == "CACTUS" || name == "AERIAL")
    {
        // A thin stem carries a piece tapering to nothing, centred three quarters of the way up
        // the box. For the fern, 140 units tall, that is 105 up, with a stem radius of 40 * 0.3 +
        // 2 = 14.
        AddMeshCylinder(m, PlaceAt({0, -h.y, 0}), h.x * 0.3f + 2.0f, h.x * 0.3f + 2.0f, h.y, sides,
                        true, Style(0xFF6A5030));
        AddMeshCylinder(m, PlaceAt({0, -h.y * 1.5f, 0}), h.x, 0.0f, h.y * 0.5f, sides, true,
                        Style(BuildingColour));
    }
    else if (h.x == h.z && name != "CRATE" && name != "BLOCK" && name != "VENT")
    {
        // Props with a square footprint become slightly tapered drums. The crate, block and vent
        // are square too, so the test names them to keep them as boxes.
        AddMeshCylinder(m, PlaceAt({0, -h.y, 0}), h.x, h.x * 0.85f, h.y, sides, true,
                        Style(BuildingColour, POLY_ENV));
    }
    else
    {
        AddMeshBox(m, PlaceAt({0, -h.y, 0}), h, Style(BuildingColour, POLY_ENV));
    }
}

// Scatters the bits so that neighbouring indices get unrelated tints. It has no state, and the
// unsigned multiplications wrap by definition.
uint32_t Hash(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// The look vector must be level and of unit length: the right vector is made by turning it a
// quarter turn, so (0, 0, 1) gives (1, 0, 0), and the three axes are orthonormal only then.
InstanceFileRecord MakeRecord(const InstancePropKind& prop, int index, Vector position,
                              Vector look, uint32_t envColour, int shiny)
{
    // Zeroing also clears the bytes after a short name, all nine of which go into the file.
    InstanceFileRecord r = {};
    snprintf(r.name, sizeof(r.name), "%s", prop.name);
    uint32_t h = Hash(static_cast<uint32_t>(index) * 2654435761u + 17u);
    // The remainder runs from 0 to 60, so the tint lies between -30 and 30 and fits a signed byte.
    // The inner cast comes before the subtraction because an unsigned value would wrap below zero.
    r.red = static_cast<int8_t>(static_cast<int>(h % 61) - 30);
    r.green = static_cast<int8_t>(static_cast<int>((h >> 8) % 61) - 30);
    r.blue = static_cast<int8_t>(static_cast<int>((h >> 16) % 61) - 30);
    r.envColour = envColour;
    r.highPriority = prop.solid ? 1 : 0;
    r.flags = INSTANCE_RGB_SET | (shiny ? INSTANCE_ENV : 0);
    r.lodBias = 1.0f;
    r.position = position;
    r.orientation.up = {0.0f, 1.0f, 0.0f};
    r.orientation.look = look;
    r.orientation.right = {look.z, 0.0f, -look.x};
    return r;
}

// Compares squared distances on the ground plane, ignoring height. With no lamps the answer is
// false.
bool NearLamp(const std::vector<LevelLamp>& lamps, float x, float z)
{
    for (const LevelLamp& l : lamps)
    {
        float dx = l.base.x - x, dz = l.base.z - z;
        if (dx * dx + dz * dz < LAMP_CLEARANCE * LAMP_CLEARANCE)
        {
            return true;
        }
    }
    return false;
}

// Tested against a centreline sample, which joins the features of the rings on both sides of it,
// so props also stay out of the span leading into such a feature.
const uint32_t Blocking = (1u << FEATURE_TUNNEL) | (1u << FEATURE_SHORTCUT) | (1u << FEATURE_JUMP);

void PlaceLoopProps(const LevelGeometry& g, const ThemeProps& t,
                    const std::vector<LevelSurface>& surfaces, std::vector<InstanceFileRecord>* out)
{
    const LevelTheme& theme = GetLevelTheme(g.design->theme);
    std::vector<LevelLamp> lamps;
    DeriveLevelLamps(g, &lamps);
    int index = 0;
    // The index advances on skipped spots too, so leaving one out does not shift the side, kind or
    // tint of those after it.
    for (float s = LEVEL_START_CLEAR + PROP_SPACING * 0.5f; s < g.length - LEVEL_START_CLEAR;
         s += PROP_SPACING, ++index)
    {
        CentrelineSample c = SampleCentreline(g, s, 0);
        if (c.features & Blocking)
        {
            continue;
        }
        float side = index % 2 ? 1.0f : -1.0f;
        // The middle of the verge: half the road, the whole kerb, then half the verge.
        float offset = c.width * 0.5f + theme.kerbWidth + theme.vergeWidth * 0.5f;
        float x = c.position.x + c.right.x * offset * side;
        float z = c.position.z + c.right.z * offset * side;
        float y;
        // Since y grows downwards, the search starts 300 above the road. A verge raised by bank or
        // kerb is still found, while a surface higher than that is passed over. The height is set
        // only when ground is found.
        if (NearLamp(lamps, x, z) || !FindSurfaceBelow(surfaces, x, c.position.y - 300.0f, z, &y))
        {
            continue;
        }
        // Kinds change every second spot while sides change every spot: indices 0 to 3 give left
        // and right of the first prop, then left and right of the second, so both sides get both.
        int kind = (index / 2) % 2;
        const InstancePropKind& prop = t.props[kind];
        out->push_back(MakeRecord(prop, index, {x, y, z}, c.direction, t.envColour, kind == 0));
    }
}

// Arenas and scenes: a prop at each corner of the floor, inside the walls.
void PlaceFloorProps(const LevelGeometry& g, const ThemeProps& t,
                     const std::vector<LevelSurface>& surfaces, std::vector<InstanceFileRecord>* out)
{
    const LevelDesign* d = g.design;
    int index = 0;
    for (float sx : {-1.0f, 1.0f})
    {
        for (float sz : {-1.0f, 1.0f})
        {
            float x = sx * (d->floorWidth * 0.5f - 250.0f);
            float z = sz * (d->floorDepth * 0.5f - 250.0f);
            float y;
            // The first drivable surface below the start is taken, so where a block fills the
            // corner the prop stands on top of it.
            if (FindSurfaceBelow(surfaces, x, -1000.0f, z, &y))
            {
                const InstancePropKind& prop = t.props[index % 2];
                out->push_back(MakeRecord(prop, index, {x, y, z}, {0, 0, 1}, t.envColour, index % 2 == 0));
            }
            // Counted even when nothing was placed, which ties the kind to the corner: the first
            // prop goes to the two corners at low z, the second to those at high z.
            ++index;
        }
    }
}

} // namespace

// A theme out of range falls back to the first row, as it does in BuildInstanceModelFile.
std::vector<InstancePropKind> ThemeInstanceProps(int theme)
{
    const ThemeProps& t = Props[theme >= 0 && theme < THEME_COUNT ? theme : 0];
    return {t.props[0], t.props[1]};
}

std::vector<uint8_t> BuildInstanceModelFile(const InstancePropKind& prop, int theme)
{
    const ThemeProps& t = Props[theme >= 0 && theme < THEME_COUNT ? theme : 0];
    BuildingProp = &prop;
    BuildingColour = strcmp(prop.name, t.props[0].name) == 0 ? t.colours[0] : t.colours[1];
    MeshModel mesh = MakeMeshModel(DETAIL_LEVELS, BuildProp);
    // The prop belongs to the caller, so the pointer must not outlive this call.
    BuildingProp = nullptr;
    return EncodeModelFile(mesh);
}

std::vector<uint8_t> BuildInstanceCollisionFile(const InstancePropKind& prop)
{
    // The box the prop stands in: four sides and its top (y grows downwards).
    const Vector h = prop.half;
    // The base is at y = 0 and the top a full height above it: a half height of 40 puts the top at
    // -80.
    const float x0 = -h.x, x1 = h.x, z0 = -h.z, z1 = h.z, top = -2.0f * h.y, base = 0.0f;
    struct Face
    {
        Vector corners[4];
        Vector outward;
    };
    // The outward vector is handed over with the corners to settle which way a face looks, so the
    // loops need not share one winding.
    const Face faces[] = {
        {{{x0, top, z0}, {x1, top, z0}, {x1, top, z1}, {x0, top, z1}}, {0, -1, 0}},
        {{{x0, base, z0}, {x1, base, z0}, {x1, top, z0}, {x0, top, z0}}, {0, 0, -1}},
        {{{x0, base, z1}, {x1, base, z1}, {x1, top, z1}, {x0, top, z1}}, {0, 0, 1}},
        {{{x0, base, z0}, {x0, base, z1}, {x0, top, z1}, {x0, top, z0}}, {-1, 0, 0}},
        {{{x1, base, z0}, {x1, base, z1}, {x1, top, z1}, {x1, top, z0}}, {1, 0, 0}},
    };
    std::vector<CollisionPoly> polys;
    for (const Face& f : faces)
    {
        CollisionPoly p;
        if (MakeFacingCollisionPoly(f.corners, 4, &f.outward, 0, 1, &p))
        {
            polys.push_back(p);
        }
    }
    return EncodeCollisionFile(polys, nullptr);
}

// Gives an empty list when the geometry cannot be built; that encodes as a bare count of zero.
std::vector<InstanceFileRecord> DeriveLevelInstances(int level)
{
    std::vector<InstanceFileRecord> out;
    LevelGeometry g;
    if (!BuildLevelGeometry(GetLevelDesign(level), &g))
    {
        return out;
    }
    std::vector<LevelSurface> surfaces;
    // Derived for the forward direction. Placement reads corners and flags, not the distances that
    // depend on the direction.
    DeriveLevelSurfaces(g, 0, &surfaces);
    const ThemeProps& t = Props[g.design->theme];
    if (g.design->kind == LEVEL_DESIGN_LOOP)
    {
        PlaceLoopProps(g, t, surfaces, &out);
    }
    else
    {
        PlaceFloorProps(g, t, surfaces, &out);
    }
    return out;
}

// A count, then 72 bytes per record, written field by field so the struct's own padding does not
// matter.
std::vector<uint8_t> EncodeInstanceFile(const std::vector<InstanceFileRecord>& records)
{
    std::vector<uint8_t> out;
    PutU32(&out, static_cast<uint32_t>(records.size()));
    for (const InstanceFileRecord& r : records)
    {
        out.insert(out.end(), r.name, r.name + 9);
        out.push_back(static_cast<uint8_t>(r.red));
        out.push_back(static_cast<uint8_t>(r.green));
        out.push_back(static_cast<uint8_t>(r.blue));
        PutU32(&out, r.envColour);
        out.push_back(r.highPriority);
        out.push_back(r.flags);
        // Two filler bytes bring the float that follows to offset 20 of the record, a multiple of
        // four.
        out.push_back(0);
        out.push_back(0);
        PutFloat(&out, r.lodBias);
        PutVector(&out, r.position);
        PutVector(&out, r.orientation.right);
        PutVector(&out, r.orientation.up);
        PutVector(&out, r.orientation.look);
    }
    return out;
}

// Stops and returns 0 at the first failed write, so later levels are then not attempted.
int BuildInstanceFiles(const std::string& root)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const LevelDesign* d = GetLevelDesign(level);
        std::string dir = LevelInfoTable[level].Directory;
        std::string folder = "levels/" + dir + "/";
        for (const InstancePropKind& prop : ThemeInstanceProps(d->theme))
        {
            std::vector<uint8_t> model = BuildInstanceModelFile(prop, d->theme);
            if (!WriteDataFile(root, folder + prop.name + ".prm", model.data(), model.size()))
            {
                return 0;
            }
            if (prop.solid)
            {
                std::vector<uint8_t> ncp = BuildInstanceCollisionFile(prop);
                if (!WriteDataFile(root, folder + prop.name + ".ncp", ncp.data(), ncp.size()))
                {
                    return 0;
                }
            }
        }
        std::vector<uint8_t> fin = EncodeInstanceFile(DeriveLevelInstances(level));
        if (!WriteDataFile(root, folder + dir + ".fin", fin.data(), fin.size()) ||
            !WriteDataFile(root, folder + "reversed/" + dir + ".fin", fin.data(), fin.size()))
        {
            return 0;
        }
    }
    return 1;
}
