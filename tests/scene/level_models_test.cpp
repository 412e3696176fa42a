// The level model table and morph frames.
#include "scene/model_fixture.h"

#include "physics/collision_polys.h"
#include "support/builder_data.h"
#include "support/temp_folder.h"
#include "tools/databuild/collision_files.h"
#include "tools/databuild/hull_files.h"

#include <cmath>
#include <cstring>

namespace
{
std::string Bytes(const std::vector<uint8_t>& b)
{
    // Building from the iterators keeps zero bytes, which a C string would end at.
    return std::string(b.begin(), b.end());
}

// Relative path of an id's file, with slashes.
std::string StemFile(int id, const char* extension)
{
    std::string s = LevelModelStems[id];
    for (char& c : s)
    {
        c = c == '\\' ? '/' : c;
    }
    return s + extension;
}
} // namespace

// Loads six real models from the builder's data and checks the collision each one gets: hulls with
// spheres for five of them, and polygons without a hull for the star.
TEST_F(ModelTest, FixedLevelModelsLoadWithTheirCollision)
{
    ASSERT_FALSE(BuilderDataRoot().empty());
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    const int32_t ids[] = {LEVEL_MODEL_PICKUP, LEVEL_MODEL_FIREWORK, LEVEL_MODEL_WBOMB,
                           LEVEL_MODEL_BALL,   LEVEL_MODEL_BALL_2,   LEVEL_MODEL_STAR};
    for (int i = 0; i < 6; ++i)
    {
        int slot = LoadLevelModel(ids[i], 0, 0, ids[i] == LEVEL_MODEL_FIREWORK ? 315 : 0);
        // An empty table hands out slots in order. The test stops on a mismatch because the checks
        // below index slots 1, 3 and 4 directly.
        ASSERT_EQ(slot, i) << LevelModelStems[ids[i]];
        const LevelModel& s = LevelModelTable[slot];
        EXPECT_EQ(s.id, ids[i]);
        EXPECT_EQ(s.refCount, 1);
        EXPECT_GT(s.model.polyCount, 0);
        if (ids[i] == LEVEL_MODEL_STAR)
        {
            EXPECT_EQ(s.skin.HullCount, 0);
            EXPECT_GT(s.skin.PolyCount, 0);
        }
        else
        {
            EXPECT_EQ(s.skin.HullCount, 1);
            EXPECT_GT(s.skin.SphereCount, 0);
            // The collision bounds must reach at least as far towards low x as the drawn model
            // does.
            EXPECT_LE(s.skin.ModelBounds[0], s.model.xMin);
        }
    }
    // The firework's flame is drawn from the first effects page.
    const Model& firework = LevelModelTable[1].model;
    bool fire = false;
    for (int i = 0; i < firework.polyCount; ++i)
    {
        // One polygon has to meet all three conditions at once: additive, on the effects page, and
        // with its first u at a quarter of the page or beyond.
        fire |= (firework.polys[i].flags & POLY_ADDITIVE) && firework.polys[i].page == TPAGE_FX1 &&
                firework.polys[i].u[0] >= 0.25f;
    }
    EXPECT_TRUE(fire);
    // Two ids of one stem take two slots.
    EXPECT_NE(LevelModelTable[3].model.block, LevelModelTable[4].model.block);
    // No box means that none of the loads complained, not even for the star, which has no hulls.
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(ModelTest, SlotsAreSharedByIdAndCountedByReference)
{
    TempFolder data;
    std::string model = Bytes(EncodeModelFile(TestMesh({TestPoly(POLY_QUAD, 1, {0, 1, 2, 3})})));
    // Every id gets the same one-quad model, so that the table can later be filled with
    // consecutive ids.
    for (int id = 0; id < LEVEL_MODEL_COUNT; ++id)
    {
        data.Write(StemFile(id, ".m"), model);
    }
    PlatformSetDataRoot(data.path.c_str());

    int a = LoadLevelModel(LEVEL_MODEL_BARREL, 1, 0, 0);
    int b = LoadLevelModel(LEVEL_MODEL_BARREL, 0, 0, 100);
    ASSERT_EQ(a, 0);
    EXPECT_EQ(b, a);
    EXPECT_EQ(LevelModelTable[a].refCount, 2);
    EXPECT_EQ(LevelModelTable[a].model.polys[0].page, 1); // the first request's offset holds
    // The count goes from 2 to 1 here and the model stays loaded. Only the second call brings it
    // to 0, which releases the block and sets the id to -1.
    FreeLevelModel(a);
    EXPECT_EQ(LevelModelTable[a].id, LEVEL_MODEL_BARREL);
    FreeLevelModel(a);
    EXPECT_EQ(LevelModelTable[a].id, -1);
    EXPECT_EQ(LevelModelTable[a].model.block, nullptr);
    FreeLevelModel(a); // a free slot is left alone
    FreeLevelModel(-1);
    // The valid slots end at LEVEL_MODEL_SLOTS - 1, so this is the first index past the table.
    FreeLevelModel(LEVEL_MODEL_SLOTS);

    // Ids run from 0 to LEVEL_MODEL_COUNT - 1; the two values just outside are refused without a
    // message box.
    EXPECT_EQ(LoadLevelModel(-1, 0, 0, 0), -1);
    EXPECT_EQ(LoadLevelModel(LEVEL_MODEL_COUNT, 0, 0, 0), -1);

    // A full table refuses a new id but still shares a loaded one.
    for (int id = 0; id < LEVEL_MODEL_SLOTS; ++id)
    {
        ASSERT_EQ(LoadLevelModel(id, 0, 0, 0), id);
    }
    EXPECT_EQ(LoadLevelModel(LEVEL_MODEL_SLOTS, 0, 0, 0), -1);
    // The search for a loaded id has to come before the search for a free slot, or this request
    // would fail like the one above.
    EXPECT_EQ(LoadLevelModel(5, 0, 0, 0), 5);
    EXPECT_EQ(LevelModelTable[5].refCount, 2);
    // Clears every slot whatever its count; slot 5 still has two references at this point.
    FreeLevelModels();
    for (const LevelModel& s : LevelModelTable)
    {
        EXPECT_EQ(s.id, -1);
        EXPECT_EQ(s.model.block, nullptr);
    }
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(ModelTest, LevelBrightnessAppliesOnlyWhenAsked)
{
    TempFolder data;
    MeshPoly p = TestPoly(0, 1, {0, 1, 2}, 0xFF636363);
    data.Write("models/barrel.m", Bytes(EncodeModelFile(TestMesh({p}))));
    data.Write("models/beachball.m", Bytes(EncodeModelFile(TestMesh({p}))));
    PlatformSetDataRoot(data.path.c_str());
    // This is a percentage: 0x63 is 99, half of that is 49.5, and it rounds up to 50, or 0x32.
    // Cutting off the fraction would give 0x31. The alpha byte stays at 0xFF.
    LevelSettings.ModelRgbPer = 50;
    // The second argument asks for the level brightness; the beachball below passes 0 and keeps
    // its file colours.
    int lit = LoadLevelModel(LEVEL_MODEL_BARREL, 1, 0, 0);
    int plain = LoadLevelModel(LEVEL_MODEL_BEACHBALL, 0, 0, 0);
    ASSERT_GE(lit, 0);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(LevelModelTable[lit].model.colours[0].colour[0], 0xFF323232u);
    EXPECT_EQ(LevelModelTable[plain].model.colours[0].colour[0], 0xFF636363u);
}

// Covers which collision file wins: a hull file is used when there is one, a polygon file only
// when there is none, and a model with neither still loads with an empty skin.
TEST_F(ModelTest, CollisionFilesFollowTheirOrder)
{
    TempFolder data;
    std::string model = Bytes(EncodeModelFile(TestMesh({TestPoly(POLY_QUAD, 1, {0, 1, 2, 3})})));
    std::vector<CollisionPoly> polys(1);
    Vector corners[3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}};
    ASSERT_EQ(MakeCollisionPoly(corners, 3, 0, 0, &polys[0]), 1);
    std::string ncp = Bytes(EncodeCollisionFile(polys, nullptr));
    std::vector<uint8_t> hul = EncodeHullFile({MakeBoxHull({10, 10, 10})}, {{{0, 0, 0}, 18.0f}});

    // barrel: hulls and spheres; beachball: hulls whose spheres are cut off, and a polygon file
    // that is never read; mercury: polygons only; venus: nothing.
    data.Write("models/barrel.m", model);
    data.Write("models/barrel.hul", Bytes(hul));
    data.Write("models/beachball.m", model);
    // Dropping the last 8 bytes damages only the sphere data at the end, so the hull in front of
    // it can still be read.
    data.Write("models/beachball.hul", Bytes(hul).substr(0, hul.size() - 8));
    data.Write("models/beachball.ncp", ncp);
    data.Write("models/mercury.m", model);
    data.Write("models/mercury.ncp", ncp);
    data.Write("models/venus.m", model);
    PlatformSetDataRoot(data.path.c_str());

    const CollisionSkin& hulls = LevelModelTable[LoadLevelModel(0, 0, 0, 0)].skin;
    EXPECT_EQ(hulls.HullCount, 1);
    EXPECT_EQ(hulls.SphereCount, 1);
    // The high x bound comes from the sphere: centre 0 plus radius 18.
    EXPECT_FLOAT_EQ(hulls.ModelBounds[1], 18.0f);
    const CollisionSkin& noSpheres = LevelModelTable[LoadLevelModel(1, 0, 0, 0)].skin;
    EXPECT_EQ(noSpheres.HullCount, 1);
    EXPECT_EQ(noSpheres.SphereCount, 0);
    // Even a hull file with damaged spheres keeps the polygon file from being read, so the count
    // is 0 although beachball.ncp holds one polygon.
    EXPECT_EQ(noSpheres.PolyCount, 0);
    const CollisionSkin& polySkin = LevelModelTable[LoadLevelModel(2, 0, 0, 0)].skin;
    EXPECT_EQ(polySkin.HullCount, 0);
    EXPECT_EQ(polySkin.PolyCount, 1);
    const CollisionSkin& none = LevelModelTable[LoadLevelModel(3, 0, 0, 0)].skin;
    EXPECT_EQ(none.HullCount + none.SphereCount + none.PolyCount, 0);
    // A missing model: -1 with the loader's message, and the slot stays free.
    EXPECT_EQ(LoadLevelModel(4, 0, 0, 0), -1);
    // Ids 0 to 3 took slots 0 to 3, so slot 4 is the one the failed load would have filled.
    EXPECT_EQ(LevelModelTable[4].id, -1);
    // The single box belongs to the missing model, so the cut sphere data and the absent collision
    // files were accepted silently.
    EXPECT_EQ(NewBoxes(), 1);
}

TEST_F(ModelTest, MorphFramesBlendPositionsAndNormals)
{
    ASSERT_EQ(Load(TestMesh({TestPoly(POLY_QUAD, 1, {0, 1, 2, 3})})), 1);
    Model& m = models[0];
    MeshModel a = TestMesh({}), b = TestMesh({TestPoly(0, 1, {0, 1, 2})});
    for (MeshVertex& v : b.levels[0].vertices)
    {
        v.position = AddVectors(v.position, {0, -100, 0});
        // This normal has length 5, not 1, which lets the checks below tell a copied normal from a
        // normalised one.
        v.normal = {3, 0, 4};
    }
    std::vector<uint8_t> fa = EncodeModelFile(a), fb = EncodeModelFile(b);
    // Thirty bytes are too few for the model, so this frame fails to load while the two before it
    // succeed.
    std::vector<uint8_t> cut(fb.begin(), fb.begin() + 30);
    const void* data[3] = {fa.data(), fb.data(), cut.data()};
    const size_t sizes[3] = {fa.size(), fb.size(), cut.size()};
    const char* paths[3] = {"a.m", "b.m", "cut.m"};
    LoadMorphFramesFromMemory(&m, data, sizes, paths, 3);
    ASSERT_NE(m.morph, nullptr);
    // The failed frame still counts, so that frame numbers keep matching the order of the paths.
    EXPECT_EQ(m.morphFrameCount, 3);
    EXPECT_EQ(NewBoxes(), 1);
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Can't load morph frame cut.m");

    // A blend of 0 gives the first frame named, here frame 1, and the second one has no part in
    // the result.
    SetMorphFrame(&m, 1, 0, 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[2].position.y, -100.0f);
    EXPECT_FLOAT_EQ(m.vertices[2].normal.x, 3.0f); // copied, not normalised
    SetMorphFrame(&m, 0, 1, 1.0f);
    // Any blend above 0 normalises the result, even at 1: (3, 0, 4) divided by its length 5 is
    // (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(m.vertices[2].normal.x, 0.6f);
    EXPECT_FLOAT_EQ(m.vertices[2].normal.z, 0.8f);
    SetMorphFrame(&m, 0, 1, 0.25f);
    // Vertex 4 lies at y -20 in frame 0 and at -120 in frame 1, so a quarter of the way is -20 -
    // 25 = -45.
    EXPECT_FLOAT_EQ(m.vertices[4].position.y, -45.0f);
    // The unreadable frame holds the model as loaded; frames outside the block change nothing.
    SetMorphFrame(&m, 2, 2, 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[4].position.y, -20.0f);
    // Valid frames are 0 to 2. One bad index is enough to refuse the call, even when the other is
    // valid.
    SetMorphFrame(&m, 0, 3, 0.5f);
    SetMorphFrame(&m, -1, 0, 0.5f);
    EXPECT_FLOAT_EQ(m.vertices[4].position.y, -20.0f);
    // The planes keep their load-time values.
    EXPECT_FLOAT_EQ(m.polys[0].plane.d, 0.0f);
}

TEST_F(ModelTest, MissingMorphFileSaysSoAndTheOthersLoad)
{
    TempFolder data;
    MeshModel b = TestMesh({});
    b.levels[0].vertices[0].position = {7, 8, 9};
    data.Write("models/b.m", Bytes(EncodeModelFile(b)));
    PlatformSetDataRoot(data.path.c_str());
    ASSERT_EQ(Load(TestMesh({TestPoly(POLY_QUAD, 1, {0, 1, 2, 3})})), 1);
    // The paths use backslashes although the file was written as models/b.m, so the loader has to
    // accept both separators.
    const char* paths[2] = {"models\\none.m", "models\\b.m"};
    LoadMorphFrames(&models[0], paths, 2);
    EXPECT_EQ(NewBoxes(), 1);
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Can't load morph frame models\\none.m");
    // The second path is still frame 1: the missing file keeps place 0 and does not move the later
    // ones down.
    SetMorphFrame(&models[0], 1, 1, 0.0f);
    EXPECT_FLOAT_EQ(models[0].vertices[0].position.z, 9.0f);
}
