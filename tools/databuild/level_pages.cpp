// The ten level pages of each built-in level, painted as its theme's materials: asphalt with
// lines, floor tiles, carpet, wood grain, sand, deck plate, painted kerbs, walls and facades.
// Every pattern tiles, since surfaces repeat their pages along the road. Levels of one theme share
// its pictures, each in a shade of its own. Pure black is
// transparent: lattices, racks, railings and leaves have holes.
#include "tools/databuild/level_pages.h"

#include "tools/databuild/level_design.h"
#include "tools/databuild/level_keyboard.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace
{
// Steps in a blend, counting both end colours. Paint nests one Mix inside another in places, which
// gives up to 15 * 15 = 225 colours from a single pair of blends, so raising this soon pushes a
// page past the 256 that KeepPalette allows.
constexpr int SHADES = 15;

// Uses floor rather than a cast, so negative input still lands in 0..1: -0.25 gives 0.75. The
// lattice needs this, since its u - v is negative over half the page.
float Fraction(float x)
{
    return x - std::floor(x);
}

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Mixes two colours in SHADES steps, so a page keeps to a small palette.
uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    // Rounds t to one of the steps 0..14. With t = 0.15 that is int(2.1 + 0.5) = 2, so the result
    // lies 2/14 of the way from a to b.
    int step = static_cast<int>(Clamp01(t) * (SHADES - 1) + 0.5f);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // The division truncates towards zero, so each channel stays between ca and cb and cannot
        // spill into its neighbour when shifted back.
        out |= static_cast<uint32_t>(ca + (cb - ca) * step / (SHADES - 1)) << shift;
    }
    // 0 means a hole in the page, so a blend that comes out pure black is lifted to the nearest
    // visible colour. Patterns can therefore mix towards 0x000000 freely.
    return out ? out : 0x010101;
}

// The same cell and seed give the same value on each run, so pages are reproducible. The
// arithmetic is unsigned because it is meant to wrap.
uint32_t HashCell(int x, int y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Folds the high bits, which the multiplications mix best, into the low ones that CellNoise
    // and the packet and block colours are taken from.
    return h ^ (h >> 16);
}

// 0..1 for a cell of a grid.
float CellNoise(int x, int y, uint32_t seed)
{
    return (HashCell(x, y, seed) & 0xFFFF) / 65535.0f;
}

// Smooth noise on a grid of period cells that wraps, so it tiles.
float SmoothNoise(float u, float v, int period, uint32_t seed)
{
    float x = Fraction(u) * period, y = Fraction(v) * period;
    int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    float fx = x - x0, fy = y - y0;
    // Eases the blend so its slope is zero at each grid point; a straight blend would show the
    // grid as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    // The modulo makes the last cell blend into the first. With period 8 and u = 0.95, x is 7.6,
    // so cells 7 and 0 are mixed and the right edge meets the left edge of the next repeat.
    auto at = [&](int i, int j) { return CellNoise((x0 + i) % period, (y0 + j) % period, seed); };
    float top = at(0, 0) + (at(1, 0) - at(0, 0)) * fx;
    float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

// Two layers of noise, coarse and fine, weighted to stay within 0..1. The second seed differs so
// that the layers do not follow each other.
float Grain(float u, float v, uint32_t seed)
{
    return 0.6f * SmoothNoise(u, v, 32, seed) + 0.4f * SmoothNoise(u, v, 128, seed + 7);
}

// True on both sides of a cell's border, so a joint is twice width across. At the page's edge half
// of it lies on either side, and the two halves meet when the page repeats.
bool Near(float f, float width)
{
    return f < width || f > 1.0f - width;
}

// Each value picks a branch of Paint. A pattern that returns 0 for holes also has to be named in
// LevelPageHasHoles.
enum Pattern
{
    PATTERN_ASPHALT,
    PATTERN_STRIPES,
    PATTERN_SLABS,
    PATTERN_BRICKS,
    PATTERN_WINDOWS,
    PATTERN_ROOF_TILES,
    PATTERN_SMOOTH,  // polished and wet floors: a sheen
    PATTERN_SPECKLE, // concrete, lino, sand, soil, dust, carpet, gravel
    PATTERN_PLANKS,
    PATTERN_LATTICE,
    PATTERN_CHECKS,
    PATTERN_HAZARD,
    PATTERN_SHELVES,
    PATTERN_CARDBOARD,
    PATTERN_PARQUET,
    PATTERN_METAL_BANDS,
    PATTERN_MARBLE,
    PATTERN_PANELS,
    PATTERN_POTS,
    PATTERN_GLASS,
    PATTERN_LEAVES,
    PATTERN_SKYLINE,
    PATTERN_BLOCKS,
    PATTERN_WALLPAPER,
    PATTERN_BOARDS, // timber fences and fronts
    PATTERN_CORRUGATED,
    PATTERN_DIAMOND_PLATE,
    PATTERN_PORTHOLES,
    PATTERN_RIVETS,
    PATTERN_RUG,
    PATTERN_GRAVEL,
};

// One row of Styles, which is indexed by material number, so the rows must stay in the order of
// those numbers.
struct MaterialStyle
{
    int pattern;
    // What each colour does depends on the pattern; c is 0 in the rows whose pattern never reads
    // it. Colour a also decides LevelMaterialIsDark.
    uint32_t a, b, c;
    // Has to be whole for the pattern to meet itself at the page's edges, and even where cells or
    // rows alternate, as in stripes, checks, bricks and parquet.
    int n; // pattern repeats across the page
};

// clang-format off
const MaterialStyle Styles[MATERIAL_COUNT] = {
    {PATTERN_ASPHALT, 0x505458, 0x3C4044, 0xF0F0E8, 2},      // asphalt
    {PATTERN_STRIPES, 0xD02020, 0xF0F0F0, 0x901010, 4},      // red and white kerb
    {PATTERN_SLABS, 0xB8B4AC, 0xA09C94, 0x707070, 2},        // pavement slabs
    {PATTERN_BRICKS, 0xA04830, 0x80382A, 0xC8C0B0, 8},       // brick
    {PATTERN_WINDOWS, 0xE0D0B0, 0x5080B0, 0xF8F8F8, 2},      // house front
    {PATTERN_ROOF_TILES, 0x9C4A30, 0x6A2E20, 0x402018, 8},   // roof tiles
    {PATTERN_SMOOTH, 0x404850, 0x707C88, 0x2C3036, 3},       // wet stone
    {PATTERN_SPECKLE, 0xA8A8A4, 0x8C8C88, 0x606060, 4},      // concrete
    {PATTERN_PLANKS, 0xB07840, 0x8A5A2C, 0x4A3018, 4},       // planks
    {PATTERN_LATTICE, 0x707880, 0xA0A8B0, 0, 6},             // lattice
    {PATTERN_CHECKS, 0xE8E4DC, 0x98A4B0, 0x707070, 4},       // floor tiles
    {PATTERN_HAZARD, 0xF0C818, 0x202020, 0, 4},              // floor tape
    {PATTERN_SPECKLE, 0xC8B890, 0xB0A078, 0x8A7A58, 8},      // lino
    {PATTERN_PLANKS, 0x8C6A48, 0x6E5238, 0x3A2A1C, 2},       // shelf base
    {PATTERN_SHELVES, 0x907050, 0xE04030, 0x3070C0, 4},      // shelf goods
    {PATTERN_CARDBOARD, 0xB88C58, 0x9C7448, 0xD8C8A0, 8},    // cardboard
    {PATTERN_CHECKS, 0xF0F0F0, 0xD0D8E0, 0xB0B8C0, 2},       // polished tiles
    {PATTERN_LATTICE, 0xB0B8C0, 0xE0E8F0, 0, 8},             // wire rack
    {PATTERN_PARQUET, 0xC08850, 0x9A6634, 0x5A3A1C, 4},      // parquet
    {PATTERN_METAL_BANDS, 0xD0A840, 0xF8E088, 0x806020, 6},  // brass
    {PATTERN_MARBLE, 0xE8E4E0, 0xB8B0B0, 0x787070, 2},       // marble
    {PATTERN_SLABS, 0xD0CCC4, 0xB8B4AC, 0x909090, 1},        // plinth
    {PATTERN_PANELS, 0x7A2A30, 0xD8C890, 0x403830, 2},       // exhibit wall
    {PATTERN_SPECKLE, 0xF0ECE0, 0xE0DCD0, 0xC8C4B8, 2},      // plaster
    {PATTERN_MARBLE, 0xF8F4F0, 0xD8D0D0, 0x9890A0, 1},       // polished marble
    {PATTERN_SPECKLE, 0x5A3C24, 0x46301C, 0x2C1E12, 16},     // soil
    {PATTERN_SLABS, 0x988C80, 0x807468, 0x4A443C, 4},        // edging stones
    {PATTERN_GRAVEL, 0xA8A098, 0x888078, 0x605850, 12},      // gravel
    {PATTERN_POTS, 0xC06840, 0x6A4028, 0x8A4A2A, 4},         // flower pots
    {PATTERN_GLASS, 0xA8D8D0, 0x70A8A8, 0xF0F0F0, 2},        // glass panes
    {PATTERN_GLASS, 0xC0E0E8, 0x90B8C8, 0xD8D8D8, 4},        // glass roof
    {PATTERN_LEAVES, 0x40A040, 0x207020, 0, 6},              // leaves
    {PATTERN_SLABS, 0x9C9C98, 0x848480, 0x5C5C58, 2},        // roof concrete
    {PATTERN_HAZARD, 0xF0C010, 0x181818, 0, 4},              // hazard stripes
    {PATTERN_BRICKS, 0x8A5040, 0x6E4034, 0xA8A098, 6},       // parapet
    {PATTERN_SKYLINE, 0x90B0E0, 0x404858, 0xF0E080, 4},      // skyline
    {PATTERN_GLASS, 0x88B8E0, 0x5888B8, 0xC0C0C0, 3},        // skylight
    {PATTERN_CORRUGATED, 0xA8B0B8, 0x788088, 0, 16},         // metal sheet
    {PATTERN_SPECKLE, 0x3858A8, 0x2C4890, 0x203468, 24},     // carpet
    {PATTERN_STRIPES, 0xE02828, 0x2860E0, 0xF0D020, 6},      // block stripes
    {PATTERN_RUG, 0xB03030, 0xE8C060, 0x304080, 4},          // rug
    {PATTERN_BLOCKS, 0xE03030, 0x3070E0, 0xF0D020, 4},       // building blocks
    {PATTERN_WALLPAPER, 0xF0E0C8, 0x80B0D0, 0xE08080, 8},    // wallpaper
    {PATTERN_SMOOTH, 0xC08850, 0xE8B880, 0x8A5A30, 2},       // polished wood
    {PATTERN_SPECKLE, 0xE0C890, 0xD0B47C, 0xB09060, 16},     // sand
    {PATTERN_PLANKS, 0x9A7048, 0x7A5434, 0x3E2A18, 2},       // timber edge
    {PATTERN_SPECKLE, 0xC8A878, 0xB89868, 0x987850, 8},      // dust
    {PATTERN_BOARDS, 0x8A6440, 0x6A4A2E, 0x3A2816, 8},       // timber fence
    {PATTERN_BOARDS, 0xA07850, 0x7A5A38, 0x302418, 6},       // timber front
    {PATTERN_CORRUGATED, 0xA09890, 0x706860, 0, 12},         // tin roof
    {PATTERN_SMOOTH, 0xF0ECE4, 0xFFFFFF, 0xD0C8C0, 2},       // salt flat
    {PATTERN_SPECKLE, 0xC89870, 0xB48460, 0x946444, 4},      // adobe
    {PATTERN_DIAMOND_PLATE, 0x8C949C, 0xB8C0C8, 0x5C646C, 8}, // metal deck
    {PATTERN_PLANKS, 0xB88A58, 0x9C7040, 0x2A2018, 6},       // deck planks
    {PATTERN_RIVETS, 0x2848A0, 0x3858B8, 0x182858, 4},       // bulwark
    {PATTERN_PORTHOLES, 0xF0F0EC, 0x284870, 0x909090, 3},    // superstructure
    {PATTERN_METAL_BANDS, 0xC82820, 0xE84838, 0x181818, 2},  // funnel
    {PATTERN_SMOOTH, 0xD8C8A8, 0xF4E8D0, 0xA89878, 3},       // polished deck
    {PATTERN_RIVETS, 0x8890A0, 0x98A0B0, 0x505868, 4},       // steel
    {PATTERN_LATTICE, 0xE8E8E8, 0xB0B0B0, 0, 4},             // railing
    {PATTERN_SMOOTH, 0x1E4A6E, 0x4A7EA8, 0x123250, 6},       // sea
    {PATTERN_SLABS, 0xECECE4, 0xE0E0D8, 0xA8A8A4, 8},        // ceiling tiles
};
// clang-format on

uint32_t Paint(const MaterialStyle& s, float u, float v, uint32_t seed)
{
    const float n = static_cast<float>(s.n);
    // Expects u and v strictly between 0 and 1, so that casts such as int(u * n) stay within
    // 0..n-1. In the wall patterns v grows towards the foot of the wall. A result of 0 is a hole,
    // and only the lattice and the leaves return it.
    switch (s.pattern)
    {
    case PATTERN_ASPHALT:
    {
        // u runs from the centre line (0) to the edge line; dashes along v.
        if (u < 0.035f && Fraction(v * s.n) < 0.5f)
        {
            return s.c;
        }
        if (u > 0.9f && u < 0.95f)
        {
            return s.c;
        }
        return Mix(s.a, s.b, Grain(u, v, seed));
    }
    case PATTERN_STRIPES:
    {
        // With an even n the last stripe is b and the next repeat starts on a, so the colours keep
        // alternating across the seam.
        int block = static_cast<int>(v * n);
        uint32_t base = block % 2 ? s.b : s.a;
        return Mix(base, s.c, u * 0.5f);
    }
    case PATTERN_SLABS:
    {
        float x = u * n, y = v * n;
        if (Near(Fraction(x), 0.03f) || Near(Fraction(y), 0.03f))
        {
            return s.c;
        }
        // One tone for the whole slab, so neighbours differ, with grain laid over it.
        float tone = CellNoise(static_cast<int>(x), static_cast<int>(y), seed);
        return Mix(s.a, s.b, 0.6f * tone + 0.4f * Grain(u, v, seed + 3));
    }
    case PATTERN_BRICKS:
    case PATTERN_ROOF_TILES:
    {
        float row = v * n;
        // Every other row moves by half a brick. The 0.5 in the next line makes a brick twice as
        // wide as its row is high: 8 rows hold 4 bricks each.
        float shift = static_cast<int>(row) % 2 ? 0.5f : 0.0f;
        float across = u * n * 0.5f + shift;
        if (s.pattern == PATTERN_ROOF_TILES)
        {
            // Rounded tile ends: darker where the next row overlaps.
            float dx = Fraction(across) - 0.5f, dy = Fraction(row);
            // The dark part starts lower in the middle of a tile than at its sides: at dy of about
            // 0.87 where dx is 0, but about 0.61 where dx is 0.5. That curve is the rounded end.
            return dx * dx * 1.5f + dy * dy > 0.75f ? s.c : Mix(s.a, s.b, dy);
        }
        // The two limits differ because a brick is twice as wide as high: 0.12 of the height and
        // 0.05 of the width give joints of nearly equal thickness.
        if (Fraction(row) < 0.12f || Fraction(across) < 0.05f)
        {
            return s.c;
        }
        float tone = CellNoise(static_cast<int>(std::floor(across)), static_cast<int>(row), seed);
        return Mix(s.a, s.b, tone);
    }
    case PATTERN_WINDOWS:
    {
        // Two storeys of windows with frames, over a plinth band.
        float x = Fraction(u * n), y = Fraction(v * 2.0f);
        // At v = 0.9 the lower storey has reached y = 0.8, already below its frame's end at 0.75,
        // so the plinth cuts no window.
        if (v > 0.9f)
        {
            return 0x605850;
        }
        bool frame = x > 0.2f && x < 0.8f && y > 0.2f && y < 0.75f;
        // The last condition leaves out a thin strip in the middle, which falls through to the
        // frame colour and becomes the window's centre bar.
        bool glass = x > 0.25f && x < 0.75f && y > 0.25f && y < 0.7f && !(x > 0.48f && x < 0.52f);
        if (glass)
        {
            return Mix(s.b, 0xD0E8F8, (y - 0.25f) * 1.5f);
        }
        return frame ? s.c : Mix(s.a, 0xB8A890, Grain(u, v, seed) * 0.6f);
    }
    case PATTERN_SMOOTH:
    {
        // Whole waves along the diagonal, so the sheen tiles both ways. It is squared in the blend
        // below to narrow the bright bands.
        float sheen = 0.5f + 0.5f * std::sin((u + v) * 6.2831853f * s.n);
        return Mix(Mix(s.a, s.c, SmoothNoise(u, v, 8, seed) * 0.4f), s.b, sheen * sheen * 0.6f);
    }
    case PATTERN_SPECKLE:
    {
        // A fixed grid of 256 cells, one texel each on a 256-texel page, whatever n is. About 6
        // cells in 100 pass the limit below and become flecks of c.
        float fine = CellNoise(static_cast<int>(u * 256), static_cast<int>(v * 256), seed);
        if (fine > 0.94f)
        {
            return s.c;
        }
        return Mix(s.a, s.b, SmoothNoise(u, v, s.n, seed) * 0.7f + fine * 0.3f);
    }
    case PATTERN_PLANKS:
    {
        // Planks along v, gaps between them, grain lines along each.
        float x = u * n;
        int plank = static_cast<int>(x);
        if (Fraction(x) < 0.05f)
        {
            return s.c;
        }
        // One random value per plank. It shifts the grain, the end joints and the tone together,
        // so that neighbouring planks do not line up.
        float offset = CellNoise(plank, 0, seed);
        float grain = 0.5f + 0.5f * std::sin((Fraction(x) * 9.0f + offset * 20.0f +
                                              3.0f * SmoothNoise(u, v + offset, 8, seed)) *
                                             6.2831853f);
        // Two end joints per plank and page, each 0.005 of the page long, which is a little over
        // one texel at 256.
        if (Fraction(v * 2.0f + offset) < 0.01f)
        {
            return s.c;
        }
        return Mix(s.a, s.b, grain * 0.8f + offset * 0.2f);
    }
    case PATTERN_LATTICE:
    {
        // Diagonal bars with see-through holes between them.
        float d1 = Fraction((u + v) * n), d2 = Fraction((u - v) * n);
        bool bar = d1 < 0.18f || d2 < 0.18f;
        // A solid border round the page, tested along with the bars so that no hole reaches the
        // edge.
        bool frame = Near(u, 0.06f) || Near(v, 0.04f);
        if (!bar && !frame)
        {
            return 0;
        }
        // Shades a bar from one side to the other, from 0 up to 0.72, which makes it look round.
        // Where two bars cross, the d1 bar is on top.
        return Mix(s.a, s.b, frame ? 0.8f : (d1 < 0.18f ? d1 : d2) * 4.0f);
    }
    case PATTERN_CHECKS:
    {
        float x = u * n, y = v * n;
        if (Near(Fraction(x), 0.02f) || Near(Fraction(y), 0.02f))
        {
            return s.c;
        }
        uint32_t base = (static_cast<int>(x) + static_cast<int>(y)) % 2 ? s.b : s.a;
        return Mix(base, s.c, Grain(u, v, seed) * 0.25f);
    }
    case PATTERN_HAZARD:
        // Follows u + v, so the stripes run diagonally, and a whole n brings them back in step at
        // both seams.
        return Fraction((u + v) * n) < 0.5f ? s.a : s.b;
    case PATTERN_SHELVES:
    {
        // Shelf boards with rows of packets of different colours and heights.
        float row = v * n;
        int r = static_cast<int>(row);
        float y = Fraction(row);
        if (y > 0.88f)
        {
            return s.a;
        }
        // Eight packets to a shelf whatever n is; n sets only the number of shelves.
        float x = u * 8.0f;
        int item = static_cast<int>(x);
        uint32_t h = HashCell(item, r, seed);
        // Height comes from the hash's low byte and colour from the bits above it, so the two vary
        // independently. The top lies between 0.1 and 0.5 of the shelf's space, with the dark back
        // showing above it.
        float top = 0.1f + 0.4f * ((h & 0xFF) / 255.0f);
        if (y < top || Fraction(x) < 0.06f)
        {
            return 0x302820;
        }
        const uint32_t packets[6] = {s.b, s.c, 0xF0D030, 0x40A050, 0xE8E8E0, 0xD07020};
        uint32_t colour = packets[(h >> 8) % 6];
        bool label = y > top + 0.25f && y < top + 0.4f && Fraction(x) > 0.2f && Fraction(x) < 0.8f;
        return label ? 0xF8F8F0 : Mix(colour, 0x202020, (y - top) * 0.5f);
    }
    case PATTERN_CARDBOARD:
    {
        if (v > 0.45f && v < 0.55f)
        {
            return s.c; // tape
        }
        float flute = 0.5f + 0.5f * std::sin(u * n * 6.2831853f * 4.0f);
        return Mix(s.a, s.b, flute * 0.5f + Grain(u, v, seed) * 0.5f);
    }
    case PATTERN_PARQUET:
    {
        float x = u * n, y = v * n;
        int cx = static_cast<int>(x), cy = static_cast<int>(y);
        bool across = (cx + cy) % 2 == 0;
        // Each cell is three strips, lying along u or along v by turns, which gives the basket
        // weave.
        float f = across ? Fraction(y * 3.0f) : Fraction(x * 3.0f);
        if (f < 0.06f || Near(Fraction(x), 0.015f) || Near(Fraction(y), 0.015f))
        {
            return s.c;
        }
        // SmoothNoise wraps its input, so stretching a coordinate by a whole number still tiles.
        float grain = SmoothNoise(across ? u * 4.0f : v * 4.0f, across ? v : u, 16, seed);
        return Mix(s.a, s.b, grain);
    }
    case PATTERN_METAL_BANDS:
    {
        float band = Fraction(v * n);
        if (band < 0.08f)
        {
            return s.c;
        }
        // Two highlights across u. The phase drifts within a band and jumps back where the next
        // begins, at the line of c.
        return Mix(s.a, s.b, 0.5f + 0.5f * std::sin(u * 6.2831853f * 2.0f + band * 3.0f));
    }
    case PATTERN_MARBLE:
    {
        // Veins are where the sine crosses zero, bent out of line by two layers of noise. Below
        // 0.05 is the vein itself, and below 0.3 a tinted halo beside it.
        float vein = std::fabs(
            std::sin((u * n + 2.0f * SmoothNoise(u, v, 4, seed) + SmoothNoise(u, v, 16, seed + 1)) *
                     6.2831853f));
        if (vein < 0.05f)
        {
            return s.c;
        }
        float x = u * n * 2.0f, y = v * n * 2.0f;
        if (Near(Fraction(x), 0.01f) || Near(Fraction(y), 0.01f))
        {
            return s.b;
        }
        return Mix(s.a, s.b, vein < 0.3f ? 0.6f : 0.1f);
    }
    case PATTERN_PANELS:
    {
        // Wall panels, each with a framed picture.
        float x = Fraction(u * n), y = v;
        if (y > 0.88f)
        {
            return s.c;
        }
        bool frame = x > 0.15f && x < 0.85f && y > 0.15f && y < 0.7f;
        bool picture = x > 0.2f && x < 0.8f && y > 0.2f && y < 0.65f;
        if (picture)
        {
            int panel = static_cast<int>(u * n);
            float hue = CellNoise(panel, 3, seed);
            return Mix(Mix(0x305080, 0x80A040, hue), 0xE8D8A0, (y - 0.2f) * 2.0f);
        }
        return frame ? s.b : s.a;
    }
    case PATTERN_POTS:
    {
        // A row of pots on a bench, narrowing towards their bases.
        float x = Fraction(u * n) - 0.5f, y = v;
        if (y > 0.9f)
        {
            return s.b;
        }
        // Half the pot's width in its cell: about 0.40 at the rim, where y is 0.15, down to about
        // 0.31 at the bench, where y is 0.9.
        float half = 0.42f - 0.12f * y;
        if (std::fabs(x) < half && y > 0.15f)
        {
            bool rim = y < 0.28f;
            return rim ? s.c : Mix(s.a, s.c, std::fabs(x) / half);
        }
        if (std::fabs(x) < 0.3f && y < 0.15f)
        {
            return Mix(0x3C9040, 0x206028,
                       CellNoise(static_cast<int>(u * 64), static_cast<int>(y * 64), seed));
        }
        return Mix(0xD8E8D0, 0xB0C8B0, y);
    }
    case PATTERN_GLASS:
    {
        float x = Fraction(u * n), y = Fraction(v * n);
        if (Near(x, 0.04f) || Near(y, 0.04f))
        {
            return s.c;
        }
        return Mix(s.a, s.b, 0.5f + 0.5f * std::sin((x + y) * 6.2831853f));
    }
    case PATTERN_LEAVES:
    {
        // Leaves on a grid, each an ellipse with a vein, holes between them.
        float x = u * n, y = v * n;
        int cx = static_cast<int>(x), cy = static_cast<int>(y);
        float dx = Fraction(x) - 0.5f, dy = Fraction(y) - 0.5f;
        // Half a turn covers every direction, as an ellipse looks the same after 180 degrees.
        float angle = CellNoise(cx, cy, seed) * 3.14159f;
        float ca = std::cos(angle), sa = std::sin(angle);
        float a = dx * ca + dy * sa, b = -dx * sa + dy * ca;
        // The ellipse's half axes are about 0.45 and 0.22 of a cell. Both are under 0.5, so a leaf
        // at any angle stays inside its own cell and is never cut off at a border.
        float d = a * a / 0.2f + b * b / 0.05f;
        if (d > 1.0f)
        {
            return 0;
        }
        return std::fabs(b) < 0.02f ? 0x90D070 : Mix(s.a, s.b, d);
    }
    case PATTERN_SKYLINE:
    {
        // Far buildings against the sky, with lit windows.
        float x = u * n * 3.0f;
        int building = static_cast<int>(x);
        // The roof lies between 0.25 and 0.7 of the page. Since it is never 0, dividing by it for
        // the sky's gradient is sound.
        float top = 0.25f + 0.45f * CellNoise(building, 0, seed);
        if (v < top)
        {
            return Mix(s.a, 0xE0ECFF, v / top);
        }
        float wx = Fraction(x * 4.0f), wy = Fraction(v * 12.0f);
        bool window = wx > 0.3f && wx < 0.7f && wy > 0.3f && wy < 0.7f;
        // One value for each window cell, four across a building and twelve down the page, so a
        // window is wholly lit or wholly dark. About 4 in 10 are lit.
        bool lit = CellNoise(static_cast<int>(x * 4.0f), static_cast<int>(v * 12.0f), seed) > 0.6f;
        return window ? (lit ? s.c : 0x283040) : s.b;
    }
    case PATTERN_BLOCKS:
    {
        // Toy blocks: coloured squares with round studs.
        float x = u * n, y = v * n;
        int cx = static_cast<int>(x), cy = static_cast<int>(y);
        const uint32_t colours[4] = {s.a, s.b, s.c, 0x30B040};
        uint32_t colour = colours[HashCell(cx, cy, seed) % 4];
        if (Near(Fraction(x), 0.03f) || Near(Fraction(y), 0.03f))
        {
            return Mix(colour, 0x000000, 0.5f);
        }
        // Doubling both coordinates puts four studs on each block.
        float dx = Fraction(x * 2.0f) - 0.5f, dy = Fraction(y * 2.0f) - 0.5f;
        float d = dx * dx + dy * dy;
        if (d < 0.09f)
        {
            // Bright on top of the stud, plain block colour in the ring from 0.05 to 0.09. The
            // face below is darkened, which makes the studs stand out.
            return Mix(colour, 0xFFFFFF, d < 0.05f ? 0.35f : 0.0f);
        }
        return Mix(colour, 0x000000, 0.15f);
    }
    case PATTERN_WALLPAPER:
    {
        float x = Fraction(u * n);
        if (x < 0.1f)
        {
            return s.b;
        }
        // 0.55 is the middle of what the stripe leaves free, 0.1 to 1.0, so the dots sit centred
        // between stripes.
        float dx = Fraction(u * n) - 0.55f, dy = Fraction(v * n) - 0.5f;
        if (dx * dx + dy * dy < 0.03f)
        {
            return s.c;
        }
        return Mix(s.a, s.b, v * 0.2f);
    }
    case PATTERN_BOARDS:
    {
        // Vertical boards; fronts have a dark window in the upper half.
        float x = u * n;
        if (Fraction(x) < 0.06f)
        {
            return s.c;
        }
        // n tells the two users of this pattern apart: the fence has 8 boards and no window, the
        // front has 6 and gets one. The gaps are drawn first, so they run on across the window.
        if (s.n < 8 && u > 0.3f && u < 0.7f && v > 0.2f && v < 0.5f)
        {
            // Within the window the only quarter of the page met is u = 0.5, so this draws a
            // single upright bar.
            return Near(Fraction(u * 4.0f), 0.05f) ? 0x6A4A2E : 0x202830;
        }
        float grain = SmoothNoise(u * 3.0f, v, 32, seed + static_cast<int>(x));
        return Mix(s.a, s.b, grain);
    }
    case PATTERN_CORRUGATED:
    {
        float wave = 0.5f + 0.5f * std::sin(u * n * 6.2831853f);
        float rust = SmoothNoise(u, v, 8, seed);
        // Rust shows only where the noise passes 0.75 and deepens from nothing there, so the
        // patches have soft edges.
        return Mix(Mix(s.a, s.b, wave), 0x8A5030, rust > 0.75f ? (rust - 0.75f) * 3.0f : 0.0f);
    }
    case PATTERN_DIAMOND_PLATE:
    {
        float x = Fraction(u * n), y = Fraction(v * n);
        bool odd = static_cast<int>(u * n + v * n) % 2;
        float a = odd ? x : 1.0f - x;
        // The factor of 3 flattens the raised mark: it reaches 0.35 of a cell either way in u but
        // only about 0.12 in v.
        float d = std::fabs(a - 0.5f) + std::fabs(y - 0.5f) * 3.0f;
        if (d < 0.35f)
        {
            return Mix(s.b, s.a, d * 2.0f);
        }
        return Mix(s.a, s.c, Grain(u, v, seed) * 0.5f);
    }
    case PATTERN_PORTHOLES:
    {
        // v is not wrapped, so there is a single row of portholes, centred at 0.4 of the height.
        // Scaling it by n, like u, keeps them round.
        float x = Fraction(u * n) - 0.5f, y = (v - 0.4f) * n;
        float d = std::sqrt(x * x + y * y);
        if (d < 0.16f)
        {
            return Mix(s.b, 0x90C0E0, (0.16f - d) * 4.0f);
        }
        if (d < 0.2f)
        {
            return s.c;
        }
        if (Fraction(v * 4.0f) < 0.03f)
        {
            return Mix(s.a, s.c, 0.5f);
        }
        return Mix(s.a, 0xD8D8D0, Grain(u, v, seed) * 0.4f);
    }
    case PATTERN_RIVETS:
    {
        float x = Fraction(u * n), y = Fraction(v * n);
        if (Near(x, 0.02f) || Near(y, 0.02f))
        {
            return s.c;
        }
        float rx = Fraction(u * n * 4.0f) - 0.5f;
        // rx is measured in quarters of a plate and y in whole plates, so y's square needs 4 * 4 =
        // 16 to make a round rivet. It spans y from about 0.025 to 0.095, just clear of the seam.
        if (y < 0.12f && rx * rx + (y - 0.06f) * (y - 0.06f) * 16.0f < 0.02f)
        {
            return s.b;
        }
        return Mix(s.a, s.b, SmoothNoise(u, v, 8, seed) * 0.5f);
    }
    case PATTERN_RUG:
    {
        // Distance to the nearest side of the page, so the border's stripes run round all four
        // sides and turn at the corners.
        float edge = std::fmin(std::fmin(u, 1.0f - u), std::fmin(v, 1.0f - v));
        if (edge < 0.08f)
        {
            return Fraction(edge * 40.0f) < 0.5f ? s.b : s.c;
        }
        float dx = Fraction(u * n) - 0.5f, dy = Fraction(v * n) - 0.5f;
        float diamond = std::fabs(dx) + std::fabs(dy);
        return diamond < 0.25f ? s.b
                               : (diamond < 0.32f ? s.c : Mix(s.a, 0x801818, Grain(u, v, seed)));
    }
    // Also catches any pattern number without a branch of its own.
    case PATTERN_GRAVEL:
    default:
    {
        // Pebbles: each cell of a grid holds a round stone of its own tone.
        float x = u * n, y = v * n;
        int cx = static_cast<int>(x), cy = static_cast<int>(y);
        float dx = Fraction(x) - 0.5f, dy = Fraction(y) - 0.5f;
        float d = dx * dx + dy * dy;
        if (d > 0.2f)
        {
            return s.c;
        }
        return Mix(s.a, s.b, CellNoise(cx, cy, seed) * 0.7f + d * 1.5f);
    }
    }
}

// An 8-bit page holds at most 256 colours: past that, the picture is put on a coarse palette.
void KeepPalette(BitmapImage* image)
{
    // Counted in a small open-addressed table, giving up once past 256.
    uint32_t table[1024];
    // Marks which slots hold a colour. The table itself starts unset, and no pixel value could
    // stand for an empty slot, since 0 is a colour here too.
    bool used[1024] = {};
    int distinct = 0;
    for (uint32_t p : image->pixels)
    {
        // The top 10 bits of the product, so a slot from 0 to 1023.
        uint32_t slot = (p * 2654435761u) >> 22;
        // Always ends: counting stops at the 257th colour, so most of the 1024 slots stay free.
        while (used[slot] && table[slot] != p)
        {
            slot = (slot + 1) & 1023;
        }
        if (!used[slot])
        {
            used[slot] = true;
            table[slot] = p;
            if (++distinct > 256)
            {
                break;
            }
        }
    }
    if (distinct <= 256)
    {
        return;
    }
    for (uint32_t& p : image->pixels)
    {
        // Holes must stay exactly 0, and the rounding below must not make new ones, hence the
        // 0x010101 at the end.
        if (p == 0)
        {
            continue;
        }
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8)
        {
            uint32_t c = (p >> shift) & 0xFF;
            // Rounds each channel to the nearest multiple of 51: 100 becomes 125 / 51 * 51 = 102,
            // and 255 stays 255. Six levels a channel make at most 216 colours, plus the holes.
            // Values already rounded do not move, so a second pass changes nothing more.
            out |= ((c + 25) / 51 * 51) << shift;
        }
        p = out ? out : 0x010101;
    }
}
} // namespace

namespace
{
// A theme's page, painted once and kept: every level of the theme starts from it.
const BitmapImage& ThemePage(int theme, int material, int page, int size, int paletted)
{
    static std::map<std::tuple<int, int, int, int>, BitmapImage> painted;
    // The material is not part of the key, because the theme and page already settle it; a call
    // with another material for the same page would get the picture painted first.
    auto key = std::make_tuple(theme, page, size, paletted);
    auto found = painted.find(key);
    if (found != painted.end())
    {
        return found->second;
    }
    const MaterialStyle& style = Styles[material];
    // Leaves out the size, so a page painted at half size has the same cells, tones and veins as
    // the full one. Theme 2, page 3 gives 194 + 39 + 1 = 234.
    uint32_t seed = static_cast<uint32_t>(theme * 97 + page * 13 + 1);
    BitmapImage image;
    image.width = size;
    image.height = size;
    image.pixels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // Samples texel centres, so u and v never reach 0 or 1. At size 256 and n = 4, the
            // last texel gives 3.99 and falls in cell 3.
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            image.pixels[static_cast<size_t>(y) * size + x] = Paint(style, u, v, seed) & 0xFFFFFF;
        }
    }
    if (paletted)
    {
        KeepPalette(&image);
    }
    // A std::map never moves its entries, so the reference returned stays good while later pages
    // are added.
    return painted.emplace(key, std::move(image)).first->second;
}
} // namespace

// Takes the theme's kept picture, adds the key faces where the level has them, then applies the
// level's shade. An unknown level uses theme 0 and a page out of range becomes page 0.
BitmapImage PaintLevelPage(int level, int page, int size, int paletted)
{
    const LevelDesign* design = GetLevelDesign(level);
    int theme = design ? design->theme : 0;
    page = page >= 0 && page < LEVEL_PAGE_COUNT ? page : 0;
    // This is a copy, and has to be: the keys and the shade below belong to one level, while the
    // kept picture serves every level of the theme.
    BitmapImage image =
        ThemePage(theme, GetLevelTheme(theme).pageMaterial[page], page, size, paletted);
    if (LevelHasKeyboard(design) && page == GetLevelTheme(theme).kindPage[SURFACE_KIND_KEYS])
    {
        PaintKeyFaces(&image);
        if (paletted)
        {
            // The faces bring colours of their own, which may take a page that was within 256 past
            // it.
            KeepPalette(&image);
        }
    }
    // Each level its own shade of its theme's pages, so no two levels' pages are the same; a
    // shade never adds colours to a paletted page.
    uint32_t shade = 236 + static_cast<uint32_t>(level % 20);
    // The shade runs from 236 to 255 over levels 0 to 19 and then starts again; 255 leaves the
    // colours as they are. Equal colours stay equal, so the count cannot grow.
    for (uint32_t& p : image.pixels)
    {
        if (p == 0)
        {
            continue;
        }
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8)
        {
            out |= (((p >> shift) & 0xFF) * shade / 255) << shift;
        }
        // Rounding down can turn a very dark colour into a hole: 0x010101 at shade 236 gives 236 /
        // 255 = 0 in each channel, and is put back here.
        p = out ? out : 0x010101;
    }
    return image;
}

// Answers from the page's pattern without painting it. The page must be within the theme's pages,
// as it is used as an index unchecked.
int LevelPageHasHoles(int level, int page)
{
    const LevelDesign* design = GetLevelDesign(level);
    const LevelTheme& theme = GetLevelTheme(design ? design->theme : 0);
    int pattern = Styles[theme.pageMaterial[page]].pattern;
    return pattern == PATTERN_LATTICE || pattern == PATTERN_LEAVES;
}

// Judges a material by its main colour a alone. A number outside the table counts as not dark.
int LevelMaterialIsDark(int material)
{
    if (material < 0 || material >= MATERIAL_COUNT)
    {
        return 0;
    }
    uint32_t c = Styles[material].a;
    // The weights add up to 256, so the shift brings the sum back to 0..255. Asphalt, 0x505458,
    // gives (6160 + 12600 + 2552) >> 8 = 83, which is dark.
    uint32_t luma = (77 * ((c >> 16) & 0xFF) + 150 * ((c >> 8) & 0xFF) + 29 * (c & 0xFF)) >> 8;
    return luma < 128;
}
