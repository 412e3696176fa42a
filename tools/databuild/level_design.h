// The built-in levels as data, and the one derivation every level file is made from.
//
// A LevelDesign is the description of one level of the level table (same index): a race loop
// (control points through a closed smooth curve, widths, banking, features by distance) or an
// arena or scene (a floor with walls and props), and a theme that gives the look.
//
//   LevelGeometry g;
//   BuildLevelGeometry(GetLevelDesign(level), &g);            // the centreline and its rings
//   std::vector<LevelSurface> s;
//   DeriveLevelSurfaces(g, reversed, &s);                      // every drawn polygon
//
// A surface is a flat triangle or quad in world units (y grows downwards). Its corners are in
// drawing order: (c1 - c0) x (c2 - c0) points away from the side that is seen and driven on,
// which is the world mesh's front face. LevelSurfaceNormal gives the other way round, the unit
// normal of the side things collide from. Quads are planar (a twisted one is emitted as two
// triangles), so a collision file written from the LEVEL_SURFACE_SOLID surfaces of the same list
// collides with exactly what is drawn. The list is the same for both directions but for the
// distance field, which is measured along the direction driven. Same design, same bytes.
//
// SampleCentreline gives the road centre, direction and width at a distance for racing data;
// GetLevelStart the start position and rotation the information file carries.
#pragma once
#include "maths/vector.h"

#include <cstdint>
#include <vector>

enum LevelDesignKind
{
    LEVEL_DESIGN_LOOP,  // a race track: a closed loop
    LEVEL_DESIGN_ARENA, // battle and stunt levels: a walled floor with props
    LEVEL_DESIGN_SCENE, // the front-end and intro scenes
};

// What a surface is; the theme paints one level page per kind.
enum LevelSurfaceKind
{
    SURFACE_KIND_ROAD,    // the driven road
    SURFACE_KIND_KERB,    // painted strip at the road edge, a little raised at its outer side
    SURFACE_KIND_VERGE,   // pavement or path between kerb and wall
    SURFACE_KIND_WALL,    // the low band of a wall that stops a car
    SURFACE_KIND_SCENERY, // the facade above it: house fronts, shelves, glass, hull
    SURFACE_KIND_TOP,     // the flat tops of walls, buildings and blocks
    SURFACE_KIND_SHINY,   // a polished floor that mirrors (a .rim zone lies on it)
    SURFACE_KIND_TUNNEL,  // tunnel walls, roof and the faces over its mouths
    SURFACE_KIND_RAMP,    // ramps, jumps and arena blocks
    SURFACE_KIND_PROP,    // lamp posts and other thin things
    SURFACE_KIND_FLOOR,   // an arena's or scene's floor
    SURFACE_KIND_KEYS,    // the white keys of a keyboard in the road, black keys painted on
    SURFACE_KIND_FITTING, // furniture on the props' page, drawn without their metal shine
    SURFACE_KIND_COUNT,
};

// Surface flags.
enum LevelSurfaceFlags : uint32_t
{
    LEVEL_SURFACE_SOLID = 0x1,    // collided with (every surface a car can touch)
    LEVEL_SURFACE_DRIVABLE = 0x2, // faces upwards: road, kerb, verge, ramps, floors, tops
    LEVEL_SURFACE_MIRROR = 0x4,   // the polished floor of a mirror zone
    LEVEL_SURFACE_PLACE = 0x8,    // the place's ground and furniture, off the road
};

// Which sides of the road a theme lines with its facade (house fronts, superstructure).
enum LevelFrontSides
{
    FRONTS_INNER = 0x1, // towards the loop's middle
    FRONTS_OUTER = 0x2,
};

// Materials the level pages are painted as; a theme picks ten of them.
enum LevelMaterialId
{
    MATERIAL_ASPHALT,
    MATERIAL_KERB_RED,
    MATERIAL_PAVEMENT,
    MATERIAL_BRICK,
    MATERIAL_HOUSE_FRONT,
    MATERIAL_ROOF_TILES,
    MATERIAL_WET_STONE,
    MATERIAL_CONCRETE,
    MATERIAL_PLANKS,
    MATERIAL_LATTICE,
    MATERIAL_FLOOR_TILES,
    MATERIAL_FLOOR_TAPE,
    MATERIAL_LINO,
    MATERIAL_SHELF_BASE,
    MATERIAL_SHELF_GOODS,
    MATERIAL_CARDBOARD,
    MATERIAL_POLISHED_TILES,
    MATERIAL_WIRE_RACK,
    MATERIAL_PARQUET,
    MATERIAL_BRASS,
    MATERIAL_MARBLE,
    MATERIAL_PLINTH,
    MATERIAL_EXHIBIT_WALL,
    MATERIAL_PLASTER,
    MATERIAL_POLISHED_MARBLE,
    MATERIAL_SOIL,
    MATERIAL_EDGING,
    MATERIAL_GRAVEL,
    MATERIAL_POTS,
    MATERIAL_GLASS,
    MATERIAL_GLASS_ROOF,
    MATERIAL_LEAVES,
    MATERIAL_ROOF_CONCRETE,
    MATERIAL_HAZARD,
    MATERIAL_PARAPET,
    MATERIAL_SKYLINE,
    MATERIAL_SKYLIGHT,
    MATERIAL_METAL_SHEET,
    MATERIAL_CARPET,
    MATERIAL_BLOCK_STRIPES,
    MATERIAL_RUG,
    MATERIAL_BLOCKS,
    MATERIAL_WALLPAPER,
    MATERIAL_POLISHED_WOOD,
    MATERIAL_SAND,
    MATERIAL_TIMBER_EDGE,
    MATERIAL_DUST,
    MATERIAL_TIMBER_FENCE,
    MATERIAL_TIMBER_FRONT,
    MATERIAL_TIN_ROOF,
    MATERIAL_SALT_FLAT,
    MATERIAL_ADOBE,
    MATERIAL_METAL_DECK,
    MATERIAL_DECK_PLANKS,
    MATERIAL_BULWARK,
    MATERIAL_SUPERSTRUCTURE,
    MATERIAL_FUNNEL,
    MATERIAL_POLISHED_DECK,
    MATERIAL_STEEL,
    MATERIAL_RAILING,
    MATERIAL_SEA,
    MATERIAL_CEILING_TILES,
    MATERIAL_COUNT,
};

// The material's name ("asphalt", "floor tiles"...), for logs and tests.
const char* LevelMaterialName(int material);

enum LevelThemeId
{
    THEME_STREET,
    THEME_SHOP,
    THEME_HALL,
    THEME_GLASSHOUSE,
    THEME_LEDGE,
    THEME_PLAYROOM,
    THEME_FLATS,
    THEME_LINER,
    THEME_COUNT,
};

constexpr int LEVEL_PAGE_COUNT = 10;

struct LevelTheme
{
    const char* name;
    int pageMaterial[LEVEL_PAGE_COUNT]; // the material painted on pages a..j
    int kindPage[SURFACE_KIND_COUNT];   // the page (0..9) each surface kind is drawn with
    uint32_t fogColour;                 // 0x00RRGGBB
    uint32_t lightColour;               // the colour full light gives a vertex, 0x00RRGGBB
    float ambient;                      // 0..1, the light a face turned away still gets
    float kerbWidth;
    float vergeWidth;
    float wallHeight;    // the low band that stops cars
    float sceneryHeight; // the top of the facade above the road
    int indoor;          // lamps hang from the ceiling instead of standing on posts
    // Where the place falls away outside the loop (a roof's edge, a ship's side): how far down
    // the ground or the sea lies below the road there; 0 walls the outside as the inside.
    float dropDepth;
    int fronts; // LevelFrontSides; elsewhere a low wall band stops cars and the place lies open
};

const LevelTheme& GetLevelTheme(int theme);

struct LevelControlPoint
{
    float x, z;
    float height; // up from the level's ground; y = -height
    // The road's full width here, 0 for the design's usual width; the width eases between
    // neighbouring points.
    float width = 0.0f;
};

enum LevelFeatureKind
{
    FEATURE_JUMP,     // a table-top hump: up, a flat top, down; size = its height
    FEATURE_TUNNEL,   // walls and a roof over the road; size = clear height
    FEATURE_NARROW,   // the road narrows; size = the narrow width
    FEATURE_SHORTCUT, // an island splits the road; the lane on the inside of the bend is short
    FEATURE_SHINY,    // a flat, unbanked polished floor that mirrors
    FEATURE_LAMPS,    // lamp posts on alternate sides; size = their spacing
    // A level, unbanked stretch over the piano's fixed place (level/triggers.h): the road there
    // shows its keys, and the level's triggers play them. The description puts the road over
    // the keyboard at its height.
    FEATURE_KEYBOARD,
};

struct LevelFeature
{
    int kind;
    float start;  // distance along the loop (normal direction) where it begins
    float length; // how far it runs
    float size;
};

constexpr int LEVEL_MAX_CONTROL_POINTS = 24;
constexpr int LEVEL_MAX_FEATURES = 12;
constexpr int LEVEL_MAX_PROPS = 16;

enum LevelPropKind
{
    PROP_BLOCK, // a box standing on the floor
    PROP_RAMP,  // a wedge rising along its depth (+z before the turn)
};

// An arena or scene prop, centred at (x, z), turned by quarter turns.
struct LevelProp
{
    int kind;
    float x, z;
    float width, depth, height;
    int quarterTurns;
};

// A real branch: from one control point to a later one the road parts into two roads, each of
// the road's own width, with a block between them, and they rejoin. The one on the inside of the
// bend is the shorter, and the harder for a hump of its own. Placed by control point, so moving
// the points carries it along; toPoint 0: none.
struct LevelBranch
{
    int fromPoint, toPoint; // indices into points; the start line never lies in a branch
    float block;            // the block's width between the two roads
    float jump;             // the short road's hump: its height
};

struct LevelDesign
{
    int kind; // LevelDesignKind
    int theme;
    // Loops: the control points in driving order; the first is the start line, and the points
    // either side of it lie on a straight so the grid stands on flat, straight road.
    int pointCount;
    LevelControlPoint points[LEVEL_MAX_CONTROL_POINTS];
    float width;   // the road's usual full width
    float banking; // how strongly bends bank, 0 none; at most LEVEL_MAX_BANK either way
    int featureCount;
    LevelFeature features[LEVEL_MAX_FEATURES];
    // Arenas and scenes: the floor (centred on the origin), its walls and props.
    float floorWidth, floorDepth;
    int propCount;
    LevelProp props[LEVEL_MAX_PROPS];
    float startX, startZ, startRotation; // arenas and scenes (revolutions)
    LevelBranch branch;                  // loops
};

constexpr float LEVEL_MAX_BANK = 0.21f;      // radians, about 12 degrees
constexpr float LEVEL_RING_STEP = 150.0f;    // distance between cross-sections
constexpr float LEVEL_START_CLEAR = 1000.0f; // flat straight road either side of the start line
constexpr float LEVEL_START_HEIGHT = 40.0f;  // the start position is this far above the road
// A part of the loop this far above another it crosses is a bridge over it; the deck under
// its road is this thick.
constexpr float LEVEL_BRIDGE_RISE = 300.0f;
constexpr float LEVEL_BRIDGE_DECK = 60.0f;
constexpr float LEVEL_BLOCK_HEIGHT = 200.0f; // the block between a branch's two roads

// The design of a level of the table (0..BUILTIN_LEVEL_COUNT-1); none outside it.
const LevelDesign* GetLevelDesign(int level);

// One cross-section of the road.
struct LevelRing
{
    float distance; // along the loop in the normal direction
    Vector centre;  // the road's centre at its surface
    Vector forward; // unit horizontal direction of travel (normal direction)
    Vector right;   // unit horizontal right: (forward.z, 0, -forward.x)
    float halfWidth;
    float bank; // radians; positive lowers the right side
    int section;
    uint32_t features; // bit (1 << LevelFeatureKind) for every feature over this ring
    float featureSize[LEVEL_MAX_FEATURES];
    // Where the loop passes over itself: on the bridge, how far below it the road it crosses
    // lies; under it, how far above this road the bridge's road runs. 0 elsewhere.
    float overDepth;
    float underClear;
    // In a branch: how far it has parted (0..1, rising over the junctions; the road widens
    // first), the offset either side of the centre where the two roads' surfaces begin (0 until
    // the block's nose), the side the short road lies on (1 right) and how far its hump raises
    // it. Elsewhere all 0.
    float split;
    float parting;
    int shortSide;
    float lift;
};

struct LevelGeometry
{
    const LevelDesign* design;
    float length;                 // loops: the loop's length, 0 for arenas and scenes
    std::vector<LevelRing> rings; // loops: at LEVEL_RING_STEP intervals, the last joins the first
    int sectionCount;             // loops: one section per control point span
    float branchStart, branchLength; // loops with a branch, normal direction; else 0
};

// 1 on success; 0 for a design that does not make a usable loop.
int BuildLevelGeometry(const LevelDesign* design, LevelGeometry* out);

struct LevelSurface
{
    int kind;     // LevelSurfaceKind
    int material; // LevelMaterialId, the theme's material of its page
    int page;     // level page 0..9 (a..j)
    uint32_t flags;
    int cornerCount; // 3 or 4
    Vector corners[4];
    float u[4], v[4];
    uint32_t colour[4]; // lit vertex colours, ARGB
    int section;        // -1 off the loop
    float distance;     // along the direction driven, -1 off the loop
};

// Appends every surface of the level; reversed measures distances the other way.
void DeriveLevelSurfaces(const LevelGeometry& geometry, int reversed,
                         std::vector<LevelSurface>* out);

// Appends one flat polygon of a kind, lit and paged as the level's theme draws that kind, seen
// from the side seen points to; flags replace LEVEL_SURFACE_SOLID (drivable and mirror follow).
void AddLevelPolygon(const LevelGeometry& geometry, int kind, int cornerCount,
                     const Vector* corners, const float* u, const float* v, Vector seen,
                     uint32_t flags, std::vector<LevelSurface>* out);

// The unit normal of the side a surface is seen and collided from.
Vector LevelSurfaceNormal(const LevelSurface& surface);

struct CentrelineSample
{
    Vector position;  // road centre at its surface
    Vector direction; // unit horizontal direction of travel
    Vector right;
    float width; // full road width
    float bank;
    int section;
    uint32_t features;
    // In a branch (as LevelRing, with the short road's side in the direction driven).
    float split;
    float parting;
    int shortSide;
    float lift;
};

// The centreline at a distance along the direction driven (wrapped into the loop).
CentrelineSample SampleCentreline(const LevelGeometry& geometry, float distance, int reversed);

struct LevelStart
{
    Vector position; // over the road, LEVEL_START_HEIGHT up, grid centred on the road
    float rotation;  // revolutions about the vertical axis; the grid faces the way driven
};

LevelStart GetLevelStart(const LevelGeometry& geometry, int reversed);

// Lamps are the place's own: a street lamp's post stands on the verge with an arm over the kerb
// and its head at the arm's end; indoors the place's fitting hangs over the road's edge on cords
// from the ceiling.
struct LevelLamp
{
    Vector position; // the lamp's head (the light)
    Vector base;     // where its post stands, or the floor under a hanging shade
    Vector arm;      // unit horizontal from the post towards the road
    int hanging;     // 1 for a hanging shade
    int section;
    float distance; // along the loop, normal direction
};

void DeriveLevelLamps(const LevelGeometry& geometry, std::vector<LevelLamp>* out);

// What a loop's road centre covers seen from above.
struct LevelExtent
{
    float xMin, xMax, zMin, zMax;
};
LevelExtent GetLevelExtent(const LevelGeometry& geometry);

// The middle of one road of a branch at a sample (route 1 the short one), as an offset to the
// sample's right; 0 outside a branch.
float BranchRouteOffset(const CentrelineSample& c, int route);

// 1 when (x, z) lies inside the surface's outline seen from above (edges included).
int LevelSurfaceCovers(const LevelSurface& surface, float x, float z);

// The height of the drivable surface under (x, z) nearest below the given y: 1 and *surfaceY
// when one lies under it. Tests and racing data use it to put things on the road.
int FindSurfaceBelow(const std::vector<LevelSurface>& surfaces, float x, float y, float z,
                     float* surfaceY);
