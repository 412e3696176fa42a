// Drawing the instances for the current camera: culling, fog, lights, env map and mirror, then
// the model with the instance's own colours.
#include "level/instances.h"

#include "level/level_info.h"
#include "render/display_device.h"
#include "render/mesh_fx.h"
#include "render/model_drawing.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/view_test.h"
#include "render/view_transform.h"
#include "scene/lights.h"
#include "scene/mirror_planes.h"
#include "scene/visiboxes.h"

namespace
{
// Fluorescent tubes reflect over a shorter distance than the level's mirrors.
constexpr float FLUORESCENT_MIRROR_DISTANCE = 1100.0f;

// Mirror-hide instances depend on MirrorFlag and ignore InstanceFlag and priority. Others need
// InstanceFlag or high priority. An instance is also left out when its visibility mask shares a
// bit with HiddenVisiMask.
bool Skipped(const LevelInstance& in)
{
    const RenderSettingsRecord& r = RenderSettings;
    bool mirrorHide = in.Flags & INSTANCE_MIRROR_HIDE;
    return (mirrorHide && !r.MirrorFlag) || (!r.InstanceFlag && !in.HighPriority && !mirrorHide) ||
           (in.Flags & INSTANCE_NO_OBJECT_COLLISION) || (in.VisiMask & HiddenVisiMask);
}

void DrawInstance(LevelInstance& in)
{
    InstanceModel& m = InstanceModelTable.Models[in.Model];
    // Colours[0] is null when level 0 has no polygons or its rows could not be allocated.
    if (m.LodCount <= 0 || !in.Colours[0])
    {
        return;
    }
    Model* model = &m.Models[0];
    float depth;
    int32_t seen = TestSphereInView(&in.Position, model->radius, &depth);
    if (seen == SPHERE_OUTSIDE)
    {
        return;
    }
    uint16_t flags = 0;
    if (seen == SPHERE_INSIDE)
    {
        flags |= MODEL_DRAW_INSIDE;
    }
    // Set when the sphere's near side is in front of the clip plane: depth 150, radius 100 and a
    // clip of 60 give 50 < 60.
    if (RenderSettings.NearClip > depth - model->radius)
    {
        flags |= MODEL_DRAW_NEAR;
    }
    // The model is shared by its instances, so its colour pointer is borrowed for this draw and
    // put back at the end.
    PolyColours* own = model->colours;
    model->colours = in.Colours[0];
    // The far side decides: with fog from 5000, a sphere at depth 4900 with radius 200 reaches
    // 5100 and is fogged.
    bool fog = RenderSettings.FogStart < depth + model->radius && RenderOptions.FogOn;
    if (fog)
    {
        float v = (in.Position.y - RenderSettings.VertFogStart) * RenderSettings.VertFogScale;
        ModelDrawState.VertFog = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        flags |= MODEL_DRAW_FOG;
        SetFogEnable(1);
    }
    if (!(in.Flags & INSTANCE_MIRROR_HIDE) && CollectInstanceLights(&in, model->radius))
    {
        flags |= MODEL_DRAW_LIT;
        LightModel(model, &in.Position, &in.Orientation);
    }
    if (in.Flags & INSTANCE_ENV)
    {
        flags |= MODEL_DRAW_ENV;
        SetEnvMap(&in.Position, &in.Orientation, in.EnvColour, 0.0f, 0.0f, 1.0f);
    }
    // y points down: a mirror below the camera has the greater height.
    if (!(in.Flags & INSTANCE_NO_MIRROR) && in.OverMirror && RenderSettings.MirrorFlag &&
        in.MirrorHeight > CameraWorldPosition.y)
    {
        MirrorHeight = in.MirrorHeight;
        flags |= MODEL_DRAW_MIRROR;
    }
    RunModelMeshFx(model, &in.Orientation, &in.Position, flags);
    // The mesh effects may alter the flags, so the draw uses the set they leave behind.
    flags = MeshFxDrawFlags;
    MirrorParamsRecord level = MirrorParams;
    if (in.Fluorescent)
    {
        MirrorParams.Distance = FLUORESCENT_MIRROR_DISTANCE;
        // The slope is refitted to the shorter distance: an IntensityBase of 36 gives 220 / 1100 =
        // 0.2.
        MirrorParams.FadeSlope = (256.0f - MirrorParams.IntensityBase) / FLUORESCENT_MIRROR_DISTANCE;
    }
    DrawModel(model, &in.Orientation, &in.Position, flags);
    // MirrorParams is global, so both changed fields go back before the next instance is drawn.
    MirrorParams.Distance = level.Distance;
    MirrorParams.FadeSlope = level.FadeSlope;
    if (fog)
    {
        SetFogEnable(0);
    }
    // Otherwise the shared model would keep pointing at rows owned by this instance.
    model->colours = own;
}
} // namespace

void DrawInstances()
{
    for (int32_t i = 0; i < InstanceTable.Count; ++i)
    {
        LevelInstance& in = InstanceTable.Instances[i];
        if (!Skipped(in))
        {
            DrawInstance(in);
        }
    }
}
