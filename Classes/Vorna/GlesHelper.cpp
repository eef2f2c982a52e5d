/*
 * Creates, uses and deletes the OpenGL ES objects of a display surface and carries each finished
 * frame from them to the window. The build steps depend on their order: layer buffers, then the
 * offscreen and multisample buffers, then depth, which hangs on whichever framebuffer the engine
 * will render into, then the engine's records of all these. A frame moves from the multisample
 * buffer to the offscreen texture, to the system framebuffer and to the layer, and skips the
 * stages that the surface does without. The GL names kept in the surface are the shared state: 0
 * means not built, and both the per-frame code and the release steps go by that. The capability
 * flags must be set before the first build, since they decide sample counts and the depth format.
 */
#include "Classes/Vorna/GlesHelper.h"

#include "Classes/Vorna/CVTextureCache.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Vorna/AppController.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/WindowFit.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

namespace
{
using DiscardFramebufferEXT = void (*)(GLenum target, GLsizei count, const GLenum* attachments);
using RenderbufferStorageMultisampleAPPLE = void (*)(GLenum target, GLsizei samples, GLenum format, GLsizei width,
                                                     GLsizei height);
using ResolveMultisampleFramebufferAPPLE = void (*)(void);

// Extension entry points are looked up at run time: the GL library need not export them.
template<class Function>
Function LookUp(const char* name)
{
    // Nothing checks the cast, so Function must match the entry point's real signature. EGL may
    // return null, which the callers test, but it may also return a pointer for a function the
    // driver does not support, so a pointer alone does not prove that an extension is there.
    return reinterpret_cast<Function>(eglGetProcAddress(name));
}

// Sample counts of 0 and 1 both mean plain buffers. The offscreen step and the depth step both ask
// here, which keeps their sample counts equal; a framebuffer whose attachments differ in samples
// is incomplete and cannot be drawn to.
bool HasMultisampleBuffers(const VornaDisplaySurfaceBase& surface)
{
    return gDisplaySurfaceCapabilities.msaaSupported && surface.msaaSamples > 1;
}

// An unchecked downcast: the caller must know that the surface belongs to the OpenGL ES side, as a
// Metal surface here would be undefined behaviour.
VornaDisplaySurfaceGLES& GLES(VornaDisplaySurfaceBase& surface)
{
    return static_cast<VornaDisplaySurfaceGLES&>(surface);
}

// The core call on OpenGL ES 3, the APPLE extension's on OpenGL ES 2.
void RenderbufferStorageMultisample(int api, int samples, GLenum format, uint32_t width, uint32_t height)
{
    // Both variants give storage to the renderbuffer that is bound at the time, so the caller
    // binds it first.
    if (api >= kRenderingAPIGLES3)
    {
        GLES_CHK(glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height));
        return;
    }
    // Looked up on the first OpenGL ES 2 call and kept for the rest of the run.
    static const auto storage = LookUp<RenderbufferStorageMultisampleAPPLE>("glRenderbufferStorageMultisampleAPPLE");
    if (storage != nullptr)
        GLES_CHK(storage(GL_RENDERBUFFER, samples, format, width, height));
}

// Tells the GL that the attachments of the framebuffer bound to `target` need not be stored.
void DiscardAttachments(int api, GLenum target, std::initializer_list<GLenum> attachments)
{
    const GLsizei count = static_cast<GLsizei>(attachments.size());
    if (api >= kRenderingAPIGLES3)
    {
        GLES_CHK(glInvalidateFramebuffer(target, count, attachments.begin()));
        return;
    }
    // A discard is only a hint that saves memory traffic, so leaving it out on OpenGL ES 2 without
    // the extension does not change the picture.
    if (!gDisplaySurfaceCapabilities.discardSupported)
        return;
    static const auto discard = LookUp<DiscardFramebufferEXT>("glDiscardFramebufferEXT");
    if (discard != nullptr)
        GLES_CHK(discard(target, count, attachments.begin()));
}

// Takes the name by reference to write the 0 back: a second release then does nothing, and the
// rest of the code sees that the buffer is gone. The context that owns the name must be current.
void DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLES_CHK(glDeleteRenderbuffers(1, &name));
    name = 0;
}

// Works as DeleteRenderbuffer does. If the framebuffer is bound when it is deleted, the GL goes
// back to framebuffer 0.
void DeleteFramebuffer(uint32_t& name)
{
    if (name == 0)
        return;
    GLES_CHK(glDeleteFramebuffers(1, &name));
    name = 0;
}
} // namespace

void CheckGLESError(const char* sourceFile, int line)
{
    // Reading the error also clears it. An error raised by a call outside GLES_CHK therefore stays
    // pending and is printed with the place of the next wrapped call, so the printed line may lie
    // after the real cause.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        PrintConsole("OpenGLES error 0x%04X in %s:%i\n", error, sourceFile, line);
}

EAGLContextSetCurrentGuard::EAGLContextSetCurrentGuard(host::GLContext* context)
    : m_Previous(host::GLContext::GetCurrent()), m_Set(context)
{
    // With no context, or with one that is already current, nothing is switched, and the
    // destructor makes the same test. That keeps nested guards cheap, as when a build step calls
    // its release step. The guard owns neither context, so both must outlive it.
    if (m_Set != nullptr && m_Set != m_Previous)
        SetCurrentEAGLContext(m_Set);
}

// For Metal the current context is passed as the one to set. It then equals the previous one, so
// neither constructor nor destructor acts, and the cast to the OpenGL ES type is not evaluated.
EAGLContextSetCurrentGuard::EAGLContextSetCurrentGuard(const VornaDisplaySurfaceBase& surface)
    : EAGLContextSetCurrentGuard(surface.api == kRenderingAPIMetal
                                   ? host::GLContext::GetCurrent()
                                   : static_cast<const VornaDisplaySurfaceGLES&>(surface).context)
{
}

EAGLContextSetCurrentGuard::~EAGLContextSetCurrentGuard()
{
    if (m_Set == nullptr || m_Set == m_Previous)
        return;
    // When no context was current before, the thread must end up with none again.
    // SetCurrentEAGLContext ignores null, so this case needs its own release call.
    if (m_Previous != nullptr)
        SetCurrentEAGLContext(m_Previous);
    else
        m_Set->ReleaseCurrent();
}

std::unique_ptr<host::GLContext> CreateSharedEAGLContext(host::GLContext* shareContext, int width, int height)
{
    host::GLContextParams params;
    params.width = width;
    params.height = height;
    if (shareContext != nullptr)
    {
        // Only the version is taken from the given context. If the host cannot make a context of
        // that version, the result is null, with no fallback to the other one.
        params.version = shareContext->GetVersion();
        return host::CreateHeadlessGLContext(params, nullptr);
    }
    // The order of the rows is the order of preference. On a system before 7.0 with both versions
    // allowed, the first row is not offered and only OpenGL ES 2 is tried.
    const struct
    {
        int api;
        host::GLESVersion version;
        bool offered;
    } candidates[] = {
        {kRenderingAPIGLES3, host::GLESVersion::kGLES3, gOSVersionFlags.ios70OrLater},
        {kRenderingAPIGLES2, host::GLESVersion::kGLES2, true},
    };
    for (const auto& candidate : candidates)
    {
        if (!candidate.offered || !IsRenderingAPIAllowed(candidate.api))
            continue;
        params.version = candidate.version;
        // A failed creation moves on to the next row, so a host without OpenGL ES 3 still gets an
        // OpenGL ES 2 context if the settings allow it.
        if (std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, nullptr))
            return context;
    }
    return nullptr;
}

void SetCurrentEAGLContext(host::GLContext* context)
{
    // Null leaves the current context in place; it does not release it.
    if (context != nullptr)
        context->MakeCurrent();
}

void AcquireFrameGLES(VornaDisplaySurfaceGLES&) {}

void ReleaseFrameGLES(VornaDisplaySurfaceGLES&) {}

void EndFrameGLES() {}

void InitRenderingGLES(int api, const std::function<bool(const char* extension)>& hasGLExtension)
{
    // A wrong API is reported and the flags keep their earlier values.
    if (!IsGLESRenderingAPI(api))
    {
        ReportAssert("api == apiOpenGLES2 || api == apiOpenGLES3", __LINE__);
        return;
    }
    const bool gles3 = api == kRenderingAPIGLES3;
    // On OpenGL ES 3 the extension query is not called for any of the flags, because the left side
    // already decides.
    gDisplaySurfaceCapabilities.discardSupported = gles3 || hasGLExtension("GL_EXT_discard_framebuffer");
    gDisplaySurfaceCapabilities.msaaSupported = gles3 || hasGLExtension("GL_APPLE_framebuffer_multisample");
    gDisplaySurfaceCapabilities.packedDepthStencilSupported = gles3 || hasGLExtension("GL_OES_packed_depth_stencil");
}

bool HasLayerBuffersGLES(const VornaDisplaySurfaceBase& surface)
{
    return static_cast<const VornaDisplaySurfaceGLES&>(surface).systemFramebuffer != 0;
}

void BuildLayerBuffersGLES(VornaDisplaySurfaceBase& base)
{
    // Releasing first avoids leaking the old names, which the glGen calls below overwrite.
    ReleaseLayerBuffersGLES(base);
    VornaDisplaySurfaceGLES& surface = GLES(base);
    const EAGLContextSetCurrentGuard guard(surface);
    // The multisample storage made later uses this same format, so this step must run before
    // BuildOffscreenBuffersGLES. A resolve by blit needs equal formats on both sides.
    surface.colorFormat = surface.use32BitColor ? GL_RGBA8_OES : GL_RGB565;
    // The layer's storage: the displayed buffer at the screen's pixel size. A layer that cannot lend
    // its image at that size and format gets a copy of this buffer at each present.
    GLES_CHK(glGenRenderbuffers(1, &surface.systemColorRenderbuffer));
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, surface.systemColorRenderbuffer));
    int layerWidth = 0;
    int layerHeight = 0;
    if (surface.layer != nullptr)
        surface.layer->GetPresentFramebufferSize(layerWidth, layerHeight);
    // The layer is asked for its storage last, only when the sizes agree. A 1136 x 640 surface in
    // a 1280 x 720 window fails the size test, gets its own storage below, and is copied by
    // PresentSurfaceGLES.
    surface.systemColorIsLayer = surface.layer != nullptr &&
                                 static_cast<uint32_t>(layerWidth) == surface.systemWidth &&
                                 static_cast<uint32_t>(layerHeight) == surface.systemHeight &&
                                 surface.layer->RenderbufferStorageFromLayer(surface.colorFormat);
    if (!surface.systemColorIsLayer)
        GLES_CHK(glRenderbufferStorage(GL_RENDERBUFFER, surface.colorFormat, surface.systemWidth, surface.systemHeight));
    GLES_CHK(glGenFramebuffers(1, &surface.systemFramebuffer));
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFramebuffer));
    // Only colour is attached here. BuildDepthBufferGLES adds depth when the engine renders
    // straight into this framebuffer.
    GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       surface.systemColorRenderbuffer));
}

void BuildOffscreenBuffersGLES(VornaDisplaySurfaceBase& base)
{
    ReleaseOffscreenBuffersGLES(base);
    VornaDisplaySurfaceGLES& surface = GLES(base);
    const EAGLContextSetCurrentGuard guard(surface);
    // A 568 x 320 target on a 1136 x 640 screen needs the offscreen texture. With equal sizes and
    // no texture cache asked for, none is made and the later stages use the system framebuffer.
    const bool otherSize = surface.targetWidth != surface.systemWidth || surface.targetHeight != surface.systemHeight;
    if (otherSize || surface.useCVTextureCache)
    {
        if (MakeCVTargetTexture(surface))
            surface.targetColorTexture = GetGLTextureFromCVTextureCache(surface.cvTextureCacheTexture);
        else
            GLES_CHK(glGenTextures(1, &surface.targetColorTexture));
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, surface.targetColorTexture));
        // The texture has a single level, and the default minifying filter expects mipmaps, so
        // without this it would be incomplete and sample as black. Linear filtering also smooths
        // the stretch to the screen's size.
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        // OpenGL ES 2 requires clamping for textures whose sides are not powers of two, as screen
        // sizes usually are.
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        if (surface.cvTextureCache == nullptr)
        {
            // OpenGL ES 2 wants the internal format equal to the format, so the unsized names are
            // used and the type selects 8 bits a channel or 5-6-5.
            const GLenum format = surface.use32BitColor ? GL_RGBA : GL_RGB;
            const GLenum type = surface.use32BitColor ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
            GLES_CHK(glTexImage2D(GL_TEXTURE_2D, 0, format, surface.targetWidth, surface.targetHeight, 0, format,
                                  type, nullptr));
        }
        GLES_CHK(glGenFramebuffers(1, &surface.targetFramebuffer));
        GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.targetFramebuffer));
        GLES_CHK(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                        surface.targetColorTexture, 0));
        // The device forgets its texture bindings when the display surfaces are handed to it.
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, 0));
    }
    // Independent of the texture above. The multisample buffer has the target's size and resolves
    // into the offscreen texture if there is one, else into the system framebuffer, which then has
    // the same size.
    if (HasMultisampleBuffers(surface))
    {
        GLES_CHK(glGenRenderbuffers(1, &surface.msaaColorRenderbuffer));
        GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, surface.msaaColorRenderbuffer));
        GLES_CHK(glGenFramebuffers(1, &surface.msaaFramebuffer));
        GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.msaaFramebuffer));
        RenderbufferStorageMultisample(surface.api, surface.msaaSamples, surface.colorFormat, surface.targetWidth,
                                       surface.targetHeight);
        GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                           surface.msaaColorRenderbuffer));
    }
}

void BuildDepthBufferGLES(VornaDisplaySurfaceBase& base)
{
    ReleaseDepthBufferGLES(base);
    VornaDisplaySurfaceGLES& surface = GLES(base);
    const EAGLContextSetCurrentGuard guard(surface);
    // Stencil exists only in the packed format. A surface that asks for 16-bit depth, or a device
    // without packed support, gets depth alone.
    const bool packed = surface.use24BitDepth && gDisplaySurfaceCapabilities.packedDepthStencilSupported;
    if (packed)
        surface.depthFormat = GL_DEPTH24_STENCIL8_OES;
    else
        surface.depthFormat = surface.use24BitDepth ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16;
    GLES_CHK(glGenRenderbuffers(1, &surface.depthRenderbuffer));
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, surface.depthRenderbuffer));
    // The samples and size must follow the colour buffer of the framebuffer chosen below.
    if (HasMultisampleBuffers(surface))
        RenderbufferStorageMultisample(surface.api, surface.msaaSamples, surface.depthFormat, surface.targetWidth,
                                       surface.targetHeight);
    else
        GLES_CHK(glRenderbufferStorage(GL_RENDERBUFFER, surface.depthFormat, surface.targetWidth,
                                       surface.targetHeight));
    // The framebuffer the engine renders into.
    uint32_t framebuffer = surface.systemFramebuffer;
    // Multisample comes before offscreen, and offscreen before system. The choice reads the names
    // left by the two earlier steps, so building depth before them would attach it to the wrong
    // framebuffer.
    if (surface.msaaFramebuffer != 0)
        framebuffer = surface.msaaFramebuffer;
    else if (surface.targetFramebuffer != 0)
        framebuffer = surface.targetFramebuffer;
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, framebuffer));
    GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface.depthRenderbuffer));
    // The same renderbuffer serves both attachments, as it holds depth and stencil together.
    if (packed)
        GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           surface.depthRenderbuffer));
}

// Runs in the current context: the engine's records belong to the device of that context.
void BuildEngineSurfacesGLES(VornaDisplaySurfaceBase& base, DisplaySurfaceEngine& engine)
{
    VornaDisplaySurfaceGLES& surface = GLES(base);
    const int width = static_cast<int>(surface.targetWidth);
    const int height = static_cast<int>(surface.targetHeight);
    DisplayBufferDesc color{0, surface.systemColorRenderbuffer, width, height, surface.use32BitColor != 0,
                            surface.msaaSamples, true};
    // The same choice as in BuildDepthBufferGLES. The two must stay in step, or the engine would
    // render into a framebuffer without the depth buffer described here.
    uint32_t renderFramebuffer = surface.systemFramebuffer;
    if (surface.msaaFramebuffer != 0)
    {
        renderFramebuffer = surface.msaaFramebuffer;
        color.renderbuffer = surface.msaaColorRenderbuffer;
    }
    else if (surface.targetFramebuffer != 0)
    {
        renderFramebuffer = surface.targetFramebuffer;
        // A description names either a renderbuffer or a texture, so the default renderbuffer is
        // taken out when the texture is used.
        color.renderbuffer = 0;
        color.texture = surface.targetColorTexture;
    }
    const DisplayBufferDesc depth{0, surface.depthRenderbuffer, width, height, surface.use24BitDepth != 0,
                                  surface.msaaSamples, true};
    // The earlier record is handed in and the field takes whatever comes back, so read records
    // from the surface after this step instead of keeping older pointers.
    surface.engineColorBuffer = engine.CreateDisplayColorSurfaceForAPI(surface.api, surface.engineColorBuffer, color);
    surface.engineDepthBuffer = engine.CreateDisplayDepthSurfaceForAPI(surface.api, surface.engineDepthBuffer, depth);
    engine.SetRenderTargetsForAPI(surface.api, surface.engineColorBuffer, surface.engineDepthBuffer,
                                    renderFramebuffer);

    if (surface.msaaFramebuffer == 0 && surface.targetFramebuffer == 0)
    {
        // Records of a displayed buffer that the engine no longer renders apart from.
        engine.DestroyDisplayColorSurfaceForAPI(surface.api, surface.systemColorBuffer);
        engine.DestroyDisplayDepthSurfaceForAPI(surface.api, surface.systemDepthBuffer);
        surface.systemColorBuffer = nullptr;
        surface.systemDepthBuffer = nullptr;
        return;
    }
    const int systemWidth = static_cast<int>(surface.systemWidth);
    const int systemHeight = static_cast<int>(surface.systemHeight);
    const DisplayBufferDesc systemColor{0, surface.systemColorRenderbuffer, systemWidth, systemHeight,
                                        surface.use32BitColor != 0, 1, true};
    // Both names are 0 because the system framebuffer has no depth buffer when the engine renders
    // elsewhere. The record still exists since back buffers are set as a pair of colour and depth.
    const DisplayBufferDesc systemDepth{0, 0, systemWidth, systemHeight, surface.use24BitDepth != 0, 1, true};
    surface.systemColorBuffer =
        engine.CreateDisplayColorSurfaceForAPI(surface.api, surface.systemColorBuffer, systemColor);
    surface.systemDepthBuffer =
        engine.CreateDisplayDepthSurfaceForAPI(surface.api, surface.systemDepthBuffer, systemDepth);
    engine.SetRenderTargetsForAPI(surface.api, surface.systemColorBuffer, surface.systemDepthBuffer,
                                    surface.systemFramebuffer);
}

void ReleaseLayerBuffersGLES(VornaDisplaySurfaceBase& base)
{
    VornaDisplaySurfaceGLES& surface = GLES(base);
    const EAGLContextSetCurrentGuard guard(surface);
    // Unbinds both targets first, so no binding still refers to the objects deleted below.
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, 0));
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    DeleteRenderbuffer(surface.systemColorRenderbuffer);
    surface.systemColorIsLayer = false;
    // Without an offscreen or multisample framebuffer the depth buffer hung on the system framebuffer.
    if (surface.targetFramebuffer == 0 && surface.msaaFramebuffer == 0)
        DeleteRenderbuffer(surface.depthRenderbuffer);
    // HasLayerBuffersGLES goes by this name: once it is 0, the surface counts as having no layer
    // buffers.
    DeleteFramebuffer(surface.systemFramebuffer);
}

void ReleaseOffscreenBuffersGLES(VornaDisplaySurfaceBase& base)
{
    VornaDisplaySurfaceGLES& surface = GLES(base);
    const EAGLContextSetCurrentGuard guard(surface);
    // A texture of the cache goes with the cache's texture.
    if (surface.targetColorTexture != 0 && surface.cvTextureCacheTexture == nullptr)
        GLES_CHK(glDeleteTextures(1, &surface.targetColorTexture));
    // The ownership test above has to come before this call, while the cache's texture can still
    // tell who owns the GL name.
    ReleaseCVTargetTexture(surface);
    // Cleared for both kinds of owner, since PreparePresentGLES takes a name other than 0 as a
    // target to draw to the screen.
    surface.targetColorTexture = 0;
    DeleteFramebuffer(surface.targetFramebuffer);
    DeleteRenderbuffer(surface.msaaColorRenderbuffer);
    DeleteFramebuffer(surface.msaaFramebuffer);
}

void ReleaseDepthBufferGLES(VornaDisplaySurfaceBase& base)
{
    VornaDisplaySurfaceGLES& surface = GLES(base);
    const EAGLContextSetCurrentGuard guard(surface);
    DeleteRenderbuffer(surface.depthRenderbuffer);
}

void ReleaseEngineSurfacesGLES(VornaDisplaySurfaceBase& surface, DisplaySurfaceEngine& engine)
{
    // No guard here: as with BuildEngineSurfacesGLES, the caller's current context must be the one
    // whose device holds the records.
    engine.DestroyDisplayColorSurfaceForAPI(surface.api, surface.engineColorBuffer);
    engine.DestroyDisplayColorSurfaceForAPI(surface.api, surface.systemColorBuffer);
    engine.DestroyDisplayDepthSurfaceForAPI(surface.api, surface.engineDepthBuffer);
    engine.DestroyDisplayDepthSurfaceForAPI(surface.api, surface.systemDepthBuffer);
    // Cleared so that the next build does not hand in destroyed records and PreparePresentGLES can
    // see that the system pair is missing.
    surface.engineColorBuffer = nullptr;
    surface.systemColorBuffer = nullptr;
    surface.engineDepthBuffer = nullptr;
    surface.systemDepthBuffer = nullptr;
}

// The entries are matched by position to the fields of SurfaceStepFunctions. Several share one
// signature, so two swapped entries would still compile and run the wrong step.
const SurfaceStepFunctions kGLESSurfaceStepFunctions = {
    &HasLayerBuffersGLES,
    &BuildLayerBuffersGLES,
    &BuildOffscreenBuffersGLES,
    &BuildDepthBufferGLES,
    &BuildEngineSurfacesGLES,
    &ReleaseLayerBuffersGLES,
    &ReleaseOffscreenBuffersGLES,
    &ReleaseDepthBufferGLES,
    &ReleaseEngineSurfacesGLES,
};

void PrepareFrameGLES(VornaDisplaySurfaceGLES& mainSurface, DisplaySurfaceEngine& engine)
{
    // Needed each frame: when there is an offscreen target, PreparePresentGLES leaves the system
    // pair as the back buffer.
    engine.SetBackBufferForAPI(mainSurface.api, mainSurface.engineColorBuffer, mainSurface.engineDepthBuffer);
}

void PreparePresentGLES(VornaDisplaySurfaceGLES& surface, DisplaySurfaceEngine& engine, RenderPluginDelegate* delegate)
{
    const int api = surface.api;
    // Where the single-sampled frame ends up, with or without multisampling.
    const uint32_t finalFramebuffer =
        surface.targetFramebuffer != 0 ? surface.targetFramebuffer : surface.systemFramebuffer;
    {
        // The scope closes before the delegate is called, so the delegate runs with the context
        // that was current on entry.
        const EAGLContextSetCurrentGuard guard(surface);
        if (surface.msaaSamples >= 2 && gDisplaySurfaceCapabilities.msaaSupported)
        {
            // Both ways of resolving, the blit and the extension call, read from the read
            // framebuffer and write to the draw framebuffer, so these bindings must be in place
            // first.
            GLES_CHK(glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.msaaFramebuffer));
            GLES_CHK(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, finalFramebuffer));
            // Only colour is resolved, so depth and stencil can be dropped already.
            DiscardAttachments(api, GL_READ_FRAMEBUFFER, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
            const GLint width = static_cast<GLint>(surface.targetWidth);
            const GLint height = static_cast<GLint>(surface.targetHeight);
            if (api >= kRenderingAPIGLES3)
            {
                // A blit from a multisampled source must not scale, so both rectangles are the
                // same.
                GLES_CHK(glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST));
            }
            else
            {
                static const auto resolve =
                    LookUp<ResolveMultisampleFramebufferAPPLE>("glResolveMultisampleFramebufferAPPLE");
                if (resolve != nullptr)
                    GLES_CHK(resolve());
            }
        }
        // Comes after the resolve because pixels cannot be read from a multisampled framebuffer,
        // and before the stretch to the screen, so the bound image has the target's size.
        if (surface.screenshotEnabled && engine.HasPendingScreenshot())
        {
            GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, finalFramebuffer));
            engine.CaptureScreenshot();
        }
    }
    // At this point the frame is single-sampled but an offscreen target has not yet been drawn to
    // the screen.
    if (delegate != nullptr)
        delegate->OnFrameResolved();

    if (surface.targetColorTexture != 0)
    {
        const EAGLContextSetCurrentGuard guard(surface);
        if (surface.systemColorBuffer == nullptr || surface.systemDepthBuffer == nullptr)
        {
            ReportAssert("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0", __LINE__);
        }
        else
        {
            // The blit draws into the device's back buffer, so that must be the displayed buffer
            // and no longer the engine's own pair.
            engine.SetBackBufferForAPI(api, surface.systemColorBuffer, surface.systemDepthBuffer);
            engine.BlitTargetToSystemGLES(surface.targetColorTexture, static_cast<int>(surface.targetWidth),
                                          static_cast<int>(surface.targetHeight),
                                          static_cast<int>(surface.systemWidth),
                                          static_cast<int>(surface.systemHeight));
        }
    }

    // After this block the multisample and offscreen contents are undefined, so whatever reads
    // them, the blit above included, must come earlier.
    if (gDisplaySurfaceCapabilities.discardSupported)
    {
        const EAGLContextSetCurrentGuard guard(surface);
        if (surface.msaaFramebuffer != 0)
        {
            GLES_CHK(glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.msaaFramebuffer));
            DiscardAttachments(api, GL_READ_FRAMEBUFFER,
                               {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
        }
        if (surface.targetFramebuffer != 0)
        {
            GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.targetFramebuffer));
            DiscardAttachments(api, GL_FRAMEBUFFER, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
        }
        // Colour is kept here, since this is the image that PresentSurfaceGLES shows.
        GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFramebuffer));
        DiscardAttachments(api, GL_FRAMEBUFFER, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    }
}

void BlitTargetToSystemGLES(GfxDeviceGLES20& device, uint32_t texture, int targetWidth, int targetHeight,
                            int systemWidth, int systemHeight)
{
    // The callback ties the engine's texture id to the GL name, so the shared blit can draw a
    // texture that the engine did not create.
    BlitTargetThroughLowerResTexture(device, targetWidth, targetHeight, systemWidth, systemHeight, false,
                                     [&](TextureID blit) { device.GetContextState().TextureNames().Set(blit, texture); });
}

void PresentSurfaceGLES(VornaDisplaySurfaceGLES& surface)
{
    // Presenting a surface that is not fully built, or was released, does nothing.
    if (surface.context == nullptr || surface.layer == nullptr || surface.systemColorRenderbuffer == 0)
        return;
    const EAGLContextSetCurrentGuard guard(surface);
    if (surface.systemColorIsLayer)
    {
        // The engine drew into the layer's own image.
        surface.layer->Present();
        return;
    }
    int layerWidth = 0;
    int layerHeight = 0;
    surface.layer->GetPresentFramebufferSize(layerWidth, layerHeight);
    // The copy runs from the system framebuffer to the layer's own, and these bindings also make
    // the clear below hit the layer.
    GLES_CHK(glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.systemFramebuffer));
    GLES_CHK(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surface.layer->GetDefaultFramebuffer()));
    // The screen's image as large as fits the window's framebuffer, centred, with black bars where the
    // window's shape differs; filtered when it is scaled.
    const host::WindowRect to = host::FitScreenRect(static_cast<int>(surface.systemWidth),
                                                    static_cast<int>(surface.systemHeight), layerWidth, layerHeight);
    // At equal size the pixels are copied one to one. A 1024 x 768 screen in a 1280 x 720 window
    // is scaled by 0.9375 to 960 x 720, so it is filtered and leaves bars of 160 pixels on the
    // left and right.
    const bool exact = to.width == static_cast<int>(surface.systemWidth) && to.height == static_cast<int>(surface.systemHeight);
    // When the image covers the whole layer there are no bars, and the clear with its state
    // queries is skipped.
    if (to.width != layerWidth || to.height != layerHeight)
    {
        // Cleared as the bars need, whatever the engine left of its clearing state.
        GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        GLfloat clear[4] = {0, 0, 0, 0};
        // A clear obeys the scissor test and the colour mask, and either could leave old pixels in
        // the bars. Both are saved, neutralised for the clear and put back with the clear colour,
        // so the engine finds its state as it left it.
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        GLES_CHK(glDisable(GL_SCISSOR_TEST));
        GLES_CHK(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
        GLES_CHK(glClearColor(0, 0, 0, 1));
        GLES_CHK(glClear(GL_COLOR_BUFFER_BIT));
        GLES_CHK(glClearColor(clear[0], clear[1], clear[2], clear[3]));
        GLES_CHK(glColorMask(mask[0], mask[1], mask[2], mask[3]));
        if (scissor)
            GLES_CHK(glEnable(GL_SCISSOR_TEST));
    }
    // The blit takes corners and not sizes, hence the sums. It follows the clear, which would
    // otherwise wipe the image.
    GLES_CHK(glBlitFramebuffer(0, 0, static_cast<GLint>(surface.systemWidth), static_cast<GLint>(surface.systemHeight),
                               to.x, to.y, to.x + to.width, to.y + to.height, GL_COLOR_BUFFER_BIT,
                               exact ? GL_NEAREST : GL_LINEAR));
    surface.layer->Present();
}
