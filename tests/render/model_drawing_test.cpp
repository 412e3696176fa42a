// Model drawing and its submitters, on the recorder: which polygons reach which bucket, the
// env and reflection layers, fog, light, height alpha and the mirror pass.
#include "render/effects_fixture.h"

#include "render/model_drawing.h"
#include "render/view_transform.h"
#include "scene/mirror_planes.h"
#include "scene/models.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "support/saved_globals.h"
#include "tools/databuild/model_files.h"

#include <cmath>

namespace
{
constexpr int PAGE = MODEL_UNTEXTURED_PAGE;

PolyBucket& Bucket(int fog, int clipped)
{
    return TexPolyBuckets[BucketVariant(fog, clipped)][PAGE];
}

// Env layers are indexed by variant alone, without a page. The still page owns the variants
// counted from 0; the entry at BUCKET_VARIANTS lies past them.
EnvPolyBucket& StillEnv(int fog, int clipped)
{
    return EnvPolyBuckets[BucketVariant(fog, clipped)];
}

// Draws one model and reads the result from the global buckets. Vertices pile up there from draw
// to draw, so a test that draws repeatedly calls InitPolyBuckets in between; otherwise its counts
// would include the earlier draws.
class ModelDrawTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        // These globals are kept before the base fixture and the lines below write to them, so the
        // values held are those from before the test.
        saved.Keep(RenderSettings);
        saved.Keep(ModelDrawState);
        saved.Keep(MirrorParams);
        saved.Keep(MirrorHeight);
        saved.Keep(ConsumerMode);
        saved.Keep(ViewMatrix);
        saved.Keep(ViewPosition);
        saved.Keep(MirrorViewMatrix);
        saved.Keep(DepthViewMatrix);
        saved.Keep(DepthViewPosition);
        saved.Keep(CameraWorldPosition);
        saved.Keep(CameraOrientation);
        saved.Keep(CurrentGame.Mirrored);
        EffectsTest::SetUp();
        RenderSettings.ClipLeft = 0.0f;
        RenderSettings.ClipRight = 639.0f;
        RenderSettings.ClipTop = 0.0f;
        RenderSettings.ClipBottom = 479.0f;
        RenderSettings.EnvFlag = 1;
        RenderSettings.FogScale = 0.1f;
        RenderSettings.OldFilmMode = 0;
        // The mirror view is the normal view with its up row negated, which turns the picture
        // upside down about the eye's height. It must be copied after the base SetUp, so that it
        // follows the view the test draws with.
        MirrorViewMatrix = ViewMatrix;
        MirrorViewMatrix.up = ScaleVector(MirrorViewMatrix.up, -1.0f);
        SetIdentityMatrix(&DepthViewMatrix);
        DepthViewPosition = {0.0f, 0.0f, 0.0f};
        MirrorParams = {0, 0xBF000000u, 64.0f, 256.0f, 0.0f};
        ModelDrawState = ModelDrawStateRecord{};
        ModelDrawState.ModelScale = 1.0f;
        CurrentGame.Mirrored = 0;
        InitPolyBuckets();
        ResetSortedPolys();
        SetIdentityMatrix(&identity);
    }

    void TearDown() override
    {
        // A test may already have freed the model, as the first one does after each case, so this
        // call also has to cope with an emptied model.
        FreeModel(&model, 1);
        InitPolyBuckets();
        ResetSortedPolys();
        SetFogEnable(0);
        EffectsTest::TearDown();
    }

    // A box of half size 20 in the given style.
    void LoadBox(int16_t flags = 0, uint32_t colour = 0xFF406080)
    {
        // The box is encoded to model file bytes and loaded back, so the tests draw what the
        // loader produces. A model that is already loaded must be freed before this is called
        // again.
        MeshModel mesh;
        mesh.levels.resize(1);
        MeshStyle style;
        style.colour = colour;
        style.flags = flags;
        AddMeshBox(&mesh.levels[0], PlaceAt({0, 0, 0}), {20, 20, 20}, style);
        std::vector<uint8_t> bytes = EncodeModelFile(mesh);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(LoadModelFromMemory(bytes.data(), bytes.size(), "box.m", &model, 0, 1, 0, 100), 1);
    }

    void Draw(Vector at, uint16_t flags)
    {
        DrawModel(&model, &identity, &at, flags);
    }

    Model model = {};
    Matrix identity;
    SavedGlobals saved;
};
} // namespace

TEST_F(ModelDrawTest, OnlyFacesTurnedToTheCameraAreSubmitted)
{
    struct Case
    {
        const char* name;
        int16_t polyFlags;
        uint16_t drawFlags;
        int vertices;
    };
    const Case cases[] = {
        {"clip submitter", 0, 0, 4},
        {"inside submitter", 0, MODEL_DRAW_INSIDE, 4},
        {"near submitter", 0, MODEL_DRAW_NEAR, 4},
        {"double-sided faces", POLY_DOUBLE, 0, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadBox(c.polyFlags);
        Draw({0, 0, 200}, c.drawFlags);
        // A box face is a quad of 4 vertices. Straight ahead only the front face is turned to the
        // camera, giving 4; double-sided polygons skip that check, giving 6 x 4 = 24.
        EXPECT_EQ(Bucket(0, 0).vertexCount, c.vertices);
        EXPECT_EQ(Bucket(0, 1).vertexCount, 0);
        // The front face is the one nearest the camera.
        EXPECT_NEAR(1.0f / Bucket(0, 0).vertices[0].rhw, 180.0f, 0.01f);
        FreeModel(&model, 1);
        InitPolyBuckets();
    }
}

TEST_F(ModelDrawTest, OutcodesChooseRejectionAndClipping)
{
    struct Case
    {
        const char* name;
        Vector at;
        uint16_t flags;
        int unclipped, clipped;
    };
    // x = -125 puts the box's middle on the left edge of the viewport at depth 200.
    const Case cases[] = {
        {"wholly left of the view", {-2000, 0, 200}, 0, 0, 0},
        {"crossing the left edge", {-125, 0, 200}, 0, 4, 4}, // its right side lies inside
        {"inside: never clipped", {-125, 0, 200}, MODEL_DRAW_INSIDE, 8, 0},
        {"nearer than near: rejected", {0, 0, 25}, 0, 0, 0},
        {"near submitter keeps it", {0, 0, 25}, MODEL_DRAW_NEAR, 0, 4},
        {"near, beside the view too", {-300, 0, 25}, MODEL_DRAW_NEAR, 0, 8},
    };
    LoadBox();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Draw(c.at, c.flags);
        EXPECT_EQ(Bucket(0, 0).vertexCount, c.unclipped);
        EXPECT_EQ(Bucket(0, 1).vertexCount, c.clipped);
        InitPolyBuckets();
    }
}

TEST_F(ModelDrawTest, ADepthOfZeroStaysFinite)
{
    // Double-sided faces are used so that the facing check cannot drop the face at depth 0, where
    // a plain 1 / depth would be infinite.
    LoadBox(POLY_DOUBLE);
    Draw({0, 0, 20}, MODEL_DRAW_NEAR); // the front face lies in the eye plane
    // Without this the loop below could pass over an empty bucket and prove nothing.
    ASSERT_GT(Bucket(0, 1).vertexCount, 0);
    for (int i = 0; i < Bucket(0, 1).vertexCount; ++i)
    {
        const TLVertex& v = Bucket(0, 1).vertices[i];
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.rhw));
    }
}

TEST_F(ModelDrawTest, EnvLayerStrengthFadesWithDepth)
{
    struct Case
    {
        float depth;
        int vertices;
        int32_t strength;
    };
    // The layer is at full strength at 200, half at 2500 and zero at 3000, where its vertices are
    // still submitted. Beyond that, at 3100, there is no layer at all.
    const Case cases[] = {{200, 4, 100}, {2500, 4, 50}, {3000, 4, 0}, {3100, 0, -1}};
    LoadBox();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Vector at = {0, 0, c.depth};
        SetEnvMap(&at, &identity, 0xFF8040C0, 0.0f, 0.0f, 1.0f);
        // The -1 is a marker: if it is still there after the draw, the strength was never worked
        // out because the layer was skipped.
        ModelDrawState.EnvStrength = -1;
        Draw(at, MODEL_DRAW_ENV);
        EXPECT_EQ(StillEnv(0, 0).vertexCount, c.vertices);
        EXPECT_EQ(ModelDrawState.EnvStrength, c.strength);
        if (c.strength == 100)
        {
            const TLVertex& v = StillEnv(0, 0).vertices[0];
            EXPECT_EQ(v.diffuse & 0xFFFFFF, 0x8040C0u);
            EXPECT_TRUE(std::isfinite(v.u) && std::isfinite(v.v));
            // A layer vertex is the model vertex's screen block.
            EXPECT_EQ(v.x, Bucket(0, 0).vertices[0].x);
        }
        if (c.strength == 50)
        {
            // Blue is scaled in whole numbers: (192 + 1) x 50 / 100 = 96, with the half cut off.
            EXPECT_EQ(StillEnv(0, 0).vertices[0].diffuse & 0xFF, (0xC0u + 1) * 50 / 100);
        }
        InitPolyBuckets();
    }
    // No env with the setting off, and none for a POLY_NO_ENV polygon.
    RenderSettings.EnvFlag = 0;
    Draw({0, 0, 200}, MODEL_DRAW_ENV);
    EXPECT_EQ(StillEnv(0, 0).vertexCount, 0);
    RenderSettings.EnvFlag = 1;
    InitPolyBuckets();
    // The polygon flags are fixed at loading, so changing them means freeing the box and building
    // another.
    FreeModel(&model, 1);
    LoadBox(POLY_NO_ENV);
    Draw({0, 0, 200}, MODEL_DRAW_ENV);
    EXPECT_EQ(Bucket(0, 0).vertexCount, 4);
    EXPECT_EQ(StillEnv(0, 0).vertexCount, 0);
}

TEST_F(ModelDrawTest, ReflectionLayerUsesTheStillPage)
{
    LoadBox();
    SetReflectEnvMap(0xFFFFFF, 0.0f, 0.0f, 1.0f);
    Draw({0, 0, 200}, MODEL_DRAW_REFLECT);
    ASSERT_EQ(StillEnv(0, 0).vertexCount, 4);
    for (int i = 0; i < 4; ++i)
    {
        const TLVertex& v = StillEnv(0, 0).vertices[i];
        // Facing the camera the reflected ray runs back along the normal: near the middle.
        EXPECT_NEAR(v.u, 0.5f, 0.1f);
        EXPECT_NEAR(v.v, 0.5f, 0.1f);
    }
    EXPECT_EQ(EnvPolyBuckets[BUCKET_VARIANTS].vertexCount, 0);
}

TEST_F(ModelDrawTest, LightIsAddedToPolygonColours)
{
    LoadBox(0, 0xFF406080);
    for (int i = 0; i < model.vertexCount; ++i)
    {
        model.vertices[i].lightR = 300;
        model.vertices[i].lightG = -100;
        model.vertices[i].lightB = 16;
    }
    Draw({0, 0, 200}, MODEL_DRAW_LIT);
    // Each channel is clamped by itself: red 0x40 + 300 saturates to 0xFF, green 0x60 - 100 stops
    // at 0, and blue 0x80 + 16 gives 0x90.
    EXPECT_EQ(Bucket(0, 0).vertices[0].diffuse, 0xFFFF0090u);
    InitPolyBuckets();

    // The added light alone: set, not added, and the env layer stays unlit.
    ModelDrawState.AddedLight = 32;
    Vector at = {0, 0, 200};
    SetEnvMap(&at, &identity, 0xFF101010, 0, 0, 1);
    Draw(at, MODEL_DRAW_ADD_LIGHT | MODEL_DRAW_ENV);
    // The vertices still hold 300, -100 and 16 from above. Adding to those would give other
    // colours; replacing them with 32 raises each channel by 0x20, from 406080 to 6080A0.
    EXPECT_EQ(Bucket(0, 0).vertices[0].diffuse, 0xFF6080A0u);
    EXPECT_EQ(StillEnv(0, 0).vertices[0].diffuse & 0xFFFFFF, 0x101010u);
    // The draw writes the light into the model itself, so it remains there for later lit draws.
    EXPECT_EQ(model.vertices[0].lightR, 32);
}

TEST_F(ModelDrawTest, FogGoesIntoTheSpecularAndIsOffAfterwards)
{
    LoadBox();
    ModelDrawState.VertFog = 10.0f;
    // The fixture's scale of 0.1 would give 982 - 10, too large for the 8-bit fog value, so a
    // smaller one is used to make the arithmetic visible.
    RenderSettings.FogScale = 0.02f;
    Draw({0, 0, 200}, MODEL_DRAW_FOG);
    ASSERT_EQ(Bucket(1, 0).vertexCount, 4);
    // (10000 - 180) x 0.02 = 196.4, less 10.
    EXPECT_EQ(Bucket(1, 0).vertices[0].specular >> 24, 186u);
    EXPECT_EQ(RenderStateCache.FogEnable, 0);
    Draw({0, 0, 200}, 0);
    EXPECT_EQ(RenderStateCache.FogEnable, 0);
}

TEST_F(ModelDrawTest, HeightAlphaRewritesTheStoredColours)
{
    LoadBox();
    ModelDrawState.HeightAlphaBase = 30.0f;
    ModelDrawState.HeightAlphaOffset = 10.0f;
    ModelDrawState.HeightAlphaScale = 2.0f;
    Draw({0, 0, 200}, MODEL_DRAW_HEIGHT_ALPHA);
    // All polygons are checked, not just the front one, because the stored alpha is rewritten even
    // for faces that are not submitted.
    for (int p = 0; p < model.polyCount; ++p)
    {
        for (int k = 0; k < 4; ++k)
        {
            float z = model.polys[p].vertex[k]->position.z;
            // The 20 is the base less the offset, 30 - 10. Alpha is 255 at z = -20 and falls by 2
            // per unit, to 255 - 80 = 175 at z = 20.
            int expected = std::max(0, 255 - static_cast<int>(std::lrint(std::fabs((z + 20) * 2))));
            EXPECT_EQ(model.colours[p].colour[k] >> 24, static_cast<uint32_t>(expected));
        }
    }
    // The front face (z = -20) is opaque.
    EXPECT_EQ(Bucket(0, 0).vertices[0].diffuse >> 24, 255u);
}

TEST_F(ModelDrawTest, MirrorPassKeepsTheSameFacesAndFades)
{
    LoadBox();
    MirrorHeight = 30.0f;
    // The reflection shows the front face and, seen from above, the box's underside.
    Draw({0, 0, 400}, MODEL_DRAW_MIRROR | MODEL_DRAW_NO_BODY);
    EXPECT_EQ(Bucket(0, 0).vertexCount + Bucket(0, 1).vertexCount, 0);
    ASSERT_EQ(Bucket(1, 0).vertexCount, 8);
    for (int i = 0; i < 8; ++i)
    {
        const TLVertex& v = Bucket(1, 0).vertices[i];
        // The fixture's mirror intensity of 64 is taken from 255, leaving a fog value of 191. This
        // is why reflections are looked up in the fogged buckets.
        EXPECT_EQ(v.specular >> 24, 255u - 64u);
        EXPECT_GT(v.y, 240.0f); // reflected about y = 30: below the screen's middle
    }
    EXPECT_EQ(RenderStateCache.FogEnable, 0);
    InitPolyBuckets();

    struct Case
    {
        float y;
        int vertices;
    };
    // Larger y is lower. With the mirror at 30, the reflection goes once the model's origin is 2
    // or more below the plane, so 32.0 is the first height without one.
    const Case cases[] = {{31.9f, 8}, {32.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        Draw({0, c.y, 400}, MODEL_DRAW_MIRROR | MODEL_DRAW_NO_BODY);
        EXPECT_EQ(Bucket(1, 0).vertexCount + Bucket(1, 1).vertexCount, c.vertices);
        InitPolyBuckets();
    }
    // A reflection that has faded out completely is not drawn.
    MirrorParams.IntensityBase = 256.0f;
    Draw({0, 0, 400}, MODEL_DRAW_MIRROR);
    EXPECT_EQ(Bucket(0, 0).vertexCount, 4);
    EXPECT_EQ(Bucket(1, 0).vertexCount + Bucket(1, 1).vertexCount, 0);
}

TEST_F(ModelDrawTest, TranslucentPolygonsGoToTheSortedList)
{
    LoadBox(POLY_SEMI | POLY_ADDITIVE);
    Vector at = {0, 0, 200};
    SetEnvMap(&at, &identity, 0xFFFFFF, 0, 0, 1);
    Draw(at, MODEL_DRAW_ENV);
    ASSERT_EQ(SortedPolyList.count, 1);
    EXPECT_EQ(SortedPolyList.entries[0].semiMode, SEMI_ADD);
    EXPECT_EQ(SortedPolyList.entries[0].flags, static_cast<int32_t>(POLY_FLAGS_UNCLIPPED));
    EXPECT_EQ(Bucket(0, 0).vertexCount, 0);
    // Only the polygon itself waits for sorting; its env layer goes straight into the ordinary env
    // bucket.
    EXPECT_EQ(StillEnv(0, 0).vertexCount, 4);
    InitPolyBuckets();
    // A full list drops the polygon and its env layer.
    SortedPolyList.count = SORTED_POLY_COUNT;
    Draw(at, MODEL_DRAW_ENV);
    EXPECT_EQ(StillEnv(0, 0).vertexCount, 0);
    SortedPolyList.count = 0;
}

TEST_F(ModelDrawTest, AFullBucketIsDrawnBeforeTheNextPolygon)
{
    LoadBox();
    for (int i = 0; i < 49; ++i)
    {
        // The vertices are only reserved, never filled in, since just the count matters: 49 x 4 =
        // 196, and one more quad no longer fits.
        ReservePolyBucket(&Bucket(0, 0), PAGE, 0, 4);
    }
    ASSERT_EQ(Bucket(0, 0).vertexCount, 196);
    DrawRecorderClearLog();
    Draw({0, 0, 200}, 0);
    EXPECT_EQ(LoggedDraws().size(), 1u);
    EXPECT_EQ(Bucket(0, 0).vertexCount, 4);
    // The new polygon's indices start from 0 again, as the earlier vertices left with the flush.
    EXPECT_EQ(Bucket(0, 0).indices[0], 0);
}

TEST_F(ModelDrawTest, SubmittersCountTrianglesOutsideTheConsumerBuild)
{
    LoadBox();
    Vector at = {0, 0, 200};
    SetEnvMap(&at, &identity, 0xFFFFFF, 0, 0, 1);
    ConsumerMode = 0;
    ModelDrawState.ModelPolyCount = 0;
    Draw(at, MODEL_DRAW_ENV);
    // The count covers the whole model, not what reaches the buckets: 12 triangles for the body
    // and 12 for the layer, though only the front face is submitted.
    EXPECT_EQ(ModelDrawState.ModelPolyCount, 24); // 6 quads, twice for the env layer
    ConsumerMode = 1;
    Draw(at, 0);
    EXPECT_EQ(ModelDrawState.ModelPolyCount, 24);
}

TEST_F(ModelDrawTest, GlintsSparkleOnEdgesFacingTheCamera)
{
    // One env-edged quad facing the camera straight on: every edge's normal points back along
    // the view, so each edge gets its two sprites at full size and brightness.
    MeshModel mesh;
    mesh.levels.resize(1);
    MeshStyle style;
    style.flags = POLY_ENV;
    AddMeshPrism(&mesh.levels[0], PlaceAt({0, 0, 0}), {{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}}, 1, style);
    std::vector<uint8_t> bytes = EncodeModelFile(mesh);
    ASSERT_EQ(LoadModelFromMemory(bytes.data(), bytes.size(), "glint.m", &model, 0, 1, 0, 100), 1);
    // The flag is cleared everywhere first, so that only the triangles picked out below can
    // produce glints.
    for (int i = 0; i < model.polyCount; ++i)
    {
        model.polys[i].flags = static_cast<int16_t>(model.polys[i].flags & ~POLY_ENV);
    }
    // Keep the front face's triangles only: their outer edges face the camera.
    int front = 0;
    for (int i = 0; i < model.polyCount; ++i)
    {
        if (model.polys[i].plane.c > 0.99f)
        {
            model.polys[i].flags |= POLY_ENV;
            for (int k = 0; k < 3; ++k)
            {
                // The normals are overwritten to point exactly at the camera, so brightness and
                // size do not depend on those the builder made.
                model.polys[i].vertex[k]->normal = {0, 0, -1};
            }
            ++front;
        }
    }
    ASSERT_EQ(front, 4);
    SetReflectEnvMap(0xFF80FF40, 0, 0, 1);
    Draw({0, 0, 300}, MODEL_DRAW_GLINT | MODEL_DRAW_NO_BODY);
    // Each triangle's three edges (none runs along the view) give two sprites each.
    ASSERT_EQ(SortedPolyList.count, 4 * 3 * 2);
    const SortedPoly& sprite = SortedPolyList.entries[0];
    EXPECT_EQ(sprite.semiMode, SEMI_ADD);
    // A sorted polygon keeps its vertices in one of two arrays, and vertexFormat tells which one
    // to read. At full brightness the colour is the env map's with the top byte cleared.
    EXPECT_EQ(sprite.vertexFormat == DRAW_VERTEX_COLOUR ? sprite.colourVertices[0].diffuse
                                                        : sprite.vertices[0].diffuse,
              0x0080FF40u);
    EXPECT_EQ(Bucket(0, 0).vertexCount, 0);
}
