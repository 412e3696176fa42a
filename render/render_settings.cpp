/*
 * Holds the shared projection, depth and fog values, starting from built-in defaults, and turns
 * view depths into Z-buffer values and fog factors. SetNearFar stores the derived constants that
 * DepthBufferZ reads. SetFogParams measures its range from the stored far distance, so it has to
 * run after SetNearFar, which leaves the fog scale as it was.
 */
#include "render/render_settings.h"

#include <cmath>

namespace
{
constexpr float DEFAULT_LENS = 512.0f;
constexpr float DEFAULT_FAR = 75000.0f;
} // namespace

RenderSettingsRecord RenderSettings = []
{
    RenderSettingsRecord r{};
    r.Lens = DEFAULT_LENS;
    r.ScreenCentreX = 320.0f;
    r.ScreenCentreY = 240.0f;
    r.ViewScaleX = 1.0f;
    r.ViewScaleY = 1.0f;
    r.ProjectionScaleX = DEFAULT_LENS;
    r.ProjectionScaleY = DEFAULT_LENS;
    r.NearClip = NEAR_CLIP_DISTANCE;
    r.FarClip = DEFAULT_FAR;
    r.FarMinusNear = DEFAULT_FAR - NEAR_CLIP_DISTANCE;
    r.FarOverFarMinusNear = DEFAULT_FAR / r.FarMinusNear;
    r.NearTimesFar = NEAR_CLIP_DISTANCE * DEFAULT_FAR;
    r.FogStart = DEFAULT_FAR + 65535.0f;
    r.FogRange = 0.0f;
    r.FogScale = 256.0f;
    r.ClipRight = r.QuadClipRight = 639.0f;
    r.ClipBottom = r.QuadClipBottom = 479.0f;
    return r;
}();

int SetNearFar(float nearDistance, float farDistance)
{
    // Far comes from level files: refuse what would divide by zero or turn the depth around.
    if (!std::isfinite(nearDistance) || !std::isfinite(farDistance) || nearDistance <= 0.0f ||
        !(farDistance > nearDistance))
    {
        return 0;
    }
    RenderSettings.NearClip = nearDistance;
    RenderSettings.FarClip = farDistance;
    RenderSettings.FarMinusNear = farDistance - nearDistance;
    RenderSettings.FarOverFarMinusNear = farDistance / RenderSettings.FarMinusNear;
    RenderSettings.NearTimesFar = nearDistance * farDistance;
    return 1;
}

void SetFogParams(float fogStart, float vertFogStart, float vertFogEnd)
{
    RenderSettingsRecord& r = RenderSettings;
    r.FogStart = fogStart;
    r.FogRange = r.FarClip - fogStart;
    // A start at or beyond far leaves no range to divide by. The scale of 256 then keeps the
    // factor at 255 until about the last unit before far.
    if (r.FogRange <= 0.0f)
    {
        r.FogScale = 256.0f;
        r.FogStart = fogStart + 65535.0f;
    }
    else
    {
        r.FogScale = 256.0f / r.FogRange;
    }
    r.VertFogStart = vertFogStart;
    r.VertFogEnd = vertFogEnd;
    r.VertFogScale = vertFogEnd != vertFogStart ? 256.0f / (vertFogEnd - vertFogStart) : 0.0f;
    // Only FogStart changes here: FogScale stays as derived above, so DistanceFogFactor gives the
    // same result with or without vertical fog.
    if (r.VertFogScale != 0.0f)
    {
        r.FogStart = 0.0f;
    }
}

float DepthBufferZ(float depth)
{
    const RenderSettingsRecord& r = RenderSettings;
    // The curve is steep near the camera: with near 30 and far 75000, depth 60 already gives about
    // 0.5. The depth must not be 0.
    return r.FarOverFarMinusNear - r.NearTimesFar / (r.FarMinusNear * depth);
}

int32_t DistanceFogFactor(float depth)
{
    // With far 75000 and fog from 50000 the scale is 0.01024, so depth 62500 gives 12500 x 0.01024
    // = 128.
    float f = (RenderSettings.FarClip - depth) * RenderSettings.FogScale;
    if (!(f > 0.0f))
    {
        return 0;
    }
    return f >= 255.0f ? 255 : static_cast<int32_t>(std::nearbyint(f));
}
