/*
 * Checks draw calls and forwards them to the backend table that Backend points at. A typical call
 * opens a CallScope, which takes the lock and counts the call, then fills in the record, is
 * refused or passed on, and stores its result; the scope's destructor hands the record to the log.
 * The state lives in file-level variables, which backends read through the accessors at the end.
 * Order matters: an adapter has to be open before a display, and a display before states, textures
 * or draws. Closing the adapter also releases the display and its textures.
 */
#include "platform/draw_device.h"

#include "platform/draw_backend.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
const DrawBackend* Backend = &GlDrawBackend;
int BackendKind = DRAW_BACKEND_GL;

// Recursive, so a thread that holds DrawLockDevice around several calls can take the lock again
// inside each one.
std::recursive_mutex DeviceMutex;
// Nested locks held by this thread. It changes only with DeviceMutex held, and DrawLockDevice
// makes the device current only on the step from 0 to 1.
thread_local int LockDepth = 0;
// While above 0, the outermost unlock gives the device up so another thread can take it. At 0 the
// device stays current after the unlock.
int SharingCount = 0;

int CallCounts[DRAW_CALL_KIND_COUNT];

int AdapterOpen = 0;
DrawDisplayInfo Display;
// Held as edges, not as a size. Releasing the display leaves it alone, so it means something only
// while Display.open is set.
DrawRect Viewport;
int PrimaryLost = 0;
int ZBufferLost = 0;

uint32_t RenderStates[DRAW_RENDER_STATE_COUNT];
uint32_t StageStates[DRAW_STAGE_COUNT][DRAW_STAGE_STATE_COUNT];
// The same value as the DRAW_TSS_LOD_BIAS entry of StageStates, kept as a float. The two are
// written together and must stay in step.
float LodBias[DRAW_STAGE_COUNT];

DrawTextureSlot Textures[DRAW_MAX_TEXTURES];
// Slot numbers, -1 for none. The initialiser spells out two stages; a further one would start at
// 0, which is a real slot.
int BoundSlot[DRAW_STAGE_COUNT] = {-1, -1};
// Moves on whenever anything a draw depends on changes: states, bindings, colour keys.
uint32_t StateGeneration = 1;
// Below 0 means no override, so 0 can still be used to report no texture memory.
int64_t TextureMemoryOverride = -1;

// Indexed by call kind, so the entries must keep the order of the call constants. One left out
// would leave a null pointer at the end.
const char* const CallNames[DRAW_CALL_KIND_COUNT] = {
    "EnumerateAdapters",
    "OpenAdapter",
    "CloseAdapter",
    "EnumerateModes",
    "GetAdapterCaps",
    "SetCooperation",
    "RestoreDisplayMode",
    "EnumerateZFormats",
    "CreateDisplay",
    "ReleaseDisplay",
    "GetDeviceCaps",
    "SetViewport",
    "Clear",
    "BeginScene",
    "EndScene",
    "Present",
    "SetGammaRamp",
    "ReadPixels",
    "SimulateSurfaceLoss",
    "IsSurfaceLost",
    "RestoreSurface",
    "SetRenderState",
    "SetStageState",
    "DrawPrimitive",
    "DrawIndexedPrimitive",
    "EnumerateTextureFormats",
    "CreateTexture",
    "UploadTexture",
    "SetTextureColourKey",
    "ReleaseTexture",
    "IsTextureLost",
    "SetTexture",
};

// Counts one call and shows it to the backend's log.
struct CallScope
{
    DrawDeviceLock lock;
    // Zeroed, so a call that returns early logs 0 or null for whatever it had not filled in.
    DrawCallRecord record{};

    explicit CallScope(int call)
    {
        record.call = call;
        ++CallCounts[call];
    }
    // The body runs before the lock member is destroyed, so the log is written under the lock.
    // Pointers in the record must still be valid here, so a local buffer they point to has to be
    // declared before the scope.
    ~CallScope()
    {
        if (Backend->record)
        {
            Backend->record(record);
        }
    }
    // Lets a function log and return in one statement. The return expression is evaluated before
    // the scope is destroyed, so the destructor sees the stored result.
    uint32_t Result(uint32_t result)
    {
        record.result = result;
        return result;
    }
};

enum Need
{
    NEED_ADAPTER,
    NEED_DISPLAY,
};

// What refuses a call before it reaches the backend: no adapter or display, or bad arguments.
uint32_t Refusal(int need, bool argumentsValid = true)
{
    if (need == NEED_ADAPTER && !AdapterOpen)
    {
        return DRAW_ERR_NO_ADAPTER;
    }
    if (need == NEED_DISPLAY && !Display.open)
    {
        return DRAW_ERR_NO_DISPLAY;
    }
    // A missing adapter or display outranks bad arguments. Callers test the result as a condition,
    // which relies on DRAW_OK being 0.
    return argumentsValid ? DRAW_OK : DRAW_ERR_BAD_ARGUMENT;
}

// A non-empty rectangle inside the back buffer, in 64 bits so the edges cannot wrap.
bool InsideTarget(int x, int y, int width, int height)
{
    // On a target 640 wide, x 600 with width 100 ends at 700 and is refused. A closed display has
    // width and height 0, so nothing fits.
    return x >= 0 && y >= 0 && width > 0 && height > 0 &&
           static_cast<int64_t>(x) + width <= Display.width &&
           static_cast<int64_t>(y) + height <= Display.height;
}

void RecordRectangle(CallScope& scope, int x, int y, int width, int height)
{
    int32_t* a = scope.record.args;
    a[0] = x;
    a[1] = y;
    a[2] = width;
    a[3] = height;
}

// Run for each new display, so it does not inherit the states or bindings of the last one.
void ResetStates()
{
    // The position is the state number, since the array is copied whole over RenderStates. A state
    // inserted in the middle needs its default at the same place.
    const uint32_t defaults[DRAW_RENDER_STATE_COUNT] = {
        DRAW_FILL_SOLID,        // fill
        DRAW_CULL_CCW,          // cull
        1,                      // Z enable
        1,                      // Z write
        DRAW_CMP_LESS_EQUAL,    // Z function
        0,                      // alpha blend
        DRAW_BLEND_ONE,         // source blend
        DRAW_BLEND_ZERO,        // destination blend
        1,                      // alpha test
        0,                      // alpha reference
        DRAW_CMP_GREATER_EQUAL, // alpha function
        0,                      // fog
        0,                      // fog colour
        0,                      // specular
        0,                      // dither
        0,                      // colour key
        0,                      // antialias
    };
    memcpy(RenderStates, defaults, sizeof(RenderStates));
    // One step also covers the stage states and bindings reset below, because backends read them
    // under the lock and so see the finished reset.
    ++StateGeneration;
    for (int stage = 0; stage < DRAW_STAGE_COUNT; ++stage)
    {
        uint32_t* s = StageStates[stage];
        s[DRAW_TSS_COLOUR_OP] = stage == 0 ? DRAW_TOP_MODULATE : DRAW_TOP_DISABLE;
        s[DRAW_TSS_ALPHA_OP] = stage == 0 ? DRAW_TOP_SELECT_ARG1 : DRAW_TOP_DISABLE;
        s[DRAW_TSS_MIN_FILTER] = DRAW_FILTER_POINT;
        s[DRAW_TSS_MAG_FILTER] = DRAW_FILTER_POINT;
        s[DRAW_TSS_MIP_FILTER] = DRAW_MIP_NONE;
        s[DRAW_TSS_ADDRESS] = DRAW_ADDRESS_WRAP;
        s[DRAW_TSS_LOD_BIAS] = 0;
        LodBias[stage] = 0.0f;
        BoundSlot[stage] = -1;
    }
}

bool InRange(uint32_t value, uint32_t low, uint32_t high)
{
    return value >= low && value <= high;
}

// The range tests take each group of constants as consecutive numbers. The caller checks that the
// state itself is in range; an unknown one would fall to the default and be judged as an on/off
// switch.
bool RenderStateValueValid(int state, uint32_t value)
{
    switch (state)
    {
    case DRAW_RS_FILL_MODE:
        return InRange(value, DRAW_FILL_POINT, DRAW_FILL_SOLID);
    case DRAW_RS_CULL_MODE:
        return InRange(value, DRAW_CULL_NONE, DRAW_CULL_CCW);
    case DRAW_RS_Z_FUNC:
    case DRAW_RS_ALPHA_FUNC:
        return InRange(value, DRAW_CMP_NEVER, DRAW_CMP_ALWAYS);
    case DRAW_RS_SRC_BLEND:
    case DRAW_RS_DEST_BLEND:
        return InRange(value, DRAW_BLEND_ZERO, DRAW_BLEND_INV_DEST_COLOUR);
    case DRAW_RS_FOG_COLOUR:
    case DRAW_RS_ALPHA_REF:
        return true;
    case DRAW_RS_ANTIALIAS:
        return value == 0;
    default:
        return value <= 1;
    }
}

bool StageStateValueValid(int state, uint32_t value)
{
    switch (state)
    {
    case DRAW_TSS_COLOUR_OP:
    case DRAW_TSS_ALPHA_OP:
        return InRange(value, DRAW_TOP_DISABLE, DRAW_TOP_ADD);
    case DRAW_TSS_MIN_FILTER:
    case DRAW_TSS_MAG_FILTER:
        return InRange(value, DRAW_FILTER_POINT, DRAW_FILTER_ANISOTROPIC);
    case DRAW_TSS_MIP_FILTER:
        return InRange(value, DRAW_MIP_NONE, DRAW_MIP_LINEAR);
    case DRAW_TSS_ADDRESS:
        return InRange(value, DRAW_ADDRESS_WRAP, DRAW_ADDRESS_CLAMP);
    // DRAW_TSS_LOD_BIAS lands here, so the integer setter refuses it and DrawSetStageStateFloat is
    // the way to change it.
    default:
        return false;
    }
}

// The slot of a live handle, -1 for 0 or a stale or unknown one.
int SlotOf(DrawTexture texture)
{
    // The low 16 bits hold the slot plus 1 and the high 16 the generation: 0x00020005 is slot 4,
    // generation 2. Handle 0 gives slot -1. A handle kept after its texture was freed fails on the
    // generation, even when the slot is in use again.
    int slot = static_cast<int>(texture & 0xFFFF) - 1;
    if (slot < 0 || slot >= DRAW_MAX_TEXTURES || !Textures[slot].inUse ||
        Textures[slot].generation != (texture >> 16))
    {
        return -1;
    }
    return slot;
}

DrawTexture HandleOf(int slot)
{
    // Adding 1 to the slot keeps a handle from being 0. DRAW_MAX_TEXTURES must not exceed 65535,
    // or the slot number would spill into the generation.
    return (static_cast<uint32_t>(Textures[slot].generation) << 16) |
           static_cast<uint32_t>(slot + 1);
}

// Frees the front's side only; callers tell the backend first. The new generation makes old
// handles stale, and stages bound to the slot are unbound so a later texture placed there does not
// show up on them.
void FreeSlot(int slot)
{
    ++StateGeneration;
    Textures[slot].inUse = 0;
    ++Textures[slot].generation;
    if (Textures[slot].generation == 0)
    {
        // The generation wraps after 65535 and skips 0, so a bare slot number such as 5 does not
        // pass for a live handle.
        Textures[slot].generation = 1;
    }
    for (int& bound : BoundSlot)
    {
        if (bound == slot)
        {
            bound = -1;
        }
    }
}

void ReleaseDisplayNow()
{
    if (!Display.open)
    {
        return;
    }
    // The backend goes first, while the slots still describe its textures. It gets this one call
    // and no releaseTexture for each slot.
    Backend->releaseDisplay();
    for (int slot = 0; slot < DRAW_MAX_TEXTURES; ++slot)
    {
        if (Textures[slot].inUse)
        {
            FreeSlot(slot);
        }
    }
    Display = DrawDisplayInfo{};
    PrimaryLost = ZBufferLost = 0;
}

// The display goes before the adapter it was made on. Each half checks whether it is open, so a
// repeated call does nothing.
void CloseAdapterNow()
{
    ReleaseDisplayNow();
    if (AdapterOpen)
    {
        Backend->closeAdapter();
        AdapterOpen = 0;
    }
}

// Counts whole primitives: 7 vertices make 2 listed triangles, and 5 make a fan of 3. Since -1
// marks an unknown type, vertices must not be negative, or a point list could return -1 too.
int PrimitiveCount(int type, int vertices)
{
    switch (type)
    {
    case DRAW_PRIM_POINT_LIST:
        return vertices;
    case DRAW_PRIM_LINE_LIST:
        return vertices / 2;
    case DRAW_PRIM_TRIANGLE_LIST:
        return vertices / 3;
    case DRAW_PRIM_TRIANGLE_FAN:
        return vertices >= 3 ? vertices - 2 : 0;
    default:
        return -1;
    }
}

size_t VertexSize(int format)
{
    return format == DRAW_VERTEX_TEXTURED ? sizeof(DrawVertex) : sizeof(DrawColourVertex);
}

// Shared by both draw calls; null indices mean a plain draw. The flags go into the log only, as
// the backend's draw takes none.
uint32_t DrawChecked(CallScope& scope, int type, int format, const void* vertices, int vertexCount,
                     const uint16_t* indices, int indexCount, uint32_t flags)
{
    DrawCallRecord& r = scope.record;
    r.args[0] = type;
    r.args[1] = format;
    r.args[2] = vertexCount;
    r.args[3] = indices ? indexCount : 0;
    r.args[4] = static_cast<int32_t>(flags);
    if (!Display.open)
    {
        return scope.Result(DRAW_ERR_NO_DISPLAY);
    }
    if (format != DRAW_VERTEX_TEXTURED && format != DRAW_VERTEX_COLOUR)
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    if (vertexCount < 0 || vertexCount > DRAW_MAX_VERTICES || (vertexCount > 0 && !vertices))
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    int counted = indices ? indexCount : vertexCount;
    // A negative index count is passed as 0, so this test refuses unknown types alone. The count
    // itself is refused further down.
    if (PrimitiveCount(type, counted < 0 ? 0 : counted) < 0)
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    // Set only once the vertex count and pointer have passed, because dataBytes is derived from
    // them. A draw refused later for its indices still logs its vertices.
    r.data = vertices;
    r.dataBytes = static_cast<size_t>(vertexCount) * VertexSize(format);
    if (indices)
    {
        if (indexCount < 0 || indexCount > DRAW_MAX_INDICES)
        {
            return scope.Result(DRAW_ERR_BAD_ARGUMENT);
        }
        r.indices = indices;
        r.indexCount = indexCount;
        // Leftover indices that complete no primitive are checked as well. With 4 vertices the
        // highest index accepted is 3, so an index handed to the backend stays inside the vertex
        // array.
        for (int i = 0; i < indexCount; ++i)
        {
            if (indices[i] >= vertexCount)
            {
                return scope.Result(DRAW_ERR_BAD_ARGUMENT);
            }
        }
    }
    // Too little for one primitive, such as 2 vertices of a triangle list, counts as success and
    // skips the backend.
    if (PrimitiveCount(type, counted) == 0)
    {
        return scope.Result(DRAW_OK);
    }
    return scope.Result(Backend->draw(type, format, vertices, vertexCount, indices, indexCount));
}
} // namespace

// ---- Backend choice, lock and counters

void DrawUseBackend(int kind)
{
    DrawDeviceLock lock;
    // Must come before Backend changes, so the backend that opened the adapter and display is the
    // one that closes them.
    CloseAdapterNow();
    BackendKind = kind == DRAW_BACKEND_RECORDER ? DRAW_BACKEND_RECORDER : DRAW_BACKEND_GL;
    Backend = BackendKind == DRAW_BACKEND_RECORDER ? &RecorderDrawBackend : &GlDrawBackend;
}

int DrawCurrentBackend()
{
    return BackendKind;
}

// Pair it with DrawUnlockDevice on the same thread. The mutex comes first, so the device is made
// current only once no other thread is inside.
void DrawLockDevice()
{
    DeviceMutex.lock();
    if (LockDepth++ == 0)
    {
        Backend->makeCurrent(1);
    }
}

void DrawUnlockDevice()
{
    // The device is given up before the mutex is released; the other way round, the next thread
    // could try to make it current while this one still had it.
    if (--LockDepth == 0 && SharingCount > 0)
    {
        Backend->makeCurrent(0);
    }
    DeviceMutex.unlock();
}

// The unlock already sees the raised count, so the device is given up at once unless the caller
// holds an outer lock.
void DrawBeginSharing()
{
    DrawLockDevice();
    ++SharingCount;
    DrawUnlockDevice();
}

void DrawEndSharing()
{
    DrawLockDevice();
    // With the count at 0 the unlock below would leave the device current here, so it is given up
    // by hand. A depth above 1 means the caller holds an outer lock and still needs the device.
    // Surplus calls leave the count at 0.
    if (SharingCount > 0 && --SharingCount == 0 && LockDepth == 1)
    {
        // The calling thread may be about to end: leave the context to the next user.
        Backend->makeCurrent(0);
    }
    DrawUnlockDevice();
}

int DrawCallCount(int call)
{
    // Takes the mutex directly rather than through DrawLockDevice, so reading a counter does not
    // make the device current.
    std::lock_guard<std::recursive_mutex> lock(DeviceMutex);
    return call >= 0 && call < DRAW_CALL_KIND_COUNT ? CallCounts[call] : 0;
}

void DrawResetCallCounts()
{
    std::lock_guard<std::recursive_mutex> lock(DeviceMutex);
    memset(CallCounts, 0, sizeof(CallCounts));
}

const char* DrawCallName(int call)
{
    return call >= 0 && call < DRAW_CALL_KIND_COUNT ? CallNames[call] : "?";
}

// ---- Adapters

uint32_t DrawEnumerateAdapters(DrawAdapterCallback callback, void* context)
{
    CallScope scope(DRAW_CALL_ENUMERATE_ADAPTERS);
    if (!callback)
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    return scope.Result(Backend->enumerateAdapters(callback, context));
}

uint32_t DrawOpenAdapter(int index)
{
    CallScope scope(DRAW_CALL_OPEN_ADAPTER);
    scope.record.args[0] = index;
    // Runs even for the same index, so a failed open leaves neither an adapter nor a display.
    CloseAdapterNow();
    uint32_t result = Backend->openAdapter(index);
    AdapterOpen = result == DRAW_OK;
    return scope.Result(result);
}

void DrawCloseAdapter()
{
    CallScope scope(DRAW_CALL_CLOSE_ADAPTER);
    CloseAdapterNow();
}

int DrawIsAdapterOpen()
{
    DrawDeviceLock lock;
    return AdapterOpen;
}

uint32_t DrawEnumerateModes(DrawModeCallback callback, void* context)
{
    CallScope scope(DRAW_CALL_ENUMERATE_MODES);
    uint32_t refused = Refusal(NEED_ADAPTER, callback != nullptr);
    return scope.Result(refused ? refused : Backend->enumerateModes(callback, context));
}

uint32_t DrawGetAdapterCaps(DrawAdapterCaps* caps)
{
    CallScope scope(DRAW_CALL_GET_ADAPTER_CAPS);
    if (uint32_t refused = Refusal(NEED_ADAPTER, caps != nullptr))
    {
        return scope.Result(refused);
    }
    *caps = DrawAdapterCaps{};
    // The struct was zeroed just before, so fields the backend leaves alone read 0. A refused call
    // does not touch the caller's struct.
    return scope.Result(Backend->getAdapterCaps(caps));
}

uint32_t DrawSetCooperation(int fullScreen)
{
    CallScope scope(DRAW_CALL_SET_COOPERATION);
    scope.record.args[0] = fullScreen;
    uint32_t refused = Refusal(NEED_ADAPTER);
    return scope.Result(refused ? refused : Backend->setCooperation(fullScreen ? 1 : 0));
}

uint32_t DrawRestoreDisplayMode()
{
    CallScope scope(DRAW_CALL_RESTORE_DISPLAY_MODE);
    uint32_t refused = Refusal(NEED_ADAPTER);
    return scope.Result(refused ? refused : Backend->restoreDisplayMode());
}

uint32_t DrawEnumerateZFormats(DrawZFormatCallback callback, void* context)
{
    CallScope scope(DRAW_CALL_ENUMERATE_Z_FORMATS);
    uint32_t refused = Refusal(NEED_ADAPTER, callback != nullptr);
    return scope.Result(refused ? refused : Backend->enumerateZFormats(callback, context));
}

// ---- Display

uint32_t DrawCreateDisplay(const DrawDisplayRequest& request, DrawDisplayInfo* info,
                           int* failedStep)
{
    CallScope scope(DRAW_CALL_CREATE_DISPLAY);
    int32_t* a = scope.record.args;
    a[0] = request.width;
    a[1] = request.height;
    a[2] = request.bitsPerPixel;
    a[3] = request.refreshRate;
    a[4] = request.fullScreen;
    a[5] = request.depthBits;
    int step = DRAW_STEP_NONE;
    if (failedStep)
    {
        *failedStep = DRAW_STEP_NONE;
    }
    if (!AdapterOpen)
    {
        return scope.Result(DRAW_ERR_NO_ADAPTER);
    }
    // Checked before the old display is released, so a request refused here leaves the current one
    // open.
    if (request.width <= 0 || request.height <= 0 || request.width > 16384 ||
        request.height > 16384 || (request.bitsPerPixel != 16 && request.bitsPerPixel != 32) ||
        request.depthBits <= 0 || request.depthBits > 32)
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    // From here the old display and its textures are gone even if the new one fails, and their
    // handles are stale.
    ReleaseDisplayNow();
    DrawDisplayInfo made{};
    uint32_t result = Backend->createDisplay(request, &made, &step);
    if (result != DRAW_OK)
    {
        if (failedStep)
        {
            *failedStep = step;
        }
        return scope.Result(result);
    }
    // The front sets open itself. The sizes kept come from what the backend filled in, not from
    // the request.
    made.open = 1;
    Display = made;
    Viewport = DrawRect{0, 0, made.width, made.height};
    ResetStates();
    if (info)
    {
        *info = made;
    }
    return scope.Result(DRAW_OK);
}

void DrawReleaseDisplay()
{
    CallScope scope(DRAW_CALL_RELEASE_DISPLAY);
    ReleaseDisplayNow();
}

int DrawIsDisplayOpen()
{
    DrawDeviceLock lock;
    return Display.open;
}

DrawDisplayInfo DrawGetDisplayInfo()
{
    DrawDeviceLock lock;
    return Display;
}

uint32_t DrawGetDeviceCaps(DrawDeviceCaps* caps)
{
    CallScope scope(DRAW_CALL_GET_DEVICE_CAPS);
    if (uint32_t refused = Refusal(NEED_DISPLAY, caps != nullptr))
    {
        return scope.Result(refused);
    }
    *caps = DrawDeviceCaps{};
    return scope.Result(Backend->getDeviceCaps(caps));
}

uint32_t DrawSetViewport(int x, int y, int width, int height)
{
    CallScope scope(DRAW_CALL_SET_VIEWPORT);
    RecordRectangle(scope, x, y, width, height);
    if (uint32_t refused = Refusal(NEED_DISPLAY, InsideTarget(x, y, width, height)))
    {
        return scope.Result(refused);
    }
    uint32_t result = Backend->setViewport(x, y, width, height);
    if (result == DRAW_OK)
    {
        // Turns a size into edges: 100 by 50 at 10, 20 becomes 10, 20, 110, 70. InsideTarget has
        // bounded the sums, so they cannot overflow.
        Viewport = DrawRect{x, y, x + width, y + height};
    }
    return scope.Result(result);
}

// Takes no lock, so the caller must hold it. The rectangle is written even with no display open
// and must not be null; the return value tells whether it counts.
int DrawViewportRect(DrawRect* rect)
{
    *rect = Viewport;
    return Display.open;
}

uint32_t DrawClear(const DrawRect* rects, int count, uint32_t flags, uint32_t colour, float z)
{
    CallScope scope(DRAW_CALL_CLEAR);
    int32_t* a = scope.record.args;
    a[0] = count;
    a[1] = static_cast<int32_t>(flags);
    a[2] = static_cast<int32_t>(colour);
    // Runs before the checks, so it guards against a null array itself. Only the first rectangle
    // is logged.
    if (rects && count > 0)
    {
        a[3] = rects[0].x1;
        a[4] = rects[0].y1;
        a[5] = rects[0].x2;
        a[6] = rects[0].y2;
    }
    scope.record.value = z;
    if (!Display.open)
    {
        return scope.Result(DRAW_ERR_NO_DISPLAY);
    }
    // Flags above the low two bits, NaN and infinity are refused. A finite depth outside 0 to 1 is
    // clamped, 1.5 to 1, while the log keeps the caller's value.
    if (count < 0 || (count > 0 && !rects) || (flags & ~3u) != 0 || !std::isfinite(z))
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    return scope.Result(Backend->clear(rects, count, flags, colour, z < 0 ? 0 : z > 1 ? 1 : z));
}

// This and DrawEndScene only check for a display and log the call. Nothing tracks whether they are
// paired, and draws do not ask for an open scene.
uint32_t DrawBeginScene()
{
    CallScope scope(DRAW_CALL_BEGIN_SCENE);
    return scope.Result(Refusal(NEED_DISPLAY));
}

uint32_t DrawEndScene()
{
    CallScope scope(DRAW_CALL_END_SCENE);
    return scope.Result(Refusal(NEED_DISPLAY));
}

uint32_t DrawPresent(int vsync)
{
    CallScope scope(DRAW_CALL_PRESENT);
    scope.record.args[0] = vsync;
    if (!Display.open)
    {
        return scope.Result(DRAW_ERR_NO_DISPLAY);
    }
    // Stays refused until DrawRestoreSurface succeeds for the primary or a new display is made. A
    // lost Z buffer does not stop presenting.
    if (PrimaryLost)
    {
        return scope.Result(DRAW_ERR_SURFACE_LOST);
    }
    return scope.Result(Backend->present(vsync ? 1 : 0));
}

uint32_t DrawSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    uint16_t ramp[768]; // outlives the scope, which records it
    CallScope scope(DRAW_CALL_SET_GAMMA_RAMP);
    if (uint32_t refused = Refusal(NEED_DISPLAY, red && green && blue))
    {
        return scope.Result(refused);
    }
    // Each channel is 256 entries of 2 bytes, so 512 bytes. The joined copy is for the log; the
    // backend gets the caller's three arrays.
    memcpy(ramp, red, 512);
    memcpy(ramp + 256, green, 512);
    memcpy(ramp + 512, blue, 512);
    scope.record.indices = ramp;
    scope.record.indexCount = 768;
    return scope.Result(Backend->setGammaRamp(red, green, blue));
}

uint32_t DrawReadPixels(int x, int y, int width, int height, uint32_t* argb)
{
    CallScope scope(DRAW_CALL_READ_PIXELS);
    RecordRectangle(scope, x, y, width, height);
    if (uint32_t refused = Refusal(NEED_DISPLAY, argb && InsideTarget(x, y, width, height)))
    {
        return scope.Result(refused);
    }
    return scope.Result(Backend->readPixels(x, y, width, height, argb));
}

// ---- Lost surfaces

void DrawSimulateSurfaceLoss()
{
    CallScope scope(DRAW_CALL_SIMULATE_SURFACE_LOSS);
    if (!Display.open)
    {
        return;
    }
    // Sets flags only and calls no backend function for the surfaces.
    PrimaryLost = ZBufferLost = 1;
    for (DrawTextureSlot& t : Textures)
    {
        if (t.inUse)
        {
            t.lost = 1;
        }
    }
}

int DrawIsSurfaceLost(int surface)
{
    CallScope scope(DRAW_CALL_IS_SURFACE_LOST);
    scope.record.args[0] = surface;
    int lost = surface == DRAW_SURFACE_PRIMARY   ? PrimaryLost
               : surface == DRAW_SURFACE_ZBUFFER ? ZBufferLost
                                                 : 0;
    scope.record.args[1] = lost;
    return lost;
}

uint32_t DrawRestoreSurface(int surface)
{
    CallScope scope(DRAW_CALL_RESTORE_SURFACE);
    scope.record.args[0] = surface;
    if (!Display.open)
    {
        return scope.Result(DRAW_ERR_NO_DISPLAY);
    }
    if (surface != DRAW_SURFACE_PRIMARY && surface != DRAW_SURFACE_ZBUFFER)
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    uint32_t result = Backend->restoreSurface(surface);
    // The flag drops only when the backend succeeded, so after a failure the surface still reads
    // as lost.
    if (result == DRAW_OK)
    {
        (surface == DRAW_SURFACE_PRIMARY ? PrimaryLost : ZBufferLost) = 0;
    }
    return scope.Result(result);
}

// ---- States

uint32_t DrawSetRenderState(int state, uint32_t value)
{
    CallScope scope(DRAW_CALL_SET_RENDER_STATE);
    scope.record.args[0] = state;
    scope.record.args[1] = static_cast<int32_t>(value);
    // The range test comes first and stops the chain, so the value check never sees an unknown
    // state.
    bool valid =
        state >= 0 && state < DRAW_RENDER_STATE_COUNT && RenderStateValueValid(state, value);
    if (uint32_t refused = Refusal(NEED_DISPLAY, valid))
    {
        return scope.Result(refused);
    }
    RenderStates[state] = value;
    // Moves on even when the value is the same as before, which costs a backend a comparison but
    // never hides a change.
    ++StateGeneration;
    return scope.Result(DRAW_OK);
}

uint32_t DrawSetStageState(int stage, int state, uint32_t value)
{
    CallScope scope(DRAW_CALL_SET_STAGE_STATE);
    int32_t* a = scope.record.args;
    a[0] = stage;
    a[1] = state;
    a[2] = static_cast<int32_t>(value);
    bool valid = stage >= 0 && stage < DRAW_STAGE_COUNT && state >= 0 &&
                 state < DRAW_STAGE_STATE_COUNT && StageStateValueValid(state, value);
    if (uint32_t refused = Refusal(NEED_DISPLAY, valid))
    {
        return scope.Result(refused);
    }
    StageStates[stage][state] = value;
    ++StateGeneration;
    return scope.Result(DRAW_OK);
}

uint32_t DrawSetStageStateFloat(int stage, int state, float value)
{
    CallScope scope(DRAW_CALL_SET_STAGE_STATE);
    int32_t* a = scope.record.args;
    a[0] = stage;
    a[1] = state;
    // The argument slot takes the float's raw bits, since args holds integers; value carries the
    // readable number.
    memcpy(&a[2], &value, sizeof(value));
    scope.record.value = value;
    bool valid = stage >= 0 && stage < DRAW_STAGE_COUNT && state == DRAW_TSS_LOD_BIAS &&
                 std::isfinite(value);
    if (uint32_t refused = Refusal(NEED_DISPLAY, valid))
    {
        return scope.Result(refused);
    }
    LodBias[stage] = value;
    // Stores the bit pattern, not a converted number: -0.5 becomes 0xBF000000, and
    // DrawGetStageState returns those bits.
    memcpy(&StageStates[stage][state], &value, sizeof(value));
    ++StateGeneration;
    return scope.Result(DRAW_OK);
}

uint32_t DrawGetRenderState(int state)
{
    DrawDeviceLock lock;
    // An out-of-range state reads as 0, which is also a real value for many states, so the caller
    // cannot tell them apart.
    return state >= 0 && state < DRAW_RENDER_STATE_COUNT ? RenderStates[state] : 0;
}

uint32_t DrawGetStageState(int stage, int state)
{
    DrawDeviceLock lock;
    if (stage < 0 || stage >= DRAW_STAGE_COUNT || state < 0 || state >= DRAW_STAGE_STATE_COUNT)
    {
        return 0;
    }
    return StageStates[stage][state];
}

float DrawGetStageStateFloat(int stage, int state)
{
    DrawDeviceLock lock;
    return stage >= 0 && stage < DRAW_STAGE_COUNT && state == DRAW_TSS_LOD_BIAS ? LodBias[stage]
                                                                                : 0.0f;
}

// ---- Drawing

uint32_t DrawPrimitive(int type, int format, const void* vertices, int vertexCount, uint32_t flags)
{
    CallScope scope(DRAW_CALL_DRAW_PRIMITIVE);
    return DrawChecked(scope, type, format, vertices, vertexCount, nullptr, 0, flags);
}

uint32_t DrawIndexedPrimitive(int type, int format, const void* vertices, int vertexCount,
                              const uint16_t* indices, int indexCount, uint32_t flags)
{
    CallScope scope(DRAW_CALL_DRAW_INDEXED_PRIMITIVE);
    // Refused here because DrawChecked would take null indices for a plain draw and ignore the
    // count.
    if (!indices && indexCount != 0)
    {
        scope.record.args[3] = indexCount;
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    // Keeps an empty indexed draw with a null array on the index path, where it ends without
    // drawing; null would draw the vertices unindexed. It is static because the scope, declared
    // earlier, still holds its address when it writes the log.
    static const uint16_t none = 0;
    return DrawChecked(scope, type, format, vertices, vertexCount, indices ? indices : &none,
                       indexCount, flags);
}

// ---- Textures

uint32_t DrawEnumerateTextureFormats(DrawPixelFormatCallback callback, void* context)
{
    CallScope scope(DRAW_CALL_ENUMERATE_TEXTURE_FORMATS);
    uint32_t refused = Refusal(NEED_DISPLAY, callback != nullptr);
    return scope.Result(refused ? refused : Backend->enumerateTextureFormats(callback, context));
}

uint32_t DrawCreateTexture(int width, int height, int levels, int format, DrawTexture* texture)
{
    CallScope scope(DRAW_CALL_CREATE_TEXTURE);
    int32_t* a = scope.record.args;
    a[0] = width;
    a[1] = height;
    a[2] = levels;
    a[3] = format;
    // Cleared up front, so a failed call does not leave an old handle with the caller.
    if (texture)
    {
        *texture = 0;
    }
    if (!Display.open)
    {
        return scope.Result(DRAW_ERR_NO_DISPLAY);
    }
    // Level 1 is half the size of level 0, so a two-level texture 1 texel wide would get a level
    // of width 0.
    if (!texture || width <= 0 || height <= 0 || width > 4096 || height > 4096 || levels < 1 ||
        levels > DRAW_MAX_TEXTURE_LEVELS ||
        (format != DRAW_TEXTURE_1555 && format != DRAW_TEXTURE_8888) ||
        (levels == 2 && (width < 2 || height < 2)))
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    int slot = 0;
    // Takes the lowest free slot, so a freed slot is soon reused and only the generation tells old
    // handles from new ones.
    while (slot < DRAW_MAX_TEXTURES && Textures[slot].inUse)
    {
        ++slot;
    }
    if (slot == DRAW_MAX_TEXTURES)
    {
        return scope.Result(DRAW_ERR_OUT_OF_MEMORY);
    }
    // The slot is filled in only after success, so DrawTextureSlotAt returns null for it during
    // this call and a failure leaves it free.
    uint32_t result = Backend->createTexture(slot, width, height, levels, format);
    if (result != DRAW_OK)
    {
        return scope.Result(result);
    }
    DrawTextureSlot& t = Textures[slot];
    // A slot never used before holds 0 and starts at 1. A reused one keeps the number FreeSlot
    // moved it to.
    uint16_t generation = t.generation ? t.generation : 1;
    t = DrawTextureSlot{1, generation, width, height, levels, format, 0, 0};
    *texture = HandleOf(slot);
    a[4] = static_cast<int32_t>(*texture);
    return scope.Result(DRAW_OK);
}

uint32_t DrawUploadTexture(DrawTexture texture, int level, const void* pixels, int pitch)
{
    CallScope scope(DRAW_CALL_UPLOAD_TEXTURE);
    int32_t* a = scope.record.args;
    a[0] = static_cast<int32_t>(texture);
    a[1] = level;
    a[2] = pitch;
    // Needs no display check: releasing the display frees its slots, so older handles fail here.
    int slot = SlotOf(texture);
    if (slot < 0)
    {
        return scope.Result(DRAW_ERR_BAD_HANDLE);
    }
    const DrawTextureSlot& t = Textures[slot];
    int bytesPerTexel = t.format == DRAW_TEXTURE_1555 ? 2 : 4;
    if (level < 0 || level >= t.levels || !pixels)
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    int width = t.width >> level;
    int height = t.height >> level;
    // The pitch is in bytes. Level 1 of a 1555 texture 64 wide has 32 texels, so its rows need at
    // least 64 bytes and an even pitch.
    if (pitch < width * bytesPerTexel || pitch % bytesPerTexel != 0)
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    scope.record.data = pixels;
    // Counts the last row at full pitch as well, so the caller's buffer needs all of it: a pitch
    // of 64 with 32 rows is 2048 bytes.
    scope.record.dataBytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    return scope.Result(Backend->uploadTexture(slot, level, pixels, pitch));
}

uint32_t DrawSetTextureColourKey(DrawTexture texture, int keyed)
{
    CallScope scope(DRAW_CALL_SET_TEXTURE_COLOUR_KEY);
    scope.record.args[0] = static_cast<int32_t>(texture);
    scope.record.args[1] = keyed;
    int slot = SlotOf(texture);
    if (slot < 0)
    {
        return scope.Result(DRAW_ERR_BAD_HANDLE);
    }
    Textures[slot].keyed = keyed ? 1 : 0;
    ++StateGeneration;
    return scope.Result(DRAW_OK);
}

uint32_t DrawReleaseTexture(DrawTexture texture)
{
    CallScope scope(DRAW_CALL_RELEASE_TEXTURE);
    scope.record.args[0] = static_cast<int32_t>(texture);
    int slot = SlotOf(texture);
    if (slot < 0)
    {
        return scope.Result(DRAW_ERR_BAD_HANDLE);
    }
    // The backend goes first, while the slot still describes the texture. A second release of the
    // same handle is refused as a bad handle.
    Backend->releaseTexture(slot);
    FreeSlot(slot);
    return scope.Result(DRAW_OK);
}

int DrawIsTextureLost(DrawTexture texture)
{
    CallScope scope(DRAW_CALL_IS_TEXTURE_LOST);
    scope.record.args[0] = static_cast<int32_t>(texture);
    int slot = SlotOf(texture);
    // A stale or unknown handle reads as not lost.
    int lost = slot >= 0 && Textures[slot].lost;
    scope.record.args[1] = lost;
    return lost;
}

uint32_t DrawSetTexture(int stage, DrawTexture texture)
{
    CallScope scope(DRAW_CALL_SET_TEXTURE);
    scope.record.args[0] = stage;
    scope.record.args[1] = static_cast<int32_t>(texture);
    if (!Display.open)
    {
        return scope.Result(DRAW_ERR_NO_DISPLAY);
    }
    if (stage < 0 || stage >= DRAW_STAGE_COUNT)
    {
        return scope.Result(DRAW_ERR_BAD_ARGUMENT);
    }
    // Handle 0 unbinds the stage and succeeds. A stale handle unbinds it too but returns an error,
    // so the stage does not go on using its previous texture.
    int slot = texture ? SlotOf(texture) : -1;
    ++StateGeneration;
    if (texture && slot < 0)
    {
        BoundSlot[stage] = -1;
        return scope.Result(DRAW_ERR_BAD_HANDLE);
    }
    BoundSlot[stage] = slot;
    return scope.Result(DRAW_OK);
}

DrawTexture DrawGetTexture(int stage)
{
    DrawDeviceLock lock;
    if (stage < 0 || stage >= DRAW_STAGE_COUNT || BoundSlot[stage] < 0)
    {
        return 0;
    }
    // The handle is rebuilt from the slot. FreeSlot clears bindings, so a bound slot is a live
    // one.
    return HandleOf(BoundSlot[stage]);
}

int64_t DrawTextureMemory()
{
    DrawDeviceLock lock;
    return TextureMemoryOverride >= 0 ? TextureMemoryOverride : Backend->textureMemory();
}

void DrawOverrideTextureMemory(int64_t bytes)
{
    DrawDeviceLock lock;
    TextureMemoryOverride = bytes < 0 ? -1 : bytes;
}

// Like the accessors after it, takes no lock, so the caller must hold it. The pointer is to the
// live slot, whose contents change once it is freed and reused.
const DrawTextureSlot* DrawTextureSlotAt(int slot)
{
    return slot >= 0 && slot < DRAW_MAX_TEXTURES && Textures[slot].inUse ? &Textures[slot]
                                                                         : nullptr;
}

int DrawBoundTextureSlot(int stage)
{
    return stage >= 0 && stage < DRAW_STAGE_COUNT ? BoundSlot[stage] : -1;
}

const uint32_t* DrawRenderStateValues()
{
    return RenderStates;
}

const uint32_t* DrawStageStateValues(int stage)
{
    // An out-of-range stage gives the values of stage 0, so the pointer is never null.
    return StageStates[stage >= 0 && stage < DRAW_STAGE_COUNT ? stage : 0];
}

float DrawLodBiasValue(int stage)
{
    return stage >= 0 && stage < DRAW_STAGE_COUNT ? LodBias[stage] : 0.0f;
}

// The count can wrap, so compare it for equality and not for order.
uint32_t DrawStateGeneration()
{
    return StateGeneration;
}
