// Instances drawn for a camera on the recorder: which are drawn, with their own colours; and the
// view test of bounding spheres they are culled by.
#include "render/effects_fixture.h"

#include "level/instances.h"
#include "level/level_info.h"
#include "render/model_drawing.h"
#include "render/view_test.h"
#include "render/view_transform.h"
#include "scene/models.h"
#include "scene/visiboxes.h"
#include "support/saved_globals.h"
#include "tools/databuild/instance_files.h"
#include "tools/databuild/model_files.h"

#include <cstring>

namespace
{
class InstanceDrawTest : public EffectsTest
{
protected:
    void SetUp() override
    {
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
        std::vector<uint8_t> bytes = EncodeModelFile(mesh);
        strcpy(models[0].Name, "BOX");
        models[0].LodCount = LoadModelFromMemory(bytes.data(), bytes.size(), "BOX.prm",
                                                 models[0].Models, 0, INSTANCE_LOD_COUNT, 0, 100);
        ASSERT_EQ(models[0].LodCount, 1);
        InstanceModelTable = {models, 1};
    }

    void Place(uint8_t flags, int8_t tint, uint8_t high, Vector at = {0, 0, 500})
    {
        InstanceFileRecord r = {};
        strcpy(r.name, "BOX");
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
        for (int v = 0; v < BUCKET_VARIANTS; ++v)
        {
            const PolyBucket& b = TexPolyBuckets[v][MODEL_UNTEXTURED_PAGE];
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
    SavedGlobals saved;
};
} // namespace

TEST_F(InstanceDrawTest, AnInstanceIsDrawnInItsOwnColoursAndTheModelKeepsItsOwn)
{
    Place(INSTANCE_RGB_SET, -64, 1);
    PolyColours* own = models[0].Models[0].colours;
    DrawInstances();
    uint32_t colour = 0;
    ASSERT_GT(Queued(&colour), 0);
    EXPECT_EQ(colour & 0x00FFFFFFu, 0x646464u);
    EXPECT_EQ(models[0].Models[0].colours, own);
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
        HiddenVisiMask = 0;
        Place(c.flags, 0, c.high, c.at);
        // The instance's mask stands for every box.
        InstanceTable.Instances[0].VisiMask = c.hidden ? 1 : 0;
        HiddenVisiMask = c.hidden;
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
        float depth = -1.0f;
        EXPECT_EQ(TestSphereInView(&c.centre, c.radius, &depth), c.result) << c.centre.x << " " << c.centre.z;
        EXPECT_FLOAT_EQ(depth, c.centre.z);
    }
}
