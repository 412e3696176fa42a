/*
 * Tests that hull files load correctly or are refused, and that a skin's world-space copies follow
 * a moving body. Shapes are encoded to bytes in memory, or read from the data builder's output,
 * and loaded through HullModel, which owns the model arrays. Skins made from it only borrow those
 * arrays; CopyCollisionSkin gives a skin world sets of its own, which must exist before it is
 * placed or stepped and which the test frees by hand. PlaceCollisionSkin sets the starting pose,
 * and StepSkin then moves the skin while keeping the pose before it for the sweep.
 */
#include "maths/rotation.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "physics/rigid_body.h"
#include "shell/byte_reader.h"
#include "support/builder_data.h"
#include "tools/databuild/hull_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace
{
// A model's hulls and spheres read from a .hul file; freed with the model.
struct HullModel
{
    ConvexHull* hulls = nullptr;
    int16_t hullCount = 0;
    CollisionSphere* spheres = nullptr;
    int16_t sphereCount = 0;

    // The bytes are needed only while this runs: some tests pass a temporary, so the loaded arrays
    // must not point into them. Spheres follow the hulls in the file, so LoadSpheres has to carry
    // on with the same reader after LoadHulls.
    explicit HullModel(const std::vector<uint8_t>& bytes)
    {
        ByteReader r(bytes.data(), bytes.size());
        hulls = LoadHulls(&r, &hullCount);
        spheres = LoadSpheres(&r, &sphereCount);
    }
    // Also runs for refused files, where the pointers are null and the counts zero.
    ~HullModel()
    {
        FreeHulls(hulls, hullCount);
        FreeSpheres(spheres);
    }
    // A copy would free the same arrays a second time.
    HullModel(const HullModel&) = delete;
    HullModel& operator=(const HullModel&) = delete;

    // The returned skin borrows this model's arrays, so the model must outlive it. Its world
    // pointers start null from the value initialisation, until CopyCollisionSkin fills them.
    CollisionSkin Skin() const
    {
        CollisionSkin s{};
        s.ModelHulls = hulls;
        s.HullCount = hullCount;
        s.ModelSpheres = spheres;
        s.SphereCount = sphereCount;
        // The box has to start empty rather than zeroed, or it would take in the origin even when
        // no sphere reaches it. With no spheres it stays empty.
        SetEmptyBounds(s.ModelBounds);
        for (int i = 0; i < sphereCount; ++i)
        {
            AddSphereToBounds(s.ModelBounds, &spheres[i].Centre, spheres[i].Radius);
        }
        return s;
    }
};

std::vector<uint8_t> BuiltHullFile(const BuiltHull& built)
{
    // The spheres are fitted to the first hull only, so shapes passed here are expected to have
    // just one.
    std::vector<CollisionSphere> spheres = CoveringSpheres(built.hulls[0]);
    return EncodeHullFile(built.hulls, spheres);
}

std::vector<uint8_t> BoxFile()
{
    return BuiltHullFile({"box.hul", {MakeBoxHull({40, 40, 40})}});
}

// One integration's skin step: the sets are exchanged, then the skin moves.
void StepSkin(CollisionSkin* skin, const Vector* p, const Matrix* m)
{
    // After the exchange the previous sets hold the pose of the last step, and the current sets
    // hold an older one that the update overwrites. Without it the sweep would not start from
    // where the body last was.
    std::swap(skin->WorldHulls, skin->PrevWorldHulls);
    std::swap(skin->WorldSpheres, skin->PrevWorldSpheres);
    UpdateCollisionSkin(skin, p, m);
}
} // namespace

TEST(HullFiles, BuiltShapesReadBackCoveredByTheirSpheres)
{
    for (const BuiltHull& built : BuiltInHulls())
    {
        SCOPED_TRACE(built.file);
        std::vector<uint8_t> bytes = BuiltHullFile(built);
        const HullShape& shape = built.hulls[0];
        HullModel model(bytes);
        ASSERT_EQ(model.hullCount, 1);
        ASSERT_GE(model.sphereCount, 1);
        EXPECT_EQ(model.hulls[0].FaceCount, static_cast<int16_t>(shape.planes.size()));
        for (int i = 0; i < 6; ++i)
        {
            // Bounds run in pairs: minimum x, maximum x, then the same for y and z.
            EXPECT_FLOAT_EQ(model.hulls[0].Bounds[i], shape.bounds[i]);
        }
        // Every corner of the shape is on its hull and inside a covering sphere; the centre is
        // inside the hull, and a point beyond a face is not.
        Vector centre = {0, 0, 0};
        for (const Vector& v : shape.vertices)
        {
            // Adds up the average of the corners, an eighth of each for a box. The average of a
            // convex shape's corners lies inside it, but it is complete only after the loop, so
            // the centre is tested below.
            centre = AddVectors(centre, ScaleVector(v, 1.0f / shape.vertices.size()));
            EXPECT_TRUE(PointInHull(&v, &model.hulls[0], nullptr, nullptr));
            bool covered = false;
            for (int s = 0; s < model.sphereCount; ++s)
            {
                Vector d = SubtractVectors(v, model.spheres[s].Centre);
                // The 0.01 allows for rounding, as a corner may lie exactly on its sphere.
                covered = covered || VectorLength(&d) <= model.spheres[s].Radius + 0.01f;
            }
            EXPECT_TRUE(covered) << v.x << " " << v.y << " " << v.z;
        }
        float distance;
        EXPECT_TRUE(PointInHull(&centre, &model.hulls[0], nullptr, &distance));
        // Distance is negative inside the hull, so this asks for a centre deeper than the skin
        // thickness.
        EXPECT_LT(distance, -COLLISION_SKIN);
        for (const Plane& p : shape.planes)
        {
            // The plane's a, b and c are its outward normal, so this point lies 500 units from the
            // centre through that face.
            Vector out = AddVectors(centre, ScaleVector({p.a, p.b, p.c}, 500.0f));
            EXPECT_FALSE(PointInHull(&out, &model.hulls[0], nullptr, nullptr));
        }
        // Placed anywhere, the world box from the spheres alone holds the hull.
        CollisionSkin skin = model.Skin();
        ASSERT_TRUE(CopyCollisionSkin(&skin));
        Matrix m;
        BuildRotationEuler(&m, 0.1f, 0.3f, -0.2f);
        Vector at = {1000, -50, 300};
        PlaceCollisionSkin(&skin, &at, &m);
        for (const Vector& v : shape.vertices)
        {
            Vector w;
            // Moves the corner by the same pose without using the skin, to give an independent
            // value to compare with.
            TransformPoint(&m, &at, &v, &w);
            EXPECT_TRUE(w.x >= skin.WorldBounds[0] && w.x <= skin.WorldBounds[1] &&
                        w.y >= skin.WorldBounds[2] && w.y <= skin.WorldBounds[3] &&
                        w.z >= skin.WorldBounds[4] && w.z <= skin.WorldBounds[5]);
            EXPECT_TRUE(PointInHull(&w, &skin.WorldHulls[0], nullptr, nullptr));
        }
        // Releases the world copies only; the model arrays go when HullModel is destroyed at the
        // end of the pass.
        FreeCollisionSkin(&skin);
    }
}

TEST(HullFiles, DataBuilderWritesTheShapes)
{
    for (const char* name : {"box.hul", "wedge.hul", "barrel.hul"})
    {
        // If the file cannot be opened the bytes are empty, no hull loads, and the expectations
        // below fail with its name.
        std::ifstream in(BuilderDataRoot() / "models" / name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        HullModel model(bytes);
        EXPECT_EQ(model.hullCount, 1) << name;
        EXPECT_GE(model.sphereCount, 1) << name;
    }
}

TEST(HullFiles, BrokenFilesAreRefused)
{
    const std::vector<uint8_t> good = BoxFile();
    // The box: 8 vertices, 12 edges, 6 faces.
    const size_t counts = 2, bounds = 8, vertices = bounds + 24 + 12, edges = vertices + 8 * 12,
                 faces = edges + 12 * 4, sphereCount = faces + 6 * 16;
    // Overwrites bytes of the good file in place, so the length stays the same and the patch must
    // fit within it. For the box the offsets work out as vertices 44, edges 140, faces 188 and
    // sphereCount 284.
    auto with = [&](size_t at, std::vector<uint8_t> patch) {
        std::vector<uint8_t> b = good;
        std::copy(patch.begin(), patch.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    auto nan = [] {
        float f = NAN;
        std::vector<uint8_t> b(4);
        memcpy(b.data(), &f, 4);
        return b;
    };
    // Keeps only the first length bytes. Cutting at faces + 40 leaves two and a half of the six
    // 16-byte faces.
    auto cut = [&](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length)); };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // Whether the hulls and the spheres should load. Damage after the hulls leaves them
        // usable, but damage within them refuses the spheres too.
        bool hulls, spheres;
    };
    // Counts are 16-bit with the low byte first: {0xFF, 0xFF} is -1, {0xFF, 0x7F} is 32767 and
    // {0x00, 0x02} is 512. The bytes {0, 0, 0x80, 0xBF} are the float -1.
    const Case cases[] = {
        {"empty", {}, false, false},
        {"negative hull count", with(0, {0xFF, 0xFF}), false, false},
        {"hull count past the bytes", with(0, {0x00, 0x02}), false, false},
        {"no hulls", with(0, {0, 0}), false, false},
        {"negative vertex count", with(counts, {0xFF, 0xFF}), false, false},
        {"vertices past the end", with(counts, {0xFF, 0x7F}), false, false},
        {"edges past the end", with(counts + 2, {0xFF, 0x7F}), false, false},
        {"no faces", with(counts + 4, {0, 0}), false, false},
        {"faces past the end", with(counts + 4, {0xFF, 0x7F}), false, false},
        {"NaN bound", with(bounds, nan()), false, false},
        {"NaN face", with(faces + 4, nan()), false, false},
        {"cut short in the faces", cut(faces + 40), false, false},
        {"cut short before the spheres", cut(sphereCount), true, false},
        {"negative sphere count", with(sphereCount, {0xFF, 0xFF}), true, false},
        {"spheres past the end", with(sphereCount, {0x00, 0x01}), true, false},
        {"NaN radius", with(sphereCount + 2 + 12, nan()), true, false},
        {"negative radius", with(sphereCount + 2 + 12, {0, 0, 0x80, 0xBF}), true, false},
        {"good", good, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HullModel model(c.bytes);
        EXPECT_EQ(model.hulls != nullptr, c.hulls);
        // A refused load must leave a zero count beside the null pointer, even when the file
        // claimed more.
        EXPECT_EQ(model.hullCount, c.hulls ? 1 : 0);
        EXPECT_EQ(model.spheres != nullptr, c.spheres);
        EXPECT_EQ(model.sphereCount > 0, c.spheres);
    }
}

TEST(CollisionSkins, WorldAndPreviousCopiesFollowAMovingBody)
{
    HullModel model(BoxFile());
    // The checks below look at sphere 0 alone. It sits on the body's origin, so turning does not
    // shift it and its centre equals the position.
    ASSERT_EQ(model.sphereCount, 1);
    RigidBody body{};
    body.Skin = model.Skin();
    ASSERT_TRUE(CopyCollisionSkin(&body.Skin));
    CollisionSkin& skin = body.Skin;
    Matrix m;
    SetIdentityMatrix(&m);
    Vector p0 = {0, 0, 0};
    PlaceCollisionSkin(&skin, &p0, &m);
    // Placing leaves both sphere sets at the pose, so the first sweep starts there.
    EXPECT_FLOAT_EQ(skin.WorldSpheres[0].Centre.x, 0.0f);
    EXPECT_FLOAT_EQ(skin.PrevWorldSpheres[0].Centre.x, 0.0f);

    const float r = skin.WorldSpheres[0].Radius;
    Matrix turn;
    BuildRotationY(&turn, 0.125f);
    // Both ways along x and y are not needed: on the second step x goes from 100 to 250, so the
    // box must reach from 100 - r to 250 + r.
    const Vector path[] = {{100, 0, 0}, {250, -30, 0}, {260, -30, 40}};
    Vector previous = p0;
    for (const Vector& p : path)
    {
        StepSkin(&skin, &p, &turn);
        EXPECT_FLOAT_EQ(skin.WorldSpheres[0].Centre.x, p.x);
        EXPECT_FLOAT_EQ(skin.WorldSpheres[0].Centre.y, p.y);
        EXPECT_FLOAT_EQ(skin.PrevWorldSpheres[0].Centre.x, previous.x);
        EXPECT_FLOAT_EQ(skin.PrevWorldSpheres[0].Centre.z, previous.z);
        // The box covers where the sphere was and where it is.
        EXPECT_LE(skin.WorldBounds[0], std::fmin(p.x, previous.x) - r + 0.01f);
        EXPECT_GE(skin.WorldBounds[1], std::fmax(p.x, previous.x) + r - 0.01f);
        EXPECT_LE(skin.WorldBounds[2], std::fmin(p.y, previous.y) - r + 0.01f);
        // The current hull is at the new pose: its centre is inside, the old centre is not
        // (once the body has moved more than the box's size).
        EXPECT_TRUE(PointInHull(&p, &skin.WorldHulls[0], nullptr, nullptr));
        previous = p;
    }
    // The body ends at (260, -30, 40), far enough from its start for the hull to have left the
    // origin.
    Vector oldCentre = p0;
    EXPECT_FALSE(PointInHull(&oldCentre, &skin.WorldHulls[0], nullptr, nullptr));
    FreeCollisionSkin(&skin);
    EXPECT_EQ(skin.WorldHulls, nullptr);
    EXPECT_EQ(skin.WorldSpheres, nullptr);
}

TEST(CollisionSkins, ModelSharedByTwoBodiesOutlivesOne)
{
    HullModel model(BoxFile());
    // Taken by value before any skin is made, so a later change to the shared arrays shows up in
    // the byte comparison.
    std::vector<Plane> faces(model.hulls[0].Faces, model.hulls[0].Faces + model.hulls[0].FaceCount);
    CollisionSphere sphere = model.spheres[0];
    RigidBody a{}, b{};
    a.Skin = model.Skin();
    b.Skin = model.Skin();
    ASSERT_TRUE(CopyCollisionSkin(&a.Skin));
    ASSERT_TRUE(CopyCollisionSkin(&b.Skin));
    Matrix m;
    SetIdentityMatrix(&m);
    Vector pa = {0, 0, 0}, pb = {500, 0, 0};
    PlaceCollisionSkin(&a.Skin, &pa, &m);
    PlaceCollisionSkin(&b.Skin, &pb, &m);
    // Only a's world sets may go; b still reads the model's hulls and spheres on its next step.
    FreeCollisionSkin(&a.Skin);
    // The model's arrays are untouched and the other body still moves with them.
    ASSERT_EQ(a.Skin.ModelHulls, model.hulls);
    for (size_t i = 0; i < faces.size(); ++i)
    {
        EXPECT_EQ(memcmp(&model.hulls[0].Faces[i], &faces[i], sizeof(Plane)), 0);
    }
    EXPECT_EQ(memcmp(&model.spheres[0], &sphere, sizeof(sphere)), 0);
    Vector pc = {520, 0, 0};
    StepSkin(&b.Skin, &pc, &m);
    EXPECT_TRUE(PointInHull(&pc, &b.Skin.WorldHulls[0], nullptr, nullptr));
    FreeCollisionSkin(&b.Skin);
    // Freeing twice does nothing more.
    FreeCollisionSkin(&b.Skin);
}

TEST(CollisionSkins, BoundsFromSpheresAlone)
{
    HullModel model(BoxFile());
    // Without spheres the model box stays empty, and a hull skin gets an empty world box.
    CollisionSkin skin = model.Skin();
    // Changes this skin's own fields only; the model keeps its sphere.
    skin.SphereCount = 0;
    skin.ModelSpheres = nullptr;
    SetSkinBounds(&skin);
    EXPECT_FLOAT_EQ(skin.ModelBounds[0], EMPTY_BOUNDS_MIN);
    EXPECT_FLOAT_EQ(skin.ModelBounds[1], EMPTY_BOUNDS_MAX);
    ASSERT_TRUE(CopyCollisionSkin(&skin));
    Matrix m;
    SetIdentityMatrix(&m);
    Vector p = {0, 0, 0};
    PlaceCollisionSkin(&skin, &p, &m);
    // An empty box is inverted, with its minimum above its maximum.
    EXPECT_GT(skin.WorldBounds[0], skin.WorldBounds[1]);
    FreeCollisionSkin(&skin);
    // SetSkinBounds also empties the model hulls' boxes: they are not used by the broad tests.
    float saved[6];
    memcpy(saved, model.hulls[0].Bounds, sizeof(saved));
    CollisionSkin withSpheres = model.Skin();
    SetSkinBounds(&withSpheres);
    EXPECT_FLOAT_EQ(model.hulls[0].Bounds[0], EMPTY_BOUNDS_MIN);
    const CollisionSphere& s = model.spheres[0];
    // The box file has one sphere, so the maximum x is simply its centre plus its radius.
    EXPECT_FLOAT_EQ(withSpheres.ModelBounds[1], s.Centre.x + s.Radius);
    memcpy(model.hulls[0].Bounds, saved, sizeof(saved));
}
