// The GL backend of the draw device: an OpenGL 3.3 core context on the main window. The game
// draws straight into the window's own framebuffer when that has the display mode's size and
// format; otherwise into an off-screen framebuffer of the mode's size (565 or 8888 colour, a Z
// buffer of the chosen depth), shown by a blit on present. One shader per state family turns
// screen vertices back into clip coordinates and does the texture stage, alpha test and fog.
#include "platform/draw_backend.h"
#include "platform/draw_gl_functions.h"
#include "platform/frame_pacing.h"
#include "platform/message_box.h"
#include "platform/sdl_window.h"
#include "platform/x11_errors.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif

namespace
{
constexpr int64_t GL_TEXTURE_MEMORY = 256ll << 20;

// Sizes offered beside the screen's own modes, for windows and stretched full screen.
const int WindowedSizes[][2] = {{320, 240},  {640, 480},  {800, 600},   {1024, 768},
                                {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};

const char* const VertexShaderSource = R"(#version 330 core
layout(location = 0) in vec4 aPosition; // x, y, z, rhw
layout(location = 1) in vec4 aDiffuse;  // bytes b, g, r, a
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aTexCoord;
uniform vec2 uTargetSize;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTexCoord;
void main()
{
    // w = 1 / rhw, so a corner behind the eye (negative rhw) is clipped exactly. A zero,
    // infinite or NaN rhw, or one so small that its reciprocal overflows, draws at w = 1.
    float w = 1.0;
    float rhw = aPosition.w;
    if (!isinf(rhw) && abs(rhw) >= 1.0e-37)
    {
        w = 1.0 / rhw;
    }
    // Vertices address pixel centres at whole coordinates; GL puts them at halves. The extra
    // 1/256 pixel up and left puts no pixel centre exactly on an edge that lies on whole
    // coordinates, so such edges cover pixels by the top-left rule whatever GL's own tie rule.
    float x = (aPosition.x + 0.5 - 1.0 / 256.0) * 2.0 / uTargetSize.x - 1.0;
    float y = 1.0 - (aPosition.y + 0.5 - 1.0 / 256.0) * 2.0 / uTargetSize.y;
    float z = aPosition.z * 2.0 - 1.0;
    gl_Position = vec4(x * w, y * w, z * w, w);
    vDiffuse = aDiffuse.bgra;
    vSpecular = aSpecular.bgra;
    vTexCoord = aTexCoord;
}
)";

// One program per vertex format and state family: what a family leaves out (the colour key, the
// alpha test, specular, fog, the general texture operation) costs a software rasteriser nothing,
// and gives the same pixels as the general form with those states off. The texture stage's
// operation is k.x * t * d + k.y * t + k.z * d; the alpha test passes where the mask has the
// relation (less, equal, greater) of the alpha to the reference.
const char* const FragmentShaderSource = R"(
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTexCoord;
#ifdef TEXTURED
uniform sampler2D uTexture;
#endif
uniform vec3 uColourOp;
uniform vec3 uAlphaOp;
uniform vec3 uAlphaPass;
uniform float uAlphaRef;
uniform vec3 uFogColour;
out vec4 oColour;

void main()
{
#ifdef TEXTURED
    vec4 t = texture(uTexture, vTexCoord);
#ifdef COLOUR_KEY
    if (t.a < 0.5)
    {
        discard;
    }
#endif
#else
    vec4 t = vec4(1.0);
#endif
    vec4 d = vDiffuse;
#ifdef MODULATE
    vec3 rgb = t.rgb * d.rgb;
    float a = t.a * d.a;
#else
    vec3 rgb = min(uColourOp.x * t.rgb * d.rgb + uColourOp.y * t.rgb + uColourOp.z * d.rgb,
                   vec3(1.0));
    float a = min(uAlphaOp.x * t.a * d.a + uAlphaOp.y * t.a + uAlphaOp.z * d.a, 1.0);
#endif
#ifdef ALPHA_TEST
    float a8 = floor(a * 255.0 + 0.5);
    vec3 relation = vec3(a8 < uAlphaRef, a8 == uAlphaRef, a8 > uAlphaRef);
    if (dot(relation, uAlphaPass) == 0.0)
    {
        discard;
    }
#endif
#ifdef SPECULAR
    rgb = min(rgb + vSpecular.rgb, vec3(1.0));
#endif
#ifdef FOG
    rgb = mix(uFogColour, rgb, vSpecular.a);
#endif
    oColour = vec4(rgb, a);
}
)";

// The state families, as bits of a program's index within its vertex format.
enum ProgramVariant
{
    V_COLOUR_KEY = 1,
    V_ALPHA_TEST = 2,
    V_SPECULAR = 4,
    V_FOG = 8,
    V_MODULATE = 16,
    V_COUNT = 32,
};

const char* const VariantDefines[] = {"#define COLOUR_KEY 1\n", "#define ALPHA_TEST 1\n",
                                      "#define SPECULAR 1\n", "#define FOG 1\n",
                                      "#define MODULATE 1\n"};

enum Uniform
{
    U_TARGET_SIZE = 0,
    U_TEXTURE,
    U_COLOUR_OP,
    U_ALPHA_OP,
    U_ALPHA_PASS,
    U_ALPHA_REF,
    U_FOG_COLOUR,
    U_COUNT,
};

const char* const UniformNames[U_COUNT] = {
    "uTargetSize", "uTexture", "uColourOp", "uAlphaOp", "uAlphaPass", "uAlphaRef", "uFogColour",
};

// Coefficients of each DrawTextureOp (from DRAW_TOP_DISABLE on) for t * d, t and d.
const float TextureOpCoefficients[6][3] = {
    {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {0, 1, 1},
};

// The relations (less, equal, greater) each DrawCompare value (from DRAW_CMP_NEVER on) passes.
const float CompareMasks[8][3] = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1},
};

struct GlProgram
{
    GLuint id = 0;
    GLint locations[U_COUNT] = {};
    float values[U_COUNT][3] = {};
    int known = 0;
};

// Vertices and indices stream through one buffer that lives as long as the display: each draw
// appends its data, and the cursor wraps to the start once the end is reached. Where the
// driver can keep the buffer mapped, a fence guards each quarter against being overwritten
// while earlier draws may still read it; elsewhere each write maps its own range unsynchronised
// and the wrap orphans the old storage. A segment holds little more than the largest draw: the
// whole buffer stays resident while the display lives, and a software driver that finishes
// queued work at each fence holds less of it at once.
constexpr GLsizeiptr STREAM_SEGMENT = 39 << 16; // a multiple of both vertex sizes
constexpr int STREAM_SEGMENTS = 4;
constexpr GLsizeiptr STREAM_SIZE = STREAM_SEGMENT * STREAM_SEGMENTS;
static_assert(STREAM_SEGMENT % sizeof(DrawVertex) == 0 &&
                  STREAM_SEGMENT % sizeof(DrawColourVertex) == 0,
              "a segment starts on a vertex of either size");
static_assert(static_cast<GLsizeiptr>(DRAW_MAX_VERTICES * sizeof(DrawVertex) +
                                      DRAW_MAX_INDICES * sizeof(uint16_t)) <= STREAM_SEGMENT,
              "the largest draw fits one segment");

struct GlStream
{
    GLuint buffer = 0;
    uint8_t* mapped = nullptr; // the persistent mapping, or none
    GLsizeiptr cursor = 0;
    int segment = 0;
    GLsync fences[STREAM_SEGMENTS] = {};
};

// The sampler parameters GL holds; -1 (or NaN) before the first send.
struct GlSamplerState
{
    GLint minFilter = -1;
    GLint magFilter = -1;
    GLint wrap = -1;
    float lodBias = std::numeric_limits<float>::quiet_NaN();
    float anisotropy = -1.0f;
};

struct GlDisplay
{
    SDL_GLContext context = nullptr;
    GlFunctions gl{};
    GLuint framebuffer = 0;
    GLuint colourBuffer = 0;
    GLuint depthBuffer = 0;
    // Whether the window's framebuffer can stand in for the off-screen one at the mode's size,
    // whether frames go there now, and whether the next clear or draw should look again.
    int windowMatches = 0;
    int direct = 0;
    int targetPending = 0;
    GlProgram programs[2][V_COUNT]; // by vertex format (textured, untextured) and variant;
                                    // built on first use
    GlProgram* currentProgram = nullptr;
    GLuint vertexArrays[2] = {};
    int boundFormat = -1; // whose vertex array is bound
    GlStream stream;
    GLuint sampler = 0;
    GlSamplerState samplerState;
    GLuint textures[DRAW_MAX_TEXTURES] = {};
    GLuint whiteTexture = 0; // what a textured draw samples with no texture bound
    int width = 0;
    int height = 0;
    int swapInterval = -1;
    FramePacer pacer;
    float maxAnisotropy = 0.0f;
    // What GL holds now, so each draw only sends the differences.
    uint32_t applied[DRAW_RENDER_STATE_COUNT] = {};
    int appliedTexture = -2;
    int statesKnown = 0;
    // The front's state count when the states were last sent, and per program whether its
    // uniforms and texture were sent since.
    uint32_t syncedGeneration = 0;
    int programSynced[2] = {};
    GlProgram* syncedPrograms[2] = {};
};

GlDisplay Gl;
int OpenDisplayIndex = -1;
int CooperationFullScreen = 0;
int ModeChanged = 0;
std::thread::id ContextOwner;

void ReportGl(const char* what)
{
    std::string text = std::string("OpenGL: ") + what + "\n";
    PlatformDebugOutput(text.c_str());
}

// Reports what GL noted since the last check; true when it noted nothing.
bool CheckGlErrors(const char* when)
{
    GLenum first = Gl.gl.GetError();
    if (first == GL_NO_ERROR)
    {
        return true;
    }
    // Errors queue up; take them all so the next check starts clean.
    int more = 0;
    while (Gl.gl.GetError() != GL_NO_ERROR && more < 32)
    {
        ++more;
    }
    char text[128];
    snprintf(text, sizeof(text), "error 0x%04X %s (%d more)", first, when, more);
    ReportGl(text);
    return false;
}

GLenum CompareToGl(uint32_t value)
{
    static const GLenum table[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value < 9 ? table[value] : GL_ALWAYS;
}

GLenum BlendToGl(uint32_t value)
{
    static const GLenum table[] = {GL_ONE,
                                   GL_ZERO,
                                   GL_ONE,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR};
    return value < 11 ? table[value] : GL_ONE;
}

void SetEnabled(GLenum capability, bool on)
{
    if (on)
    {
        Gl.gl.Enable(capability);
    }
    else
    {
        Gl.gl.Disable(capability);
    }
}

// ---- Adapters

uint32_t GlEnumerateAdapters(DrawAdapterCallback callback, void* context)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
    {
        return DRAW_OK;
    }
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i)
    {
        DrawAdapterInfo info{};
        info.index = i;
        const char* name = SDL_GetDisplayName(i);
        snprintf(info.description, sizeof(info.description), "OpenGL display %d (%s)", i + 1,
                 name ? name : "unnamed");
        snprintf(info.name, sizeof(info.name), "display%d", i + 1);
        if (!callback(info, context))
        {
            break;
        }
    }
    return DRAW_OK;
}

uint32_t GlOpenAdapter(int index)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || index < 0 || index >= SDL_GetNumVideoDisplays())
    {
        return DRAW_ERR_CREATE_FAILED;
    }
    OpenDisplayIndex = index;
    return DRAW_OK;
}

void GlCloseAdapter()
{
    OpenDisplayIndex = -1;
}

uint32_t GlEnumerateModes(DrawModeCallback callback, void* context)
{
    std::vector<DrawModeInfo> modes;
    auto add = [&](int width, int height, int refresh)
    {
        for (int bits : {16, 32})
        {
            auto same = [&](const DrawModeInfo& m)
            { return m.width == width && m.height == height && m.bitsPerPixel == bits; };
            if (std::find_if(modes.begin(), modes.end(), same) == modes.end())
            {
                modes.push_back(DrawModeInfo{width, height, bits, refresh, 1});
            }
        }
    };
    int count = SDL_GetNumDisplayModes(OpenDisplayIndex);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(OpenDisplayIndex, i, &mode) == 0 && mode.w >= 640 && mode.h >= 480)
        {
            add(mode.w, mode.h, mode.refresh_rate);
        }
    }
    for (const auto& size : WindowedSizes)
    {
        add(size[0], size[1], 0);
    }
    std::sort(modes.begin(), modes.end(),
              [](const DrawModeInfo& a, const DrawModeInfo& b)
              {
                  if (a.width != b.width)
                  {
                      return a.width < b.width;
                  }
                  if (a.height != b.height)
                  {
                      return a.height < b.height;
                  }
                  return a.bitsPerPixel < b.bitsPerPixel;
              });
    for (const DrawModeInfo& mode : modes)
    {
        if (!callback(mode, context))
        {
            break;
        }
    }
    return DRAW_OK;
}

uint32_t GlGetAdapterCaps(DrawAdapterCaps* caps)
{
    caps->canRenderWindowed = 1;
    // A ramp that can be read and written back unchanged means gamma control works.
    SDL_Window* window = PlatformSdlWindow();
    Uint16 r[256], g[256], b[256];
    caps->primaryGamma = window && SDL_GetWindowGammaRamp(window, r, g, b) == 0 &&
                         SDL_SetWindowGammaRamp(window, r, g, b) == 0;
    return DRAW_OK;
}

uint32_t GlSetCooperation(int fullScreen)
{
    if (!PlatformSdlWindow())
    {
        return DRAW_ERR_FAILED;
    }
    CooperationFullScreen = fullScreen;
    return DRAW_OK;
}

uint32_t GlRestoreDisplayMode()
{
    SDL_Window* window = PlatformSdlWindow();
    if (window && ModeChanged)
    {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        ModeChanged = 0;
    }
    return DRAW_OK;
}

uint32_t GlEnumerateZFormats(DrawZFormatCallback callback, void* context)
{
    const DrawZFormat formats[] = {
        {DRAW_ZFORMAT_DEPTH, 24, 0},
        {DRAW_ZFORMAT_DEPTH | DRAW_ZFORMAT_STENCIL, 24, 8},
        {DRAW_ZFORMAT_DEPTH, 32, 0},
    };
    for (const DrawZFormat& format : formats)
    {
        if (!callback(format, context))
        {
            break;
        }
    }
    return DRAW_OK;
}

// ---- The display

// Full screen in the exact mode when the screen has it, else stretched over the desktop.
int SetWindowForDisplay(SDL_Window* window, const DrawDisplayRequest& request)
{
    if (!request.fullScreen)
    {
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
        {
            SDL_SetWindowFullscreen(window, 0);
        }
        SDL_SetWindowSize(window, request.width, request.height);
        return 1;
    }
    int count = SDL_GetNumDisplayModes(OpenDisplayIndex);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(OpenDisplayIndex, i, &mode) == 0 && mode.w == request.width &&
            mode.h == request.height &&
            (request.refreshRate == 0 || mode.refresh_rate == request.refreshRate))
        {
            if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
            {
                return 0;
            }
            ModeChanged = 1;
            return 1;
        }
    }
    return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

GLuint CompileShader(GLenum kind, const char* prefix, const char* source)
{
    GLuint shader = Gl.gl.CreateShader(kind);
    const char* parts[2] = {prefix, source};
    Gl.gl.ShaderSource(shader, 2, parts, nullptr);
    Gl.gl.CompileShader(shader);
    GLint ok = 0;
    Gl.gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        Gl.gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ReportGl(log);
        Gl.gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

bool BuildProgram(GlProgram* program, bool textured, int variant)
{
    std::string prefix = "#version 330 core\n";
    if (textured)
    {
        prefix += "#define TEXTURED 1\n";
    }
    for (int bit = 0; (1 << bit) < V_COUNT; ++bit)
    {
        if (variant & (1 << bit))
        {
            prefix += VariantDefines[bit];
        }
    }
    GLuint vs = CompileShader(GL_VERTEX_SHADER, "", VertexShaderSource);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, prefix.c_str(), FragmentShaderSource);
    if (!vs || !fs)
    {
        return false;
    }
    program->id = Gl.gl.CreateProgram();
    Gl.gl.AttachShader(program->id, vs);
    Gl.gl.AttachShader(program->id, fs);
    Gl.gl.LinkProgram(program->id);
    Gl.gl.DeleteShader(vs);
    Gl.gl.DeleteShader(fs);
    GLint ok = 0;
    Gl.gl.GetProgramiv(program->id, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        Gl.gl.GetProgramInfoLog(program->id, sizeof(log), nullptr, log);
        ReportGl(log);
        return false;
    }
    for (int i = 0; i < U_COUNT; ++i)
    {
        program->locations[i] = Gl.gl.GetUniformLocation(program->id, UniformNames[i]);
    }
    Gl.gl.UseProgram(program->id);
    Gl.gl.Uniform1i(program->locations[U_TEXTURE], 0);
    Gl.gl.Uniform2f(program->locations[U_TARGET_SIZE], static_cast<float>(Gl.width),
                    static_cast<float>(Gl.height));
    Gl.currentProgram = program;
    return true;
}

// The general programs, which every state can use: a display that cannot build them fails.
bool BuildPrograms()
{
    return BuildProgram(&Gl.programs[DRAW_VERTEX_TEXTURED][0], true, 0) &&
           BuildProgram(&Gl.programs[DRAW_VERTEX_COLOUR][0], false, 0);
}

// The stream buffer, mapped for good where the driver allows it.
void BuildStream()
{
    GlStream& st = Gl.stream;
    Gl.gl.GenBuffers(1, &st.buffer);
    Gl.gl.BindBuffer(GL_ARRAY_BUFFER, st.buffer);
    if (Gl.gl.BufferStorage)
    {
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        Gl.gl.BufferStorage(GL_ARRAY_BUFFER, STREAM_SIZE, nullptr, flags);
        st.mapped =
            static_cast<uint8_t*>(Gl.gl.MapBufferRange(GL_ARRAY_BUFFER, 0, STREAM_SIZE, flags));
        if (!st.mapped)
        {
            // Immutable storage cannot be given a second chance: start again without it.
            Gl.gl.DeleteBuffers(1, &st.buffer);
            Gl.gl.GenBuffers(1, &st.buffer);
            Gl.gl.BindBuffer(GL_ARRAY_BUFFER, st.buffer);
        }
    }
    if (!st.mapped)
    {
        Gl.gl.BufferData(GL_ARRAY_BUFFER, STREAM_SIZE, nullptr, GL_STREAM_DRAW);
    }
    Gl.gl.GetError(); // a failed persistent map is not an error of the first draw
}

void WaitForFence(GLsync* fence)
{
    if (!*fence)
    {
        return;
    }
    GLenum result;
    do
    {
        result = Gl.gl.ClientWaitSync(*fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    } while (result == GL_TIMEOUT_EXPIRED);
    Gl.gl.DeleteSync(*fence);
    *fence = nullptr;
}

// Room for bytes at a multiple of align in the stream; returns its offset.
GLsizeiptr ReserveStream(GLsizeiptr bytes, GLsizeiptr align)
{
    GlStream& st = Gl.stream;
    GLsizeiptr offset = (st.cursor + align - 1) / align * align;
    // One write stays inside one segment, so each fence covers whole writes.
    if (offset / STREAM_SEGMENT != (offset + bytes - 1) / STREAM_SEGMENT)
    {
        offset = (offset / STREAM_SEGMENT + 1) * STREAM_SEGMENT;
    }
    bool wrapped = offset + bytes > STREAM_SIZE;
    if (wrapped)
    {
        offset = 0;
    }
    int segment = static_cast<int>(offset / STREAM_SEGMENT);
    if (st.mapped && segment != st.segment)
    {
        st.fences[st.segment] = Gl.gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        WaitForFence(&st.fences[segment]);
    }
    else if (!st.mapped && wrapped)
    {
        Gl.gl.BufferData(GL_ARRAY_BUFFER, STREAM_SIZE, nullptr, GL_STREAM_DRAW);
    }
    st.segment = segment;
    st.cursor = offset + bytes;
    return offset;
}

// Copies parts into the stream at offset, one after another.
void WriteStream(GLsizeiptr offset, const void* first, GLsizeiptr firstBytes,
                 const void* second = nullptr, GLsizeiptr secondBytes = 0)
{
    GlStream& st = Gl.stream;
    uint8_t* to = st.mapped ? st.mapped + offset : nullptr;
    if (!to)
    {
        const GLbitfield flags =
            GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
        to = static_cast<uint8_t*>(
            Gl.gl.MapBufferRange(GL_ARRAY_BUFFER, offset, firstBytes + secondBytes, flags));
        if (!to)
        {
            return;
        }
    }
    memcpy(to, first, static_cast<size_t>(firstBytes));
    if (second)
    {
        memcpy(to + firstBytes, second, static_cast<size_t>(secondBytes));
    }
    if (!st.mapped)
    {
        Gl.gl.UnmapBuffer(GL_ARRAY_BUFFER);
    }
}

void ReleaseStream()
{
    for (GLsync& fence : Gl.stream.fences)
    {
        if (fence)
        {
            Gl.gl.DeleteSync(fence);
            fence = nullptr;
        }
    }
    // Deleting the buffer ends its mapping.
    Gl.gl.DeleteBuffers(1, &Gl.stream.buffer);
}

void BuildVertexArrays()
{
    BuildStream();
    Gl.gl.GenVertexArrays(2, Gl.vertexArrays);
    for (int format = 0; format < 2; ++format)
    {
        GLsizei stride =
            format == DRAW_VERTEX_TEXTURED ? sizeof(DrawVertex) : sizeof(DrawColourVertex);
        Gl.gl.BindVertexArray(Gl.vertexArrays[format]);
        Gl.gl.BindBuffer(GL_ARRAY_BUFFER, Gl.stream.buffer);
        Gl.gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, Gl.stream.buffer);
        Gl.gl.EnableVertexAttribArray(0);
        Gl.gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
        Gl.gl.EnableVertexAttribArray(1);
        Gl.gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<void*>(offsetof(DrawVertex, diffuse)));
        Gl.gl.EnableVertexAttribArray(2);
        Gl.gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<void*>(offsetof(DrawVertex, specular)));
        if (format == DRAW_VERTEX_TEXTURED)
        {
            Gl.gl.EnableVertexAttribArray(3);
            Gl.gl.VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<void*>(offsetof(DrawVertex, u)));
        }
    }
}

// The back buffer: colour of the mode's depth (565 falls back to 8888 where the driver cannot
// render to it) and the Z buffer.
int BuildBackBuffer(const DrawDisplayRequest& request, int* depthBits)
{
    Gl.gl.GenFramebuffers(1, &Gl.framebuffer);
    Gl.gl.BindFramebuffer(GL_FRAMEBUFFER, Gl.framebuffer);
    Gl.gl.GenRenderbuffers(1, &Gl.colourBuffer);
    Gl.gl.BindRenderbuffer(GL_RENDERBUFFER, Gl.colourBuffer);
    Gl.gl.RenderbufferStorage(GL_RENDERBUFFER, request.bitsPerPixel == 16 ? GL_RGB565 : GL_RGBA8,
                              request.width, request.height);
    Gl.gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  Gl.colourBuffer);
    auto usable = []
    {
        return Gl.gl.GetError() == GL_NO_ERROR &&
               Gl.gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    if (!usable() && request.bitsPerPixel == 16)
    {
        Gl.gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, request.width, request.height);
    }
    if (!usable())
    {
        return DRAW_STEP_SURFACES;
    }
    GLenum depthFormat = request.depthBits <= 16   ? GL_DEPTH_COMPONENT16
                         : request.depthBits <= 24 ? GL_DEPTH_COMPONENT24
                                                   : GL_DEPTH_COMPONENT32;
    Gl.gl.GenRenderbuffers(1, &Gl.depthBuffer);
    Gl.gl.BindRenderbuffer(GL_RENDERBUFFER, Gl.depthBuffer);
    Gl.gl.RenderbufferStorage(GL_RENDERBUFFER, depthFormat, request.width, request.height);
    Gl.gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  Gl.depthBuffer);
    if (Gl.gl.GetError() != GL_NO_ERROR ||
        Gl.gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        return DRAW_STEP_Z_BUFFER;
    }
    GLint bits = 0;
    Gl.gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    *depthBits = bits > 0 ? bits : request.depthBits;
    return DRAW_STEP_NONE;
}

// The window's framebuffer draws as the off-screen one does only with 8-bit colour channels
// and the same Z depth (its alpha is never seen: no blend reads the destination's); and
// read-back after a present must find the frame shown still in its back buffer, as a copying
// swap leaves it (a driver that flips buffers does not).
bool WindowFramebufferMatches(const DrawDisplayRequest& request, int depthBits)
{
    SDL_Window* window = PlatformSdlWindow();
    if (request.bitsPerPixel != 32 || PlatformXDisplayLost())
    {
        return false;
    }
    Gl.gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint sizes[3] = {};
    const GLenum channels[3] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                                GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                                GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE};
    for (int i = 0; i < 3; ++i)
    {
        Gl.gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, channels[i],
                                                  &sizes[i]);
    }
    GLint depth = 0;
    Gl.gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    bool same = Gl.gl.GetError() == GL_NO_ERROR && sizes[0] == 8 && sizes[1] == 8 &&
                sizes[2] == 8 && depth == depthBits;
    if (same)
    {
        // Two frames of all but black: the second must be what the back buffer holds after.
        SDL_GL_SetSwapInterval(0);
        Gl.swapInterval = 0;
        uint32_t kept = 0;
        for (int blue = 1; blue <= 2; ++blue)
        {
            Gl.gl.ClearColor(0.0f, 0.0f, blue / 255.0f, 1.0f);
            Gl.gl.Clear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
        }
        Gl.gl.ReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &kept);
        same = Gl.gl.GetError() == GL_NO_ERROR && (kept & 0xFFFFFF) == 2;
    }
    Gl.gl.BindFramebuffer(GL_FRAMEBUFFER, Gl.framebuffer);
    return same;
}

// Frames go into the window's framebuffer while it has the mode's size, else off-screen.
void ChooseFrameTarget()
{
    Gl.targetPending = 0;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(PlatformSdlWindow(), &width, &height);
    int direct = Gl.windowMatches && width == Gl.width && height == Gl.height;
    if (direct != Gl.direct)
    {
        Gl.direct = direct;
        Gl.gl.BindFramebuffer(GL_FRAMEBUFFER, direct ? 0 : Gl.framebuffer);
    }
}

void GlReleaseDisplay()
{
    if (!Gl.context)
    {
        return;
    }
    SDL_Window* window = PlatformSdlWindow();
    if (window)
    {
        SDL_GL_MakeCurrent(window, Gl.context);
    }
    if (Gl.gl.DeleteTextures)
    {
        for (GLuint& texture : Gl.textures)
        {
            if (texture)
            {
                Gl.gl.DeleteTextures(1, &texture);
            }
        }
        Gl.gl.DeleteTextures(1, &Gl.whiteTexture);
        Gl.gl.DeleteSamplers(1, &Gl.sampler);
        ReleaseStream();
        Gl.gl.DeleteVertexArrays(2, Gl.vertexArrays);
        for (auto& variants : Gl.programs)
        {
            for (GlProgram& program : variants)
            {
                if (program.id)
                {
                    Gl.gl.DeleteProgram(program.id);
                }
            }
        }
        Gl.gl.DeleteRenderbuffers(1, &Gl.colourBuffer);
        Gl.gl.DeleteRenderbuffers(1, &Gl.depthBuffer);
        Gl.gl.DeleteFramebuffers(1, &Gl.framebuffer);
    }
    if (window)
    {
        SDL_GL_MakeCurrent(window, nullptr);
    }
    SDL_GL_DeleteContext(Gl.context);
    Gl = GlDisplay{};
    ContextOwner = std::thread::id();
}

uint32_t GlCreateDisplay(const DrawDisplayRequest& request, DrawDisplayInfo* info, int* failedStep)
{
    GlReleaseDisplay();
    SDL_Window* window = PlatformSdlWindow();
    if (!window)
    {
        *failedStep = DRAW_STEP_SURFACES;
        return DRAW_ERR_FAILED;
    }
    if (!SetWindowForDisplay(window, request))
    {
        *failedStep = DRAW_STEP_DISPLAY_MODE;
        return DRAW_ERR_FAILED;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    Gl.context = SDL_GL_CreateContext(window);
    if (!Gl.context)
    {
        ReportGl(SDL_GetError());
        *failedStep = DRAW_STEP_DEVICE;
        return DRAW_ERR_FAILED;
    }
    ContextOwner = std::this_thread::get_id();
    Gl.width = request.width;
    Gl.height = request.height;
    if (!LoadGlFunctions(&Gl.gl))
    {
        ReportGl("an entry point is missing");
        GlReleaseDisplay();
        *failedStep = DRAW_STEP_DEVICE;
        return DRAW_ERR_FAILED;
    }
    int depthBits = 0;
    int step = BuildBackBuffer(request, &depthBits);
    if (step == DRAW_STEP_NONE && !BuildPrograms())
    {
        step = DRAW_STEP_DEVICE;
    }
    if (step != DRAW_STEP_NONE)
    {
        GlReleaseDisplay();
        *failedStep = step;
        return DRAW_ERR_FAILED;
    }
    BuildVertexArrays();
    const uint32_t white = 0xFFFFFFFF;
    Gl.gl.GenTextures(1, &Gl.whiteTexture);
    Gl.gl.BindTexture(GL_TEXTURE_2D, Gl.whiteTexture);
    Gl.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    Gl.gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    Gl.gl.GenSamplers(1, &Gl.sampler);
    Gl.gl.BindSampler(0, Gl.sampler);
    GLint anisotropy = 0;
    Gl.gl.GetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    Gl.maxAnisotropy = Gl.gl.GetError() == GL_NO_ERROR ? static_cast<float>(anisotropy) : 0.0f;
    Gl.gl.Viewport(0, 0, request.width, request.height);
    Gl.gl.Enable(GL_SCISSOR_TEST);
    Gl.gl.Scissor(0, 0, request.width, request.height);
    Gl.gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    Gl.windowMatches = WindowFramebufferMatches(request, depthBits);
    ChooseFrameTarget();

    info->width = request.width;
    info->height = request.height;
    info->bitsPerPixel = request.bitsPerPixel;
    info->refreshRate = request.refreshRate;
    info->fullScreen = request.fullScreen;
    info->depthBits = depthBits;
    return DRAW_OK;
}

uint32_t GlGetDeviceCaps(DrawDeviceCaps* caps)
{
    caps->triangleCaps = 1;
    caps->colourKeyTransparent = 1;
    caps->sortIndependentAntialias = 0;
    caps->filterMask = Gl.maxAnisotropy > 1.0f ? 7u : 3u;
    caps->mipFilterMask = 7;
    GLint size = 0;
    Gl.gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    caps->maxTextureSize = size;
    return DRAW_OK;
}

void ApplyScissor(const DrawRect& r)
{
    Gl.gl.Scissor(r.x1, Gl.height - r.y2, r.x2 - r.x1, r.y2 - r.y1);
}

uint32_t GlSetViewport(int x, int y, int width, int height)
{
    ApplyScissor(DrawRect{x, y, x + width, y + height});
    return DRAW_OK;
}

// Sends the sampler parameters of stage 0 that differ from what the sampler holds: the
// texture operations also live in the stage, and changing them must not touch the sampler.
void SyncSampler(const uint32_t* ss)
{
    GlSamplerState& held = Gl.samplerState;
    uint32_t minFilter = ss[DRAW_TSS_MIN_FILTER];
    uint32_t mip = ss[DRAW_TSS_MIP_FILTER];
    bool linear = minFilter != DRAW_FILTER_POINT;
    GLint min = static_cast<GLint>(linear ? (mip == DRAW_MIP_POINT    ? GL_LINEAR_MIPMAP_NEAREST
                                             : mip == DRAW_MIP_LINEAR ? GL_LINEAR_MIPMAP_LINEAR
                                                                      : GL_LINEAR)
                                          : (mip == DRAW_MIP_POINT    ? GL_NEAREST_MIPMAP_NEAREST
                                             : mip == DRAW_MIP_LINEAR ? GL_NEAREST_MIPMAP_LINEAR
                                                                      : GL_NEAREST));
    GLint mag = ss[DRAW_TSS_MAG_FILTER] == DRAW_FILTER_POINT ? GL_NEAREST : GL_LINEAR;
    GLint wrap = ss[DRAW_TSS_ADDRESS] == DRAW_ADDRESS_CLAMP    ? GL_CLAMP_TO_EDGE
                 : ss[DRAW_TSS_ADDRESS] == DRAW_ADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                                                               : GL_REPEAT;
    float lodBias = DrawLodBiasValue(0);
    if (min != held.minFilter)
    {
        Gl.gl.SamplerParameteri(Gl.sampler, GL_TEXTURE_MIN_FILTER, min);
        held.minFilter = min;
    }
    if (mag != held.magFilter)
    {
        Gl.gl.SamplerParameteri(Gl.sampler, GL_TEXTURE_MAG_FILTER, mag);
        held.magFilter = mag;
    }
    if (wrap != held.wrap)
    {
        Gl.gl.SamplerParameteri(Gl.sampler, GL_TEXTURE_WRAP_S, wrap);
        Gl.gl.SamplerParameteri(Gl.sampler, GL_TEXTURE_WRAP_T, wrap);
        held.wrap = wrap;
    }
    if (!(lodBias == held.lodBias))
    {
        Gl.gl.SamplerParameterf(Gl.sampler, GL_TEXTURE_LOD_BIAS, lodBias);
        held.lodBias = lodBias;
    }
    if (Gl.maxAnisotropy > 1.0f)
    {
        bool aniso = minFilter == DRAW_FILTER_ANISOTROPIC ||
                     ss[DRAW_TSS_MAG_FILTER] == DRAW_FILTER_ANISOTROPIC;
        float anisotropy = aniso ? std::min(Gl.maxAnisotropy, 16.0f) : 1.0f;
        if (anisotropy != held.anisotropy)
        {
            Gl.gl.SamplerParameterf(Gl.sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
            held.anisotropy = anisotropy;
        }
    }
}

// Sends the render and stage-0 states that differ from what GL holds. The front's arrays are
// read directly: the caller holds the device lock.
void SyncStates()
{
    const uint32_t* rs = DrawRenderStateValues();
    bool all = !Gl.statesKnown;
    auto changed = [&](int s) { return all || rs[s] != Gl.applied[s]; };
    if (changed(DRAW_RS_FILL_MODE))
    {
        GLenum mode = rs[DRAW_RS_FILL_MODE] == DRAW_FILL_POINT       ? GL_POINT
                      : rs[DRAW_RS_FILL_MODE] == DRAW_FILL_WIREFRAME ? GL_LINE
                                                                     : GL_FILL;
        Gl.gl.PolygonMode(GL_FRONT_AND_BACK, mode);
    }
    if (changed(DRAW_RS_CULL_MODE))
    {
        // Screen winding survives the change to GL's upward y, so clockwise stays clockwise.
        SetEnabled(GL_CULL_FACE, rs[DRAW_RS_CULL_MODE] != DRAW_CULL_NONE);
        Gl.gl.FrontFace(GL_CCW);
        Gl.gl.CullFace(rs[DRAW_RS_CULL_MODE] == DRAW_CULL_CW ? GL_BACK : GL_FRONT);
    }
    if (changed(DRAW_RS_Z_ENABLE))
    {
        SetEnabled(GL_DEPTH_TEST, rs[DRAW_RS_Z_ENABLE] != 0);
    }
    if (changed(DRAW_RS_Z_WRITE))
    {
        Gl.gl.DepthMask(rs[DRAW_RS_Z_WRITE] ? GL_TRUE : GL_FALSE);
    }
    if (changed(DRAW_RS_Z_FUNC))
    {
        Gl.gl.DepthFunc(CompareToGl(rs[DRAW_RS_Z_FUNC]));
    }
    if (changed(DRAW_RS_ALPHA_BLEND))
    {
        SetEnabled(GL_BLEND, rs[DRAW_RS_ALPHA_BLEND] != 0);
    }
    if (changed(DRAW_RS_SRC_BLEND) || changed(DRAW_RS_DEST_BLEND))
    {
        Gl.gl.BlendFunc(BlendToGl(rs[DRAW_RS_SRC_BLEND]), BlendToGl(rs[DRAW_RS_DEST_BLEND]));
    }
    if (changed(DRAW_RS_DITHER))
    {
        SetEnabled(GL_DITHER, rs[DRAW_RS_DITHER] != 0);
    }
    memcpy(Gl.applied, rs, sizeof(Gl.applied));
    Gl.statesKnown = 1;
    SyncSampler(DrawStageStateValues(0));
}

// Sends a uniform of one to three floats when it differs from what the program holds.
void SetUniform(GlProgram* program, int which, float x, float y = 0.0f, float z = 0.0f)
{
    float* held = program->values[which];
    if (program->known && held[0] == x && held[1] == y && held[2] == z)
    {
        return;
    }
    held[0] = x;
    held[1] = y;
    held[2] = z;
    GLint location = program->locations[which];
    if (location < 0)
    {
        return;
    }
    if (which == U_COLOUR_OP || which == U_ALPHA_OP || which == U_ALPHA_PASS ||
        which == U_FOG_COLOUR)
    {
        Gl.gl.Uniform3f(location, x, y, z);
    }
    else
    {
        Gl.gl.Uniform1f(location, x);
    }
}

void SetUniform(GlProgram* program, int which, const float* v)
{
    SetUniform(program, which, v[0], v[1], v[2]);
}

// The family of the states: the parts of the general shader that change its result.
int ProgramVariantFor(int format, const uint32_t* rs, const uint32_t* ss, bool keyed)
{
    int variant = 0;
    if (format == DRAW_VERTEX_TEXTURED)
    {
        variant |= keyed ? V_COLOUR_KEY : 0;
        variant |= ss[DRAW_TSS_COLOUR_OP] == DRAW_TOP_MODULATE &&
                           ss[DRAW_TSS_ALPHA_OP] == DRAW_TOP_MODULATE
                       ? V_MODULATE
                       : 0;
    }
    bool alphaTest = rs[DRAW_RS_ALPHA_TEST] && rs[DRAW_RS_ALPHA_FUNC] != DRAW_CMP_ALWAYS;
    variant |= alphaTest ? V_ALPHA_TEST : 0;
    variant |= rs[DRAW_RS_SPECULAR] ? V_SPECULAR : 0;
    variant |= rs[DRAW_RS_FOG_ENABLE] ? V_FOG : 0;
    return variant;
}

// Binds the program of the vertex format and state family and the stage-0 texture, and sends
// the states the shader reads. A family whose program cannot be built draws with the general one.
void SyncProgram(int format)
{
    if (Gl.programSynced[format])
    {
        if (Gl.currentProgram != Gl.syncedPrograms[format])
        {
            Gl.currentProgram = Gl.syncedPrograms[format];
            Gl.gl.UseProgram(Gl.currentProgram->id);
        }
        return;
    }
    Gl.programSynced[format] = 1;
    const uint32_t* rs = DrawRenderStateValues();
    const uint32_t* ss = DrawStageStateValues(0);
    int slot = format == DRAW_VERTEX_TEXTURED ? DrawBoundTextureSlot(0) : -1;
    const DrawTextureSlot* texture = DrawTextureSlotAt(slot);
    if (!texture)
    {
        slot = -1;
    }
    bool keyed = texture && texture->keyed && rs[DRAW_RS_COLOUR_KEY];
    int variant = ProgramVariantFor(format, rs, ss, keyed);
    GlProgram* program = &Gl.programs[format][variant];
    if (!program->id && !BuildProgram(program, format == DRAW_VERTEX_TEXTURED, variant))
    {
        if (program->id)
        {
            Gl.gl.DeleteProgram(program->id);
        }
        *program = GlProgram{};
        program = &Gl.programs[format][0];
    }
    if (Gl.currentProgram != program)
    {
        Gl.gl.UseProgram(program->id);
        Gl.currentProgram = program;
    }
    Gl.syncedPrograms[format] = program;
    if (format == DRAW_VERTEX_TEXTURED && slot != Gl.appliedTexture)
    {
        Gl.gl.BindTexture(GL_TEXTURE_2D, slot >= 0 ? Gl.textures[slot] : Gl.whiteTexture);
        Gl.appliedTexture = slot;
    }
    uint32_t colourOp = ss[DRAW_TSS_COLOUR_OP];
    uint32_t alphaOp = ss[DRAW_TSS_ALPHA_OP];
    SetUniform(program, U_COLOUR_OP, TextureOpCoefficients[colourOp - DRAW_TOP_DISABLE]);
    SetUniform(program, U_ALPHA_OP, TextureOpCoefficients[alphaOp - DRAW_TOP_DISABLE]);
    uint32_t alphaFunc =
        rs[DRAW_RS_ALPHA_TEST] ? rs[DRAW_RS_ALPHA_FUNC] : static_cast<uint32_t>(DRAW_CMP_ALWAYS);
    SetUniform(program, U_ALPHA_PASS, CompareMasks[alphaFunc - DRAW_CMP_NEVER]);
    int ref = static_cast<int>(rs[DRAW_RS_ALPHA_REF]);
    SetUniform(program, U_ALPHA_REF, static_cast<float>(std::clamp(ref, 0, 255)));
    uint32_t fog = rs[DRAW_RS_FOG_COLOUR];
    SetUniform(program, U_FOG_COLOUR, ((fog >> 16) & 0xFF) / 255.0f, ((fog >> 8) & 0xFF) / 255.0f,
               (fog & 0xFF) / 255.0f);
    program->known = 1;
}

// Sends what changed since the last draw; nothing at all when the front changed nothing.
void SyncChangedStates()
{
    uint32_t generation = DrawStateGeneration();
    if (Gl.statesKnown && generation == Gl.syncedGeneration)
    {
        return;
    }
    SyncStates();
    Gl.syncedGeneration = generation;
    Gl.programSynced[0] = Gl.programSynced[1] = 0;
}

uint32_t GlClear(const DrawRect* rects, int count, uint32_t flags, uint32_t colour, float z)
{
    if (Gl.targetPending)
    {
        ChooseFrameTarget();
    }
    SyncChangedStates();
    DrawRect viewport;
    DrawViewportRect(&viewport);
    GLbitfield mask = 0;
    if (flags & DRAW_CLEAR_TARGET)
    {
        mask |= GL_COLOR_BUFFER_BIT;
        Gl.gl.ClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                         (colour & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f);
    }
    if (flags & DRAW_CLEAR_ZBUFFER)
    {
        mask |= GL_DEPTH_BUFFER_BIT;
        Gl.gl.ClearDepth(z);
        Gl.gl.DepthMask(GL_TRUE);
    }
    for (int i = 0; i < count && mask; ++i)
    {
        DrawRect r{std::max(rects[i].x1, viewport.x1), std::max(rects[i].y1, viewport.y1),
                   std::min(rects[i].x2, viewport.x2), std::min(rects[i].y2, viewport.y2)};
        if (r.x1 < r.x2 && r.y1 < r.y2)
        {
            ApplyScissor(r);
            Gl.gl.Clear(mask);
        }
    }
    ApplyScissor(viewport);
    Gl.gl.DepthMask(Gl.applied[DRAW_RS_Z_WRITE] ? GL_TRUE : GL_FALSE);
    return DRAW_OK;
}

uint32_t GlPresent(int vsync)
{
    SDL_Window* window = PlatformSdlWindow();
    if (!window)
    {
        return DRAW_ERR_FAILED;
    }
    // The game is on its way out and nobody can see the frame.
    if (PlatformXDisplayLost())
    {
        return DRAW_OK;
    }
    if (Gl.swapInterval != vsync)
    {
        SDL_GL_SetSwapInterval(vsync);
        Gl.swapInterval = vsync;
    }
    if (!Gl.direct)
    {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        Gl.gl.Disable(GL_SCISSOR_TEST);
        Gl.gl.Disable(GL_DITHER);
        Gl.gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        Gl.gl.BlitFramebuffer(0, 0, Gl.width, Gl.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              width == Gl.width && height == Gl.height ? GL_NEAREST : GL_LINEAR);
    }
    SDL_GL_SwapWindow(window);
    PlatformKeepRunningOnLostDisplay();
    if (vsync)
    {
        PlatformPaceFrame(&Gl.pacer);
    }
    GlCallCount.fetch_add(1, std::memory_order_relaxed);
    CheckGlErrors("during the frame");
    if (!Gl.direct)
    {
        Gl.gl.BindFramebuffer(GL_FRAMEBUFFER, Gl.framebuffer);
        Gl.gl.Enable(GL_SCISSOR_TEST);
        SetEnabled(GL_DITHER, Gl.applied[DRAW_RS_DITHER] != 0);
    }
    // Read-back until the next frame starts still finds this one where it was drawn.
    Gl.targetPending = 1;
    return DRAW_OK;
}

uint32_t GlSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    SDL_Window* window = PlatformSdlWindow();
    if (!window || SDL_SetWindowGammaRamp(window, red, green, blue) != 0)
    {
        return DRAW_ERR_UNSUPPORTED;
    }
    return DRAW_OK;
}

uint32_t GlReadPixels(int x, int y, int width, int height, uint32_t* argb)
{
    std::vector<uint32_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    CheckGlErrors("before reading pixels"); // draws are checked once a frame
    Gl.gl.BindFramebuffer(GL_READ_FRAMEBUFFER, Gl.direct ? 0 : Gl.framebuffer);
    Gl.gl.ReadPixels(x, Gl.height - y - height, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                     rows.data());
    if (Gl.gl.GetError() != GL_NO_ERROR)
    {
        return DRAW_ERR_FAILED;
    }
    // GL rows run upwards.
    for (int row = 0; row < height; ++row)
    {
        memcpy(argb + static_cast<size_t>(row) * width,
               rows.data() + static_cast<size_t>(height - 1 - row) * width,
               sizeof(uint32_t) * static_cast<size_t>(width));
    }
    return DRAW_OK;
}

uint32_t GlRestoreSurface(int)
{
    return DRAW_OK;
}

uint32_t GlDraw(int type, int format, const void* vertices, int vertexCount,
                const uint16_t* indices, int indexCount)
{
    if (Gl.targetPending)
    {
        ChooseFrameTarget();
    }
    SyncChangedStates();
    SyncProgram(format);
    if (Gl.boundFormat != format)
    {
        Gl.gl.BindVertexArray(Gl.vertexArrays[format]);
        Gl.boundFormat = format;
    }
    GLsizeiptr stride =
        format == DRAW_VERTEX_TEXTURED ? sizeof(DrawVertex) : sizeof(DrawColourVertex);
    GLsizeiptr vertexBytes = stride * vertexCount;
    GLsizeiptr indexBytes = indices ? static_cast<GLsizeiptr>(sizeof(uint16_t)) * indexCount : 0;
    // Vertices start on a whole vertex so the draw can name them by number; the indices follow.
    GLsizeiptr offset = ReserveStream(vertexBytes + indexBytes, stride);
    WriteStream(offset, vertices, vertexBytes, indices, indexBytes);
    GLint first = static_cast<GLint>(offset / stride);
    static const GLenum modes[] = {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_TRIANGLE_FAN};
    GLenum mode = modes[type];
    if (indices)
    {
        Gl.gl.DrawElementsBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(offset + vertexBytes), first);
    }
    else
    {
        Gl.gl.DrawArrays(mode, first, vertexCount);
    }
#ifndef NDEBUG
    // Release builds look once a frame, at the present.
    if (!CheckGlErrors("in a draw"))
    {
        return DRAW_ERR_FAILED;
    }
#endif
    return DRAW_OK;
}

uint32_t GlEnumerateTextureFormats(DrawPixelFormatCallback callback, void* context)
{
    const DrawPixelFormat formats[] = {
        {DRAW_TEXTURE_1555, 16, DRAW_PIXEL_RGB | DRAW_PIXEL_ALPHA_PIXELS, 0x7C00, 0x03E0, 0x001F,
         0x8000},
        {DRAW_TEXTURE_8888, 32, DRAW_PIXEL_RGB | DRAW_PIXEL_ALPHA_PIXELS, 0xFF0000, 0xFF00, 0xFF,
         0xFF000000},
    };
    for (const DrawPixelFormat& format : formats)
    {
        if (!callback(format, context))
        {
            break;
        }
    }
    return DRAW_OK;
}

void TexelLayout(int format, GLenum* internal, GLenum* type)
{
    *internal = format == DRAW_TEXTURE_1555 ? GL_RGB5_A1 : GL_RGBA8;
    *type = format == DRAW_TEXTURE_1555 ? GL_UNSIGNED_SHORT_1_5_5_5_REV : GL_UNSIGNED_BYTE;
}

// Uploads go through unit 1 so the texture drawn with stays bound on unit 0.
void BindForUpload(GLuint texture)
{
    Gl.gl.ActiveTexture(GL_TEXTURE1);
    Gl.gl.BindTexture(GL_TEXTURE_2D, texture);
}

void EndUpload()
{
    Gl.gl.BindTexture(GL_TEXTURE_2D, 0);
    Gl.gl.ActiveTexture(GL_TEXTURE0);
}

uint32_t GlCreateTexture(int slot, int width, int height, int levels, int format)
{
    GLenum internal, type;
    TexelLayout(format, &internal, &type);
    CheckGlErrors("before creating a texture"); // draws are checked once a frame
    GLuint texture = 0;
    Gl.gl.GenTextures(1, &texture);
    BindForUpload(texture);
    for (int level = 0; level < levels; ++level)
    {
        Gl.gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internal), width >> level,
                         height >> level, 0, GL_BGRA, type, nullptr);
    }
    Gl.gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    Gl.gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    EndUpload();
    if (Gl.gl.GetError() != GL_NO_ERROR)
    {
        Gl.gl.DeleteTextures(1, &texture);
        return DRAW_ERR_OUT_OF_MEMORY;
    }
    Gl.textures[slot] = texture;
    return DRAW_OK;
}

uint32_t GlUploadTexture(int slot, int level, const void* pixels, int pitch)
{
    const DrawTextureSlot* t = DrawTextureSlotAt(slot);
    GLenum internal, type;
    TexelLayout(t->format, &internal, &type);
    int bytesPerTexel = t->format == DRAW_TEXTURE_1555 ? 2 : 4;
    CheckGlErrors("before a texture upload");
    BindForUpload(Gl.textures[slot]);
    Gl.gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    Gl.gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bytesPerTexel);
    Gl.gl.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, t->width >> level, t->height >> level, GL_BGRA,
                        type, pixels);
    Gl.gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    EndUpload();
    return Gl.gl.GetError() == GL_NO_ERROR ? DRAW_OK : DRAW_ERR_FAILED;
}

void GlReleaseTexture(int slot)
{
    if (Gl.textures[slot])
    {
        if (Gl.appliedTexture == slot)
        {
            Gl.appliedTexture = -2;
        }
        Gl.gl.DeleteTextures(1, &Gl.textures[slot]);
        Gl.textures[slot] = 0;
    }
}

int64_t GlTextureMemory()
{
    return GL_TEXTURE_MEMORY;
}

void GlMakeCurrent(int current)
{
    SDL_Window* window = PlatformSdlWindow();
    if (!Gl.context || !window)
    {
        return;
    }
    std::thread::id self = std::this_thread::get_id();
    if (current)
    {
        // A context still current on another thread cannot be taken; that thread must give it
        // up first (see DrawBeginSharing).
        if (ContextOwner == std::thread::id())
        {
            SDL_GL_MakeCurrent(window, Gl.context);
            GlCallCount.fetch_add(1, std::memory_order_relaxed);
            ContextOwner = self;
        }
    }
    else if (ContextOwner == self)
    {
        SDL_GL_MakeCurrent(window, nullptr);
        GlCallCount.fetch_add(1, std::memory_order_relaxed);
        ContextOwner = std::thread::id();
    }
}
} // namespace

std::atomic<uint64_t> GlCallCount{0};

uint64_t DrawGlCallCount()
{
    return GlCallCount.load(std::memory_order_relaxed);
}

const DrawBackend GlDrawBackend = {
    GlEnumerateAdapters,
    GlOpenAdapter,
    GlCloseAdapter,
    GlEnumerateModes,
    GlGetAdapterCaps,
    GlSetCooperation,
    GlRestoreDisplayMode,
    GlEnumerateZFormats,
    GlCreateDisplay,
    GlReleaseDisplay,
    GlGetDeviceCaps,
    GlSetViewport,
    GlClear,
    GlPresent,
    GlSetGammaRamp,
    GlReadPixels,
    GlRestoreSurface,
    GlDraw,
    GlEnumerateTextureFormats,
    GlCreateTexture,
    GlUploadTexture,
    GlReleaseTexture,
    GlTextureMemory,
    GlMakeCurrent,
    nullptr,
};
