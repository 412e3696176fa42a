// The places the race tracks run through: furniture keeps off the road it stands beside, what a
// car can reach from the road is solid, and the two tracks of a theme pass the same place.
#include "level/level_list.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/level_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace
{
struct DerivedLevel
{
    LevelGeometry geometry;
    std::vector<LevelSurface> surfaces;
};

DerivedLevel Derive(int level, int reversed)
{
    DerivedLevel d;
    EXPECT_EQ(BuildLevelGeometry(GetLevelDesign(level), &d.geometry), 1);
    DeriveLevelSurfaces(d.geometry, reversed, &d.surfaces);
    return d;
}

std::vector<int> RaceTracks()
{
    std::vector<int> tracks;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        if (GetLevelDesign(level)->kind == LEVEL_DESIGN_LOOP)
        {
            tracks.push_back(level);
        }
    }
    return tracks;
}

bool IsPlace(const LevelSurface& s)
{
    return (s.flags & LEVEL_SURFACE_PLACE) != 0;
}

// The place's ground is the one floor of the place; its furniture is everything else.
bool IsGround(const LevelSurface& s)
{
    return IsPlace(s) && s.kind == SURFACE_KIND_VERGE;
}

bool IsDriven(const LevelSurface& s)
{
    return !IsPlace(s) && s.section >= 0 && (s.flags & LEVEL_SURFACE_DRIVABLE) &&
           (s.kind == SURFACE_KIND_ROAD || s.kind == SURFACE_KIND_KERB ||
            s.kind == SURFACE_KIND_VERGE || s.kind == SURFACE_KIND_SHINY ||
            s.kind == SURFACE_KIND_RAMP || s.kind == SURFACE_KIND_KEYS);
}

// Points spread over a polygon no further apart than step.
std::vector<Vector> Samples(const LevelSurface& s, float step)
{
    std::vector<Vector> points;
    const Vector& a = s.corners[0];
    for (int t = 1; t + 1 < s.cornerCount; ++t)
    {
        const Vector& b = s.corners[t];
        const Vector& c = s.corners[t + 1];
        Vector ab = SubtractVectors(b, a), ac = SubtractVectors(c, a);
        float span = std::max(VectorLength(&ab), VectorLength(&ac));
        int n = std::max(1, static_cast<int>(std::ceil(span / step)));
        for (int i = 0; i <= n; ++i)
        {
            for (int j = 0; i + j <= n; ++j)
            {
                float u = static_cast<float>(i) / n, v = static_cast<float>(j) / n;
                points.push_back(AddVectors(a, AddVectors(ScaleVector(ab, u), ScaleVector(ac, v))));
            }
        }
    }
    return points;
}

float DistanceSeenFromAbove(const LevelSurface& s, const Vector& p)
{
    if (LevelSurfaceCovers(s, p.x, p.z))
    {
        return 0.0f;
    }
    float best = 1e30f;
    for (int i = 0; i < s.cornerCount; ++i)
    {
        const Vector& a = s.corners[i];
        const Vector& b = s.corners[(i + 1) % s.cornerCount];
        float ex = b.x - a.x, ez = b.z - a.z, len = ex * ex + ez * ez;
        float t =
            len > 0.0f ? std::clamp(((p.x - a.x) * ex + (p.z - a.z) * ez) / len, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, std::hypot(p.x - a.x - ex * t, p.z - a.z - ez * t));
    }
    return best;
}

float HighestPoint(const LevelSurface& s)
{
    float top = 1e30f;
    for (int i = 0; i < s.cornerCount; ++i)
    {
        top = std::min(top, s.corners[i].y);
    }
    return top;
}

// x from, x to, z from, z to of a surface seen from above.
void BoundsOf(const LevelSurface& s, float b[4])
{
    b[0] = b[2] = 1e30f;
    b[1] = b[3] = -1e30f;
    for (int i = 0; i < s.cornerCount; ++i)
    {
        b[0] = std::min(b[0], s.corners[i].x);
        b[1] = std::max(b[1], s.corners[i].x);
        b[2] = std::min(b[2], s.corners[i].z);
        b[3] = std::max(b[3], s.corners[i].z);
    }
}

// The road's surfaces by square, each in every square within reach of it.
struct RoadIndex
{
    float cell;
    std::map<std::pair<int, int>, std::vector<const LevelSurface*>> cells;

    RoadIndex(const std::vector<LevelSurface>& surfaces, bool (*pick)(const LevelSurface&),
              float reach, float cellSize = 256.0f)
        : cell(cellSize)
    {
        for (const LevelSurface& s : surfaces)
        {
            if (!pick(s))
            {
                continue;
            }
            float b[4];
            BoundsOf(s, b);
            for (int j = Cell(b[2] - reach); j <= Cell(b[3] + reach); ++j)
            {
                for (int i = Cell(b[0] - reach); i <= Cell(b[1] + reach); ++i)
                {
                    cells[{i, j}].push_back(&s);
                }
            }
        }
    }
    int Cell(float v) const
    {
        return static_cast<int>(std::floor(v / cell));
    }
    const std::vector<const LevelSurface*>& Near(const Vector& p) const
    {
        static const std::vector<const LevelSurface*> none;
        auto it = cells.find({Cell(p.x), Cell(p.z)});
        return it == cells.end() ? none : it->second;
    }
    // Whether any indexed surface is within reach of some part of s.
    bool AnyNear(const LevelSurface& s) const
    {
        float b[4];
        BoundsOf(s, b);
        for (int j = Cell(b[2]); j <= Cell(b[3]); ++j)
        {
            for (int i = Cell(b[0]); i <= Cell(b[1]); ++i)
            {
                if (cells.count({i, j}))
                {
                    return true;
                }
            }
        }
        return false;
    }
};

bool InsideLoop(const LevelGeometry& g, const Vector& p)
{
    bool inside = false;
    for (size_t i = 0, j = g.rings.size() - 1; i < g.rings.size(); j = i++)
    {
        const Vector& a = g.rings[i].centre;
        const Vector& b = g.rings[j].centre;
        if ((a.z > p.z) != (b.z > p.z) && p.x < (b.x - a.x) * (p.z - a.z) / (b.z - a.z) + a.x)
        {
            inside = !inside;
        }
    }
    return inside;
}

// Every surface the road is made of: what the place must keep its clearance from.
bool IsRoadWork(const LevelSurface& s)
{
    return !IsPlace(s) && s.section >= 0;
}

float HeightAt(const LevelSurface& s, const Vector& p)
{
    Vector n = LevelSurfaceNormal(s);
    const Vector& c = s.corners[0];
    return std::fabs(n.y) < 1e-4f ? HighestPoint(s)
                                  : c.y - (n.x * (p.x - c.x) + n.z * (p.z - c.z)) / n.y;
}

std::vector<LevelSurface> PlaceOf(const std::vector<LevelSurface>& surfaces)
{
    std::vector<LevelSurface> place;
    std::copy_if(surfaces.begin(), surfaces.end(), std::back_inserter(place), IsPlace);
    return place;
}

// The ceiling over an indoor place and its frame, which the lamps hang from.
bool IsCeiling(const LevelSurface& s, int theme)
{
    float ceiling = 0.0f;
    if (!IsPlace(s) || !GetThemeCeilingY(theme, &ceiling))
    {
        return false;
    }
    for (int i = 0; i < s.cornerCount; ++i)
    {
        if (s.corners[i].y > ceiling + PLACE_CEILING_DEPTH)
        {
            return false;
        }
    }
    return true;
}

// The first few faults of a place against the road: furniture within the road's clearance
// seen from above, unless high over it, or ground above the road it lies under.
std::string FindClearanceFaults(const std::vector<LevelSurface>& surfaces, int theme)
{
    RoadIndex road(surfaces, IsRoadWork, PLACE_ROAD_CLEARANCE);
    std::string faults;
    int count = 0;
    for (const LevelSurface& s : surfaces)
    {
        if (!IsPlace(s) || IsCeiling(s, theme) || !road.AnyNear(s))
        {
            continue;
        }
        bool ground = IsGround(s);
        for (const Vector& p : Samples(s, ground ? 128.0f : 64.0f))
        {
            for (const LevelSurface* r : road.Near(p))
            {
                float apart = DistanceSeenFromAbove(*r, p);
                bool fault = ground ? apart == 0.0f && IsDriven(*r) && p.y < HeightAt(*r, p)
                                    : apart < PLACE_ROAD_CLEARANCE - 0.5f &&
                                          p.y > HighestPoint(*r) - PLACE_HEADROOM + 0.5f;
                if (fault)
                {
                    faults += "kind " + std::to_string(s.kind) + " at " + std::to_string(p.x) +
                              " " + std::to_string(p.y) + " " + std::to_string(p.z) + ", " +
                              std::to_string(apart) + " from kind " + std::to_string(r->kind) +
                              "\n";
                    if (++count >= 5)
                    {
                        return faults;
                    }
                    break;
                }
            }
        }
    }
    return faults;
}
} // namespace

// Seen from above, no furniture stands within the clearance of anything the road is made of
// (road, kerb, verge, walls, fronts, tunnels, lamps) unless it is high over it, and the ground
// lies under the road wherever the two meet. Driven the other way the place is the same.
TEST(LevelPlaces, FurnitureKeepsClearOfTheRoadOnEveryTrackBothWays)
{
    for (int level : RaceTracks())
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        DerivedLevel d = Derive(level, 0);
        EXPECT_EQ(FindClearanceFaults(d.surfaces, GetLevelDesign(level)->theme), "");
        std::vector<LevelSurface> place = PlaceOf(d.surfaces);
        EXPECT_GT(std::count_if(place.begin(), place.end(),
                                [](const LevelSurface& s) { return !IsGround(s); }),
                  100);
        std::vector<LevelSurface> reversed = PlaceOf(Derive(level, 1).surfaces);
        ASSERT_EQ(reversed.size(), place.size());
        for (size_t i = 0; i < place.size(); ++i)
        {
            EXPECT_EQ(memcmp(place[i].corners, reversed[i].corners, sizeof(place[i].corners)), 0);
            EXPECT_EQ(place[i].flags, reversed[i].flags);
        }
    }
}

// Indoors the ceiling covers the whole place and every lamp's cords end at it; nothing but the
// cords reaches into the ceiling's frame. Outdoors there is no ceiling and lamps stand on posts.
TEST(LevelPlaces, IndoorLampsHangFromTheCeilingOverTheWholePlace)
{
    int indoor = 0;
    for (int level : RaceTracks())
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        const int theme = GetLevelDesign(level)->theme;
        DerivedLevel d = Derive(level, 0);
        std::vector<LevelLamp> lamps;
        DeriveLevelLamps(d.geometry, &lamps);
        ASSERT_FALSE(lamps.empty());
        float ceiling = 0.0f;
        const bool roofed = GetThemeCeilingY(theme, &ceiling) != 0;
        EXPECT_EQ(roofed, GetLevelTheme(theme).indoor != 0);
        if (!roofed)
        {
            for (const LevelLamp& lamp : lamps)
            {
                EXPECT_FALSE(lamp.hanging);
            }
            continue;
        }
        ++indoor;
        std::vector<const LevelSurface*> panes, props;
        for (const LevelSurface& s : d.surfaces)
        {
            if (IsCeiling(s, theme) && LevelSurfaceNormal(s).y > 0.99f &&
                std::fabs(s.corners[0].y - ceiling) < 0.5f)
            {
                panes.push_back(&s);
            }
        }
        int faults = 0;
        for (const LevelSurface& s : d.surfaces)
        {
            if (IsPlace(s))
            {
                continue;
            }
            if (s.kind == SURFACE_KIND_PROP)
            {
                props.push_back(&s);
            }
            const float limit = s.kind == SURFACE_KIND_PROP ? 0.0f : PLACE_CEILING_DEPTH;
            if (HighestPoint(s) < ceiling + limit - 0.5f && faults++ < 5)
            {
                ADD_FAILURE() << "kind " << s.kind << " at " << s.corners[0].x << " "
                              << s.corners[0].z << " reaches " << ceiling - HighestPoint(s)
                              << " into the ceiling";
            }
            if (!IsDriven(s))
            {
                continue;
            }
            Vector c = {0.0f, 0.0f, 0.0f};
            for (int i = 0; i < s.cornerCount; ++i)
            {
                c = AddVectors(c, ScaleVector(s.corners[i], 1.0f / s.cornerCount));
            }
            bool covered = false;
            for (size_t k = 0; k < panes.size() && !covered; ++k)
            {
                covered = LevelSurfaceCovers(*panes[k], c.x, c.z);
            }
            if (!covered && faults++ < 5)
            {
                ADD_FAILURE() << "no ceiling over the road at " << c.x << " " << c.z;
            }
        }
        // Every lamp's fitting reaches up to it by a cord over its shade.
        for (const LevelLamp& lamp : lamps)
        {
            EXPECT_TRUE(lamp.hanging);
            bool hung = false;
            for (const LevelSurface* s : props)
            {
                bool over = DistanceSeenFromAbove(*s, lamp.position) < 200.0f;
                hung = hung || (over && std::fabs(HighestPoint(*s) - ceiling) < 0.5f);
            }
            if (!hung && faults++ < 5)
            {
                ADD_FAILURE() << "the lamp at " << lamp.position.x << " " << lamp.position.z
                              << " ends short of the ceiling";
            }
        }
    }
    EXPECT_GE(indoor, 5);
}

// A car off the road can hit anything near the drivable surface and not far above it: all of
// that collides. What lies well beyond any car's reach, further than the largest item (a
// stretch of the room's wall) from it, is only drawn.
TEST(LevelPlaces, WhatACarCanReachIsSolid)
{
    for (int level : RaceTracks())
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        DerivedLevel d = Derive(level, 0);
        RoadIndex driven(d.surfaces, IsDriven, PLACE_REACH);
        const float beyond = PLACE_REACH + 2200.0f;
        RoadIndex far(d.surfaces, IsDriven, beyond, 2048.0f);
        int faults = 0, drawnOnly = 0;
        for (const LevelSurface& s : d.surfaces)
        {
            if (!IsPlace(s))
            {
                continue;
            }
            if (s.flags & LEVEL_SURFACE_SOLID)
            {
                bool near = false;
                for (int i = 0; i < s.cornerCount && !near; ++i)
                {
                    for (const LevelSurface* r : far.Near(s.corners[i]))
                    {
                        near = near || DistanceSeenFromAbove(*r, s.corners[i]) < beyond;
                    }
                }
                if (!near && faults++ < 5)
                {
                    ADD_FAILURE() << "kind " << s.kind << " at " << s.corners[0].x << " "
                                  << s.corners[0].z << " is solid out of every car's reach";
                }
                continue;
            }
            ++drawnOnly;
            if (!driven.AnyNear(s))
            {
                continue;
            }
            for (const Vector& p : Samples(s, 64.0f))
            {
                bool reached = false;
                for (const LevelSurface* r : driven.Near(p))
                {
                    if (DistanceSeenFromAbove(*r, p) < PLACE_REACH - 0.5f &&
                        p.y > HighestPoint(*r) - PLACE_REACH_UP + 0.5f)
                    {
                        reached = true;
                        break;
                    }
                }
                if (reached && faults++ < 5)
                {
                    ADD_FAILURE() << "kind " << s.kind << " at " << p.x << " " << p.y << " " << p.z
                                  << " is in reach but not solid";
                }
                if (reached)
                {
                    break;
                }
            }
        }
        EXPECT_GT(drawnOnly, 0);
    }
}

// A theme's tracks run through one place: what one track's place has and the other's lacks
// stands where the other's road runs.
TEST(LevelPlaces, TheTwoTracksOfAThemePassTheSamePlace)
{
    std::map<int, std::vector<int>> themes;
    for (int level : RaceTracks())
    {
        themes[GetLevelDesign(level)->theme].push_back(level);
    }
    auto Key = [](const LevelSurface& s)
    {
        std::string key(reinterpret_cast<const char*>(s.corners), sizeof(s.corners));
        return key + std::to_string(s.kind);
    };
    int pairs = 0;
    for (const auto& [theme, levels] : themes)
    {
        if (levels.size() < 2)
        {
            continue;
        }
        ++pairs;
        DerivedLevel a = Derive(levels[0], 0), b = Derive(levels[1], 0);
        // On a ship the whole deck is one place; elsewhere a drop outside the loop cuts it.
        bool open = GetLevelTheme(theme).dropDepth > 0.0f && !GetThemeHull(theme, nullptr);
        for (int pass = 0; pass < 2; ++pass)
        {
            const DerivedLevel& from = pass ? b : a;
            const DerivedLevel& other = pass ? a : b;
            SCOPED_TRACE(LevelInfoTable[levels[pass]].Directory);
            std::set<std::string> there;
            for (const LevelSurface& s : other.surfaces)
            {
                if (IsPlace(s) && !IsGround(s))
                {
                    there.insert(Key(s));
                }
            }
            // The largest item (a row house, a shelf unit) reaches this far from where the
            // other road's clearance took it away.
            const float item = 2000.0f;
            RoadIndex road(other.surfaces, IsRoadWork, item, item);
            size_t shared = 0, missing = 0;
            for (const LevelSurface& s : from.surfaces)
            {
                if (!IsPlace(s) || IsGround(s))
                {
                    continue;
                }
                if (there.count(Key(s)))
                {
                    ++shared;
                    continue;
                }
                Vector c = {0.0f, 0.0f, 0.0f};
                for (int i = 0; i < s.cornerCount; ++i)
                {
                    c = AddVectors(c, ScaleVector(s.corners[i], 1.0f / s.cornerCount));
                }
                // Where the place falls away outside the loop, only its inboard part is kept.
                bool near = open && !InsideLoop(other.geometry, c);
                for (const LevelSurface* r : road.Near(c))
                {
                    near = near || DistanceSeenFromAbove(*r, c) < item;
                }
                if (!near && missing++ < 5)
                {
                    ADD_FAILURE() << "kind " << s.kind << " at " << c.x << " " << c.z
                                  << " is not in the other track's place";
                }
            }
            if (!open)
            {
                EXPECT_GT(shared, 100u);
            }
        }
    }
    EXPECT_GE(pairs, 5);
}

namespace
{
float DistanceToOutline(const std::vector<Vector>& outline, const Vector& p)
{
    float best = 1e30f;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const Vector& a = outline[i];
        const Vector& b = outline[(i + 1) % outline.size()];
        float ex = b.x - a.x, ez = b.z - a.z, len = ex * ex + ez * ez;
        float t = len > 0.0f ? std::clamp(((p.x - a.x) * ex + (p.z - a.z) * ez) / len, 0.0f, 1.0f)
                             : 0.0f;
        best = std::min(best, std::hypot(p.x - a.x - ex * t, p.z - a.z - ez * t));
    }
    return best;
}

bool InsideOutlineSeenFromAbove(const std::vector<Vector>& outline, const Vector& p)
{
    bool inside = false;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    {
        const Vector& a = outline[i];
        const Vector& b = outline[j];
        if ((a.z > p.z) != (b.z > p.z) && p.x < (b.x - a.x) * (p.z - a.z) / (b.z - a.z) + a.x)
        {
            inside = !inside;
        }
    }
    return inside;
}
} // namespace

// Every track of a ship's theme runs on the one deck: its road lies inboard of the ship's side,
// and only that side goes down to the sea, which lies at one height under every track.
TEST(LevelPlaces, AShipHoldsEveryTrackOfItsTheme)
{
    int tracks = 0;
    std::set<float> seas;
    for (int level : RaceTracks())
    {
        int theme = GetLevelDesign(level)->theme;
        std::vector<Vector> hull;
        if (!GetThemeHull(theme, &hull))
        {
            continue;
        }
        ++tracks;
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        float deck = GetThemeGroundY(theme);
        int roadOutside = 0, dropInside = 0, hullSide = 0;
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            for (const LevelSurface& s : Derive(level, reversed).surfaces)
            {
                bool sea = !IsPlace(s) && s.section < 0 && s.kind == SURFACE_KIND_TOP;
                if (sea)
                {
                    seas.insert(s.corners[0].y);
                    continue;
                }
                bool deep = false, offSide = false;
                for (int c = 0; c < s.cornerCount; ++c)
                {
                    deep = deep || s.corners[c].y > deck + 500.0f;
                    offSide = offSide || DistanceToOutline(hull, s.corners[c]) > 61.0f;
                    if (!IsPlace(s) && !InsideOutlineSeenFromAbove(hull, s.corners[c]))
                    {
                        ++roadOutside;
                    }
                }
                if (deep)
                {
                    ++(IsPlace(s) && !offSide ? hullSide : dropInside);
                }
            }
        }
        EXPECT_EQ(roadOutside, 0);
        EXPECT_EQ(dropInside, 0);
        EXPECT_GT(hullSide, 0);
    }
    EXPECT_GE(tracks, 2);
    EXPECT_EQ(seas.size(), 1u);
}
