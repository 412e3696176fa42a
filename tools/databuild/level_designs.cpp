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
    "sea",
};

// Every theme draws a surface kind with the same page letter; the materials differ.
// The keys take the page the lit keys are drawn with.
#define KIND_PAGES                                                                                 \
    {                                                                                              \
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, PIANO_PAGE                                                \
    }

// clang-format off
const LevelTheme Themes[THEME_COUNT] = {
    {"street",
     {MATERIAL_ASPHALT, MATERIAL_KERB_RED, MATERIAL_PAVEMENT, MATERIAL_BRICK, MATERIAL_HOUSE_FRONT,
      MATERIAL_ROOF_TILES, MATERIAL_WET_STONE, MATERIAL_CONCRETE, MATERIAL_PLANKS, MATERIAL_LATTICE},
     KIND_PAGES, 0x8CA8C8, 0xFFF4E8, 0.45f, 50.0f, 220.0f, 120.0f, 1600.0f, 0, 0.0f},
    {"shop",
     {MATERIAL_FLOOR_TILES, MATERIAL_FLOOR_TAPE, MATERIAL_LINO, MATERIAL_SHELF_BASE,
      MATERIAL_SHELF_GOODS, MATERIAL_CARDBOARD, MATERIAL_POLISHED_TILES, MATERIAL_CARDBOARD,
      MATERIAL_PLANKS, MATERIAL_WIRE_RACK},
     KIND_PAGES, 0xD8D0B8, 0xFFFFF0, 0.55f, 40.0f, 120.0f, 140.0f, 1600.0f, 1, 0.0f},
    {"hall",
     {MATERIAL_PARQUET, MATERIAL_BRASS, MATERIAL_MARBLE, MATERIAL_PLINTH, MATERIAL_EXHIBIT_WALL,
      MATERIAL_PLASTER, MATERIAL_POLISHED_MARBLE, MATERIAL_CONCRETE, MATERIAL_PLANKS,
      MATERIAL_RAILING},
     KIND_PAGES, 0xC0B8B0, 0xFFF0E0, 0.5f, 40.0f, 180.0f, 160.0f, 700.0f, 1, 0.0f},
    {"glasshouse",
     {MATERIAL_SOIL, MATERIAL_EDGING, MATERIAL_GRAVEL, MATERIAL_POTS, MATERIAL_GLASS,
      MATERIAL_GLASS_ROOF, MATERIAL_WET_STONE, MATERIAL_BRICK, MATERIAL_PLANKS, MATERIAL_LEAVES},
     KIND_PAGES, 0xA8C8A0, 0xF0FFE8, 0.5f, 50.0f, 160.0f, 130.0f, 800.0f, 1, 0.0f},
    {"ledge",
     {MATERIAL_ROOF_CONCRETE, MATERIAL_HAZARD, MATERIAL_GRAVEL, MATERIAL_PARAPET,
      MATERIAL_SKYLINE, MATERIAL_ROOF_TILES, MATERIAL_SKYLIGHT, MATERIAL_CONCRETE,
      MATERIAL_METAL_SHEET, MATERIAL_LATTICE},
     KIND_PAGES, 0x90B0E0, 0xFFFFFF, 0.4f, 50.0f, 140.0f, 110.0f, 500.0f, 0, 2600.0f},
    {"playroom",
     {MATERIAL_CARPET, MATERIAL_BLOCK_STRIPES, MATERIAL_RUG, MATERIAL_BLOCKS, MATERIAL_WALLPAPER,
      MATERIAL_BLOCKS, MATERIAL_POLISHED_WOOD, MATERIAL_CARDBOARD, MATERIAL_PLANKS,
      MATERIAL_LATTICE},
     KIND_PAGES, 0xE0C8D8, 0xFFF8F0, 0.55f, 50.0f, 150.0f, 150.0f, 600.0f, 1, 0.0f},
    {"flats",
     {MATERIAL_SAND, MATERIAL_TIMBER_EDGE, MATERIAL_DUST, MATERIAL_TIMBER_FENCE,
      MATERIAL_TIMBER_FRONT, MATERIAL_TIN_ROOF, MATERIAL_SALT_FLAT, MATERIAL_ADOBE,
      MATERIAL_PLANKS, MATERIAL_LATTICE},
     KIND_PAGES, 0xE8C890, 0xFFF0D0, 0.4f, 50.0f, 200.0f, 120.0f, 650.0f, 0, 0.0f},
    {"liner",
     {MATERIAL_METAL_DECK, MATERIAL_HAZARD, MATERIAL_DECK_PLANKS, MATERIAL_BULWARK,
      MATERIAL_SUPERSTRUCTURE, MATERIAL_SEA, MATERIAL_POLISHED_DECK, MATERIAL_STEEL,
      MATERIAL_STEEL, MATERIAL_RAILING},
     KIND_PAGES, 0x7890B0, 0xF0F4FF, 0.45f, 50.0f, 160.0f, 140.0f, 750.0f, 0, 2000.0f},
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

// The playroom road that runs along the toy piano stands at the height of its keys.
constexpr float PIANO_ROAD = -(PIANO_Y + KEYBOARD_LIGHT_GAP);

// clang-format off
const LevelDesign Designs[BUILTIN_LEVEL_COUNT] = {
    // Street1: round a block of houses, under an arch, over a speed hump.
    Loop(THEME_STREET, 720.0f, 0.05f,
         {{0, 0, 0}, {0, 3000, 0}, {1200, 6800, 0}, {5000, 8200, 40}, {9000, 7600, 80},
          {11800, 4600, 120}, {11400, 800, 120}, {9200, -2600, 60}, {5600, -4200, 0},
          {2200, -4600, 0}, {0, -3000, 0}},
         {{FEATURE_LAMPS, 1400, 9000, 900}, {FEATURE_TUNNEL, 12500, 1600, 320},
          {FEATURE_JUMP, 21000, 1500, 70}, {FEATURE_NARROW, 27000, 2400, 420},
          {FEATURE_LAMPS, 29500, 8000, 1100}, {FEATURE_SHORTCUT, 31500, 3000, 0}}),
    // Shop2: a short lap of aisles between shelves.
    Loop(THEME_SHOP, 640.0f, 0.0f,
         {{0, 0, 0}, {0, 2400, 0}, {1400, 4600, 0}, {4200, 4800, 0}, {5600, 2600, 0},
          {5400, -1200, 0}, {3800, -3600, 0}, {1400, -3800, 0}, {0, -2400, 0}},
         {{FEATURE_SHINY, 8600, 2200, 0}, {FEATURE_TUNNEL, 14000, 1400, 360},
          {FEATURE_NARROW, 4600, 1600, 400}, {FEATURE_LAMPS, 1400, 18000, 1500}}),
    // Hall2: round the exhibits on polished floors.
    Loop(THEME_HALL, 700.0f, 0.02f,
         {{0, 0, 0}, {0, 3200, 0}, {-1800, 6400, 0}, {-6000, 7600, 0}, {-9800, 6200, 40},
          {-11000, 2400, 80}, {-8800, -1200, 80}, {-5600, -1000, 40}, {-3400, -3800, 0},
          {0, -3200, 0}},
         {{FEATURE_SHINY, 2600, 3200, 0}, {FEATURE_SHINY, 24000, 2600, 0},
          {FEATURE_JUMP, 15000, 1400, 60}, {FEATURE_NARROW, 18500, 2000, 420},
          {FEATURE_LAMPS, 6200, 8000, 1000}}),
    // Glass1: soil paths between the pots.
    Loop(THEME_GLASSHOUSE, 620.0f, 0.04f,
         {{0, 0, 0}, {0, 2600, 0}, {2000, 5000, 0}, {5200, 4400, 30}, {6400, 1400, 60},
          {4800, -1600, 60}, {5600, -4800, 30}, {2600, -6200, 0}, {0, -2600, 0}},
         {{FEATURE_TUNNEL, 6200, 1600, 300}, {FEATURE_NARROW, 12000, 2200, 380},
          {FEATURE_SHORTCUT, 8400, 2600, 0}, {FEATURE_LAMPS, 1400, 20000, 1300}}),
    // Ledge: long runs along the roof ledges, up and down.
    Loop(THEME_LEDGE, 680.0f, 0.06f,
         {{0, 0, 400}, {0, 3400, 400}, {2400, 7600, 480}, {7200, 9800, 600}, {12400, 8400, 700},
          {15200, 4200, 640}, {14000, -400, 520}, {10200, -2600, 440}, {6600, -1000, 400},
          {3600, -5200, 400}, {0, -3400, 400}},
         {{FEATURE_JUMP, 9000, 1600, 90}, {FEATURE_JUMP, 30000, 1500, 80},
          {FEATURE_TUNNEL, 20000, 1800, 340}, {FEATURE_NARROW, 36000, 2400, 400},
          {FEATURE_LAMPS, 1400, 40000, 1600}}),
    // PlayLite: round the rug between block towers, and along the keys of the toy piano, out of
    // the lamps' warm light.
    Loop(THEME_PLAYROOM, 660.0f, 0.03f,
         {{0, 0, PIANO_ROAD}, {0, 2400, PIANO_ROAD}, {2000, 4600, PIANO_ROAD},
          {4800, 3800, PIANO_ROAD}, {5800, 800, PIANO_ROAD}, {5600, -3000, PIANO_ROAD},
          {5200, -5400, PIANO_ROAD}, {4200, -6400, PIANO_ROAD}, {3600, -6400, PIANO_ROAD},
          {800, -6400, PIANO_ROAD}, {200, -6400, PIANO_ROAD}, {-1000, -5400, PIANO_ROAD},
          {0, -2400, PIANO_ROAD}},
         {{FEATURE_JUMP, 6000, 1400, 80}, {FEATURE_SHINY, 11000, 1800, 0},
          {FEATURE_NARROW, 15000, 1600, 400}, {FEATURE_KEYBOARD, 19700, 3450, 0},
          {FEATURE_LAMPS, 1400, 17500, 1400}, {FEATURE_LAMPS, 24000, 5200, 1400}}),
    // Flats1: across the dust past the timber fronts.
    Loop(THEME_FLATS, 760.0f, 0.05f,
         {{0, 0, 0}, {0, 2800, 0}, {-2400, 5800, 40}, {-6400, 6200, 80}, {-8600, 3000, 60},
          {-7400, -1400, 0}, {-4000, -4400, 0}, {-1200, -4800, 0}, {0, -2800, 0}},
         {{FEATURE_JUMP, 5200, 1600, 100}, {FEATURE_TUNNEL, 13000, 1600, 320},
          {FEATURE_SHORTCUT, 18500, 2800, 0}, {FEATURE_LAMPS, 1400, 22000, 1800}}),
    // Play2: a longer lap of the playroom.
    Loop(THEME_PLAYROOM, 640.0f, 0.04f,
         {{0, 0, 0}, {0, 2600, 0}, {-1600, 5600, 0}, {-4800, 7000, 30}, {-8200, 5200, 60},
          {-8600, 1400, 60}, {-11000, -1600, 30}, {-8400, -4600, 0}, {-4000, -5000, 0},
          {0, -2600, 0}},
         {{FEATURE_TUNNEL, 7000, 1500, 320}, {FEATURE_JUMP, 15500, 1500, 80},
          {FEATURE_SHINY, 20500, 2400, 0}, {FEATURE_NARROW, 26000, 1800, 400},
          {FEATURE_LAMPS, 1400, 26000, 1500}}),
    // Street2: the other side of the quiet street.
    Loop(THEME_STREET, 700.0f, 0.06f,
         {{0, 0, 0}, {0, 3000, 0}, {-1800, 6200, 40}, {-5600, 7400, 80}, {-9400, 5600, 120},
          {-10200, 1600, 120}, {-7800, -800, 80}, {-8600, -4400, 40}, {-5000, -6200, 0},
          {-1600, -5600, 0}, {0, -3000, 0}},
         {{FEATURE_JUMP, 8200, 1500, 70}, {FEATURE_SHORTCUT, 15500, 3000, 0},
          {FEATURE_TUNNEL, 24000, 1800, 320}, {FEATURE_NARROW, 30000, 2400, 420},
          {FEATURE_LAMPS, 1400, 34000, 1000}}),
    // Liner1: round the decks of a ship.
    Loop(THEME_LINER, 700.0f, 0.03f,
         {{0, 0, 200}, {0, 3600, 200}, {1600, 8000, 200}, {4200, 10400, 240}, {7000, 8400, 280},
          {8000, 3200, 320}, {7400, -2400, 320}, {5400, -6600, 280}, {2400, -7400, 240},
          {0, -3600, 200}},
         {{FEATURE_SHINY, 6000, 2600, 0}, {FEATURE_TUNNEL, 16000, 2000, 340},
          {FEATURE_JUMP, 23000, 1500, 80}, {FEATURE_NARROW, 29000, 2200, 420},
          {FEATURE_LAMPS, 1400, 36000, 1400}}),
    // Hall1: the long way round the exhibit hall.
    Loop(THEME_HALL, 720.0f, 0.03f,
         {{0, 0, 0}, {0, 3400, 0}, {2600, 6800, 0}, {7000, 8200, 40}, {11600, 7200, 80},
          {14200, 3600, 80}, {13200, -600, 40}, {15000, -4600, 40}, {11400, -7800, 0},
          {6800, -7000, 0}, {3000, -6400, 0}, {0, -3400, 0}},
         {{FEATURE_SHINY, 2400, 3000, 0}, {FEATURE_TUNNEL, 11000, 1800, 340},
          {FEATURE_SHORTCUT, 21000, 3000, 0}, {FEATURE_SHINY, 33000, 3200, 0},
          {FEATURE_NARROW, 40000, 2400, 420}, {FEATURE_LAMPS, 1400, 46000, 1200}}),
    // Shop1: the long aisles of the corner shop.
    Loop(THEME_SHOP, 660.0f, 0.0f,
         {{0, 0, 0}, {0, 2800, 0}, {-2000, 5600, 0}, {-6000, 6000, 0}, {-7600, 2800, 0},
          {-7200, -1400, 0}, {-9400, -4600, 0}, {-6000, -7200, 0}, {-2200, -6400, 0},
          {0, -2800, 0}},
         {{FEATURE_SHINY, 5000, 2400, 0}, {FEATURE_JUMP, 14000, 1400, 60},
          {FEATURE_TUNNEL, 21000, 1600, 360}, {FEATURE_NARROW, 27000, 2000, 400},
          {FEATURE_LAMPS, 1400, 30000, 1400}}),
    // Flats2: out to the far timber fronts and back.
    Loop(THEME_FLATS, 740.0f, 0.06f,
         {{0, 0, 0}, {0, 3000, 0}, {2600, 6400, 40}, {7000, 7800, 80}, {11400, 6200, 80},
          {12600, 2000, 40}, {10200, -1600, 0}, {6800, -2200, 0}, {4600, -6000, 0},
          {1400, -6400, 0}, {0, -3000, 0}},
         {{FEATURE_JUMP, 7000, 1600, 110}, {FEATURE_NARROW, 14000, 2200, 420},
          {FEATURE_TUNNEL, 22000, 1600, 320}, {FEATURE_SHORTCUT, 27500, 2800, 0},
          {FEATURE_LAMPS, 1400, 34000, 1800}}),
    // Liner2: the upper decks.
    Loop(THEME_LINER, 680.0f, 0.04f,
         {{0, 0, 300}, {0, 3200, 300}, {-2000, 7200, 340}, {-5400, 9200, 380},
          {-8800, 7400, 420}, {-9800, 2600, 420}, {-8200, -2000, 380}, {-9600, -6400, 340},
          {-5600, -8600, 300}, {-1800, -7000, 300}, {0, -3200, 300}},
         {{FEATURE_TUNNEL, 8000, 1800, 340}, {FEATURE_SHINY, 16000, 2600, 0},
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
