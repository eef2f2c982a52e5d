#pragma once

#include "Platform/Base/Status.h"

#include <cstdint>
#include <memory>
#include <string>

// The OpenGL ES context shim: what the shell and the GLES devices need of a GL context, with a
// headless implementation (EGL surfaceless context rendering into an off-screen framebuffer) and a
// windowed one (SDL2) behind it. GL calls go to whichever context is current on the calling thread.

struct SDL_Window;

namespace host
{
enum class GLESVersion
{
    kGLES2 = 2,
    kGLES3 = 3,
};

struct GLContextParams
{
    GLESVersion version = GLESVersion::kGLES3;
    int width = 0;              // size of the default framebuffer in pixels (headless only; a window has its own)
    int height = 0;
    bool use32BitColor = true;  // RGBA8, else RGB565
    bool use24BitDepth = true;  // 24-bit depth with 8-bit stencil, else 16-bit depth
};

class GLContext
{
public:
    virtual ~GLContext();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    GLESVersion GetVersion() const { return m_Version; }

    // Binds the context (and its default framebuffer) to the calling thread.
    virtual bool MakeCurrent() = 0;
    // Leaves the calling thread without a current context.
    virtual void ReleaseCurrent() = 0;
    virtual bool IsCurrent() const = 0;
    // The live context of this shim that is current on the calling thread, or null.
    static GLContext* GetCurrent();

    // The framebuffer that is presented: a GL framebuffer name, 0 for a window's own.
    virtual uint32_t GetDefaultFramebuffer() const = 0;
    // The size of the screen the context shows, which the engine renders at.
    virtual void GetDefaultFramebufferSize(int& width, int& height) const = 0;
    // The size of the framebuffer that is presented into; a window's may differ from its screen's (the
    // screen's image is fitted into it).
    virtual void GetPresentFramebufferSize(int& width, int& height) const { GetDefaultFramebufferSize(width, height); }

    // Ends the frame: swaps a window's buffers, finishes the off-screen frame.
    virtual bool Present() = 0;

    // Gives the renderbuffer bound to GL_RENDERBUFFER the storage of the presented image itself, as a
    // layer lends its drawable: what is drawn into that renderbuffer is presented without a copy. The
    // context must be current. False, with the binding left without storage, when the presented image
    // is not `format` (a sized GL colour format) or cannot be shared (a window's own framebuffer); the
    // caller then gives the renderbuffer storage of its own and copies it into the presented framebuffer.
    virtual bool RenderbufferStorageFromLayer(uint32_t format);

    // Reads a rectangle of the default framebuffer as tightly packed RGBA8 rows, bottom row first
    // (GL order). The context must be current. `out` holds width * height * 4 bytes.
    bool ReadPixels(int x, int y, int width, int height, uint8_t* out) const;

protected:
    friend std::unique_ptr<GLContext> CreateHeadlessGLContext(const GLContextParams&, platform::Status*);
    friend std::unique_ptr<GLContext> CreateSdlGLContext(SDL_Window*, const GLContextParams&, platform::Status*);

    explicit GLContext(GLESVersion version);
    // Takes the context out of GetCurrent's search. Implementations call it first in their destructor,
    // so that another thread never asks a half-destroyed context; the base destructor calls it too.
    void Unregister();

    // Makes the platform context; kInitializationFailed with the reason when it cannot.
    virtual platform::Status Create() = 0;
    // The created context, or null with Create's status in *status (when asked for) if Create failed.
    static std::unique_ptr<GLContext> Finish(std::unique_ptr<GLContext> context, platform::Status* status);

private:
    GLESVersion m_Version;
};

// Keeps every library loaded by now, the GL driver among them, for the rest of the process. Mesa
// unloads its driver when the last EGL display goes, and whatever the driver's own globals still held
// then looks leaked to a leak checker at exit. Call once a context has been made.
void KeepGLDriverLoaded();

// Whether a space-separated extension list (EGL's or GL's) names the extension as a whole word.
bool ExtensionListHas(const char* list, const char* name);
// Whether the GL of the context current on the calling thread offers the extension.
bool CurrentGLHasExtension(const char* name);

// An EGL context without any surface (Mesa's surfaceless platform, so no display or environment
// variable is needed), made current with an off-screen framebuffer of params.width x params.height.
// Returns null, with kInitializationFailed and the reason in *status (when asked for), when EGL, the API
// version or the framebuffer is not available.
std::unique_ptr<GLContext> CreateHeadlessGLContext(const GLContextParams& params, platform::Status* status);

// Loads and initialises the GL driver of headless contexts on a thread of its own, so that the process's
// other start-up work runs meanwhile; the first headless context then finds the driver ready (a context
// made earlier waits for the initialisation to end). The driver stays initialised while this object
// lives; a failure is left for the context creation to report.
class HeadlessGLDriverWarmUp
{
public:
    HeadlessGLDriverWarmUp();
    ~HeadlessGLDriverWarmUp();
    HeadlessGLDriverWarmUp(const HeadlessGLDriverWarmUp&) = delete;
    HeadlessGLDriverWarmUp& operator=(const HeadlessGLDriverWarmUp&) = delete;

private:
    struct Work;
    std::unique_ptr<Work> m_Work;
};

// A GLES context on an SDL2 window created with SDL_WINDOW_OPENGL. The GL attributes for the
// version are set by the caller before the window is made (SetSdlGLAttributes), as SDL requires.
void SetSdlGLAttributes(const GLContextParams& params);
std::unique_ptr<GLContext> CreateSdlGLContext(SDL_Window* window, const GLContextParams& params,
                                              platform::Status* status);
} // namespace host
