/*
 * Builds polygon meshes out of simple solids and turns them into the bytes of a model file. Each
 * shape function works out corners in its own local space, moves them with Place, turns directions
 * with Turn and hands over one face at a time to AddMeshFace, directly or through AddRectFace.
 * AddMeshFace settles the winding and appends to the level, so a shape may list corners either way
 * round a face. MakeMeshModel runs a builder once for each level of detail, and EncodeModelFile
 * then writes the levels in order.
 */
#include "tools/databuild/model_files.h"

#include "maths/rotation.h"
#include "scene/poly_flags.h"
#include "tools/databuild/byte_writer.h"
#include "tools/databuild/collision_files.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/hull_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float PI = 3.14159265f;

Vector Place(const MeshPlace& place, Vector v)
{
    Vector out;
    TransformPoint(&place.frame, &place.centre, &v, &out);
    return out;
}

// Directions take the frame but not the centre, which would tilt the normals of a shape placed
// away from the origin.
Vector Turn(const MeshPlace& place, Vector v)
{
    Vector out;
    RotateVector(&place.frame, &v, &out);
    return out;
}

// The style's rectangle at fractions (s, t) of it.
float RectU(const MeshStyle& style, float s)
{
    return style.u0 + (style.u1 - style.u0) * s;
}

float RectV(const MeshStyle& style, float t)
{
    return style.v0 + (style.v1 - style.v0) * t;
}

// A face spanning the whole rectangle: corners 0..3 at its four corners.
void AddRectFace(MeshLevel* level, const Vector* corners, int count, Vector outward,
                 const MeshStyle& style)
{
    // Corner 0 gets (u0, v1), 1 (u0, v0), 2 (u1, v0) and 3 (u1, v1), so callers list corners round
    // the face, not across it. A triangle leaves out (u1, v1).
    const float s[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float t[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float u[4], v[4];
    for (int k = 0; k < 4; ++k)
    {
        u[k] = RectU(style, s[k]);
        v[k] = RectV(style, t[k]);
    }
    AddMeshFace(level, corners, count, outward, style, u, v);
}
} // namespace

MeshPlace PlaceAt(Vector centre)
{
    MeshPlace p;
    SetIdentityMatrix(&p.frame);
    p.centre = centre;
    return p;
}

// Axis 0 turns about x, 1 about y and any other value about z.
MeshPlace PlaceTurned(Vector centre, float revolutions, int axis)
{
    MeshPlace p;
    if (axis == 0)
    {
        BuildRotationX(&p.frame, revolutions);
    }
    else if (axis == 1)
    {
        BuildRotationY(&p.frame, revolutions);
    }
    else
    {
        BuildRotationZ(&p.frame, revolutions);
    }
    p.centre = centre;
    return p;
}

// The outward vector need not be unit length: its sign against the winding picks the corner order,
// and a normalised copy is the normal when none are given. The corner, coordinate and normal
// arrays need only count entries.
void AddMeshFace(MeshLevel* level, const Vector* corners, int count, Vector outward,
                 const MeshStyle& style, const float* u, const float* v, const Vector* normals)
{
    int order[4] = {0, 1, 2, 3};
    Vector winding = CrossProduct(SubtractVectors(corners[1], corners[0]),
                                  SubtractVectors(corners[2], corners[0]));
    if (count == 4)
    {
        // The cross product of the diagonals has the same sense as that of the first two edges in
        // a convex quad, but it still gives a direction when two neighbouring corners coincide.
        winding = CrossProduct(SubtractVectors(corners[2], corners[0]),
                               SubtractVectors(corners[3], corners[1]));
    }
    if (DotProduct(winding, outward) > 0.0f)
    {
        // Seen from outside the corners must run the other way.
        std::reverse(order, order + count);
    }
    Vector flat = outward;
    NormaliseVector(&flat);
    MeshPoly p{};
    // The quad bit follows the corner count whatever the style says, so flag and indices cannot
    // disagree.
    p.flags = static_cast<int16_t>((style.flags & ~POLY_QUAD) | (count == 4 ? POLY_QUAD : 0));
    p.page = style.page;
    for (int k = 0; k < 4; ++k)
    {
        // Position, normal and texture coordinates are all read through the same reordered index,
        // so they stay together when the face is reversed. A triangle's fourth slot repeats its
        // first: reversed, the order is 2, 1, 0 and slot 3 takes corner 2 again.
        int from = order[k < count ? k : 0];
        if (k < count)
        {
            // The size before the push is the new vertex's index. Faces never share vertices, so
            // each can have its own normals; indices are 16 bit, which limits a level to 32768
            // vertices.
            p.index[k] = static_cast<int16_t>(level->vertices.size());
            level->vertices.push_back({corners[from], normals ? normals[from] : flat});
        }
        else
        {
            p.index[k] = p.index[0];
        }
        p.colour[k] = style.colour;
        p.u[k] = u[from];
        p.v[k] = v[from];
    }
    level->polys.push_back(p);
}

void AddMeshBox(MeshLevel* level, const MeshPlace& place, Vector half, const MeshStyle& style)
{
    // Each face as the axis it faces and two axes across it.
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int side = -1; side <= 1; side += 2)
        {
            float n[3] = {0, 0, 0};
            n[axis] = static_cast<float>(side);
            // The two axes across follow in cyclic order: for axis 1 (y), a is 2 (z) and b is 0
            // (x). Both sides use the same corner order, so one of them comes out backwards and is
            // reversed in AddMeshFace.
            int a = (axis + 1) % 3, b = (axis + 2) % 3;
            const float h[3] = {half.x, half.y, half.z};
            Vector corners[4];
            const float sa[4] = {-1, -1, 1, 1}, sb[4] = {-1, 1, 1, -1};
            for (int k = 0; k < 4; ++k)
            {
                float p[3];
                p[axis] = side * h[axis];
                p[a] = sa[k] * h[a];
                p[b] = sb[k] * h[b];
                corners[k] = Place(place, {p[0], p[1], p[2]});
            }
            AddRectFace(level, corners, 4, Turn(place, {n[0], n[1], n[2]}), style);
        }
    }
}

void AddMeshWedge(MeshLevel* level, const MeshPlace& place, float w, float height, float l,
                  const MeshStyle& style)
{
    const Vector base[4] = {{-w, 0, -l}, {w, 0, -l}, {w, 0, l}, {-w, 0, l}};
    const Vector top[2] = {{-w, -height, l}, {w, -height, l}};
    auto P = [&](Vector v) { return Place(place, v); };
    Vector face[4];
    // Perpendicular to the ramp, pointing up and towards -z. With l = 2 and height = 3 the ramp
    // runs along (0, -3, 4) and this is (0, -4, -3); their dot product is 12 - 12 = 0.
    Vector slope = {0.0f, -2.0f * l, -height};

    face[0] = P(base[0]), face[1] = P(base[1]), face[2] = P(base[2]), face[3] = P(base[3]);
    AddRectFace(level, face, 4, Turn(place, {0, 1, 0}), style);
    face[0] = P(base[0]), face[1] = P(top[0]), face[2] = P(top[1]), face[3] = P(base[1]);
    AddRectFace(level, face, 4, Turn(place, slope), style);
    face[0] = P(base[3]), face[1] = P(top[0]), face[2] = P(top[1]), face[3] = P(base[2]);
    AddRectFace(level, face, 4, Turn(place, {0, 0, 1}), style);
    face[0] = P(base[0]), face[1] = P(top[0]), face[2] = P(base[3]);
    AddRectFace(level, face, 3, Turn(place, {-1, 0, 0}), style);
    face[0] = P(base[1]), face[1] = P(top[1]), face[2] = P(base[2]);
    AddRectFace(level, face, 3, Turn(place, {1, 0, 0}), style);
}

// Builds one side face for each step round the axis and, with caps, a triangle at each end that
// has a radius. The side normals are smooth across faces and the caps are flat. halfLength must
// not be zero, since the taper is divided by it.
void AddMeshCylinder(MeshLevel* level, const MeshPlace& place, float r0, float r1,
                     float halfLength, int sides, bool caps, const MeshStyle& style)
{
    sides = std::max(3, sides);
    // The side's normal leans along the axis by the taper.
    float lean = (r0 - r1) / (2.0f * halfLength);
    auto Ring = [&](int i, float r, float y)
    {
        float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(sides);
        return Vector{r * std::cos(a), y, r * std::sin(a)};
    };
    auto Radial = [&](int i)
    {
        float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(sides);
        Vector n = {std::cos(a), lean, std::sin(a)};
        NormaliseVector(&n);
        return Turn(place, n);
    };
    for (int i = 0; i < sides; ++i)
    {
        // Not wrapped to 0 at the last side, so the texture fraction reaches 1 there. With four
        // sides the last face spans 0.75 to 1; a wrapped index would run it back from 0.75 to 0.
        int j = i + 1;
        Vector local[4] = {Ring(i, r0, -halfLength), Ring(i, r1, halfLength),
                           Ring(j, r1, halfLength), Ring(j, r0, -halfLength)};
        Vector corners[4], normals[4] = {Radial(i), Radial(i), Radial(j), Radial(j)};
        for (int k = 0; k < 4; ++k)
        {
            corners[k] = Place(place, local[k]);
        }
        float s0 = static_cast<float>(i) / sides, s1 = static_cast<float>(j) / sides;
        float u[4] = {RectU(style, s0), RectU(style, s0), RectU(style, s1), RectU(style, s1)};
        float v[4] = {RectV(style, 1), RectV(style, 0), RectV(style, 0), RectV(style, 1)};
        // The angle halfway between the two edges: with four sides, face 0 has fractions 0 and
        // 0.25, giving PI / 4. It only decides the winding, as the smooth normals are passed too.
        Vector mid = Turn(place, {std::cos(PI * (s0 + s1)), lean, std::sin(PI * (s0 + s1))});
        int count = 4;
        if (r1 <= 0.0f)
        {
            // A cone's tip: a triangle.
            corners[2] = corners[3];
            // Corners 1 and 2 meet at the tip, so the second base corner moves into slot 2 and
            // must bring its normal and texture coordinates along.
            normals[2] = normals[3];
            u[2] = u[3];
            v[2] = v[3];
            count = 3;
        }
        AddMeshFace(level, corners, count, mid, style, u, v, normals);
        if (!caps)
        {
            continue;
        }
        for (int end = 0; end < 2; ++end)
        {
            float r = end ? r1 : r0;
            if (r <= 0.0f)
            {
                continue;
            }
            float y = end ? halfLength : -halfLength;
            Vector tri[3] = {Place(place, {0, y, 0}), Place(place, Ring(i, r, y)),
                             Place(place, Ring(j, r, y))};
            // All cap corners use the middle of the style's rectangle, so a cap takes a single
            // point of the texture.
            float cu = (style.u0 + style.u1) / 2, cv = (style.v0 + style.v1) / 2;
            float tu[3] = {cu, cu, cu}, tv[3] = {cv, cv, cv};
            AddMeshFace(level, tri, 3, Turn(place, {0, end ? 1.0f : -1.0f, 0}), style, tu, tv);
        }
    }
}

void AddMeshSphere(MeshLevel* level, const MeshPlace& place, float radius, int rings,
                   int segments, const MeshStyle& style)
{
    // With one ring a face would touch both poles and lose two corners, leaving too few for a
    // triangle. Two rings keep the poles in separate faces.
    rings = std::max(2, rings);
    segments = std::max(3, segments);
    auto Dir = [&](int ring, int seg)
    {
        float lat = PI * static_cast<float>(ring) / rings; // 0 at the top (-y)
        float lon = 2.0f * PI * static_cast<float>(seg) / segments;
        return Vector{std::sin(lat) * std::cos(lon), -std::cos(lat), std::sin(lat) * std::sin(lon)};
    };
    for (int ring = 0; ring < rings; ++ring)
    {
        for (int seg = 0; seg < segments; ++seg)
        {
            Vector d[4] = {Dir(ring, seg), Dir(ring + 1, seg), Dir(ring + 1, seg + 1),
                           Dir(ring, seg + 1)};
            float s[4] = {static_cast<float>(seg) / segments, static_cast<float>(seg) / segments,
                          static_cast<float>(seg + 1) / segments,
                          static_cast<float>(seg + 1) / segments};
            float t[4] = {static_cast<float>(ring) / rings, static_cast<float>(ring + 1) / rings,
                          static_cast<float>(ring + 1) / rings, static_cast<float>(ring) / rings};
            Vector corners[4], normals[4];
            float u[4], v[4];
            int n = 0;
            for (int k = 0; k < 4; ++k)
            {
                // The poles' rings collapse to one point: those faces are triangles.
                if ((ring == 0 && k == 3) || (ring == rings - 1 && k == 2))
                {
                    continue;
                }
                // The unit direction from the centre serves as both the scaled position and the
                // smooth normal. The counter n closes the gap a skipped corner leaves.
                corners[n] = Place(place, ScaleVector(d[k], radius));
                normals[n] = Turn(place, d[k]);
                u[n] = RectU(style, s[k]);
                v[n] = RectV(style, t[k]);
                ++n;
            }
            Vector mid = AddVectors(AddVectors(d[0], d[1]), AddVectors(d[2], d[3]));
            AddMeshFace(level, corners, n, Turn(place, mid), style, u, v, normals);
        }
    }
}

void AddMeshPlane(MeshLevel* level, const MeshPlace& place, float halfX, float halfZ,
                  const MeshStyle& style)
{
    Vector corners[4] = {Place(place, {-halfX, 0, halfZ}), Place(place, {-halfX, 0, -halfZ}),
                         Place(place, {halfX, 0, -halfZ}), Place(place, {halfX, 0, halfZ})};
    AddRectFace(level, corners, 4, Turn(place, {0, -1, 0}), style);
}

void AddMeshPrism(MeshLevel* level, const MeshPlace& place, const std::vector<Vector>& outline,
                  float halfDepth, const MeshStyle& style)
{
    const int n = static_cast<int>(outline.size());
    // The extents start at 0 so that they include the origin, the hub of the end faces, and its
    // texture coordinates stay inside the rectangle.
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    for (const Vector& p : outline)
    {
        xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
    }
    auto S = [&](float x) { return RectU(style, (x - xMin) / std::max(1e-3f, xMax - xMin)); };
    auto T = [&](float y) { return RectV(style, (y - yMin) / std::max(1e-3f, yMax - yMin)); };
    for (int i = 0; i < n; ++i)
    {
        const Vector& a = outline[i];
        const Vector& b = outline[(i + 1) % n];
        // Each outline edge makes a triangle with the origin at both ends, which is why the
        // outline must be star-shaped about it.
        for (int end = 0; end < 2; ++end)
        {
            float z = end ? halfDepth : -halfDepth;
            Vector tri[3] = {Place(place, {0, 0, z}), Place(place, {a.x, a.y, z}),
                             Place(place, {b.x, b.y, z})};
            float u[3] = {S(0), S(a.x), S(b.x)}, v[3] = {T(0), T(a.y), T(b.y)};
            AddMeshFace(level, tri, 3, Turn(place, {0, 0, end ? 1.0f : -1.0f}), style, u, v);
        }
        Vector side[4] = {Place(place, {a.x, a.y, -halfDepth}), Place(place, {a.x, a.y, halfDepth}),
                          Place(place, {b.x, b.y, halfDepth}), Place(place, {b.x, b.y, -halfDepth})};
        // A perpendicular to the edge, flipped if it points towards the origin, so the outline may
        // run either way round. From (1, 0) to (0, 1) it is (1, 1) and stays; from (0, 1) to (1,
        // 0) it is (-1, -1) and is flipped.
        Vector out = {b.y - a.y, a.x - b.x, 0.0f};
        if (out.x * (a.x + b.x) + out.y * (a.y + b.y) < 0.0f)
        {
            out = ScaleVector(out, -1.0f);
        }
        AddRectFace(level, side, 4, Turn(place, out), style);
    }
}

MeshModel MakeMeshModel(int levels, void (*build)(MeshLevel* level, int detail))
{
    MeshModel m;
    m.levels.resize(levels);
    for (int i = 0; i < levels; ++i)
    {
        // Each builder call gets an empty level and only its detail number to choose segment
        // counts by.
        build(&m.levels[i], i);
    }
    return m;
}

// Levels follow one another with no count in front, each starting with its polygon and vertex
// counts. A polygon takes 60 bytes and a vertex 24, so one box (6 polygons, 24 vertices) is 4 +
// 360 + 576 = 940 bytes. Field order is the file format.
std::vector<uint8_t> EncodeModelFile(const MeshModel& model)
{
    std::vector<uint8_t> out;
    for (const MeshLevel& level : model.levels)
    {
        PutU16(&out, static_cast<uint16_t>(level.polys.size()));
        PutU16(&out, static_cast<uint16_t>(level.vertices.size()));
        for (const MeshPoly& p : level.polys)
        {
            PutU16(&out, static_cast<uint16_t>(p.flags));
            // Signed values keep their bits, so an untextured page of -1 is written as 0xFFFF.
            PutU16(&out, static_cast<uint16_t>(p.page));
            for (int16_t i : p.index)
            {
                PutU16(&out, static_cast<uint16_t>(i));
            }
            for (uint32_t c : p.colour)
            {
                PutU32(&out, c);
            }
            for (int k = 0; k < 4; ++k)
            {
                PutFloat(&out, p.u[k]);
                PutFloat(&out, p.v[k]);
            }
        }
        for (const MeshVertex& v : level.vertices)
        {
            PutFloat(&out, v.position.x);
            PutFloat(&out, v.position.y);
            PutFloat(&out, v.position.z);
            PutFloat(&out, v.normal.x);
            PutFloat(&out, v.normal.y);
            PutFloat(&out, v.normal.z);
        }
    }
    return out;
}
