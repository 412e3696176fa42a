/*
 * Stands in for a real draw backend: it answers calls from a chosen setup and draws nothing. The
 * backend functions ask Outcome whether a failure is pending for their kind of call, then fill
 * their results from Setup. They do not write to Log themselves; RecRecord does that when it is
 * handed a finished DrawCallRecord. Setup, Log, Failures and OpenAdapter are shared by the whole
 * file, and the public functions that change them hold a DrawDeviceLock. Call DrawUseRecorder
 * first, since it clears failures queued before it.
 */
#include "platform/draw_recorder.h"

#include "platform/draw_backend.h"

#include <cstdio>
#include <mutex>

namespace
{
// Used up by a single failing call; skip is the number of matching calls still to succeed before
// it.
struct PendingFailure
{
    int call;
    uint32_t result;
    int skip;
    int step;
};

DrawRecorderSetup Setup = DrawRecorderDefaultSetup();
std::vector<DrawRecord> Log;
std::vector<PendingFailure> Failures;
// Index into Setup.adapters, or -1 while none is open.
int OpenAdapter = -1;

// The result for one call of a kind: a pending failure, or success.
uint32_t Outcome(int call, int* step = nullptr)
{
    // Only the first entry of the matching kind is looked at, so failures of one kind wait their
    // turn. With one of skip 1 and then one of skip 0 queued, the calls give success, the first
    // failure, the second failure, then success again.
    for (size_t i = 0; i < Failures.size(); ++i)
    {
        PendingFailure& f = Failures[i];
        if (f.call != call)
        {
            continue;
        }
        if (f.skip > 0)
        {
            --f.skip;
            return DRAW_OK;
        }
        // Copied out before the erase, because f refers into the vector and does not outlive it.
        uint32_t result = f.result;
        // Written only when a failure fires; on success the caller's value stays as it was.
        if (step)
        {
            *step = f.step;
        }
        Failures.erase(Failures.begin() + static_cast<std::ptrdiff_t>(i));
        return result;
    }
    return DRAW_OK;
}

uint32_t RecEnumerateAdapters(DrawAdapterCallback callback, void* context)
{
    uint32_t result = Outcome(DRAW_CALL_ENUMERATE_ADAPTERS);
    if (result != DRAW_OK)
    {
        return result;
    }
    // A callback that returns false ends the listing early, which still counts as success.
    for (size_t i = 0; i < Setup.adapters.size(); ++i)
    {
        DrawAdapterInfo info{};
        info.index = static_cast<int>(i);
        snprintf(info.description, sizeof(info.description), "%s",
                 Setup.adapters[i].description.c_str());
        snprintf(info.name, sizeof(info.name), "recorder%d", static_cast<int>(i));
        if (!callback(info, context))
        {
            break;
        }
    }
    return DRAW_OK;
}

uint32_t RecOpenAdapter(int index)
{
    // Checked before Outcome, so a bad index does not use up a pending failure.
    if (index < 0 || static_cast<size_t>(index) >= Setup.adapters.size())
    {
        return DRAW_ERR_CREATE_FAILED;
    }
    uint32_t result = Outcome(DRAW_CALL_OPEN_ADAPTER);
    if (result == DRAW_OK)
    {
        OpenAdapter = index;
    }
    return result;
}

void RecCloseAdapter()
{
    OpenAdapter = -1;
}

uint32_t RecEnumerateModes(DrawModeCallback callback, void* context)
{
    uint32_t result = Outcome(DRAW_CALL_ENUMERATE_MODES);
    // With no adapter open this returns DRAW_OK without calling back.
    if (result != DRAW_OK || OpenAdapter < 0)
    {
        return result;
    }
    for (const DrawModeInfo& mode : Setup.adapters[static_cast<size_t>(OpenAdapter)].modes)
    {
        if (!callback(mode, context))
        {
            break;
        }
    }
    return DRAW_OK;
}

// The caps are filled in even when the call reports a failure.
uint32_t RecGetAdapterCaps(DrawAdapterCaps* caps)
{
    *caps = Setup.adapterCaps;
    return Outcome(DRAW_CALL_GET_ADAPTER_CAPS);
}

uint32_t RecSetCooperation(int)
{
    return Outcome(DRAW_CALL_SET_COOPERATION);
}

uint32_t RecRestoreDisplayMode()
{
    return Outcome(DRAW_CALL_RESTORE_DISPLAY_MODE);
}

uint32_t RecEnumerateZFormats(DrawZFormatCallback callback, void* context)
{
    uint32_t result = Outcome(DRAW_CALL_ENUMERATE_Z_FORMATS);
    if (result != DRAW_OK)
    {
        return result;
    }
    for (const DrawZFormat& format : Setup.zFormats)
    {
        if (!callback(format, context))
        {
            break;
        }
    }
    return DRAW_OK;
}

uint32_t RecCreateDisplay(const DrawDisplayRequest& request, DrawDisplayInfo* info, int* failedStep)
{
    uint32_t result = Outcome(DRAW_CALL_CREATE_DISPLAY, failedStep);
    if (result != DRAW_OK)
    {
        return result;
    }
    info->width = request.width;
    info->height = request.height;
    info->bitsPerPixel = request.bitsPerPixel;
    info->refreshRate = request.refreshRate;
    info->fullScreen = request.fullScreen;
    // A setup of 24 turns a request for 16 into 24; a setup of 0 leaves it at 16.
    info->depthBits = Setup.depthBits > 0 ? Setup.depthBits : request.depthBits;
    return DRAW_OK;
}

void RecReleaseDisplay() {}

uint32_t RecGetDeviceCaps(DrawDeviceCaps* caps)
{
    *caps = Setup.deviceCaps;
    return Outcome(DRAW_CALL_GET_DEVICE_CAPS);
}

uint32_t RecSetViewport(int, int, int, int)
{
    return Outcome(DRAW_CALL_SET_VIEWPORT);
}

uint32_t RecClear(const DrawRect*, int, uint32_t, uint32_t, float)
{
    return Outcome(DRAW_CALL_CLEAR);
}

uint32_t RecPresent(int)
{
    return Outcome(DRAW_CALL_PRESENT);
}

uint32_t RecSetGammaRamp(const uint16_t*, const uint16_t*, const uint16_t*)
{
    // Without gamma support the call ends here and a pending gamma failure stays queued.
    if (!Setup.adapterCaps.primaryGamma)
    {
        return DRAW_ERR_UNSUPPORTED;
    }
    return Outcome(DRAW_CALL_SET_GAMMA_RAMP);
}

uint32_t RecReadPixels(int, int, int, int, uint32_t*)
{
    return DRAW_ERR_UNSUPPORTED;
}

uint32_t RecRestoreSurface(int)
{
    return Outcome(DRAW_CALL_RESTORE_SURFACE);
}

uint32_t RecDraw(int, int, const void*, int, const uint16_t* indices, int)
{
    // The index pointer alone picks the kind, so a failure queued for indexed draws does not hit
    // plain ones.
    return Outcome(indices ? DRAW_CALL_DRAW_INDEXED_PRIMITIVE : DRAW_CALL_DRAW_PRIMITIVE);
}

uint32_t RecEnumerateTextureFormats(DrawPixelFormatCallback callback, void* context)
{
    uint32_t result = Outcome(DRAW_CALL_ENUMERATE_TEXTURE_FORMATS);
    if (result != DRAW_OK)
    {
        return result;
    }
    for (const DrawPixelFormat& format : Setup.textureFormats)
    {
        if (!callback(format, context))
        {
            break;
        }
    }
    return DRAW_OK;
}

uint32_t RecCreateTexture(int, int, int, int, int)
{
    return Outcome(DRAW_CALL_CREATE_TEXTURE);
}

uint32_t RecUploadTexture(int, int, const void*, int)
{
    return Outcome(DRAW_CALL_UPLOAD_TEXTURE);
}

void RecReleaseTexture(int) {}

int64_t RecTextureMemory()
{
    // A fixed figure: creating or releasing textures does not change it.
    return Setup.textureMemory;
}

void RecMakeCurrent(int) {}

void RecRecord(const DrawCallRecord& call)
{
    DrawRecord r;
    r.call = call.call;
    for (int i = 0; i < 8; ++i)
    {
        r.args[i] = call.args[i];
    }
    r.value = call.value;
    r.result = call.result;
    // The bytes are copied, so the record stays valid once the caller reuses its buffer. Null or
    // empty input leaves the vector empty.
    if (call.data && call.dataBytes)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(call.data);
        r.data.assign(bytes, bytes + call.dataBytes);
    }
    if (call.indices && call.indexCount > 0)
    {
        r.indices.assign(call.indices, call.indices + call.indexCount);
    }
    Log.push_back(std::move(r));
}
} // namespace

// Filled by position, so the order must match the members of DrawBackend. Swapping functions of
// the same signature, such as RecSetCooperation and RecPresent, would still compile.
const DrawBackend RecorderDrawBackend = {
    RecEnumerateAdapters,
    RecOpenAdapter,
    RecCloseAdapter,
    RecEnumerateModes,
    RecGetAdapterCaps,
    RecSetCooperation,
    RecRestoreDisplayMode,
    RecEnumerateZFormats,
    RecCreateDisplay,
    RecReleaseDisplay,
    RecGetDeviceCaps,
    RecSetViewport,
    RecClear,
    RecPresent,
    RecSetGammaRamp,
    RecReadPixels,
    RecRestoreSurface,
    RecDraw,
    RecEnumerateTextureFormats,
    RecCreateTexture,
    RecUploadTexture,
    RecReleaseTexture,
    RecTextureMemory,
    RecMakeCurrent,
    RecRecord,
};

DrawRecorderSetup DrawRecorderDefaultSetup()
{
    DrawRecorderSetup s{};
    DrawRecorderAdapter adapter;
    adapter.description = "Recorder display adapter";
    const int sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    // Gives six modes, with both depths of a size next to each other: 640x480 at 16, 640x480 at
    // 32, 800x600 at 16 and so on.
    for (const auto& size : sizes)
    {
        for (int bits : {16, 32})
        {
            adapter.modes.push_back(DrawModeInfo{size[0], size[1], bits, 60, 1});
        }
    }
    s.adapters.push_back(adapter);
    s.adapterCaps = DrawAdapterCaps{1, 1};
    s.zFormats.push_back(DrawZFormat{DRAW_ZFORMAT_DEPTH, 16, 0});
    s.deviceCaps = DrawDeviceCaps{1, 1, 1, 7, 7, 2048};
    // The masks share out all 16 bits: 0x7C00, 0x03E0 and 0x001F take five each, 0x8000 the last.
    s.textureFormats.push_back(DrawPixelFormat{DRAW_TEXTURE_1555, 16,
                                               DRAW_PIXEL_RGB | DRAW_PIXEL_ALPHA_PIXELS, 0x7C00,
                                               0x03E0, 0x001F, 0x8000});
    s.textureFormats.push_back(DrawPixelFormat{DRAW_TEXTURE_8888, 32,
                                               DRAW_PIXEL_RGB | DRAW_PIXEL_ALPHA_PIXELS, 0xFF0000,
                                               0xFF00, 0xFF, 0xFF000000});
    s.depthBits = 0;
    // 256 shifted left by 20 is 268,435,456 bytes, or 256 MiB.
    s.textureMemory = 256ll << 20;
    return s;
}

void DrawUseRecorder(const DrawRecorderSetup& setup)
{
    DrawUseBackend(DRAW_BACKEND_RECORDER);
    DrawDeviceLock lock;
    Setup = setup;
    Log.clear();
    Failures.clear();
    DrawResetCallCounts();
}

void DrawRecorderFail(int call, uint32_t result, int skip, int step)
{
    DrawDeviceLock lock;
    // Added at the end, so earlier failures of the same kind fire first.
    Failures.push_back(PendingFailure{call, result, skip, step});
}

const std::vector<DrawRecord>& DrawRecorderLog()
{
    // This is the live log, not a copy: later calls add to it, and growth can invalidate
    // references to its records. DrawRecorderCalls returns copies instead.
    return Log;
}

void DrawRecorderClearLog()
{
    DrawDeviceLock lock;
    Log.clear();
}

std::vector<DrawRecord> DrawRecorderCalls(int call)
{
    DrawDeviceLock lock;
    std::vector<DrawRecord> calls;
    for (const DrawRecord& r : Log)
    {
        if (r.call == call)
        {
            calls.push_back(r);
        }
    }
    return calls;
}

std::string DrawRecorderDump(size_t first)
{
    DrawDeviceLock lock;
    std::string text;
    // A first at or past the end gives an empty string.
    for (size_t i = first; i < Log.size(); ++i)
    {
        const DrawRecord& r = Log[i];
        char line[256];
        // Prints the first six of the eight args and leaves out data and indices; the rest has to
        // be read from the record. The leading number is the position in the log, so it can be
        // passed back as first.
        snprintf(line, sizeof(line), "%zu %s(%d, %d, %d, %d, %d, %d) value %g -> 0x%08X\n", i,
                 DrawCallName(r.call), r.args[0], r.args[1], r.args[2], r.args[3], r.args[4],
                 r.args[5], static_cast<double>(r.value), r.result);
        text += line;
    }
    return text;
}
