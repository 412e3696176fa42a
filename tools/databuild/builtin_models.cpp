// The built-in models: the fixed level models every race loads (pickup, firework, water bomb, the
// ball, the star) with their collision files, the countdown digits and the message drum.
#include "tools/databuild/model_files.h"

#include "render/texture_pages.h"
#include "scene/poly_flags.h"
#include "tools/databuild/collision_files.h"
#include "tools/databuild/data_builder.h"
#include "tools/databuild/hull_files.h"

#include <cmath>

namespace
{
constexpr int DETAIL_LEVELS = 3;
// The fire glow of the first effects page, stored as page 0 of a model loaded 315 on.
constexpr float FIRE_U0 = 64.0f / 256, FIRE_V0 = 0.0f, FIRE_U1 = 128.0f / 256, FIRE_V1 = 64.0f / 256;
// The drum: 66 bands round it, 30 cells along it.
constexpr int DRUM_BANDS = 66;
constexpr int DRUM_CELLS = 30;
constexpr float DRUM_RADIUS = 115.0f;
constexpr float DRUM_CELL_WIDTH = 5.0f;
constexpr int BLANK_GLYPH = 100;

MeshStyle Style(uint32_t colour, int16_t flags = 0, int16_t page = -1)
{
    MeshStyle s;
    s.colour = colour;
    s.flags = flags;
    s.page = page;
    return s;
}

// A frame whose y axis runs along the model's z axis.
MeshPlace AlongZ(Vector centre)
{
    MeshPlace p;
    SetMatrix(&p.frame, 1, 0, 0, 0, 0, 1, 0, -1, 0);
    p.centre = centre;
    return p;
}

// A crate with a lid and a base in another colour.
void BuildPickup(MeshLevel* m, int)
{
    AddMeshBox(m, PlaceAt({0, 0, 0}), {24, 18, 24}, Style(0xFFE8B020, POLY_ENV));
    AddMeshBox(m, PlaceAt({0, -20, 0}), {26, 4, 26}, Style(0xFF2050D0, POLY_ENV));
    AddMeshBox(m, PlaceAt({0, 20, 0}), {26, 4, 26}, Style(0xFF2050D0, POLY_ENV));
}

// A rocket flying along +z: striped body, nose cone, fins, and a flame out of its tail.
void BuildFirework(MeshLevel* m, int detail)
{
    int sides = 12 - 3 * detail;
    AddMeshCylinder(m, AlongZ({0, 0, 8}), 6, 6, 10, sides, false, Style(0xFFD02020, POLY_ENV));
    AddMeshCylinder(m, AlongZ({0, 0, -12}), 6, 6, 10, sides, true, Style(0xFFF0F0F0, POLY_ENV));
    AddMeshCylinder(m, AlongZ({0, 0, 25}), 6, 0, 7, sides, false, Style(0xFFD02020, POLY_ENV));
    AddMeshBox(m, PlaceAt({0, 0, -18}), {14, 1, 4}, Style(0xFF3050C0));
    AddMeshBox(m, PlaceAt({0, 0, -18}), {1, 14, 4}, Style(0xFF3050C0));
    MeshStyle flame = Style(0xFFFFFFFF, POLY_SEMI | POLY_ADDITIVE | POLY_DOUBLE | POLY_NO_ENV, 0);
    flame.u0 = FIRE_U0, flame.v0 = FIRE_V0, flame.u1 = FIRE_U1, flame.v1 = FIRE_V1;
    AddMeshCylinder(m, AlongZ({0, 0, -30}), 0, 5, 8, sides, false, flame);
}

// A see-through blue water balloon with its knot on top.
void BuildWaterBomb(MeshLevel* m, int detail)
{
    AddMeshSphere(m, PlaceAt({0, 0, 0}), 20, 8 - 2 * detail, 12 - 3 * detail,
                  Style(0xB04090FF, POLY_SEMI | POLY_ENV));
    AddMeshCylinder(m, PlaceAt({0, -22, 0}), 2, 4, 3, 6, true, Style(0xFF2050B0));
}

// A rolling ball in red and white segments.
void BuildBall(MeshLevel* m, int detail)
{
    size_t first = m->polys.size();
    AddMeshSphere(m, PlaceAt({0, 0, 0}), 40, 10 - 2 * detail, 16 - 4 * detail,
                  Style(0xFFFFFFFF, POLY_ENV));
    for (size_t i = first; i < m->polys.size(); ++i)
    {
        uint32_t c = i % 2 ? 0xFFF0F0F0 : 0xFFE02828;
        for (uint32_t& k : m->polys[i].colour)
        {
            k = c;
        }
    }
}

std::vector<Vector> StarOutline(float outer, float inner)
{
    std::vector<Vector> points;
    for (int i = 0; i < 10; ++i)
    {
        float a = 3.14159265f * static_cast<float>(i) / 5.0f;
        float r = i % 2 ? inner : outer;
        points.push_back({r * std::sin(a), -r * std::cos(a), 0.0f});
    }
    return points;
}

// A five-pointed gold star, point up, facing -z.
void BuildStar(MeshLevel* m, int)
{
    AddMeshPrism(m, PlaceAt({0, 0, 0}), StarOutline(26, 11), 5, Style(0xFFFFD040, POLY_ENV));
}

// Seven segments: top, top right, bottom right, bottom, bottom left, top left, middle.
constexpr int SEGMENT_COUNT = 7;
constexpr float DIGIT_HALF_WIDTH = 18.0f, DIGIT_HALF_HEIGHT = 30.0f, STROKE = 4.0f;

void AddSegments(MeshLevel* m, float x, unsigned mask, uint32_t colour)
{
    const float w = DIGIT_HALF_WIDTH, h = DIGIT_HALF_HEIGHT, t = STROKE;
    struct Segment
    {
        float x, y, hx, hy;
    };
    const Segment segments[SEGMENT_COUNT] = {
        {0, -h + t, w, t}, {w - t, -h / 2, t, h / 2},  {w - t, h / 2, t, h / 2}, {0, h - t, w, t},
        {-w + t, h / 2, t, h / 2}, {-w + t, -h / 2, t, h / 2}, {0, 0, w, t},
    };
    for (int i = 0; i < SEGMENT_COUNT; ++i)
    {
        if (mask & (1u << i))
        {
            const Segment& s = segments[i];
            AddMeshBox(m, PlaceAt({x + s.x, s.y, 0}), {s.hx, s.hy, 6}, Style(colour, POLY_ENV));
        }
    }
}

void BuildGo3(MeshLevel* m, int)
{
    AddSegments(m, 0, 0x4F, 0xFFE03020);
}

void BuildGo2(MeshLevel* m, int)
{
    AddSegments(m, 0, 0x5B, 0xFFF08020);
}

void BuildGo1(MeshLevel* m, int)
{
    AddSegments(m, 0, 0x06, 0xFFF0D020);
}

void BuildGoGo(MeshLevel* m, int)
{
    // G: the O without its top right, with a short bar in from the right.
    AddSegments(m, -22, 0x3D, 0xFF30D040);
    AddMeshBox(m, PlaceAt({-22 + DIGIT_HALF_WIDTH / 2, 0, 0}), {DIGIT_HALF_WIDTH / 2, STROKE, 6},
               Style(0xFF30D040, POLY_ENV));
    AddSegments(m, 22, 0x3F, 0xFF30D040);
}

// A drum turning about x: cell c of band b is polygon c x 66 + b, its corners bottom left, top
// left, top right, bottom right as the band passes the front (-z).
void BuildDrum(MeshLevel* m, int)
{
    const float left = -DRUM_CELLS * DRUM_CELL_WIDTH / 2;
    for (int c = 0; c < DRUM_CELLS; ++c)
    {
        for (int b = 0; b < DRUM_BANDS; ++b)
        {
            float a0 = 2.0f * 3.14159265f * static_cast<float>(b) / DRUM_BANDS;
            float a1 = 2.0f * 3.14159265f * static_cast<float>(b + 1) / DRUM_BANDS;
            float x0 = left + c * DRUM_CELL_WIDTH, x1 = x0 + DRUM_CELL_WIDTH;
            auto At = [](float x, float a)
            { return Vector{x, -DRUM_RADIUS * std::sin(a), -DRUM_RADIUS * std::cos(a)}; };
            Vector corners[4] = {At(x0, a0), At(x0, a1), At(x1, a1), At(x1, a0)};
            Vector normals[4];
            for (int k = 0; k < 4; ++k)
            {
                normals[k] = {0, corners[k].y / DRUM_RADIUS, corners[k].z / DRUM_RADIUS};
            }
            float am = (a0 + a1) / 2;
            // Every cell starts as the blank glyph, so a band shows nothing until the game
            // writes a message into it.
            const float column = 8.0f * (BLANK_GLYPH % 32), row = 16.0f * (BLANK_GLYPH / 32);
            const float uL = (column + 1) / 256, uR = (column + 8) / 256;
            const float vT = (row + 1) / 256, vB = (row + 17) / 256;
            float u[4] = {uL, uL, uR, uR}, v[4] = {vB, vT, vT, vB};
            AddMeshFace(m, corners, 4, {0, -std::sin(am), -std::cos(am)},
                        Style(0x80FFFFFF, 0, TPAGE_FONT), u, v, normals);
        }
    }
}

struct ModelRecipe
{
    const char* path;
    void (*build)(MeshLevel*, int);
    int levels;
};

const ModelRecipe Recipes[] = {
    {"models/pickup.m", BuildPickup, DETAIL_LEVELS},
    {"models/firework.m", BuildFirework, DETAIL_LEVELS},
    {"models/wbomb.m", BuildWaterBomb, DETAIL_LEVELS},
    {"models/ball.m", BuildBall, DETAIL_LEVELS},
    {"models/star.m", BuildStar, 1},
    {"models/go3.m", BuildGo3, 1},
    {"models/go2.m", BuildGo2, 1},
    {"models/go1.m", BuildGo1, 1},
    {"models/gogo.m", BuildGoGo, 1},
    {"models/drum.m", BuildDrum, 1},
};

std::vector<uint8_t> HullFile(HullShape hull, std::vector<CollisionSphere> spheres)
{
    if (spheres.empty())
    {
        spheres = CoveringSpheres(hull);
    }
    return EncodeHullFile({hull}, spheres);
}

// The star collides as its two faces.
std::vector<uint8_t> StarCollision()
{
    std::vector<CollisionPoly> polys;
    std::vector<Vector> outline = StarOutline(26, 11);
    for (size_t i = 0; i < outline.size(); ++i)
    {
        for (float z : {-5.0f, 5.0f})
        {
            Vector tri[3] = {{0, 0, z}, {outline[i].x, outline[i].y, z},
                             {outline[(i + 1) % outline.size()].x,
                              outline[(i + 1) % outline.size()].y, z}};
            Vector towards = {0, 0, 2 * z};
            CollisionPoly p;
            if (MakeFacingCollisionPoly(tri, 3, &towards, 0, 0, &p))
            {
                polys.push_back(p);
            }
        }
    }
    return EncodeCollisionFile(polys, nullptr);
}
} // namespace

MeshModel BuiltInMesh(const std::string& path)
{
    for (const ModelRecipe& r : Recipes)
    {
        if (path == r.path)
        {
            return MakeMeshModel(r.levels, r.build);
        }
    }
    return MeshModel{};
}

std::vector<std::string> BuiltInModelPaths()
{
    std::vector<std::string> paths;
    for (const ModelRecipe& r : Recipes)
    {
        paths.push_back(r.path);
    }
    return paths;
}

std::vector<BuiltFile> BuiltInModelFiles()
{
    std::vector<BuiltFile> files;
    for (const ModelRecipe& r : Recipes)
    {
        files.push_back({r.path, EncodeModelFile(MakeMeshModel(r.levels, r.build))});
    }
    files.push_back({"models/pickup.hul", HullFile(MakeBoxHull({26, 24, 26}), {})});
    files.push_back({"models/firework.hul", HullFile(MakeBoxHull({14, 14, 38}), {})});
    files.push_back(
        {"models/wbomb.hul", HullFile(MakeBoxHull({14, 14, 14}), {{{0, 0, 0}, 20.0f}})});
    files.push_back({"models/ball.hul", HullFile(MakeBoxHull({28, 28, 28}), {{{0, 0, 0}, 40.0f}})});
    files.push_back({"models/star.ncp", StarCollision()});
    return files;
}

int BuildModelFiles(const std::string& root)
{
    for (const BuiltFile& f : BuiltInModelFiles())
    {
        if (!WriteDataFile(root, f.path, f.bytes.data(), f.bytes.size()))
        {
            return 0;
        }
    }
    return 1;
}
