// The 35 built-in cars in car-type order, and the two that only tests read. Sizes are the shadow
// boxes the car shadows are drawn from, so every shadow fits its body.
#include "cars/car_info.h"
#include "tools/databuild/car_design.h"

#include <cstring>

namespace
{
// Short names keep each car to two lines of the table. The class also feeds the derived
// performance: glow adds 1.5 mph to the top speed and electric adds 0.5 to the acceleration
// rating. So "kanto", glow with rating 4 and tweak 1.0, gets 27 + 20 + 1.5 + 1 = 49.5 mph.
constexpr int32_t E = CAR_CLASS_ELECTRIC, G = CAR_CLASS_GLOW, O = CAR_CLASS_OTHER;
// These pick which wheels get an engine ratio: wheels 0 and 1 for FRONT, 2 and 3 for REAR, all
// four for FOUR. The rows below are filled by position, so a new field in CarDesign needs a value
// at the same place in every row; swapping two neighbours of one type, such as the wheel radii,
// still compiles.
constexpr int FOUR = TRANSMISSION_FOUR_WHEEL, FRONT = TRANSMISSION_FRONT, REAR = TRANSMISSION_REAR;

// folder, name, class, rating, obtain, shape, livery, left, right, front, back, paint, trim,
// number, height, front and rear wheel radii, drive, suspension, aerial, spinner, speed tweak.
const std::vector<CarDesign> Designs = {
    {"buggy", "Sandhopper", E, 0, 0, CAR_SHAPE_BUGGY, CAR_LIVERY_STRIPE, -37, 37, 77, -70,
     0xE8C020, 0x202020, 7, 34, 15, 19, REAR, true, true, false, 0.0f},
    {"flea", "Pipsqueak", E, 0, 0, CAR_SHAPE_HATCH, CAR_LIVERY_SPOTS, -37, 37, 81, -79,
     0x40C040, 0xF0F0F0, 0, 46, 14, 14, FRONT, false, false, false, -0.5f},
    {"bulk", "Big Dozer", E, 0, 0, CAR_SHAPE_TRUCK, CAR_LIVERY_CHECKS, -52, 52, 121, -138,
     0x3060D0, 0xF0D020, 0, 62, 30, 30, FOUR, true, false, false, -1.0f},
    {"fern", "Breezer", E, 0, 0, CAR_SHAPE_ROADSTER, CAR_LIVERY_TWIN, -40, 40, 85, -90,
     0x208060, 0xF0E8C0, 3, 32, 15, 15, REAR, false, false, false, 0.5f},
    {"silt", "Mudlark", E, 0, 0, CAR_SHAPE_PICKUP, CAR_LIVERY_STRIPE, -44, 44, 94, -83,
     0x906030, 0xE0E0D0, 0, 48, 19, 19, FOUR, true, true, false, 0.0f},
    {"dasher", "Zippet", E, 0, 0, CAR_SHAPE_COUPE, CAR_LIVERY_FLAMES, -39, 39, 89, -86,
     0xD02828, 0xF8C020, 9, 36, 15, 16, REAR, false, true, false, 1.0f},
    {"harlow", "Parcel Pete", G, 0, 0, CAR_SHAPE_VAN, CAR_LIVERY_TWIN, -44, 44, 84, -97,
     0xF08020, 0x303030, 0, 58, 16, 16, REAR, false, false, false, -0.5f},
    {"kt6", "Kit Six", E, 0, 0, CAR_SHAPE_TOURING, CAR_LIVERY_STRIPE, -35, 35, 76, -69,
     0xF0F0F0, 0x2040C0, 6, 40, 14, 14, FOUR, false, true, false, 0.5f},
    {"saur", "Stomper", G, 1, 1, CAR_SHAPE_BUGGY, CAR_LIVERY_SPOTS, -45, 45, 76, -92,
     0x70A020, 0x402010, 12, 38, 19, 23, FOUR, true, false, false, 0.0f},
    {"sweet", "Candy Flash", E, 1, 1, CAR_SHAPE_WEDGE, CAR_LIVERY_TWIN, -49, 49, 118, -97,
     0xF070B0, 0xFFFFFF, 0, 34, 17, 18, REAR, false, true, false, 1.0f},
    {"basic", "Plain Jane", E, 1, 1, CAR_SHAPE_VAN, CAR_LIVERY_PLAIN, -51, 51, 107, -100,
     0xB0B8C0, 0x2050A0, 0, 60, 18, 18, FRONT, false, false, false, -1.0f},
    {"kt4", "Kit Four", G, 1, 1, CAR_SHAPE_TOURING, CAR_LIVERY_CHECKS, -41, 41, 84, -81,
     0x202020, 0xF0F0F0, 4, 40, 15, 15, FOUR, false, false, false, 0.0f},
    {"vole", "Burrower", G, 1, 1, CAR_SHAPE_TRUCK, CAR_LIVERY_FLAMES, -64, 64, 132, -119,
     0x602080, 0xF0A020, 0, 64, 32, 32, FOUR, true, false, false, -0.5f},
    {"pennant", "Arrowhead", E, 2, 1, CAR_SHAPE_FORMULA, CAR_LIVERY_STRIPE, -40, 40, 82, -73,
     0xE02020, 0xF0F0F0, 1, 24, 14, 16, REAR, false, true, false, 1.0f},
    {"kt2", "Kit Two", E, 2, 1, CAR_SHAPE_TOURING, CAR_LIVERY_TWIN, -38, 38, 94, -67,
     0x20B0D0, 0xF8E020, 2, 38, 15, 15, FOUR, false, true, false, 0.0f},
    {"v5", "Nipper", G, 2, 2, CAR_SHAPE_HATCH, CAR_LIVERY_STRIPE, -34, 34, 56, -74,
     0xF8E020, 0x202020, 5, 42, 13, 14, FRONT, false, false, false, -0.5f},
    {"kt5", "Kit Five", G, 2, 1, CAR_SHAPE_TOURING, CAR_LIVERY_FLAMES, -38, 38, 74, -72,
     0x30A040, 0xF0F0F0, 5, 40, 14, 15, FOUR, false, false, false, 0.5f},
    {"major", "Grand Marshal", E, 2, 1, CAR_SHAPE_COUPE, CAR_LIVERY_TWIN, -56, 56, 132, -108,
     0x183070, 0xE0E0E0, 0, 40, 18, 20, REAR, false, true, false, 0.0f},
    {"kt3", "Kit Three", G, 3, 1, CAR_SHAPE_TOURING, CAR_LIVERY_SPOTS, -41, 41, 75, -85,
     0xF08020, 0x1030A0, 3, 40, 15, 15, FOUR, false, false, false, 0.0f},
    {"orlen", "Swallow", E, 3, 1, CAR_SHAPE_ROADSTER, CAR_LIVERY_STRIPE, -34, 34, 75, -59,
     0xC0C8D0, 0xC02020, 0, 30, 13, 14, REAR, false, true, false, 1.0f},
    {"openw", "Thunder Nose", G, 3, 1, CAR_SHAPE_FORMULA, CAR_LIVERY_CHECKS, -55, 55, 115, -110,
     0x1050C0, 0xF0D020, 8, 28, 18, 22, REAR, false, false, false, 0.5f},
    {"kt1", "Kit One", E, 3, 1, CAR_SHAPE_TOURING, CAR_LIVERY_FLAMES, -38, 38, 86, -77,
     0xC01818, 0xF8F8F8, 1, 38, 15, 15, FOUR, false, true, false, 0.5f},
    {"whirl", "Flip Flop", E, 2, 3, CAR_SHAPE_REVERSIBLE, CAR_LIVERY_CHECKS, -70, 70, 72, -66,
     0x30D0A0, 0x202020, 0, 22, 30, 30, FOUR, false, false, false, 0.0f},
    {"ocelot", "Night Cat", E, 4, 1, CAR_SHAPE_WEDGE, CAR_LIVERY_SPOTS, -43, 43, 92, -86,
     0x282828, 0xF0C020, 0, 32, 16, 17, FOUR, false, true, false, 0.5f},
    {"kanto", "Red Comet", G, 4, 1, CAR_SHAPE_COUPE, CAR_LIVERY_STRIPE, -37, 37, 82, -68,
     0xE03010, 0xFFFFFF, 11, 34, 14, 15, REAR, false, false, false, 1.0f},
    {"pendra", "Dust Devil", G, 4, 1, CAR_SHAPE_BUGGY, CAR_LIVERY_FLAMES, -38, 38, 70, -89,
     0x2030A0, 0xF04020, 4, 34, 15, 19, FOUR, true, false, false, 0.0f},
    {"bxr", "Barracuda", G, 4, 1, CAR_SHAPE_WEDGE, CAR_LIVERY_CHECKS, -42, 42, 96, -81,
     0x20A0A0, 0x181818, 0, 34, 16, 17, REAR, false, false, false, 0.5f},
    {"marlin", "Swamp Runner", O, 3, 2, CAR_SHAPE_AIRBOAT, CAR_LIVERY_STRIPE, -74, 74, 85, -86,
     0x50A0E0, 0xF0F0F0, 0, 30, 16, 16, REAR, false, false, true, 0.0f},
    {"cart", "Shop Trolley", O, 0, -1, CAR_SHAPE_TROLLEY, CAR_LIVERY_PLAIN, -82, 82, 198, -177,
     0xC8CCD0, 0xD02020, 0, 150, 12, 12, FOUR, false, false, false, 0.0f},
    {"prize", "Tin Beetle", O, 1, 2, CAR_SHAPE_BUBBLE, CAR_LIVERY_SPOTS, -28, 28, 47, -42,
     0xE04040, 0x202020, 0, 34, 10, 10, REAR, false, false, false, 0.0f},
    {"prize2", "Tin Loaf", O, 2, 3, CAR_SHAPE_VAN, CAR_LIVERY_CHECKS, -28, 28, 41, -44,
     0x4060E0, 0xF0F0F0, 0, 40, 10, 10, REAR, false, false, false, 0.0f},
    {"prize3", "Tin Rocket", O, 3, 4, CAR_SHAPE_WEDGE, CAR_LIVERY_FLAMES, -28, 28, 44, -40,
     0xE0E0E0, 0xE02020, 0, 26, 10, 10, REAR, false, true, false, 0.0f},
    {"prize4", "Tin Crown", O, 4, 2, CAR_SHAPE_BUBBLE, CAR_LIVERY_TWIN, -28, 28, 44, -40,
     0xE0B020, 0x8020A0, 0, 36, 10, 10, REAR, false, false, false, 0.0f},
    {"saucer", "Visitor", O, 4, -1, CAR_SHAPE_SAUCER, CAR_LIVERY_SPOTS, -52, 52, 52, -52,
     0x90A0B0, 0x40F040, 0, 30, 10, 10, FOUR, false, false, true, 0.0f},
    {"cube", "Jelly Box", O, 1, 4, CAR_SHAPE_CUBE, CAR_LIVERY_SPOTS, -41, 41, 84, -81,
     0x60E060, 0xF0F0A0, 0, 70, 15, 15, FOUR, false, false, false, 0.0f},
};
} // namespace

// BuildCarFiles walks this list and writes a folder for each entry, so adding a row is enough to
// have a car's files built. The table is filled during start-up, so another file's static
// initialiser must not count on it being ready.
const std::vector<CarDesign>& BuiltInCarDesigns()
{
    // Handed out by reference, without copying the rows. It stays valid until the program's static
    // objects are destroyed, and the const keeps callers from changing a car for everyone else.
    return Designs;
}

// Makes a design that differs from the first built-in car only in folder, name and paint. The
// folder must not be null, since it is compared as a string. The result is not added to the table,
// so BuildCarFiles does not write it; a caller can pass it to WriteCarFolder with a root of its
// own.
CarDesign TestCarDesign(const char* folder)
{
    // A copy, so the changes below leave the table alone. Everything else comes from the first
    // row: the buggy shape, rear drive, suspension, aerial and rating 0, hence 27 mph and an
    // acceleration rating of 2.5. Putting another car first would change the test cars' shape and
    // performance too.
    CarDesign d = Designs[0];
    // Only the pointer is kept, so the caller's string must outlive the design and its copies. A
    // string literal does.
    d.folder = folder;
    // The match is exact, including case. Another folder serves as its own name: "ramp" gives a
    // car called "ramp", and then name shares the caller's string as well.
    d.name = strcmp(folder, "testcar") == 0       ? "Test Car"
             : strcmp(folder, "testdamaged") == 0 ? "Damaged Car"
                                                  : folder;
    // Mid grey, which the parameter file writes as ENVRGB 128 128 128 in place of the buggy's 232
    // 192 32. The trim and the side number 7 stay as they were.
    d.paint = 0x808080;
    return d;
}
