// The part models of the built-in cars: a body from its shape's side outline, wheels, springs,
// axles, the spinner and the aerial, each level of detail built again with less on it.
#include "tools/databuild/car_models.h"

#include "scene/poly_flags.h"
#include "tools/databuild/car_pages.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;

// A side outline point: z from the back (0) to the front (1), height from the sill (0) to the
// roof (1); glass when the edge to the next point is a window.
struct OutlinePoint
{
    float z, h;
    bool glass;
};

// Each table goes round a closed loop: along the bottom from back to front, up the nose, then back
// over the top. The last point joins the first, because the readers index with (i + 1) % n. A new
// table must keep that loop, and its glass flag belongs to the edge that leaves the point. In
// coupe the flag at (0.62, 0.5) makes the edge up to (0.46, 1.0) a window.
const std::vector<OutlinePoint>& Outline(CarBodyShape shape)
{
    static const std::vector<OutlinePoint> coupe = {
        {0.0f, 0.0f, false},   {1.0f, 0.0f, false},  {1.0f, 0.32f, false}, {0.62f, 0.5f, true},
        {0.46f, 1.0f, false},  {0.22f, 1.0f, true},  {0.04f, 0.55f, false}, {0.0f, 0.45f, false}};
    static const std::vector<OutlinePoint> touring = {
        {0.0f, 0.0f, false},  {1.0f, 0.0f, false},  {1.0f, 0.38f, false}, {0.74f, 0.5f, true},
        {0.58f, 0.96f, false}, {0.3f, 0.96f, true}, {0.16f, 0.56f, false}, {0.0f, 0.54f, false}};
    static const std::vector<OutlinePoint> hatch = {
        {0.0f, 0.0f, false},  {1.0f, 0.0f, false}, {1.0f, 0.4f, false}, {0.8f, 0.5f, true},
        {0.6f, 1.0f, false},  {0.1f, 1.0f, true},  {0.0f, 0.62f, false}};
    static const std::vector<OutlinePoint> van = {
        {0.0f, 0.0f, false}, {1.0f, 0.0f, false}, {1.0f, 0.45f, false}, {0.9f, 0.56f, true},
        {0.82f, 1.0f, false}, {0.0f, 1.0f, false}};
    static const std::vector<OutlinePoint> pickup = {
        {0.0f, 0.0f, false},  {1.0f, 0.0f, false},  {1.0f, 0.42f, false}, {0.8f, 0.52f, true},
        {0.68f, 1.0f, false}, {0.46f, 1.0f, false}, {0.44f, 0.52f, false}, {0.0f, 0.52f, false}};
    static const std::vector<OutlinePoint> wedge = {
        {0.0f, 0.0f, false},  {1.0f, 0.0f, false},  {1.0f, 0.16f, false}, {0.62f, 0.56f, true},
        {0.45f, 0.95f, false}, {0.26f, 0.95f, true}, {0.06f, 0.68f, false}, {0.0f, 0.62f, false}};
    static const std::vector<OutlinePoint> roadster = {
        {0.0f, 0.0f, false},  {1.0f, 0.0f, false},  {1.0f, 0.38f, false}, {0.58f, 0.58f, true},
        {0.5f, 1.0f, false},  {0.47f, 0.62f, false}, {0.2f, 0.62f, false}, {0.0f, 0.55f, false}};
    static const std::vector<OutlinePoint> formula = {
        {0.0f, 0.1f, false},  {1.0f, 0.0f, false},  {1.0f, 0.18f, false}, {0.55f, 0.55f, false},
        {0.46f, 1.0f, false}, {0.3f, 1.0f, false},  {0.0f, 0.6f, false}};
    static const std::vector<OutlinePoint> buggy = {
        {0.04f, 0.0f, false}, {0.96f, 0.0f, false}, {1.0f, 0.32f, false}, {0.72f, 0.46f, false},
        {0.3f, 0.46f, false}, {0.0f, 0.36f, false}};
    static const std::vector<OutlinePoint> slab = {
        {0.0f, 0.1f, false}, {0.08f, 0.0f, false}, {0.92f, 0.0f, false}, {1.0f, 0.1f, false},
        {1.0f, 0.9f, false}, {0.92f, 1.0f, false}, {0.08f, 1.0f, false}, {0.0f, 0.9f, false}};
    static const std::vector<OutlinePoint> boat = {
        {0.0f, 0.0f, false}, {0.8f, 0.0f, false}, {1.0f, 0.6f, false}, {0.0f, 0.6f, false}};
    static const std::vector<OutlinePoint> box = {
        {0.0f, 0.0f, false}, {1.0f, 0.0f, false}, {1.0f, 1.0f, false}, {0.0f, 1.0f, false}};
    switch (shape)
    {
    case CAR_SHAPE_COUPE:
        return coupe;
    case CAR_SHAPE_TOURING:
        return touring;
    case CAR_SHAPE_HATCH:
        return hatch;
    case CAR_SHAPE_VAN:
        return van;
    // The truck shares the pickup's outline, so a change to that table alters both.
    case CAR_SHAPE_PICKUP:
    case CAR_SHAPE_TRUCK:
        return pickup;
    case CAR_SHAPE_WEDGE:
        return wedge;
    case CAR_SHAPE_ROADSTER:
        return roadster;
    case CAR_SHAPE_FORMULA:
        return formula;
    case CAR_SHAPE_BUGGY:
        return buggy;
    case CAR_SHAPE_REVERSIBLE:
        return slab;
    case CAR_SHAPE_AIRBOAT:
        return boat;
    // The trolley, saucer, bubble and cube end up here too when CarWindows asks for them. Their
    // bodies are built without an outline, and the plain box has no glass edge.
    default:
        return box;
    }
}

// The rectangle's corners are copied as they are, so a caller that spreads the style over a face
// gets the whole picture. AddHub and the sides of AddOutlineBody work out their own coordinates
// inside the rectangle instead.
MeshStyle Textured(PageRect rect, int16_t flags = 0)
{
    MeshStyle s;
    s.colour = 0xFFFFFFFF;
    s.page = 0;
    s.flags = flags;
    s.u0 = rect.u0, s.v0 = rect.v0, s.u1 = rect.u1, s.v1 = rect.v1;
    return s;
}

// Callers give the colour as six hex digits and the top byte is forced to FF here, so 0xE01818
// becomes 0xFFE01818. The page and the texture corners keep whatever MeshStyle starts with.
MeshStyle Plain(uint32_t colour, int16_t flags = 0)
{
    MeshStyle s;
    s.colour = 0xFF000000 | colour;
    s.flags = flags;
    return s;
}

// A frame whose y axis runs along the model's x axis (wheels, axles across the car).
MeshPlace AlongX(Vector centre)
{
    MeshPlace p;
    // A quarter turn with determinant +1, not a mirror, so the shape put through it keeps its
    // handedness. Swapping the sign of just one of the two off-diagonal ones would turn it inside
    // out.
    SetMatrix(&p.frame, 0, 1, 0, -1, 0, 0, 0, 0, 1);
    p.centre = centre;
    return p;
}

// The same idea for the z axis: something built along y comes out lying along the car. The axle
// rod, the ring round the fan and the spinner's hub use it.
MeshPlace AlongZ(Vector centre)
{
    MeshPlace p;
    SetMatrix(&p.frame, 1, 0, 0, 0, 0, 1, 0, -1, 0);
    p.centre = centre;
    return p;
}

// The outline extruded across the car: both sides carry the side picture, the edges between
// them the paint or the glass.
void AddOutlineBody(MeshLevel* level, const CarDesign& design, const CarLayout& layout,
                    int detail)
{
    // Taken by value because the furthest level replaces the points below, while the table behind
    // Outline is shared by all cars of that shape.
    std::vector<OutlinePoint> outline = Outline(design.shape);
    if (detail == CAR_DETAIL_LEVELS - 1)
    {
        // From furthest away a box of the outline's height will do.
        float top = 0.0f;
        for (const OutlinePoint& p : outline)
        {
            top = std::max(top, p.h);
        }
        // The box keeps the full length but only the height the outline reaches: 0.6 of the body
        // height for the boat, 0.95 for the wedge. No edge is glass, so this level is paint and
        // side picture only.
        outline = {{0.0f, 0.0f, false}, {1.0f, 0.0f, false}, {1.0f, top, false}, {0.0f, top, false}};
    }
    const float length = layout.bodyFront - layout.bodyBack;
    // y grows downwards, so the sill has the larger y and this difference is positive. A height h
    // above the sill is therefore subtracted from layout.sill, and h = 1 lands exactly on
    // layout.roof.
    const float height = layout.sill - layout.roof;
    auto At = [&](const OutlinePoint& p, float x)
    {
        // The roof is a little narrower than the sill.
        float narrow = 1.0f - 0.12f * p.h;
        // With a half width of 50, a point at the sill stays at x = 50 and one at the roof moves
        // in to 50 * 0.88 = 44. The sides and the edge strips both go through At, so their corners
        // meet without a gap.
        return Vector{x * narrow, layout.sill - p.h * height, layout.bodyBack + p.z * length};
    };
    const PageRect side = CarPageSide();
    const MeshStyle paint = Textured(CarPagePaint(), POLY_ENV);
    const MeshStyle glass = Textured(CarPageGlass(), POLY_ENV);
    const float w = layout.bodyHalfWidth;
    const size_t n = outline.size();
    // The mean of the outline's points is the hub of the triangle fan on each side, and also the
    // inside point that tells outward from inward further down. An outline must be visible from it
    // all the way round, or the fan's triangles would overlap and an edge's normal could be
    // flipped the wrong way.
    OutlinePoint centre = {0.0f, 0.0f, false};
    for (const OutlinePoint& p : outline)
    {
        centre.z += p.z / static_cast<float>(n);
        centre.h += p.h / static_cast<float>(n);
    }
    for (int s = -1; s <= 1; s += 2)
    {
        float x = static_cast<float>(s) * w;
        MeshStyle sideStyle = Textured(side, POLY_ENV);
        for (size_t i = 0; i < n; ++i)
        {
            const OutlinePoint& a = outline[i];
            const OutlinePoint& b = outline[(i + 1) % n];
            // The points come in the same order on both sides of the car. Only the normal handed
            // to AddMeshFace, -x or +x, tells the two sides apart.
            Vector tri[3] = {At(centre, x), At(a, x), At(b, x)};
            float u[3], v[3];
            const OutlinePoint* points[3] = {&centre, &a, &b};
            for (int k = 0; k < 3; ++k)
            {
                // The picture is laid on by outline position, not by the narrowed x: the back is
                // at u0, the front at u1, the roof at v0 and the sill at v1. Both sides use the
                // same mapping, so the nose is at the same end of the picture on each.
                u[k] = side.u0 + (side.u1 - side.u0) * points[k]->z;
                v[k] = side.v0 + (side.v1 - side.v0) * (1.0f - points[k]->h);
            }
            AddMeshFace(level, tri, 3, {static_cast<float>(s), 0, 0}, sideStyle, u, v);
        }
    }
    for (size_t i = 0; i < n; ++i)
    {
        const OutlinePoint& a = outline[i];
        const OutlinePoint& b = outline[(i + 1) % n];
        Vector quad[4] = {At(a, -w), At(a, w), At(b, w), At(b, -w)};
        // Out of the outline: the edge's normal in the side view, pointing away from the centre.
        Vector along = SubtractVectors(At(b, 0), At(a, 0));
        // Swapping the two components and negating one gives a right angle to the edge, since
        // along.y * along.z - along.z * along.y is 0. The result keeps the edge's length; it is
        // not normalised.
        Vector out = {0.0f, along.z, -along.y};
        Vector mid = SubtractVectors(At({(a.z + b.z) / 2, (a.h + b.h) / 2, false}, 0),
                                     At(centre, 0));
        // For a roof edge running towards the back, along.z is negative, so out points to smaller
        // y, which is up, and agrees with mid. The test turns the normal round where an edge runs
        // the other way, so the result doesn't depend on the direction the points are listed in.
        if (DotProduct(out, mid) < 0.0f)
        {
            out = ScaleVector(out, -1.0f);
        }
        // From level 4 on, window edges are painted like the rest of the body.
        const MeshStyle& style = a.glass && detail < 4 ? glass : paint;
        // Each edge takes the whole paint or glass rectangle, u along the edge from a to b and v
        // across the car, so a short edge squeezes the picture and a long one stretches it.
        float u[4] = {style.u0, style.u0, style.u1, style.u1};
        float v[4] = {style.v1, style.v0, style.v0, style.v1};
        AddMeshFace(level, quad, 4, out, style, u, v);
    }
}

// Lamps on the nose and the tail.
void AddLamps(MeshLevel* level, const CarLayout& layout, float h)
{
    // h is measured upwards from the sill, the same way as the outline heights but in model units.
    float y = layout.sill - h;
    float x = layout.bodyHalfWidth * 0.6f;
    for (int s = -1; s <= 1; s += 2)
    {
        // The box sizes are half extents. Centred half a unit beyond the body and one unit deep
        // each way, a lamp sinks 0.5 into it and stands 1.5 proud, so its back face is not level
        // with the body's end.
        AddMeshBox(level, PlaceAt({s * x, y, layout.bodyFront + 0.5f}), {5, 3, 1},
                   Plain(0xFFF8C0));
        AddMeshBox(level, PlaceAt({s * x, y, layout.bodyBack - 0.5f}), {5, 3, 1},
                   Plain(0xE01818));
    }
}

void AddRearWing(MeshLevel* level, const CarDesign& design, const CarLayout& layout, float lift)
{
    // A positive lift raises the wing above the roof line, and a negative one lowers it towards
    // the tail. The buggy's 14 puts it 14 units over the roof.
    float top = layout.roof - lift;
    float z = layout.bodyBack + 6.0f;
    MeshStyle trim = Plain(design.trim, POLY_ENV);
    AddMeshBox(level, PlaceAt({0, top, z}), {layout.bodyHalfWidth + 4.0f, 1.5f, 9.0f}, trim);
    for (int s = -1; s <= 1; s += 2)
    {
        float x = s * layout.bodyHalfWidth * 0.6f;
        AddMeshBox(level, PlaceAt({x, (top + layout.roof + 10.0f) / 2, z}),
                   {1.5f, (layout.roof + 10.0f - top) / 2, 4.0f}, trim);
    }
}

void AddCage(MeshLevel* level, const CarDesign& design, const CarLayout& layout)
{
    MeshStyle bar = Plain(design.trim);
    float top = layout.roof - 4.0f;
    // The 0.46 matches the flat deck of the buggy outline, which runs from z = 0.3 to 0.72 at that
    // height. The posts at 0.3 and 0.62 therefore stand on it, and the helmet of radius 8, centred
    // 8 above base, rests on it. Changing the outline means changing these fractions too.
    float base = layout.sill - 0.46f * (layout.sill - layout.roof);
    float z0 = layout.bodyBack + 0.3f * (layout.bodyFront - layout.bodyBack);
    float z1 = layout.bodyBack + 0.62f * (layout.bodyFront - layout.bodyBack);
    float x = layout.bodyHalfWidth * 0.8f;
    for (float z : {z0, z1})
    {
        for (int s = -1; s <= 1; s += 2)
        {
            AddMeshBox(level, PlaceAt({s * x, (top + base) / 2, z}), {1.5f, (base - top) / 2, 1.5f},
                       bar);
        }
        AddMeshBox(level, PlaceAt({0, top, z}), {x, 1.5f, 1.5f}, bar);
    }
    for (int s = -1; s <= 1; s += 2)
    {
        AddMeshBox(level, PlaceAt({s * x, top, (z0 + z1) / 2}), {1.5f, 1.5f, (z1 - z0) / 2}, bar);
    }
    // A driver's helmet.
    AddMeshSphere(level, PlaceAt({0, base - 8.0f, (z0 + z1) / 2}), 8.0f, 5, 8, Plain(0xF0F0F0));
}

// Open wheels: front and rear wings across the whole track.
void AddFormulaWings(MeshLevel* level, const CarDesign& design, const CarLayout& layout)
{
    MeshStyle trim = Plain(design.trim, POLY_ENV);
    // Half the span of the front wing: from the middle of the car to the outer face of wheel 1. It
    // relies on that wheel being on the +x side; a negative x there would give the boxes a
    // negative width.
    float track = layout.wheel[1].x + layout.wheelWidth / 2;
    AddMeshBox(level, PlaceAt({0, layout.sill - 2.0f, layout.bodyFront - 5.0f}),
               {track, 1.5f, 6.0f}, trim);
    float top = layout.roof - 6.0f;
    AddMeshBox(level, PlaceAt({0, top, layout.bodyBack + 5.0f}), {track * 0.8f, 1.5f, 8.0f}, trim);
    for (int s = -1; s <= 1; s += 2)
    {
        // The end plates hang from the rear wing: centred 8 below it with a half height of 8, they
        // reach from top down to top + 16.
        AddMeshBox(level, PlaceAt({s * track * 0.8f, top + 8.0f, layout.bodyBack + 5.0f}),
                   {1.0f, 8.0f, 8.0f}, trim);
    }
    // The helmet's centre is 2 below the roof line and its radius is 6, so 4 units show above the
    // body.
    AddMeshSphere(level, PlaceAt({0, layout.roof + 2.0f, 0.5f * (layout.bodyFront + layout.bodyBack)}),
                  6.0f, 5, 8, Plain(0xF0F0F0));
}

// A panel of wire mesh on one face of a box (the face of the given axis, 0 x, 1 y, 2 z, on the
// given side of the centre): thin bars both ways across it, about cell apart. Bars rather than a
// see-through texture, so it reads as wire at every distance.
void AddWirePanel(MeshLevel* level, Vector centre, Vector half, int axis, int side, float cell,
                  const MeshStyle& style)
{
    constexpr float WIRE = 0.8f;
    const float c[3] = {centre.x, centre.y, centre.z};
    const float h[3] = {half.x, half.y, half.z};
    for (int across = 1; across <= 2; ++across)
    {
        // For axis 0 the two passes give wires along y spaced in z, then wires along z spaced in
        // y. The modulo does the same turn for the other axes.
        const int along = (axis + across) % 3;       // the way the wires run
        const int spaced = (axis + 3 - across) % 3;  // the way they are spaced
        // The face is cut into n equal gaps and only the n - 1 inner lines get a wire, as the
        // outer edges are left to the frame bars. A face 100 wide with cell 28 gives 3.57, rounded
        // to 4 gaps, so wires at -25, 0 and 25 from the centre. The minimum of 2 keeps at least
        // one wire on a small face. cell must not be zero.
        const int n = std::max(2, static_cast<int>(std::lround(2.0f * h[spaced] / cell)));
        for (int i = 1; i < n; ++i)
        {
            float at[3], size[3];
            at[axis] = c[axis] + static_cast<float>(side) * h[axis];
            at[along] = c[along];
            at[spaced] = c[spaced] - h[spaced] + 2.0f * h[spaced] * static_cast<float>(i) / n;
            size[axis] = WIRE;
            size[along] = h[along];
            size[spaced] = WIRE;
            AddMeshBox(level, PlaceAt({at[0], at[1], at[2]}), {size[0], size[1], size[2]}, style);
        }
    }
}

// A wire basket: a frame of bars, wire mesh round an open top, a handle and a red child seat.
void AddTrolley(MeshLevel* level, const CarDesign& design, const CarLayout& layout, int detail)
{
    MeshStyle bar = Plain(design.paint, POLY_ENV);
    MeshStyle wire = Plain(0x9CA2A8);
    float x = layout.bodyHalfWidth, y0 = layout.sill, y1 = layout.roof;
    float z0 = layout.bodyBack, z1 = layout.bodyFront;
    Vector c = {0, (y0 + y1) / 2, (z0 + z1) / 2};
    Vector half = {x, (y0 - y1) / 2, (z1 - z0) / 2};
    // The four sign pairs, with three bars each, give the twelve edges of the box. The signs are
    // reused: sy picks top or bottom in the first and third bars but front or back in the second,
    // where sx picks the side; in the third sx picks the end.
    for (int sx = -1; sx <= 1; sx += 2)
    {
        for (int sy = -1; sy <= 1; sy += 2)
        {
            AddMeshBox(level, PlaceAt({sx * half.x, c.y + sy * half.y, c.z}), {1.5f, 1.5f, half.z},
                       bar);
            AddMeshBox(level, PlaceAt({sx * half.x, c.y, c.z + sy * half.z}), {1.5f, half.y, 1.5f},
                       bar);
            AddMeshBox(level, PlaceAt({c.x, c.y + sy * half.y, c.z + sx * half.z}),
                       {half.x, 1.5f, 1.5f}, bar);
        }
    }
    if (detail < 3)
    {
        // Sides, ends and floor, open at the top (y grows downwards: the floor is +y), coarser
        // at each level of detail.
        const float cell = 28.0f * static_cast<float>(detail + 1);
        AddWirePanel(level, c, half, 0, -1, cell, wire);
        AddWirePanel(level, c, half, 0, 1, cell, wire);
        AddWirePanel(level, c, half, 2, -1, cell, wire);
        AddWirePanel(level, c, half, 2, 1, cell, wire);
        AddWirePanel(level, c, half, 1, 1, cell, wire);
    }
    // The handle at the back, and the chassis down to the castors.
    AddMeshBox(level, PlaceAt({0, y1 - 12.0f, z0 - 14.0f}), {x + 4.0f, 3.0f, 3.0f},
               Plain(design.trim));
    for (int s = -1; s <= 1; s += 2)
    {
        // These arms span the gap between the basket and the handle: from z0 back to z0 - 14, and
        // from the rim y1 up to y1 - 12, where the handle sits.
        AddMeshBox(level, PlaceAt({s * x, y1 - 6.0f, z0 - 7.0f}), {1.5f, 6.0f, 7.0f}, bar);
        AddMeshBox(level, PlaceAt({s * x * 0.9f, layout.wheel[0].y - 14.0f, c.z}),
                   {2.0f, 2.0f, half.z}, bar);
    }
    AddMeshBox(level, PlaceAt({0, y1 + 30.0f, z0 + 30.0f}), {x * 0.7f, 2.0f, 25.0f},
               Plain(design.trim));
}

void AddSaucer(MeshLevel* level, const CarDesign& design, const CarLayout& layout, int detail)
{
    // The place is made first and its frame replaced after, to squash the sphere: with a half
    // width of 100 the disc is 100 in radius but only 22 up and down. The dome below is made the
    // same way with 0.7.
    MeshPlace disc = PlaceAt({0, (layout.sill + layout.roof) / 2 + 6.0f, 0});
    SetMatrix(&disc.frame, 1, 0, 0, 0, 0.22f, 0, 0, 0, 1);
    // Runs from 8 rings and 20 segments at level 0 to 4 and 8 at level 4. The counts fall with
    // detail and have no lower limit, so raising CAR_DETAIL_LEVELS means checking them here, in
    // AddBubble and in CarWheelMesh. Level 7 would already make the segments negative.
    int rings = 8 - detail, segments = 20 - 3 * detail;
    AddMeshSphere(level, disc, layout.bodyHalfWidth, rings, segments, Textured(CarPagePaint(), POLY_ENV));
    MeshPlace dome = PlaceAt({0, (layout.sill + layout.roof) / 2 - 4.0f, 0});
    SetMatrix(&dome.frame, 1, 0, 0, 0, 0.7f, 0, 0, 0, 1);
    AddMeshSphere(level, dome, layout.bodyHalfWidth * 0.45f, rings, segments,
                  Textured(CarPageGlass(), POLY_ENV));
    (void)design;
}

void AddBubble(MeshLevel* level, const CarDesign& design, const CarLayout& layout, int detail)
{
    float length = layout.bodyFront - layout.bodyBack;
    float height = layout.sill - layout.roof;
    MeshPlace shell = PlaceAt({0, layout.sill - height * 0.5f, (layout.bodyFront + layout.bodyBack) / 2});
    // The sphere's radius is half the length, so z needs no scaling and the other axes are scaled
    // to fit the layout. With length 100, height 60 and half width 30, both factors are 0.6 and
    // the shell measures 30, 30 and 50 from its centre. The length must not be zero.
    SetMatrix(&shell.frame, layout.bodyHalfWidth / (length / 2), 0, 0, 0, height / length, 0, 0,
              0, 1);
    AddMeshSphere(level, shell, length / 2, 8 - detail, 14 - 2 * detail,
                  Textured(CarPagePaint(), POLY_ENV));
    // Windows all round the top, and a wind-up key on the back.
    MeshPlace top = PlaceAt({0, layout.sill - height * 0.78f, (layout.bodyFront + layout.bodyBack) / 2});
    SetMatrix(&top.frame, 0.9f, 0, 0, 0, 0.5f, 0, 0, 0, 1.1f);
    // This sphere loses two segments a level from 12, so it is the first to run out: 4 are left at
    // level 4 and 2 at level 5.
    AddMeshSphere(level, top, layout.bodyHalfWidth * 0.75f, 6 - detail / 2, 12 - 2 * detail,
                  Textured(CarPageGlass(), POLY_ENV));
    if (detail < 3)
    {
        // The shaft runs from the body's back to 3 units behind it, and the wide flat grip below
        // fills the last unit of that.
        AddMeshBox(level, PlaceAt({0, layout.sill - height * 0.6f, layout.bodyBack - 1.5f}),
                   {1.5f, 1.5f, 1.5f}, Plain(design.trim));
        AddMeshBox(level, PlaceAt({0, layout.sill - height * 0.6f, layout.bodyBack - 2.5f}),
                   {8.0f, 4.0f, 0.5f}, Plain(design.trim));
    }
}

void AddCube(MeshLevel* level, const CarDesign& design, const CarLayout& layout, int detail)
{
    float length = layout.bodyFront - layout.bodyBack;
    Vector c = {0, (layout.sill + layout.roof) / 2, (layout.bodyFront + layout.bodyBack) / 2};
    Vector half = {layout.bodyHalfWidth, (layout.sill - layout.roof) / 2, length / 2};
    AddMeshBox(level, PlaceAt(c), half, Textured(CarPagePaint(), POLY_ENV));
    if (detail < 3)
    {
        // A face on the front: two eyes and a grin.
        for (int s = -1; s <= 1; s += 2)
        {
            AddMeshBox(level, PlaceAt({s * half.x * 0.4f, c.y - half.y * 0.3f, layout.bodyFront + 1}),
                       {6, 8, 1}, Plain(0xFFFFFF));
            // The pupil is centred one unit further out than the white, so its front face stands
            // one unit clear of it instead of being buried inside.
            AddMeshBox(level, PlaceAt({s * half.x * 0.4f, c.y - half.y * 0.3f, layout.bodyFront + 2}),
                       {3, 4, 1}, Plain(0x101010));
        }
        AddMeshBox(level, PlaceAt({0, c.y + half.y * 0.3f, layout.bodyFront + 1}),
                   {half.x * 0.5f, 3, 1}, Plain(design.trim));
    }
}

void AddAirboatParts(MeshLevel* level, const CarDesign& design, const CarLayout& layout)
{
    MeshStyle trim = Plain(design.trim, POLY_ENV);
    // The seat and the cage round the fan.
    AddMeshBox(level, PlaceAt({0, layout.roof - 8.0f, 0}), {12, 8, 10}, Plain(0x303030));
    // The blades in CarSpinnerMesh reach 0.85 of the half width, so this ring at 0.95 leaves them
    // room to turn. Keep the two factors in step.
    float r = layout.bodyHalfWidth * 0.95f;
    Vector fan = layout.spinner;
    // A copy, so that POLY_DOUBLE goes on the ring alone and the post below keeps trim's own
    // flags.
    MeshStyle cage = trim;
    cage.flags |= POLY_DOUBLE;
    AddMeshCylinder(level, AlongZ({fan.x, fan.y, fan.z - 2.0f}), r, r, 4.0f, 16, false, cage);
    // The post joins the fan's centre to the roof line. Its half height is positive only while the
    // spinner sits above the roof, that is, at a smaller y.
    AddMeshBox(level, PlaceAt({0, (fan.y + layout.roof) / 2, fan.z + 6.0f}),
               {3.0f, (layout.roof - fan.y) / 2, 3.0f}, trim);
}

void BuildBodyLevel(MeshLevel* level, const CarDesign& design, const CarLayout& layout, int detail)
{
    // Four shapes have builders of their own that handle all levels, and they return before the
    // outline, the extras and the lamps. The remaining shapes get the outline body first.
    switch (design.shape)
    {
    case CAR_SHAPE_TROLLEY:
        AddTrolley(level, design, layout, detail);
        return;
    case CAR_SHAPE_SAUCER:
        AddSaucer(level, design, layout, detail);
        return;
    case CAR_SHAPE_BUBBLE:
        AddBubble(level, design, layout, detail);
        return;
    case CAR_SHAPE_CUBE:
        AddCube(level, design, layout, detail);
        return;
    default:
        break;
    }
    AddOutlineBody(level, design, layout, detail);
    // From level 3 on the outline stands alone; wings, cage and fan ring are dropped, and the
    // lamps have already gone at level 2.
    if (detail >= 3)
    {
        return;
    }
    switch (design.shape)
    {
    case CAR_SHAPE_BUGGY:
        AddCage(level, design, layout);
        AddRearWing(level, design, layout, 14.0f);
        break;
    case CAR_SHAPE_TOURING:
        // The touring outline's tail lies at 0.54 to 0.56 of the height, so dropping 0.45 of it
        // from the roof reaches about that deck and the 6 lifts the wing clear. For a body 100
        // high the lift is -39, which puts the wing 39 below the roof.
        AddRearWing(level, design, layout, -0.45f * (layout.sill - layout.roof) + 6.0f);
        break;
    case CAR_SHAPE_WEDGE:
        AddRearWing(level, design, layout, -0.5f * (layout.sill - layout.roof) + 10.0f);
        break;
    case CAR_SHAPE_FORMULA:
        AddFormulaWings(level, design, layout);
        break;
    case CAR_SHAPE_AIRBOAT:
        AddAirboatParts(level, design, layout);
        break;
    default:
        break;
    }
    if (detail < 2 && design.shape != CAR_SHAPE_REVERSIBLE && design.shape != CAR_SHAPE_AIRBOAT)
    {
        AddLamps(level, layout, 0.25f * (layout.sill - layout.roof));
    }
}

// A flat disc across x at offset x, its texture the rim picture spun round its centre.
void AddHub(MeshLevel* level, float x, float radius, int sides, float outward)
{
    const PageRect rim = CarPageRim();
    MeshStyle style = Textured(rim);
    // The centre and half size of the picture. The same angle drives the model point and the
    // texture point, so the disc shows the ellipse that just fits the rectangle and its corners go
    // unused. +u runs along +z and +v along +y.
    float cu = (rim.u0 + rim.u1) / 2, cv = (rim.v0 + rim.v1) / 2;
    float ru = (rim.u1 - rim.u0) / 2, rv = (rim.v1 - rim.v0) / 2;
    for (int i = 0; i < sides; ++i)
    {
        float a0 = 2.0f * PI * static_cast<float>(i) / sides;
        float a1 = 2.0f * PI * static_cast<float>(i + 1) / sides;
        Vector tri[3] = {{x, 0, 0},
                         {x, radius * std::sin(a0), radius * std::cos(a0)},
                         {x, radius * std::sin(a1), radius * std::cos(a1)}};
        float u[3] = {cu, cu + ru * std::cos(a0), cu + ru * std::cos(a1)};
        float v[3] = {cv, cv + rv * std::sin(a0), cv + rv * std::sin(a1)};
        AddMeshFace(level, tri, 3, {outward, 0, 0}, style, u, v);
    }
}
} // namespace

MeshModel CarBodyMesh(const CarDesign& design)
{
    CarLayout layout = LayOutCar(design);
    MeshModel m;
    // Sized once, before any pointer to a level is handed out. Adding levels later could move them
    // and leave those pointers dangling.
    m.levels.resize(CAR_DETAIL_LEVELS);
    for (int detail = 0; detail < CAR_DETAIL_LEVELS; ++detail)
    {
        BuildBodyLevel(&m.levels[detail], design, layout, detail);
    }
    return m;
}

MeshModel CarWheelMesh(const CarDesign& design, bool rear)
{
    CarLayout layout = LayOutCar(design);
    // One mesh serves both wheels of an axle: the front takes its size from wheel 0 and the rear
    // from wheel 2. The wheel is built round the origin, so the mesh itself holds no position on
    // the car.
    float r = layout.radius[rear ? 2 : 0];
    float half = layout.wheelWidth / 2;
    MeshModel m;
    m.levels.resize(CAR_DETAIL_LEVELS);
    for (int detail = 0; detail < CAR_DETAIL_LEVELS; ++detail)
    {
        MeshLevel* level = &m.levels[detail];
        int sides = 16 - 2 * detail;
        AddMeshCylinder(level, AlongX({0, 0, 0}), r, r, half, sides, false,
                        Textured(CarPageTyre()));
        for (int s = -1; s <= 1; s += 2)
        {
            // The rims close the tube at both ends, at x = -half and +half, each facing outwards.
            // They use the same number of sides as the tyre and are 2% smaller in radius.
            AddHub(level, s * half, r * 0.98f, sides, static_cast<float>(s));
        }
    }
    return m;
}

MeshModel CarSpringMesh(const CarDesign& design)
{
    float length = CarSpringLength(design);
    MeshModel m;
    m.levels.resize(2);
    for (int detail = 0; detail < 2; ++detail)
    {
        MeshLevel* level = &m.levels[detail];
        int coils = detail ? 3 : 6;
        for (int i = 0; i < coils; ++i)
        {
            // The coils are separate short cylinders in the middle of equal steps. With length 60
            // and 6 coils the step is 10; the first is centred at y = 5 with a half height of 3,
            // so it fills 2 to 8 and leaves a gap of 4 to the next. The thin rod runs through them
            // from 0 to length.
            float y = (static_cast<float>(i) + 0.5f) * length / coils;
            AddMeshCylinder(level, PlaceAt({0, y, 0}), 4.0f, 4.0f, length / coils * 0.3f, 6, false,
                            Plain(0xD0D0D0, POLY_ENV));
        }
        AddMeshCylinder(level, PlaceAt({0, length / 2, 0}), 1.5f, 1.5f, length / 2, 4, false,
                        Plain(0x404040));
    }
    return m;
}

MeshModel CarAxleMesh(const CarDesign& design)
{
    float length = CarAxleLength(design);
    MeshModel m;
    m.levels.resize(2);
    for (int detail = 0; detail < 2; ++detail)
    {
        // Shifted by half its length so that it starts at the origin and runs to z = length. The
        // origin is an end of the rod, not its middle.
        AddMeshCylinder(&m.levels[detail], AlongZ({0, 0, length / 2}), 1.5f, 1.5f, length / 2,
                        detail ? 4 : 6, false, Plain(0x606060, POLY_ENV));
    }
    return m;
}

MeshModel CarSpinnerMesh(const CarDesign& design)
{
    CarLayout layout = LayOutCar(design);
    MeshModel m;
    m.levels.resize(2);
    for (int detail = 0; detail < 2; ++detail)
    {
        MeshLevel* level = &m.levels[detail];
        if (design.shape == CAR_SHAPE_SAUCER)
        {
            // A ring of lamps round the rim, turning about y.
            for (int i = 0; i < 8; ++i)
            {
                float a = 2.0f * PI * static_cast<float>(i) / 8.0f;
                float r = layout.bodyHalfWidth * 0.92f;
                // Odd lamps take the trim colour and even ones yellow. With eight of them the
                // colours still alternate where the ring closes; an odd count would put two alike
                // side by side. Both levels get the same ring.
                AddMeshBox(level, PlaceAt({r * std::cos(a), 0, r * std::sin(a)}), {4, 3, 4},
                           Plain(i % 2 ? design.trim : 0xF0F040));
            }
            continue;
        }
        // Two fan blades turning about z, and their hub.
        float r = layout.bodyHalfWidth * 0.85f;
        for (int b = 0; b < 2; ++b)
        {
            MeshPlace blade = PlaceTurned({0, 0, 0}, 0.25f * b, 2);
            // Each blade is one bar through the hub, reaching r both ways from the origin, so the
            // two boxes show as four arms.
            AddMeshBox(level, blade, {r, 6.0f, 1.0f}, Plain(0x404040));
        }
        AddMeshCylinder(level, AlongZ({0, 0, 0}), 4.0f, 4.0f, 3.0f, detail ? 4 : 8, true,
                        Plain(design.trim));
    }
    return m;
}

MeshModel CarAerialMesh(bool top)
{
    MeshModel m;
    m.levels.resize(1);
    MeshLevel* level = &m.levels[0];
    // Spans y from -1 to 0: the drawing stretches it along each section.
    AddMeshCylinder(level, PlaceAt({0, -0.5f, 0}), 0.9f, 0.9f, 0.5f, 4, false, Plain(0x202020));
    if (top)
    {
        // A small red cap: flattened here, since the stretch along the section (about 30 units
        // at full length) would draw a round one as a long red stick.
        MeshPlace cap = PlaceAt({0, 0, 0});
        // The squash leaves 2.5 * 0.05 = 0.125 each way along y. Stretched by 30 that becomes
        // 3.75, close to the 2.5 it measures across.
        SetMatrix(&cap.frame, 1, 0, 0, 0, 0.05f, 0, 0, 0, 1);
        AddMeshSphere(level, cap, 2.5f, 4, 6, Plain(0xE02020));
    }
    return m;
}

CarWindowBand CarWindows(CarBodyShape shape)
{
    // The limits start inside out, lowest values at 1 and highest at 0, so that the first window
    // edge sets them. A shape without glass returns with its z range and belt still in that state,
    // so check present before using them.
    CarWindowBand band = {false, 1.0f, 0.0f, 1.0f, 0.0f};
    const std::vector<OutlinePoint>& outline = Outline(shape);
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const OutlinePoint& a = outline[i];
        const OutlinePoint& b = outline[(i + 1) % outline.size()];
        // Done before the glass test, so top comes from the highest point of the whole outline,
        // less 0.1, and is set even when there is no window.
        band.top = std::max(band.top, a.h - 0.1f);
        if (!a.glass)
        {
            continue;
        }
        band.present = true;
        // Both ends of the edge count, since the flag sits only on its first point. All window
        // edges merge into one band: the hatch's windscreen (0.8 to 0.6) and rear window (0.1 to
        // 0) give z from 0 to 0.8, with belt 0.5 and top 0.9.
        band.z0 = std::min({band.z0, a.z, b.z});
        band.z1 = std::max({band.z1, a.z, b.z});
        band.belt = std::min({band.belt, a.h, b.h});
    }
    return band;
}
