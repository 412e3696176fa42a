// Each theme's place: its furniture laid out over the ground the theme's tracks share, and the
// share of it a level keeps clear of its own road.
#include "tools/databuild/level_places.h"

#include "level/level_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
constexpr double PI = 3.14159265358979323846;
constexpr float GROUND_DROP = 2.0f;     // the ground lies this far under the lowest road
constexpr float PLACE_MARGIN = 2400.0f; // how far the place runs on past its roads
constexpr float MAP_CELL = 64.0f;
constexpr float NOTHING = 1e30f;

// The ceiling over an indoor place, above its ground: high enough over the highest road for
// the facades, a lamp and a car on a jump under it. Walls round the room rise to it.
struct PlaceCeiling
{
    float height; // 0 outdoors
    int kind;     // the surface kind it is drawn as, seen from below
};
const PlaceCeiling Ceilings[THEME_COUNT] = {
    {0.0f, -1},                    // street
    {1000.0f, SURFACE_KIND_TOP},   // shop: the tiles of a suspended ceiling
    {1400.0f, SURFACE_KIND_TOP},   // hall: plaster
    {1500.0f, SURFACE_KIND_TOP},   // glasshouse: the glass roof
    {0.0f, -1},                    // ledge
    {1400.0f, SURFACE_KIND_SCENERY}, // playroom: papered like the walls
    {0.0f, -1},                    // flats
    {0.0f, -1},                    // liner
};

// How far a ship's side stands out past the theme's road edges; 0 where the place is no ship.
const float HullMargins[THEME_COUNT] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 400.0f};
constexpr float HULL_PIECE = 512.0f;
constexpr float BULWARK_HEIGHT = 140.0f; // the ship's side over its deck, then the rail on it
constexpr float HULL_RAIL = 110.0f;
constexpr float HULL_CAP = 60.0f;

struct ThemeFrame
{
    float xMin, xMax, zMin, zMax; // what the theme's roads cover, edges included
    float groundY;
    int loops;
};

std::array<ThemeFrame, THEME_COUNT> MeasureThemes()
{
    std::array<ThemeFrame, THEME_COUNT> frames;
    frames.fill({NOTHING, -NOTHING, NOTHING, -NOTHING, -NOTHING, 0});
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const LevelDesign* d = GetLevelDesign(level);
        LevelGeometry g;
        if (!d || d->kind != LEVEL_DESIGN_LOOP || !BuildLevelGeometry(d, &g) || d->theme < 0 ||
            d->theme >= THEME_COUNT)
        {
            continue;
        }
        const LevelTheme& t = GetLevelTheme(d->theme);
        ThemeFrame& f = frames[d->theme];
        for (const LevelRing& r : g.rings)
        {
            float e = r.halfWidth + t.kerbWidth + t.vergeWidth;
            f.xMin = std::min(f.xMin, r.centre.x - e);
            f.xMax = std::max(f.xMax, r.centre.x + e);
            f.zMin = std::min(f.zMin, r.centre.z - e);
            f.zMax = std::max(f.zMax, r.centre.z + e);
            // A banked road's low edge lies under its centre.
            f.groundY =
                std::max(f.groundY, r.centre.y + e * std::fabs(std::sin(r.bank)) + GROUND_DROP);
        }
        ++f.loops;
    }
    return frames;
}

// Measured once: every level of a theme asks for the same frame.
const ThemeFrame& FrameOf(int theme)
{
    static const std::array<ThemeFrame, THEME_COUNT> frames = MeasureThemes();
    return frames[theme >= 0 && theme < THEME_COUNT ? theme : 0];
}

// A ship round the frame of its roads, the long way along z: straight sides, a pointed bow
// past the far end and a round stern past the near one, so it holds the frame whole.
std::vector<Vector> MakeHull(int theme)
{
    std::vector<Vector> corners;
    const ThemeFrame& f = FrameOf(theme);
    float m = HullMargins[theme];
    if (f.loops == 0 || m <= 0.0f)
    {
        return corners;
    }
    float x0 = f.xMin - m, x1 = f.xMax + m, z0 = f.zMin - m, z1 = f.zMax + m;
    float xc = 0.5f * (x0 + x1), half = 0.5f * (x1 - x0);
    float bow = half * 1.1f, stern = half * 0.3f;
    const int steps = 12;
    corners.push_back({x1, 0.0f, z0});
    for (int k = 0; k <= 2 * steps; ++k)
    {
        // Starboard from the end of the side up to the stem, then back down to port.
        float s = k <= steps ? static_cast<float>(k) / steps
                             : static_cast<float>(2 * steps - k) / steps;
        float offset = half * static_cast<float>(std::cos(s * PI * 0.5));
        corners.push_back({k <= steps ? xc + offset : xc - offset, 0.0f, z1 + bow * s});
    }
    corners[static_cast<size_t>(steps) + 1].x = xc; // the stem itself
    for (int k = 0; k < 2 * steps; ++k)
    {
        double a = PI * k / (2 * steps);
        corners.push_back({xc - half * static_cast<float>(std::cos(a)), 0.0f,
                           z0 - stern * static_cast<float>(std::sin(a))});
    }
    // In pieces no longer than a ground square, so what a car can reach is told piece by piece.
    std::vector<Vector> outline;
    for (size_t k = 0; k < corners.size(); ++k)
    {
        const Vector& a = corners[k];
        const Vector& b = corners[(k + 1) % corners.size()];
        Vector span = SubtractVectors(b, a);
        int pieces = std::max(1, static_cast<int>(std::ceil(VectorLength(&span) / HULL_PIECE)));
        for (int i = 0; i < pieces; ++i)
        {
            outline.push_back(AddVectors(a, ScaleVector(span, static_cast<float>(i) / pieces)));
        }
    }
    return outline;
}

const std::vector<Vector>& HullOf(int theme)
{
    static const std::array<std::vector<Vector>, THEME_COUNT> hulls = []
    {
        std::array<std::vector<Vector>, THEME_COUNT> all;
        for (int t = 0; t < THEME_COUNT; ++t)
        {
            all[static_cast<size_t>(t)] = MakeHull(t);
        }
        return all;
    }();
    return hulls[static_cast<size_t>(theme >= 0 && theme < THEME_COUNT ? theme : 0)];
}

// A well-mixed value in 0..1 for a place, a grid cell and what is asked of it: the same every
// build.
float Hash(int theme, int i, int j, int salt)
{
    uint32_t h = 2166136261u;
    for (int v : {theme, i, j, salt})
    {
        h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
    }
    return static_cast<float>(h >> 8) / 16777216.0f;
}

// Lays the pieces of one theme out: each item gets the next id.
struct Layout
{
    int theme;
    float groundY;
    float x0, x1, z0, z1; // the whole place
    std::vector<PlacePiece>* out;
    int item = 0;

    PlacePiece& Add(int shape, int side, int top, float x, float z, float lift, float along,
                    float across, float height, float turn, float tile)
    {
        PlacePiece p{};
        p.shape = shape;
        p.sideKind = side;
        p.topKind = top;
        p.base = {x, groundY - lift, z};
        p.axis = {std::cos(turn), 0.0f, std::sin(turn)};
        p.halfAlong = along * 0.5f;
        p.halfAcross = across * 0.5f;
        p.height = height;
        p.tile = tile;
        p.hanging = lift > 0.0f;
        p.item = item;
        out->push_back(p);
        return out->back();
    }
    void Box(int side, int top, float x, float z, float lift, float along, float across,
             float height, float turn = 0.0f, float tile = 256.0f)
    {
        Add(PLACE_BOX, side, top, x, z, lift, along, across, height, turn, tile);
    }
    void Drum(int side, int top, float x, float z, float lift, float radius, float height,
              float tile = 256.0f)
    {
        Add(PLACE_DRUM, side, top, x, z, lift, radius * 2.0f, radius * 2.0f, height, 0.0f, tile);
    }
    void Gable(int side, int top, float x, float z, float lift, float along, float across,
               float rise, float turn = 0.0f)
    {
        Add(PLACE_GABLE, side, top, x, z, lift, along, across, rise, turn, 512.0f);
    }
    void Next()
    {
        ++item;
    }
    float H(int i, int j, int salt) const
    {
        return Hash(theme, i, j, salt);
    }

    // Furniture on four legs at its corners: a top this tall, seen from under it too.
    void Legged(float x, float z, float w, float d, float tall, float leg)
    {
        for (int c = 0; c < 4; ++c)
        {
            float lx = x + (c & 1 ? 1.0f : -1.0f) * (w - leg) * 0.5f;
            float lz = z + (c & 2 ? 1.0f : -1.0f) * (d - leg) * 0.5f;
            Box(SURFACE_KIND_RAMP, -1, lx, lz, 0.0f, leg, leg, tall);
        }
        Box(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, z, tall, w, d, 30.0f, 0.0f, 512.0f);
    }

    // The middle of every cell of a grid over the place, with its place in the grid.
    template <typename Lay> void Grid(float pitchX, float pitchZ, Lay lay)
    {
        for (int i = 0; x0 + (i + 1) * pitchX <= x1; ++i)
        {
            for (int j = 0; z0 + (j + 1) * pitchZ <= z1; ++j)
            {
                lay(x0 + (i + 0.5f) * pitchX, z0 + (j + 0.5f) * pitchZ, i, j);
            }
        }
    }

    // Rows of plots along x, a pitch apart in z: each plot (its left x, width, the row's middle
    // z and its grid place) handed to lay, widths from minWidth up by spread.
    template <typename Lay>
    void Rows(float pitch, float depth, float minWidth, float spread, Lay lay)
    {
        for (int j = 0; z0 + j * pitch + depth <= z1; ++j)
        {
            float x = x0;
            for (int i = 0;; ++i)
            {
                float w = minWidth + spread * H(i, j, 1);
                if (x + w > x1)
                {
                    break;
                }
                lay(x, w, z0 + j * pitch + depth * 0.5f, i, j);
                x += w;
            }
        }
    }

    // The ceiling over the whole place, seen from below, in panes of a tile each.
    void Ceiling()
    {
        const PlaceCeiling& c = Ceilings[theme];
        const float pane = 1024.0f;
        for (float x = x0; x < x1; x += pane)
        {
            for (float z = z0; z < z1; z += pane)
            {
                float w = std::min(pane, x1 - x), d = std::min(pane, z1 - z);
                PlacePiece& p = Add(PLACE_BOX, -1, c.kind, x + w * 0.5f, z + d * 0.5f, c.height,
                                    w, d, 0.0f, 0.0f, pane);
                p.ceiling = 1;
                Next();
            }
        }
    }

    // The room's walls round an indoor place, facing in, up to its ceiling.
    void RoomWalls(int kind)
    {
        const float height = Ceilings[theme].height;
        const float tile = 2048.0f;
        auto Wall = [&](float ax, float az, float bx, float bz)
        {
            float len = std::hypot(bx - ax, bz - az);
            int pieces = std::max(1, static_cast<int>(std::ceil(len / tile)));
            for (int k = 0; k < pieces; ++k)
            {
                float s = (k + 0.5f) / pieces;
                Box(kind, -1, ax + (bx - ax) * s, az + (bz - az) * s, 0.0f, len / pieces, 40.0f,
                    height, static_cast<float>(std::atan2(bz - az, bx - ax)), 1024.0f);
                Next();
            }
        };
        Wall(x0, z0, x1, z0);
        Wall(x1, z0, x1, z1);
        Wall(x1, z1, x0, z1);
        Wall(x0, z1, x0, z0);
    }
};

// A town of terraced houses with pitched roofs, lanes with parked cars and bins between rows.
void LayStreet(Layout& l)
{
    const float depth = 1500.0f;
    l.Rows(3600.0f, depth, 700.0f, 240.0f,
           [&](float x, float w, float zc, int i, int j)
           {
               float h = 1300.0f + 400.0f * l.H(i, j, 2);
               l.Box(SURFACE_KIND_SCENERY, -1, x + w * 0.5f, zc, 0.0f, w, depth, h, 0.0f, 800.0f);
               l.Gable(SURFACE_KIND_WALL, SURFACE_KIND_TOP, x + w * 0.5f, zc, h, w, depth,
                       380.0f + 240.0f * l.H(i, j, 3));
               l.Next();
               // Bins by the front door, cars along the lane in front.
               if (l.H(i, j, 4) < 0.35f)
               {
                   l.Drum(SURFACE_KIND_TUNNEL, SURFACE_KIND_TUNNEL, x + w * 0.3f,
                          zc + depth * 0.5f + 120.0f, 0.0f, 60.0f, 220.0f);
                   l.Next();
               }
               if (l.H(i, j, 5) < 0.45f)
               {
                   float cz = zc + depth * 0.5f + 520.0f;
                   l.Box(SURFACE_KIND_TUNNEL, SURFACE_KIND_TUNNEL, x + w * 0.5f, cz, 0.0f, 860.0f,
                         340.0f, 160.0f);
                   l.Box(SURFACE_KIND_FITTING, SURFACE_KIND_TUNNEL, x + w * 0.45f, cz, 160.0f,
                         480.0f, 300.0f, 130.0f);
                   l.Next();
               }
           });
}

// Freestanding shelf units in aisles, crates at their ends and the checkout by one wall.
void LayShop(Layout& l)
{
    const float across = 1100.0f, along = 2000.0f, unit = 1400.0f;
    for (int i = 0; l.x0 + 600.0f + i * across < l.x1 - 400.0f; ++i)
    {
        float x = l.x0 + 600.0f + i * across;
        for (int j = 0; l.z0 + 1400.0f + j * along + unit < l.z1; ++j)
        {
            float z = l.z0 + 1400.0f + j * along + unit * 0.5f;
            l.Box(SURFACE_KIND_SCENERY, SURFACE_KIND_TOP, x, z, 0.0f, 240.0f, unit, 400.0f, 0.0f,
                  480.0f);
            l.Next();
            if (l.H(i, j, 1) < 0.3f)
            {
                float cz = z + unit * 0.5f + 180.0f;
                l.Box(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, cz, 0.0f, 220.0f, 220.0f, 160.0f,
                      0.3f * l.H(i, j, 2));
                if (l.H(i, j, 3) < 0.5f)
                {
                    l.Box(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, cz, 160.0f, 200.0f, 200.0f,
                          150.0f, 0.5f * l.H(i, j, 4));
                }
                l.Next();
            }
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        float x = l.x0 + (l.x1 - l.x0) * (0.3f + 0.12f * k);
        l.Box(SURFACE_KIND_WALL, SURFACE_KIND_TOP, x, l.z0 + 700.0f, 0.0f, 700.0f, 260.0f, 180.0f);
        l.Next();
    }
    l.RoomWalls(SURFACE_KIND_SCENERY);
    l.Ceiling();
}

// Plinths with their exhibits, columns, and benches to look from.
void LayHall(Layout& l)
{
    const float pitch = 1600.0f;
    l.Grid(pitch, pitch,
           [&](float x, float z, int i, int j)
           {
               if (i % 3 == 1 && j % 3 == 1)
               {
                   l.Drum(SURFACE_KIND_TOP, -1, x, z, 0.0f, 110.0f, 1400.0f, 512.0f);
                   l.Next();
                   return;
               }
               float h = l.H(i, j, 1);
               if (h < 0.4f)
               {
                   return;
               }
               l.Box(SURFACE_KIND_WALL, SURFACE_KIND_TOP, x, z, 0.0f, 320.0f, 320.0f, 220.0f);
               if (h < 0.7f)
               {
                   l.Drum(SURFACE_KIND_SCENERY, SURFACE_KIND_SCENERY, x, z, 220.0f, 90.0f, 200.0f);
               }
               else
               {
                   l.Box(SURFACE_KIND_TOP, SURFACE_KIND_TOP, x, z, 220.0f, 140.0f, 140.0f, 260.0f,
                         0.6f * h);
               }
               l.Next();
               if (l.H(i, j, 2) < 0.35f)
               {
                   l.Box(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, z + 420.0f, 0.0f, 520.0f, 140.0f,
                         90.0f);
                   l.Next();
               }
           });
    l.RoomWalls(SURFACE_KIND_SCENERY);
    l.Ceiling();
}

// Pot benches with plants, big palms in tubs, and a glass roof on its frame over all of it.
void LayGlasshouse(Layout& l)
{
    const float px = 1700.0f, pz = 1100.0f;
    l.Grid(px, pz,
           [&](float x, float z, int i, int j)
           {
               float h = l.H(i, j, 1);
               if (h < 0.15f)
               {
                   l.Drum(SURFACE_KIND_WALL, SURFACE_KIND_WALL, x, z, 0.0f, 130.0f, 160.0f);
                   l.Box(SURFACE_KIND_FITTING, SURFACE_KIND_FITTING, x, z, 160.0f, 90.0f, 90.0f,
                         360.0f);
                   l.Box(SURFACE_KIND_FITTING, SURFACE_KIND_FITTING, x, z, 520.0f, 520.0f, 520.0f,
                         300.0f, 0.4f * h);
                   l.Next();
                   return;
               }
               if (h < 0.35f)
               {
                   return;
               }
               l.Box(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, z, 170.0f, 1100.0f, 320.0f, 30.0f);
               for (int side = -1; side <= 1; side += 2)
               {
                   l.Box(SURFACE_KIND_RAMP, -1, x + side * 480.0f, z, 0.0f, 40.0f, 300.0f, 170.0f);
                   float pot = x + side * 260.0f;
                   l.Drum(SURFACE_KIND_WALL, SURFACE_KIND_WALL, pot, z, 200.0f, 45.0f, 70.0f);
                   l.Box(SURFACE_KIND_FITTING, SURFACE_KIND_FITTING, pot, z, 270.0f, 130.0f, 130.0f,
                         140.0f, h);
               }
               l.Next();
           });
    // The frame's posts and beams, the panes over them.
    const float bay = 3072.0f, roof = Ceilings[THEME_GLASSHOUSE].height;
    for (int i = 0; l.x0 + i * bay <= l.x1; ++i)
    {
        float x = l.x0 + i * bay;
        for (int j = 0; l.z0 + j * bay <= l.z1; ++j)
        {
            l.Box(SURFACE_KIND_RAMP, -1, x, l.z0 + j * bay, 0.0f, 50.0f, 50.0f, roof);
            l.Next();
        }
        PlacePiece& beam =
            l.Add(PLACE_BOX, SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, (l.z0 + l.z1) * 0.5f,
                  roof - 40.0f, l.z1 - l.z0, 40.0f, 40.0f, static_cast<float>(PI * 0.5), 2048.0f);
        beam.ceiling = 1;
        l.Next();
    }
    l.Ceiling();
    l.RoomWalls(SURFACE_KIND_SCENERY);
}

// Vents, plant boxes, skylights and stair housings on the roof.
void LayLedge(Layout& l)
{
    const float pitch = 1100.0f;
    l.Grid(pitch, pitch,
           [&](float, float, int i, int j)
           {
               float x = l.x0 + (i + 0.3f + 0.4f * l.H(i, j, 2)) * pitch;
               float z = l.z0 + (j + 0.3f + 0.4f * l.H(i, j, 3)) * pitch;
               float h = l.H(i, j, 1);
               if (h < 0.2f)
               {
                   l.Drum(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, z, 0.0f, 70.0f, 180.0f);
               }
               else if (h < 0.35f)
               {
                   l.Box(SURFACE_KIND_TUNNEL, SURFACE_KIND_RAMP, x, z, 0.0f, 420.0f, 300.0f, 260.0f,
                         static_cast<float>(PI * 0.5 * (h > 0.28f)));
               }
               else if (h < 0.47f)
               {
                   l.Box(SURFACE_KIND_RAMP, SURFACE_KIND_FITTING, x, z, 0.0f, 700.0f, 450.0f,
                         70.0f);
               }
               else if (h < 0.52f)
               {
                   l.Box(SURFACE_KIND_TUNNEL, SURFACE_KIND_TOP, x, z, 0.0f, 900.0f, 700.0f, 520.0f);
               }
               else
               {
                   return;
               }
               l.Next();
           });
}

// Block towers, toys, and the legs of tables, chairs and the sofa.
void LayPlayroom(Layout& l)
{
    const float pitch = 1400.0f;
    l.Grid(
        pitch, pitch,
        [&](float x, float z, int i, int j)
        {
            float h = l.H(i, j, 1);
            if (h < 0.25f)
            {
                int blocks = 1 + static_cast<int>(l.H(i, j, 2) * 4.0f);
                for (int b = 0; b < blocks; ++b)
                {
                    l.Box(SURFACE_KIND_WALL, SURFACE_KIND_TOP, x, z, 140.0f * b, 140.0f, 140.0f,
                          140.0f, 0.3f * b * l.H(i, j, 3));
                }
            }
            else if (h < 0.33f)
            {
                l.Drum(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, z, 0.0f, 60.0f, 70.0f);
            }
            else if (h < 0.41f)
            {
                l.Box(SURFACE_KIND_TUNNEL, SURFACE_KIND_TOP, x, z, 0.0f, 200.0f, 120.0f, 110.0f, h);
            }
            else if (h < 0.5f)
            {
                // A table a toy drives under.
                l.Legged(x, z, 360.0f, 240.0f, 150.0f, 16.0f);
            }
            else if (h < 0.58f)
            {
                // A chair with its back turned one of four ways.
                float turn = static_cast<float>(PI * 0.5 * static_cast<int>(l.H(i, j, 4) * 4.0f));
                l.Legged(x, z, 90.0f, 90.0f, 90.0f, 8.0f);
                l.Box(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP,
                      x + 40.0f * std::cos(turn + static_cast<float>(PI * 0.5)),
                      z + 40.0f * std::sin(turn + static_cast<float>(PI * 0.5)), 120.0f, 90.0f,
                      10.0f, 90.0f, turn);
            }
            else if (h < 0.62f)
            {
                // A bookcase of toys and picture books.
                l.Box(SURFACE_KIND_RAMP, SURFACE_KIND_TOP, x, z, 0.0f, 400.0f, 80.0f, 400.0f,
                      static_cast<float>(PI * 0.5 * (l.H(i, j, 5) < 0.5f)), 512.0f);
            }
            else if (h < 0.66f)
            {
                l.Box(SURFACE_KIND_TUNNEL, SURFACE_KIND_TUNNEL, x, z, 0.0f, 400.0f, 180.0f, 85.0f);
            }
            else
            {
                return;
            }
            l.Next();
        });
    l.RoomWalls(SURFACE_KIND_SCENERY);
    l.Ceiling();
}

// Timber-fronted stores with tin roofs, fences, and barrels.
void LayFlats(Layout& l)
{
    const float depth = 1200.0f;
    l.Rows(3000.0f, depth, 1000.0f, 400.0f,
           [&](float x, float w, float zc, int i, int j)
           {
               float h = l.H(i, j, 2);
               if (h < 0.65f)
               {
                   float tall = 600.0f + 300.0f * l.H(i, j, 3);
                   l.Box(SURFACE_KIND_SCENERY, -1, x + w * 0.5f, zc, 0.0f, w - 120.0f, depth, tall,
                         0.0f, 650.0f);
                   l.Gable(SURFACE_KIND_TUNNEL, SURFACE_KIND_TOP, x + w * 0.5f, zc, tall,
                           w - 120.0f, depth + 80.0f, 180.0f);
                   l.Next();
               }
               else if (h < 0.85f)
               {
                   l.Box(SURFACE_KIND_WALL, -1, x + w * 0.5f, zc + depth * 0.5f, 0.0f, w, 20.0f,
                         160.0f, 0.0f, 512.0f);
                   l.Next();
               }
               if (l.H(i, j, 4) < 0.3f)
               {
                   for (int b = 0; b < 3; ++b)
                   {
                       l.Drum(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x + 200.0f + 130.0f * b,
                              zc + depth * 0.5f + 200.0f + 60.0f * (b & 1), 0.0f, 60.0f, 180.0f);
                   }
                   l.Next();
               }
           });
}

// Deckhouses, funnels, lifeboats on their davits and cowl vents, inboard of the rails.
void LayLiner(Layout& l)
{
    const float pitch = 1800.0f;
    l.Grid(pitch, pitch,
           [&](float x, float z, int i, int j)
           {
               float h = l.H(i, j, 1);
               if (h < 0.4f)
               {
                   l.Box(SURFACE_KIND_SCENERY, SURFACE_KIND_RAMP, x, z, 0.0f, 1400.0f, 1000.0f,
                         500.0f + 300.0f * l.H(i, j, 2), 0.0f, 750.0f);
               }
               else if (h < 0.5f)
               {
                   l.Drum(SURFACE_KIND_TUNNEL, SURFACE_KIND_TUNNEL, x, z, 0.0f, 280.0f, 1100.0f,
                          512.0f);
               }
               else if (h < 0.62f)
               {
                   for (int side = -1; side <= 1; side += 2)
                   {
                       l.Box(SURFACE_KIND_FITTING, -1, x + side * 260.0f, z, 0.0f, 24.0f, 24.0f,
                             620.0f);
                   }
                   l.Box(SURFACE_KIND_SCENERY, SURFACE_KIND_SCENERY, x, z, 440.0f, 720.0f, 220.0f,
                         160.0f, 0.0f, 750.0f);
               }
               else if (h < 0.74f)
               {
                   l.Drum(SURFACE_KIND_RAMP, SURFACE_KIND_RAMP, x, z, 0.0f, 60.0f, 220.0f);
               }
               else
               {
                   return;
               }
               l.Next();
           });
}

void (*const ThemeLayouts[THEME_COUNT])(Layout&) = {
    LayStreet, LayShop, LayHall, LayGlasshouse, LayLedge, LayPlayroom, LayFlats, LayLiner,
};

// Seen from above, what a level's own road leaves for its place: per cell of a grid, the
// highest road surface within the clearance, the highest drivable surface within a car's reach,
// and whether the drivable road covers the cell's middle.
struct RoadMap
{
    float x0, z0;
    int nx, nz;
    std::vector<float> clearTop, reachTop;
    std::vector<uint8_t> covered;

    int Index(int i, int j) const
    {
        return j * nx + i;
    }
    void CellRange(float xMin, float xMax, float zMin, float zMax, int* i0, int* i1, int* j0,
                   int* j1) const
    {
        *i0 = std::max(0, static_cast<int>(std::floor((xMin - x0) / MAP_CELL)));
        *i1 = std::min(nx - 1, static_cast<int>(std::floor((xMax - x0) / MAP_CELL)));
        *j0 = std::max(0, static_cast<int>(std::floor((zMin - z0) / MAP_CELL)));
        *j1 = std::min(nz - 1, static_cast<int>(std::floor((zMax - z0) / MAP_CELL)));
    }
};

// The distance seen from above from (x, z) to a surface's outline, 0 inside it.
float DistanceToSurface(const LevelSurface& s, float x, float z)
{
    if (LevelSurfaceCovers(s, x, z))
    {
        return 0.0f;
    }
    float best = NOTHING;
    for (int i = 0; i < s.cornerCount; ++i)
    {
        const Vector& a = s.corners[i];
        const Vector& b = s.corners[(i + 1) % s.cornerCount];
        float ex = b.x - a.x, ez = b.z - a.z;
        float len = ex * ex + ez * ez;
        float t =
            len > 0.0f ? std::clamp(((x - a.x) * ex + (z - a.z) * ez) / len, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, std::hypot(x - a.x - ex * t, z - a.z - ez * t));
    }
    return best;
}

bool IsDrivableRoad(const LevelSurface& s)
{
    switch (s.kind)
    {
    case SURFACE_KIND_ROAD:
    case SURFACE_KIND_KERB:
    case SURFACE_KIND_VERGE:
    case SURFACE_KIND_SHINY:
    case SURFACE_KIND_RAMP:
    case SURFACE_KIND_KEYS:
        return (s.flags & LEVEL_SURFACE_DRIVABLE) != 0;
    default:
        return false;
    }
}

void MapRoad(const std::vector<LevelSurface>& surfaces, size_t first, size_t last, RoadMap* map)
{
    const float half = MAP_CELL * 0.7072f; // from a cell's middle to its corners
    for (size_t k = first; k < last; ++k)
    {
        const LevelSurface& s = surfaces[k];
        if (s.section < 0 || (s.flags & LEVEL_SURFACE_PLACE))
        {
            continue;
        }
        bool drivable = IsDrivableRoad(s);
        // A car's reach is taken as far as the surface's box reaches, a little more than it
        // needs; the clearance is measured from the outline itself.
        float reach = drivable ? PLACE_REACH : PLACE_ROAD_CLEARANCE;
        float top = NOTHING, b[4] = {NOTHING, -NOTHING, NOTHING, -NOTHING};
        for (int c = 0; c < s.cornerCount; ++c)
        {
            top = std::min(top, s.corners[c].y);
            b[0] = std::min(b[0], s.corners[c].x);
            b[1] = std::max(b[1], s.corners[c].x);
            b[2] = std::min(b[2], s.corners[c].z);
            b[3] = std::max(b[3], s.corners[c].z);
        }
        int i0, i1, j0, j1;
        map->CellRange(b[0] - reach - half, b[1] + reach + half, b[2] - reach - half,
                       b[3] + reach + half, &i0, &i1, &j0, &j1);
        for (int j = j0; j <= j1; ++j)
        {
            for (int i = i0; i <= i1; ++i)
            {
                float x = map->x0 + (i + 0.5f) * MAP_CELL, z = map->z0 + (j + 0.5f) * MAP_CELL;
                int at = map->Index(i, j);
                if (drivable)
                {
                    map->reachTop[at] = std::min(map->reachTop[at], top);
                }
                const float near = PLACE_ROAD_CLEARANCE + half;
                if (x < b[0] - near || x > b[1] + near || z < b[2] - near || z > b[3] + near)
                {
                    continue;
                }
                float d = DistanceToSurface(s, x, z);
                if (d <= near)
                {
                    map->clearTop[at] = std::min(map->clearTop[at], top);
                }
                if (drivable && d == 0.0f)
                {
                    map->covered[at] = 1;
                }
            }
        }
    }
}

// The outline seen from above of a piece's foot, as a box's four corners.
void Footprint(const PlacePiece& p, float x[4], float z[4])
{
    Vector across = {p.axis.z, 0.0f, -p.axis.x};
    for (int c = 0; c < 4; ++c)
    {
        float a = (c == 1 || c == 2) ? p.halfAlong : -p.halfAlong;
        float b = c >= 2 ? p.halfAcross : -p.halfAcross;
        x[c] = p.base.x + p.axis.x * a + across.x * b;
        z[c] = p.base.z + p.axis.z * a + across.z * b;
    }
}

// Whether (x, z) lies inside a closed outline seen from above.
bool InsideOutline(const std::vector<Vector>& outline, float x, float z)
{
    bool inside = false;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    {
        const Vector& a = outline[i];
        const Vector& b = outline[j];
        if ((a.z > z) != (b.z > z) && x < (b.x - a.x) * (z - a.z) / (b.z - a.z) + a.x)
        {
            inside = !inside;
        }
    }
    return inside;
}

// 0 when the piece stands in the road's clearance; else 1, and whether a car can reach it.
int PieceFits(const RoadMap& map, const PlacePiece& p, int* solid)
{
    float x[4], z[4];
    Footprint(p, x, z);
    int i0, i1, j0, j1;
    map.CellRange(*std::min_element(x, x + 4), *std::max_element(x, x + 4),
                  *std::min_element(z, z + 4), *std::max_element(z, z + 4), &i0, &i1, &j0, &j1);
    *solid = 0;
    for (int j = j0; j <= j1; ++j)
    {
        for (int i = i0; i <= i1; ++i)
        {
            int at = map.Index(i, j);
            if (p.base.y > map.clearTop[at] - PLACE_HEADROOM)
            {
                return 0;
            }
            if (p.base.y > map.reachTop[at] - PLACE_REACH_UP)
            {
                *solid = 1;
            }
        }
    }
    return 1;
}

struct Emitter
{
    const LevelGeometry& geometry;
    std::vector<LevelSurface>* out;
    uint32_t flags;

    void Face(int kind, int n, const Vector* c, const float* u, const float* v, Vector seen)
    {
        if (kind >= 0)
        {
            AddLevelPolygon(geometry, kind, n, c, u, v, seen, flags, out);
        }
    }
};

// Texture repeats over a span: part of a tile on a small face, whole tiles on a large one.
float Repeats(float span, float tile)
{
    float r = span / tile;
    return r > 1.0f ? std::round(r) : r;
}

void EmitBox(Emitter& e, const PlacePiece& p)
{
    float x[4], z[4];
    Footprint(p, x, z);
    float y0 = p.base.y, y1 = p.base.y - p.height;
    Vector mid = {p.base.x, y0, p.base.z};
    if (p.height > 0.0f)
    {
        for (int c = 0; c < 4; ++c)
        {
            int d = (c + 1) % 4;
            Vector q[4] = {{x[c], y0, z[c]}, {x[c], y1, z[c]}, {x[d], y1, z[d]}, {x[d], y0, z[d]}};
            float span = std::hypot(x[d] - x[c], z[d] - z[c]);
            float ru = Repeats(span, p.tile), rv = Repeats(p.height, p.tile);
            float u[4] = {0.0f, 0.0f, ru, ru}, v[4] = {rv, 0.0f, 0.0f, rv};
            Vector seen = {(x[c] + x[d]) * 0.5f - mid.x, 0.0f, (z[c] + z[d]) * 0.5f - mid.z};
            e.Face(p.sideKind, 4, q, u, v, seen);
        }
    }
    float ru = Repeats(2.0f * p.halfAlong, p.tile), rv = Repeats(2.0f * p.halfAcross, p.tile);
    float u[4] = {0.0f, ru, ru, 0.0f}, v[4] = {0.0f, 0.0f, rv, rv};
    Vector top[4] = {{x[0], y1, z[0]}, {x[1], y1, z[1]}, {x[2], y1, z[2]}, {x[3], y1, z[3]}};
    if (p.height > 0.0f)
    {
        e.Face(p.topKind, 4, top, u, v, {0.0f, -1.0f, 0.0f});
    }
    if (p.hanging)
    {
        Vector under[4] = {{x[0], y0, z[0]}, {x[1], y0, z[1]}, {x[2], y0, z[2]}, {x[3], y0, z[3]}};
        e.Face(p.topKind, 4, under, u, v, {0.0f, 1.0f, 0.0f});
    }
}

void EmitDrum(Emitter& e, const PlacePiece& p)
{
    const int sides = 6;
    Vector ring[sides];
    for (int k = 0; k < sides; ++k)
    {
        double a = 2.0 * PI * k / sides;
        ring[k] = {p.base.x + p.halfAlong * static_cast<float>(std::cos(a)), p.base.y,
                   p.base.z + p.halfAlong * static_cast<float>(std::sin(a))};
    }
    float y1 = p.base.y - p.height;
    float ru = Repeats(p.halfAlong, p.tile), rv = Repeats(p.height, p.tile);
    for (int k = 0; k < sides; ++k)
    {
        const Vector& a = ring[k];
        const Vector& b = ring[(k + 1) % sides];
        Vector q[4] = {a, {a.x, y1, a.z}, {b.x, y1, b.z}, b};
        float u[4] = {0.0f, 0.0f, ru, ru}, v[4] = {rv, 0.0f, 0.0f, rv};
        Vector seen = {(a.x + b.x) * 0.5f - p.base.x, 0.0f, (a.z + b.z) * 0.5f - p.base.z};
        e.Face(p.sideKind, 4, q, u, v, seen);
    }
    // The top in two quads.
    for (int half = 0; half < 2; ++half)
    {
        Vector q[4];
        float u[4], v[4];
        for (int c = 0; c < 4; ++c)
        {
            const Vector& r = ring[(half * 3 + c) % sides];
            q[c] = {r.x, y1, r.z};
            u[c] = 0.5f + 0.5f * (r.x - p.base.x) / p.halfAlong;
            v[c] = 0.5f + 0.5f * (r.z - p.base.z) / p.halfAlong;
        }
        e.Face(p.topKind, 4, q, u, v, {0.0f, -1.0f, 0.0f});
    }
}

void EmitGable(Emitter& e, const PlacePiece& p)
{
    Vector across = {p.axis.z, 0.0f, -p.axis.x};
    auto At = [&](float a, float c, float up)
    {
        return Vector{p.base.x + p.axis.x * a + across.x * c, p.base.y - up,
                      p.base.z + p.axis.z * a + across.z * c};
    };
    float A = p.halfAlong, C = p.halfAcross;
    float slope = std::hypot(C, p.height);
    float ru = Repeats(2.0f * A, p.tile), rv = Repeats(slope, p.tile);
    for (int side = -1; side <= 1; side += 2)
    {
        Vector q[4] = {At(-A, side * C, 0.0f), At(-A, 0.0f, p.height), At(A, 0.0f, p.height),
                       At(A, side * C, 0.0f)};
        float u[4] = {0.0f, 0.0f, ru, ru}, v[4] = {rv, 0.0f, 0.0f, rv};
        Vector seen = AddVectors(ScaleVector(across, side * p.height), {0.0f, -C, 0.0f});
        e.Face(p.topKind, 4, q, u, v, seen);
    }
    for (int end = -1; end <= 1; end += 2)
    {
        Vector t[3] = {At(end * A, -C, 0.0f), At(end * A, 0.0f, p.height), At(end * A, C, 0.0f)};
        float u[3] = {0.0f, 0.5f, 1.0f}, v[3] = {1.0f, 0.0f, 1.0f};
        e.Face(p.sideKind, 3, t, u, v, ScaleVector(p.axis, static_cast<float>(end)));
    }
}

// The loop's road centre as an outline, and its outer road edge when the place falls away
// outside the loop.
std::vector<Vector> LoopOutline(const LevelGeometry& g, float out)
{
    double twiceArea = 0.0;
    for (size_t k = 0; k < g.rings.size(); ++k)
    {
        const Vector& a = g.rings[k].centre;
        const Vector& c = g.rings[(k + 1) % g.rings.size()].centre;
        twiceArea += static_cast<double>(a.x) * c.z - static_cast<double>(c.x) * a.z;
    }
    float side = twiceArea > 0.0 ? 1.0f : -1.0f;
    std::vector<Vector> outline;
    for (const LevelRing& r : g.rings)
    {
        float o = out > 0.0f ? r.halfWidth + out : 0.0f;
        outline.push_back(AddVectors(r.centre, ScaleVector(r.right, side * o)));
    }
    return outline;
}

// The part of a polygon seen from above inside a convex outline.
std::vector<Vector> ClipToOutline(std::vector<Vector> poly, const std::vector<Vector>& outline)
{
    double twiceArea = 0.0;
    for (size_t k = 0; k < outline.size(); ++k)
    {
        const Vector& a = outline[k];
        const Vector& c = outline[(k + 1) % outline.size()];
        twiceArea += static_cast<double>(a.x) * c.z - static_cast<double>(c.x) * a.z;
    }
    float turn = twiceArea > 0.0 ? 1.0f : -1.0f;
    for (size_t k = 0; k < outline.size() && !poly.empty(); ++k)
    {
        const Vector& a = outline[k];
        const Vector& b = outline[(k + 1) % outline.size()];
        auto Side = [&](const Vector& p)
        { return turn * ((b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x)); };
        std::vector<Vector> kept;
        for (size_t i = 0; i < poly.size(); ++i)
        {
            const Vector& p = poly[i];
            const Vector& q = poly[(i + 1) % poly.size()];
            float sp = Side(p), sq = Side(q);
            if (sp >= 0.0f)
            {
                kept.push_back(p);
            }
            if ((sp >= 0.0f) != (sq >= 0.0f))
            {
                kept.push_back(AddVectors(p, ScaleVector(SubtractVectors(q, p), sp / (sp - sq))));
            }
        }
        poly = std::move(kept);
    }
    return poly;
}

// The place's ground in squares: all of it, only what lies inside the loop's outer edge where
// the place falls away outside, or the deck inside a ship's side, leaving out the squares the
// road hides whole.
void AddGround(const LevelGeometry& g, const RoadMap& map, const Layout& l,
               const std::vector<Vector>* edge, const std::vector<Vector>* hull,
               std::vector<LevelSurface>* out)
{
    const float tile = edge || hull ? 512.0f : 1024.0f;
    const float u[4] = {0.0f, 0.0f, 1.0f, 1.0f}, v[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    for (float z = l.z0; z < l.z1; z += tile)
    {
        for (float x = l.x0; x < l.x1; x += tile)
        {
            float bx = std::min(x + tile, l.x1), bz = std::min(z + tile, l.z1);
            Vector c[4] = {
                {x, l.groundY, z}, {x, l.groundY, bz}, {bx, l.groundY, bz}, {bx, l.groundY, z}};
            bool inside = true;
            for (int k = 0; k < 4 && edge; ++k)
            {
                inside = inside && InsideOutline(*edge, c[k].x, c[k].z);
            }
            std::vector<Vector> deck;
            if (hull)
            {
                deck = ClipToOutline({c[0], c[1], c[2], c[3]}, *hull);
                inside = deck.size() >= 3;
            }
            if (!inside)
            {
                continue;
            }
            int i0, i1, j0, j1;
            map.CellRange(x + 1.0f, bx - 1.0f, z + 1.0f, bz - 1.0f, &i0, &i1, &j0, &j1);
            bool hidden = true, reach = false;
            for (int j = j0; j <= j1; ++j)
            {
                for (int i = i0; i <= i1; ++i)
                {
                    hidden = hidden && map.covered[map.Index(i, j)];
                    reach = reach || map.reachTop[map.Index(i, j)] < NOTHING;
                }
            }
            if (hidden)
            {
                continue;
            }
            uint32_t flags = LEVEL_SURFACE_PLACE | (reach ? LEVEL_SURFACE_SOLID : 0u);
            if (!hull)
            {
                AddLevelPolygon(g, SURFACE_KIND_VERGE, 4, c, u, v, {0.0f, -1.0f, 0.0f}, flags, out);
                continue;
            }
            // Cut by the ship's side: a fan of triangles, textured as the whole square would be.
            for (size_t k = 1; k + 1 < deck.size(); ++k)
            {
                Vector t[3] = {deck[0], deck[k], deck[k + 1]};
                float tu[3], tv[3];
                for (int i = 0; i < 3; ++i)
                {
                    tu[i] = (t[i].x - x) / (bx - x);
                    tv[i] = (t[i].z - z) / (bz - z);
                }
                AddLevelPolygon(g, SURFACE_KIND_VERGE, 3, t, tu, tv, {0.0f, -1.0f, 0.0f}, flags,
                                out);
            }
        }
    }
}

// The ship's side along its outline: the bulwark over the deck with a rail on it, and the
// hull going down to the sea. Solid where a car can reach it.
void AddHullSide(const LevelGeometry& g, const RoadMap& map, const Layout& l,
                 const std::vector<Vector>& hull, float seaY, std::vector<LevelSurface>* out)
{
    Vector middle = {0.0f, 0.0f, 0.0f};
    for (const Vector& p : hull)
    {
        middle = AddVectors(middle, ScaleVector(p, 1.0f / static_cast<float>(hull.size())));
    }
    const Vector up = {0.0f, -1.0f, 0.0f};
    const float deck = l.groundY, top = deck - BULWARK_HEIGHT;
    float along = 0.0f;
    for (size_t k = 0; k < hull.size(); ++k)
    {
        Vector a = hull[k], b = hull[(k + 1) % hull.size()];
        Vector span = SubtractVectors(b, a);
        float length = VectorLength(&span);
        if (length <= 0.0f)
        {
            continue;
        }
        Vector in = {-span.z / length, 0.0f, span.x / length};
        Vector mid = ScaleVector(AddVectors(a, b), 0.5f);
        if (DotProduct(in, SubtractVectors(middle, mid)) < 0.0f)
        {
            in = ScaleVector(in, -1.0f);
        }
        Vector outward = ScaleVector(in, -HULL_CAP);
        int i0, i1, j0, j1;
        map.CellRange(std::min(a.x, b.x) - HULL_CAP, std::max(a.x, b.x) + HULL_CAP,
                      std::min(a.z, b.z) - HULL_CAP, std::max(a.z, b.z) + HULL_CAP, &i0, &i1, &j0,
                      &j1);
        bool reach = false;
        for (int j = j0; j <= j1; ++j)
        {
            for (int i = i0; i <= i1; ++i)
            {
                reach = reach || map.reachTop[map.Index(i, j)] < NOTHING;
            }
        }
        uint32_t flags = LEVEL_SURFACE_PLACE | (reach ? LEVEL_SURFACE_SOLID : 0u);
        float u0 = along / 256.0f, u1 = (along + length) / 256.0f;
        along += length;
        auto At = [](Vector p, Vector shift, float y)
        { return Vector{p.x + shift.x, y, p.z + shift.z}; };
        auto Face = [&](int kind, Vector p0, Vector p1, Vector q1, Vector q0, float v0, float v1,
                        float s0, float s1, Vector seen)
        {
            Vector c[4] = {p0, p1, q1, q0};
            float u[4] = {s0, s1, s1, s0}, v[4] = {v0, v0, v1, v1};
            AddLevelPolygon(g, kind, 4, c, u, v, seen, flags, out);
        };
        const Vector none = {0.0f, 0.0f, 0.0f};
        Face(SURFACE_KIND_WALL, At(a, none, deck), At(b, none, deck), At(b, none, top),
             At(a, none, top), 1.0f, 0.0f, u0, u1, in);
        Face(SURFACE_KIND_RAMP, At(a, none, top), At(b, none, top), At(b, outward, top),
             At(a, outward, top), 0.0f, 0.25f, u0, u1, up);
        Vector railAt = ScaleVector(outward, 0.5f);
        // The railing page is drawn without the props' shine, so the sea shows between its bars.
        Face(SURFACE_KIND_FITTING, At(a, railAt, top), At(b, railAt, top),
             At(b, railAt, top - HULL_RAIL), At(a, railAt, top - HULL_RAIL), 0.5f, 0.0f,
             u0 * 2.0f, u1 * 2.0f, in);
        // The hull in bands a tile deep, down to the sea.
        int bands = std::max(1, static_cast<int>(std::ceil((seaY - top) / 512.0f)));
        for (int i = 0; i < bands; ++i)
        {
            float y0 = top + (seaY - top) * i / bands, y1 = top + (seaY - top) * (i + 1) / bands;
            Face(SURFACE_KIND_TUNNEL, At(a, outward, y0), At(b, outward, y0), At(b, outward, y1),
                 At(a, outward, y1), 0.0f, 1.0f, u0 * 0.5f, u1 * 0.5f, ScaleVector(in, -1.0f));
        }
    }
}

Layout PlaceLayout(int theme, std::vector<PlacePiece>* out)
{
    const ThemeFrame& f = FrameOf(theme);
    Layout l{theme,
             f.groundY,
             f.xMin - PLACE_MARGIN,
             f.xMax + PLACE_MARGIN,
             f.zMin - PLACE_MARGIN,
             f.zMax + PLACE_MARGIN,
             out};
    // A ship's place runs out to its bow and stern.
    for (const Vector& p : HullOf(theme))
    {
        l.x0 = std::min(l.x0, p.x);
        l.x1 = std::max(l.x1, p.x);
        l.z0 = std::min(l.z0, p.z);
        l.z1 = std::max(l.z1, p.z);
    }
    return l;
}
} // namespace

float GetThemeGroundY(int theme)
{
    const ThemeFrame& f = FrameOf(theme);
    return f.loops > 0 ? f.groundY : GROUND_DROP;
}

int GetThemeHull(int theme, std::vector<Vector>* outline)
{
    const std::vector<Vector>& hull = HullOf(theme);
    if (hull.empty())
    {
        return 0;
    }
    if (outline)
    {
        *outline = hull;
    }
    return 1;
}

int GetThemeCeilingY(int theme, float* y)
{
    if (theme < 0 || theme >= THEME_COUNT || Ceilings[theme].height <= 0.0f)
    {
        return 0;
    }
    *y = GetThemeGroundY(theme) - Ceilings[theme].height;
    return 1;
}

void BuildThemePlace(int theme, std::vector<PlacePiece>* out)
{
    if (theme < 0 || theme >= THEME_COUNT || FrameOf(theme).loops == 0)
    {
        return;
    }
    Layout l = PlaceLayout(theme, out);
    ThemeLayouts[theme](l);
}

void AddPlaceSurfaces(const LevelGeometry& geometry, size_t first,
                      std::vector<LevelSurface>* surfaces)
{
    const LevelDesign* d = geometry.design;
    if (!d || d->kind != LEVEL_DESIGN_LOOP || geometry.rings.empty() ||
        FrameOf(d->theme).loops == 0)
    {
        return;
    }
    std::vector<PlacePiece> pieces;
    Layout l = PlaceLayout(d->theme, &pieces);
    ThemeLayouts[d->theme](l);

    RoadMap map;
    map.x0 = l.x0 - MAP_CELL;
    map.z0 = l.z0 - MAP_CELL;
    map.nx = static_cast<int>(std::ceil((l.x1 - l.x0) / MAP_CELL)) + 2;
    map.nz = static_cast<int>(std::ceil((l.z1 - l.z0) / MAP_CELL)) + 2;
    size_t cells = static_cast<size_t>(map.nx) * static_cast<size_t>(map.nz);
    map.clearTop.assign(cells, NOTHING);
    map.reachTop.assign(cells, NOTHING);
    map.covered.assign(cells, 0);
    size_t last = surfaces->size();
    MapRoad(*surfaces, first, last, &map);

    // Where the place falls away outside the loop, only what stands inboard of the road stays;
    // on a ship, what stands inboard of its side.
    const LevelTheme& t = GetLevelTheme(d->theme);
    const std::vector<Vector>& hull = HullOf(d->theme);
    bool open = t.dropDepth > 0.0f && hull.empty();
    std::vector<Vector> centre = LoopOutline(geometry, 0.0f);
    std::vector<Vector> edge = LoopOutline(geometry, t.kerbWidth + t.vergeWidth);
    AddGround(geometry, map, l, open ? &edge : nullptr, hull.empty() ? nullptr : &hull, surfaces);
    if (!hull.empty())
    {
        AddHullSide(geometry, map, l, hull, l.groundY + t.dropDepth, surfaces);
    }

    std::vector<int> solid(pieces.size(), 0);
    std::vector<uint8_t> keep(static_cast<size_t>(l.item) + 1, 1);
    for (size_t k = 0; k < pieces.size(); ++k)
    {
        const PlacePiece& p = pieces[k];
        if (p.ceiling)
        {
            continue;
        }
        bool fits = PieceFits(map, p, &solid[k]);
        if (fits && (open || !hull.empty()))
        {
            float x[4], z[4];
            Footprint(p, x, z);
            for (int c = 0; c < 4; ++c)
            {
                fits = fits && InsideOutline(open ? centre : hull, x[c], z[c]);
            }
        }
        if (!fits)
        {
            keep[static_cast<size_t>(p.item)] = 0;
        }
    }
    for (size_t k = 0; k < pieces.size(); ++k)
    {
        const PlacePiece& p = pieces[k];
        if (!keep[static_cast<size_t>(p.item)])
        {
            continue;
        }
        Emitter e{geometry, surfaces, LEVEL_SURFACE_PLACE | (solid[k] ? LEVEL_SURFACE_SOLID : 0u)};
        switch (p.shape)
        {
        case PLACE_DRUM:
            EmitDrum(e, p);
            break;
        case PLACE_GABLE:
            EmitGable(e, p);
            break;
        default:
            EmitBox(e, p);
            break;
        }
    }
}
