// The built-in level descriptions: every level must be drivable as described, and the surfaces
// every level file is derived from must follow the rules other files rely on.
#include "level/level_list.h"
#include "level/triggers.h"
#include "maths/rotation.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/level_keyboard.h"
#include "tools/databuild/trigger_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
// A car is about 60 units wide.
constexpr float MIN_ROAD_WIDTH = 5 * 60.0f;

float HorizontalDistance(const Vector& a, const Vector& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

float LoopGap(float a, float b, float length)
{
    float d = std::fabs(a - b);
    return std::min(d, length - d);
}

// Where a grid slot stands: five columns 80 apart, rows 100 apart behind the start, layers of 50
// cars 50 units up (the start-grid placement's own rule).
Vector GridSlot(const LevelStart& start, int slot)
{
    Matrix m;
    BuildRotationY(&m, -start.rotation);
    Vector local = {static_cast<float>((slot % 5) * 80 - 40), -50.0f * (slot / 50),
                    -100.0f * ((slot % 50) / 5)};
    Vector out;
    RotateVector(&m, &local, &out);
    return AddVectors(out, start.position);
}

struct DerivedLevel
{
    LevelGeometry geometry;
    std::vector<LevelSurface> surfaces;
};

DerivedLevel Derive(int level, int reversed = 0)
{
    DerivedLevel d;
    EXPECT_EQ(BuildLevelGeometry(GetLevelDesign(level), &d.geometry), 1);
    DeriveLevelSurfaces(d.geometry, reversed, &d.surfaces);
    return d;
}
} // namespace

TEST(LevelDesign, EveryLevelOfTheTableHasADescriptionOfItsType)
{
    std::set<float> lengths;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        const LevelDesign* design = GetLevelDesign(level);
        ASSERT_NE(design, nullptr);
        int type = LevelInfoTable[level].Type;
        int expected = type == LEVEL_TYPE_RACE      ? LEVEL_DESIGN_LOOP
                       : type == LEVEL_TYPE_SPECIAL ? LEVEL_DESIGN_SCENE
                                                    : LEVEL_DESIGN_ARENA;
        EXPECT_EQ(design->kind, expected);
        DerivedLevel d = Derive(level);
        EXPECT_GT(d.surfaces.size(), 100u);
        if (design->kind == LEVEL_DESIGN_LOOP)
        {
            lengths.insert(d.geometry.length);
            std::set<int> kinds;
            for (int f = 0; f < design->featureCount; ++f)
            {
                kinds.insert(design->features[f].kind);
            }
            // Every track has lamps, a narrow part or a shortcut, and something to jump or pass
            // under or slide on.
            EXPECT_TRUE(kinds.count(FEATURE_LAMPS));
            EXPECT_TRUE(kinds.count(FEATURE_NARROW) || kinds.count(FEATURE_SHORTCUT));
            EXPECT_GE(kinds.size(), 4u);
        }
    }
    EXPECT_EQ(GetLevelDesign(-1), nullptr);
    EXPECT_EQ(GetLevelDesign(BUILTIN_LEVEL_COUNT), nullptr);
    EXPECT_EQ(lengths.size(), static_cast<size_t>(RACE_TRACK_COUNT));
}

namespace
{
// The first fault of each kind a loop has, or nothing.
std::string FindLoopFaults(const DerivedLevel& d)
{
    const LevelDesign* design = d.geometry.design;
    const LevelTheme& theme = GetLevelTheme(design->theme);
    const std::vector<LevelRing>& rings = d.geometry.rings;
    if (rings.size() < 50)
    {
        return "too few rings";
    }
    std::string faults;
    auto Fault = [&faults](const std::string& what)
    {
        if (faults.find(what.substr(0, what.find(':'))) == std::string::npos)
        {
            faults += what + "\n";
        }
    };
    float length = d.geometry.length;
    float step = length / rings.size();
    for (size_t k = 0; k < rings.size(); ++k)
    {
        const LevelRing& a = rings[k];
        const LevelRing& b = rings[(k + 1) % rings.size()];
        // Closed: the rings are evenly spaced all the way round, the last joining the first.
        Vector between = SubtractVectors(b.centre, a.centre);
        float gap = VectorLength(&between);
        if (gap > step * 1.2f || gap < step * 0.5f)
        {
            Fault("gap: ring " + std::to_string(k));
        }
        // The road never narrows below a few car widths.
        if (2.0f * a.halfWidth < MIN_ROAD_WIDTH)
        {
            Fault("narrow: ring " + std::to_string(k));
        }
        // The inside of a bend does not fold back on itself.
        float edge = a.halfWidth + theme.kerbWidth + theme.vergeWidth + 60.0f;
        for (int side = -1; side <= 1; side += 2)
        {
            Vector pa = AddVectors(a.centre, ScaleVector(a.right, side * edge));
            Vector pb = AddVectors(b.centre, ScaleVector(b.right, side * edge));
            if (DotProduct(SubtractVectors(pb, pa), a.forward) <= 0.0f)
            {
                Fault("fold: ring " + std::to_string(k) + " at " + std::to_string(a.distance));
            }
        }
    }
    // No two parts of the road come so close that one's walls stand on the other, but where one
    // passes over the other on a bridge.
    for (size_t i = 0; i < rings.size(); ++i)
    {
        const LevelRing& a = rings[i];
        float ea = a.halfWidth + theme.kerbWidth + theme.vergeWidth + 60.0f;
        for (size_t j = i + 1; j < rings.size(); ++j)
        {
            const LevelRing& b = rings[j];
            float eb = b.halfWidth + theme.kerbWidth + theme.vergeWidth + 60.0f;
            if (LoopGap(a.distance, b.distance, length) < 2.0f * (ea + eb))
            {
                continue;
            }
            if (HorizontalDistance(a.centre, b.centre) < ea + eb &&
                std::fabs(a.centre.y - b.centre.y) < LEVEL_BRIDGE_RISE)
            {
                Fault("close: " + std::to_string(a.distance) + " and " +
                      std::to_string(b.distance));
            }
        }
    }
    // Features lie on the loop, clear of the start.
    for (int f = 0; f < design->featureCount; ++f)
    {
        const LevelFeature& feature = design->features[f];
        if (feature.start < LEVEL_START_CLEAR + 300.0f ||
            feature.start + feature.length > length - LEVEL_START_CLEAR - 300.0f)
        {
            Fault("feature: " + std::to_string(f) + " of a loop " + std::to_string(length));
        }
    }
    return faults;
}
} // namespace

TEST(LevelDesign, EveryRaceTrackIsADrivableClosedLoop)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        if (GetLevelDesign(level)->kind == LEVEL_DESIGN_LOOP)
        {
            EXPECT_EQ(FindLoopFaults(Derive(level)), "") << LevelInfoTable[level].Directory;
        }
    }
}

TEST(LevelDesign, EveryRaceTrackChangesWidthClimbsAndBanksItsBends)
{
    int banked = 0, tracks = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const LevelDesign* design = GetLevelDesign(level);
        if (design->kind != LEVEL_DESIGN_LOOP)
        {
            continue;
        }
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        DerivedLevel d = Derive(level);
        ++tracks;
        // Away from the narrow parts, islands and branches the road still widens and narrows,
        // climbs and drops, and leans into its bends.
        const uint32_t shaped = (1u << FEATURE_NARROW) | (1u << FEATURE_SHORTCUT) |
                                (1u << FEATURE_JUMP);
        float widest = 0.0f, narrowest = 1e9f, low = 1e9f, high = -1e9f, bank = 0.0f;
        for (const LevelRing& r : d.geometry.rings)
        {
            bank = std::max(bank, std::fabs(r.bank));
            if ((r.features & shaped) || r.split > 0.0f)
            {
                continue;
            }
            widest = std::max(widest, r.halfWidth);
            narrowest = std::min(narrowest, r.halfWidth);
            low = std::min(low, -r.centre.y);
            high = std::max(high, -r.centre.y);
        }
        EXPECT_GE(widest, narrowest * 1.2f);
        // The first street's table-top stands on its crest, where the driving tests take every
        // car over it: a steeper climb or fall there changes how they take off and land.
        EXPECT_GE(high - low, level == 0 ? 120.0f : 150.0f);
        banked += bank >= 8.0f * 3.14159265f / 180.0f;
    }
    // Floors indoors lean little; the streets, yards, roofs, decks and toy tracks do.
    EXPECT_GE(banked, tracks / 2);
}

namespace
{
// 1 when the segment from a to b passes through the surface.
bool Crosses(const LevelSurface& s, const Vector& a, const Vector& b)
{
    Vector n = LevelSurfaceNormal(s);
    float da = DotProduct(n, SubtractVectors(a, s.corners[0]));
    float db = DotProduct(n, SubtractVectors(b, s.corners[0]));
    if ((da > 0.0f) == (db > 0.0f) || da == db)
    {
        return false;
    }
    Vector p = AddVectors(a, ScaleVector(SubtractVectors(b, a), da / (da - db)));
    for (int i = 0; i < s.cornerCount; ++i)
    {
        const Vector& c = s.corners[i];
        const Vector& d = s.corners[(i + 1) % s.cornerCount];
        if (DotProduct(CrossProduct(SubtractVectors(d, c), SubtractVectors(p, c)), n) > 0.01f)
        {
            return false;
        }
    }
    return true;
}

// A car and a roof's height over the road.
constexpr float BRIDGE_CLEARANCE = 250.0f;
constexpr float CAR_PATH_HEIGHT = 80.0f;
} // namespace

TEST(LevelDesign, ABridgeClearsTheRoadBelowAndHasSides)
{
    int bridges = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        if (GetLevelDesign(level)->kind != LEVEL_DESIGN_LOOP)
        {
            continue;
        }
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        DerivedLevel d = Derive(level);
        const std::vector<LevelRing>& rings = d.geometry.rings;
        const size_t n = rings.size();
        const LevelTheme& theme = GetLevelTheme(d.geometry.design->theme);
        bool crossed = false;
        for (size_t k = 0; k < n; ++k)
        {
            const LevelRing& r = rings[k];
            if (r.underClear > 0.0f)
            {
                crossed = true;
                // Under the deck there is room for a car and more.
                EXPECT_GE(r.underClear - LEVEL_BRIDGE_DECK, BRIDGE_CLEARANCE) << "ring " << k;
            }
            if (r.overDepth <= 0.0f && r.underClear <= 0.0f)
            {
                continue;
            }
            // A car's way along either road, across its width, hits nothing, and nothing of the
            // road below stands through the bridge's deck.
            const LevelRing& next = rings[(k + 1) % n];
            std::vector<float> heights = {CAR_PATH_HEIGHT, BRIDGE_CLEARANCE};
            if (r.overDepth > 0.0f)
            {
                heights.push_back(-0.5f * LEVEL_BRIDGE_DECK);
            }
            // Over the road as it leans.
            auto Over = [](const LevelRing& ring, float across, float height)
            {
                float o = across * ring.halfWidth;
                Vector p = AddVectors(ring.centre, ScaleVector(ring.right, o * std::cos(ring.bank)));
                p.y += o * std::sin(ring.bank) - height;
                return p;
            };
            for (float across : {-0.6f, 0.0f, 0.6f})
            {
                for (float height : heights)
                {
                    Vector a = Over(r, across, height), b = Over(next, across, height);
                    for (const LevelSurface& s : d.surfaces)
                    {
                        ASSERT_FALSE(Crosses(s, a, b))
                            << "ring " << k << " across " << across << " up " << height
                            << " hits a surface of kind " << s.kind << " at " << s.distance;
                    }
                }
            }
            if (r.overDepth <= 0.0f)
            {
                continue;
            }
            // The bridge has sides: a car driving off either edge is stopped before the drop.
            for (int side = -1; side <= 1; side += 2)
            {
                float reach = r.halfWidth + theme.kerbWidth + theme.vergeWidth + 100.0f;
                Vector a = Vector{r.centre.x, r.centre.y - CAR_PATH_HEIGHT, r.centre.z};
                Vector b = AddVectors(a, ScaleVector(r.right, side * reach));
                bool stopped = false;
                for (const LevelSurface& s : d.surfaces)
                {
                    stopped = stopped || (s.kind == SURFACE_KIND_WALL && Crosses(s, a, b));
                }
                EXPECT_TRUE(stopped) << "ring " << k << " side " << side;
            }
        }
        bridges += crossed;
    }
    // The toy track's bridge in the playroom and the flyover in the town.
    EXPECT_GE(bridges, 2);
}

TEST(LevelDesign, TheStartGridStandsOnFlatRoadFacingTheWayDriven)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        DerivedLevel d = Derive(level);
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            LevelStart start = GetLevelStart(d.geometry, reversed);
            float y = 0.0f;
            ASSERT_TRUE(FindSurfaceBelow(d.surfaces, start.position.x, start.position.y,
                                         start.position.z, &y));
            EXPECT_NEAR(y - start.position.y, LEVEL_START_HEIGHT, 1.0f);
            if (GetLevelDesign(level)->kind != LEVEL_DESIGN_LOOP)
            {
                // The grid of an arena or scene stands on its floor, clear of the props.
                for (int slot : {0, 4, 45, 49, 299})
                {
                    Vector p = GridSlot(start, slot);
                    float under = 0.0f;
                    ASSERT_TRUE(FindSurfaceBelow(d.surfaces, p.x, p.y, p.z, &under))
                        << "slot " << slot << " reversed " << reversed;
                    EXPECT_EQ(under, 0.0f) << "slot " << slot << " reversed " << reversed;
                }
                continue;
            }
            CentrelineSample c = SampleCentreline(d.geometry, 0.0f, reversed);
            Matrix m;
            BuildRotationY(&m, -start.rotation);
            EXPECT_NEAR(DotProduct(m.look, c.direction), 1.0f, 1e-4f);
            // The first layer of the grid, and the time-trial car above its last slot.
            int slots[] = {0, 4, 22, 45, 49, 299};
            for (int slot : slots)
            {
                Vector p = GridSlot(start, slot);
                float under = 0.0f;
                ASSERT_TRUE(FindSurfaceBelow(d.surfaces, p.x, p.y, p.z, &under))
                    << "slot " << slot << " reversed " << reversed;
                EXPECT_NEAR(under, c.position.y, 0.5f) << "slot " << slot;
                // With a car's half width to spare on the road itself.
                Vector offset = SubtractVectors(p, c.position);
                EXPECT_LE(std::fabs(DotProduct(offset, c.right)) + 40.0f, c.width * 0.5f)
                    << "slot " << slot;
            }
        }
    }
}

TEST(LevelDesign, SurfacesAreFlatFacingPolygonsOfTheirThemesPages)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        DerivedLevel d = Derive(level);
        const LevelTheme& theme = GetLevelTheme(GetLevelDesign(level)->theme);
        for (const LevelSurface& s : d.surfaces)
        {
            ASSERT_TRUE(s.cornerCount == 3 || s.cornerCount == 4);
            ASSERT_GE(s.page, 0);
            ASSERT_LT(s.page, LEVEL_PAGE_COUNT);
            EXPECT_EQ(s.material, theme.pageMaterial[s.page]);
            EXPECT_EQ(s.page, theme.kindPage[s.kind]);
            Vector n = LevelSurfaceNormal(s);
            ASSERT_NEAR(VectorLength(&n), 1.0f, 1e-3f);
            for (int i = 0; i < s.cornerCount; ++i)
            {
                ASSERT_TRUE(std::isfinite(s.corners[i].x) && std::isfinite(s.corners[i].y) &&
                            std::isfinite(s.corners[i].z));
                ASSERT_NEAR(DotProduct(n, SubtractVectors(s.corners[i], s.corners[0])), 0.0f, 1.0f);
            }
            bool floor = s.kind == SURFACE_KIND_ROAD || s.kind == SURFACE_KIND_KERB ||
                         s.kind == SURFACE_KIND_VERGE || s.kind == SURFACE_KIND_SHINY ||
                         s.kind == SURFACE_KIND_FLOOR;
            if (floor)
            {
                // Floors are seen and driven on from above (y grows downwards).
                ASSERT_LT(n.y, -0.7f) << "kind " << s.kind;
                ASSERT_TRUE(s.flags & LEVEL_SURFACE_DRIVABLE);
            }
            EXPECT_EQ(s.kind == SURFACE_KIND_SHINY, (s.flags & LEVEL_SURFACE_MIRROR) != 0);
        }
    }
}

TEST(LevelDesign, DerivationIsDeterministicAndReversedOnlyMeasuresTheOtherWay)
{
    for (int level : {0, 4, 16})
    {
        DerivedLevel a = Derive(level), b = Derive(level), r = Derive(level, 1);
        ASSERT_EQ(a.surfaces.size(), b.surfaces.size());
        ASSERT_EQ(a.surfaces.size(), r.surfaces.size());
        EXPECT_EQ(
            memcmp(a.surfaces.data(), b.surfaces.data(), a.surfaces.size() * sizeof(LevelSurface)),
            0);
        float length = a.geometry.length;
        for (size_t i = 0; i < a.surfaces.size(); ++i)
        {
            EXPECT_EQ(
                memcmp(a.surfaces[i].corners, r.surfaces[i].corners, sizeof(a.surfaces[i].corners)),
                0);
            if (a.surfaces[i].distance >= 0.0f)
            {
                // A whole number of laps, either side of it.
                float over = std::fmod(a.surfaces[i].distance + r.surfaces[i].distance, length);
                EXPECT_NEAR(std::min(over, length - over), 0.0f, 0.5f);
            }
        }
    }
}

TEST(LevelDesign, CentrelineSamplesRunBothWays)
{
    DerivedLevel d = Derive(0);
    float length = d.geometry.length;
    for (float s : {0.0f, 1234.5f, length * 0.5f, length - 10.0f})
    {
        CentrelineSample n = SampleCentreline(d.geometry, s, 0);
        CentrelineSample r = SampleCentreline(d.geometry, length - s, 1);
        EXPECT_NEAR(n.position.x, r.position.x, 0.01f);
        EXPECT_NEAR(n.position.z, r.position.z, 0.01f);
        EXPECT_NEAR(DotProduct(n.direction, r.direction), -1.0f, 1e-4f);
        EXPECT_NEAR(n.width, r.width, 0.01f);
    }
    // Wrapped distances.
    CentrelineSample a = SampleCentreline(d.geometry, 100.0f, 0);
    CentrelineSample b = SampleCentreline(d.geometry, 100.0f + length, 0);
    EXPECT_NEAR(a.position.x, b.position.x, 0.05f);
}

namespace
{
// The keys, or the road and the rest of the track round them; the room's floor far below is
// neither.
std::vector<LevelSurface> OfKind(const std::vector<LevelSurface>& surfaces, bool keys)
{
    std::vector<LevelSurface> out;
    for (const LevelSurface& s : surfaces)
    {
        if ((s.kind == SURFACE_KIND_KEYS) == keys && !(s.flags & LEVEL_SURFACE_PLACE))
        {
            out.push_back(s);
        }
    }
    return out;
}
} // namespace

// The piano's keyboard has a fixed place and height; the one level whose road runs over it has
// its road there, level and just under the height the lit keys are drawn at, showing one key
// surface a white key and nothing else, with the road going on flat all round it.
TEST(LevelDesign, ThePianoLevelsRoadIsTheKeyboardAtItsHeight)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        EXPECT_EQ(LevelHasKeyboard(GetLevelDesign(level)), level == PIANO_LEVEL) << level;
    }
    const float road = PIANO_Y + KEYBOARD_LIGHT_GAP;
    for (int reversed = 0; reversed < 2; ++reversed)
    {
        SCOPED_TRACE(reversed);
        DerivedLevel d = Derive(PIANO_LEVEL, reversed);
        std::vector<LevelSurface> keys = OfKind(d.surfaces, true);
        std::vector<LevelSurface> rest = OfKind(d.surfaces, false);
        EXPECT_EQ(keys.size(), static_cast<size_t>(PIANO_WHITE_KEYS));
        // Over the keys: a key at the road's height, and under it no other floor to show through.
        for (float x = PIANO_LEFT_X + 0.5f; x < PIANO_LEFT_X + PIANO_WIDTH; x += 17.0f)
        {
            for (float z = PIANO_FRONT_Z + 0.5f; z < PIANO_BACK_Z; z += 20.0f)
            {
                float y = 0.0f;
                ASSERT_TRUE(FindSurfaceBelow(keys, x, -10000.0f, z, &y)) << x << " " << z;
                EXPECT_NEAR(y, road, 0.01f) << x << " " << z;
                EXPECT_FALSE(FindSurfaceBelow(rest, x, -10000.0f, z, &y)) << x << " " << z;
            }
        }
        // Round the keyboard the road goes on at the same height: no hole, no step.
        for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64.0f)
        {
            float x = PIANO_LEFT_X + PIANO_WIDTH * t, z = PIANO_FRONT_Z + PIANO_DEPTH * t;
            const float round[4][2] = {{x, PIANO_FRONT_Z - 20.0f},
                                       {x, PIANO_BACK_Z + 20.0f},
                                       {PIANO_LEFT_X - 20.0f, z},
                                       {PIANO_LEFT_X + PIANO_WIDTH + 20.0f, z}};
            for (const auto& p : round)
            {
                float y = 0.0f;
                ASSERT_TRUE(FindSurfaceBelow(rest, p[0], -10000.0f, p[1], &y))
                    << p[0] << " " << p[1];
                EXPECT_NEAR(y, road, 0.01f) << p[0] << " " << p[1];
            }
        }
    }
}

namespace
{
float Offset(const LevelRing& r, const Vector& p)
{
    return (p.x - r.centre.x) * r.right.x + (p.z - r.centre.z) * r.right.z;
}

// The length of one road of a branch, along its middle.
float RouteLength(const LevelGeometry& g, int route)
{
    float total = 0.0f;
    Vector last{};
    for (float s = g.branchStart; s <= g.branchStart + g.branchLength; s += 25.0f)
    {
        CentrelineSample c = SampleCentreline(g, s, 0);
        Vector p = AddVectors(c.position, ScaleVector(c.right, BranchRouteOffset(c, route)));
        total += s > g.branchStart ? HorizontalDistance(p, last) : 0.0f;
        last = p;
    }
    return total;
}
} // namespace

// Where a track's road parts it becomes two roads of about the road's own width round a block,
// each walled and kerbed, with road under every point of both and open junctions where they part
// and rejoin at the control points named; the inside road is shorter and has the hump.
TEST(LevelDesign, ABranchPartsTheRoadIntoTwoWalledRoadsRoundABlockThatRejoin)
{
    int branched = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const LevelDesign* design = GetLevelDesign(level);
        if (design->kind != LEVEL_DESIGN_LOOP || design->branch.toPoint == 0)
        {
            continue;
        }
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        ++branched;
        DerivedLevel d = Derive(level);
        const LevelGeometry& g = d.geometry;
        const LevelBranch& branch = design->branch;
        ASSERT_GT(g.branchLength, 0.0f);
        float end = g.branchStart + g.branchLength;
        auto SectionFrom = [&g](float distance)
        {
            for (const LevelRing& r : g.rings)
            {
                if (r.distance >= distance)
                {
                    return r.section;
                }
            }
            return -1;
        };
        EXPECT_EQ(SectionFrom(g.branchStart), branch.fromPoint);
        EXPECT_EQ(SectionFrom(end), branch.toPoint);
        for (int f = 0; f < design->featureCount; ++f)
        {
            const LevelFeature& other = design->features[f];
            bool apart = other.start + other.length < g.branchStart || other.start > end;
            EXPECT_TRUE(other.kind == FEATURE_LAMPS || apart) << "feature " << f;
        }
        float step = g.length / g.rings.size();
        float maxLift = 0.0f;
        int full = 0;
        for (const LevelRing& r : g.rings)
        {
            bool inside = r.distance > g.branchStart && r.distance < end;
            EXPECT_EQ(r.split > 0.0f, inside) << r.distance;
            EXPECT_TRUE(inside || r.parting == 0.0f) << r.distance;
            maxLift = std::max(maxLift, r.lift);
            if (r.split < 1.0f)
            {
                continue;
            }
            ++full;
            // Each road about the track's own width, which its points vary.
            EXPECT_GE(r.halfWidth - r.parting, 0.8f * design->width) << r.distance;
            // The block's sides face both roads, and the block stands above them.
            int faces[2] = {0, 0};
            for (const LevelSurface& s : d.surfaces)
            {
                if (s.kind != SURFACE_KIND_WALL || std::fabs(s.distance - r.distance) > step)
                {
                    continue;
                }
                float mean = 0.0f;
                for (int i = 0; i < s.cornerCount; ++i)
                {
                    mean += Offset(r, s.corners[i]) / s.cornerCount;
                }
                if (std::fabs(std::fabs(mean) - branch.block * 0.5f) < 15.0f)
                {
                    ++faces[mean > 0.0f];
                }
            }
            EXPECT_GT(faces[0], 0) << r.distance;
            EXPECT_GT(faces[1], 0) << r.distance;
            float y = 0.0f;
            // Off the cuts between the faces, which run along and across the road.
            Vector mid = AddVectors(
                r.centre, AddVectors(ScaleVector(r.right, 10.0f), ScaleVector(r.forward, 20.0f)));
            ASSERT_EQ(FindSurfaceBelow(d.surfaces, mid.x, mid.y - 1000.0f, mid.z, &y), 1);
            EXPECT_LT(y, r.centre.y - 0.75f * LEVEL_BLOCK_HEIGHT) << "no block at " << r.distance;
        }
        EXPECT_GT(full, 10);
        EXPECT_FLOAT_EQ(maxLift, branch.jump);
        // Road under both routes from well before the parting to well after the rejoin, at the
        // road's height or on the short road's hump.
        for (int route = 0; route < 2; ++route)
        {
            for (float s = g.branchStart - 600.0f; s < end + 600.0f; s += 50.0f)
            {
                CentrelineSample c = SampleCentreline(g, s, 0);
                float offset = BranchRouteOffset(c, route);
                Vector p = AddVectors(c.position, ScaleVector(c.right, offset));
                float y = 0.0f;
                ASSERT_EQ(FindSurfaceBelow(d.surfaces, p.x, p.y - 300.0f, p.z, &y), 1) << s;
                // The road as it banks, or on the short road's hump.
                float road = p.y + offset * std::sin(c.bank) - (route == 1 ? c.lift : 0.0f);
                EXPECT_NEAR(y, road, 3.0f) << "route " << route << " at " << s;
            }
        }
        EXPECT_LT(RouteLength(g, 1), 0.93f * RouteLength(g, 0));
    }
    EXPECT_GE(branched, 3);
}
