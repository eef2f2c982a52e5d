/*
 * Gives an SDL window an OpenGL ES context behind the GLContext interface. SetSdlGLAttributes has
 * to run before the window is made, since SDL picks the window's pixel format from those
 * attributes. CreateSdlGLContext then wraps the window, and Create makes the context and tests it
 * while it is current; a context that fails a test is undone by Refuse. The window is borrowed and
 * must outlive the context, whose destructor still uses it.
 */
#include "Platform/Host/GLContext.h"

#include "Platform/Host/SdlHost.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL.h>

#include <cstring>
#include <string>

namespace host
{
namespace
{
class SdlGLContext final : public GLContext
{
public:
    SdlGLContext(SDL_Window* window, GLESVersion version) : GLContext(version), m_Window(window) {}

    ~SdlGLContext() override
    {
        Unregister();
        // Null when Create did not run, failed or refused the context, so there is nothing to
        // delete.
        if (m_Context == nullptr)
            return;
        if (IsCurrent())
            SDL_GL_MakeCurrent(m_Window, nullptr);
        SDL_GL_DeleteContext(m_Context);
    }

    platform::Status Create() override
    {
        m_Context = SDL_GL_CreateContext(m_Window);
        if (m_Context == nullptr)
            return platform::Status(platform::StatusCode::kInitializationFailed,
                                    std::string("SDL_GL_CreateContext failed: ") + SDL_GetError());
        // A driver may hand out a context that never becomes current, one made outside EGL (GLX) or one
        // of desktop GL: the devices need a current OpenGL ES context of EGL's.
        if (SDL_GL_MakeCurrent(m_Window, m_Context) != 0)
            return Refuse(std::string("the window's GL context cannot be made current: ") + SDL_GetError());
        // EGL reports what is current on this thread, so this test has to follow the successful
        // SDL_GL_MakeCurrent.
        if (eglGetCurrentContext() == EGL_NO_CONTEXT)
            return Refuse("the window's GL context was not made through EGL");
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // Compares the first nine characters: "OpenGL ES 3.2" passes, a desktop string such as
        // "4.6.0" is refused.
        if (version == nullptr || std::strncmp(version, "OpenGL ES", 9) != 0)
            return Refuse(std::string("the window's GL context is not OpenGL ES (") +
                          (version != nullptr ? version : "no version") + ")");
        return platform::Status::Ok();
    }

    bool MakeCurrent() override { return SDL_GL_MakeCurrent(m_Window, m_Context) == 0; }

    void ReleaseCurrent() override
    {
        // Unbinds just its own context; another one that is current on this thread stays bound.
        if (IsCurrent())
            SDL_GL_MakeCurrent(m_Window, nullptr);
    }

    // Without the null test, an object with no context would count as current whenever SDL has
    // none current.
    bool IsCurrent() const override { return m_Context != nullptr && SDL_GL_GetCurrentContext() == m_Context; }

    uint32_t GetDefaultFramebuffer() const override { return 0; }

    // The screen the window shows, when its host keeps one on the window; else the window's own size.
    void GetDefaultFramebufferSize(int& width, int& height) const override
    {
        // This is the size to render at, not the window's: a 640x1136 screen shown in a 480x852
        // drawable gives 640x1136 here and 480x852 from GetPresentFramebufferSize.
        if (const auto* screen = static_cast<const SdlWindowScreen*>(SDL_GetWindowData(m_Window, kSdlWindowScreenKey)))
        {
            screen->GetSize(width, height);
            if (width > 0 && height > 0)
                return;
        }
        SDL_GL_GetDrawableSize(m_Window, &width, &height);
    }

    void GetPresentFramebufferSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(m_Window, &width, &height); }

    bool Present() override
    {
        // SDL swaps for the context that is current, so without this one nothing is swapped and
        // the caller gets false.
        if (!IsCurrent())
            return false;
        SDL_GL_SwapWindow(m_Window);
        return true;
    }

private:
    // Callers build `why` before the call, so SDL_GetError's text is already copied when the calls
    // below may replace it. Clearing m_Context keeps the destructor from deleting the context a
    // second time.
    platform::Status Refuse(const std::string& why)
    {
        SDL_GL_MakeCurrent(m_Window, nullptr);
        SDL_GL_DeleteContext(m_Context);
        m_Context = nullptr;
        return platform::Status(platform::StatusCode::kInitializationFailed, why);
    }

    SDL_Window* m_Window;
    SDL_GLContext m_Context = nullptr;
};
} // namespace

void SetSdlGLAttributes(const GLContextParams& params)
{
    const bool gles3 = params.version == GLESVersion::kGLES3;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, gles3 ? 3 : 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Without 32-bit colour this asks for 5, 6 and 5 bits and no alpha, 16 bits in all.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, params.use32BitColor ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, params.use32BitColor ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, params.use32BitColor ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, params.use32BitColor ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, params.use24BitDepth ? 24 : 16);
    // Stencil comes only with the deeper buffer: 24 + 8 bits, or 16 and none.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, params.use24BitDepth ? 8 : 0);
}

std::unique_ptr<GLContext> CreateSdlGLContext(SDL_Window* window, const GLContextParams& params,
                                              platform::Status* status)
{
    if (window == nullptr)
    {
        if (status != nullptr)
            *status = platform::Status(platform::StatusCode::kInvalidArgument, "no window to create the GL context on");
        return nullptr;
    }
    return GLContext::Finish(std::make_unique<SdlGLContext>(window, params.version), status);
}
} // namespace host
