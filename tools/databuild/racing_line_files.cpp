#include "tools/databuild/racing_line_files.h"

#include "level/level_list.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_design.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr int RINGS_PER_ZONE = 2;
constexpr float ZONE_ABOVE = 400.0f; // a car on the road, or bouncing over it, is inside
constexpr float ZONE_ABOVE_JUMP = 1000.0f;
constexpr float ZONE_BELOW = 100.0f;
constexpr float ZONE_MARGIN = 20.0f;
constexpr float LINE_MARGIN = 110.0f; // the racing line keeps half a car and some room off edges
// A car steering at a point far along its lane's line cuts inside it; where that inside is an
// island, the line keeps up to this far off it, so the cut still clears the island's nose.
constexpr float ISLAND_MARGIN = 330.0f;
// On a narrow lane the line still keeps this much room on its outer side.
constexpr float ISLAND_OUTER_ROOM = 145.0f;
constexpr float ALTERNATIVE_SHIFT = 220.0f;
constexpr int OVERTAKING_SMOOTHING = 6;                // cross-sections either way
constexpr float MIN_LANE = 2.0f * LINE_MARGIN + 40.0f; // a narrower lane is not driven
constexpr float JUMP_APPROACH = 900.0f;
// Cross-sections before and after an island where its lanes already part, each the whole road,
// so the long lane's line crosses to its side gently instead of over the island's nose.
constexpr int ISLAND_LEAD = 10;
constexpr int BAND_PASSES = 1500;
// A sample between a ring of a branch and one outside it is not yet parted.
constexpr float BRANCH_MIN_SPLIT = 1e-3f;

// One cross-section in the way driven, with the spans across it that cars drive on.
struct Section
{
    CentrelineSample c;
    float distance;
    int laneCount;      // 1, or 2 where an island or a branch's block stands between the lanes
    float lo[2], hi[2]; // each lane's edges as offsets to the right; lane 1 is the short one
    float lift[2];      // how far each lane's road stands above the centreline's height
    float clear[2][2];  // how far each lane's line keeps off its lo and hi edges
    bool branch;        // the lanes are the two roads of a branch
};

Vector Across(const CentrelineSample& c, float offset)
{
    float cb = std::cos(c.bank), sb = std::sin(c.bank);
    return {c.position.x + c.right.x * offset * cb, c.position.y + offset * sb,
            c.position.z + c.right.z * offset * cb};
}

bool Has(const CentrelineSample& c, int feature)
{
    return (c.features & (1u << feature)) != 0;
}

// What stands inside the road at each cross-section (normal direction): the tops of islands,
// as offsets to the ring's right, from the surfaces that are drawn and collided with.
void FindIslands(const LevelGeometry& g, std::vector<float>* lo, std::vector<float>* hi)
{
    size_t n = g.rings.size();
    float step = g.length / static_cast<float>(n);
    lo->assign(n, 1e30f);
    hi->assign(n, -1e30f);
    std::vector<LevelSurface> surfaces;
    DeriveLevelSurfaces(g, 0, &surfaces);
    const float islandTop = GetLevelTheme(g.design->theme).wallHeight + 40.0f;
    for (const LevelSurface& s : surfaces)
    {
        if (s.kind != SURFACE_KIND_TOP || s.distance < 0.0f)
        {
            continue;
        }
        size_t k = static_cast<size_t>(s.distance / step) % n;
        size_t rings[2] = {k, (k + 1) % n};
        float a = 1e30f, b = -1e30f;
        bool inside = true;
        for (int i = 0; i < s.cornerCount && inside; ++i)
        {
            // Each corner against the nearer of the strip's two cross-sections.
            CentrelineSample best{};
            float along = 1e30f;
            for (size_t r : rings)
            {
                CentrelineSample c = SampleCentreline(g, static_cast<float>(r) * step, 0);
                float d =
                    std::fabs(DotProduct(SubtractVectors(s.corners[i], c.position), c.direction));
                if (d < along)
                {
                    along = d;
                    best = c;
                }
            }
            float o = DotProduct(SubtractVectors(s.corners[i], best.position), best.right) /
                      std::cos(best.bank);
            // An island is low; a roof over a tunnel is not one, whatever its pieces span.
            float rise = best.position.y - s.corners[i].y;
            inside = std::fabs(o) < best.width * 0.5f - 1.0f && rise < 2.0f * islandTop;
            a = std::min(a, o);
            b = std::max(b, o);
        }
        if (!inside)
        {
            continue;
        }
        for (size_t r : rings)
        {
            (*lo)[r] = std::min((*lo)[r], a);
            (*hi)[r] = std::max((*hi)[r], b);
        }
    }
}

void LeadIntoIslandLanes(std::vector<Section>* sections)
{
    size_t n = sections->size();
    std::vector<bool> island(n);
    for (size_t j = 0; j < n; ++j)
    {
        island[j] = (*sections)[j].laneCount == 2 && !(*sections)[j].branch;
    }
    for (size_t j = 0; j < n; ++j)
    {
        for (size_t way : {n - 1, size_t{1}})
        {
            if (!island[j] || island[(j + way) % n])
            {
                continue;
            }
            size_t i = j;
            for (int k = 0; k < ISLAND_LEAD; ++k)
            {
                i = (i + way) % n;
                Section& s = (*sections)[i];
                if (s.laneCount == 2 || i == 0 || i + 1 >= n)
                {
                    break;
                }
                s.laneCount = 2;
                s.lo[1] = s.lo[0];
                s.hi[1] = s.hi[0];
            }
        }
    }
}

std::vector<Section> DeriveSections(const LevelGeometry& g, int reversed)
{
    size_t n = g.rings.size();
    float step = g.length / static_cast<float>(n);
    std::vector<float> islandLo, islandHi;
    FindIslands(g, &islandLo, &islandHi);
    std::vector<Section> out(n);
    for (size_t j = 0; j < n; ++j)
    {
        Section& s = out[j];
        s.distance = static_cast<float>(j) * step;
        s.c = SampleCentreline(g, s.distance, reversed);
        float half = s.c.width * 0.5f;
        size_t k = reversed ? (n - j) % n : j;
        float a = reversed ? -islandHi[k] : islandLo[k];
        float b = reversed ? -islandLo[k] : islandHi[k];
        s.laneCount = 1;
        s.lo[0] = -half;
        s.hi[0] = half;
        s.lift[0] = s.lift[1] = 0.0f;
        s.clear[0][0] = s.clear[0][1] = s.clear[1][0] = s.clear[1][1] = LINE_MARGIN;
        s.branch = s.c.split > BRANCH_MIN_SPLIT;
        if (s.branch)
        {
            // The two roads of a branch: lane 1 the short one, which carries the hump. They are
            // lanes from where the road starts to widen, well before the block's nose, so a car
            // has room to take the road it chose; until the nose each is the whole road.
            s.laneCount = 2;
            s.lo[0] = s.lo[1] = -half;
            s.hi[0] = s.hi[1] = half;
            s.lift[1] = s.c.lift;
            continue;
        }
        if (a > b)
        {
            continue;
        }
        float left = a + half, right = half - b;
        bool ends = j == 0 || j + 1 >= n; // the start line is never a branch
        if (std::min(left, right) < MIN_LANE || ends)
        {
            // Only the wider side is driven.
            if (left >= right)
            {
                s.hi[0] = a;
            }
            else
            {
                s.lo[0] = b;
            }
            continue;
        }
        // Lane 0 is the wider, lane 1 the short one on the inside of the bend.
        s.laneCount = 2;
        bool leftShort = left < right;
        s.clear[leftShort ? 1 : 0][1] =
            std::clamp(left - ISLAND_OUTER_ROOM, LINE_MARGIN, ISLAND_MARGIN);
        s.clear[leftShort ? 0 : 1][0] =
            std::clamp(right - ISLAND_OUTER_ROOM, LINE_MARGIN, ISLAND_MARGIN);
        s.lo[leftShort ? 1 : 0] = -half;
        s.hi[leftShort ? 1 : 0] = a;
        s.lo[leftShort ? 0 : 1] = b;
        s.hi[leftShort ? 0 : 1] = half;
    }
    LeadIntoIslandLanes(&out);
    // Past the block's nose each road of a branch runs from its kerb by the block to its edge;
    // at the tip of the nose the two meet in the middle.
    for (size_t j = 0; j < n; ++j)
    {
        Section& s = out[j];
        const Section& before = out[(j + n - 1) % n];
        const Section& after = out[(j + 1) % n];
        float edge = s.c.parting;
        if (!s.branch || (edge <= 0.0f && before.c.parting <= 0.0f && after.c.parting <= 0.0f))
        {
            continue;
        }
        float side = static_cast<float>(s.c.shortSide);
        s.lo[1] = side > 0.0f ? edge : s.lo[1];
        s.hi[1] = side > 0.0f ? s.hi[1] : -edge;
        s.lo[0] = side > 0.0f ? s.lo[0] : edge;
        s.hi[0] = side > 0.0f ? -edge : s.hi[0];
    }
    return out;
}

// The shortest closed path inside each section's [lo, hi] (offsets to the right): pulled
// tight like a band, it takes the inside of every bend. Given a shared line, the band follows it
// wherever the road is one lane, so a lane's line leaves it and rejoins it without a step.
std::vector<float> TightenBand(const std::vector<Section>& sections, int lane,
                               const std::vector<float>* shared = nullptr)
{
    size_t n = sections.size();
    std::vector<float> lo(n), hi(n), offset(n, 0.0f);
    for (size_t j = 0; j < n; ++j)
    {
        const Section& s = sections[j];
        int l = std::min(lane, s.laneCount - 1);
        lo[j] = s.lo[l] + s.clear[l][0];
        hi[j] = s.hi[l] - s.clear[l][1];
        if (lo[j] > hi[j])
        {
            lo[j] = hi[j] = 0.5f * (s.lo[l] + s.hi[l]);
        }
        if (shared && s.laneCount == 1)
        {
            lo[j] = hi[j] = (*shared)[j];
        }
        offset[j] = std::clamp(0.0f, lo[j], hi[j]);
    }
    auto at = [&](size_t j)
    {
        const CentrelineSample& c = sections[j].c;
        return Vector{c.position.x + c.right.x * offset[j], 0.0f,
                      c.position.z + c.right.z * offset[j]};
    };
    for (int pass = 0; pass < BAND_PASSES; ++pass)
    {
        for (size_t j = 0; j < n; ++j)
        {
            Vector a = at((j + n - 1) % n), b = at((j + 1) % n);
            const CentrelineSample& c = sections[j].c;
            Vector mid = {0.5f * (a.x + b.x) - c.position.x, 0.0f,
                          0.5f * (a.z + b.z) - c.position.z};
            offset[j] = std::clamp(DotProduct(mid, c.right), lo[j], hi[j]);
        }
    }
    return offset;
}

// A jump over the whole road, or the hump of the lane's own road in a branch.
bool JumpsAt(const Section& s, int lane)
{
    return Has(s.c, FEATURE_JUMP) || (s.laneCount == 2 && s.lift[lane] > 0.0f);
}

uint8_t SectionType(const std::vector<Section>& sections, size_t j, int lane)
{
    const Section& s = sections[j];
    if (JumpsAt(s, lane))
    {
        return NODE_TYPE_AIRBORNE;
    }
    size_t n = sections.size();
    float step = sections.size() > 1 ? sections[1].distance : 1.0f;
    for (float ahead = step; ahead <= JUMP_APPROACH; ahead += step)
    {
        size_t k = (j + static_cast<size_t>(std::lround(ahead / step))) % n;
        if (JumpsAt(sections[k], std::min(lane, sections[k].laneCount - 1)))
        {
            return NODE_TYPE_JUMP_APPROACH;
        }
    }
    if (s.branch)
    {
        // Where a branch parts each road's first node lets the car's own roll pick its route,
        // so a field of computer cars takes both.
        const Section& before = sections[(j + n - 1) % n];
        return before.laneCount == 1 ? NODE_TYPE_ROUTE_ROLL : NODE_TYPE_ROAD;
    }
    if (lane == 1)
    {
        return NODE_TYPE_SHORTCUT;
    }
    if (Has(s.c, FEATURE_NARROW))
    {
        return NODE_TYPE_NARROW;
    }
    return NODE_TYPE_ROAD;
}

NodeFileRecord MakeNode(const Section& s, int lane, float racing, float alternative, uint8_t type)
{
    NodeFileRecord r{};
    float a = s.lo[lane], b = s.hi[lane];
    r.type = type;
    r.edgeA = Across(s.c, a);
    r.edgeB = Across(s.c, b);
    r.edgeA.y -= s.lift[lane];
    r.edgeB.y -= s.lift[lane];
    float lo = a + LINE_MARGIN, hi = b - LINE_MARGIN;
    if (lo > hi)
    {
        lo = hi = 0.5f * (a + b);
    }
    r.racingLine = (std::clamp(racing, lo, hi) - a) / (b - a);
    r.alternativeLine = (std::clamp(alternative, lo, hi) - a) / (b - a);
    r.previous[0] = r.previous[1] = r.next[0] = r.next[1] = -1;
    return r;
}

// The overtaking line: beside the racing line on the side with more room, changing sides only
// where the other side has clearly more, and smoothed along the road so it never jumps across.
std::vector<float> OvertakingLine(const std::vector<Section>& sections,
                                  const std::vector<float>& line, int onLane)
{
    size_t n = sections.size();
    std::vector<float> raw(n);
    float side = 1.0f;
    // Twice round, so the sides at the start follow from the end of the lap.
    for (size_t pass = 0; pass < 2 * n; ++pass)
    {
        size_t j = pass % n;
        const Section& s = sections[j];
        int lane = std::min(onLane, s.laneCount - 1);
        float right = s.hi[lane] - LINE_MARGIN - line[j], left = line[j] - s.lo[lane] - LINE_MARGIN;
        if (side > 0.0f && right < ALTERNATIVE_SHIFT && left > right + 0.5f * ALTERNATIVE_SHIFT)
        {
            side = -1.0f;
        }
        else if (side < 0.0f && left < ALTERNATIVE_SHIFT && right > left + 0.5f * ALTERNATIVE_SHIFT)
        {
            side = 1.0f;
        }
        raw[j] = line[j] + side * ALTERNATIVE_SHIFT;
    }
    std::vector<float> smooth(n);
    for (size_t j = 0; j < n; ++j)
    {
        float sum = 0.0f;
        for (int k = -OVERTAKING_SMOOTHING; k <= OVERTAKING_SMOOTHING; ++k)
        {
            sum += raw[(j + n + k) % n];
        }
        smooth[j] = sum / (2 * OVERTAKING_SMOOTHING + 1);
    }
    return smooth;
}

void DeriveNodes(const std::vector<Section>& sections, RacingLineData* out)
{
    size_t n = sections.size();
    // The racing line over the short lanes, and over the wide ones for their own nodes.
    std::vector<float> shortLine = TightenBand(sections, 1);
    std::vector<float> wideLine = TightenBand(sections, 0, &shortLine);
    std::vector<float> overtaking = OvertakingLine(sections, shortLine, 1);
    // A branch's long road picks its own side to pass on.
    std::vector<float> overtakingWide = OvertakingLine(sections, wideLine, 0);
    std::vector<int32_t> first(n);
    for (size_t j = 0; j < n; ++j)
    {
        const Section& s = sections[j];
        first[j] = static_cast<int32_t>(out->nodes.size());
        for (int lane = 0; lane < s.laneCount; ++lane)
        {
            bool wide = s.laneCount == 2 && lane == 0;
            float racing = wide ? wideLine[j] : shortLine[j];
            float alternative = overtaking[j] + (wide ? wideLine[j] - shortLine[j] : 0.0f);
            if (wide && s.branch)
            {
                alternative = overtakingWide[j];
            }
            out->nodes.push_back(
                MakeNode(s, lane, racing, alternative, SectionType(sections, j, lane)));
        }
    }
    out->junctions = 0;
    for (size_t j = 0; j < n; ++j)
    {
        size_t k = (j + 1) % n;
        int from = sections[j].laneCount, to = sections[k].laneCount;
        for (int a = 0; a < from; ++a)
        {
            NodeFileRecord& p = out->nodes[first[j] + a];
            for (int b = 0; b < to; ++b)
            {
                // Lane to the same lane; a single lane splits into both or both join into it.
                if (from == 2 && to == 2 && a != b)
                {
                    continue;
                }
                NodeFileRecord& q = out->nodes[first[k] + b];
                p.next[from == 1 ? b : 0] = first[k] + b;
                q.previous[to == 1 ? a : 0] = first[j] + a;
            }
        }
        out->junctions += from == 1 && to == 2;
    }
}

void DeriveZones(const LevelGeometry& g, const std::vector<Section>& sections,
                 std::vector<ZoneFileBox>* out)
{
    const LevelTheme& theme = GetLevelTheme(g.design->theme);
    int n = static_cast<int>(sections.size());
    int count = std::max(1, n / RINGS_PER_ZONE);
    for (int z = 0; z < count; ++z)
    {
        int j0 = z * n / count, j1 = (z + 1) * n / count;
        const CentrelineSample& c0 = sections[j0].c;
        const CentrelineSample& c1 = sections[j1 % n].c;
        Vector along = {c1.position.x - c0.position.x, 0.0f, c1.position.z - c0.position.z};
        if (NormaliseVector(&along) == 0.0f)
        {
            along = c0.direction;
        }
        Vector across = {along.z, 0.0f, -along.x};
        // Every road, kerb and verge point between the two cross-sections lies inside.
        float aMin = 1e30f, aMax = -1e30f, lMin = 1e30f, lMax = -1e30f, yMin = 1e30f, yMax = -1e30f;
        bool jump = false;
        for (int j = j0; j <= j1; ++j)
        {
            const CentrelineSample& c = sections[j % n].c;
            jump = jump || Has(c, FEATURE_JUMP) || c.lift > 0.0f;
            float e = c.width * 0.5f + theme.kerbWidth + theme.vergeWidth;
            for (float o : {-e, 0.0f, e})
            {
                Vector p = Across(c, o);
                Vector d = SubtractVectors(p, c0.position);
                aMin = std::min(aMin, DotProduct(d, across));
                aMax = std::max(aMax, DotProduct(d, across));
                lMin = std::min(lMin, DotProduct(d, along));
                lMax = std::max(lMax, DotProduct(d, along));
                yMin = std::min(yMin, p.y);
                yMax = std::max(yMax, p.y);
            }
        }
        yMin -= jump ? ZONE_ABOVE_JUMP : ZONE_ABOVE;
        yMax += ZONE_BELOW;
        ZoneFileBox box;
        box.id = z;
        Vector mid = AddVectors(ScaleVector(across, 0.5f * (aMin + aMax)),
                                ScaleVector(along, 0.5f * (lMin + lMax)));
        box.centre = {c0.position.x + mid.x, 0.5f * (yMin + yMax), c0.position.z + mid.z};
        box.rows[0] = across;
        box.rows[1] = {0.0f, -1.0f, 0.0f};
        box.rows[2] = along;
        box.halfSize = {0.5f * (aMax - aMin) + ZONE_MARGIN, 0.5f * (yMax - yMin),
                        0.5f * (lMax - lMin) + ZONE_MARGIN};
        out->push_back(box);
    }
}
} // namespace

int DeriveRacingLine(int level, int reversed, RacingLineData* out)
{
    *out = RacingLineData{};
    const LevelDesign* design = GetLevelDesign(level);
    if (!design || design->kind != LEVEL_DESIGN_LOOP)
    {
        return 0;
    }
    LevelGeometry g;
    if (!BuildLevelGeometry(design, &g) || g.rings.empty())
    {
        return 0;
    }
    std::vector<Section> sections = DeriveSections(g, reversed);
    DeriveNodes(sections, out);
    DeriveZones(g, sections, &out->zones);
    return out->nodes.size() + out->junctions <= 32767 ? 1 : 0;
}

std::vector<uint8_t> EncodeZoneFile(const std::vector<ZoneFileBox>& zones)
{
    std::vector<uint8_t> out;
    PutU32(&out, static_cast<uint32_t>(zones.size()));
    for (const ZoneFileBox& z : zones)
    {
        PutU32(&out, static_cast<uint32_t>(z.id));
        PutVector(&out, z.centre);
        for (const Vector& row : z.rows)
        {
            PutVector(&out, row);
        }
        PutVector(&out, z.halfSize);
    }
    return out;
}

std::vector<uint8_t> EncodeNodeFile(const std::vector<NodeFileRecord>& nodes, int junctions)
{
    std::vector<uint8_t> out;
    PutU16(&out, static_cast<uint32_t>(nodes.size()));
    PutU16(&out, static_cast<uint32_t>(junctions));
    for (const NodeFileRecord& n : nodes)
    {
        out.push_back(n.type);
        out.push_back(0);
        out.push_back(n.flags);
        out.push_back(0);
        PutFloat(&out, n.racingLine);
        PutFloat(&out, 0.0f);
        PutFloat(&out, n.alternativeLine);
        PutFloat(&out, 0.0f);
        PutU32(&out, 0);
        PutU32(&out, 0);
        for (int32_t link : {n.previous[0], n.previous[1], n.next[0], n.next[1]})
        {
            PutU32(&out, static_cast<uint32_t>(link));
        }
        PutFloat(&out, 0.0f);
        PutVector(&out, n.edgeB);
        PutFloat(&out, 0.0f);
        PutVector(&out, n.edgeA);
    }
    PutU32(&out, 0);
    PutU32(&out, 0);
    return out;
}

int BuildRacingLineFiles(const std::string& root)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        std::string dir = LevelInfoTable[level].Directory;
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            RacingLineData data;
            if (!DeriveRacingLine(level, reversed, &data))
            {
                if (GetLevelDesign(level) && GetLevelDesign(level)->kind == LEVEL_DESIGN_LOOP)
                {
                    return 0;
                }
                continue;
            }
            std::string base = "levels/" + dir + "/" + (reversed ? "reversed/" : "") + dir;
            std::vector<uint8_t> zones = EncodeZoneFile(data.zones);
            std::vector<uint8_t> nodes = EncodeNodeFile(data.nodes, data.junctions);
            if (!WriteDataFile(root, base + ".taz", zones.data(), zones.size()) ||
                !WriteDataFile(root, base + ".fan", nodes.data(), nodes.size()))
            {
                return 0;
            }
        }
    }
    return 1;
}
