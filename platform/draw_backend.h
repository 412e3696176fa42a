// Platform-internal: the table each draw-device backend fills. The front (draw_device.cpp)
// checks arguments, keeps the states, texture slots and lost-surface flags, counts and records
// every call, and holds the lock around each backend call.
#pragma once
#include "platform/draw_device.h"

#include <cstddef>

// One call as it reached the front, for the recorder's log.
struct DrawCallRecord
{
    int call;
    int32_t args[8];
    float value;
    uint32_t result;
    const void* data; // vertex or texel bytes
    size_t dataBytes;
    const uint16_t* indices; // indices, or the gamma ramp's 768 entries
    int indexCount;
};

struct DrawBackend
{
    uint32_t (*enumerateAdapters)(DrawAdapterCallback callback, void* context);
    uint32_t (*openAdapter)(int index);
    void (*closeAdapter)();
    uint32_t (*enumerateModes)(DrawModeCallback callback, void* context);
    uint32_t (*getAdapterCaps)(DrawAdapterCaps* caps);
    uint32_t (*setCooperation)(int fullScreen);
    uint32_t (*restoreDisplayMode)();
    uint32_t (*enumerateZFormats)(DrawZFormatCallback callback, void* context);
    uint32_t (*createDisplay)(const DrawDisplayRequest& request, DrawDisplayInfo* info,
                              int* failedStep);
    void (*releaseDisplay)();
    uint32_t (*getDeviceCaps)(DrawDeviceCaps* caps);
    uint32_t (*setViewport)(int x, int y, int width, int height);
    uint32_t (*clear)(const DrawRect* rects, int count, uint32_t flags, uint32_t colour, float z);
    uint32_t (*present)(int vsync);
    uint32_t (*setGammaRamp)(const uint16_t* red, const uint16_t* green, const uint16_t* blue);
    uint32_t (*readPixels)(int x, int y, int width, int height, uint32_t* argb);
    uint32_t (*restoreSurface)(int surface);
    // indices is null for a plain draw; arguments are already checked.
    uint32_t (*draw)(int type, int format, const void* vertices, int vertexCount,
                     const uint16_t* indices, int indexCount);
    uint32_t (*enumerateTextureFormats)(DrawPixelFormatCallback callback, void* context);
    uint32_t (*createTexture)(int slot, int width, int height, int levels, int format);
    uint32_t (*uploadTexture)(int slot, int level, const void* pixels, int pitch);
    void (*releaseTexture)(int slot);
    int64_t (*textureMemory)();
    // Makes the device current on the calling thread (1) or gives it up (0).
    void (*makeCurrent)(int current);
    // Sees every call after it ran; null for backends that keep no log.
    void (*record)(const DrawCallRecord& record);
};

extern const DrawBackend GlDrawBackend;
extern const DrawBackend RecorderDrawBackend;

// What the backends read from the front while they run (the caller holds the lock).
struct DrawTextureSlot
{
    int inUse;
    uint16_t generation;
    int width, height, levels, format;
    int keyed;
    int lost;
};

// The states as the front holds them (DRAW_RENDER_STATE_COUNT and DRAW_STAGE_STATE_COUNT
// entries), and a count that changes whenever a state, a binding or a colour key does, so a
// backend can skip comparing when nothing changed.
const uint32_t* DrawRenderStateValues();
const uint32_t* DrawStageStateValues(int stage);
float DrawLodBiasValue(int stage);
uint32_t DrawStateGeneration();

const DrawTextureSlot* DrawTextureSlotAt(int slot);
// The slot of the texture bound to a stage, -1 for none.
int DrawBoundTextureSlot(int stage);
int DrawViewportRect(DrawRect* rect);
