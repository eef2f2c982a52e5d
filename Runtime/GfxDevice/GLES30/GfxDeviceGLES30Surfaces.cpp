// Render surfaces of the OpenGL ES 3.0 device: surface objects, the framebuffer cache behind the
// targets, discards and the display's surfaces.
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES30/FramebufferCacheGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceFormatsGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include <GLES3/gl3.h>
#include <algorithm>

namespace
{
// Surface handles become framebuffer keys, keys become cached framebuffer records, and one record
// at a time is the active target, with a null active record meaning the back buffer. Target
// changes pass through MakeActive, which also refreshes the target set read by the code shared
// with the ES 2.0 device and a flag saying whether that set is really bound in GL. Two placeholder
// surfaces stand in for the display and carry its size. Records hold raw surface pointers, so a
// surface must be forgotten by the cache before it is deleted.
constexpr uint32_t kSurfaceNoStorage = 0x40;
constexpr uint32_t kSurfaceSRGB = 4;
constexpr uint32_t kSurfaceShadowMap = 8;

RenderSurfaceGLES30* Surface(RenderSurfaceHandle handle) { return RenderSurfaceGLES30::FromHandle(handle); }

// The inner max keeps the upper bound at 1 or more, because std::clamp is undefined when the
// bounds cross. With a limit of 4, a request for 8 gives 4 and a request for 0 gives 1; with a
// limit of 0 every request gives 1.
int ClampSamples(int samples) { return std::clamp(samples, 1, std::max(1, gGraphicsCapsGLES.maxSamples)); }
} // namespace

FramebufferCacheGLES30& GfxDeviceGLES30::GetFramebufferCache()
{
    if (!m_FramebufferCache)
        m_FramebufferCache = std::make_unique<FramebufferCacheGLES30>();
    return *m_FramebufferCache;
}

size_t GfxDeviceGLES30::GetCachedFramebufferCount() const
{
    // Counting must not create the cache, so a device that has not used it yet reports 0.
    return m_FramebufferCache ? m_FramebufferCache->GetFramebufferCount() : 0;
}

// The display size lives in the colour placeholder; SetBackBufferSurfaces copies it there from the
// real surface.
int GfxDeviceGLES30::GetBackBufferWidth() const { return m_DummyColor->width; }
int GfxDeviceGLES30::GetBackBufferHeight() const { return m_DummyColor->height; }

FramebufferGLES30* GfxDeviceGLES30::InitialBackBufferRecord()
{
    // Both placeholders form the key, and the record wraps the existing m_DefaultFramebuffer
    // instead of attaching anything to a new framebuffer.
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = m_DummyColor.get();
    key.depth = m_DummyDepth.get();
    return GetFramebufferCache().GetOrCreate(key, int64_t(m_DefaultFramebuffer));
}

FramebufferGLES30* GfxDeviceGLES30::TargetRecord(const FramebufferKeyGLES30& key)
{
    // An exact match wins over the looser search by colours alone, and a new framebuffer is made
    // only when both fail. Creating one earlier would bypass a framebuffer that the shell
    // registered with its own depth buffer.
    FramebufferCacheGLES30& cache = GetFramebufferCache();
    if (FramebufferGLES30* found = cache.Find(key))
        return found;
    if (key.depth == nullptr)
        if (FramebufferGLES30* registered = cache.FindExistingForColors(key))
            return registered;
    return cache.GetOrCreate(key);
}

void GfxDeviceGLES30::BindActiveFramebuffer()
{
    // The back-buffer record is made on first need, so the dereference below has a record even
    // before any display surface was set.
    if (m_BackBufferFramebuffer == nullptr)
        m_BackBufferFramebuffer = InitialBackBufferRecord();
    BindFramebufferGLES30(m_ActiveFramebuffer != nullptr ? *m_ActiveFramebuffer : *m_BackBufferFramebuffer);
}

void GfxDeviceGLES30::MakeActive(FramebufferGLES30* record)
{
    // The same record is not enough to skip the work: the flag is false when the GL binding is
    // stale. Callers that need a forced rebind clear the flag first, as InitBackBuffer does.
    if (record == m_ActiveFramebuffer && m_ActiveSetBound)
        return;
    GetFrameStats().GetStateStats().renderTargetChanges++;
    m_ActiveFramebuffer = record;
    // The set that the code shared with the OpenGL ES 2.0 device reads: the placeholders stand for the
    // display.
    GLES2TargetSet set;
    if (record == nullptr)
    {
        set.colors[0] = m_DummyColor.get();
        set.depth = m_DummyDepth.get();
    }
    else
    {
        set.count = record->key.colorCount;
        // The set has four colour slots, so the copy is bounded whatever count the key holds.
        for (int slot = 0; slot < std::clamp(set.count, 0, 4); ++slot)
            set.colors[slot] = record->key.colors[slot];
        set.depth = record->key.depth;
        set.face = record->key.face;
    }
    m_ActiveSet = set;
    // Cleared before BindPendingTargets because the set has changed but GL still has the former
    // target. DiscardContents also reads this flag to decide whether the record can be trusted to
    // match the GL binding.
    m_ActiveSetBound = false;
    m_CurrentBlend = nullptr;
    BindPendingTargets();
}

// The mip level is ignored; the cube face becomes part of the key, so each face gets its own
// record.
void GfxDeviceGLES30::SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                       int, int cubeFace)
{
    RenderSurfaceGLES30* first = colors != nullptr && colorCount > 0 ? Surface(colors[0]) : nullptr;
    // Zero colours with a depth surface is a depth-only target. Zero colours without depth selects
    // the back buffer, and so does a count of 2 whose first colour is null, even if a depth
    // surface was passed.
    const bool depthOnly = colorCount <= 0 && depth != nullptr;
    if (!depthOnly && (first == nullptr || first == m_DummyColor.get()))
    {
        MakeActive(nullptr);
        return;
    }
    FramebufferKeyGLES30 key;
    // A count of 6 is cut to 4, the number of slots used, and a negative count in the depth-only
    // case becomes 0.
    key.colorCount = std::clamp(colorCount, 0, 4);
    for (int slot = 0; slot < key.colorCount; ++slot)
        key.colors[slot] = Surface(colors[slot]);
    key.depth = Surface(depth);
    key.face = cubeFace;
    MakeActive(TargetRecord(key));
}

// A surface attached to the bound framebuffer is invalidated at once; otherwise it is only
// flagged, since GL can invalidate attachments of a bound framebuffer only.
void GfxDeviceGLES30::DiscardContents(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES30* surface = Surface(handle);
    if (surface == nullptr)
        return;
    // While a target change is pending, no record counts as bound, because the invalidate call
    // would hit whatever framebuffer GL still has.
    const FramebufferGLES30* bound = m_ActiveSetBound ? (m_ActiveFramebuffer != nullptr ? m_ActiveFramebuffer
                                                                                          : m_BackBufferFramebuffer)
                                                      : nullptr;
    const bool backBufferBound = bound != nullptr && m_ActiveFramebuffer == nullptr;
    if (bound != nullptr)
    {
        // Framebuffer 0 is named by GL_COLOR, GL_DEPTH and GL_STENCIL in glInvalidateFramebuffer;
        // attachment points are valid only for framebuffer objects.
        const bool display = bound->name == 0;
        // Six entries cover the worst case: four colours plus separate depth and stencil.
        GLenum attachments[6];
        int count = 0;
        const FramebufferKeyGLES30& key = bound->key;
        // The back-buffer record may hold the real display surface while the caller passes the
        // placeholder, so the placeholder also matches slot 0. The depth test below does the same.
        for (int slot = 0; slot < std::clamp(key.colorCount, 0, 4); ++slot)
            if (key.colors[slot] == surface || (backBufferBound && slot == 0 && surface == m_DummyColor.get()))
                attachments[count++] = display ? GLenum(GL_COLOR) : GLenum(GL_COLOR_ATTACHMENT0 + slot);
        if (key.depth == surface || (backBufferBound && surface == m_DummyDepth.get()))
        {
            if (display)
            {
                attachments[count++] = GL_DEPTH;
                attachments[count++] = GL_STENCIL;
            }
            else
                attachments[count++] = GL_DEPTH_STENCIL_ATTACHMENT;
        }
        if (count > 0)
        {
            glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
            // Returning here keeps the deferred flag unset; otherwise whatever is drawn after this
            // call could be discarded at a later bind.
            return;
        }
    }
    surface->surfaceFlags |= kSurfaceDiscardOnNextBind;
}

void GfxDeviceGLES30::ResolveDepthIntoTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle)
{
    RenderSurfaceGLES30* depth = Surface(depthHandle);
    // Only a real depth surface can receive the copy; null, colour and placeholder surfaces are
    // ignored.
    if (depth == nullptr || depth->isColor || depth->IsPlaceholder())
        return;
    // Settles a pending target change first, so that the active record read below is the one in
    // use as the source.
    BindPendingTargets();
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = Surface(colorHandle);
    key.depth = depth;
    const GLuint target = GetFramebufferCache().GetOrCreate(key)->name;
    const GLuint active = m_ActiveFramebuffer != nullptr ? m_ActiveFramebuffer->name : m_BackBufferFramebuffer->name;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    // The read buffer is state of the framebuffer bound for reading, so this changes the target's
    // setting and not the active one's. The active framebuffer takes the read side only
    // afterwards.
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, active);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    // Blits are scissored; the copy covers the whole surface.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    // Source and destination rectangles are both the depth surface's size, from the origin, so
    // nothing is scaled. GL accepts only GL_NEAREST for depth, and stencil is not copied.
    glBlitFramebuffer(0, 0, depth->width, depth->height, 0, 0, depth->width, depth->height, GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // Binding GL_FRAMEBUFFER restores both the read and draw sides, so the device's record of the
    // active target stays true.
    glBindFramebuffer(GL_FRAMEBUFFER, active);
}

void GfxDeviceGLES30::BeginFrame()
{
    m_InFrame = true;
    if (!gGraphicsCapsGLES.clearAtFrameStart)
        return;
    MakeActive(nullptr);
    // Clears obey the scissor, so it is switched off for a full clear. GL is toggled directly and
    // m_ScissorEnabled keeps its value, which is why the test must be switched on again
    // afterwards.
    const bool scissor = m_ScissorEnabled == 1;
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    const float black[4] = {0, 0, 0, 1};
    Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, black, 1.0f, 0);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

void GfxDeviceGLES30::ForgetSurfaceInCache(RenderSurfaceGLES30* surface)
{
    if (!m_FramebufferCache)
        return;
    // Both questions are answered before ForgetSurface, since the records and their keys may be
    // gone after it.
    const bool activeUsesIt = m_ActiveFramebuffer != nullptr && SurfaceInKey(m_ActiveFramebuffer->key, surface);
    const bool backBufferUsesIt =
        m_BackBufferFramebuffer != nullptr && SurfaceInKey(m_BackBufferFramebuffer->key, surface);
    m_FramebufferCache->ForgetSurface(surface);
    // Replaced before any rebind, so that falling back to the back buffer below finds a valid
    // record.
    if (backBufferUsesIt)
        m_BackBufferFramebuffer = InitialBackBufferRecord();
    if (activeUsesIt)
    {
        ReportError("RenderTexture warning: Destroying active render texture. Switching to main context.", 0);
        m_ActiveFramebuffer = nullptr;
    }
    // A rebind is also due when the back buffer was the active target and its record was just
    // replaced. If a render texture is active and unaffected, only the back-buffer record changes.
    if (activeUsesIt || (backBufferUsesIt && m_ActiveFramebuffer == nullptr))
    {
        // m_ActiveFramebuffer is already null here, so without clearing the flag
        // MakeActive(nullptr) would return early and leave the old framebuffer bound.
        m_ActiveSetBound = false;
        MakeActive(nullptr);
    }
}

void GfxDeviceGLES30::ForgetFramebufferRecords()
{
    if (m_FramebufferCache)
        m_FramebufferCache->ForgetAll();
    m_ActiveFramebuffer = nullptr;
    // Comes after ForgetAll, which would otherwise drop the new record too.
    m_BackBufferFramebuffer = InitialBackBufferRecord();
    m_ActiveSet = GLES2TargetSet();
    m_ActiveSet.colors[0] = m_DummyColor.get();
    m_ActiveSet.depth = m_DummyDepth.get();
    // Nothing is bound here; the cleared flag makes the next MakeActive bind even if it asks for
    // the back buffer again.
    m_ActiveSetBound = false;
}

RenderSurfaceHandle GfxDeviceGLES30::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                              const RenderSurfaceDesc& desc)
{
    if (!gGraphicsCaps.hasRenderToTexture || width <= 0 || height <= 0 || desc.format < 0 ||
        desc.format >= kRenderTextureFormatCodeCount || !gGraphicsCaps.supportsRenderTextureFormat[desc.format] ||
        (desc.dimension != kTexDim2D && desc.dimension != kTexDimCube))
        return nullptr;
    // The sRGB flag overrides the format's own mapping, while the surface still records the
    // requested format code.
    const uint32_t internalFormat =
        (desc.flags & kSurfaceSRGB) != 0 ? uint32_t(GL_SRGB8_ALPHA8) : RenderTextureFormatToGLES30(desc.format);
    const int samples = ClampSamples(desc.samples);
    // Storage is the texture itself when it can be rendered to directly, else a renderbuffer. For
    // example, 4 samples with a texture but no multisampled render-to-texture support gives a
    // 4-sample renderbuffer.
    RenderSurfaceGLES30* surface = nullptr;
    const TextureUnit0Binding previous = SaveTextureUnit0();
    // The depth formats have no colour storage: such a surface only carries a size.
    if ((desc.flags & kSurfaceNoStorage) != 0 || internalFormat == 0)
        surface = new DummyRenderSurfaceGLES30(true, width, height, false);
    else if (texture == 0 || (samples > 1 && !gGraphicsCapsGLES.hasMultisampledRenderToTexture))
    {
        if (desc.dimension == kTexDimCube)
            surface = new RenderBufferCubeGLES30(internalFormat, width, height, samples);
        else
            surface = new RenderBufferGLES30(internalFormat, width, height, samples, 0);
    }
    else if (desc.dimension == kTexDimCube)
        surface =
            new RenderTextureCubeGLES30(*this, m_ContextState.TextureNames(), texture, internalFormat, width, height);
    else
        surface = new RenderTexture2DGLES30(this, m_ContextState.TextureNames(), texture, internalFormat, width, height,
                                            samples, 0);
    RestoreTextureUnit0(previous, desc.dimension);
    // Recorded even when the storage is a renderbuffer, unlike in CreateRenderDepthSurface.
    surface->textureID = texture;
    surface->flags = desc.flags;
    surface->format = desc.format;
    surface->isColor = true;
    surface->dimension = desc.dimension;
    return surface->Handle();
}

RenderSurfaceHandle GfxDeviceGLES30::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                              const RenderSurfaceDesc& desc)
{
    if (!gGraphicsCaps.hasRenderToTexture || width <= 0 || height <= 0 ||
        (desc.dimension != kTexDim2D && desc.dimension != kTexDimCube))
        return nullptr;
    const bool shadowMap = (desc.flags & kSurfaceShadowMap) != 0;
    // Shadow maps take the depth-only mapping and other surfaces the depth-stencil one; a result
    // of 0 leads to a surface without storage.
    const uint32_t internalFormat = shadowMap ? DepthFormatToGLES30(desc.format) : DepthStencilFormatToGLES30(desc.format);
    const int samples = ClampSamples(desc.samples);
    RenderSurfaceGLES30* surface = nullptr;
    if (desc.format == 0 || (desc.flags & kSurfaceNoStorage) != 0 || internalFormat == 0)
        surface = new DummyRenderSurfaceGLES30(false, width, height, false);
    else if (texture != 0 && samples < 2)
    {
        const GLenum target = desc.dimension == kTexDimCube ? GLenum(GL_TEXTURE_CUBE_MAP) : GLenum(GL_TEXTURE_2D);
        const TextureUnit0Binding previous = SaveTextureUnit0();
        if (desc.dimension == kTexDimCube)
            surface =
            new RenderTextureCubeGLES30(*this, m_ContextState.TextureNames(), texture, internalFormat, width, height);
        else
            surface = new RenderTexture2DGLES30(this, m_ContextState.TextureNames(), texture, internalFormat, width,
                                                height, 1, 0);
        // The constructor left the texture bound on unit 0.
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        if (shadowMap)
        {
            // Comparison mode makes a shadow sampler return the result of the test, which passes
            // when the reference depth is less than or equal to the stored one.
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        // Must follow the parameter calls, which act on the texture bound to unit 0.
        RestoreTextureUnit0(previous, desc.dimension);
    }
    else if (desc.dimension == kTexDimCube)
        surface = new RenderBufferCubeGLES30(internalFormat, width, height, samples);
    else
        surface = new RenderBufferGLES30(internalFormat, width, height, samples, 0);
    // The ID is kept only if the texture is the storage; renderbuffers and placeholders do not
    // claim it. A multisampled depth surface therefore has no ID from here, even if one was
    // passed.
    if (surface->kind == kSurfaceKind2DTexture || surface->kind == kSurfaceKindCubeTexture)
        surface->textureID = texture;
    surface->flags = desc.flags;
    surface->format = desc.format;
    surface->isColor = false;
    surface->hasStencil = internalFormat == GL_DEPTH24_STENCIL8;
    surface->dimension = desc.dimension;
    return surface->Handle();
}

void GfxDeviceGLES30::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES30* surface = Surface(handle);
    // The caller's handle is cleared even when the surface is kept because it belongs to the back
    // buffer; DestroyDisplaySurface frees those.
    handle = nullptr;
    if (surface == nullptr || surface->isBackBuffer)
        return;
    ForgetSurfaceInCache(surface);
    delete surface;
    // GL unbinds objects that are deleted while bound, so the remembered state may no longer match
    // the context.
    InvalidateState();
}

RenderSurfaceHandle GfxDeviceGLES30::CreateDisplaySurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                          uint32_t glRenderbuffer, int width, int height,
                                                          uint32_t internalFormat, int formatCode, int samples,
                                                          bool isColor, bool isBackBuffer)
{
    // The shell's buffers were made in this context with its own texture bindings.
    ForgetAllTextureBindings();
    RenderSurfaceGLES30* previous = Surface(record);
    // An earlier record passes its texture ID on, so users of that ID reach the new GL texture
    // without being told.
    const TextureID texture = previous != nullptr ? previous->textureID : CreateTextureID();
    m_ContextState.TextureNames().Set(texture, glTexture);
    const uint32_t wantedKind = glTexture != 0 ? kSurfaceKind2DTexture : kSurfaceKindRenderBuffer;
    RenderSurfaceGLES30* surface = nullptr;
    if (previous != nullptr)
    {
        // Framebuffers made over the old storage are stale; the shell registers its own again.
        ForgetSurfaceInCache(previous);
        // Only a texture record is refilled. A renderbuffer record is remade even for the same
        // kind, because its GL name goes in through the constructor and not through the fields set
        // below. Callers must therefore use the returned handle, not the one they passed.
        if (previous->kind == wantedKind && wantedKind == kSurfaceKind2DTexture)
            surface = previous;
        else
            delete previous;
    }
    if (surface == nullptr)
    {
        if (wantedKind == kSurfaceKind2DTexture)
            surface = new RenderTexture2DGLES30(nullptr, m_ContextState.TextureNames(), texture, internalFormat, width,
                                                height, samples, 1);
        else
            surface = new RenderBufferGLES30(internalFormat, width, height, samples, glRenderbuffer, false);
    }
    // Set for new and refilled records alike; a refilled one would otherwise keep the size and
    // format of the old storage.
    surface->textureID = texture;
    surface->internalFormat = internalFormat;
    surface->width = width;
    surface->height = height;
    // Not capped at the device limit as ClampSamples does, since the buffer already exists with
    // this count.
    surface->samples = std::max(1, samples);
    surface->format = formatCode;
    surface->isColor = isColor;
    surface->isBackBuffer = isBackBuffer;
    surface->hasStencil = internalFormat == GL_DEPTH24_STENCIL8;
    return surface->Handle();
}

RenderSurfaceHandle GfxDeviceGLES30::CreateDisplayColorSurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                               uint32_t glRenderbuffer, int width, int height,
                                                               bool use32BitColor, int samples, bool isBackBuffer)
{
    // One format code picks the GL format and is also stored in the record: 0 for 32-bit colour, 4
    // otherwise.
    return CreateDisplaySurface(record, glTexture, glRenderbuffer, width, height,
                                RenderTextureFormatToGLES30(use32BitColor ? 0 : 4), use32BitColor ? 0 : 4, samples,
                                true, isBackBuffer);
}

// The stencil choice reaches the record through the internal format: without stencil it is
// GL_DEPTH_COMPONENT24, so hasStencil becomes false.
RenderSurfaceHandle GfxDeviceGLES30::CreateDisplayDepthSurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                               uint32_t glRenderbuffer, int width, int height,
                                                               bool withStencil, int samples, bool isBackBuffer)
{
    // A depth-only buffer of the shell's must not be attached as stencil too: the framebuffer would be
    // incomplete.
    return CreateDisplaySurface(record, glTexture, glRenderbuffer, width, height,
                                withStencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24, 2, samples, false,
                                isBackBuffer);
}

void GfxDeviceGLES30::DestroyDisplaySurface(RenderSurfaceHandle record)
{
    RenderSurfaceGLES30* surface = Surface(record);
    // The placeholders belong to the device's unique pointers, so deleting one here would free it
    // twice.
    if (surface == nullptr || surface == m_DummyColor.get() || surface == m_DummyDepth.get())
        return;
    ForgetSurfaceInCache(surface);
    // The texture ID is read from the record, so its mapping goes before the record does.
    m_ContextState.TextureNames().Remove(surface->textureID);
    delete surface;
}

void GfxDeviceGLES30::RegisterFramebufferForSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                                     uint32_t framebuffer)
{
    // The key has the same shape as the one in SetBackBufferSurfaces, which is how the shell's
    // framebuffer is found there. Register it first, or TargetRecord may build a separate
    // framebuffer over the same surfaces. Recreating either surface drops the registration.
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = color != nullptr ? Surface(color) : m_DummyColor.get();
    key.depth = Surface(depth);
    GetFramebufferCache().GetOrCreate(key, int64_t(framebuffer));
}

void GfxDeviceGLES30::SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = color != nullptr ? Surface(color) : m_DummyColor.get();
    key.depth = depth != nullptr ? Surface(depth) : nullptr;
    // Without a colour surface the start-up display is used, and a depth surface passed along
    // affects only the placeholder's size below.
    if (key.colors[0] == m_DummyColor.get())
        m_BackBufferFramebuffer = InitialBackBufferRecord();
    else
        m_BackBufferFramebuffer = TargetRecord(key);
    // Keeps the placeholders at the display's size for GetBackBufferWidth, GetBackBufferHeight and
    // readers of the active set. With no colour surface this assigns the placeholder to itself, so
    // the size stays.
    m_DummyColor->width = key.colors[0]->width;
    m_DummyColor->height = key.colors[0]->height;
    if (key.depth != nullptr)
    {
        m_DummyDepth->width = key.depth->width;
        m_DummyDepth->height = key.depth->height;
    }
    // Bound directly because MakeActive(nullptr) would see no change and return. If a render
    // texture is active, it stays bound and the new back buffer waits until it is next selected.
    if (m_ActiveFramebuffer == nullptr && m_ActiveSetBound)
        BindFramebufferGLES30(*m_BackBufferFramebuffer);
}

void GfxDeviceGLES30::InitBackBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    SetBackBufferSurfaces(color, depth);
    // Forces the bind in MakeActive even when the back buffer was already active. Unlike
    // SetBackBufferSurfaces alone, this also leaves any active render texture.
    m_ActiveSetBound = false;
    MakeActive(nullptr);
}
