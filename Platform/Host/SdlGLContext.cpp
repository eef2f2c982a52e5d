#include "Platform/Host/GLContext.h"

#include <SDL.h>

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
        return platform::Status::Ok();
    }

    bool MakeCurrent() override { return SDL_GL_MakeCurrent(m_Window, m_Context) == 0; }

    void ReleaseCurrent() override
    {
        if (IsCurrent())
            SDL_GL_MakeCurrent(m_Window, nullptr);
    }

    bool IsCurrent() const override { return m_Context != nullptr && SDL_GL_GetCurrentContext() == m_Context; }

    uint32_t GetDefaultFramebuffer() const override { return 0; }

    void GetDefaultFramebufferSize(int& width, int& height) const override
    {
        SDL_GL_GetDrawableSize(m_Window, &width, &height);
    }

    bool Present() override
    {
        if (!IsCurrent())
            return false;
        SDL_GL_SwapWindow(m_Window);
        return true;
    }

private:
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
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, params.use32BitColor ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, params.use32BitColor ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, params.use32BitColor ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, params.use32BitColor ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, params.use24BitDepth ? 24 : 16);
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
