// The descriptions of the 21 built-in levels, in the level table's order, and their themes: each
// an everyday place seen from a toy car's height.
#include "level/level_list.h"
#include "level/triggers.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/level_keyboard.h"

namespace
{
const char* const MaterialNames[MATERIAL_COUNT] = {
    "asphalt",       "red and white kerb", "pavement slabs", "brick",          "house front",
    "roof tiles",    "wet stone",          "concrete",       "planks",         "lattice",
    "floor tiles",   "floor tape",         "lino",           "shelf base",     "shelf goods",
    "cardboard",     "polished tiles",     "wire rack",      "parquet",        "brass",
    "marble",        "plinth",             "exhibit wall",   "plaster",        "polished marble",
    "soil",          "edging stones",      "gravel",         "flower pots",    "glass panes",
    "glass roof",    "leaves",             "roof concrete",  "hazard stripes", "parapet",
    "skyline",       "skylight",           "metal sheet",    "carpet",         "block stripes",
    "rug",           "building blocks",    "wallpaper",      "polished wood",  "sand",
    "timber edge",   "dust",               "timber fence",   "timber front",   "tin roof",
    "salt flat",     "adobe",              "metal deck",     "deck planks",    "bulwark",
    "superstructure", "funnel",            "polished deck",  "steel",          "railing",
    "sea",           "ceiling tiles",
};

// Every theme draws a surface kind with the same page letter; the materials differ.
// The keys take the page the lit keys are drawn with.
#define KIND_PAGES                                                                                 \
    {                                                                                              \
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, PIANO_PAGE, 9                                              \
    }

// clang-format off
const LevelTheme Themes[THEME_COUNT] = {
    {"street",
     {MATERIAL_ASPHALT, MATERIAL_KERB_RED, MATERIAL_PAVEMENT, MATERIAL_BRICK, MATERIAL_HOUSE_FRONT,
      MATERIAL_ROOF_TILES, MATERIAL_WET_STONE, MATERIAL_CONCRETE, MATERIAL_PLANKS, MATERIAL_LATTICE},
     KIND_PAGES, 0x8CA8C8, 0xFFF4E8, 0.45f, 50.0f, 220.0f, 120.0f, 1600.0f, 0, 0.0f, FRONTS_OUTER},
    {"shop",
     {MATERIAL_FLOOR_TILES, MATERIAL_FLOOR_TAPE, MATERIAL_LINO, MATERIAL_SHELF_BASE,
      MATERIAL_SHELF_GOODS, MATERIAL_CEILING_TILES, MATERIAL_POLISHED_TILES, MATERIAL_CARDBOARD,
      MATERIAL_PLANKS, MATERIAL_WIRE_RACK},
     KIND_PAGES, 0xD8D0B8, 0xFFFFF0, 0.55f, 40.0f, 120.0f, 140.0f, 600.0f, 1, 0.0f, 0},
    {"hall",
     {MATERIAL_PARQUET, MATERIAL_BRASS, MATERIAL_MARBLE, MATERIAL_PLINTH, MATERIAL_EXHIBIT_WALL,
      MATERIAL_PLASTER, MATERIAL_POLISHED_MARBLE, MATERIAL_CONCRETE, MATERIAL_PLANKS,
      MATERIAL_RAILING},
     KIND_PAGES, 0xC0B8B0, 0xFFF0E0, 0.5f, 40.0f, 180.0f, 160.0f, 700.0f, 1, 0.0f, 0},
    {"glasshouse",
     {MATERIAL_SOIL, MATERIAL_EDGING, MATERIAL_GRAVEL, MATERIAL_POTS, MATERIAL_GLASS,
      MATERIAL_GLASS_ROOF, MATERIAL_WET_STONE, MATERIAL_BRICK, MATERIAL_PLANKS, MATERIAL_LEAVES},
     KIND_PAGES, 0xA8C8A0, 0xF0FFE8, 0.5f, 50.0f, 160.0f, 130.0f, 800.0f, 1, 0.0f, 0},
    {"ledge",
     {MATERIAL_ROOF_CONCRETE, MATERIAL_HAZARD, MATERIAL_GRAVEL, MATERIAL_PARAPET,
      MATERIAL_SKYLINE, MATERIAL_ROOF_TILES, MATERIAL_SKYLIGHT, MATERIAL_CONCRETE,
      MATERIAL_METAL_SHEET, MATERIAL_LATTICE},
     KIND_PAGES, 0x90B0E0, 0xFFFFFF, 0.4f, 50.0f, 140.0f, 110.0f, 500.0f, 0, 2600.0f, 0},
    {"playroom",
     {MATERIAL_CARPET, MATERIAL_BLOCK_STRIPES, MATERIAL_RUG, MATERIAL_BLOCKS, MATERIAL_WALLPAPER,
      MATERIAL_BLOCKS, MATERIAL_POLISHED_WOOD, MATERIAL_CARDBOARD, MATERIAL_PLANKS,
      MATERIAL_LATTICE},
     KIND_PAGES, 0xE0C8D8, 0xFFF8F0, 0.55f, 50.0f, 150.0f, 150.0f, 600.0f, 1, 0.0f, 0},
    {"flats",
     {MATERIAL_SAND, MATERIAL_TIMBER_EDGE, MATERIAL_DUST, MATERIAL_TIMBER_FENCE,
      MATERIAL_TIMBER_FRONT, MATERIAL_TIN_ROOF, MATERIAL_SALT_FLAT, MATERIAL_ADOBE,
      MATERIAL_PLANKS, MATERIAL_LATTICE},
     KIND_PAGES, 0xE8C890, 0xFFF0D0, 0.4f, 50.0f, 200.0f, 120.0f, 650.0f, 0, 0.0f, FRONTS_OUTER},
    {"liner",
     {MATERIAL_METAL_DECK, MATERIAL_HAZARD, MATERIAL_DECK_PLANKS, MATERIAL_BULWARK,
      MATERIAL_SUPERSTRUCTURE, MATERIAL_SEA, MATERIAL_POLISHED_DECK, MATERIAL_STEEL,
      MATERIAL_STEEL, MATERIAL_RAILING},
     KIND_PAGES, 0x7890B0, 0xF0F4FF, 0.45f, 50.0f, 160.0f, 140.0f, 750.0f, 0, 2000.0f, FRONTS_INNER},
};
// clang-format on

LevelDesign Loop(int theme, float width, float banking, std::initializer_list<LevelControlPoint> p,
                 std::initializer_list<LevelFeature> f)
{
    LevelDesign d{};
    d.kind = LEVEL_DESIGN_LOOP;
    d.theme = theme;
    d.width = width;
    d.banking = banking;
    for (const LevelControlPoint& point : p)
    {
        d.points[d.pointCount++] = point;
    }
    for (const LevelFeature& feature : f)
    {
        d.features[d.featureCount++] = feature;
    }
    return d;
}

LevelDesign Arena(int kind, int theme, float width, float depth, float startX, float startZ,
                  float startRotation, std::initializer_list<LevelProp> props)
{
    LevelDesign d{};
    d.kind = kind;
    d.theme = theme;
    d.floorWidth = width;
    d.floorDepth = depth;
    d.startX = startX;
    d.startZ = startZ;
    d.startRotation = startRotation;
    for (const LevelProp& prop : props)
    {
        d.props[d.propCount++] = prop;
    }
    return d;
}

// A loop whose road parts into two for a stretch.
LevelDesign Branched(LevelDesign d, LevelBranch branch)
{
    d.branch = branch;
    return d;
}

// The playroom road that runs along the toy piano stands at the height of its keys.
constexpr float PIANO_ROAD = -(PIANO_Y + KEYBOARD_LIGHT_GAP);

// clang-format off
const LevelDesign Designs[BUILTIN_LEVEL_COUNT] = {
    // Street1: round a block of houses, under an arch, over a speed hump; on the last bend the
    // street parts round a raised pavement, the inside way short and humped.
    Branched(Loop(THEME_STREET, 720.0f, 0.05f,
                  {{0, 0, 0}, {0, 3000, 0}, {1200, 6800, 0, 880}, {5000, 8200, 40, 880},
                   {9000, 7600, 80}, {11800, 4600, 120}, {11400, 800, 120}, {9200, -2600, 60},
                   {5600, -4200, 0}, {2200, -4600, 0}, {0, -3000, 0}},
                  {{FEATURE_LAMPS, 1400, 9000, 900}, {FEATURE_TUNNEL, 12500, 1600, 320},
                   {FEATURE_JUMP, 21000, 1500, 70}, {FEATURE_NARROW, 24000, 2400, 420},
                   {FEATURE_LAMPS, 29500, 8000, 1100}}),
             {7, 10, 600.0f, 80.0f}),
    // Shop2: a short lap of the front aisles, up the ramp by the tills and down again.
    Loop(THEME_SHOP, 640.0f, 0.04f,
         {{0, 0, 0}, {0, 2400, 0}, {1400, 4600, 0, 560}, {4200, 4800, 80}, {5600, 2600, 160},
          {5400, -1200, 160, 800}, {3800, -3600, 60}, {1400, -3800, 0, 560}, {0, -2400, 0}},
         {{FEATURE_SHINY, 8600, 2200, 0}, {FEATURE_TUNNEL, 14000, 1400, 360},
          {FEATURE_NARROW, 4600, 1600, 400}, {FEATURE_LAMPS, 1400, 18000, 1500}}),
    // Hall2: the short way round the middle exhibits, along the wide gallery.
    Loop(THEME_HALL, 700.0f, 0.06f,
         {{7200, 0, 0}, {7200, 2800, 0}, {6000, 5600, 40, 900}, {2600, 5800, 120},
          {1200, 2200, 160}, {2600, -1600, 120}, {1600, -5000, 40, 820},
          {4800, -6200, 0}, {7200, -3000, 0}},
         {{FEATURE_SHINY, 2600, 3000, 0}, {FEATURE_SHINY, 19500, 2400, 0},
          {FEATURE_JUMP, 7700, 1200, 60}, {FEATURE_NARROW, 26500, 1800, 420},
          {FEATURE_LAMPS, 6200, 8000, 1000}}),
    // Glass1: soil paths between the pots.
    Loop(THEME_GLASSHOUSE, 620.0f, 0.1f,
         {{0, 0, 0}, {0, 2600, 0}, {2000, 5000, 0}, {5200, 4400, 80}, {6400, 1400, 200, 500},
          {4800, -1600, 220}, {5600, -4800, 120, 720}, {2600, -6200, 0}, {0, -2600, 0}},
         {{FEATURE_TUNNEL, 6200, 1600, 300}, {FEATURE_NARROW, 12000, 2200, 380},
          {FEATURE_SHORTCUT, 8400, 2600, 0}, {FEATURE_LAMPS, 1400, 20000, 1300}}),
    // Ledge: long runs along the roof ledges, up and down.
    Loop(THEME_LEDGE, 680.0f, 0.14f,
         {{0, 0, 400}, {0, 3400, 400}, {2400, 7600, 480, 900}, {7200, 9800, 600}, {12400, 8400, 760, 560},
          {15200, 4200, 700}, {14000, -400, 540, 860}, {10200, -2600, 440}, {6600, -1000, 400, 560},
          {3600, -5200, 400}, {0, -3400, 400}},
         {{FEATURE_JUMP, 9000, 1600, 90}, {FEATURE_JUMP, 30000, 1500, 80},
          {FEATURE_TUNNEL, 20000, 1800, 340}, {FEATURE_NARROW, 36000, 2400, 400},
          {FEATURE_LAMPS, 1400, 40000, 1600}}),
    // PlayLite: round the rug between block towers, and along the keys of the toy piano, out of
    // the lamps' warm light.
    Loop(THEME_PLAYROOM, 660.0f, 0.12f,
         {{0, 0, PIANO_ROAD}, {0, 2400, PIANO_ROAD}, {2000, 4600, PIANO_ROAD + 60, 860},
          {4800, 3800, PIANO_ROAD + 180}, {5800, 800, PIANO_ROAD + 120, 540}, {5600, -3000, PIANO_ROAD},
          {5200, -5400, PIANO_ROAD}, {4200, -6400, PIANO_ROAD}, {3600, -6400, PIANO_ROAD},
          {800, -6400, PIANO_ROAD}, {200, -6400, PIANO_ROAD}, {-1000, -5400, PIANO_ROAD},
          {0, -2400, PIANO_ROAD}},
         {{FEATURE_JUMP, 6000, 1400, 80}, {FEATURE_SHINY, 11000, 1800, 0},
          {FEATURE_NARROW, 15000, 1600, 400}, {FEATURE_KEYBOARD, 19700, 3450, 0},
          {FEATURE_LAMPS, 1400, 17500, 1400}, {FEATURE_LAMPS, 24000, 5200, 1400}}),
    // Flats1: east along the main street, out round the water tower and back past the
    // saloon.
    Loop(THEME_FLATS, 760.0f, 0.18f,
         {{3000, 2000, 0}, {5800, 2000, 0}, {9000, 3200, 60, 960}, {9600, 6600, 140},
          {6400, 8800, 200, 640}, {2400, 8000, 120}, {-600, 5800, 40, 940}, {-1400, 3000, 0},
          {400, 2000, 0}},
         {{FEATURE_JUMP, 5200, 1600, 100}, {FEATURE_TUNNEL, 13000, 1600, 320},
          {FEATURE_SHORTCUT, 17000, 2800, 0}, {FEATURE_LAMPS, 1400, 20000, 1800}}),
    // Play2: a figure of eight on the playroom floor: up the toy track's long ramp, over the
    // bridge, round the far end of the room and back under it.
    Loop(THEME_PLAYROOM, 640.0f, 0.14f,
         {{-800, 2000, PIANO_ROAD}, {-800, 4200, PIANO_ROAD}, {1000, 5800, PIANO_ROAD + 60, 760},
          {3600, 5800, PIANO_ROAD + 180}, {5400, 3800, PIANO_ROAD + 340, 520},
          {4800, 1400, PIANO_ROAD + 560}, {2400, -1000, PIANO_ROAD + 640, 600},
          {0, -3400, PIANO_ROAD + 520}, {400, -5400, PIANO_ROAD + 260},
          {3400, -5600, PIANO_ROAD + 40, 760}, {5400, -3600, PIANO_ROAD},
          {2400, -1000, PIANO_ROAD}, {400, -1500, PIANO_ROAD}, {-800, -300, PIANO_ROAD}},
         {{FEATURE_TUNNEL, 3800, 1500, 320}, {FEATURE_SHINY, 28200, 2000, 0},
          {FEATURE_NARROW, 10000, 1800, 400}, {FEATURE_JUMP, 25300, 1500, 80},
          {FEATURE_LAMPS, 1400, 12600, 1500}, {FEATURE_LAMPS, 19500, 15000, 1500}}),
    // Street2: from the lower road along the bottom of the town, up the east side, through the
    // middle under the flyover and round the north houses, then back over the flyover and down
    // the hill to the lower road.
    Loop(THEME_STREET, 700.0f, 0.2f,
         {{11000, -8200, 0}, {13800, -8200, 0}, {16600, -6800, 0, 820}, {16400, -4200, 0},
          {14400, -2400, 0}, {12000, -200, 0}, {9600, 2000, 0, 760}, {7400, 3600, 40},
          {7600, 6400, 120, 900}, {11000, 7600, 200, 900}, {14800, 6600, 320},
          {15400, 4000, 460, 620}, {14200, 2000, 600}, {12000, -200, 680},
          {9800, -2400, 600}, {7800, -4800, 360, 760}, {7400, -7000, 120}, {8200, -8200, 0}},
         {{FEATURE_LAMPS, 1400, 12000, 900}, {FEATURE_JUMP, 8600, 1500, 70},
          {FEATURE_NARROW, 18400, 2400, 420}, {FEATURE_SHINY, 27500, 2000, 0},
          {FEATURE_TUNNEL, 31000, 1800, 320}, {FEATURE_LAMPS, 22000, 14000, 1000}}),
    // Liner1: round the main deck of the ship.
    Loop(THEME_LINER, 700.0f, 0.12f,
         {{0, 0, 200}, {0, 3600, 200}, {1600, 8000, 200, 580}, {4200, 10400, 260}, {7000, 8400, 320},
          {8000, 3200, 360, 880}, {7400, -2400, 320}, {5400, -6600, 260, 600}, {2400, -7400, 220},
          {0, -3600, 200}},
         {{FEATURE_SHINY, 6000, 2600, 0}, {FEATURE_TUNNEL, 16000, 2000, 340},
          {FEATURE_JUMP, 23000, 1500, 80}, {FEATURE_NARROW, 29000, 2200, 420},
          {FEATURE_LAMPS, 1400, 36000, 1400}}),
    // Hall1: the long way round the exhibit hall, parting round a row of plinths on the far
    // bend.
    Branched(Loop(THEME_HALL, 720.0f, 0.08f,
                  {{0, 0, 0}, {0, 3400, 0}, {2600, 6800, 0, 980}, {7000, 8200, 80},
                   {11600, 7200, 200, 600}, {14200, 3600, 240}, {13200, -600, 160, 560},
                   {15000, -4600, 80}, {11400, -7800, 0, 900}, {6800, -7000, 0},
                   {3000, -6400, 0, 600}, {0, -3400, 0}},
                  {{FEATURE_SHINY, 2400, 3000, 0}, {FEATURE_TUNNEL, 9000, 1800, 340},
                   {FEATURE_SHINY, 33000, 3200, 0}, {FEATURE_NARROW, 40000, 2400, 420},
                   {FEATURE_LAMPS, 1400, 46000, 1200}}),
             {3, 5, 700.0f, 70.0f}),
    // Shop1: up the middle aisle of the corner shop, round the stockroom platform and back
    // along the chilled cabinets: the long way round.
    Loop(THEME_SHOP, 660.0f, 0.04f,
         {{2800, 0, 0}, {2800, 2800, 0}, {3600, 6000, 0, 560}, {6600, 7800, 60},
          {10400, 7600, 200, 820}, {12600, 4800, 240}, {11000, 2000, 240, 520},
          {13200, -1000, 200}, {12600, -4600, 80, 760}, {9000, -5800, 0},
          {5600, -5400, 0, 560}, {2800, -3000, 0}},
         {{FEATURE_SHINY, 5000, 2400, 0}, {FEATURE_JUMP, 14500, 1400, 60},
          {FEATURE_TUNNEL, 21000, 1600, 360}, {FEATURE_NARROW, 27000, 2000, 400},
          {FEATURE_LAMPS, 1400, 30000, 1400}}),
    // Flats2: out to the far timber fronts and back, the track parting round a timber yard.
    Branched(Loop(THEME_FLATS, 740.0f, 0.12f,
                  {{0, 0, 0}, {0, 3000, 0}, {2600, 6400, 80, 980}, {7000, 7800, 180},
                   {11400, 6200, 260}, {12600, 2000, 200}, {10200, -1600, 60},
                   {6800, -2200, 0, 900}, {4600, -6000, -80}, {1400, -6400, -60, 620},
                   {0, -3000, 0}},
                  {{FEATURE_JUMP, 7000, 1600, 110}, {FEATURE_NARROW, 9200, 2200, 420},
                   {FEATURE_TUNNEL, 22000, 1600, 320}, {FEATURE_LAMPS, 1400, 34000, 1800}}),
             {3, 5, 800.0f, 90.0f}),
    // Liner2: from the starboard promenade up to the bow, down across the deck to the main
    // deck at the stern and up again: the upper decks and the lower one.
    Loop(THEME_LINER, 680.0f, 0.09f,
         {{7000, -2000, 300}, {7000, 1000, 300}, {7600, 5200, 380}, {6000, 9600, 460},
          {3400, 11600, 460, 620}, {1200, 9000, 420}, {2800, 5600, 340, 600},
          {1000, 2400, 260}, {-400, -1600, 200, 760}, {800, -6400, 200}, {3600, -8600, 240, 560},
          {6600, -6600, 300}},
         {{FEATURE_TUNNEL, 8000, 1800, 340}, {FEATURE_SHINY, 16500, 2600, 0},
          {FEATURE_JUMP, 25000, 1500, 90}, {FEATURE_NARROW, 32000, 2400, 420},
          {FEATURE_LAMPS, 1400, 38000, 1300}}),
    // frontend: the workbench the menus look at.
    Arena(LEVEL_DESIGN_SCENE, THEME_PLAYROOM, 3600.0f, 2400.0f, 0.0f, 200.0f, 0.5f,
          {{PROP_BLOCK, -900, -500, 400, 400, 300, 0}, {PROP_BLOCK, 900, -500, 400, 400, 300, 0},
           {PROP_RAMP, 0, -700, 500, 600, 120, 2}}),
    // Intro: a corner of the street for the slides.
    Arena(LEVEL_DESIGN_SCENE, THEME_STREET, 4400.0f, 3200.0f, -1200.0f, 0.0f, 0.25f,
          {{PROP_BLOCK, 800, 800, 600, 300, 200, 0}, {PROP_RAMP, 200, -600, 600, 800, 140, 1},
           {PROP_BLOCK, 1500, -900, 300, 300, 400, 0}}),
    // stunts: ramps and blocks on a wide floor.
    Arena(LEVEL_DESIGN_ARENA, THEME_LEDGE, 9000.0f, 9000.0f, 0.0f, -3200.0f, 0.0f,
          {{PROP_RAMP, 0, -1400, 700, 1200, 200, 0}, {PROP_RAMP, 2400, 0, 700, 1400, 260, 1},
           {PROP_RAMP, -2400, 0, 700, 1400, 260, 3}, {PROP_RAMP, 0, 2000, 900, 1600, 320, 2},
           {PROP_BLOCK, 2600, 2600, 600, 600, 240, 0}, {PROP_BLOCK, -2600, 2600, 600, 600, 240, 0},
           {PROP_BLOCK, 2600, -2600, 600, 600, 160, 0}, {PROP_BLOCK, -2600, -2600, 600, 600, 160, 0}}),
    // Street_Battle: a crossroads with parked blocks.
    Arena(LEVEL_DESIGN_ARENA, THEME_STREET, 7000.0f, 6000.0f, -2400.0f, 0.0f, 0.25f,
          {{PROP_BLOCK, 0, 0, 900, 900, 260, 0}, {PROP_BLOCK, 1800, 1600, 400, 900, 180, 0},
           {PROP_BLOCK, -1800, -1600, 400, 900, 180, 0}, {PROP_RAMP, 1800, -1400, 600, 900, 160, 3},
           {PROP_RAMP, -1800, 1400, 600, 900, 160, 1}}),
    // Glass_Bat: between the pot stands.
    Arena(LEVEL_DESIGN_ARENA, THEME_GLASSHOUSE, 5600.0f, 5600.0f, 0.0f, -1800.0f, 0.0f,
          {{PROP_BLOCK, -1200, -600, 500, 500, 300, 0}, {PROP_BLOCK, 1200, -600, 500, 500, 300, 0},
           {PROP_BLOCK, -1200, 1200, 500, 500, 300, 0}, {PROP_BLOCK, 1200, 1200, 500, 500, 300, 0},
           {PROP_RAMP, 0, 300, 600, 1000, 180, 2}}),
    // ShopAr: between the shelf ends.
    Arena(LEVEL_DESIGN_ARENA, THEME_SHOP, 6400.0f, 6400.0f, 0.0f, -2200.0f, 0.0f,
          {{PROP_BLOCK, -1600, 0, 400, 2400, 600, 0}, {PROP_BLOCK, 1600, 0, 400, 2400, 600, 0},
           {PROP_BLOCK, 0, 1800, 1200, 400, 200, 0}, {PROP_RAMP, 0, -600, 600, 900, 150, 0}}),
    // Hall_Bat: round the plinths.
    Arena(LEVEL_DESIGN_ARENA, THEME_HALL, 6000.0f, 6000.0f, 0.0f, -2000.0f, 0.0f,
          {{PROP_BLOCK, 0, 0, 800, 800, 200, 0}, {PROP_BLOCK, -1800, 1600, 500, 500, 250, 0},
           {PROP_BLOCK, 1800, 1600, 500, 500, 250, 0}, {PROP_RAMP, -1800, -1000, 600, 900, 150, 0},
           {PROP_RAMP, 1800, -1000, 600, 900, 150, 0}}),
};
// clang-format on
} // namespace

const char* LevelMaterialName(int material)
{
    return material >= 0 && material < MATERIAL_COUNT ? MaterialNames[material] : "";
}

const LevelTheme& GetLevelTheme(int theme)
{
    return Themes[theme >= 0 && theme < THEME_COUNT ? theme : 0];
}

const LevelDesign* GetLevelDesign(int level)
{
    return level >= 0 && level < BUILTIN_LEVEL_COUNT ? &Designs[level] : nullptr;
}
