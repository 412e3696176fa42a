#include "tools/databuild/field_files.h"

#include "level/level_list.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/data_builder.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// A box field reaches this far below the road, so a car pressed into it is still inside.
constexpr float BOX_BELOW_ROAD = 60.0f;
// Beyond the road edge a box still holds a car brushing the wall.
constexpr float BOX_EDGE_MARGIN = 100.0f;

// Magnitudes in units per second squared (flat: a light car drifts more than a heavy one).
constexpr float DRAUGHT_PUSH = 800.0f;
constexpr float FAN_PUSH = 700.0f;
constexpr float UPDRAFT_PUSH = 900.0f;
constexpr float UPDRAFT_HALF_HEIGHT = 400.0f;
constexpr float SLOPE_PUSH = 500.0f;
constexpr float SLOPE_HALF_LENGTH = 450.0f;
constexpr float SLOPE_HALF_HEIGHT = 250.0f;
constexpr float SLOPE_MIN_GRADE = 0.02f;
constexpr int SLOPE_RINGS = 3;       // either side of the ring measured
constexpr float VENT_SPEED = 250.0f; // a sideways speed the air carries things at
constexpr float OPEN_HALF_HEIGHT = 300.0f;
constexpr float WIND_STRENGTH = 700.0f;
// Sprinklers and dust devils: a strong push near the middle fading to nothing at the edge.
constexpr float SPRAY_INNER = 120.0f;
constexpr float SPRAY_OUTER = 800.0f;
constexpr float SPRAY_STRENGTH = 1500.0f;
constexpr float DEVIL_INNER = 150.0f;
constexpr float DEVIL_OUTER = 1100.0f;
constexpr float DEVIL_STRENGTH = 2000.0f;
constexpr float SPHERE_HEIGHT = 100.0f; // the centre stands this far above the ground
// Where a stunt ramp's cars come down, and how hard the box there rights them.
constexpr float LANDING_AFTER_RAMP = 1200.0f;
constexpr float LANDING_HALF_LENGTH = 700.0f;
constexpr float RIGHTING_TORQUE = 400.0f;
constexpr float RIGHTING_DAMPING = 0.5f;

ForceFieldFileRecord Blank(uint32_t kind, const Vector& position)
{
    ForceFieldFileRecord r{};
    r.Kind = kind;
    r.Position = position;
    r.Orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return r;
}

// A box standing on the ground at base, its axes the horizontal right and forward directions.
ForceFieldFileRecord Box(uint32_t kind, const Vector& base, const Vector& forward, Vector half,
                         const Vector& direction, float magnitude, float damping)
{
    Vector centre = {base.x, base.y + BOX_BELOW_ROAD - half.y, base.z};
    ForceFieldFileRecord r = Blank(kind, centre);
    Vector f = {forward.x, 0.0f, forward.z};
    NormaliseVector(&f);
    r.Orientation.right = {f.z, 0.0f, -f.x};
    r.Orientation.up = {0.0f, 1.0f, 0.0f};
    r.Orientation.look = f;
    r.HalfSize = half;
    r.Direction = direction;
    r.Magnitude = magnitude;
    r.Damping = damping;
    return r;
}

ForceFieldFileRecord Sphere(const Vector& ground, float inner, float outer, float strength)
{
    ForceFieldFileRecord r =
        Blank(FIELD_FILE_SPHERICAL, {ground.x, ground.y - SPHERE_HEIGHT, ground.z});
    r.InnerRadius = inner;
    r.OuterRadius = outer;
    r.InnerStrength = strength;
    r.OuterStrength = 0.0f;
    return r;
}

ForceFieldFileRecord Wind()
{
    ForceFieldFileRecord r = Blank(FIELD_FILE_WIND, {0.0f, 0.0f, 0.0f});
    r.Direction = {1.0f, 0.0f, 0.0f};
    r.Magnitude = WIND_STRENGTH;
    return r;
}

CentrelineSample Middle(const LevelGeometry& g, const LevelFeature& f)
{
    return SampleCentreline(g, f.start + f.length * 0.5f, 0);
}

// A box over the whole width of the road for the feature's length.
ForceFieldFileRecord RoadBox(const LevelGeometry& g, const LevelFeature& f, uint32_t kind,
                             float halfHeight, const Vector& direction, float magnitude)
{
    CentrelineSample at = Middle(g, f);
    Vector half = {at.width * 0.5f + BOX_EDGE_MARGIN, halfHeight, f.length * 0.5f};
    return Box(kind, at.position, at.direction, half, direction, magnitude, 0.0f);
}

// Blowing across the road, so both directions of the track feel the same side push.
ForceFieldFileRecord Across(const LevelGeometry& g, const LevelFeature& f, uint32_t kind,
                            float halfHeight, float magnitude)
{
    CentrelineSample at = Middle(g, f);
    return RoadBox(g, f, kind, halfHeight, at.right, magnitude);
}

bool NearStart(const LevelGeometry& g, float distance)
{
    return distance < LEVEL_START_CLEAR || distance > g.length - LEVEL_START_CLEAR;
}

// The steepest stretch of road away from the start and the jumps, pushed down its slope (whichever
// way it is driven, down is down); none where the road is nearly level.
void AddSlopePush(const LevelGeometry& g, std::vector<ForceFieldFileRecord>* out)
{
    const int n = static_cast<int>(g.rings.size());
    int best = -1;
    float bestGrade = SLOPE_MIN_GRADE;
    for (int i = 0; i < n; ++i)
    {
        const LevelRing& a = g.rings[(i - SLOPE_RINGS + n) % n];
        const LevelRing& b = g.rings[(i + SLOPE_RINGS) % n];
        const LevelRing& c = g.rings[i];
        if (NearStart(g, c.distance) ||
            ((a.features | b.features | c.features) & (1u << FEATURE_JUMP | 1u << FEATURE_TUNNEL)))
        {
            continue;
        }
        float run = std::hypot(b.centre.x - a.centre.x, b.centre.z - a.centre.z);
        float grade = run > 0.0f ? std::fabs(b.centre.y - a.centre.y) / run : 0.0f;
        if (grade > bestGrade)
        {
            best = i;
            bestGrade = grade;
        }
    }
    if (best < 0)
    {
        return;
    }
    const LevelRing& a = g.rings[(best - SLOPE_RINGS + n) % n];
    const LevelRing& b = g.rings[(best + SLOPE_RINGS) % n];
    const LevelRing& c = g.rings[best];
    // y grows downwards: down the slope is towards the larger y.
    Vector down = b.centre.y > a.centre.y ? SubtractVectors(b.centre, a.centre)
                                          : SubtractVectors(a.centre, b.centre);
    NormaliseVector(&down);
    Vector half = {c.halfWidth + BOX_EDGE_MARGIN, SLOPE_HALF_HEIGHT, SLOPE_HALF_LENGTH};
    out->push_back(Box(FIELD_FILE_LINEAR, c.centre, c.forward, half, down, SLOPE_PUSH, 0.0f));
}

void DeriveLoopFields(const LevelGeometry& g, std::vector<ForceFieldFileRecord>* out)
{
    const LevelDesign& d = *g.design;
    const int theme = d.theme;
    const Vector upwards = {0.0f, -1.0f, 0.0f};
    for (int i = 0; i < d.featureCount; ++i)
    {
        const LevelFeature& f = d.features[i];
        switch (f.kind)
        {
        case FEATURE_TUNNEL:
            // The street's arch and the glasshouse passage are draughty; the liner's corridor
            // has an open bulkhead door that carries things sideways at a steady speed.
            if (theme == THEME_STREET || theme == THEME_GLASSHOUSE)
            {
                out->push_back(Across(g, f, FIELD_FILE_LINEAR, f.size * 0.5f, DRAUGHT_PUSH));
            }
            else if (theme == THEME_LINER)
            {
                out->push_back(Across(g, f, FIELD_FILE_VELOCITY, f.size * 0.5f, VENT_SPEED));
            }
            break;
        case FEATURE_NARROW:
            // A fan on the shop counter and one on the playroom floor blow across the squeeze;
            // the hall's air vent there carries things sideways at a steady speed.
            if (theme == THEME_SHOP || theme == THEME_PLAYROOM)
            {
                out->push_back(Across(g, f, FIELD_FILE_LINEAR, OPEN_HALF_HEIGHT, FAN_PUSH));
            }
            else if (theme == THEME_HALL)
            {
                out->push_back(Across(g, f, FIELD_FILE_VELOCITY, OPEN_HALF_HEIGHT, VENT_SPEED));
            }
            break;
        case FEATURE_JUMP:
            // Warm air rises from the roof vents under the ledge jumps.
            if (theme == THEME_LEDGE)
            {
                out->push_back(
                    RoadBox(g, f, FIELD_FILE_LINEAR, UPDRAFT_HALF_HEIGHT, upwards, UPDRAFT_PUSH));
            }
            break;
        case FEATURE_SHORTCUT:
            // A sprinkler on the glasshouse island; a dust devil spins on the flats' one.
            if (theme == THEME_GLASSHOUSE)
            {
                out->push_back(
                    Sphere(Middle(g, f).position, SPRAY_INNER, SPRAY_OUTER, SPRAY_STRENGTH));
            }
            else if (theme == THEME_FLATS)
            {
                out->push_back(
                    Sphere(Middle(g, f).position, DEVIL_INNER, DEVIL_OUTER, DEVIL_STRENGTH));
            }
            break;
        default:
            break;
        }
    }
    // On the roofs the wind runs down the slopes; the open levels all have gusts.
    if (theme == THEME_LEDGE)
    {
        AddSlopePush(g, out);
    }
    if (theme == THEME_LEDGE || theme == THEME_FLATS || theme == THEME_LINER)
    {
        out->push_back(Wind());
    }
}

// The way a ramp rises, turned as the prop is.
Vector RampRise(const LevelProp& p)
{
    float x = 0.0f, z = 1.0f;
    for (int q = 0; q < (p.quarterTurns & 3); ++q)
    {
        float t = x;
        x = z;
        z = -t;
    }
    return {x, 0.0f, z};
}

void DeriveArenaFields(const LevelGeometry& g, std::vector<ForceFieldFileRecord>* out)
{
    const LevelDesign& d = *g.design;
    const Vector ground = {0.0f, 0.0f, 0.0f};
    if (d.kind != LEVEL_DESIGN_ARENA)
    {
        return;
    }
    switch (d.theme)
    {
    case THEME_LEDGE:
        // The stunt arena rights cars where they come down off each ramp; it is on a windy roof.
        for (int i = 0; i < d.propCount; ++i)
        {
            const LevelProp& p = d.props[i];
            if (p.kind != PROP_RAMP)
            {
                continue;
            }
            Vector rise = RampRise(p);
            float reach = p.depth * 0.5f + LANDING_AFTER_RAMP;
            Vector at = {p.x + rise.x * reach, 0.0f, p.z + rise.z * reach};
            Vector half = {p.width * 0.5f + BOX_EDGE_MARGIN, OPEN_HALF_HEIGHT, LANDING_HALF_LENGTH};
            // The up row turns away from the field's direction, so (0, -1, 0) turns it to +y.
            out->push_back(Box(FIELD_FILE_TORQUE, at, rise, half, {0.0f, -1.0f, 0.0f},
                               RIGHTING_TORQUE, RIGHTING_DAMPING));
        }
        out->push_back(Wind());
        break;
    case THEME_GLASSHOUSE:
        // A sprinkler between the front pot stands.
        out->push_back(Sphere({0.0f, 0.0f, -600.0f}, SPRAY_INNER, SPRAY_OUTER, SPRAY_STRENGTH));
        break;
    case THEME_SHOP:
        // A fan at the end of the aisle blows between the shelf ends.
        out->push_back(Box(FIELD_FILE_LINEAR, ground, {0.0f, 0.0f, 1.0f},
                           {1400.0f, OPEN_HALF_HEIGHT, 600.0f}, {1.0f, 0.0f, 0.0f}, FAN_PUSH,
                           0.0f));
        break;
    default:
        break;
    }
}

int BuildOneLevel(const std::string& root, int level)
{
    std::vector<uint8_t> bytes = BuildLevelFieldFile(level);
    if (bytes.empty())
    {
        return 0;
    }
    std::string dir = LevelInfoTable[level].Directory;
    return WriteDataFile(root, "levels/" + dir + "/" + dir + ".fld", bytes.data(), bytes.size());
}
} // namespace

std::vector<uint8_t> EncodeForceFieldFile(const std::vector<ForceFieldFileRecord>& records)
{
    std::vector<uint8_t> out;
    PutU32(&out, static_cast<uint32_t>(records.size()));
    for (const ForceFieldFileRecord& r : records)
    {
        PutU32(&out, r.Kind);
        PutVector(&out, r.Position);
        PutVector(&out, r.Orientation.right);
        PutVector(&out, r.Orientation.up);
        PutVector(&out, r.Orientation.look);
        PutVector(&out, r.HalfSize);
        PutVector(&out, r.Direction);
        PutFloat(&out, r.Magnitude);
        PutFloat(&out, r.Damping);
        PutFloat(&out, r.InnerRadius);
        PutFloat(&out, r.OuterRadius);
        PutFloat(&out, r.InnerStrength);
        PutFloat(&out, r.OuterStrength);
    }
    return out;
}

void DeriveLevelFields(const LevelGeometry& geometry, std::vector<ForceFieldFileRecord>* out)
{
    if (!geometry.design)
    {
        return;
    }
    if (geometry.design->kind == LEVEL_DESIGN_LOOP)
    {
        DeriveLoopFields(geometry, out);
    }
    else
    {
        DeriveArenaFields(geometry, out);
    }
}

std::vector<uint8_t> BuildLevelFieldFile(int level)
{
    LevelGeometry geometry;
    if (!BuildLevelGeometry(GetLevelDesign(level), &geometry))
    {
        return {};
    }
    std::vector<ForceFieldFileRecord> records;
    DeriveLevelFields(geometry, &records);
    return EncodeForceFieldFile(records);
}

int BuildForceFieldFiles(const std::string& root)
{
    for (int i = 0; i < BUILTIN_LEVEL_COUNT; ++i)
    {
        if (!BuildOneLevel(root, i))
        {
            return 0;
        }
    }
    return 1;
}
