// Render surfaces of the OpenGL ES 2.0 device: surface records, the lazily bound target set, the
// framebuffer cache, clears on first use, discards, resolves and grabs.
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>

namespace
{
// These are codes of colour descriptors. Depth surfaces count differently: there 0 is no depth, 1
// is 16 bits and 2 is the deeper kind.
bool IsDepthRenderFormat(int format) { return format == 1 || format == 3; }

struct ColorFormatGL
{
    GLenum format;
    GLenum type;
};

// Gives the unsized format and type for a texture upload. An unknown code returns false and leaves
// the output untouched, so the caller has to supply a fallback.
bool GetColorFormat(int format, uint32_t flags, ColorFormatGL& out)
{
    switch (format)
    {
        // The sRGB flag, bit 4, has an effect for this format alone.
        case 0: out = {(flags & 4) ? GLenum(GL_SRGB_ALPHA_EXT) : GLenum(GL_RGBA), GL_UNSIGNED_BYTE}; return true;
        // The half-float type is taken from the capabilities, because its enum value differs
        // between the ES 2.0 extension and ES 3.0.
        case 2: out = {GL_RGBA, gGraphicsCapsGLES.halfVertexType}; return true;
        case 4: out = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
        case 5: out = {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}; return true;
        case 6: out = {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}; return true;
        case 11: out = {GL_RGBA, GL_FLOAT}; return true;
        case 12: out = {GL_RG_EXT, GL_FLOAT}; return true;
        case 13: out = {GL_RG_EXT, gGraphicsCapsGLES.halfVertexType}; return true;
        case 14: out = {GL_RED_EXT, GL_FLOAT}; return true;
        case 15: out = {GL_RED_EXT, gGraphicsCapsGLES.halfVertexType}; return true;
        case 16: out = {GL_RED_EXT, GL_UNSIGNED_BYTE}; return true;
        default: return false;
    }
}

// The caller owns the new record, which DestroyRenderSurface later deletes. No GL storage is made
// here.
GLES2RenderSurface* NewSurface(TextureID texture, int width, int height, const RenderSurfaceDesc& desc, bool color)
{
    auto* surface = new GLES2RenderSurface;
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    // The inner maximum keeps the clamp's range valid when the device reports no multisampling. A
    // request for 8 samples on a device with 4 gives 4, and 0 gives 1.
    surface->samples = std::clamp(desc.samples, 1, std::max(1, gGraphicsCapsGLES.maxSamples));
    surface->flags = desc.flags;
    surface->isColor = color;
    surface->format = desc.format;
    surface->dimension = color ? desc.dimension : kTexDim2D;
    return surface;
}

GLint BoundFramebuffer()
{
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

// Multisampled renderbuffer storage of the extension that was found (IMG/EXT, else APPLE).
void RenderbufferStorageMultisample(int samples, GLenum format, int width, int height)
{
    // The second branch calls its function pointer unchecked, so HasMultisampleStorage has to be
    // true before this is used.
    const GLExtensionFunctionsGLES& f = gGLESFunctions;
    if (f.renderbufferStorageMultisample != nullptr)
        f.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        f.renderbufferStorageMultisampleApple(GL_RENDERBUFFER, samples, format, width, height);
}

bool HasMultisampleStorage()
{
    return gGraphicsCapsGLES.hasMultisample && (gGLESFunctions.renderbufferStorageMultisample != nullptr ||
                                                gGLESFunctions.renderbufferStorageMultisampleApple != nullptr);
}
} // namespace

ColorSurfaceFormatGLES GfxDeviceGLES20::GetColorSurfaceFormat(int format, uint32_t flags) const
{
    ColorFormatGL unsized{};
    if (!GetColorFormat(format, flags, unsized))
        unsized = {GL_RGBA, GL_UNSIGNED_BYTE};
    ColorSurfaceFormatGLES out;
    // ES 2.0 requires the internal format of a texture upload to equal its format, so both get the
    // same unsized value.
    out.internalFormat = out.format = unsized.format;
    out.type = unsized.type;
    // Renderbuffers take a sized format: 565 for code 4, and eight bits per channel for every
    // other code.
    out.renderbufferFormat = format == 4 ? GL_RGB565 : GL_RGBA8_OES;
    return out;
}

void GfxDeviceGLES20::InitBackBuffer()
{
    m_PlaceholderColor = GLES2RenderSurface();
    m_PlaceholderColor.isBackBuffer = true;
    m_PlaceholderDepth = GLES2RenderSurface();
    m_PlaceholderDepth.isColor = false;
    m_PlaceholderDepth.isBackBuffer = true;
    m_BackBufferColor = m_PlaceholderColor;
    m_BackBufferDepth = m_PlaceholderDepth;
    m_BackBufferSet = GLES2TargetSet();
    // The set points at members of the device. Later changes of the display copy new contents into
    // these records, so the pointers in the sets stay valid.
    m_BackBufferSet.colors[0] = &m_BackBufferColor;
    m_BackBufferSet.depth = &m_BackBufferDepth;
    m_ActiveSet = m_BoundSet = m_BackBufferSet;
    m_ActiveSetBound = false;
    // A provisional name, replaced as soon as the default framebuffer has been read.
    m_Framebuffers[m_BackBufferSet] = 0;
    ReadDefaultFramebuffer();
}

// Takes whatever framebuffer GL has bound as the display's, so it must run before the device binds
// one of its own. The flag makes later calls return at once.
void GfxDeviceGLES20::ReadDefaultFramebuffer()
{
    if (m_DefaultFramebufferRead)
        return;
    m_DefaultFramebufferRead = true;
    m_DefaultFramebuffer = uint32_t(BoundFramebuffer());
    m_Framebuffers[m_BackBufferSet] = m_DefaultFramebuffer;
    GLint bits[4] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
    const auto is = [&](int r, int g, int b, int a) { return bits[0] == r && bits[1] == g && bits[2] == b && bits[3] == a; };
    // The channel depths choose the format code: 5, 6, 5, 0 bits give code 4, and a combination
    // not listed, such as 8, 8, 8, 8, gives 0.
    m_DefaultColorFormat = is(4, 4, 4, 4) ? 5 : is(5, 5, 5, 1) ? 6 : is(5, 6, 5, 0) ? 4 : 0;
    m_BackBufferColor.format = m_DefaultColorFormat;
    UpdateDepthFormatFromGL();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The size of the display is taken from the viewport in force at this moment.
    m_BackBufferColor.width = m_BackBufferDepth.width = viewport[2];
    m_BackBufferColor.height = m_BackBufferDepth.height = viewport[3];
    m_ActiveSetBound = true; // the default framebuffer is what GL has bound now
    m_BoundSet = m_ActiveSet;
    std::copy(viewport, viewport + 4, m_Viewport);
}

void GfxDeviceGLES20::UpdateDepthFormatFromGL()
{
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // No depth gives 0, exactly 16 bits give 1, and anything else, such as 24, gives 2.
    m_BackBufferDepth.format = depthBits == 0 ? 0 : depthBits == 16 ? 1 : 2;
}

bool GfxDeviceGLES20::ActiveColorTakesColor() const
{
    // A target of depth alone (the OpenGL ES 3.0 device's) takes no colour.
    if (m_ActiveSet.count <= 0)
        return false;
    const GLES2RenderSurface* color = m_ActiveSet.colors[0];
    // A missing surface and the display both count as taking colour.
    return color == nullptr || color->isBackBuffer || !IsDepthRenderFormat(color->format);
}

bool GfxDeviceGLES20::IsInSet(const GLES2TargetSet& set, const GLES2RenderSurface* surface) const
{
    // Callers pass a surface that is not null, since null would match a set without depth.
    if (set.depth == surface)
        return true;
    for (int i = 0; i < set.count && i < 4; ++i)
        if (set.colors[i] == surface)
            return true;
    return false;
}

// Has to run before the record is deleted: the cache keys and the active and bound sets hold raw
// pointers to it.
void GfxDeviceGLES20::ForgetSurfaceInSets(GLES2RenderSurface* surface, bool deleteFramebuffers)
{
    const GLint remembered = BoundFramebuffer();
    for (auto entry = m_Framebuffers.begin(); entry != m_Framebuffers.end();)
    {
        if (!IsInSet(entry->first, surface))
        {
            ++entry;
            continue;
        }
        const GLuint framebuffer = entry->second;
        // Only framebuffers made by this device are deleted; a name registered from outside just
        // leaves the cache. Erasing it from the created list first also means that a framebuffer
        // is deleted once, even if two sets share it.
        if (deleteFramebuffers && m_CreatedFramebuffers.erase(framebuffer) != 0)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            for (int i = 0; i < entry->first.count && i < 4; ++i)
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            // The earlier framebuffer is bound again, unless it is the very one about to be
            // deleted, in which case the default takes its place.
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(remembered) == framebuffer ? m_DefaultFramebuffer : GLuint(remembered));
            glDeleteFramebuffers(1, &framebuffer);
        }
        entry = m_Framebuffers.erase(entry);
    }
    if (IsInSet(m_ActiveSet, surface))
    {
        ReportError("RenderTexture warning: Destroying active render texture. Switching to main context.", 0);
        // The active target is going away, so drawing moves to the display at once. The set counts
        // as bound because the framebuffer is bound right here.
        m_ActiveSet = m_BoundSet = m_BackBufferSet;
        m_ActiveSetBound = true;
        glBindFramebuffer(GL_FRAMEBUFFER, GetOrCreateFramebuffer(m_BackBufferSet));
        ApplyViewportAndScissor();
    }
    else if (IsInSet(m_BoundSet, surface))
    {
        // BindPendingTargets looks at the first colour surface of the bound set to build its
        // mipmaps. Replacing the set first keeps it from touching the surface being destroyed.
        m_BoundSet = m_BackBufferSet;
        m_ActiveSetBound = false;
        BindPendingTargets();
    }
}

GfxDeviceGLES20::TextureUnit0Binding GfxDeviceGLES20::SaveTextureUnit0() const
{
    // This comes from the device's cached state, without asking GL.
    return {m_Units[0].glTexture, m_Units[0].dimension, m_StageCount, m_ActiveTextureUnit};
}

void GfxDeviceGLES20::RestoreTextureUnit0(const TextureUnit0Binding& saved, int disturbedDimension)
{
    TextureUnitCacheGLES& unit = m_Units[0];
    // If the cached binding is as it was, no texture was bound in between and there is nothing to
    // put back.
    if (unit.glTexture != saved.glTexture || unit.dimension != saved.dimension)
    {
        if (m_ActiveTextureUnit != 0)
        {
            glActiveTexture(GL_TEXTURE0);
            m_ActiveTextureUnit = 0;
        }
        // Only the disturbed dimension's binding changed. An unknown earlier binding (the cache was reset)
        // is left unbound and stays unknown, so the next SetTexture binds for real.
        const bool known = saved.glTexture != 0xFFFFFFFFu && saved.dimension == disturbedDimension;
        const GLenum target = disturbedDimension == kTexDimCube ? GLenum(GL_TEXTURE_CUBE_MAP)
                              : disturbedDimension == kTexDim3D  ? GLenum(GL_TEXTURE_3D_OES)
                                                                 : GLenum(GL_TEXTURE_2D);
        // The 3D target is only used on a device that has 3D textures, as GL would reject it
        // elsewhere.
        if (disturbedDimension != kTexDim3D || gGraphicsCaps.has3DTexture)
            glBindTexture(target, known ? saved.glTexture : 0);
        unit.glTexture = saved.glTexture;
        unit.dimension = saved.dimension;
        // Binding a texture for set-up can change the stage count, which later decides how many
        // units the fixed-function key and the texture matrices cover.
        m_StageCount = saved.stageCount;
    }
    // A negative unit means the active unit was not known, so there is nothing to return to.
    if (saved.activeUnit >= 0 && saved.activeUnit != m_ActiveTextureUnit)
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + saved.activeUnit));
        m_ActiveTextureUnit = saved.activeUnit;
    }
}

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                              const RenderSurfaceDesc& desc)
{
    // The range of the format code is checked before it is used as an index into the support
    // table.
    if (!gGraphicsCaps.hasRenderToTexture || desc.format < 0 || desc.format >= kRenderTextureFormatCodeCount ||
        !gGraphicsCaps.supportsRenderTextureFormat[desc.format] || width <= 0 || height <= 0)
        return nullptr;
    GLES2RenderSurface* surface = NewSurface(texture, width, height, desc, true);
    if (texture != 0)
        m_ContextState.TextureNames().GetOrCreate(texture);
    // A colour surface with a depth format is only a record without colour storage.
    // GetOrCreateFramebuffer later leaves its attachment empty.
    if (IsDepthRenderFormat(desc.format))
        return reinterpret_cast<RenderSurfaceHandle>(surface);
    const ColorSurfaceFormatGLES format = GetColorSurfaceFormat(desc.format, desc.flags);
    const TextureUnit0Binding previous = SaveTextureUnit0();
    if (desc.dimension == kTexDimCube && texture != 0)
    {
        // The upload calls work on the bound texture, so this takes over unit 0.
        // RestoreTextureUnit0 puts the earlier binding back at the end.
        SetTexture(kShaderFragment, 0, 0, texture, kTexDimCube, 0.0f);
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GLint(format.internalFormat), width, height,
                         0, format.format, format.type, nullptr);
    }
    else if (texture == 0)
    {
        glGenRenderbuffers(1, &surface->renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        const GLenum storage = format.renderbufferFormat;
        if (surface->samples > 1 && HasMultisampleStorage())
            RenderbufferStorageMultisample(surface->samples, storage, width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, storage, width, height);
        // Renderbuffers do not touch the texture units, so this path can leave without restoring
        // unit 0.
        return reinterpret_cast<RenderSurfaceHandle>(surface);
    }
    else
    {
        SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f);
        // GL's default minification filter expects mipmaps, without which the texture would be
        // incomplete. Clamping is needed as well, since ES 2.0 does not repeat textures whose
        // sizes are not powers of two.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format.internalFormat), width, height, 0, format.format, format.type,
                     nullptr);
    }
    // Generating mipmaps now allocates the smaller levels; their real contents come after
    // rendering, when BindPendingTargets moves on to another target.
    if (desc.flags & 2)
        glGenerateMipmap(desc.dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    RestoreTextureUnit0(previous, desc.dimension == kTexDimCube ? kTexDimCube : kTexDim2D);
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                              const RenderSurfaceDesc& desc)
{
    if (!gGraphicsCaps.hasRenderToTexture || width <= 0 || height <= 0)
        return nullptr;
    GLES2RenderSurface* surface = NewSurface(texture, width, height, desc, false);

    // Starts from 16-bit depth and improves on it step by step: format 2 takes packed depth and
    // stencil if present, else plain 24 bits. Stencil exists only in the packed case.
    GLenum renderbufferFormat = GL_DEPTH_COMPONENT16, textureFormat = GL_DEPTH_COMPONENT, textureType = GL_UNSIGNED_SHORT;
    if (desc.format == 2 && gGraphicsCapsGLES.hasPackedDepthStencilRenderbuffer)
    {
        renderbufferFormat = GL_DEPTH24_STENCIL8_OES;
        textureFormat = GL_DEPTH_STENCIL_OES;
        textureType = GL_UNSIGNED_INT_24_8_OES;
        surface->hasStencil = true;
    }
    else if (desc.format == 2 && gGraphicsCapsGLES.hasDepth24)
    {
        renderbufferFormat = GL_DEPTH_COMPONENT24_OES;
        textureType = GL_UNSIGNED_INT;
    }
    else if (gGraphicsCapsGLES.hasNVDepthNonlinear)
        renderbufferFormat = 0x8E2C; // GL_DEPTH_COMPONENT16_NONLINEAR_NV

    // A depth texture is made only when one was asked for and the device supports it. Otherwise a
    // renderbuffer stands in, and format 0 without a texture gets no storage at all.
    if (texture != 0 && gGraphicsCapsGLES.hasDepthTexture)
    {
        m_ContextState.TextureNames().GetOrCreate(texture);
        const TextureUnit0Binding previous = SaveTextureUnit0();
        SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(textureFormat), width, height, 0, textureFormat, textureType, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if ((desc.flags & 8) && gGraphicsCapsGLES.hasShadowSamplers)
        {
            // With comparison on, a shadow sampler returns the result of testing its reference
            // value against the stored depth instead of the depth itself.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL);
        }
        RestoreTextureUnit0(previous, kTexDim2D);
    }
    else if (desc.format != 0)
    {
        // The surface now lives in a renderbuffer. A zero texture ID makes the framebuffer code
        // attach that, and keeps DestroyRenderSurface from deleting a texture this surface does
        // not use.
        surface->textureID = 0;
        glGenRenderbuffers(1, &surface->renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        if (surface->samples > 1 && HasMultisampleStorage())
            RenderbufferStorageMultisample(surface->samples, renderbufferFormat, width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, renderbufferFormat, width, height);
    }
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

void GfxDeviceGLES20::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    GLES2RenderSurface* surface = ToSurface(handle);
    // The caller's handle is cleared in every case, even for a display record, which is not
    // deleted here.
    handle = nullptr;
    if (surface == nullptr || surface->isBackBuffer)
        return;
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    // The framebuffers go before the renderbuffer they refer to, and before the record whose
    // address is part of their keys.
    ForgetSurfaceInSets(surface, true);
    if (surface->renderbuffer != 0)
        glDeleteRenderbuffers(1, &surface->renderbuffer);
    delete surface;
    // Deleting GL objects also undoes their bindings, so the cached state can no longer be relied
    // on.
    InvalidateState();
}

// Only records the wanted targets; the GL binding waits for BindPendingTargets. Several changes
// without a draw, clear or read between them therefore cost no framebuffer switch.
void GfxDeviceGLES20::SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                       int mipLevel, int cubeFace)
{
    GLES2TargetSet set;
    // At least one slot is kept. With a count of 0 the slot is null, the array is not read, and
    // the display's colour buffer is filled in below.
    set.count = std::clamp(colorCount, 1, 4);
    for (int i = 0; i < set.count; ++i)
        set.colors[i] = colors != nullptr && i < colorCount ? ToSurface(colors[i]) : nullptr;
    if (set.colors[0] == nullptr)
        set.colors[0] = &m_BackBufferColor;
    set.depth = depth != nullptr ? ToSurface(depth) : nullptr;
    // The display's colour buffer only comes with the display's depth buffer: both are the default
    // framebuffer.
    if (set.colors[0]->isBackBuffer && m_Framebuffers.find(set) == m_Framebuffers.end())
    {
        set = m_BackBufferSet;
        set.mipLevel = mipLevel;
        set.face = cubeFace;
    }
    set.mipLevel = mipLevel;
    set.face = cubeFace;
    if (set == m_ActiveSet)
        return;
    GetFrameStats().GetStateStats().renderTargetChanges++;
    // The default framebuffer has to be known before the first switch away from it.
    ReadDefaultFramebuffer();
    // The old targets are left while the active set still describes them and still counts as
    // bound. Done after the assignments below, a pending discard would be lost.
    LeaveBoundSet();
    m_ActiveSet = set;
    m_ActiveSetBound = false;
    // Forgetting the current blend state keeps a later one from being taken as already in force on
    // the new target.
    m_CurrentBlend = nullptr;
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderColorSurface(int index) const
{
    if (index < 0 || index >= m_ActiveSet.count)
        return nullptr;
    return reinterpret_cast<RenderSurfaceHandle>(m_ActiveSet.colors[index]);
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderDepthSurface() const
{
    return reinterpret_cast<RenderSurfaceHandle>(m_ActiveSet.depth);
}

bool GfxDeviceGLES20::GetRenderSurfaceSize(RenderSurfaceHandle handle, int& width, int& height) const
{
    const GLES2RenderSurface* surface = ToSurface(handle);
    // The display is refused and the two outputs stay as they were, so callers must check the
    // result.
    if (surface == nullptr || surface->isBackBuffer)
        return false;
    width = surface->width;
    height = surface->height;
    return true;
}

void GfxDeviceGLES20::ApplyViewportAndScissor()
{
    glViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
    glScissor(m_ScissorRect[0], m_ScissorRect[1], m_ScissorRect[2], m_ScissorRect[3]);
}

// Makes the recorded targets current in GL, then performs the clears that were postponed for them,
// then finishes the mipmaps of the target just left. It returns at once when nothing has changed.
void GfxDeviceGLES20::BindPendingTargets()
{
    if (m_ActiveSetBound)
        return;
    // Set before the work starts, so that a nested call returns immediately.
    m_ActiveSetBound = true;
    // Read before the bound set is overwritten, because the mipmap step at the end needs the
    // target being left.
    GLES2RenderSurface* previousColor = m_BoundSet.colors[0];
    m_BoundSet = m_ActiveSet;
    ReadDefaultFramebuffer();
    BindActiveFramebuffer();
    ApplyViewportAndScissor();
    GLES2RenderSurface* color = m_ActiveSet.colors[0];
    GLES2RenderSurface* depth = m_ActiveSet.depth;
    const bool clearColor = color != nullptr && color->clearPending;
    const bool clearDepth = depth != nullptr && depth->clearPending;
    if (clearColor || clearDepth)
    {
        // Both flags are dropped before the clear, whether or not the device clears here, so a
        // postponed clear happens at most once.
        if (color != nullptr)
            color->clearPending = false;
        if (depth != nullptr)
            depth->clearPending = false;
        if (gGraphicsCapsGLES.clearAtFrameStart)
        {
            const float black[4] = {0, 0, 0, 1};
            // Only the surfaces that asked for it are cleared: colour to opaque black, depth to
            // the far value 1 and stencil to 0. Stencil goes together with depth.
            Clear((clearColor ? kGfxClearColor : 0u) | (clearDepth ? kGfxClearDepth | kGfxClearStencil : 0u), black,
                  1.0f, 0);
        }
    }
    // Both bits, 2 and 0x80, must be set; a surface with bit 2 alone is passed over. Leaving the
    // target is the moment its top level is complete, so the smaller levels are built from it now.
    if (previousColor != nullptr && previousColor != color && (previousColor->flags & 0x82) == 0x82 &&
        previousColor->textureID != 0)
    {
        SetTexture(kShaderFragment, 0, 0, previousColor->textureID, TextureDimension(previousColor->dimension), 0.0f);
        glGenerateMipmap(previousColor->dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    }
}

void GfxDeviceGLES20::BindActiveFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, GetOrCreateFramebuffer(m_ActiveSet));
}

void GfxDeviceGLES20::DiscardAttachments(bool color, bool depth)
{
    if (!gGraphicsCapsGLES.hasDiscardFramebuffer || gGLESFunctions.discardFramebuffer == nullptr)
        return;
    // Framebuffer 0 needs the names colour, depth and stencil, while a framebuffer object needs
    // attachment points. The display can be an object too, so the bound name is checked as well as
    // the record.
    const bool defaultNames = m_ActiveSet.colors[0] != nullptr && m_ActiveSet.colors[0]->isBackBuffer &&
                              BoundFramebuffer() == 0;
    // Room for the largest case: one colour, one depth and one stencil entry.
    GLenum attachments[3];
    int count = 0;
    if (color)
        attachments[count++] = defaultNames ? GL_COLOR_EXT : GL_COLOR_ATTACHMENT0;
    if (depth)
    {
        attachments[count++] = defaultNames ? GL_DEPTH_EXT : GL_DEPTH_ATTACHMENT;
        attachments[count++] = defaultNames ? GL_STENCIL_EXT : GL_STENCIL_ATTACHMENT;
    }
    if (count > 0)
        gGLESFunctions.discardFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void GfxDeviceGLES20::LeaveBoundSet()
{
    GLES2RenderSurface* color = m_BoundSet.colors[0];
    GLES2RenderSurface* depth = m_BoundSet.depth;
    const bool discardColor = color != nullptr && color->discardPending;
    const bool discardDepth = depth != nullptr && depth->discardPending;
    // The flags are cleared even if nothing is discarded, so an old request does not hit new
    // contents later.
    if (color != nullptr)
        color->discardPending = false;
    if (depth != nullptr)
        depth->discardPending = false;
    // If the active set has not been bound, GL still has another framebuffer current, and
    // discarding now would throw away the wrong pixels.
    if ((discardColor || discardDepth) && m_ActiveSetBound)
        DiscardAttachments(discardColor, discardDepth);
}

// Finds the framebuffer for a set or builds one. Building leaves the new framebuffer bound, so
// callers bind what they need afterwards.
uint32_t GfxDeviceGLES20::GetOrCreateFramebuffer(const GLES2TargetSet& set)
{
    const auto found = m_Framebuffers.find(set);
    if (found != m_Framebuffers.end())
        return found->second;
    // A display set that is not in the cache as it stands, for example with another mip level,
    // still renders to the default framebuffer.
    if (set.colors[0] != nullptr && set.colors[0]->isBackBuffer)
        return m_DefaultFramebuffer;
    // Colour surfaces that the shell registered with its framebuffer render there also without a depth
    // surface: the shell's texture gets no second framebuffer of ours.
    if (set.depth == nullptr)
        for (const auto& [registered, name] : m_Framebuffers)
        {
            GLES2TargetSet withoutDepth = registered;
            withoutDepth.depth = nullptr;
            // A name that is not in the created list was registered from outside. The match is
            // stored under the new set, so the next lookup finds it directly.
            if (withoutDepth == set && m_CreatedFramebuffers.count(name) == 0)
            {
                m_Framebuffers[set] = name;
                return name;
            }
        }
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    bool multisampled = false;
    GLenum drawBuffers[4] = {};
    for (int i = 0; i < set.count && i < 4; ++i)
    {
        const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0 + i);
        drawBuffers[i] = attachment;
        const GLES2RenderSurface* color = set.colors[i];
        if (color == nullptr)
        {
            drawBuffers[i] = GL_NONE;
            continue;
        }
        const uint32_t texture = m_ContextState.TextureNames().Get(color->textureID);
        // Without a GL texture the renderbuffer is attached. For a surface with a depth format
        // that name is 0, which leaves the colour attachment empty, and its draw buffer is turned
        // off.
        if (texture == 0 || IsDepthRenderFormat(color->format))
        {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, color->renderbuffer);
            if (color->samples > 1 && !gGraphicsCapsGLES.hasMultisampledRenderToTexture)
                multisampled = true;
            if (color->renderbuffer == 0)
                drawBuffers[i] = GL_NONE;
        }
        else if (color->dimension == kTexDimCube)
        {
            const int face = std::clamp(set.face, 0, 5);
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), texture,
                                   set.mipLevel);
        }
        else if (color->samples > 1 && gGraphicsCapsGLES.hasMultisampledRenderToTexture)
        {
            // With this extension the texture is attached directly and GL resolves the samples
            // itself, so no separate resolve is needed.
            gGLESFunctions.framebufferTexture2DMultisample(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture,
                                                           set.mipLevel, color->samples);
            multisampled = true;
        }
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, set.mipLevel);
    }
    if (gGraphicsCapsGLES.hasNVDrawBuffers && gGLESFunctions.drawBuffers != nullptr)
        gGLESFunctions.drawBuffers(std::clamp(set.count, 1, 4), drawBuffers);
    const GLES2RenderSurface* depth = set.depth;
    if (depth != nullptr)
    {
        const uint32_t depthTexture = m_ContextState.TextureNames().Get(depth->textureID);
        // Attachments must agree in their sample count. Beside a multisampled colour attachment
        // the depth surface's renderbuffer is therefore used in place of its texture.
        if (depthTexture == 0 || multisampled)
        {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // Packed storage serves both attachments: the same renderbuffer is attached a second
            // time for stencil, while a surface without stencil gets 0.
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      gGraphicsCapsGLES.hasPackedDepthStencilRenderbuffer && depth->hasStencil
                                          ? depth->renderbuffer
                                          : 0);
        }
        else
        {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                                   gGraphicsCapsGLES.hasPackedDepthStencilTexture && depth->hasStencil ? depthTexture : 0,
                                   0);
        }
    }
    m_Framebuffers[set] = framebuffer;
    // This list marks the framebuffers the device owns; ForgetSurfaceInSets deletes those and
    // spares the rest.
    m_CreatedFramebuffers.insert(framebuffer);
    return framebuffer;
}

void GfxDeviceGLES20::DiscardContents(RenderSurfaceHandle& handle)
{
    GLES2RenderSurface* surface = ToSurface(handle);
    if (surface == nullptr)
        return;
    // A discard is only noted, and only for a surface in the active set, where LeaveBoundSet
    // carries it out. Other surfaces just get the clear when they are next bound.
    if ((surface->isColor && m_ActiveSet.colors[0] == surface) || (!surface->isColor && m_ActiveSet.depth == surface))
        surface->discardPending = gGraphicsCapsGLES.hasDiscardFramebuffer;
    surface->clearPending = gGraphicsCapsGLES.clearAtFrameStart;
}

void GfxDeviceGLES20::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    GLES2RenderSurface* source = ToSurface(sourceHandle);
    GLES2RenderSurface* destination = ToSurface(destinationHandle);
    if (source == nullptr || destination == nullptr || !source->isColor || !destination->isColor)
    {
        ReportWarning("RenderTexture: Resolving non-color surfaces.", 0);
        return;
    }
    // The destination must be a texture and the source a renderbuffer; other pairs are reported
    // and left alone.
    if (m_ContextState.TextureNames().Get(destination->textureID) == 0 || source->renderbuffer == 0)
    {
        ReportWarning("RenderTexture: Resolving NULL buffers.", 0);
        return;
    }
    if (!CanResolveMultisample())
        return;
    // The source is read from its own framebuffer, which is the bound one when it is the bound target.
    const GLuint remembered = GLuint(BoundFramebuffer());
    GLuint sourceFramebuffer = remembered;
    if (!m_ActiveSetBound || m_BoundSet.colors[0] != source)
    {
        GLES2TargetSet sourceSet;
        sourceSet.colors[0] = source;
        // The placeholder is the key RegisterFramebufferForSurfaces uses for a missing depth
        // surface, so a framebuffer registered that way is found here.
        sourceSet.depth = &m_PlaceholderDepth;
        sourceFramebuffer = GetOrCreateFramebuffer(sourceSet);
    }
    ResolveInto(destination, sourceFramebuffer);
    // ResolveInto ends with the destination bound, so the caller's framebuffer has to be put back.
    glBindFramebuffer(GL_FRAMEBUFFER, remembered);
}

bool GfxDeviceGLES20::CanResolveMultisample() const
{
    return gGraphicsCapsGLES.hasAppleMultisample && gGLESFunctions.resolveMultisampleFramebufferApple != nullptr;
}

void GfxDeviceGLES20::ResolveInto(GLES2RenderSurface* destination, uint32_t sourceFramebuffer)
{
    constexpr GLenum kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9; // the _APPLE targets
    GLES2RenderSurface* boundDepth = m_BoundSet.depth;
    if (boundDepth != nullptr && boundDepth->discardPending)
    {
        // This acts on the framebuffer bound now, so it comes before the bindings below change.
        DiscardAttachments(false, true);
        boundDepth->discardPending = false;
    }
    GLES2TargetSet set;
    set.colors[0] = destination != nullptr ? destination : &m_PlaceholderColor;
    set.depth = &m_PlaceholderDepth;
    // Looked up before the read and draw bindings are made, since building a framebuffer binds it
    // and would disturb them.
    const GLuint target = GetOrCreateFramebuffer(set);
    glBindFramebuffer(kDrawFramebuffer, target);
    glBindFramebuffer(kReadFramebuffer, sourceFramebuffer);
    gGLESFunctions.resolveMultisampleFramebufferApple();
    // What is no longer needed is the multisampled source, the read side: the resolved pixels of the
    // draw side are what the caller wants.
    if (gGraphicsCapsGLES.hasDiscardFramebuffer && gGLESFunctions.discardFramebuffer != nullptr)
    {
        // As in DiscardAttachments, framebuffer 0 takes a different name for its colour buffer.
        const GLenum color = sourceFramebuffer == 0 ? GLenum(GL_COLOR_EXT) : GLenum(GL_COLOR_ATTACHMENT0);
        gGLESFunctions.discardFramebuffer(kReadFramebuffer, 1, &color);
    }
    // The source's colour has been dealt with here, so leaving the target needs no second discard.
    if (m_BoundSet.colors[0] != nullptr)
        m_BoundSet.colors[0]->discardPending = false;
    // The resolved framebuffer stays bound on purpose: ReadbackImage and GrabIntoRenderTexture
    // read from it next. Callers restore their own framebuffer afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, target);
}

void GfxDeviceGLES20::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int x, int y,
                                            int width, int height)
{
    GLES2RenderSurface* surface = ToSurface(colorHandle);
    if (surface == nullptr || surface->isBackBuffer || surface->textureID == 0)
        return;
    BindPendingTargets();
    const GLuint remembered = GLuint(BoundFramebuffer());
    const GLES2RenderSurface* active = m_ActiveSet.colors[0];
    // The resolve covers whole surfaces, so the direct way is open only when the grab covers the
    // whole target. A 1024 by 768 target qualifies for a grab of that size at 0, 0.
    if (active != nullptr && active->samples > 1 && CanResolveMultisample() && x == 0 && y == 0 &&
        width == active->width && height == active->height)
    {
        ResolveInto(surface, remembered);
        glBindFramebuffer(GL_FRAMEBUFFER, remembered);
        return;
    }
    // A part of a multisampled target: resolved whole into a plain surface first, which is read from.
    RenderSurfaceHandle resolved = ResolveActiveTargetIntoTemporary(remembered);
    // The destination is bound after the temporary was made, because creating a surface uses unit
    // 0 as well.
    SetTexture(kShaderFragment, 0, 0, surface->textureID, kTexDim2D, 0.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Copies from the framebuffer bound now, which is the resolved copy if there is one and
    // otherwise the active target.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    if (resolved != nullptr)
    {
        // Bound again first, so that destroying the copy does not end with the default framebuffer
        // current.
        glBindFramebuffer(GL_FRAMEBUFFER, remembered);
        DestroyRenderSurface(resolved);
    }
}

RenderSurfaceHandle GfxDeviceGLES20::ResolveActiveTargetIntoTemporary(uint32_t sourceFramebuffer)
{
    const GLES2RenderSurface* active = m_ActiveSet.colors[0];
    // Null tells the caller that no copy was made and that the active target is to be read as it
    // is.
    if (active == nullptr || active->samples <= 1 || !CanResolveMultisample())
        return nullptr;
    RenderSurfaceDesc desc;
    desc.format = active->format;
    desc.samples = 1;
    // The copy has the size of the whole target, so the caller's coordinates apply to it
    // unchanged. The caller destroys it with DestroyRenderSurface.
    const RenderSurfaceHandle resolved =
        CreateRenderColorSurface(GfxDevice::CreateTextureID(), active->width, active->height, desc);
    if (resolved != nullptr)
        ResolveInto(ToSurface(resolved), sourceFramebuffer);
    return resolved;
}

namespace
{
// The record (made when null) over a buffer of the shell's.
GLES2RenderSurface* FillDisplayRecord(TextureIdMapGLES& textureNames, GLES2RenderSurface* surface, uint32_t glTexture,
                                      uint32_t glRenderbuffer,
                                      int width, int height, int samples, bool isColor, bool isBackBuffer)
{
    // A given record is refilled in place. Its address and texture ID stay the same, so sets that
    // point at it remain valid.
    if (surface == nullptr)
        surface = new GLES2RenderSurface;
    if (surface->textureID == 0)
        surface->textureID = GfxDevice::CreateTextureID();
    // Ties the record's texture ID to the given GL texture. With a name of 0 the framebuffer code
    // uses the renderbuffer instead.
    textureNames.Set(surface->textureID, glTexture);
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(1, samples);
    surface->isColor = isColor;
    surface->isBackBuffer = isBackBuffer;
    surface->renderbuffer = glRenderbuffer;
    surface->dimension = kTexDim2D;
    return surface;
}
} // namespace

RenderSurfaceHandle GfxDeviceGLES20::CreateDisplayColorSurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                               uint32_t glRenderbuffer, int width, int height,
                                                               bool use32BitColor, int samples, bool isBackBuffer)
{
    // The shell made the buffers in this context just now and bound its own texture (then none) on
    // the active unit while doing so: the next SetTexture must bind for real, even the same texture.
    ForgetAllTextureBindings();
    GLES2RenderSurface* surface =
        FillDisplayRecord(m_ContextState.TextureNames(), ToSurface(record), glTexture, glRenderbuffer, width, height,
                          samples, true, isBackBuffer);
    // Code 0 is eight bits per channel and code 4 is 565.
    surface->format = use32BitColor ? 0 : 4;
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

RenderSurfaceHandle GfxDeviceGLES20::CreateDisplayDepthSurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                               uint32_t glRenderbuffer, int width, int height,
                                                               bool withStencil, int samples, bool isBackBuffer)
{
    ForgetAllTextureBindings();
    GLES2RenderSurface* surface =
        FillDisplayRecord(m_ContextState.TextureNames(), ToSurface(record), glTexture, glRenderbuffer, width, height,
                          samples, false, isBackBuffer);
    // Format 2 goes with stencil and format 1 without, and hasStencil must agree, since the
    // framebuffer code checks it before attaching stencil.
    surface->format = withStencil ? 2 : 1;
    surface->hasStencil = withStencil;
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

void GfxDeviceGLES20::DestroyDisplaySurface(RenderSurfaceHandle record)
{
    GLES2RenderSurface* surface = ToSurface(record);
    if (surface == nullptr)
        return;
    // Framebuffers the cache made over the shell's buffers go with the record; the shell's own stay.
    ForgetSurfaceInSets(surface, true);
    // Only the mapping from ID to GL name is removed. The GL texture itself belongs to the shell,
    // unlike in DestroyRenderSurface, which deletes it.
    m_ContextState.TextureNames().Remove(surface->textureID);
    delete surface;
}

void GfxDeviceGLES20::RegisterFramebufferForSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                                     uint32_t framebuffer)
{
    GLES2TargetSet set;
    // Missing surfaces are keyed by the placeholders, so later lookups must use the same ones to
    // find the entry.
    set.colors[0] = color != nullptr ? ToSurface(color) : &m_PlaceholderColor;
    set.depth = depth != nullptr ? ToSurface(depth) : &m_PlaceholderDepth;
    // The name is not added to the created list, and so the device does not delete it.
    m_Framebuffers[set] = framebuffer;
}

void GfxDeviceGLES20::SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GLES2TargetSet display;
    display.colors[0] = color != nullptr ? ToSurface(color) : &m_PlaceholderColor;
    display.depth = depth != nullptr ? ToSurface(depth) : &m_PlaceholderDepth;
    // The contents are copied into the device's own records, because the back buffer set points at
    // those and not at the handles.
    if (color != nullptr)
        m_BackBufferColor = *ToSurface(color);
    if (depth != nullptr)
        m_BackBufferDepth = *ToSurface(depth);
    // Set after the copies, which may have brought in a false flag.
    m_BackBufferColor.isBackBuffer = m_BackBufferDepth.isBackBuffer = true;
    const auto found = m_Framebuffers.find(display);
    // A framebuffer registered for this pair is preferred; one is looked up or built only when
    // there is none.
    m_DefaultFramebuffer = found != m_Framebuffers.end() ? found->second : GetOrCreateFramebuffer(display);
    m_Framebuffers[m_BackBufferSet] = m_DefaultFramebuffer;
}

void GfxDeviceGLES20::InitBackBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    SetBackBufferSurfaces(color, depth);
    // The framebuffer is given here, so ReadDefaultFramebuffer must not replace it later with
    // whatever happens to be bound.
    m_DefaultFramebufferRead = true;
    // The first binding of the display then clears it, where the device clears at the start of a
    // frame.
    m_BackBufferColor.clearPending = true;
    m_BackBufferDepth.clearPending = true;
    m_ActiveSet = m_BackBufferSet;
    m_ActiveSetBound = false;
}

int GfxDeviceGLES20::GetRenderSurfaceFormatGLES(RenderSurfaceHandle handle) const
{
    const GLES2RenderSurface* surface = handle != nullptr ? ToSurface(handle) : nullptr;
    // A null handle stands for the display, like a display record does.
    if (surface == nullptr || surface->isBackBuffer)
        return m_BackBufferColor.format;
    return surface->format;
}

int GfxDeviceGLES20::GetDefaultRTFormat() const
{
    const GLES2RenderSurface* active = m_ActiveSet.colors[0];
    const int format = active == nullptr || active->isBackBuffer ? m_BackBufferColor.format : active->format;
    // The range check comes before the table lookup, and an unknown or unsupported format falls
    // back to code 0.
    return format >= 0 && format < kRenderTextureFormatCodeCount && gGraphicsCaps.supportsRenderTextureFormat[format] ? format : 0;
}

int GfxDeviceGLES20::GetDefaultHDRRTFormat() const
{
    // Code 2 is the half-float RGBA format; without support for it the default format is used, so
    // the result may have no extra range.
    return gGraphicsCaps.supportsRenderTextureFormat[2] ? 2 : GetDefaultRTFormat();
}
