// The data builder's mesh writer: models (.m) made of boxes, wedges, cylinders and cones, spheres
// and planes, each level of detail built again with fewer segments, and the built-in models the
// game's tables name with their collision files.
//
// A face is wound so that (c1 - c0) x (c2 - c0) points into the model, away from the side that is
// seen (as the world mesh does); vertex normals point out of it.
#pragma once
#include "maths/matrix.h"
#include "maths/vector.h"

#include <cstdint>
#include <string>
#include <vector>

struct MeshVertex
{
    Vector position;
    Vector normal;
};

struct MeshPoly
{
    int16_t flags;
    int16_t page; // -1 untextured
    int16_t index[4];
    uint32_t colour[4];
    float u[4], v[4];
};

struct MeshLevel
{
    std::vector<MeshVertex> vertices;
    std::vector<MeshPoly> polys;
};

struct MeshModel
{
    std::vector<MeshLevel> levels;
};

// How a shape's faces look: colour, page and the rectangle of it the faces span, flags.
struct MeshStyle
{
    uint32_t colour = 0xFFFFFFFF;
    int16_t page = -1;
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    int16_t flags = 0; // POLY_DOUBLE, POLY_SEMI, POLY_ADDITIVE, POLY_ENV, POLY_NO_ENV
    // Each face's corners take the whole rectangle instead of their part of the shape's.
    bool rectPerFace = false;
};

// Where a shape is put: its frame's rows and its centre in model space.
struct MeshPlace
{
    Matrix frame;
    Vector centre;
};
MeshPlace PlaceAt(Vector centre);
// Turned about the y axis by revolutions, then put at the centre.
MeshPlace PlaceTurned(Vector centre, float revolutions, int axis);

// One face of 3 or 4 corners with its outward normal (for winding and flat normals); smooth
// normals when given.
void AddMeshFace(MeshLevel* level, const Vector* corners, int count, Vector outward,
                 const MeshStyle& style, const float* u, const float* v,
                 const Vector* normals = nullptr);
void AddMeshBox(MeshLevel* level, const MeshPlace& place, Vector half, const MeshStyle& style);
// A ramp: full height at +z, none at -z, base at y = 0 (y grows downwards).
void AddMeshWedge(MeshLevel* level, const MeshPlace& place, float halfWidth, float height,
                  float halfLength, const MeshStyle& style);
// Along the frame's y axis from -halfLength (radius r0) to +halfLength (r1); r1 = 0 is a cone.
void AddMeshCylinder(MeshLevel* level, const MeshPlace& place, float r0, float r1,
                     float halfLength, int sides, bool caps, const MeshStyle& style);
void AddMeshSphere(MeshLevel* level, const MeshPlace& place, float radius, int rings,
                   int segments, const MeshStyle& style);
// A flat rectangle in the frame's x-z plane, seen from -y (above).
void AddMeshPlane(MeshLevel* level, const MeshPlace& place, float halfX, float halfZ,
                  const MeshStyle& style);
// A flat prism of the outline (x, y points, convex or star-shaped about the origin) with depth
// along z.
void AddMeshPrism(MeshLevel* level, const MeshPlace& place, const std::vector<Vector>& outline,
                  float halfDepth, const MeshStyle& style);

// One level per detail step, detail 0 the finest.
MeshModel MakeMeshModel(int levels, void (*build)(MeshLevel* level, int detail));
std::vector<uint8_t> EncodeModelFile(const MeshModel& model);

// Built-in model files: path below the data root (with slashes), bytes.
struct BuiltFile
{
    std::string path;
    std::vector<uint8_t> bytes;
};
std::vector<BuiltFile> BuiltInModelFiles();
// The mesh of a built-in model by its path ("models/star.m"); empty when there is none.
MeshModel BuiltInMesh(const std::string& path);
// The paths of every built-in model.
std::vector<std::string> BuiltInModelPaths();
