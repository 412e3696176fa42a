// The derivation: from a level's description to its centreline rings and its surfaces.
#include "tools/databuild/level_design.h"

#include "tools/databuild/level_keyboard.h"
#include "tools/databuild/level_places.h"
#include "tools/databuild/surface_cuts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double PI = 3.14159265358979323846;
// Samples per control-point span when the curve is measured.
constexpr int SPAN_SAMPLES = 48;
constexpr float KERB_RISE = 6.0f;
constexpr float CAP_DEPTH = 60.0f;
constexpr float FEATURE_TAPER = 300.0f;
constexpr float JUMP_RAMP = 500.0f;
constexpr float BANK_EASE = 900.0f;
constexpr float BANK_EASE_FROM = 0.08f;
constexpr float ISLAND_WIDTH = 160.0f;
constexpr float ISLAND_SHIFT = 80.0f;
constexpr float ISLAND_WIDEN = 200.0f;
constexpr float BRANCH_TAPER = 3500.0f;       // the two roads part and rejoin over this
constexpr float BRANCH_JUMP_LENGTH = 1500.0f; // the short road's hump, in the branch's middle
constexpr double BRANCH_NOSE = 0.5;           // how far parted the road is at the block's nose
constexpr float LAMP_POST = 8.0f;
constexpr float STREET_LAMP_HEIGHT = 640.0f; // the arm's top above the verge
constexpr float LAMP_ARM = 150.0f;           // from the post's centre to the head's
constexpr float LAMP_HEAD_DROP = 26.0f;      // the head hangs this far under the arm's top
constexpr float SHADE_HEIGHT = 520.0f;       // a hanging shade's rim above the road
constexpr float RAIL_HEIGHT = 110.0f;        // a rail on a parapet or bulwark
constexpr float BELOW_REACH = 2400.0f;       // how far out the ground or sea far below is drawn
constexpr float CROSSING_MARGIN = 300.0f;    // rings this much further apart still cross
constexpr float DECK_CLEAR = 100.0f;         // the lower road's facades stop this short of a deck
constexpr float BAND_DEPTH = 30.0f;          // a wall band standing free has this thickness
constexpr float START_GRID_WALLED = 3600.0f; // 30 rows of a full grid, and room to spare
// A quad whose fourth corner lies further than this off the plane of the other three is drawn
// (and collided with) as two triangles.
constexpr float PLANAR_TOLERANCE = 0.5f;

struct DensePoint
{
    double x, y, z; // y is height here (up)
    double distance;
    int span;
    double param; // span plus the fraction of the way through it
};

double Wrap(double d, double length)
{
    if (length <= 0.0)
    {
        return d;
    }
    d = std::fmod(d, length);
    return d < 0.0 ? d + length : d;
}

// Centripetal Catmull-Rom through p1..p2 with neighbours p0 and p3 (no cusps or loops within a
// span, whatever the spacing of the points).
void CatmullRom(const double p[4][3], double t, double out[3])
{
    double k[4] = {0, 0, 0, 0};
    for (int i = 1; i < 4; ++i)
    {
        double dx = p[i][0] - p[i - 1][0], dy = p[i][1] - p[i - 1][1], dz = p[i][2] - p[i - 1][2];
        double d = std::sqrt(std::sqrt(dx * dx + dy * dy + dz * dz));
        k[i] = k[i - 1] + (d < 1e-6 ? 1e-6 : d);
    }
    double u = k[1] + (k[2] - k[1]) * t;
    for (int c = 0; c < 3; ++c)
    {
        double a1 = (k[1] - u) / (k[1] - k[0]) * p[0][c] + (u - k[0]) / (k[1] - k[0]) * p[1][c];
        double a2 = (k[2] - u) / (k[2] - k[1]) * p[1][c] + (u - k[1]) / (k[2] - k[1]) * p[2][c];
        double a3 = (k[3] - u) / (k[3] - k[2]) * p[2][c] + (u - k[2]) / (k[3] - k[2]) * p[3][c];
        double b1 = (k[2] - u) / (k[2] - k[0]) * a1 + (u - k[0]) / (k[2] - k[0]) * a2;
        double b2 = (k[3] - u) / (k[3] - k[1]) * a2 + (u - k[1]) / (k[3] - k[1]) * a3;
        out[c] = (k[2] - u) / (k[2] - k[1]) * b1 + (u - k[1]) / (k[2] - k[1]) * b2;
    }
}

std::vector<DensePoint> MeasureCurve(const LevelDesign& d)
{
    std::vector<DensePoint> dense;
    int n = d.pointCount;
    double total = 0.0;
    for (int span = 0; span < n; ++span)
    {
        double p[4][3];
        for (int i = 0; i < 4; ++i)
        {
            const LevelControlPoint& cp = d.points[(span - 1 + i + n) % n];
            p[i][0] = cp.x;
            p[i][1] = cp.height;
            p[i][2] = cp.z;
        }
        for (int s = 0; s < SPAN_SAMPLES; ++s)
        {
            double q[3];
            CatmullRom(p, static_cast<double>(s) / SPAN_SAMPLES, q);
            if (!dense.empty())
            {
                const DensePoint& last = dense.back();
                double dx = q[0] - last.x, dy = q[1] - last.y, dz = q[2] - last.z;
                total += std::sqrt(dx * dx + dy * dy + dz * dz);
            }
            dense.push_back({q[0], q[1], q[2], total, span,
                             span + static_cast<double>(s) / SPAN_SAMPLES});
        }
    }
    // Close the loop back onto the first point.
    const DensePoint& last = dense.back();
    double dx = dense[0].x - last.x, dy = dense[0].y - last.y, dz = dense[0].z - last.z;
    total += std::sqrt(dx * dx + dy * dy + dz * dz);
    dense.push_back({dense[0].x, dense[0].y, dense[0].z, total, n - 1, static_cast<double>(n)});
    return dense;
}

// The dense point at a distance, interpolated; index is a search hint.
DensePoint Interpolate(const std::vector<DensePoint>& dense, double s, size_t* index)
{
    size_t i = *index;
    while (i + 2 < dense.size() && dense[i + 1].distance <= s)
    {
        ++i;
    }
    *index = i;
    const DensePoint& a = dense[i];
    const DensePoint& b = dense[i + 1];
    double span = b.distance - a.distance;
    double t = span > 0.0 ? (s - a.distance) / span : 0.0;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            s,         a.span,  a.param + (b.param - a.param) * t};
}

// 0 outside [start, start + length] (wrapped), rising to 1 over the taper at either end.
double FeatureWeight(double s, double length, const LevelFeature& f, double taper)
{
    double into = Wrap(s - f.start, length);
    if (into > f.length)
    {
        return 0.0;
    }
    double edge = std::min(into, f.length - into);
    if (taper <= 0.0 || edge >= taper)
    {
        return 1.0;
    }
    return 0.5 - 0.5 * std::cos(PI * edge / taper);
}

// 1 over the feature, easing to 0 over the given distance either side of it: a bend's bank
// unwinds before a level stretch rather than twisting the road at its edge.
double LevelApproachWeight(double s, double length, const LevelFeature& f, double ease)
{
    double into = Wrap(s - f.start, length);
    if (into <= f.length)
    {
        return 1.0;
    }
    double away = std::min(into - f.length, length - into);
    return away < ease ? 0.5 + 0.5 * std::cos(PI * away / ease) : 0.0;
}

double JumpHeight(double s, double length, const LevelFeature& f)
{
    double into = Wrap(s - f.start, length);
    if (into > f.length)
    {
        return 0.0;
    }
    double ramp = std::min<double>(JUMP_RAMP, f.length / 3.0);
    double edge = std::min(into, f.length - into);
    if (edge >= ramp)
    {
        return f.size;
    }
    return f.size * (0.5 - 0.5 * std::cos(PI * edge / ramp));
}

// The curve's height at a distance, from the rings' samples.
double LevelHeight(const std::vector<DensePoint>& at, double step, double s)
{
    int n = static_cast<int>(at.size());
    int k = static_cast<int>(s / step) % n;
    return at[k].y;
}

// The usual half width at a point of the curve, eased between its control points' widths.
double ProfileHalfWidth(const LevelDesign& d, double param)
{
    int n = d.pointCount;
    double whole = std::floor(param);
    double t = param - whole;
    int i = static_cast<int>(whole) % n;
    auto Half = [&d](int p) { return 0.5 * (d.points[p].width > 0.0f ? d.points[p].width : d.width); };
    double ease = 0.5 - 0.5 * std::cos(PI * t);
    return Half(i) + (Half((i + 1) % n) - Half(i)) * ease;
}

// 1 on the straight either side of the start line, falling to 0 over the taper beyond it.
double StartWeight(double s, double length)
{
    double edge = std::min(s, length - s);
    if (edge < LEVEL_START_CLEAR)
    {
        return 1.0;
    }
    if (edge < LEVEL_START_CLEAR + 2.0 * FEATURE_TAPER)
    {
        return 0.5 + 0.5 * std::cos(PI * (edge - LEVEL_START_CLEAR) / (2.0 * FEATURE_TAPER));
    }
    return 0.0;
}

Vector Horizontal(double dx, double dz)
{
    double len = std::sqrt(dx * dx + dz * dz);
    if (len < 1e-9)
    {
        return {0.0f, 0.0f, 1.0f};
    }
    return {static_cast<float>(dx / len), 0.0f, static_cast<float>(dz / len)};
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The rings where the loop passes over or under another part of itself: their roads, verges
// and walls overlap seen from above.
void MarkCrossings(LevelGeometry* g)
{
    const LevelTheme& t = GetLevelTheme(g->design->theme);
    const size_t n = g->rings.size();
    for (size_t i = 0; i < n; ++i)
    {
        LevelRing& a = g->rings[i];
        const float ea = a.halfWidth + t.kerbWidth + t.vergeWidth + CAP_DEPTH;
        for (size_t j = i + 1; j < n; ++j)
        {
            LevelRing& b = g->rings[j];
            const float eb = b.halfWidth + t.kerbWidth + t.vergeWidth + CAP_DEPTH;
            const float along = std::fabs(a.distance - b.distance);
            if (std::min(along, g->length - along) < 2.0f * (ea + eb) ||
                std::hypot(a.centre.x - b.centre.x, a.centre.z - b.centre.z) >=
                    ea + eb + CROSSING_MARGIN)
            {
                continue;
            }
            const float rise = a.centre.y - b.centre.y; // y grows downwards: b over a
            if (std::fabs(rise) < LEVEL_BRIDGE_RISE)
            {
                continue;
            }
            LevelRing& upper = rise > 0.0f ? b : a;
            LevelRing& lower = rise > 0.0f ? a : b;
            upper.overDepth = std::max(upper.overDepth, std::fabs(rise));
            lower.underClear = lower.underClear > 0.0f ? std::min(lower.underClear, std::fabs(rise))
                                                       : std::fabs(rise);
        }
    }
}
} // namespace

int BuildLevelGeometry(const LevelDesign* design, LevelGeometry* out)
{
    out->design = design;
    out->length = 0.0f;
    out->rings.clear();
    out->sectionCount = 0;
    out->branchStart = 0.0f;
    out->branchLength = 0.0f;
    if (!design)
    {
        return 0;
    }
    if (design->kind != LEVEL_DESIGN_LOOP)
    {
        return 1;
    }
    if (design->pointCount < 4 || design->pointCount > LEVEL_MAX_CONTROL_POINTS)
    {
        return 0;
    }
    std::vector<DensePoint> dense = MeasureCurve(*design);
    double length = dense.back().distance;
    int count = static_cast<int>(std::lround(length / LEVEL_RING_STEP));
    if (count < 8)
    {
        return 0;
    }
    double step = length / count;
    out->length = static_cast<float>(length);
    out->sectionCount = design->pointCount;
    const LevelBranch& branch = design->branch;
    if (branch.toPoint != 0)
    {
        if (branch.fromPoint < 1 || branch.toPoint <= branch.fromPoint ||
            branch.toPoint >= design->pointCount || !(branch.block > 0.0f) ||
            !(branch.jump >= 0.0f && branch.jump < 0.5f * LEVEL_BLOCK_HEIGHT))
        {
            return 0;
        }
        double from = dense[static_cast<size_t>(branch.fromPoint) * SPAN_SAMPLES].distance;
        double to = dense[static_cast<size_t>(branch.toPoint) * SPAN_SAMPLES].distance;
        // Both junctions clear of the start's straight.
        double clear = LEVEL_START_CLEAR + 2.0 * FEATURE_TAPER;
        if (from < clear || to > length - clear ||
            to - from < 2.0 * BRANCH_TAPER + BRANCH_JUMP_LENGTH)
        {
            return 0;
        }
        out->branchStart = static_cast<float>(from);
        out->branchLength = static_cast<float>(to - from);
    }

    // Positions and directions first; curvature needs the neighbours.
    std::vector<DensePoint> at(count);
    size_t hint = 0;
    for (int k = 0; k < count; ++k)
    {
        at[k] = Interpolate(dense, k * step, &hint);
    }
    // The start line lies on a level straight: either side of it the curve is pulled onto the
    // line through the start along its direction.
    Vector startDir = Horizontal(at[1].x - at[count - 1].x, at[1].z - at[count - 1].z);
    const DensePoint origin = at[0];
    for (int k = 0; k < count; ++k)
    {
        double s = k * step;
        double along = s < length * 0.5 ? s : s - length;
        double w = StartWeight(s, length);
        if (w <= 0.0)
        {
            continue;
        }
        at[k].x += (origin.x + startDir.x * along - at[k].x) * w;
        at[k].z += (origin.z + startDir.z * along - at[k].z) * w;
        at[k].y += (origin.y - at[k].y) * w;
    }
    std::vector<Vector> forward(count);
    for (int k = 0; k < count; ++k)
    {
        const DensePoint& next = at[(k + 1) % count];
        const DensePoint& prev = at[(k + count - 1) % count];
        forward[k] = Horizontal(next.x - prev.x, next.z - prev.z);
    }
    // Turn rate (radians per unit, right turns positive), smoothed over a few rings.
    std::vector<double> turn(count);
    for (int k = 0; k < count; ++k)
    {
        const Vector& a = forward[(k + count - 1) % count];
        const Vector& b = forward[(k + 1) % count];
        double cross = a.z * b.x - a.x * b.z;
        double dot = a.x * b.x + a.z * b.z;
        turn[k] = std::atan2(cross, dot) / (2.0 * step);
    }
    // The short road of a branch lies on the inside of the way it turns overall.
    int shortSide = 1;
    if (out->branchLength > 0.0f)
    {
        double total = 0.0;
        for (int k = 0; k < count; ++k)
        {
            double into = k * step - out->branchStart;
            total += into >= 0.0 && into <= out->branchLength ? turn[k] : 0.0;
        }
        shortSide = total >= 0.0 ? 1 : -1;
    }
    const LevelFeature branchSpan = {FEATURE_NARROW, out->branchStart, out->branchLength, 0.0f};
    const LevelFeature hump = {FEATURE_JUMP,
                               out->branchStart + 0.5f * (out->branchLength - BRANCH_JUMP_LENGTH),
                               BRANCH_JUMP_LENGTH, branch.jump};
    const float kerb = GetLevelTheme(design->theme).kerbWidth;
    const int window = 4;
    for (int k = 0; k < count; ++k)
    {
        LevelRing ring{};
        double s = k * step;
        ring.distance = static_cast<float>(s);
        ring.forward = forward[k];
        ring.right = {forward[k].z, 0.0f, -forward[k].x};
        ring.section = at[k].span;
        double height = at[k].y;
        double flat = StartWeight(s, length); // 1 where the road must be level across
        // The grid's straight keeps the start line's width.
        double halfWidth = ProfileHalfWidth(*design, at[k].param);
        halfWidth += (ProfileHalfWidth(*design, 0.0) - halfWidth) * flat;
        for (int f = 0; f < design->featureCount; ++f)
        {
            const LevelFeature& feature = design->features[f];
            // Gently banked roads need no run-in.
            if (design->banking >= BANK_EASE_FROM &&
                (feature.kind == FEATURE_JUMP || feature.kind == FEATURE_SHINY ||
                 feature.kind == FEATURE_KEYBOARD || feature.kind == FEATURE_TUNNEL))
            {
                flat = std::max(flat, LevelApproachWeight(s, length, feature, BANK_EASE));
            }
            double w = FeatureWeight(s, length, feature, FEATURE_TAPER);
            if (w <= 0.0)
            {
                continue;
            }
            // A mirror floor is whole only where it is level.
            if (feature.kind != FEATURE_SHINY || w >= 1.0)
            {
                ring.features |= 1u << feature.kind;
            }
            ring.featureSize[f] = feature.size;
            switch (feature.kind)
            {
            case FEATURE_JUMP:
                height += JumpHeight(s, length, feature);
                flat = std::max(flat, w);
                break;
            case FEATURE_NARROW:
                halfWidth += (feature.size * 0.5 - halfWidth) * w;
                break;
            case FEATURE_SHORTCUT:
                halfWidth += (ISLAND_WIDTH * 0.5 + ISLAND_WIDEN) * w;
                break;
            case FEATURE_SHINY:
            case FEATURE_KEYBOARD:
                height +=
                    (LevelHeight(at, step, feature.start + feature.length * 0.5) - at[k].y) * w;
                flat = std::max(flat, w);
                break;
            case FEATURE_TUNNEL:
                flat = std::max(flat, w);
                break;
            default:
                break;
            }
        }
        double split =
            out->branchLength > 0.0f ? FeatureWeight(s, length, branchSpan, BRANCH_TAPER) : 0.0;
        if (split > 0.0)
        {
            // Each road keeps the road's width; the block and its kerbs open between them once
            // the road has widened enough that a car is clear of the block's nose.
            ring.split = static_cast<float>(split);
            double parting = split * (branch.block * 0.5 + kerb);
            ring.parting = split >= BRANCH_NOSE ? static_cast<float>(parting) : 0.0f;
            ring.shortSide = shortSide;
            ring.lift = static_cast<float>(JumpHeight(s, length, hump));
            halfWidth = halfWidth * (1.0 + split) + parting;
            flat = std::max(flat, split);
        }
        double bend = 0.0;
        for (int j = -window; j <= window; ++j)
        {
            bend += turn[(k + j + count) % count];
        }
        bend /= 2 * window + 1;
        float bank = Clamp(static_cast<float>(design->banking * bend * 2000.0), -LEVEL_MAX_BANK,
                           LEVEL_MAX_BANK);
        ring.bank = static_cast<float>(bank * (1.0 - flat));
        ring.halfWidth = static_cast<float>(halfWidth);
        ring.centre = {static_cast<float>(at[k].x), static_cast<float>(-height),
                       static_cast<float>(at[k].z)};
        out->rings.push_back(ring);
    }
    MarkCrossings(out);
    return 1;
}

namespace
{
struct SurfaceBuilder
{
    const LevelGeometry& geometry;
    const LevelTheme& theme;
    int reversed;
    std::vector<LevelSurface>* out;
    int section = -1;
    float distance = -1.0f;
    uint32_t solid = LEVEL_SURFACE_SOLID;

    uint32_t Light(const Vector& normal) const
    {
        Vector l = {-0.35f, -0.85f, 0.4f};
        NormaliseVector(&l);
        float lit = theme.ambient + (1.0f - theme.ambient) * std::max(0.0f, DotProduct(normal, l));
        uint32_t c = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8)
        {
            float channel = static_cast<float>((theme.lightColour >> shift) & 0xFF) * lit;
            c |= static_cast<uint32_t>(Clamp(channel, 0.0f, 255.0f)) << shift;
        }
        return c;
    }

    void Polygon(int kind, int n, const Vector* c, const float* u, const float* v, Vector seen)
    {
        LevelSurface s{};
        s.kind = kind;
        s.page = theme.kindPage[kind];
        s.material = theme.pageMaterial[s.page];
        s.cornerCount = n;
        s.section = section;
        s.distance = distance;
        s.flags = solid | (kind == SURFACE_KIND_SHINY ? LEVEL_SURFACE_MIRROR : 0u);
        // Newell's normal: robust for any of the corners.
        Vector cross = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < n; ++i)
        {
            const Vector& a = c[i];
            const Vector& b = c[(i + 1) % n];
            cross.x += (a.y - b.y) * (a.z + b.z);
            cross.y += (a.z - b.z) * (a.x + b.x);
            cross.z += (a.x - b.x) * (a.y + b.y);
        }
        bool flip = DotProduct(cross, seen) > 0.0f;
        for (int i = 0; i < n; ++i)
        {
            int from = flip ? (n - i) % n : i;
            s.corners[i] = c[from];
            s.u[i] = u[from];
            s.v[i] = v[from];
        }
        Vector normal = LevelSurfaceNormal(s);
        if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f)
        {
            return; // no area
        }
        if (normal.y < -0.7f)
        {
            s.flags |= LEVEL_SURFACE_DRIVABLE; // road, floors, ramps and the tops of blocks
        }
        for (int i = 0; i < 4; ++i)
        {
            s.colour[i] = Light(normal);
        }
        out->push_back(s);
    }

    // A quad; split into two triangles where it is not flat, or always for a face so large
    // that the pieces it is cut into would show how far it is from flat.
    void Quad(int kind, const Vector c[4], const float u[4], const float v[4], Vector seen,
              bool triangles = false)
    {
        // A quad with two corners in one place (the point of a wedge) is the triangle of the
        // other three.
        for (int i = 0; i < 4; ++i)
        {
            Vector gap = SubtractVectors(c[i], c[(i + 1) % 4]);
            if (DotProduct(gap, gap) > 1e-6f)
            {
                continue;
            }
            Vector t[3];
            float tu[3], tv[3];
            for (int j = 0; j < 3; ++j)
            {
                int from = (i + 1 + j) % 4;
                t[j] = c[from];
                tu[j] = u[from];
                tv[j] = v[from];
            }
            Polygon(kind, 3, t, tu, tv, seen);
            return;
        }
        Vector n = CrossProduct(SubtractVectors(c[1], c[0]), SubtractVectors(c[2], c[0]));
        if (!triangles && NormaliseVector(&n) > 0.0f &&
            std::fabs(DotProduct(n, SubtractVectors(c[3], c[0]))) <= PLANAR_TOLERANCE)
        {
            Polygon(kind, 4, c, u, v, seen);
            return;
        }
        Vector t1[3] = {c[0], c[1], c[2]}, t2[3] = {c[0], c[2], c[3]};
        float u1[3] = {u[0], u[1], u[2]}, u2[3] = {u[0], u[2], u[3]};
        float v1[3] = {v[0], v[1], v[2]}, v2[3] = {v[0], v[2], v[3]};
        Polygon(kind, 3, t1, u1, v1, seen);
        Polygon(kind, 3, t2, u2, v2, seen);
    }

    // A strip between two rings over a texture rectangle.
    void Strip(int kind, Vector a0, Vector b0, Vector a1, Vector b1, float u0, float u1, float v0,
               float v1, Vector seen, bool triangles = false)
    {
        Vector c[4] = {a0, a1, b1, b0};
        float u[4] = {u0, u0, u1, u1};
        float v[4] = {v0, v1, v1, v0};
        Quad(kind, c, u, v, seen, triangles);
    }
};

// A point of a ring's cross-section: offset to the right (left negative) and raised by up.
Vector CrossPoint(const LevelRing& r, float offset, float up)
{
    float c = std::cos(r.bank), s = std::sin(r.bank);
    return {r.centre.x + r.right.x * offset * c, r.centre.y + offset * s - up,
            r.centre.z + r.right.z * offset * c};
}

Vector Raise(Vector p, float up)
{
    p.y -= up;
    return p;
}

float Fraction(float x)
{
    return x - std::floor(x);
}

struct RingInfo
{
    float tunnel;   // clear height, 0 where none
    float island;   // 1 where the island stands
    float islandAt; // its centre offset
};

RingInfo DescribeRing(const LevelGeometry& g, const LevelRing& r)
{
    RingInfo info{0.0f, 0.0f, 0.0f};
    const LevelDesign& d = *g.design;
    for (int f = 0; f < d.featureCount; ++f)
    {
        const LevelFeature& feature = d.features[f];
        if (FeatureWeight(r.distance, g.length, feature, 0.0) <= 0.0)
        {
            continue;
        }
        if (feature.kind == FEATURE_TUNNEL)
        {
            info.tunnel = feature.size;
        }
        if (feature.kind == FEATURE_SHORTCUT &&
            FeatureWeight(r.distance, g.length, feature, FEATURE_TAPER) >= 1.0)
        {
            // The island stands towards the inside of the bend the shortcut cuts, so that lane
            // is the narrower and shorter.
            double mid = Wrap(feature.start + feature.length * 0.5, g.length);
            int k = static_cast<int>(mid / (g.length / g.rings.size())) % g.rings.size();
            const Vector& a = g.rings[(k + g.rings.size() - 4) % g.rings.size()].forward;
            const Vector& b = g.rings[(k + 4) % g.rings.size()].forward;
            float side = a.z * b.x - a.x * b.z >= 0.0f ? 1.0f : -1.0f;
            info.island = 1.0f;
            info.islandAt = side * ISLAND_SHIFT;
        }
    }
    return info;
}

// The side (1 right, -1 left) of the direction driven that faces away from the loop's middle.
int OuterSide(const LevelGeometry& g)
{
    double twiceArea = 0.0;
    for (size_t k = 0; k < g.rings.size(); ++k)
    {
        const Vector& a = g.rings[k].centre;
        const Vector& c = g.rings[(k + 1) % g.rings.size()].centre;
        twiceArea += static_cast<double>(a.x) * c.z - static_cast<double>(c.x) * a.z;
    }
    return twiceArea > 0.0 ? 1 : -1;
}

// The height of the ground or sea far below a level whose place falls away outside its loop.
float FarBelowY(const LevelGeometry& g)
{
    const int theme = g.design->theme;
    if (GetThemeHull(theme, nullptr))
    {
        // Round a ship, one sea for every level of it.
        return GetThemeGroundY(theme) + GetLevelTheme(theme).dropDepth;
    }
    float lowest = -1e30f;
    for (const LevelRing& r : g.rings)
    {
        lowest = std::max(lowest, r.centre.y);
    }
    return lowest + GetLevelTheme(theme).dropDepth;
}

// The ground or sea far below: one level sheet under the whole place and out into the haze, in
// squares a tile across.
void AddFarBelow(SurfaceBuilder& b)
{
    const LevelGeometry& g = b.geometry;
    const Vector up = {0.0f, -1.0f, 0.0f};
    const float tile = 1024.0f;
    LevelExtent e = GetLevelExtent(g);
    std::vector<Vector> hull;
    if (GetThemeHull(g.design->theme, &hull))
    {
        for (const Vector& p : hull)
        {
            e.xMin = std::min(e.xMin, p.x);
            e.xMax = std::max(e.xMax, p.x);
            e.zMin = std::min(e.zMin, p.z);
            e.zMax = std::max(e.zMax, p.z);
        }
    }
    int i0 = static_cast<int>(std::floor((e.xMin - BELOW_REACH) / tile));
    int i1 = static_cast<int>(std::ceil((e.xMax + BELOW_REACH) / tile));
    int j0 = static_cast<int>(std::floor((e.zMin - BELOW_REACH) / tile));
    int j1 = static_cast<int>(std::ceil((e.zMax + BELOW_REACH) / tile));
    float y = FarBelowY(g);
    b.section = -1;
    b.distance = -1.0f;
    const float u[4] = {0.0f, 0.0f, 1.0f, 1.0f}, v[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    for (int j = j0; j < j1; ++j)
    {
        for (int i = i0; i < i1; ++i)
        {
            float ax = i * tile, bx = ax + tile, az = j * tile, bz = az + tile;
            Vector c[4] = {{ax, y, az}, {ax, y, bz}, {bx, y, bz}, {bx, y, az}};
            b.Quad(SURFACE_KIND_TOP, c, u, v, up);
        }
    }
}

// Outside a roof's edge or a ship's side the place falls away: a parapet or bulwark with a rail
// on it where the wall would be, its outer face going down to the ground or the sea far below.
void AddOpenEdge(SurfaceBuilder& b, const LevelRing& r0, const LevelRing& r1, int side,
                 Vector f0, Vector f1, float fu0, float fu1)
{
    const Vector up = {0.0f, -1.0f, 0.0f};
    Vector out0 = ScaleVector(r0.right, static_cast<float>(side));
    Vector out1 = ScaleVector(r1.right, static_cast<float>(side));
    Vector c0 = AddVectors(f0, ScaleVector(out0, CAP_DEPTH));
    Vector c1 = AddVectors(f1, ScaleVector(out1, CAP_DEPTH));
    b.Strip(SURFACE_KIND_TOP, f0, c0, f1, c1, 0.0f, 0.25f, fu0, fu1, up);
    Vector rail0 = Raise(AddVectors(f0, ScaleVector(out0, CAP_DEPTH * 0.5f)), RAIL_HEIGHT);
    Vector rail1 = Raise(AddVectors(f1, ScaleVector(out1, CAP_DEPTH * 0.5f)), RAIL_HEIGHT);
    Vector foot0 = Raise(rail0, -RAIL_HEIGHT), foot1 = Raise(rail1, -RAIL_HEIGHT);
    // Without the props' metal shine, which is drawn over the holes between the bars too.
    b.Strip(SURFACE_KIND_FITTING, foot0, rail0, foot1, rail1, 0.0f, 0.5f, fu0 * 2.0f,
            fu0 * 2.0f + (fu1 - fu0) * 2.0f, ScaleVector(out0, -1.0f));
    float below = FarBelowY(b.geometry);
    Vector low0 = {c0.x, below, c0.z};
    Vector low1 = {c1.x, below, c1.z};
    // In bands a tile across, each nearly flat, rather than one long face cut into slivers.
    auto Bands = [&](int kind, Vector a0, Vector b0, Vector a1, Vector b1, float tile,
                     float v0, float v1, Vector seen)
    {
        Vector span = SubtractVectors(b0, a0);
        int bands = std::max(1, static_cast<int>(std::ceil(VectorLength(&span) / tile)));
        for (int i = 0; i < bands; ++i)
        {
            float s = static_cast<float>(i) / bands, e = static_cast<float>(i + 1) / bands;
            auto At = [](Vector a, Vector z, float f)
            { return AddVectors(a, ScaleVector(SubtractVectors(z, a), f)); };
            b.Strip(kind, At(a0, b0, s), At(a0, b0, e), At(a1, b1, s), At(a1, b1, e), 0.0f, 1.0f,
                    v0, v1, seen);
        }
    };
    Bands(SURFACE_KIND_TUNNEL, c0, low0, c1, low1, 512.0f, fu0, fu1, out0);
}

// 1 when a point lies under the deck of a bridge of the loop, seen from above, or within
// DECK_CLEAR of its sides.
bool UnderDeck(const LevelGeometry& g, const std::vector<size_t>& deck, const Vector& p)
{
    const LevelTheme& t = GetLevelTheme(g.design->theme);
    const float step = g.length / static_cast<float>(g.rings.size());
    for (size_t k : deck)
    {
        const LevelRing& r = g.rings[k];
        Vector d = SubtractVectors(p, r.centre);
        d.y = 0.0f;
        const float e = r.halfWidth + t.kerbWidth + t.vergeWidth + CAP_DEPTH + DECK_CLEAR;
        if (r.centre.y < p.y && std::fabs(DotProduct(d, r.forward)) <= step * 0.6f &&
            std::fabs(DotProduct(d, r.right)) <= e)
        {
            return true;
        }
    }
    return false;
}

// A bridge's deck, one side of a span: the wall band seen from outside too, its cap, and the
// deck's edge down to its underside.
void AddDeckSide(SurfaceBuilder& b, const LevelRing& r0, const LevelRing& r1, int side, Vector w0,
                 Vector w1, float wu0, float wu1)
{
    const LevelTheme& t = b.theme;
    const Vector up = {0.0f, -1.0f, 0.0f};
    Vector out0 = ScaleVector(r0.right, static_cast<float>(side));
    Vector out1 = ScaleVector(r1.right, static_cast<float>(side));
    Vector f0 = Raise(w0, t.wallHeight), f1 = Raise(w1, t.wallHeight);
    b.Strip(SURFACE_KIND_WALL, w0, f0, w1, f1, 0.0f, 1.0f, wu0, wu1, out0);
    Vector c0 = AddVectors(f0, ScaleVector(out0, CAP_DEPTH));
    Vector c1 = AddVectors(f1, ScaleVector(out1, CAP_DEPTH));
    b.Strip(SURFACE_KIND_TOP, f0, c0, f1, c1, 0.0f, 0.25f, wu0, wu1, up);
    Vector under0 = Raise(w0, -LEVEL_BRIDGE_DECK - KERB_RISE);
    Vector under1 = Raise(w1, -LEVEL_BRIDGE_DECK - KERB_RISE);
    b.Strip(SURFACE_KIND_WALL, under0, w0, under1, w1, 0.0f, 0.25f, wu0, wu1, out0);
}

// Whether a distance along the loop lies where a full field's grid stands, either way round: a
// start of many cars stacked in layers throws some high, and a low wall band would let them out.
bool OnStartGrid(const LevelGeometry& g, float s)
{
    return std::min(s, g.length - s) < START_GRID_WALLED;
}

// Where no facade stands over a wall band, the band gets a thickness, a top and a back going
// down to the place's ground, so the place beyond is seen over it and it is seen from there.
void AddFreeBand(SurfaceBuilder& b, const LevelRing& r0, const LevelRing& r1, int side, Vector w0,
                 Vector w1, float wu0, float wu1)
{
    const Vector up = {0.0f, -1.0f, 0.0f};
    float band = b.theme.wallHeight;
    Vector out0 = ScaleVector(r0.right, side * BAND_DEPTH);
    Vector out1 = ScaleVector(r1.right, side * BAND_DEPTH);
    Vector top0 = Raise(w0, band), top1 = Raise(w1, band);
    Vector back0 = AddVectors(top0, out0), back1 = AddVectors(top1, out1);
    b.Strip(SURFACE_KIND_TOP, top0, back0, top1, back1, 0.0f, 0.125f, wu0, wu1, up);
    float ground = GetThemeGroundY(b.geometry.design->theme);
    Vector foot0 = {back0.x, std::max(ground, w0.y), back0.z};
    Vector foot1 = {back1.x, std::max(ground, w1.y), back1.z};
    uint32_t solid = b.solid;
    b.solid = 0; // only a car already off the road could touch it
    b.Strip(SURFACE_KIND_WALL, foot0, back0, foot1, back1, 0.0f, 1.0f, wu0, wu1,
            ScaleVector(r0.right, static_cast<float>(side)));
    b.solid = solid;
}

// The block of a branch stands between the kerbs of its two roads.
float BlockHalf(const SurfaceBuilder& b, const LevelRing& r)
{
    return std::max(0.0f, r.parting - r.split * b.theme.kerbWidth);
}

// One side's road of a branch from the block's kerb out to its edge, with its own centre line in
// its middle, the kerb by the block, and the block's side facing it.
void AddBranchRoad(SurfaceBuilder& b, const LevelRing& r0, const LevelRing& r1, int side, float l0,
                   float l1, int kind, float v0, float v1, float s0, float s1)
{
    const LevelTheme& t = b.theme;
    auto P0 = [&](float o, float lift) { return CrossPoint(r0, side * o, lift + l0); };
    auto P1 = [&](float o, float lift) { return CrossPoint(r1, side * o, lift + l1); };
    const Vector up = {0.0f, -1.0f, 0.0f};
    float q0 = BlockHalf(b, r0), q1 = BlockHalf(b, r1);
    // At the block's nose the road runs up to it without a kerb, which would be a sliver.
    bool nose = r0.parting <= 0.0f || r1.parting <= 0.0f;
    float p0 = nose ? q0 : r0.parting, p1 = nose ? q1 : r1.parting;
    float rise0 = nose ? 0.0f : KERB_RISE * r0.split, rise1 = nose ? 0.0f : KERB_RISE * r1.split;
    // Each road has its centre line in its own middle.
    float m0 = r0.split > 0.0f ? 0.5f * (p0 + r0.halfWidth) : 0.0f;
    float m1 = r1.split > 0.0f ? 0.5f * (p1 + r1.halfWidth) : 0.0f;
    b.Strip(kind, P0(p0, 0), P0(m0, 0), P1(p1, 0), P1(m1, 0), 1.0f, 0.0f, v0, v1, up);
    b.Strip(kind, P0(m0, 0), P0(r0.halfWidth, 0), P1(m1, 0), P1(r1.halfWidth, 0), 0.0f, 1.0f, v0,
            v1, up);
    if (!nose)
    {
        float kv0 = Fraction(s0 / 200.0f), kv1 = kv0 + (s1 - s0) / 200.0f;
        b.Strip(SURFACE_KIND_KERB, P0(p0, 0), P0(q0, rise0), P1(p1, 0), P1(q1, rise1), 0.0f, 1.0f,
                kv0, kv1, up);
    }
    // The block's side, from the kerb up to its top, which stands level over both roads.
    Vector a0 = P0(q0, rise0), a1 = P1(q1, rise1);
    Vector top0 = CrossPoint(r0, side * q0, LEVEL_BLOCK_HEIGHT);
    Vector top1 = CrossPoint(r1, side * q1, LEVEL_BLOCK_HEIGHT);
    float wu0 = Fraction(s0 / 256.0f), wu1 = wu0 + (s1 - s0) / 256.0f;
    b.Strip(SURFACE_KIND_WALL, a0, top0, a1, top1, 0.0f, (a0.y - top0.y) / t.wallHeight, wu0, wu1,
            ScaleVector(r0.right, static_cast<float>(side)));
}

void AddBranchBlockTop(SurfaceBuilder& b, const LevelRing& r0, const LevelRing& r1, float s0,
                       float s1)
{
    const Vector up = {0.0f, -1.0f, 0.0f};
    float q0 = BlockHalf(b, r0), q1 = BlockHalf(b, r1);
    float gv0 = Fraction(s0 / 256.0f), gv1 = gv0 + (s1 - s0) / 256.0f;
    b.Strip(SURFACE_KIND_VERGE, CrossPoint(r0, -q0, LEVEL_BLOCK_HEIGHT),
            CrossPoint(r0, q0, LEVEL_BLOCK_HEIGHT), CrossPoint(r1, -q1, LEVEL_BLOCK_HEIGHT),
            CrossPoint(r1, q1, LEVEL_BLOCK_HEIGHT), 0.0f, 2.0f * std::max(q0, q1) / 256.0f, gv0,
            gv1, up);
}

void DeriveLoop(SurfaceBuilder& b)
{
    const LevelGeometry& g = b.geometry;
    const LevelTheme& t = b.theme;
    const size_t n = g.rings.size();
    const Vector up = {0.0f, -1.0f, 0.0f};
    const Vector down = {0.0f, 1.0f, 0.0f};
    const int outside = OuterSide(g);
    // A ship falls away at its own side, which the place draws, not at the road's edge.
    const bool ship = GetThemeHull(g.design->theme, nullptr) != 0;
    const int outer = t.dropDepth > 0.0f && !ship ? outside : 0;
    std::vector<size_t> deck;
    for (size_t k = 0; k < n; ++k)
    {
        if (g.rings[k].overDepth > 0.0f)
        {
            deck.push_back(k);
        }
    }
    for (size_t k = 0; k < n; ++k)
    {
        const LevelRing& r0 = g.rings[k];
        const LevelRing& r1 = g.rings[(k + 1) % n];
        float s0 = r0.distance;
        float s1 = k + 1 < n ? r1.distance : g.length;
        float mid = 0.5f * (s0 + s1);
        b.section = r0.section;
        b.distance = b.reversed ? static_cast<float>(Wrap(g.length - mid, g.length)) : mid;
        RingInfo i0 = DescribeRing(g, r0), i1 = DescribeRing(g, r1);
        const bool onDeck = r0.overDepth > 0.0f || r1.overDepth > 0.0f;
        const bool underDeck = r0.underClear > 0.0f || r1.underClear > 0.0f;
        bool shiny = (r0.features & r1.features & (1u << FEATURE_SHINY)) != 0;
        int roadKind = shiny ? SURFACE_KIND_SHINY : SURFACE_KIND_ROAD;
        if ((r0.features | r1.features) & (1u << FEATURE_JUMP))
        {
            roadKind = SURFACE_KIND_RAMP;
        }
        float v0 = Fraction(s0 / 512.0f);
        float v1 = v0 + (s1 - s0) / 512.0f;
        const bool parted = r0.parting > 0.0f || r1.parting > 0.0f;
        for (int side = -1; side <= 1; side += 2)
        {
            float h0 = r0.halfWidth, h1 = r1.halfWidth;
            float e0 = h0 + t.kerbWidth + t.vergeWidth, e1 = h1 + t.kerbWidth + t.vergeWidth;
            // The short road of a branch, kerbs and verge with it, rises over its hump.
            float l0 = side == r0.shortSide ? r0.lift : 0.0f;
            float l1 = side == r1.shortSide ? r1.lift : 0.0f;
            auto P0 = [&](float o, float lift) { return CrossPoint(r0, side * o, lift + l0); };
            auto P1 = [&](float o, float lift) { return CrossPoint(r1, side * o, lift + l1); };
            if (!parted)
            {
                // Road half, centre to edge; the page's u runs from the centre line to the edge
                // line.
                b.Strip(roadKind, P0(0, 0), P0(h0, 0), P1(0, 0), P1(h1, 0), 0.0f, 1.0f, v0, v1, up);
            }
            else
            {
                int kind = l0 > 0.0f || l1 > 0.0f ? SURFACE_KIND_RAMP : roadKind;
                AddBranchRoad(b, r0, r1, side, l0, l1, kind, v0, v1, s0, s1);
            }
            // Kerb, rising to its outer edge.
            float kv0 = Fraction(s0 / 200.0f), kv1 = kv0 + (s1 - s0) / 200.0f;
            b.Strip(SURFACE_KIND_KERB, P0(h0, 0), P0(h0 + t.kerbWidth, KERB_RISE), P1(h1, 0),
                    P1(h1 + t.kerbWidth, KERB_RISE), 0.0f, 1.0f, kv0, kv1, up);
            // Verge.
            float gv0 = Fraction(s0 / 256.0f), gv1 = gv0 + (s1 - s0) / 256.0f;
            b.Strip(SURFACE_KIND_VERGE, P0(h0 + t.kerbWidth, KERB_RISE), P0(e0, KERB_RISE),
                    P1(h1 + t.kerbWidth, KERB_RISE), P1(e1, KERB_RISE), 0.0f, t.vergeWidth / 256.0f,
                    gv0, gv1, up);
            // The wall faces the road: seen from the inside.
            Vector inward = ScaleVector(r0.right, static_cast<float>(-side));
            Vector w0 = P0(e0, KERB_RISE), w1 = P1(e1, KERB_RISE);
            float wu0 = Fraction(s0 / 256.0f), wu1 = wu0 + (s1 - s0) / 256.0f;
            float tunnel = i0.tunnel > 0.0f && i1.tunnel > 0.0f ? i0.tunnel : 0.0f;
            float band = t.wallHeight;
            b.Strip(SURFACE_KIND_WALL, w0, Raise(w0, band), w1, Raise(w1, band), 0.0f, 1.0f, wu0,
                    wu1, inward);
            // Facades are made level at the top, whatever the bank.
            float top0 = -r0.centre.y + t.sceneryHeight, top1 = -r1.centre.y + t.sceneryHeight;
            Vector f0 = Raise(w0, band), f1 = Raise(w1, band);
            Vector ft0 = {f0.x, -top0, f0.z}, ft1 = {f1.x, -top1, f1.z};
            float fu0 = Fraction(s0 / 512.0f), fu1 = fu0 + (s1 - s0) / 512.0f;
            if (tunnel > 0.0f)
            {
                // Inside: the tunnel wall up to the roof, then the facade above it outside.
                Vector r0top = {f0.x, r0.centre.y - tunnel, f0.z};
                Vector r1top = {f1.x, r1.centre.y - tunnel, f1.z};
                b.Strip(SURFACE_KIND_TUNNEL, f0, r0top, f1, r1top, 0.0f, (tunnel - band) / 256.0f,
                        wu0, wu1, inward);
            }
            else if (onDeck)
            {
                AddDeckSide(b, r0, r1, side, w0, w1, wu0, wu1);
            }
            else if (underDeck && (UnderDeck(g, deck, f0) || UnderDeck(g, deck, f1)))
            {
                // The road below keeps only its wall band where the bridge crosses it.
            }
            else if (side == outer)
            {
                AddOpenEdge(b, r0, r1, side, f0, f1, fu0, fu1);
            }
            else if (!(t.fronts & (side == outside ? FRONTS_OUTER : FRONTS_INNER)) &&
                     !OnStartGrid(g, s0) && !OnStartGrid(g, s1))
            {
                AddFreeBand(b, r0, r1, side, w0, w1, wu0, wu1);
            }
            else
            {
                b.Strip(SURFACE_KIND_SCENERY, f0, ft0, f1, ft1, 0.0f,
                        (t.sceneryHeight - band) / 512.0f, fu0, fu1, inward);
                Vector c0 = {ft0.x + r0.right.x * side * CAP_DEPTH, ft0.y,
                             ft0.z + r0.right.z * side * CAP_DEPTH};
                Vector c1 = {ft1.x + r1.right.x * side * CAP_DEPTH, ft1.y,
                             ft1.z + r1.right.z * side * CAP_DEPTH};
                b.Strip(SURFACE_KIND_TOP, ft0, c0, ft1, c1, 0.0f, 0.25f, fu0, fu1, up);
            }
            if (i0.island > 0.0f && i1.island > 0.0f)
            {
                // The island's long side facing this lane.
                float o = i0.islandAt + side * ISLAND_WIDTH * 0.5f;
                Vector a0 = CrossPoint(r0, o, 0.0f), a1 = CrossPoint(r1, o, 0.0f);
                b.Strip(SURFACE_KIND_WALL, a0, Raise(a0, band + 40.0f), a1, Raise(a1, band + 40.0f),
                        0.0f, 1.0f, wu0, wu1, ScaleVector(r0.right, static_cast<float>(side)));
            }
        }
        if (parted)
        {
            AddBranchBlockTop(b, r0, r1, s0, s1);
        }
        float tunnel = i0.tunnel > 0.0f && i1.tunnel > 0.0f ? i0.tunnel : 0.0f;
        float e0 = r0.halfWidth + t.kerbWidth + t.vergeWidth;
        float e1 = r1.halfWidth + t.kerbWidth + t.vergeWidth;
        float fu0 = Fraction(s0 / 512.0f), fu1 = fu0 + (s1 - s0) / 512.0f;
        if (onDeck)
        {
            // The deck's underside, seen from the road below.
            b.Strip(SURFACE_KIND_TUNNEL, Raise(CrossPoint(r0, -e0, KERB_RISE), -LEVEL_BRIDGE_DECK),
                    Raise(CrossPoint(r0, e0, KERB_RISE), -LEVEL_BRIDGE_DECK),
                    Raise(CrossPoint(r1, -e1, KERB_RISE), -LEVEL_BRIDGE_DECK),
                    Raise(CrossPoint(r1, e1, KERB_RISE), -LEVEL_BRIDGE_DECK), 0.0f,
                    2.0f * e0 / 256.0f, fu0, fu1, down);
        }
        if (tunnel > 0.0f)
        {
            // The roof seen from below, and the building over it seen from above.
            Vector a0 = {0, r0.centre.y - tunnel, 0}, a1 = {0, r1.centre.y - tunnel, 0};
            auto At = [](const LevelRing& r, float o, float y) {
                return Vector{r.centre.x + r.right.x * o, y, r.centre.z + r.right.z * o};
            };
            b.Strip(SURFACE_KIND_TUNNEL, At(r0, -e0, a0.y), At(r0, e0, a0.y), At(r1, -e1, a1.y),
                    At(r1, e1, a1.y), 0.0f, 2.0f * e0 / 256.0f, fu0, fu1, down);
            float top0 = r0.centre.y - t.sceneryHeight, top1 = r1.centre.y - t.sceneryHeight;
            float c = CAP_DEPTH;
            b.Strip(SURFACE_KIND_TOP, At(r0, -e0 - c, top0), At(r0, e0 + c, top0),
                    At(r1, -e1 - c, top1), At(r1, e1 + c, top1), 0.0f, 2.0f, fu0, fu1, up);
            // Faces over the mouths, where the tunnel starts or ends.
            for (int end = 0; end < 2; ++end)
            {
                const LevelRing& r = end ? r1 : r0;
                RingInfo other =
                    DescribeRing(g, end ? g.rings[(k + 2) % n] : g.rings[(k + n - 1) % n]);
                if (other.tunnel > 0.0f)
                {
                    continue;
                }
                float e = end ? e1 : e0;
                float low = r.centre.y - tunnel, high = r.centre.y - t.sceneryHeight;
                Vector c4[4] = {At(r, -e - c, low), At(r, -e - c, high), At(r, e + c, high),
                                At(r, e + c, low)};
                float u4[4] = {0.0f, 0.0f, 2.0f, 2.0f};
                float v4[4] = {1.0f, 0.0f, 0.0f, 1.0f};
                Vector seen = ScaleVector(r.forward, end ? 1.0f : -1.0f);
                b.Quad(SURFACE_KIND_TUNNEL, c4, u4, v4, seen);
            }
        }
        if (i0.island > 0.0f && i1.island > 0.0f)
        {
            float ih = t.wallHeight + 40.0f;
            float lo = i0.islandAt - ISLAND_WIDTH * 0.5f, hi = i0.islandAt + ISLAND_WIDTH * 0.5f;
            b.Strip(SURFACE_KIND_TOP, CrossPoint(r0, lo, ih), CrossPoint(r0, hi, ih),
                    CrossPoint(r1, lo, ih), CrossPoint(r1, hi, ih), 0.0f, 0.5f, fu0, fu1, up);
            for (int end = 0; end < 2; ++end)
            {
                const LevelRing& r = end ? r1 : r0;
                RingInfo other =
                    DescribeRing(g, end ? g.rings[(k + 2) % n] : g.rings[(k + n - 1) % n]);
                if (other.island > 0.0f)
                {
                    continue;
                }
                Vector c4[4] = {CrossPoint(r, lo, 0.0f), CrossPoint(r, lo, ih),
                                CrossPoint(r, hi, ih), CrossPoint(r, hi, 0.0f)};
                float u4[4] = {0.0f, 0.0f, 1.0f, 1.0f};
                float v4[4] = {1.0f, 0.0f, 0.0f, 1.0f};
                b.Quad(SURFACE_KIND_WALL, c4, u4, v4, ScaleVector(r.forward, end ? 1.0f : -1.0f));
            }
        }
    }
    if (outer != 0 || ship)
    {
        AddFarBelow(b);
    }
}

// A box standing at a base centre, its sides along the unit horizontal axis and across it,
// with its sides and a top of topKind; bottom adds the face underneath, for things that hang.
void AddTurnedBox(SurfaceBuilder& b, int sideKind, int topKind, Vector base, Vector axis,
                  float halfAlong, float halfAcross, float height, bool bottom)
{
    const Vector up = {0.0f, -1.0f, 0.0f};
    const Vector across = {axis.z, 0.0f, -axis.x};
    auto At = [&](float a, float c, float y)
    {
        return Vector{base.x + axis.x * a + across.x * c, y, base.z + axis.z * a + across.z * c};
    };
    float y0 = base.y, y1 = base.y - height;
    const float corner[4][2] = {{-halfAlong, -halfAcross},
                                {halfAlong, -halfAcross},
                                {halfAlong, halfAcross},
                                {-halfAlong, halfAcross}};
    for (int i = 0; i < 4; ++i)
    {
        const float* p = corner[i];
        const float* q = corner[(i + 1) % 4];
        Vector c[4] = {At(p[0], p[1], y0), At(p[0], p[1], y1), At(q[0], q[1], y1),
                       At(q[0], q[1], y0)};
        float span = std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]);
        float u[4] = {0.0f, 0.0f, span / 256.0f, span / 256.0f};
        float v[4] = {height / 256.0f, 0.0f, 0.0f, height / 256.0f};
        Vector mid = At((p[0] + q[0]) * 0.5f, (p[1] + q[1]) * 0.5f, y0);
        Vector seen = SubtractVectors(mid, base);
        seen.y = 0.0f;
        b.Quad(sideKind, c, u, v, seen);
    }
    float u[4] = {0.0f, 0.0f, 2 * halfAlong / 256.0f, 2 * halfAlong / 256.0f};
    float v[4] = {0.0f, 2 * halfAcross / 256.0f, 2 * halfAcross / 256.0f, 0.0f};
    Vector top[4] = {At(-halfAlong, -halfAcross, y1), At(-halfAlong, halfAcross, y1),
                     At(halfAlong, halfAcross, y1), At(halfAlong, -halfAcross, y1)};
    b.Quad(topKind, top, u, v, up);
    if (bottom)
    {
        Vector under[4] = {At(-halfAlong, -halfAcross, y0), At(-halfAlong, halfAcross, y0),
                           At(halfAlong, halfAcross, y0), At(halfAlong, -halfAcross, y0)};
        b.Quad(topKind, under, u, v, ScaleVector(up, -1.0f));
    }
}

// A box standing at a base centre, with its sides and top.
void AddBox(SurfaceBuilder& b, int sideKind, Vector base, float halfX, float halfZ, float height)
{
    AddTurnedBox(b, sideKind, SURFACE_KIND_TOP, base, {1.0f, 0.0f, 0.0f}, halfX, halfZ, height,
                 false);
}

// A wedge rising along +z (before the turn) from the floor to height at its back.
void AddRamp(SurfaceBuilder& b, const LevelProp& p)
{
    float hx = p.width * 0.5f, hz = p.depth * 0.5f;
    // Local corners (x, z) before the quarter turns.
    auto Turn = [&](float x, float z)
    {
        for (int q = 0; q < (p.quarterTurns & 3); ++q)
        {
            float t = x;
            x = z;
            z = -t;
        }
        return Vector{p.x + x, 0.0f, p.z + z};
    };
    auto At = [](Vector v, float y) { return Vector{v.x, y, v.z}; };
    Vector fl = Turn(-hx, -hz), fr = Turn(hx, -hz), bl = Turn(-hx, hz), br = Turn(hx, hz);
    float h = -p.height;
    Vector slope[4] = {fl, At(bl, h), At(br, h), fr};
    float u[4] = {0.0f, 0.0f, p.width / 256.0f, p.width / 256.0f};
    float v[4] = {p.depth / 256.0f, 0.0f, 0.0f, p.depth / 256.0f};
    Vector up = {0.0f, -1.0f, 0.0f};
    b.Quad(SURFACE_KIND_RAMP, slope, u, v, up);
    Vector back[4] = {bl, At(bl, h), At(br, h), br};
    Vector backSeen = SubtractVectors(Turn(0.0f, 1.0f), Turn(0.0f, 0.0f));
    float bu[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float bv[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    b.Quad(SURFACE_KIND_WALL, back, bu, bv, backSeen);
    for (int side = 0; side < 2; ++side)
    {
        Vector f = side ? fr : fl, k = side ? br : bl;
        Vector tri[3] = {f, k, At(k, h)};
        float tu[3] = {0.0f, 1.0f, 1.0f};
        float tv[3] = {1.0f, 1.0f, 0.0f};
        Vector seen = SubtractVectors(Turn(side ? 1.0f : -1.0f, 0.0f), Turn(0.0f, 0.0f));
        b.Polygon(SURFACE_KIND_WALL, 3, tri, tu, tv, seen);
    }
}

void DeriveArena(SurfaceBuilder& b)
{
    const LevelDesign& d = *b.geometry.design;
    const LevelTheme& t = b.theme;
    const Vector up = {0.0f, -1.0f, 0.0f};
    float hx = d.floorWidth * 0.5f, hz = d.floorDepth * 0.5f;
    const float cell = 512.0f;
    int nx = static_cast<int>(std::ceil(d.floorWidth / cell));
    int nz = static_cast<int>(std::ceil(d.floorDepth / cell));
    for (int j = 0; j < nz; ++j)
    {
        for (int i = 0; i < nx; ++i)
        {
            float x0 = -hx + d.floorWidth * i / nx, x1 = -hx + d.floorWidth * (i + 1) / nx;
            float z0 = -hz + d.floorDepth * j / nz, z1 = -hz + d.floorDepth * (j + 1) / nz;
            Vector c[4] = {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}};
            float u[4] = {0.0f, 0.0f, (x1 - x0) / 256.0f, (x1 - x0) / 256.0f};
            float v[4] = {0.0f, (z1 - z0) / 256.0f, (z1 - z0) / 256.0f, 0.0f};
            b.Quad(SURFACE_KIND_FLOOR, c, u, v, up);
        }
    }
    // The four walls facing in, each a low band and a facade, with a top.
    const Vector corner[4] = {{-hx, 0, -hz}, {hx, 0, -hz}, {hx, 0, hz}, {-hx, 0, hz}};
    for (int w = 0; w < 4; ++w)
    {
        Vector a = corner[w], c = corner[(w + 1) % 4];
        Vector along = SubtractVectors(c, a);
        float len = VectorLength(&along);
        int pieces = std::max(1, static_cast<int>(std::ceil(len / cell)));
        Vector inward = {-along.z / len, 0.0f, along.x / len};
        if (DotProduct(inward, a) > 0.0f)
        {
            inward = ScaleVector(inward, -1.0f);
        }
        Vector out = ScaleVector(inward, -CAP_DEPTH);
        for (int p = 0; p < pieces; ++p)
        {
            Vector p0 = AddVectors(a, ScaleVector(along, static_cast<float>(p) / pieces));
            Vector p1 = AddVectors(a, ScaleVector(along, static_cast<float>(p + 1) / pieces));
            float u0 = 0.0f, u1 = len / pieces / 256.0f;
            b.Strip(SURFACE_KIND_WALL, p0, Raise(p0, t.wallHeight), p1, Raise(p1, t.wallHeight),
                    0.0f, 1.0f, u0, u1, inward);
            Vector f0 = Raise(p0, t.wallHeight), f1 = Raise(p1, t.wallHeight);
            b.Strip(SURFACE_KIND_SCENERY, f0, Raise(p0, t.sceneryHeight), f1,
                    Raise(p1, t.sceneryHeight), 0.0f, (t.sceneryHeight - t.wallHeight) / 512.0f,
                    u0 * 0.5f, u1 * 0.5f, inward);
            Vector t0 = Raise(p0, t.sceneryHeight), t1 = Raise(p1, t.sceneryHeight);
            b.Strip(SURFACE_KIND_TOP, t0, AddVectors(t0, out), t1, AddVectors(t1, out), 0.0f, 0.25f,
                    u0, u1, up);
        }
    }
    for (int p = 0; p < d.propCount; ++p)
    {
        const LevelProp& prop = d.props[p];
        if (prop.kind == PROP_RAMP)
        {
            AddRamp(b, prop);
            continue;
        }
        bool turned = prop.quarterTurns & 1;
        float halfX = (turned ? prop.depth : prop.width) * 0.5f;
        float halfZ = (turned ? prop.width : prop.depth) * 0.5f;
        AddBox(b, SURFACE_KIND_RAMP, {prop.x, 0.0f, prop.z}, halfX, halfZ, prop.height);
    }
}

// What an indoor lamp looks like: a shop's strip light along the aisle on two cords, a hall's
// wide dish, a glasshouse's small lamp, a playroom's drum shade.
struct HangingShade
{
    float halfAlong, halfAcross, height; // along the arm (across the road), along the road
    int cords;
};
const HangingShade HangingShades[THEME_COUNT] = {
    {0.0f, 0.0f, 0.0f, 0},     // street
    {18.0f, 150.0f, 16.0f, 2}, // shop
    {64.0f, 64.0f, 24.0f, 1},  // hall
    {34.0f, 34.0f, 36.0f, 1},  // glasshouse
    {0.0f, 0.0f, 0.0f, 0},     // ledge
    {48.0f, 48.0f, 40.0f, 1},  // playroom
    {0.0f, 0.0f, 0.0f, 0},     // flats
    {0.0f, 0.0f, 0.0f, 0},     // liner
};

void DeriveLamps(SurfaceBuilder& b)
{
    std::vector<LevelLamp> lamps;
    DeriveLevelLamps(b.geometry, &lamps);
    for (const LevelLamp& lamp : lamps)
    {
        b.section = lamp.section;
        b.distance =
            b.reversed
                ? static_cast<float>(Wrap(b.geometry.length - lamp.distance, b.geometry.length))
                : lamp.distance;
        if (lamp.hanging)
        {
            // The place's own fitting, on cords up to its ceiling.
            const int theme = std::clamp(b.geometry.design->theme, 0, THEME_COUNT - 1);
            const HangingShade& shade = HangingShades[theme];
            float ceiling = lamp.base.y - b.theme.sceneryHeight;
            GetThemeCeilingY(theme, &ceiling);
            Vector rim = lamp.position;
            Vector top = Raise(rim, shade.height);
            AddTurnedBox(b, SURFACE_KIND_PROP, SURFACE_KIND_PROP, rim, lamp.arm, shade.halfAlong,
                         shade.halfAcross, shade.height, true);
            Vector along = {lamp.arm.z, 0.0f, -lamp.arm.x};
            for (int cord = 0; cord < shade.cords; ++cord)
            {
                float at = shade.cords > 1 ? shade.halfAcross * (cord ? 0.7f : -0.7f) : 0.0f;
                AddTurnedBox(b, SURFACE_KIND_PROP, SURFACE_KIND_PROP,
                             AddVectors(top, ScaleVector(along, at)), lamp.arm, 2.0f, 2.0f,
                             std::max(0.0f, top.y - ceiling), false);
            }
            continue;
        }
        // The post, the arm out over the kerb and the head under its end.
        float armTop = lamp.base.y - STREET_LAMP_HEIGHT;
        AddTurnedBox(b, SURFACE_KIND_PROP, SURFACE_KIND_PROP, lamp.base, lamp.arm, LAMP_POST,
                     LAMP_POST, STREET_LAMP_HEIGHT, false);
        Vector armBase = AddVectors(lamp.base, ScaleVector(lamp.arm, LAMP_ARM * 0.5f));
        armBase.y = armTop + 10.0f;
        AddTurnedBox(b, SURFACE_KIND_PROP, SURFACE_KIND_PROP, armBase, lamp.arm,
                     LAMP_ARM * 0.5f + LAMP_POST, 4.0f, 10.0f, true);
        Vector head = lamp.position;
        AddTurnedBox(b, SURFACE_KIND_PROP, SURFACE_KIND_PROP, head, lamp.arm, 30.0f, 16.0f,
                     LAMP_HEAD_DROP - 10.0f, true);
    }
}
} // namespace

void DeriveLevelSurfaces(const LevelGeometry& geometry, int reversed,
                         std::vector<LevelSurface>* out)
{
    if (!geometry.design)
    {
        return;
    }
    SurfaceBuilder b{geometry, GetLevelTheme(geometry.design->theme), reversed, out};
    size_t first = out->size();
    if (geometry.design->kind == LEVEL_DESIGN_LOOP)
    {
        DeriveLoop(b);
        if (LevelHasKeyboard(geometry.design))
        {
            AddKeyboardSurfaces(b.theme, first, out);
        }
        DeriveLamps(b);
        AddPlaceSurfaces(geometry, first, out);
    }
    else
    {
        DeriveArena(b);
    }
    std::vector<LevelSurface> derived(out->begin() + static_cast<ptrdiff_t>(first), out->end());
    out->resize(first);
    for (const LevelSurface& s : derived)
    {
        SplitSurfaceAtTiles(s, out);
    }
}

void AddLevelPolygon(const LevelGeometry& geometry, int kind, int cornerCount,
                     const Vector* corners, const float* u, const float* v, Vector seen,
                     uint32_t flags, std::vector<LevelSurface>* out)
{
    if (!geometry.design || cornerCount < 3 || cornerCount > 4)
    {
        return;
    }
    SurfaceBuilder b{geometry, GetLevelTheme(geometry.design->theme), 0, out};
    b.solid = flags;
    b.Polygon(kind, cornerCount, corners, u, v, seen);
}

Vector LevelSurfaceNormal(const LevelSurface& surface)
{
    Vector n = CrossProduct(SubtractVectors(surface.corners[1], surface.corners[0]),
                            SubtractVectors(surface.corners[2], surface.corners[0]));
    NormaliseVector(&n);
    return ScaleVector(n, -1.0f);
}

CentrelineSample SampleCentreline(const LevelGeometry& geometry, float distance, int reversed)
{
    CentrelineSample out{};
    size_t n = geometry.rings.size();
    if (n == 0)
    {
        return out;
    }
    double length = geometry.length;
    double s = Wrap(reversed ? length - distance : distance, length);
    double step = length / n;
    size_t k = static_cast<size_t>(s / step) % n;
    const LevelRing& a = geometry.rings[k];
    const LevelRing& b = geometry.rings[(k + 1) % n];
    float t = static_cast<float>((s - k * step) / step);
    auto Lerp = [t](float x, float y) { return x + (y - x) * t; };
    out.position = {Lerp(a.centre.x, b.centre.x), Lerp(a.centre.y, b.centre.y),
                    Lerp(a.centre.z, b.centre.z)};
    Vector dir = {Lerp(a.forward.x, b.forward.x), 0.0f, Lerp(a.forward.z, b.forward.z)};
    NormaliseVector(&dir);
    if (reversed)
    {
        dir = ScaleVector(dir, -1.0f);
    }
    out.direction = dir;
    out.right = {dir.z, 0.0f, -dir.x};
    out.width = 2.0f * Lerp(a.halfWidth, b.halfWidth);
    out.bank = Lerp(a.bank, b.bank) * (reversed ? -1.0f : 1.0f);
    out.section = t < 0.5f ? a.section : b.section;
    out.features = a.features | b.features;
    out.split = Lerp(a.split, b.split);
    out.parting = Lerp(a.parting, b.parting);
    out.lift = Lerp(a.lift, b.lift);
    out.shortSide = (a.shortSide ? a.shortSide : b.shortSide) * (reversed ? -1 : 1);
    return out;
}

float BranchRouteOffset(const CentrelineSample& c, int route)
{
    if (!(c.split > 0.0f))
    {
        return 0.0f;
    }
    float side = static_cast<float>(route == 1 ? c.shortSide : -c.shortSide);
    // Out of the middle as the road widens, well clear of the block's nose when it comes.
    float out = static_cast<float>(std::min(1.0, c.split / BRANCH_NOSE));
    return side * 0.5f * (c.parting + c.width * 0.5f) * out;
}

LevelStart GetLevelStart(const LevelGeometry& geometry, int reversed)
{
    LevelStart start{};
    const LevelDesign* d = geometry.design;
    if (!d)
    {
        return start;
    }
    if (d->kind != LEVEL_DESIGN_LOOP)
    {
        start.position = {d->startX, -LEVEL_START_HEIGHT, d->startZ};
        start.rotation =
            reversed ? static_cast<float>(Wrap(d->startRotation + 0.5, 1.0)) : d->startRotation;
        return start;
    }
    CentrelineSample c = SampleCentreline(geometry, 0.0f, reversed);
    // The grid's five columns lie 40 units left to 280 right of the start position: shifting it
    // 120 to the left centres them on the road.
    start.position = AddVectors(c.position, ScaleVector(c.right, -120.0f));
    start.position.y -= LEVEL_START_HEIGHT;
    // The grid faces (sin a, 0, cos a) for a rotation of a / 2 pi revolutions.
    double a = std::atan2(c.direction.x, c.direction.z) / (2.0 * PI);
    start.rotation = static_cast<float>(Wrap(a, 1.0));
    return start;
}

void DeriveLevelLamps(const LevelGeometry& geometry, std::vector<LevelLamp>* out)
{
    const LevelDesign* d = geometry.design;
    if (!d || d->kind != LEVEL_DESIGN_LOOP || geometry.rings.empty())
    {
        return;
    }
    const LevelTheme& t = GetLevelTheme(d->theme);
    size_t n = geometry.rings.size();
    double step = geometry.length / n;
    for (int f = 0; f < d->featureCount; ++f)
    {
        const LevelFeature& feature = d->features[f];
        if (feature.kind != FEATURE_LAMPS || feature.size < step)
        {
            continue;
        }
        int side = 1;
        for (double into = 0.0; into <= feature.length; into += feature.size, side = -side)
        {
            size_t k = static_cast<size_t>(Wrap(feature.start + into, geometry.length) / step) % n;
            const LevelRing& r = geometry.rings[k];
            if (DescribeRing(geometry, r).tunnel > 0.0f || r.underClear > 0.0f)
            {
                continue;
            }
            LevelLamp lamp;
            lamp.arm = ScaleVector(r.right, static_cast<float>(-side));
            lamp.hanging = t.indoor;
            if (t.indoor)
            {
                // Over the kerb, high enough that a car on a jump passes under it.
                lamp.base = CrossPoint(r, side * (r.halfWidth + t.kerbWidth * 0.5f), KERB_RISE);
                lamp.position = Raise(lamp.base, SHADE_HEIGHT);
            }
            else
            {
                float e = r.halfWidth + t.kerbWidth + t.vergeWidth - 30.0f;
                lamp.base = CrossPoint(r, side * e, KERB_RISE);
                lamp.position = AddVectors(Raise(lamp.base, STREET_LAMP_HEIGHT - LAMP_HEAD_DROP),
                                           ScaleVector(lamp.arm, LAMP_ARM));
            }
            lamp.section = r.section;
            lamp.distance = r.distance;
            out->push_back(lamp);
        }
    }
}

LevelExtent GetLevelExtent(const LevelGeometry& geometry)
{
    LevelExtent e = {1e30f, -1e30f, 1e30f, -1e30f};
    for (const LevelRing& r : geometry.rings)
    {
        e.xMin = std::min(e.xMin, r.centre.x);
        e.xMax = std::max(e.xMax, r.centre.x);
        e.zMin = std::min(e.zMin, r.centre.z);
        e.zMax = std::max(e.zMax, r.centre.z);
    }
    return e;
}

int LevelSurfaceCovers(const LevelSurface& s, float x, float z)
{
    // Inside the x-z outline: the same side of every edge.
    int positive = 0, negative = 0;
    for (int i = 0; i < s.cornerCount; ++i)
    {
        const Vector& a = s.corners[i];
        const Vector& b = s.corners[(i + 1) % s.cornerCount];
        float cross = (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
        positive += cross > 0.0f;
        negative += cross < 0.0f;
    }
    return !(positive && negative);
}

int FindSurfaceBelow(const std::vector<LevelSurface>& surfaces, float x, float y, float z,
                     float* surfaceY)
{
    int found = 0;
    float best = 0.0f;
    for (const LevelSurface& s : surfaces)
    {
        if (!(s.flags & LEVEL_SURFACE_DRIVABLE))
        {
            continue;
        }
        if (!LevelSurfaceCovers(s, x, z))
        {
            continue;
        }
        Vector n = LevelSurfaceNormal(s);
        if (std::fabs(n.y) < 1e-4f)
        {
            continue;
        }
        const Vector& c = s.corners[0];
        float sy = c.y - (n.x * (x - c.x) + n.z * (z - c.z)) / n.y;
        if (sy >= y && (!found || sy < best))
        {
            best = sy;
            found = 1;
        }
    }
    if (found)
    {
        *surfaceY = best;
    }
    return found;
}
