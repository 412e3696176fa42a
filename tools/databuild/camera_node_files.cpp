/*
 * Turns a race loop's design into camera nodes and writes them as one .cam file for each driving
 * direction. DeriveCameraNodes builds the geometry, then appends linked rail pairs and single
 * viewpoints to one list. A rail's links are indices into that list, so its order must not change
 * before EncodeCameraNodeFile writes it. Positions come from sampling the centreline by distance
 * driven; some of those distances lie below zero or past the loop's length, so SampleCentreline
 * has to accept them.
 */
#include "tools/databuild/camera_node_files.h"

#include "level/level_list.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/trigger_files.h"

#include <cmath>
#include <string>

namespace
{
constexpr float BEND_LOOK_AHEAD = 1500.0f; // a bend is measured over this distance
constexpr float BEND_MIN_TURN = 1.0f;      // radians over the look-ahead
constexpr float BEND_SPACING = 3000.0f;
constexpr float JUMP_LEAD = 600.0f; // the viewpoint stands this far before a jump
constexpr float BRANCH_HUMP_LEAD = 1350.0f; // ... and before the middle of a branch's hump
constexpr int32_t RAIL_FORWARD = 1;

bool InTunnel(const CentrelineSample& c);

Vector Above(const CentrelineSample& c, float height)
{
    // Y grows downwards, so the height is subtracted: a road at y -200 with height 300 gives -500.
    // In a tunnel the fixed 150 replaces the height asked for, giving -350.
    return {c.position.x, c.position.y - (InTunnel(c) ? CAMERA_TUNNEL_HEIGHT : height),
            c.position.z};
}

bool InTunnel(const CentrelineSample& c)
{
    return (c.features & (1u << FEATURE_TUNNEL)) != 0;
}

// Whether a straight rail over the road between two distances keeps over it: near the road's
// centre seen from above, clear of the road below (a jump's hump rises into a long rail) and
// wholly inside a tunnel or wholly out of it.
bool RailFits(const LevelGeometry& g, int reversed, float from, float to)
{
    CentrelineSample first = SampleCentreline(g, from, reversed);
    Vector a = Above(first, CAMERA_RAIL_HEIGHT);
    Vector b = Above(SampleCentreline(g, to, reversed), CAMERA_RAIL_HEIGHT);
    // Half a ring step also tests the road midway between cross-sections.
    for (float s = from; s <= to; s += LEVEL_RING_STEP * 0.5f)
    {
        CentrelineSample c = SampleCentreline(g, s, reversed);
        Vector nearest;
        ClosestPointOnLine(&a, &b, &c.position, &nearest);
        Vector off = SubtractVectors(c.position, nearest);
        float below = off.y; // y grows downwards
        // The height is dropped once below has been taken, so a hump cannot count as sideways
        // stray. With a first width of 800 the rail may stray 200.
        off.y = 0.0f;
        if (VectorLength(&off) > CAMERA_RAIL_STRAY * first.width || InTunnel(c) != InTunnel(first) ||
            below < CAMERA_RAIL_CLEARANCE)
        {
            return false;
        }
    }
    return true;
}

struct SectionRun
{
    int section;
    float start, end; // distances of its first and last cross-section
};

// The stretches of the loop by section, in the direction driven; a section cut by the start
// line is one stretch across it.
std::vector<SectionRun> SectionRuns(const LevelGeometry& g, int reversed)
{
    std::vector<SectionRun> runs;
    for (float s = 0.0f; s < g.length; s += LEVEL_RING_STEP)
    {
        int section = SampleCentreline(g, s, reversed).section;
        if (runs.empty() || runs.back().section != section)
        {
            runs.push_back({section, s, s});
        }
        runs.back().end = s;
    }
    // With a loop of 10000, a section seen at 0 to 400 and again from 9500 becomes one run from
    // 9500 to 10400. The size test keeps a loop of a single section from being merged with itself
    // and erased.
    if (runs.size() > 1 && runs.front().section == runs.back().section)
    {
        runs.back().end = runs.front().end + g.length;
        runs.erase(runs.begin());
    }
    return runs;
}

void AddRails(const LevelGeometry& g, int reversed, std::vector<CameraNodeFileRecord>* out)
{
    std::vector<int> seen;
    for (const SectionRun& run : SectionRuns(g, reversed))
    {
        bool repeated = false;
        for (int s : seen)
        {
            repeated = repeated || s == run.section;
        }
        if (repeated || run.section < 0)
        {
            continue; // the triggers name the first rail of an id
        }
        seen.push_back(run.section);
        CentrelineSample start = SampleCentreline(g, run.start, reversed);
        // The first step is taken without a fit test, so even a sharply bending section gets a
        // rail with two distinct ends.
        float railEnd = run.start + LEVEL_RING_STEP;
        // The rail may reach one step past the section's last cross-section, which is where the
        // next section begins. Each trial tests the whole rail again, because moving the far end
        // shifts the line over the road already covered.
        while (railEnd + LEVEL_RING_STEP <= run.end + LEVEL_RING_STEP &&
               RailFits(g, reversed, run.start, railEnd + LEVEL_RING_STEP))
        {
            railEnd += LEVEL_RING_STEP;
        }
        // Taken before either push, so the ends link to each other: with 6 nodes present they
        // become 6 and 7, linked to 7 and 6.
        int32_t first = static_cast<int32_t>(out->size());
        out->push_back({0, Above(start, CAMERA_RAIL_HEIGHT), CAMERA_NODE_ZOOM, first + 1,
                        RAIL_FORWARD, run.section});
        out->push_back({0, Above(SampleCentreline(g, railEnd, reversed), CAMERA_RAIL_HEIGHT),
                        CAMERA_NODE_ZOOM, first, RAIL_FORWARD, run.section});
    }
}

void AddViewpoint(const LevelGeometry& g, int reversed, float distance,
                  std::vector<CameraNodeFileRecord>* out)
{
    CentrelineSample c = SampleCentreline(g, distance, reversed);
    out->push_back({1, Above(c, CAMERA_VIEWPOINT_HEIGHT), CAMERA_NODE_ZOOM, -1, 0, -1});
}

void AddViewpoints(const LevelGeometry& g, int reversed, std::vector<CameraNodeFileRecord>* out)
{
    // Starting a full spacing below zero lets a bend at distance 0 pass the spacing test.
    float lastBend = -BEND_SPACING, sharpest = 0.0f, sharpestAt = 0.0f;
    size_t before = out->size();
    for (float s = 0.0f; s < g.length; s += LEVEL_RING_STEP)
    {
        // Only the net change of heading counts, so a left and a right turn within the look-ahead
        // cancel out. WrapAngle keeps a crossing of the angle's wrap point from looking like a
        // huge turn.
        float turn = std::fabs(
            WrapAngle(Heading(SampleCentreline(g, s + BEND_LOOK_AHEAD, reversed).direction) -
                      Heading(SampleCentreline(g, s, reversed).direction)));
        if (turn > sharpest)
        {
            sharpest = turn;
            sharpestAt = s;
        }
        if (turn < BEND_MIN_TURN || s - lastBend < BEND_SPACING)
        {
            continue;
        }
        // The viewpoint stands halfway along the measured stretch, 750 past s.
        AddViewpoint(g, reversed, s + BEND_LOOK_AHEAD * 0.5f, out);
        lastBend = s;
    }
    // A gentle loop still gets a viewpoint over its sharpest bend.
    if (out->size() == before)
    {
        AddViewpoint(g, reversed, sharpestAt + BEND_LOOK_AHEAD * 0.5f, out);
    }
    const LevelDesign* d = g.design;
    for (int i = 0; i < d->featureCount; ++i)
    {
        const LevelFeature& f = d->features[i];
        if (f.kind != FEATURE_JUMP)
        {
            continue;
        }
        // Driven in reverse, a feature's end comes first: on a loop of 10000, a jump at 2000 of
        // length 500 starts at 7500, and its viewpoint stands at 6900.
        float start = reversed ? g.length - (f.start + f.length) : f.start;
        AddViewpoint(g, reversed, start - JUMP_LEAD, out);
    }
    // Before a branch's hump, over the middle of the two roads.
    if (g.branchLength > 0.0f && d->branch.jump > 0.0f)
    {
        float middle = g.branchStart + g.branchLength * 0.5f;
        float distance = reversed ? g.length - middle : middle;
        AddViewpoint(g, reversed, distance - BRANCH_HUMP_LEAD, out);
    }
}

int32_t Fixed(float v)
{
    // 16.16 fixed point, rounded to nearest: 1.5 becomes 98304. Coordinates must stay within about
    // 32767 units of zero to fit 32 bits.
    return static_cast<int32_t>(std::lround(v * 65536.0f));
}
} // namespace

int DeriveCameraNodes(int level, int reversed, std::vector<CameraNodeFileRecord>* out)
{
    out->clear();
    const LevelDesign* design = GetLevelDesign(level);
    LevelGeometry g;
    // The order matters: the design is checked before it is read, and the rings are looked at only
    // after the geometry is built. The list is already cleared, so a refused level leaves it
    // empty.
    if (!design || design->kind != LEVEL_DESIGN_LOOP || !BuildLevelGeometry(design, &g) ||
        g.rings.empty())
    {
        return 0;
    }
    AddRails(g, reversed, out);
    AddViewpoints(g, reversed, out);
    return 1;
}

std::vector<uint8_t> EncodeCameraNodeFile(const std::vector<CameraNodeFileRecord>& nodes)
{
    std::vector<uint8_t> out;
    PutU32(&out, static_cast<uint32_t>(nodes.size()));
    for (const CameraNodeFileRecord& n : nodes)
    {
        PutU32(&out, static_cast<uint32_t>(n.type));
        PutU32(&out, static_cast<uint32_t>(Fixed(n.position.x)));
        PutU32(&out, static_cast<uint32_t>(Fixed(n.position.y)));
        PutU32(&out, static_cast<uint32_t>(Fixed(n.position.z)));
        PutU32(&out, static_cast<uint32_t>(n.zoom));
        PutU32(&out, static_cast<uint32_t>(n.link));
        // Each record is nine 32-bit words, 36 bytes after the 4-byte count. This zero word keeps
        // the two after it in their places.
        PutU32(&out, 0);
        PutU32(&out, static_cast<uint32_t>(n.directionRule));
        PutU32(&out, static_cast<uint32_t>(n.id));
    }
    return out;
}

int BuildCameraNodeFiles(const std::string& root)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        std::string dir = LevelInfoTable[level].Directory;
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            std::vector<CameraNodeFileRecord> nodes;
            if (!DeriveCameraNodes(level, reversed, &nodes))
            {
                // A level without a race loop is skipped and does not fail the build, unlike a
                // failed write, which stops it and leaves the earlier files in place.
                continue;
            }
            std::string base = "levels/" + dir + "/" + (reversed ? "reversed/" : "") + dir;
            std::vector<uint8_t> bytes = EncodeCameraNodeFile(nodes);
            if (!WriteDataFile(root, base + ".cam", bytes.data(), bytes.size()))
            {
                return 0;
            }
        }
    }
    return 1;
}
