/*
 * Creates OpenGL ES contexts without a window on EGL's surfaceless platform and gives each an
 * off-screen framebuffer made of renderbuffers. Create takes a reference on the shared display,
 * chooses a config, makes the context and makes it current, then builds the framebuffer; the
 * destructor deletes the GL objects, then the context, then gives the reference back. All contexts
 * and the warm-up object share gDisplay, counted by gDisplayUsers under gDisplayMutex. The warm-up
 * takes such a reference on its own thread, so that a context made later finds the display
 * initialised.
 */
#include "Platform/Host/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace host
{
namespace
{
// The surfaceless display is one per process: EGL hands out the same handle for the same platform,
// and eglTerminate would pull it from under every other context. It is terminated with its last user.
std::mutex gDisplayMutex;
EGLDisplay gDisplay = EGL_NO_DISPLAY;
// gDisplay is valid exactly while this count is above zero; both change only under gDisplayMutex.
int gDisplayUsers = 0;

// eglGetError reports the calling thread's latest EGL call and resets the error, so this must run
// right after the call that failed.
std::string EglError(const char* what)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
    return text;
}

// Returns the shared display with one more user, or EGL_NO_DISPLAY with the reason in status;
// status is not written on success. The lock is held through initialisation, so a second thread
// waits and then only raises the count.
EGLDisplay AcquireDisplay(platform::Status& status)
{
    std::lock_guard<std::mutex> lock(gDisplayMutex);
    if (gDisplayUsers > 0)
    {
        ++gDisplayUsers;
        return gDisplay;
    }
    // Asking with EGL_NO_DISPLAY lists the client extensions, which can be read before any display
    // exists.
    if (!ExtensionListHas(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
    {
        status = platform::Status(platform::StatusCode::kInitializationFailed, "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
    {
        status = platform::Status(platform::StatusCode::kInitializationFailed, "eglGetPlatformDisplayEXT is not available");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
    {
        status = platform::Status(platform::StatusCode::kInitializationFailed, EglError("eglGetPlatformDisplayEXT"));
        return EGL_NO_DISPLAY;
    }
    if (!eglInitialize(display, nullptr, nullptr))
    {
        status = platform::Status(platform::StatusCode::kInitializationFailed, EglError("eglInitialize"));
        return EGL_NO_DISPLAY;
    }
    // Recorded only after eglInitialize succeeds, so a failure leaves the count at 0 and the next
    // caller starts afresh.
    gDisplay = display;
    gDisplayUsers = 1;
    return display;
}

void ReleaseDisplay()
{
    std::lock_guard<std::mutex> lock(gDisplayMutex);
    // Every successful AcquireDisplay needs exactly one release. With two users the first release
    // goes from 2 to 1 and keeps the display; the second reaches 0 and terminates it.
    if (--gDisplayUsers == 0)
    {
        eglTerminate(gDisplay);
        gDisplay = EGL_NO_DISPLAY;
    }
}

class HeadlessGLContext final : public GLContext
{
public:
    explicit HeadlessGLContext(const GLContextParams& params) : GLContext(params.version), m_Params(params) {}

    // Copes with each point at which Create can stop: no display, a display without a context, or
    // a context with only some of its GL objects.
    ~HeadlessGLContext() override
    {
        Unregister();
        // Without a display no reference was taken, so ReleaseDisplay must not run.
        if (m_Display == EGL_NO_DISPLAY)
            return;
        if (m_Context != EGL_NO_CONTEXT)
        {
            // GL names can only be deleted with the context current; the caller's binding is restored.
            const EGLContext previous = eglGetCurrentContext();
            const EGLDisplay previousDisplay = eglGetCurrentDisplay();
            const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
            const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
            if (eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
            {
                if (m_ColorImage != EGL_NO_IMAGE_KHR)
                {
                    const auto destroyImage =
                        reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
                    if (destroyImage != nullptr)
                        destroyImage(m_Display, m_ColorImage);
                }
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                // GL ignores the name 0 when deleting, so objects that were never made need no
                // check.
                glDeleteFramebuffers(1, &m_Framebuffer);
                glDeleteRenderbuffers(1, &m_ColorBuffer);
                glDeleteRenderbuffers(1, &m_DepthBuffer);
            }
            // Another context that was current gets its display and surfaces back. Otherwise
            // nothing is left current, because EGL puts off destroying a context for as long as it
            // is current.
            if (previous != m_Context && previous != EGL_NO_CONTEXT)
                eglMakeCurrent(previousDisplay, previousDraw, previousRead, previous);
            else
                eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_Display, m_Context);
        }
        ReleaseDisplay();
    }

    platform::Status Create() override
    {
        // Checked before the display is acquired, so a bad size costs nothing. Failures further
        // down return without cleaning up; the destructor does that.
        if (m_Params.width <= 0 || m_Params.height <= 0)
        {
            return platform::Status(platform::StatusCode::kInitializationFailed, "the off-screen framebuffer needs a positive size");
        }
        platform::Status acquired;
        m_Display = AcquireDisplay(acquired);
        if (m_Display == EGL_NO_DISPLAY)
            return acquired;
        const char* extensions = eglQueryString(m_Display, EGL_EXTENSIONS);
        if (!ExtensionListHas(extensions, "EGL_KHR_surfaceless_context"))
        {
            return platform::Status(platform::StatusCode::kInitializationFailed, "EGL cannot make a context current without a surface (EGL_KHR_surfaceless_context)");
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API))
        {
            return platform::Status(platform::StatusCode::kInitializationFailed, EglError("eglBindAPI"));
        }
        const bool gles3 = GetVersion() == GLESVersion::kGLES3;
        EGLConfig config = ChooseConfig(gles3, extensions);
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, gles3 ? 3 : 2, EGL_NONE};
        m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_Context == EGL_NO_CONTEXT)
        {
            return platform::Status(platform::StatusCode::kInitializationFailed, EglError(gles3 ? "eglCreateContext (OpenGL ES 3)" : "eglCreateContext (OpenGL ES 2)"));
        }
        // m_Framebuffer is still 0 here, so MakeCurrent binds no framebuffer; CreateFramebuffer
        // then relies on the context being current.
        if (!MakeCurrent())
        {
            return platform::Status(platform::StatusCode::kInitializationFailed, EglError("eglMakeCurrent"));
        }
        return CreateFramebuffer(gles3);
    }

    bool MakeCurrent() override
    {
        if (!eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
            return false;
        // A surfaceless context has no window framebuffer: bind ours so that "framebuffer 0" rendering
        // of a caller that never asked lands somewhere visible to ReadPixels. The binding is the context's
        // own state: one a caller made stays when the context moves to another thread (a render thread
        // takes it over), so only "none bound" is replaced.
        if (m_Framebuffer != 0)
        {
            GLint bound = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            if (bound == 0)
                glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        }
        return true;
    }

    void ReleaseCurrent() override
    {
        // Releases only this context, leaving alone another one that is current on the calling
        // thread.
        if (IsCurrent())
            eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    // The second test matters before creation: with nothing current, both handles would be
    // EGL_NO_CONTEXT and compare equal.
    bool IsCurrent() const override { return eglGetCurrentContext() == m_Context && m_Context != EGL_NO_CONTEXT; }

    uint32_t GetDefaultFramebuffer() const override { return m_Framebuffer; }

    void GetDefaultFramebufferSize(int& width, int& height) const override
    {
        width = m_Params.width;
        height = m_Params.height;
    }

    bool Present() override
    {
        if (!IsCurrent())
            return false;
        // Nothing is shown; the frame is complete once the GL has executed it.
        glFinish();
        return true;
    }

    // The off-screen colour buffer is shared through an image of it, made on the first request and
    // kept while the context lives; each renderbuffer given its storage holds a reference of its own.
    bool RenderbufferStorageFromLayer(uint32_t format) override
    {
        // The format must be the very one CreateFramebuffer chose: a GL_RGB565 buffer refuses a
        // request for GL_RGBA8_OES. The renderbuffer to receive the storage must already be bound
        // by the caller.
        if (!IsCurrent() || format != m_ColorFormat)
            return false;
        if (m_ColorImage == EGL_NO_IMAGE_KHR)
        {
            const auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
            // Returning here leaves m_ColorImage unset, so a later request checks again.
            if (createImage == nullptr ||
                !ExtensionListHas(eglQueryString(m_Display, EGL_EXTENSIONS), "EGL_KHR_gl_renderbuffer_image") ||
                !CurrentGLHasExtension("GL_OES_EGL_image"))
                return false;
            // EGL takes the renderbuffer's GL name in the form of a pointer value, hence the
            // widening through uintptr_t.
            m_ColorImage = createImage(m_Display, m_Context, EGL_GL_RENDERBUFFER_KHR,
                                       reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(m_ColorBuffer)), nullptr);
            if (m_ColorImage == EGL_NO_IMAGE_KHR)
                return false;
        }
        const auto storage = reinterpret_cast<PFNGLEGLIMAGETARGETRENDERBUFFERSTORAGEOESPROC>(
            eglGetProcAddress("glEGLImageTargetRenderbufferStorageOES"));
        if (storage == nullptr)
            return false;
        // Clears errors left by earlier GL calls, so the check after the storage call reports that
        // call alone.
        while (glGetError() != GL_NO_ERROR) {}
        storage(GL_RENDERBUFFER, m_ColorImage);
        return glGetError() == GL_NO_ERROR;
    }

private:
    // Prefers a matching config. Both fallbacks are null handles, and if EGL refuses one, Create
    // reports the eglCreateContext error.
    EGLConfig ChooseConfig(bool gles3, const char* extensions)
    {
        // The surfaceless platform may offer no config at all; a context without one is fine when
        // EGL allows it, since all rendering goes to our own renderbuffers.
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, gles3 ? EGL_OPENGL_ES3_BIT_KHR : EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig can succeed with no match, so the count is tested as well.
        if (eglChooseConfig(m_Display, attributes, &config, 1, &count) && count > 0)
            return config;
        if (ExtensionListHas(extensions, "EGL_KHR_no_config_context"))
            return EGL_NO_CONFIG_KHR;
        return nullptr;
    }

    platform::Status CreateFramebuffer(bool gles3)
    {
        const char* glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // OpenGL ES 3 has these three formats in its core; only ES 2 has to look for the
        // extensions.
        const bool rgba8 = gles3 || ExtensionListHas(glExtensions, "GL_OES_rgb8_rgba8");
        const bool packedDepth = gles3 || ExtensionListHas(glExtensions, "GL_OES_packed_depth_stencil");
        const bool depth24 = gles3 || ExtensionListHas(glExtensions, "GL_OES_depth24");

        // A request the driver cannot meet is lowered, not refused: 32-bit colour on ES 2 without
        // GL_OES_rgb8_rgba8 gives GL_RGB565.
        const GLenum colorFormat = m_Params.use32BitColor && rgba8 ? GL_RGBA8_OES : GL_RGB565;
        m_ColorFormat = colorFormat;
        // For 24-bit depth the packed format with stencil is tried first, then plain 24-bit depth,
        // then these 16 bits, so a stencil buffer exists only in the first case.
        GLenum depthFormat = GL_DEPTH_COMPONENT16;
        if (m_Params.use24BitDepth && packedDepth)
            depthFormat = GL_DEPTH24_STENCIL8_OES;
        else if (m_Params.use24BitDepth && depth24)
            depthFormat = GL_DEPTH_COMPONENT24_OES;

        glGenRenderbuffers(1, &m_ColorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_ColorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, colorFormat, m_Params.width, m_Params.height);
        glGenRenderbuffers(1, &m_DepthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_DepthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, m_Params.width, m_Params.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);

        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ColorBuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DepthBuffer);
        // ES 2 has no combined attachment point, so the packed buffer is attached a second time
        // for its stencil part.
        if (depthFormat == GL_DEPTH24_STENCIL8_OES)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthBuffer);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            char text[80];
            std::snprintf(text, sizeof(text), "the off-screen framebuffer is incomplete (status 0x%04X)", status);
            return platform::Status(platform::StatusCode::kInitializationFailed, text);
        }
        // A context first made current without a surface starts with an empty viewport, so nothing
        // would be drawn until it is set.
        glViewport(0, 0, m_Params.width, m_Params.height);
        return platform::Status::Ok();
    }

    GLContextParams m_Params;
    // Also marks that this object holds a display reference.
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;
    GLuint m_Framebuffer = 0;
    GLuint m_ColorBuffer = 0;
    GLuint m_DepthBuffer = 0;
    GLenum m_ColorFormat = 0;
    // Made on the first RenderbufferStorageFromLayer call and destroyed with the context.
    EGLImageKHR m_ColorImage = EGL_NO_IMAGE_KHR;
};
} // namespace

std::unique_ptr<GLContext> CreateHeadlessGLContext(const GLContextParams& params, platform::Status* status)
{
    return GLContext::Finish(std::make_unique<HeadlessGLContext>(params), status);
}

// Kept on the heap so the thread can write through a plain pointer; the destructor joins before
// this is freed.
struct HeadlessGLDriverWarmUp::Work
{
    std::thread thread;
    bool acquired = false;  // written by the thread, read after the join
};

HeadlessGLDriverWarmUp::HeadlessGLDriverWarmUp() : m_Work(std::make_unique<Work>())
{
    // The display's lock orders the thread and any context made meanwhile: whichever comes first
    // initialises the display, the other finds it initialised.
    m_Work->thread = std::thread([work = m_Work.get()] {
        // The reason for a failure is dropped here: a context made later goes through
        // AcquireDisplay itself and reports its own.
        platform::Status ignored;
        work->acquired = AcquireDisplay(ignored) != EGL_NO_DISPLAY;
        // As after a context: the driver, loaded now, stays for the process.
        if (work->acquired)
            KeepGLDriverLoaded();
    });
}

HeadlessGLDriverWarmUp::~HeadlessGLDriverWarmUp()
{
    // The join comes first: it makes the read of acquired below well ordered, and destroying a
    // thread that is still joinable would end the process.
    m_Work->thread.join();
    // The reference was held for this object's whole life, so the display stayed initialised
    // between the thread's work and this point.
    if (m_Work->acquired)
        ReleaseDisplay();
}
} // namespace host
