// The .m reader: builder models and hand-made files in, prepared Model records out.
#include "scene/model_fixture.h"

#include "support/builder_data.h"

#include <cmath>
#include <cstring>

namespace
{
// Checks how .m files become Model records: polygons are sorted with quads first, vertex numbers
// become pointers, planes are worked out, and pages and colours are adjusted on the way. Most
// tests build a small mesh with TestMesh and TestPoly and pass it through Load, which encodes it
// to bytes and reads it back into the fixture's five records. Global switches such as
// CurrentGame.Mirrored act during the load, so they are set before it. A test that loads good
// models repeatedly frees them in between, and message boxes are compared as differences because
// their count keeps running.
int Corners(const ModelPoly& p)
{
    return p.flags & POLY_QUAD ? 4 : 3;
}

// The end is exclusive: with 5 vertices, a pointer to vertices + 5 is refused.
bool PointsInto(const Model& m, const ModelVertex* v)
{
    return v >= m.vertices && v < m.vertices + m.vertexCount;
}

// Works on its own copy, so the caller can still look up the mesh by the path with forward
// slashes.
std::string BackslashPath(std::string path)
{
    for (char& c : path)
    {
        c = c == '/' ? '\\' : c;
    }
    return path;
}
} // namespace

TEST_F(ModelTest, EveryBuiltInModelLoadsAsTheBuilderWroteIt)
{
    ASSERT_FALSE(BuilderDataRoot().empty());
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    for (const std::string& path : BuiltInModelPaths())
    {
        SCOPED_TRACE(path);
        MeshModel mesh = BuiltInMesh(path);
        ASSERT_FALSE(mesh.levels.empty());
        int levels = static_cast<int>(mesh.levels.size());
        // All five records are offered, but the result is the number of levels in the file. Adding
        // 0 to the texture pages leaves them as stored.
        ASSERT_EQ(LoadModel(BackslashPath(path).c_str(), models, 0, 5, MODEL_TEXTURE_ADD, 100),
                  levels);
        for (int i = 0; i < 5; ++i)
        {
            const Model& m = models[i];
            // Records beyond the file's last level have to come back empty, not untouched.
            if (i >= levels)
            {
                EXPECT_EQ(m.polyCount, 0);
                EXPECT_EQ(m.block, nullptr);
                continue;
            }
            const MeshLevel& expected = mesh.levels[i];
            ASSERT_EQ(m.polyCount, static_cast<int>(expected.polys.size()));
            ASSERT_EQ(m.vertexCount, static_cast<int>(expected.vertices.size()));
            EXPECT_EQ(m.texturedQuads + m.texturedTris, m.polyCount);
            EXPECT_EQ(m.untexturedQuads + m.untexturedTris, 0);
            EXPECT_GT(m.radius, 0.0f);
            float largest = 0.0f;
            for (int k = 0; k < m.vertexCount; ++k)
            {
                // The radius is measured from the model's origin to its farthest vertex, not from
                // the middle of its bounds.
                largest = std::fmax(largest, VectorLength(&m.vertices[k].position));
                EXPECT_GE(m.vertices[k].position.x, m.xMin);
                EXPECT_LE(m.vertices[k].position.y, m.yMax);
            }
            EXPECT_FLOAT_EQ(m.radius, largest);
            for (int p = 0; p < m.polyCount; ++p)
            {
                const ModelPoly& poly = m.polys[p];
                // With no untextured polygons, the first texturedQuads entries are exactly the
                // quads and the rest are triangles.
                EXPECT_EQ(Corners(poly) == 4, p < m.texturedQuads);
                EXPECT_GE(poly.page, 0);
                EXPECT_LT(poly.page, TEXTURE_PAGE_COUNT);
                // Triangles are included: their fourth pointer must be valid as well.
                for (int k = 0; k < 4; ++k)
                {
                    ASSERT_TRUE(PointsInto(m, poly.vertex[k]));
                }
                // The plane's normal points away from the side seen: the vertex normals the
                // other way.
                float facing = poly.plane.a * poly.vertex[0]->normal.x +
                               poly.plane.b * poly.vertex[0]->normal.y +
                               poly.plane.c * poly.vertex[0]->normal.z;
                EXPECT_LT(facing, 0.0f) << "polygon " << p;
            }
        }
        // The next path loads into the same records.
        FreeModel(models, 5);
    }
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(ModelTest, QuadsComeFirstInFileOrderWithTheirColours)
{
    ASSERT_EQ(Load(TestMesh({TestPoly(POLY_QUAD, 1, {0, 1, 2, 3}, 0xFF000010),
                             TestPoly(0, 2, {0, 1, 4}, 0xFF000020),
                             TestPoly(0, 3, {1, 2, 4}, 0xFF000030),
                             TestPoly(POLY_QUAD, 4, {3, 2, 1, 0}, 0xFF000040)})),
              1);
    const Model& m = models[0];
    ASSERT_EQ(m.polyCount, 4);
    EXPECT_EQ(m.texturedQuads, 2);
    EXPECT_EQ(m.texturedTris, 2);
    // The file order is 1, 2, 3, 4; the quads 1 and 4 move to the front and each group keeps its
    // own order.
    const int16_t pages[4] = {1, 4, 2, 3};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m.polys[i].page, pages[i]);
        // Each colour was made from its page number, so page 4 must still carry 0xFF000040. This
        // shows that the separate colour array is sorted along with the polygons.
        EXPECT_EQ(m.colours[i].colour[0], 0xFF000000u + 0x10u * pages[i]);
    }
    // A triangle's fourth slot stays inside the vertex array.
    EXPECT_EQ(m.polys[2].vertex[3], m.polys[2].vertex[0]);
}

TEST_F(ModelTest, MirroredTrackReversesCornersButKeepsThePlane)
{
    std::vector<MeshPoly> polys = {TestPoly(POLY_QUAD, 1, {0, 1, 2, 3}, 0xFF000010),
                                   TestPoly(0, 2, {0, 1, 4}, 0xFF000020)};
    ASSERT_EQ(Load(TestMesh(polys)), 1);
    // Copied by value, because the records are freed before the mirrored load.
    Plane quadPlane = models[0].polys[0].plane, triPlane = models[0].polys[1].plane;
    FreeModel(models, 1);

    CurrentGame.Mirrored = 1;
    ASSERT_EQ(Load(TestMesh(polys)), 1);
    const Model& m = models[0];
    for (int k = 0; k < 4; ++k)
    {
        // Corner k takes everything from corner 3 - k: corner 0 gets vertex 3, colour 0xFF000013
        // and u 0.4.
        EXPECT_EQ(m.polys[0].vertex[k] - m.vertices, 3 - k);
        EXPECT_EQ(m.colours[0].colour[k], 0xFF000010u + (3 - k));
        EXPECT_FLOAT_EQ(m.polys[0].u[k], 0.1f * (4 - k));
    }
    // A triangle swaps only its three real corners, so 0, 1, 4 becomes 4, 1, 0 and the spare slot
    // never moves into use.
    const int tri[3] = {4, 1, 0};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(m.polys[1].vertex[k] - m.vertices, tri[k]);
        EXPECT_EQ(m.colours[1].colour[k], 0xFF000020u + (2 - k));
    }
    EXPECT_TRUE(PointsInto(m, m.polys[1].vertex[3]));
    // Reversed corners alone would turn the normal round, so matching the unmirrored load shows
    // that the reversal does not reach the plane.
    EXPECT_FLOAT_EQ(m.polys[0].plane.b, quadPlane.b);
    EXPECT_FLOAT_EQ(m.polys[1].plane.a, triPlane.a);
    EXPECT_FLOAT_EQ(m.polys[1].plane.b, triPlane.b);
    EXPECT_FLOAT_EQ(m.polys[1].plane.d, triPlane.d);
}

TEST_F(ModelTest, BrightnessAndGreyScaleChangeColourBytes)
{
    struct Case
    {
        int32_t percent;
        int oldFilm;
        uint32_t in, out;
    };
    // Away from 100 percent a byte becomes (byte + 1) x percent / 100, cut down: at 50, 0x11 gives
    // 18 / 2 = 9 and 0x22 gives 35 / 2 = 17. The top byte is kept. Old film mode clears the top
    // byte and makes a weighted grey: 0x1E is 30, while the plain mean of 17, 34 and 51 would be
    // 34.
    const Case cases[] = {
        {100, 0, 0xFF112233, 0xFF112233},
        {50, 0, 0xFF112233, 0xFF09111A},
        {200, 0, 0x80FF0000, 0x80000202}, // (255 + 1) x 2 keeps its low byte
        {100, 1, 0xFF112233, 0x001E1E1E},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.percent);
        RenderSettings.OldFilmMode = c.oldFilm;
        MeshPoly p = TestPoly(0, 1, {0, 1, 2});
        // TestPoly numbers its colours by corner, so they are overwritten to give one expected
        // result for all four slots.
        for (uint32_t& k : p.colour)
        {
            k = c.in;
        }
        ASSERT_EQ(Load(TestMesh({p}), 1, 0, 0, c.percent), 1);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(models[0].colours[0].colour[k], c.out);
        }
        FreeModel(models, 1);
    }
}

TEST_F(ModelTest, TextureModesAndUntexturedPolygons)
{
    struct Case
    {
        int mode;
        int32_t value;
        int16_t stored;
        int16_t page;
        int messages;
    };
    // With both flags the value is set first and then added, so 100 gives 200 whatever was stored.
    // A stored -1 is not added to, or 300 would turn it into page 299. Going untextured through -1
    // is silent; other pages out of range, such as 403 and -5, bring a message.
    const Case cases[] = {
        {0, 0, 3, 3, 0},
        {MODEL_TEXTURE_ADD, 315, 1, 316, 0},
        {MODEL_TEXTURE_SET, 20, 3, 20, 0},
        {MODEL_TEXTURE_SET | MODEL_TEXTURE_ADD, 100, 3, 200, 0},
        {MODEL_TEXTURE_ADD, 400, 3, MODEL_UNTEXTURED_PAGE, 1}, // page 403 is dodgy
        {MODEL_TEXTURE_SET, -1, 3, MODEL_UNTEXTURED_PAGE, 0},
        {MODEL_TEXTURE_ADD, 300, -1, MODEL_UNTEXTURED_PAGE, 0}, // untextured stays so
        {0, 0, -5, MODEL_UNTEXTURED_PAGE, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        int before = NewBoxes();
        ASSERT_EQ(Load(TestMesh({TestPoly(POLY_QUAD, c.stored, {0, 1, 2, 3})}), 1, c.value,
                       c.mode),
                  1);
        const ModelPoly& p = models[0].polys[0];
        EXPECT_EQ(p.page, c.page);
        EXPECT_EQ(NewBoxes() - before, c.messages); // the debug message's box stands for the pair
        // Leaves the cases with stored page 3 out: the fixed texture coordinates are checked where
        // the file's own page was negative.
        if (c.page == MODEL_UNTEXTURED_PAGE && c.stored != 3)
        {
            EXPECT_FLOAT_EQ(p.u[0], 0.859375f);
            EXPECT_FLOAT_EQ(p.v[2], 0.642578125f);
        }
        FreeModel(models, 1);
    }
    // Reads the latest box, so the -5 case has to stay the last one in the table that brings a
    // message.
    EXPECT_NE(std::string(PlatformLastMessageBoxText()).find("Dodgy poly texture num -5"),
              std::string::npos);
}

TEST_F(ModelTest, FewerLevelsThanAskedGiveEmptyRecords)
{
    MeshModel mesh = TestMesh({TestPoly(POLY_QUAD, 1, {0, 1, 2, 3})});
    // Three levels are asked of a file with one. Ending right after a whole level is not damage,
    // so the result is 1 and no error.
    EXPECT_EQ(Load(mesh, 3), 1);
    EXPECT_EQ(models[1].polyCount, 0);
    EXPECT_EQ(models[2].block, nullptr);
    FreeModel(models, 3);
    // The count is a signed byte: 0 and negative counts read nothing.
    EXPECT_EQ(Load(mesh, 0), 0);
    // The low byte of 0x180 is 0x80, which is -128 as a signed byte.
    EXPECT_EQ(Load(mesh, 0x180), 0);
    EXPECT_EQ(models[0].block, nullptr);
}

TEST_F(ModelTest, DegenerateTriangleGetsTheZeroPlane)
{
    // Two equal corners span no area, so there is no normal to scale to length 1. The plane must
    // be zeros; a NaN would fail these checks, since it equals nothing.
    MeshModel mesh = TestMesh({TestPoly(0, 1, {0, 0, 1})});
    ASSERT_EQ(Load(mesh), 1);
    const Plane& p = models[0].polys[0].plane;
    EXPECT_EQ(p.a, 0.0f);
    EXPECT_EQ(p.b, 0.0f);
    EXPECT_EQ(p.c, 0.0f);
    EXPECT_EQ(p.d, 0.0f);
}

TEST_F(ModelTest, DamagedFilesAreRefusedWithNothingKept)
{
    const std::vector<uint8_t> good =
        EncodeModelFile(TestMesh({TestPoly(POLY_QUAD, 1, {0, 1, 2, 3}), TestPoly(0, 1, {0, 1, 4})}));
    // Writes the low byte first, the order of the file's 16-bit numbers.
    auto Put16 = [](std::vector<uint8_t>* b, size_t at, int16_t v)
    {
        (*b)[at] = static_cast<uint8_t>(v);
        (*b)[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    };
    auto PutFloat = [](std::vector<uint8_t>* b, size_t at, float f) { memcpy(b->data() + at, &f, 4); };
    // A level starts with two 16-bit counts, polygons and then vertices. The polygons follow at
    // byte 4 with 60 bytes each, and the vertices come after these two.
    const size_t polys = 4, verts = 4 + 2 * 60;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each case damages a fresh copy of the good file, so the faults do not add up.
    auto Add = [&](const char* name, auto change)
    {
        std::vector<uint8_t> b = good;
        change(&b);
        cases.push_back({name, b});
    };
    Add("negative polygon count", [&](auto* b) { Put16(b, 0, -1); });
    Add("negative vertex count", [&](auto* b) { Put16(b, 2, -3); });
    Add("huge polygon count", [&](auto* b) { Put16(b, 0, 32767); });
    Add("vertex count past the file", [&](auto* b) { Put16(b, 2, 6); });
    // Vertex numbers start 4 bytes into a polygon and take 2 bytes each, so this is the triangle's
    // third corner. With 5 vertices the highest valid number is 4.
    Add("vertex index past the count", [&](auto* b) { Put16(b, polys + 60 + 4 + 4, 5); });
    Add("negative vertex index", [&](auto* b) { Put16(b, polys + 4, -1); });
    Add("cut inside the vertices", [&](auto* b) { b->resize(b->size() - 10); });
    Add("cut inside the polygons", [&](auto* b) { b->resize(polys + 70); });
    Add("cut inside the header", [&](auto* b) { b->resize(2); });
    Add("vertex not finite", [&](auto* b) { PutFloat(b, verts + 4, NAN); });
    Add("texture coordinate not finite", [&](auto* b) { PutFloat(b, polys + 28, INFINITY); });
    // The first level is whole, and the three extra bytes are a polygon count of 1 and half a
    // vertex count. The good level must be dropped as well.
    Add("second level cut short", [&](auto* b) { b->insert(b->end(), {1, 0, 0}); });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int before = NewBoxes();
        for (Model& m : models)
        {
            m = Model{};
            // A false count shows that a refused load really empties the records. Overwriting them
            // loses no memory, as the earlier refusals kept no block.
            m.polyCount = 99;
        }
        EXPECT_EQ(LoadModelFromMemory(c.bytes.data(), c.bytes.size(), "bad.m", models, 0, 3, 0,
                                      100),
                  0);
        EXPECT_EQ(NewBoxes() - before, 1);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(models[i].polyCount, 0);
            EXPECT_EQ(models[i].block, nullptr);
        }
    }
    // A triangle's unused fourth slot may hold anything.
    std::vector<uint8_t> b = good;
    Put16(&b, polys + 60 + 4 + 6, 999);
    // Texture coordinates start at byte 28 as pairs of floats, 8 bytes a corner, so 24 further on
    // is the fourth corner.
    PutFloat(&b, polys + 60 + 28 + 24, NAN);
    EXPECT_EQ(LoadModelFromMemory(b.data(), b.size(), "ok.m", models, 0, 1, 0, 100), 1);
    EXPECT_TRUE(PointsInto(models[0], models[0].polys[1].vertex[3]));
}

TEST_F(ModelTest, MissingFileSaysSoAndLeavesRecordsAlone)
{
    // A made-up count that must survive: a file that can't be opened leaves the records alone,
    // while a damaged one empties them.
    models[0].polyCount = 7;
    // A null or empty name counts as no model wanted and fails without a message.
    EXPECT_EQ(LoadModel(nullptr, models, 0, 1, 0, 100), 0);
    EXPECT_EQ(LoadModel("", models, 0, 1, 0, 100), 0);
    EXPECT_EQ(NewBoxes(), 0);
    EXPECT_EQ(LoadModel("models\\nothing.m", models, 0, 1, 0, 100), 0);
    EXPECT_EQ(NewBoxes(), 1);
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Can't load model models\\nothing.m");
    EXPECT_EQ(models[0].polyCount, 7);
    // TearDown hands the records to FreeModel, so the made-up count is taken out again.
    models[0].polyCount = 0;
}
