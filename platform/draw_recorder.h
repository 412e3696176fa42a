// The recorder backend of the draw device: needs no display, answers from a setup the test
// chooses, and logs every call with its arguments, its result and copies of the vertices,
// indices and texels it was given.
#pragma once
#include "platform/draw_device.h"

#include <string>
#include <vector>

// One logged call. args hold the call's arguments in the order of its declaration
// (SetRenderState: state, value; SetStageState: stage, state, value bits; DrawPrimitive and
// DrawIndexedPrimitive: type, format, vertex count, index count, flags; Clear: rectangle
// count, flags, colour, first rectangle x1 y1 x2 y2, with the Z value in value; CreateDisplay:
// width, height, bits, refresh, full screen, depth bits; CreateTexture: width, height, levels,
// format, then the handle made; IsSurfaceLost and IsTextureLost: the surface or handle, then
// the answer). data holds vertex or texel bytes, indices the indices or the gamma ramp.
struct DrawRecord
{
    int call;
    int32_t args[8];
    float value;
    uint32_t result;
    std::vector<uint8_t> data;
    std::vector<uint16_t> indices;

    const DrawVertex* Vertices() const
    {
        return reinterpret_cast<const DrawVertex*>(data.data());
    }
    const DrawColourVertex* ColourVertices() const
    {
        return reinterpret_cast<const DrawColourVertex*>(data.data());
    }
};

struct DrawRecorderAdapter
{
    std::string description;
    std::vector<DrawModeInfo> modes;
};

struct DrawRecorderSetup
{
    std::vector<DrawRecorderAdapter> adapters;
    DrawAdapterCaps adapterCaps;
    std::vector<DrawZFormat> zFormats;
    DrawDeviceCaps deviceCaps;
    std::vector<DrawPixelFormat> textureFormats;
    int32_t depthBits; // what a created Z buffer reports; 0 gives the bits asked for
    int64_t textureMemory;
};

// One adapter with 640x480, 800x600 and 1024x768 at 16 and 32 bits, windowed rendering and a
// gamma ramp, a 16-bit Z format, both texture formats and every device capability.
DrawRecorderSetup DrawRecorderDefaultSetup();
// Selects the recorder with this setup, an empty log and no pending failures.
void DrawUseRecorder(const DrawRecorderSetup& setup = DrawRecorderDefaultSetup());

// The next call of this kind that reaches the recorder, after skip that succeed, fails with
// result; a failing CreateDisplay reports step as the part that failed.
void DrawRecorderFail(int call, uint32_t result, int skip = 0, int step = DRAW_STEP_NONE);

const std::vector<DrawRecord>& DrawRecorderLog();
void DrawRecorderClearLog();
// The logged calls of one kind, in order.
std::vector<DrawRecord> DrawRecorderCalls(int call);
// A readable listing of the log from entry first, for failure messages.
std::string DrawRecorderDump(size_t first = 0);
