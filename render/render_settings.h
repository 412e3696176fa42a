// The projection, depth and fog parameters every transform and drawer reads.
#pragma once
#include <cstdint>

constexpr float NEAR_CLIP_DISTANCE = 30.0f;

struct RenderSettingsRecord
{
    float Lens;
    float ScreenCentreX;
    float ScreenCentreY;
    float ViewScaleX;
    float ViewScaleY;
    float ProjectionScaleX;
    float ProjectionScaleY;
    float NearClip;
    float FarClip;
    float FarMinusNear;
    float FarOverFarMinusNear;
    float NearTimesFar;
    float FogStart;
    float FogRange;
    float FogScale;
    float VertFogStart;
    float VertFogEnd;
    float VertFogScale;
    int32_t EnvFlag;
    int32_t MirrorFlag;
    int32_t ShadowFlag;
    int32_t LightFlag;
    int32_t InstanceFlag;
    int32_t SkidFlag;
    // The old-film look: textures and the background colour go through the colour table.
    int32_t OldFilmMode;
    // The viewport's clip rectangle in pixels (right and bottom inclusive) for projected 3D
    // polygons, and its copy for 2D quads and text; written by SetViewport.
    float ClipLeft, ClipRight, ClipTop, ClipBottom;
    float QuadClipLeft, QuadClipRight, QuadClipTop, QuadClipBottom;
};

extern RenderSettingsRecord RenderSettings;

// Stores near and far and the derived depth constants. A far distance that is not above near
// (or a value that is not a positive finite number) is refused with 0 and changes nothing.
int SetNearFar(float nearDistance, float farDistance);
void SetFogParams(float fogStart, float vertFogStart, float vertFogEnd);

// The Z-buffer value of view depth d: 0 at the near plane, 1 at the far plane.
float DepthBufferZ(float depth);
// The fog factor of view depth d, 0..255 (255 clear); the specular word is the factor << 24.
int32_t DistanceFogFactor(float depth);
