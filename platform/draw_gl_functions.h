// Platform-internal: the OpenGL 3.3 core entry points the GL draw backend uses, loaded through
// SDL once a context exists.
#pragma once
#include <SDL.h>
#include <SDL_opengl.h>

#include <atomic>
#include <cstdint>

// Builds a table of callable GL entry points from one list, so a new function needs just one more
// X line here. The list is expanded twice: GlFunctions declares a GlEntry member for each line,
// and LoadGlFunctions looks up "gl" plus the name and stores the pointer. A context must be
// current before loading, and loading must come before the first call through the table. A call
// then passes through GlEntry, which adds one to the shared GlCallCount and forwards to the
// driver. BufferStorage stands outside the list because its absence does not count as a failure.
#define ZORVIC_GL_FUNCTIONS(X)                                                                     \
    X(decltype(&::glGetError), GetError)                                                           \
    X(decltype(&::glGetString), GetString)                                                         \
    X(decltype(&::glGetIntegerv), GetIntegerv)                                                     \
    X(decltype(&::glEnable), Enable)                                                               \
    X(decltype(&::glDisable), Disable)                                                             \
    X(decltype(&::glClear), Clear)                                                                 \
    X(decltype(&::glClearColor), ClearColor)                                                       \
    X(decltype(&::glClearDepth), ClearDepth)                                                       \
    X(decltype(&::glColorMask), ColorMask)                                                         \
    X(decltype(&::glDepthMask), DepthMask)                                                         \
    X(decltype(&::glDepthFunc), DepthFunc)                                                         \
    X(decltype(&::glBlendFunc), BlendFunc)                                                         \
    X(decltype(&::glCullFace), CullFace)                                                           \
    X(decltype(&::glFrontFace), FrontFace)                                                         \
    X(decltype(&::glPolygonMode), PolygonMode)                                                     \
    X(decltype(&::glScissor), Scissor)                                                             \
    X(decltype(&::glViewport), Viewport)                                                           \
    X(decltype(&::glReadPixels), ReadPixels)                                                       \
    X(decltype(&::glPixelStorei), PixelStorei)                                                     \
    X(decltype(&::glGenTextures), GenTextures)                                                     \
    X(decltype(&::glDeleteTextures), DeleteTextures)                                               \
    X(decltype(&::glBindTexture), BindTexture)                                                     \
    X(decltype(&::glTexImage2D), TexImage2D)                                                       \
    X(decltype(&::glTexSubImage2D), TexSubImage2D)                                                 \
    X(decltype(&::glTexParameteri), TexParameteri)                                                 \
    X(decltype(&::glDrawArrays), DrawArrays)                                                       \
    X(decltype(&::glDrawElements), DrawElements)                                                   \
    X(decltype(&::glFinish), Finish)                                                               \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                       \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                             \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                   \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                     \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)           \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                   \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                                 \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                           \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                                 \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                           \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                         \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                         \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                       \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                           \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                 \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                         \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                       \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                         \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                           \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                               \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                             \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                             \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                               \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                               \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                               \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                               \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                             \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                   \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                             \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                             \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                   \
    X(PFNGLVERTEXATTRIB2FPROC, VertexAttrib2f)                                                     \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                           \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                     \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                           \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                               \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                               \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                                     \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                           \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)                                     \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                               \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                     \
    X(PFNGLDELETESYNCPROC, DeleteSync)

// Calls made into GL through the table since the program started. Atomic so that it can be read
// without the device lock, whose taking would itself hand the context over.
extern std::atomic<uint64_t> GlCallCount;

// One entry point; calling it counts the call.
template <typename F> struct GlEntry;
// Matching on the pointer type splits it into return type R and arguments A, so one template
// serves every signature in the list: PFNGLUNIFORM2FPROC gives void and (GLint, GLfloat, GLfloat).
// APIENTRY must be in the pattern, since on 32-bit Windows it is a calling convention and so part
// of the type. The primary template has no body, so a list line whose type is not such a pointer
// fails to compile.
template <typename R, typename... A> struct GlEntry<R(APIENTRY*)(A...)>
{
    // Null until LoadGlFunctions stores the address it looked up. The code behind it belongs to
    // the driver, so there is nothing to free.
    R(APIENTRY* function)(A...) = nullptr;

    // The parameters have exactly GL's types, so a caller's values convert here as they would in a
    // direct GL call. It can be const because the count lives outside the entry.
    R operator()(A... args) const
    {
        // Counted before the call, so a call that GL answers with an error counts too. Relaxed
        // order is enough: the addition is atomic, so none is lost between threads, and no other
        // memory is published through the count.
        GlCallCount.fetch_add(1, std::memory_order_relaxed);
        // The pointer is not tested here, so the entry must be loaded. For the list, a true result
        // from LoadGlFunctions establishes that; for BufferStorage the caller has to test the
        // entry. Returning the expression also works where R is void.
        return function(args...);
    }
    // Testing an entry leaves GlCallCount unchanged. Being explicit, it works in an if but does
    // not let an entry slip into arithmetic as a number.
    explicit operator bool() const
    {
        return function != nullptr;
    }
};

// Members drop the GL prefix, so glClear is called as gl.Clear(mask). A new table holds only null
// pointers. On Windows the addresses can differ between contexts, so a table should be loaded
// again for a new context.
struct GlFunctions
{
#define ZORVIC_GL_MEMBER(type, name) GlEntry<type> name;
    // The types taken with decltype come from prototypes in the GL header. decltype does not
    // evaluate its operand, so naming ::glClear there does not by itself require linking against
    // the GL library.
    ZORVIC_GL_FUNCTIONS(ZORVIC_GL_MEMBER)
#undef ZORVIC_GL_MEMBER
    // Optional: immutable buffers that stay mapped (OpenGL 4.4 or GL_ARB_buffer_storage).
    GlEntry<PFNGLBUFFERSTORAGEPROC> BufferStorage;
};

// Fills every entry from the current context; false when one is missing.
inline bool LoadGlFunctions(GlFunctions* gl)
{
    bool complete = true;
// The assignment stands before the && and so runs for each list line, even after a miss: if
// glFinish is missing, glActiveTexture and the rest are still looked up, and complete stays false
// to the end. The #name operator makes the lookup string from the member name, so a misspelt name
// shows up as a missing entry at run time.
#define ZORVIC_GL_LOAD(type, name)                                                                 \
    gl->name.function = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                 \
    complete = complete && gl->name.function != nullptr;
    ZORVIC_GL_FUNCTIONS(ZORVIC_GL_LOAD)
#undef ZORVIC_GL_LOAD
    gl->BufferStorage.function = nullptr;
    // The pointer is cleared first so that loading the table again cannot keep one from an earlier
    // context. The extension is asked for by name because on some platforms SDL_GL_GetProcAddress
    // returns a non-null address even for functions the driver lacks.
    if (SDL_GL_ExtensionSupported("GL_ARB_buffer_storage"))
    {
        gl->BufferStorage.function =
            reinterpret_cast<PFNGLBUFFERSTORAGEPROC>(SDL_GL_GetProcAddress("glBufferStorage"));
    }
    // Speaks for the list alone; BufferStorage may be null when this is true. After false the
    // table can be partly filled.
    return complete;
}
