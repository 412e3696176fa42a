/*
 * Turns each level description into the boxes that fire as a car drives through the level, and
 * stores one trigger file for each driving direction. BuildTriggerFiles takes a list from
 * DeriveLevelTriggers, encodes it and writes the bytes; an empty list counts as failure and ends
 * the run. Loop levels get gates and spans sampled along the centreline, while other levels get
 * one start gate and a box on each ramp. The Add functions append to one shared list, so the order
 * of the calls is the order in the file. World y grows downwards throughout, so subtracting from y
 * raises a box.
 */
#include "tools/databuild/trigger_files.h"

#include "level/level_list.h"
#include "level/triggers.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/level_keyboard.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
constexpr float BOX_HEIGHT = 250.0f;      // half height: a car on the road is well inside
constexpr float BOX_LIFT = 100.0f;        // the box centre stands this far above the road
constexpr float GATE_DEPTH = 60.0f;       // half length of a gate the car drives through
constexpr float SPAN_STEP = 300.0f;       // camera-node and zoom boxes follow at this spacing
// Twice 170 makes a box 340 long against a spacing of 300, so neighbours on a straight overlap by
// 40 and leave no gap between them.
constexpr float SPAN_HALF = 170.0f;       // ... each a little longer than half of it
constexpr float SIGN_LOOK_AHEAD = 1500.0f; // a bend is measured over this distance
constexpr float SIGN_LEAD = 900.0f;       // the sign comes this far before the bend
constexpr float SIGN_MIN_TURN = 1.0f;     // radians over the look-ahead
constexpr float SIGN_SPACING = 3000.0f;
constexpr int MAX_SIGNS = 8;
constexpr float REPOSITION_GAP = 400.0f; // below the lowest surface
constexpr float REPOSITION_DEPTH = 20000.0f;
constexpr float BRANCH_HUMP_HALF = 750.0f; // half the length of a branch's hump

const Vector Up = {0.0f, 1.0f, 0.0f};

// Builds a box square to the road at a centreline sample: the sample's right and direction become
// the across and along axes. extraWidth is added to each side, not shared between them.
TriggerFileBox RoadBox(int32_t type, int32_t parameter, const CentrelineSample& c, float halfAlong,
                       float extraWidth)
{
    TriggerFileBox b;
    b.type = type;
    b.parameter = parameter;
    // Where a branch's block stands in the middle, over it and down to both roads.
    float block = c.parting > 0.0f ? LEVEL_BLOCK_HEIGHT : 0.0f;
    // Without a block the box runs from 350 above the road to 150 below it. A block raises the top
    // by one and a half times its height and the bottom by half of it.
    b.centre = {c.position.x, c.position.y - BOX_LIFT - block, c.position.z};
    b.rows[0] = c.right;
    b.rows[1] = Up;
    b.rows[2] = c.direction;
    b.halfSize = {c.width * 0.5f + extraWidth, BOX_HEIGHT + 0.5f * block, halfAlong};
    return b;
}

// Feature kinds and where they lie along the direction driven.
void AddFeatureTriggers(const LevelGeometry& g, int reversed, std::vector<TriggerFileBox>* out)
{
    const LevelDesign* d = g.design;
    for (int i = 0; i < d->featureCount; ++i)
    {
        const LevelFeature& f = d->features[i];
        // Features are stored by forward distance. In a lap of 10000, one from 2000 to 2500 begins
        // at 7500 when driven in reverse.
        float start = reversed ? g.length - (f.start + f.length) : f.start;
        if (f.kind == FEATURE_JUMP)
        {
            CentrelineSample c = SampleCentreline(g, start + f.length * 0.5f, reversed);
            out->push_back(RoadBox(TRIGGER_CAMERA, 0, c, f.length * 0.5f, 100.0f));
        }
        else if (f.kind == FEATURE_SHORTCUT)
        {
            // The gate stands where the driver meets the shortcut first, so the two directions
            // have it at opposite ends.
            CentrelineSample c = SampleCentreline(g, start, reversed);
            out->push_back(RoadBox(TRIGGER_OBJECT_THROWER, SHORTCUT_THROWER_ID, c, GATE_DEPTH,
                                   400.0f));
        }
        else if (f.kind == FEATURE_TUNNEL)
        {
            // The end is included: a tunnel 900 long gets four boxes, at 0, 300, 600 and 900 from
            // its mouth.
            for (float s = start; s <= start + f.length; s += SPAN_STEP)
            {
                CentrelineSample c = SampleCentreline(g, s, reversed);
                out->push_back(RoadBox(TRIGGER_CAMERA_ZOOM, TUNNEL_ZOOM_STEP, c, SPAN_HALF, 0.0f));
            }
        }
    }
}

// Where a branch parts, the shortcut's thrower; over the short road's hump, a swoop.
void AddBranchTriggers(const LevelGeometry& g, int reversed, std::vector<TriggerFileBox>* out)
{
    if (!(g.branchLength > 0.0f))
    {
        return;
    }
    // Mirrored in the same way as a feature's start, so start is where the road parts for this
    // direction.
    float start = reversed ? g.length - (g.branchStart + g.branchLength) : g.branchStart;
    out->push_back(RoadBox(TRIGGER_OBJECT_THROWER, SHORTCUT_THROWER_ID,
                           SampleCentreline(g, start, reversed), GATE_DEPTH, 400.0f));
    if (g.design->branch.jump > 0.0f)
    {
        // The hump is taken to lie at the middle of the branch, which is the same place in both
        // directions.
        CentrelineSample c = SampleCentreline(g, start + g.branchLength * 0.5f, reversed);
        out->push_back(RoadBox(TRIGGER_CAMERA, 0, c, BRANCH_HUMP_HALF, 100.0f));
    }
}

// Places the triggers that follow the lap. Distances count from the start line in the direction
// driven, and SampleCentreline is given the direction, so the same loops serve both.
void AddLoopTriggers(const LevelGeometry& g, int reversed, std::vector<TriggerFileBox>* out)
{
    float length = g.length;
    out->push_back(RoadBox(TRIGGER_POINT, 0, SampleCentreline(g, 0.0f, reversed), GATE_DEPTH, 0.0f));
    for (int split = 0; split < 3; ++split)
    {
        // The gates stand at a quarter, a half and three quarters of the lap; split is 0 to 2.
        CentrelineSample c = SampleCentreline(g, length * (split + 1) / 4.0f, reversed);
        out->push_back(RoadBox(TRIGGER_SPLIT_TIME, split, c, GATE_DEPTH, 200.0f));
    }
    int signs = 0;
    // One full spacing before the line, so the spacing test cannot reject a bend near the start.
    float lastSign = -SIGN_SPACING;
    // Starting at SIGN_LEAD keeps the sign's own place, s - SIGN_LEAD, from going negative, and
    // stopping SIGN_LOOK_AHEAD early keeps the far sample within the lap.
    for (float s = SIGN_LEAD; s < length - SIGN_LOOK_AHEAD && signs < MAX_SIGNS;
         s += LEVEL_RING_STEP)
    {
        // Wrapping matters where headings cross from pi to -pi: 3.0 to -3.0 is a turn of about
        // 0.28, not -6.
        float turn = WrapAngle(Heading(SampleCentreline(g, s + SIGN_LOOK_AHEAD, reversed).direction) -
                               Heading(SampleCentreline(g, s, reversed).direction));
        if (std::fabs(turn) < SIGN_MIN_TURN || s - lastSign < SIGN_SPACING)
        {
            continue;
        }
        // A heading that grows turns the road towards its right vector.
        int32_t icon = turn > 0.0f ? SIGN_ICON_RIGHT : SIGN_ICON_LEFT;
        CentrelineSample c = SampleCentreline(g, s - SIGN_LEAD, reversed);
        // The sign's number goes in the high 16 bits and the icon in the low ones, so the third
        // sign, pointing right, has parameter 0x20001.
        out->push_back(
            RoadBox(TRIGGER_DIRECTION_SIGN, (signs << 16) | icon, c, GATE_DEPTH, 200.0f));
        ++signs;
        lastSign = s;
    }
    // The parameter is the section of the sample, so consecutive boxes within one section carry
    // the same number.
    for (float s = 0.0f; s < length; s += SPAN_STEP)
    {
        CentrelineSample c = SampleCentreline(g, s, reversed);
        out->push_back(RoadBox(TRIGGER_CAMERA_NODE, c.section, c, SPAN_HALF, 300.0f));
    }
    AddFeatureTriggers(g, reversed, out);
    AddBranchTriggers(g, reversed, out);
}

// Ramps of the stunt arena and the scenes are swoop places too.
void AddPropTriggers(const LevelDesign* d, std::vector<TriggerFileBox>* out)
{
    for (int i = 0; i < d->propCount; ++i)
    {
        const LevelProp& p = d->props[i];
        if (p.kind != PROP_RAMP)
        {
            continue;
        }
        TriggerFileBox b;
        b.type = TRIGGER_CAMERA;
        b.parameter = 0;
        // Centre and half height reach from 250 below y = 0 to 250 above twice the ramp's height.
        // A ramp of 200 gives y from -650 to 250.
        b.centre = {p.x, -p.height, p.z};
        b.rows[0] = {1.0f, 0.0f, 0.0f};
        b.rows[1] = Up;
        b.rows[2] = {0.0f, 0.0f, 1.0f};
        // The box axes stay on world x and z, so an odd number of quarter turns is expressed by
        // swapping width and depth.
        float w = p.quarterTurns % 2 ? p.depth : p.width;
        float dz = p.quarterTurns % 2 ? p.width : p.depth;
        b.halfSize = {w * 0.5f, p.height + BOX_HEIGHT, dz * 0.5f};
        out->push_back(b);
    }
}

// A box under everything: a car that falls out of the level is put back.
void AddRepositionBox(const std::vector<LevelSurface>& surfaces, std::vector<TriggerFileBox>* out)
{
    // Inverted bounds, so the first corner sets both ends of each axis.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const LevelSurface& s : surfaces)
    {
        for (int i = 0; i < s.cornerCount; ++i)
        {
            const float v[3] = {s.corners[i].x, s.corners[i].y, s.corners[i].z};
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = std::fmin(lo[a], v[a]);
                hi[a] = std::fmax(hi[a], v[a]);
            }
        }
    }
    // With no corners the bounds are still inverted and would give a meaningless box, so none is
    // added.
    if (surfaces.empty())
    {
        return;
    }
    TriggerFileBox b;
    b.type = TRIGGER_REPOSITION;
    b.parameter = 0;
    // The largest y is the lowest point of the level. The box begins 400 beneath it, clear of cars
    // on the lowest road, and goes down 20000 from there.
    float top = hi[1] + REPOSITION_GAP;
    b.centre = {(lo[0] + hi[0]) * 0.5f, top + REPOSITION_DEPTH * 0.5f, (lo[2] + hi[2]) * 0.5f};
    b.rows[0] = {1.0f, 0.0f, 0.0f};
    b.rows[1] = Up;
    b.rows[2] = {0.0f, 0.0f, 1.0f};
    // The extra 5000 on every side catches cars that leave the level sideways before they fall.
    b.halfSize = {(hi[0] - lo[0]) * 0.5f + 5000.0f, REPOSITION_DEPTH * 0.5f,
                  (hi[2] - lo[2]) * 0.5f + 5000.0f};
    out->push_back(b);
}

// The keys strike by x and z alone, so the box stands on the road that crosses them.
void AddPiano(const std::vector<LevelSurface>& surfaces, std::vector<TriggerFileBox>* out)
{
    TriggerFileBox b;
    b.type = TRIGGER_PIANO;
    b.parameter = 0;
    float x = PIANO_LEFT_X + PIANO_WIDTH * 0.5f, z = PIANO_FRONT_Z + PIANO_DEPTH * 0.5f, road;
    // The search starts far above the level, at y = -10000. If no surface is found over the keys'
    // centre, the box falls back to the piano's own height.
    if (!FindSurfaceBelow(surfaces, x, -10000.0f, z, &road))
    {
        road = PIANO_Y;
    }
    b.centre = {x, road - BOX_LIFT, z};
    b.rows[0] = {1.0f, 0.0f, 0.0f};
    b.rows[1] = Up;
    b.rows[2] = {0.0f, 0.0f, 1.0f};
    // A little beyond the keys, so a car whose wheels are on them is inside.
    b.halfSize = {PIANO_WIDTH * 0.5f + 100.0f, BOX_HEIGHT, PIANO_DEPTH * 0.5f + 100.0f};
    out->push_back(b);
}

} // namespace

// x comes before z, so +z gives 0 and +x gives pi/2; the angle grows towards the right vector.
float Heading(const Vector& d)
{
    return std::atan2(d.x, d.z);
}

// Adds or takes whole turns until the angle fits: 3.5 becomes about -2.78. A difference of two
// headings needs one step at most.
float WrapAngle(float a)
{
    while (a > 3.14159265f)
    {
        a -= 6.2831853f;
    }
    while (a < -3.14159265f)
    {
        a += 6.2831853f;
    }
    return a;
}

// The point trigger comes first for both kinds of level. Returns an empty list only when the
// geometry cannot be built, since each level that builds gets at least that box.
std::vector<TriggerFileBox> DeriveLevelTriggers(int level, int reversed)
{
    std::vector<TriggerFileBox> boxes;
    LevelGeometry g;
    if (!BuildLevelGeometry(GetLevelDesign(level), &g))
    {
        return boxes;
    }
    std::vector<LevelSurface> surfaces;
    // The surfaces follow the direction driven too; the reposition box and the piano are placed
    // from them.
    DeriveLevelSurfaces(g, reversed, &surfaces);
    if (g.design->kind == LEVEL_DESIGN_LOOP)
    {
        AddLoopTriggers(g, reversed, &boxes);
    }
    else
    {
        LevelStart start = GetLevelStart(g, reversed);
        // The start's rotation is in whole turns, so 0.25 faces +x.
        float a = start.rotation * 6.2831853f;
        CentrelineSample c = {};
        // The start position stands above the floor, so LEVEL_START_HEIGHT is added to come down
        // to it. The zeroed sample has no parting, so RoadBox adds no block height.
        c.position = {start.position.x, start.position.y + LEVEL_START_HEIGHT, start.position.z};
        c.direction = {std::sin(a), 0.0f, std::cos(a)};
        c.right = {c.direction.z, 0.0f, -c.direction.x};
        c.width = 600.0f;
        boxes.push_back(RoadBox(TRIGGER_POINT, 0, c, GATE_DEPTH, 0.0f));
        AddPropTriggers(g.design, &boxes);
    }
    AddRepositionBox(surfaces, &boxes);
    if (LevelHasKeyboard(g.design))
    {
        AddPiano(surfaces, &boxes);
    }
    return boxes;
}

// The count comes first, then each box in list order, its fields in the order of the struct. A
// reader has to take them in exactly this order.
std::vector<uint8_t> EncodeTriggerFile(const std::vector<TriggerFileBox>& boxes)
{
    std::vector<uint8_t> out;
    PutU32(&out, static_cast<uint32_t>(boxes.size()));
    for (const TriggerFileBox& b : boxes)
    {
        PutU32(&out, static_cast<uint32_t>(b.type));
        PutU32(&out, static_cast<uint32_t>(b.parameter));
        PutVector(&out, b.centre);
        for (const Vector& r : b.rows)
        {
            PutVector(&out, r);
        }
        PutVector(&out, b.halfSize);
    }
    return out;
}

// Returns 1 when both directions of every built-in level are written, and 0 at the first failure;
// files already written stay.
int BuildTriggerFiles(const std::string& root)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        std::string dir = LevelInfoTable[level].Directory;
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            std::vector<TriggerFileBox> boxes = DeriveLevelTriggers(level, reversed);
            if (boxes.empty())
            {
                return 0;
            }
            std::vector<uint8_t> bytes = EncodeTriggerFile(boxes);
            std::string path = "levels/" + dir + "/" + (reversed ? "reversed/" : "") + dir + ".tri";
            if (!WriteDataFile(root, path, bytes.data(), bytes.size()))
            {
                return 0;
            }
        }
    }
    return 1;
}
