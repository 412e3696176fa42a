// Instances drawn for a camera on the recorder: which are drawn, with their own colours; and the
// view test of bounding spheres they are culled by.
#include "render/effects_fixture.h"

#include "level/instances.h"
#include "level/level_info.h"
#include "render/display_device.h"
#include "render/model_drawing.h"
#include "render/view_test.h"
#include "render/view_transform.h"
#include "scene/lights.h"
#include "scene/mirror_planes.h"
#include "scene/models.h"
#include "scene/visiboxes.h"
#include "support/saved_globals.h"
#include "tools/databuild/instance_files.h"
#include "tools/databuild/model_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{
// Fixture that draws a single instance of a single model and looks at what reaches the polygon
// buckets. SetUp builds the box model in memory and points InstanceModelTable at it, Place loads
// an instance of it, and the tests then call DrawInstances and read TexPolyBuckets, either through
// Queued or triangle by triangle. The buckets add up until InitPolyBuckets empties them, so a test
// that draws several cases must call it before each DrawInstances. The render globals touched here
// are kept in saved and put back afterwards.
class InstanceDrawTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        // The values are kept before EffectsTest::SetUp and the assignments below it run, so what
        // is put back is the state from before this test.
        saved.Keep(RenderSettings);
        saved.Keep(ModelDrawState);
        saved.Keep(ViewMatrix);
        saved.Keep(ViewPosition);
        saved.Keep(MirrorViewMatrix);
        saved.Keep(DepthViewMatrix);
        saved.Keep(DepthViewPosition);
        saved.Keep(CameraWorldPosition);
        saved.Keep(CameraOrientation);
        saved.Keep(FrustumPlanes);
        saved.Keep(HiddenVisiMask);
        saved.Keep(LevelSettings);
        // InstanceModelTable points into this fixture's own models array, so it must be emptied
        // before the fixture goes away. The instances and the model's meshes are released here
        // too, and the buckets are left empty and fog off for the next test.
        saved.Then(
            [this]
            {
                FreeInstances();
                FreeModel(models[0].Models, INSTANCE_LOD_COUNT);
                InstanceModelTable = {nullptr, 0};
                InitPolyBuckets();
                ResetSortedPolys();
                SetFogEnable(0);
            });
        EffectsTest::SetUp();
        // The clip edges are inclusive pixel positions, 0 to 639 by 0 to 479, for a 640 by 480
        // view.
        RenderSettings.ClipLeft = 0.0f;
        RenderSettings.ClipRight = 639.0f;
        RenderSettings.ClipTop = 0.0f;
        RenderSettings.ClipBottom = 479.0f;
        RenderSettings.OldFilmMode = 0;
        RenderSettings.InstanceFlag = 1;
        RenderSettings.MirrorFlag = 1;
        ModelDrawState = ModelDrawStateRecord{};
        ModelDrawState.ModelScale = 1.0f;
        HiddenVisiMask = 0;
        SetIdentityMatrix(&identity);
        Vector eye = {0, 0, 0};
        // An unrotated camera at the origin looks along +z, so view space equals world space: z =
        // 500 is in front and z = -500 behind.
        SetCameraView(&identity, &eye, 0.0f);
        InitPolyBuckets();
        ResetSortedPolys();
        // One box of half size 20 in grey 200.
        memset(models, 0, sizeof(models));
        MeshModel mesh;
        mesh.levels.resize(1);
        MeshStyle style;
        style.colour = 0xFFC8C8C8;
        AddMeshBox(&mesh.levels[0], PlaceAt({0, 0, 0}), {20, 20, 20}, style);
        // The mesh goes through the build tool's encoder and the game's loader without touching
        // the disk. It has one level, hence the LodCount of 1 checked below.
        std::vector<uint8_t> bytes = EncodeModelFile(mesh);
        // Place writes this same name into its instance record, so the two must stay equal.
        strcpy(models[0].Name, "BOX");
        models[0].LodCount = LoadModelFromMemory(bytes.data(), bytes.size(), "BOX.prm",
                                                 models[0].Models, 0, INSTANCE_LOD_COUNT, 0, 100);
        ASSERT_EQ(models[0].LodCount, 1);
        InstanceModelTable = {models, 1};
    }

    // Builds a one-record instance file in memory and loads it. The loops call it once per case
    // and the count must still be 1, so a load has to replace the previous instance, not add to
    // it. Anything set on the instance by hand must therefore be set after this call. It returns
    // void because the ASSERT macros require that.
    void Place(uint8_t flags, int8_t tint, uint8_t high, Vector at = {0, 0, 500})
    {
        InstanceFileRecord r = {};
        strcpy(r.name, "BOX");
        // The tint is signed and the same for all three channels, so the grey box stays grey.
        r.red = r.green = r.blue = tint;
        r.flags = flags;
        r.highPriority = high;
        r.position = at;
        r.orientation = identity;
        std::vector<uint8_t> bytes = EncodeInstanceFile({r});
        ASSERT_EQ(LoadInstancesFromMemory(bytes.data(), bytes.size(), "test.fin"), 1);
        ASSERT_EQ(InstanceTable.Count, 1);
    }

    // Vertices the model submitters queued for the untextured page, and their colours.
    int Queued(uint32_t* colour)
    {
        int n = 0;
        // All variants are summed, because fog and clipping decide which one the triangles land
        // in.
        for (int v = 0; v < BUCKET_VARIANTS; ++v)
        {
            const PolyBucket& b = TexPolyBuckets[v][MODEL_UNTEXTURED_PAGE];
            // The pointer may be null when the count is enough. It receives the first vertex
            // colour of the last variant holding vertices, and is left untouched when nothing was
            // queued.
            if (b.vertexCount > 0 && colour)
            {
                *colour = b.vertices[0].diffuse;
            }
            n += b.vertexCount;
        }
        return n;
    }

    InstanceModel models[1];
    Matrix identity;
    // Declared after models so that it is destroyed before it: members go in reverse order, and
    // the step registered in SetUp still frees models[0].
    SavedGlobals saved;
};
} // namespace

TEST_F(InstanceDrawTest, AnInstanceIsDrawnInItsOwnColoursAndTheModelKeepsItsOwn)
{
    Place(INSTANCE_RGB_SET, -64, 1);
    // The pointer is remembered before drawing and compared afterwards, so the model must end up
    // with its own colour array whatever was drawn with.
    PolyColours* own = models[0].Models[0].colours;
    DrawInstances();
    uint32_t colour = 0;
    ASSERT_GT(Queued(&colour), 0);
    // A tint of -64 brings the grey of 200 down to half, 100 or 0x64 per channel. The mask leaves
    // alpha out of the comparison.
    EXPECT_EQ(colour & 0x00FFFFFFu, 0x646464u);
    EXPECT_EQ(models[0].Models[0].colours, own);
    // DrawInstances only queues polygons, so the buckets are flushed before the recorder is asked
    // for draws.
    FlushPolyBuckets();
    EXPECT_FALSE(LoggedDraws().empty());
}

TEST_F(InstanceDrawTest, InstancesThatAreNotDrawn)
{
    struct Case
    {
        const char* what;
        uint8_t flags;
        uint8_t high;
        int instanceFlag;
        int mirrorFlag;
        Vector at;
        uint64_t hidden;
        bool drawn;
    };
    const Vector front = {0, 0, 500};
    // High priority overrides InstanceFlag being off. For a mirror-hide instance MirrorFlag
    // decides instead: it is drawn at low priority with InstanceFlag off, and left out at high
    // priority with InstanceFlag on.
    const Case cases[] = {
        {"low priority, InstanceFlag on", INSTANCE_RGB_SET, 0, 1, 1, front, 0, true},
        {"low priority, InstanceFlag off", INSTANCE_RGB_SET, 0, 0, 1, front, 0, false},
        {"high priority, InstanceFlag off", INSTANCE_RGB_SET, 1, 0, 1, front, 0, true},
        {"mirror-hide, mirrors on", INSTANCE_RGB_SET | INSTANCE_MIRROR_HIDE, 0, 0, 1, front, 0, true},
        {"mirror-hide, mirrors off", INSTANCE_RGB_SET | INSTANCE_MIRROR_HIDE, 1, 1, 0, front, 0, false},
        {"no object collision: invisible", INSTANCE_RGB_SET | INSTANCE_NO_OBJECT_COLLISION, 1, 1, 1, front, 0, false},
        {"behind the camera", INSTANCE_RGB_SET, 1, 1, 1, {0, 0, -500}, 0, false},
        {"beside the view", INSTANCE_RGB_SET, 1, 1, 1, {2000, 0, 500}, 0, false},
        {"hidden by a visibility box", INSTANCE_RGB_SET, 1, 1, 1, front, ~0ull, false},
    };
    for (const Case& c : cases)
    {
        RenderSettings.InstanceFlag = c.instanceFlag;
        RenderSettings.MirrorFlag = c.mirrorFlag;
        // The instance is loaded with nothing hidden; the case's own mask comes in once the
        // instance is in the table.
        HiddenVisiMask = 0;
        Place(c.flags, 0, c.high, c.at);
        // The instance's mask stands for every box.
        InstanceTable.Instances[0].VisiMask = c.hidden ? 1 : 0;
        HiddenVisiMask = c.hidden;
        // Drops the vertices of the previous case, which Queued would otherwise count again.
        InitPolyBuckets();
        DrawInstances();
        EXPECT_EQ(Queued(nullptr) > 0, c.drawn) << c.what;
    }
}

TEST_F(InstanceDrawTest, SpheresAreTestedAgainstTheDepthRangeAndTheSides)
{
    struct Case
    {
        Vector centre;
        float radius;
        int result;
    };
    // Lens 512 over 640 wide: the side planes leave the eye at x = +-320 / 512 z.
    const Case cases[] = {
        {{0, 0, 500}, 20, SPHERE_INSIDE},          {{0, 0, -500}, 20, SPHERE_OUTSIDE},
        {{0, 0, 40}, 20, SPHERE_PARTLY_INSIDE},   {{0, 0, 5}, 20, SPHERE_OUTSIDE},
        {{0, 0, 9990}, 20, SPHERE_PARTLY_INSIDE}, {{0, 0, 10030}, 20, SPHERE_OUTSIDE},
        {{312.5f, 0, 500}, 20, SPHERE_PARTLY_INSIDE}, {{400, 0, 500}, 20, SPHERE_OUTSIDE},
    };
    for (const Case& c : cases)
    {
        // No case has a depth of -1, so a depth left unwritten would show. It is expected for
        // spheres outside the view as well.
        float depth = -1.0f;
        EXPECT_EQ(TestSphereInView(&c.centre, c.radius, &depth), c.result) << c.centre.x << " " << c.centre.z;
        EXPECT_FLOAT_EQ(depth, c.centre.z);
    }
}

namespace
{
// What the drawing of the one box queued, triangle by triangle, seen from the eye.
struct QueuedBox
{
    int bodyTriangles = 0, reflectedTriangles = 0;
    // Both start true and are narrowed by each triangle, so they mean something only when
    // bodyTriangles is above 0. A mix of variants makes both false.
    bool bodyClipped = true, bodyUnclipped = true; // every body triangle in that variant
    bool bodyFogVariant = false;
    int bodyMinFog = 255;      // the least specular alpha of a body vertex: 255 is no fog
    uint32_t bodyBrightest = 0; // the largest red of a body vertex
    // The bounds start inside out, so the first body vertex sets both.
    float bodyXMin = 1e9f, bodyXMax = -1e9f;
    // Counted over all env buckets, without telling body from reflection.
    int envVertices = 0;
};

// Triangles with their centre below the mirror are the reflection.
QueuedBox ReadQueuedBox(const Vector& eye, float mirrorHeight)
{
    const RenderSettingsRecord& r = RenderSettings;
    QueuedBox q;
    for (int v = 0; v < BUCKET_VARIANTS; ++v)
    {
        const PolyBucket& b = TexPolyBuckets[v][MODEL_UNTEXTURED_PAGE];
        for (int i = 0; i + 2 < b.indexCount; i += 3)
        {
            Vector world[3];
            for (int k = 0; k < 3; ++k)
            {
                const TLVertex& s = b.vertices[b.indices[i + k]];
                // Undoes the projection: rhw is 1 / z, and the offset from the screen centre times
                // z over the scale is the distance from the eye's axis. With a scale of 512, a
                // vertex 20.48 pixels right of the centre with rhw 0.002 has z = 500 and x = 20.
                // Adding the eye position gives world space only because the camera is not
                // rotated.
                float z = 1.0f / s.rhw;
                world[k] = {(s.x - r.ScreenCentreX) * z / r.ProjectionScaleX + eye.x,
                            (s.y - r.ScreenCentreY) * z / r.ProjectionScaleY + eye.y, z + eye.z};
            }
            float centreY = (world[0].y + world[1].y + world[2].y) / 3.0f;
            // y points down, so a larger y is lower. The wall at y = 0 spans -20 to 20, and its
            // image in a floor at 40 spans 60 to 100, so the centres fall clearly on either side.
            if (centreY > mirrorHeight)
            {
                ++q.reflectedTriangles;
                continue;
            }
            ++q.bodyTriangles;
            // The first argument of BucketVariant selects fog and the second clipping, so each
            // property covers two variants.
            const bool clipped = v == BucketVariant(0, 1) || v == BucketVariant(1, 1);
            q.bodyClipped = q.bodyClipped && clipped;
            q.bodyUnclipped = q.bodyUnclipped && !clipped;
            q.bodyFogVariant = q.bodyFogVariant || v == BucketVariant(1, 0) || v == BucketVariant(1, 1);
            for (int k = 0; k < 3; ++k)
            {
                const TLVertex& s = b.vertices[b.indices[i + k]];
                q.bodyMinFog = std::min(q.bodyMinFog, static_cast<int>(s.specular >> 24));
                // Red alone is enough, as the wall is grey and the lamp has equal r, g and b.
                q.bodyBrightest = std::max(q.bodyBrightest, (s.diffuse >> 16) & 0xFF);
                q.bodyXMin = std::min(q.bodyXMin, world[k].x);
                q.bodyXMax = std::max(q.bodyXMax, world[k].x);
            }
        }
    }
    for (const EnvPolyBucket& e : EnvPolyBuckets)
    {
        q.envVertices += e.vertexCount;
    }
    return q;
}
} // namespace

// A wall 40 wide, 40 high and 400 long (grey 200) after it passed the view test: which submitter
// takes it, its distance and height fog, its reflection in the floor below, its lamp and env map.
TEST_F(InstanceDrawTest, WhatADrawnInstanceLooksLikeFromWhereTheCameraStands)
{
    // The wall takes the place of the box that SetUp loaded, so the box's mesh is released first.
    // The entry keeps the name BOX and its LodCount of 1, which lets Place go on using it.
    FreeModel(models[0].Models, INSTANCE_LOD_COUNT);
    MeshModel mesh;
    mesh.levels.resize(1);
    MeshStyle style;
    style.colour = 0xFFC8C8C8;
    AddMeshBox(&mesh.levels[0], PlaceAt({0, 0, 0}), {20, 20, 200}, style);
    std::vector<uint8_t> bytes = EncodeModelFile(mesh);
    ASSERT_EQ(LoadModelFromMemory(bytes.data(), bytes.size(), "WALL.prm", models[0].Models, 0,
                                  INSTANCE_LOD_COUNT, 0, 100),
              1);
    // This test changes more globals than the fixture keeps, so they are added before the first
    // one is written.
    saved.Keep(MirrorParams);
    saved.Keep(MirrorHeight);
    saved.Keep(RenderOptions);
    saved.Keep(LightTable);
    saved.Keep(WorldLightList);
    saved.Keep(ObjectLightList);
    saved.Keep(ActiveLightList);
    saved.Keep(LightCount);
    saved.Then([] { ClearLightFlags(); });
    RenderOptions.FogOn = 1;
    RenderSettings.EnvFlag = 1;
    RenderSettings.LightFlag = 1;
    // The reflection fades by height but stays well visible over the box's 40 units.
    MirrorParams = {1, 0xBF000000u, 64.0f, 2000.0f, 0.5f};
    const float mirror = 40.0f; // the floor's height, 20 below the wall (y points down)
    // The wall reaches 200 units either side of its position in z. At z = 500 it spans 300 to 700,
    // short of a fog start of 1000; at 3000 its centre is 2000 of 9000 units into the fog, at 6000
    // it is 5000. At {40, 0, 0} it spans z = -200 to 200 and crosses the near plane, and a fog
    // start of -1000 puts even that in the fog. An eyeY of 80 is below the mirror at 40, since y
    // points down.
    const struct Case
    {
        const char* what;
        Vector at;
        float eyeY;
        bool overMirror;
        float fogStart;            // distance fog from here to the far plane (10000)
        float heightStart, heightEnd; // height fog thickening downwards between them; equal: none
        bool lamp, env;
        // Expected.
        bool near;      // crossing the near plane: only the face towards the eye, clipped
        bool fogged;    // in the fog buckets with fog in its vertices
        bool reflected; // its image in the floor is drawn too
    } cases[] = {
        {"clear of the near plane, before the fog", {0, 0, 500}, 0, false, 1000, 0, 0, false, false,
         false, false, false},
        {"past the fog start", {0, 0, 3000}, 0, false, 1000, 0, 0, false, false, false, true, false},
        {"farther into the fog", {0, 0, 6000}, 0, false, 1000, 0, 0, false, false, false, true, false},
        {"crossing the near plane beside the eye", {40, 0, 0}, 0, false, 1000, 0, 0, false, false,
         true, false, false},
        {"crossing the near plane in the fog", {40, 0, 0}, 0, false, -1000, 0, 0, false, false, true,
         true, false},
        {"camera above the mirror", {0, 0, 500}, 0, true, 1000, 0, 0, false, false, false, false, true},
        {"camera below the mirror", {0, 0, 500}, 80, true, 1000, 0, 0, false, false, false, false,
         false},
        {"camera above the mirror, in the fog", {0, 0, 3000}, 0, true, 1000, 0, 0, false, false, false,
         true, true},
        {"high above the height fog", {0, -400, 3000}, 0, false, 1000, -300, 700, false, false, false,
         true, false},
        {"down in the height fog", {0, 300, 3000}, 0, false, 1000, -300, 700, false, false, false,
         true, false},
        {"under a lamp", {0, 0, 500}, 0, false, 1000, 0, 0, true, false, false, false, false},
        {"with an env map", {0, 0, 500}, 0, false, 1000, 0, 0, false, true, false, false, false},
    };
    // Least fog alpha by case name. The comparisons after the loop look cases up by their text,
    // and an unknown name would read as 0, so a renamed case must be renamed there too.
    std::map<std::string, int> fogOf;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Vector eye = {0, c.eyeY, 0};
        SetCameraView(&identity, &eye, 0.0f);
        SetFogParams(c.fogStart, c.heightStart, c.heightEnd);
        // Takes away the lamp of an earlier case, which would otherwise brighten the walls that
        // follow.
        ClearLightFlags();
        if (c.lamp)
        {
            Light* l = AllocLight();
            ASSERT_NE(l, nullptr);
            *l = Light{};
            l->x = c.at.x;
            // 100 units above the wall's centre, as y points down. The farthest corner is about
            // 234 units away, well within the reach of 400.
            l->y = c.at.y - 100;
            l->z = c.at.z;
            l->reach = 400;
            SetIdentityMatrix(&l->orientation);
            l->r = l->g = l->b = 256;
            l->type = LIGHT_TYPE_OMNI;
            l->flags = LIGHT_FLAG_WORLD;
            // Called once position, reach and type are filled in.
            SetLightBounds(l);
        }
        // Runs for cases without a lamp too, after the flags were cleared, so that the lights in
        // use match the case.
        UpdateLights();
        Place(INSTANCE_RGB_SET | (c.env ? INSTANCE_ENV : 0), 0, 1, c.at);
        LevelInstance& in = InstanceTable.Instances[0];
        // The mirror and env values are written straight into the loaded instance, after Place has
        // made it. EnvColour is the same in all cases, so the INSTANCE_ENV flag is what makes the
        // difference.
        in.OverMirror = c.overMirror;
        in.MirrorHeight = mirror;
        in.EnvColour = 0x808080;
        InitPolyBuckets();
        ResetSortedPolys();
        DrawInstances();
        // Without a mirror the dividing height is put far below everything, so all triangles count
        // as body. The real 40 would not do: the wall at y = 300 lies below it and would be taken
        // for a reflection.
        const QueuedBox q = ReadQueuedBox(eye, c.overMirror ? mirror : 1e9f);
        // Checked first, because the variant flags and bounds of an empty result say nothing.
        ASSERT_GT(q.bodyTriangles, 0);
        if (c.near)
        {
            // Only the side at x = 20 faces the eye; its far half lies behind it.
            EXPECT_TRUE(q.bodyClipped);
            // The wall spans x = 20 to 60. Both bounds at 20 mean that no other face was queued,
            // as an end, top or bottom face would reach 60. The tolerance covers the way through
            // screen coordinates and back.
            EXPECT_NEAR(q.bodyXMin, 20.0f, 0.5f);
            EXPECT_NEAR(q.bodyXMax, 20.0f, 0.5f);
        }
        else
        {
            EXPECT_TRUE(q.bodyUnclipped);
        }
        EXPECT_EQ(q.bodyFogVariant, c.fogged);
        EXPECT_EQ(q.bodyMinFog < 255, c.fogged) << q.bodyMinFog;
        EXPECT_EQ(q.reflectedTriangles > 0, c.reflected);
        // Unlit, the wall's grey stays at 200 at most, so anything brighter comes from the lamp.
        EXPECT_EQ(q.bodyBrightest > 200, c.lamp) << q.bodyBrightest;
        EXPECT_EQ(q.envVertices > 0, c.env);
        fogOf[c.what] = q.bodyMinFog;
        EXPECT_EQ(RenderStateCache.FogEnable, 0) << "fog is left off for what follows";
    }
    // Fog thickens with distance, and with depth below the height fog's start.
    EXPECT_LT(fogOf["farther into the fog"], fogOf["past the fog start"]);
    // Less alpha is thicker fog. Both walls stand at z = 3000, so their distance fog matches and
    // height makes the difference: y = -400 is above the start at -300, while y = 300 is 600 of
    // 1000 units into the range.
    EXPECT_LT(fogOf["down in the height fog"], fogOf["high above the height fog"]);
}
