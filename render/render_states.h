// Screen vertices and the render-state cache through which every drawer changes device
// states.
#pragma once
#include "platform/draw_device.h"

#include <cstdint>

// Pre-transformed screen vertices: x, y, z, rhw, diffuse, specular (fog in its alpha), u, v.
using TLVertex = DrawVertex;
using TLColourVertex = DrawColourVertex;

constexpr int QUAD_VERTS_COUNT = 256;
constexpr int COLOUR_VERTS_COUNT = 8;

// Scratch vertices shared by the drawers; valid only within one drawing call.
extern TLVertex QuadVerts[QUAD_VERTS_COUNT];
extern TLColourVertex ColourVerts[COLOUR_VERTS_COUNT];

enum AlphaMode
{
    ALPHA_MODE_OFF = 0,
    ALPHA_MODE_BLEND = 1,
    ALPHA_MODE_MODULATE = 2,
};

// Shadow copies of the device states that change during a frame; -1 (-2 for the page) marks a
// value the next set must send.
struct RenderStateCacheRecord
{
    int16_t TexturePage;
    int16_t AlphaMode;
    int16_t SrcBlend;
    int16_t DestBlend;
    int16_t ZEnable;
    int16_t ZWrite;
    int16_t ZFunc;
    int16_t FogEnable;
};

constexpr int16_t TEXTURE_PAGE_NONE = -1;
constexpr int16_t TEXTURE_PAGE_STALE = -2;

extern RenderStateCacheRecord RenderStateCache;
// Device state calls made through the cache and the base-state setters since the last reset.
extern int32_t RenderStateChanges;
extern int32_t TextureChanges;

void SetTexturePage(int page);
void SetAlphaMode(int mode);
void SetBlendMode(int source, int destination);
void SetZEnable(int on);
void SetZWrite(int on);
void SetZFunc(int function);
void SetFogEnable(int on);
// The start of every drawing pass: known states for blend, alpha, fog and Z.
void ResetRenderStates();

// Sends one state outside the cache, counted in RenderStateChanges.
void SendRenderState(int state, uint32_t value);
void SendStageState(int stage, int state, uint32_t value);
