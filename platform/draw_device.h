// The draw device: display adapters and modes, the display (back buffer, Z buffer, present),
// render states, screen-space drawing and textures. Two backends: OpenGL through SDL, and a
// recorder that logs every call for tests (platform/draw_recorder.h).
//
// Every call takes the device lock, so the loading-screen thread and the main thread may both
// use the device; a thread that needs several calls to stay together holds DrawLockDevice.
#pragma once
#include <cstdint>

// Results. 0 is success; the others are shown in error boxes as 0x%08X.
enum DrawResult : uint32_t
{
    DRAW_OK = 0,
    DRAW_ERR_FAILED = 0x8A770001,
    DRAW_ERR_NO_ADAPTER = 0x8A770002,    // no adapter is open
    DRAW_ERR_CREATE_FAILED = 0x8A770003, // the adapter object could not be made
    DRAW_ERR_NO_DISPLAY = 0x8A770004,    // no display has been created
    DRAW_ERR_BAD_ARGUMENT = 0x8A770005,
    DRAW_ERR_UNSUPPORTED = 0x8A770006,
    DRAW_ERR_SURFACE_LOST = 0x8A770007,
    DRAW_ERR_OUT_OF_MEMORY = 0x8A770008,
    DRAW_ERR_BAD_HANDLE = 0x8A770009, // a stale or unknown texture handle
};

enum DrawBackendKind
{
    DRAW_BACKEND_GL = 0,
    DRAW_BACKEND_RECORDER,
};

// Chooses the backend; the open adapter and display of the previous one are released first.
// The game uses the GL backend unless told otherwise.
void DrawUseBackend(int kind);
int DrawCurrentBackend();

// ---- Adapters and display modes

constexpr int DRAW_DESCRIPTION_SIZE = 128;

struct DrawAdapterInfo
{
    int index;
    char description[DRAW_DESCRIPTION_SIZE];
    char name[32];
};

struct DrawModeInfo
{
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t refreshRate; // 0 when unknown
    int32_t rgb;         // 0 for palettised or other non-RGB formats
};

struct DrawAdapterCaps
{
    int32_t canRenderWindowed;
    int32_t primaryGamma; // a gamma ramp can be set on the display
};

// Calls back once per adapter until the callback returns 0.
typedef int (*DrawAdapterCallback)(const DrawAdapterInfo& adapter, void* context);
uint32_t DrawEnumerateAdapters(DrawAdapterCallback callback, void* context);
// Opens one adapter (closing the one open before). On failure nothing is open: either
// DRAW_ERR_CREATE_FAILED (the object could not be made) or another code (it would not start).
uint32_t DrawOpenAdapter(int index);
void DrawCloseAdapter(); // releases the display too
int DrawIsAdapterOpen();
typedef int (*DrawModeCallback)(const DrawModeInfo& mode, void* context);
uint32_t DrawEnumerateModes(DrawModeCallback callback, void* context);
uint32_t DrawGetAdapterCaps(DrawAdapterCaps* caps);
// Full screen takes the display over; windowed shares the desktop.
uint32_t DrawSetCooperation(int fullScreen);
// Puts the desktop back as it was before a full-screen mode change.
uint32_t DrawRestoreDisplayMode();

// ---- Z-buffer formats

enum DrawZFormatFlags
{
    DRAW_ZFORMAT_DEPTH = 0x1,
    DRAW_ZFORMAT_STENCIL = 0x2,
};

struct DrawZFormat
{
    uint32_t flags; // exactly DRAW_ZFORMAT_DEPTH for a plain Z buffer
    int32_t depthBits;
    int32_t stencilBits;
};

typedef int (*DrawZFormatCallback)(const DrawZFormat& format, void* context);
uint32_t DrawEnumerateZFormats(DrawZFormatCallback callback, void* context);

// ---- The display

enum DrawDisplayStep
{
    DRAW_STEP_NONE = 0,
    DRAW_STEP_DISPLAY_MODE, // the full-screen mode could not be set
    DRAW_STEP_Z_BUFFER,
    DRAW_STEP_SURFACES, // the front or back buffer
    DRAW_STEP_DEVICE,   // the drawing context
};

struct DrawDisplayRequest
{
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel; // 16 or 32
    int32_t refreshRate;  // 0 for the default
    int32_t fullScreen;
    int32_t depthBits; // of the chosen Z format
};

struct DrawDisplayInfo
{
    int32_t open;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t refreshRate;
    int32_t fullScreen;
    int32_t depthBits; // what the Z buffer really has
};

// Creates the back buffer, Z buffer and device for the open adapter, replacing any display
// made before (its textures are released). On failure *failedStep says which part failed.
uint32_t DrawCreateDisplay(const DrawDisplayRequest& request, DrawDisplayInfo* info,
                           int* failedStep);
void DrawReleaseDisplay();
int DrawIsDisplayOpen();
DrawDisplayInfo DrawGetDisplayInfo();

struct DrawDeviceCaps
{
    int32_t triangleCaps;         // the device describes its triangle drawing
    int32_t colourKeyTransparent; // textures can have a transparent colour key
    int32_t sortIndependentAntialias;
    uint32_t filterMask;    // bit per DrawFilter value - 1 the device supports
    uint32_t mipFilterMask; // bit per DrawMipFilter value - 1
    int32_t maxTextureSize;
};

uint32_t DrawGetDeviceCaps(DrawDeviceCaps* caps);

// The device viewport in back-buffer pixels; drawing and clears are kept inside it.
uint32_t DrawSetViewport(int x, int y, int width, int height);

struct DrawRect
{
    int32_t x1, y1, x2, y2; // x2 and y2 exclusive
};

enum DrawClearFlags
{
    DRAW_CLEAR_TARGET = 0x1,
    DRAW_CLEAR_ZBUFFER = 0x2,
};

// Clears each rectangle (inside the viewport) to an ARGB colour and/or a Z value.
uint32_t DrawClear(const DrawRect* rects, int count, uint32_t flags, uint32_t colour, float z);
uint32_t DrawBeginScene();
uint32_t DrawEndScene();
// Shows the back buffer, waiting for the vertical blank when vsync is set. The back buffer
// keeps its contents.
uint32_t DrawPresent(int vsync);

// 256 entries per channel; DRAW_ERR_UNSUPPORTED where the display has no gamma ramp.
uint32_t DrawSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue);

// Reads back-buffer pixels as ARGB words, rows from the top. GL backend only.
uint32_t DrawReadPixels(int x, int y, int width, int height, uint32_t* argb);

// ---- Lost surfaces. GL never loses them; the hook marks the front buffer, the Z buffer and
// every texture lost, as losing a full-screen display to another program does.

enum DrawSurface
{
    DRAW_SURFACE_PRIMARY = 0,
    DRAW_SURFACE_ZBUFFER,
};

void DrawSimulateSurfaceLoss();
int DrawIsSurfaceLost(int surface);
uint32_t DrawRestoreSurface(int surface);

// ---- Render states

enum DrawRenderState
{
    DRAW_RS_FILL_MODE = 0, // DrawFill
    DRAW_RS_CULL_MODE,     // DrawCull
    DRAW_RS_Z_ENABLE,      // 0 or 1
    DRAW_RS_Z_WRITE,       // 0 or 1
    DRAW_RS_Z_FUNC,        // DrawCompare
    DRAW_RS_ALPHA_BLEND,   // 0 or 1
    DRAW_RS_SRC_BLEND,     // DrawBlend
    DRAW_RS_DEST_BLEND,    // DrawBlend
    DRAW_RS_ALPHA_TEST,    // 0 or 1
    DRAW_RS_ALPHA_REF,     // 0..255
    DRAW_RS_ALPHA_FUNC,    // DrawCompare
    DRAW_RS_FOG_ENABLE,    // 0 or 1: vertex fog from the specular alpha
    DRAW_RS_FOG_COLOUR,    // ARGB
    DRAW_RS_SPECULAR,      // 0 or 1: add the specular colour
    DRAW_RS_DITHER,        // 0 or 1
    DRAW_RS_COLOUR_KEY,    // 0 or 1: keyed textures drop their transparent texels
    DRAW_RS_ANTIALIAS,     // 0 only
    DRAW_RENDER_STATE_COUNT,
};

enum DrawStageState
{
    DRAW_TSS_COLOUR_OP = 0, // DrawTextureOp
    DRAW_TSS_ALPHA_OP,      // DrawTextureOp
    DRAW_TSS_MIN_FILTER,    // DrawFilter
    DRAW_TSS_MAG_FILTER,    // DrawFilter
    DRAW_TSS_MIP_FILTER,    // DrawMipFilter
    DRAW_TSS_ADDRESS,       // DrawAddress
    DRAW_TSS_LOD_BIAS,      // float, through DrawSetStageStateFloat
    DRAW_STAGE_STATE_COUNT,
};

constexpr int DRAW_STAGE_COUNT = 2;

enum DrawFill
{
    DRAW_FILL_POINT = 1,
    DRAW_FILL_WIREFRAME = 2,
    DRAW_FILL_SOLID = 3,
};

enum DrawCull
{
    DRAW_CULL_NONE = 1,
    DRAW_CULL_CW = 2, // drops triangles wound clockwise on screen
    DRAW_CULL_CCW = 3,
};

enum DrawCompare
{
    DRAW_CMP_NEVER = 1,
    DRAW_CMP_LESS = 2,
    DRAW_CMP_EQUAL = 3,
    DRAW_CMP_LESS_EQUAL = 4,
    DRAW_CMP_GREATER = 5,
    DRAW_CMP_NOT_EQUAL = 6,
    DRAW_CMP_GREATER_EQUAL = 7,
    DRAW_CMP_ALWAYS = 8,
};

enum DrawBlend
{
    DRAW_BLEND_ZERO = 1,
    DRAW_BLEND_ONE = 2,
    DRAW_BLEND_SRC_COLOUR = 3,
    DRAW_BLEND_INV_SRC_COLOUR = 4,
    DRAW_BLEND_SRC_ALPHA = 5,
    DRAW_BLEND_INV_SRC_ALPHA = 6,
    DRAW_BLEND_DEST_ALPHA = 7,
    DRAW_BLEND_INV_DEST_ALPHA = 8,
    DRAW_BLEND_DEST_COLOUR = 9,
    DRAW_BLEND_INV_DEST_COLOUR = 10,
};

// Stage 0's argument 1 is the texture (opaque white when none is bound), argument 2 the
// diffuse colour.
enum DrawTextureOp
{
    DRAW_TOP_DISABLE = 1,
    DRAW_TOP_SELECT_ARG1 = 2,
    DRAW_TOP_SELECT_ARG2 = 3,
    DRAW_TOP_MODULATE = 4,
    DRAW_TOP_MODULATE_2X = 5,
    DRAW_TOP_ADD = 6,
};

enum DrawFilter
{
    DRAW_FILTER_POINT = 1,
    DRAW_FILTER_LINEAR = 2,
    DRAW_FILTER_ANISOTROPIC = 3,
};

enum DrawMipFilter
{
    DRAW_MIP_NONE = 1,
    DRAW_MIP_POINT = 2,
    DRAW_MIP_LINEAR = 3,
};

enum DrawAddress
{
    DRAW_ADDRESS_WRAP = 1,
    DRAW_ADDRESS_MIRROR = 2,
    DRAW_ADDRESS_CLAMP = 3,
};

// States start at these values whenever a display is created: fill solid, cull CCW, Z on,
// Z write on, Z less-equal, blend off, ONE / ZERO, alpha test on with greater-or-equal against
// 0, fog off with colour 0, specular off, dither off, colour key off, antialias 0; stage 0
// modulates colour and selects the texture's alpha, stage 1 is disabled; point filters, no
// mip filter, wrap addressing, LOD bias 0.
uint32_t DrawSetRenderState(int state, uint32_t value);
uint32_t DrawSetStageState(int stage, int state, uint32_t value);
uint32_t DrawSetStageStateFloat(int stage, int state, float value);
uint32_t DrawGetRenderState(int state);
uint32_t DrawGetStageState(int stage, int state);
float DrawGetStageStateFloat(int stage, int state);

// ---- Screen vertices and drawing

// Pre-transformed vertex: pixels, Z-buffer value 0..1, reciprocal view depth, ARGB diffuse,
// specular whose alpha is the fog factor (255 clear, 0 full fog colour), texture coordinates.
struct DrawVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};

// The same without texture coordinates; drawn untextured.
struct DrawColourVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
};

static_assert(sizeof(DrawVertex) == 32, "screen vertex is 32 bytes");
static_assert(sizeof(DrawColourVertex) == 24, "untextured screen vertex is 24 bytes");

enum DrawVertexFormat
{
    DRAW_VERTEX_TEXTURED = 0, // DrawVertex
    DRAW_VERTEX_COLOUR,       // DrawColourVertex
};

enum DrawPrimitiveType
{
    DRAW_PRIM_POINT_LIST = 0,
    DRAW_PRIM_LINE_LIST,
    DRAW_PRIM_TRIANGLE_LIST,
    DRAW_PRIM_TRIANGLE_FAN,
};

// Flags are the caller's clipping hints; the device clips every primitive to the viewport and
// the near and far planes whatever they say.
enum DrawPrimitiveFlags
{
    DRAW_FLAG_NO_EXTENTS = 0x8,
    DRAW_FLAG_NO_CLIP = 0x4,
};

constexpr int DRAW_MAX_VERTICES = 65536;
constexpr int DRAW_MAX_INDICES = 3 * 65536;

uint32_t DrawPrimitive(int type, int format, const void* vertices, int vertexCount, uint32_t flags);
// Every index must name one of the vertexCount vertices, or nothing is drawn.
uint32_t DrawIndexedPrimitive(int type, int format, const void* vertices, int vertexCount,
                              const uint16_t* indices, int indexCount, uint32_t flags);

// ---- Textures

// A texture handle: 0 is none; a released texture's handle is refused from then on.
typedef uint32_t DrawTexture;

enum DrawTextureFormat
{
    DRAW_TEXTURE_1555 = 0, // 16-bit: alpha bit 15, then 5 bits each of red, green, blue
    DRAW_TEXTURE_8888,     // 32-bit ARGB
};

struct DrawPixelFormat
{
    int32_t textureFormat; // DrawTextureFormat, or -1 for one the device cannot create
    int32_t bitsPerPixel;
    uint32_t flags; // DrawPixelFlags
    uint32_t redMask, greenMask, blueMask, alphaMask;
};

enum DrawPixelFlags
{
    DRAW_PIXEL_RGB = 0x1,
    DRAW_PIXEL_ALPHA_PIXELS = 0x2, // has an alpha channel beside the colour
    DRAW_PIXEL_ALPHA_ONLY = 0x4,
    DRAW_PIXEL_ZBUFFER = 0x8,
};

typedef int (*DrawPixelFormatCallback)(const DrawPixelFormat& format, void* context);
// The texture formats of the display's device.
uint32_t DrawEnumerateTextureFormats(DrawPixelFormatCallback callback, void* context);

constexpr int DRAW_MAX_TEXTURES = 1024;
constexpr int DRAW_MAX_TEXTURE_LEVELS = 2;

// A texture of 1 or 2 levels (the second half the size of the first), contents undefined
// until uploaded.
uint32_t DrawCreateTexture(int width, int height, int levels, int format, DrawTexture* texture);
// Copies one level from rows of pitch bytes: 16-bit words for 1555, 32-bit words for 8888.
uint32_t DrawUploadTexture(DrawTexture texture, int level, const void* pixels, int pitch);
// A keyed texture's transparent texels (alpha below half) are dropped while DRAW_RS_COLOUR_KEY
// is on.
uint32_t DrawSetTextureColourKey(DrawTexture texture, int keyed);
uint32_t DrawReleaseTexture(DrawTexture texture);
int DrawIsTextureLost(DrawTexture texture);
// Binds a texture to a stage; 0 binds none. Only stage 0 samples.
uint32_t DrawSetTexture(int stage, DrawTexture texture);
DrawTexture DrawGetTexture(int stage);

// The texture memory the device offers, in bytes; a test or a setting can override it
// (a negative value removes the override).
int64_t DrawTextureMemory();
void DrawOverrideTextureMemory(int64_t bytes);

// ---- Counters: every call above is counted by kind.

enum DrawCall
{
    DRAW_CALL_ENUMERATE_ADAPTERS = 0,
    DRAW_CALL_OPEN_ADAPTER,
    DRAW_CALL_CLOSE_ADAPTER,
    DRAW_CALL_ENUMERATE_MODES,
    DRAW_CALL_GET_ADAPTER_CAPS,
    DRAW_CALL_SET_COOPERATION,
    DRAW_CALL_RESTORE_DISPLAY_MODE,
    DRAW_CALL_ENUMERATE_Z_FORMATS,
    DRAW_CALL_CREATE_DISPLAY,
    DRAW_CALL_RELEASE_DISPLAY,
    DRAW_CALL_GET_DEVICE_CAPS,
    DRAW_CALL_SET_VIEWPORT,
    DRAW_CALL_CLEAR,
    DRAW_CALL_BEGIN_SCENE,
    DRAW_CALL_END_SCENE,
    DRAW_CALL_PRESENT,
    DRAW_CALL_SET_GAMMA_RAMP,
    DRAW_CALL_READ_PIXELS,
    DRAW_CALL_SIMULATE_SURFACE_LOSS,
    DRAW_CALL_IS_SURFACE_LOST,
    DRAW_CALL_RESTORE_SURFACE,
    DRAW_CALL_SET_RENDER_STATE,
    DRAW_CALL_SET_STAGE_STATE,
    DRAW_CALL_DRAW_PRIMITIVE,
    DRAW_CALL_DRAW_INDEXED_PRIMITIVE,
    DRAW_CALL_ENUMERATE_TEXTURE_FORMATS,
    DRAW_CALL_CREATE_TEXTURE,
    DRAW_CALL_UPLOAD_TEXTURE,
    DRAW_CALL_SET_TEXTURE_COLOUR_KEY,
    DRAW_CALL_RELEASE_TEXTURE,
    DRAW_CALL_IS_TEXTURE_LOST,
    DRAW_CALL_SET_TEXTURE,
    DRAW_CALL_KIND_COUNT,
};

int DrawCallCount(int call);
void DrawResetCallCounts();
const char* DrawCallName(int call);
// Calls the OpenGL backend has made into GL (context switches and buffer swaps included) since
// the program started; the recorder makes none. For benchmarks.
uint64_t DrawGlCallCount();

// ---- Sharing the device between threads

// Holds the device for the calling thread (recursive). While held, no other thread's call
// runs; the GL context is current on the holder.
void DrawLockDevice();
void DrawUnlockDevice();

// Call before a second thread starts drawing and after it has finished. While sharing, the
// GL context is handed to whichever thread holds the lock and given up when it lets go.
void DrawBeginSharing();
void DrawEndSharing();

struct DrawDeviceLock
{
    DrawDeviceLock()
    {
        DrawLockDevice();
    }
    ~DrawDeviceLock()
    {
        DrawUnlockDevice();
    }
    DrawDeviceLock(const DrawDeviceLock&) = delete;
    DrawDeviceLock& operator=(const DrawDeviceLock&) = delete;
};
