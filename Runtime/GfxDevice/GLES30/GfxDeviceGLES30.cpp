/*
 * Builds the OpenGL ES 3.0 device on top of the ES 2 one: the shared probes and base methods still
 * do much of the work, and the overrides add pooled buffers, resolving blits and transform
 * feedback skinning. The factory checks the current context, fills the global capability tables
 * and then constructs the device. Resolves, grabs and screenshots first apply pending target
 * changes, then blit through framebuffers from the framebuffer cache and put back the binding and
 * scissor test they changed. GL objects die with their context, so normal teardown and context
 * loss take separate paths: one deletes the objects, the other forgets their names and rebuilds.
 */
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES30/TextureFormatsGLES30.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/DynamicVBOGLES30.h"
#include "Runtime/GfxDevice/GLES30/FramebufferCacheGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceFormatsGLES30.h"
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string_view>

namespace
{
// Wrappers like this one give the core functions the plain C signatures that the entry point table
// holds.
void DrawBuffersGLES30(int count, const unsigned* buffers)
{
    glDrawBuffers(count, buffers);
}
void RenderbufferStorageMultisampleGLES30(unsigned target, int samples, unsigned format, int width, int height)
{
    glRenderbufferStorageMultisample(target, samples, format, width, height);
}
void* MapBufferRangeGLES30(unsigned target, intptr_t offset, intptr_t length, unsigned access)
{
    return glMapBufferRange(target, offset, length, access);
}
unsigned char UnmapBufferGLES30(unsigned target)
{
    return glUnmapBuffer(target);
}
void FlushMappedBufferRangeGLES30(unsigned target, intptr_t offset, intptr_t length)
{
    glFlushMappedBufferRange(target, offset, length);
}
// The core invalidate call takes the same arguments as the older discard extension, so it can
// stand in for it in the table.
void DiscardFramebufferGLES30(unsigned target, int count, const unsigned* attachments)
{
    glInvalidateFramebuffer(target, count, attachments);
}
void GetProgramBinaryGLES30(unsigned program, int size, int* length, unsigned* format, void* binary)
{
    glGetProgramBinary(program, size, length, format, binary);
}
void ProgramBinaryGLES30(unsigned program, unsigned format, const void* binary, int length)
{
    glProgramBinary(program, format, binary, length);
}

// The OpenGL ES 3.0 core entry points into the optional-entry-point table. Renderbuffers that go with
// textures rendered to through the IMG or EXT extension keep that extension's storage.
void LoadGLES30EntryPoints(const GraphicsCapsGLES& gles)
{
    GLExtensionFunctionsGLES& f = gGLESFunctions;
    f.drawBuffers = &DrawBuffersGLES30;
    if (!gles.hasMultisampledRenderToTexture)
        f.renderbufferStorageMultisample = &RenderbufferStorageMultisampleGLES30;
    f.mapBufferRange = &MapBufferRangeGLES30;
    f.unmapBuffer = &UnmapBufferGLES30;
    f.flushMappedBufferRange = &FlushMappedBufferRangeGLES30;
    f.discardFramebuffer = &DiscardFramebufferGLES30;
    f.getProgramBinary = &GetProgramBinaryGLES30;
    f.programBinary = &ProgramBinaryGLES30;
}

// The fallback comes back when the query fails. An error still pending from an earlier call has
// the same effect, because glGetError reports that one, so the error state should be clear on
// entry.
int GetInteger(GLenum name, int fallback)
{
    GLint value = fallback;
    glGetIntegerv(name, &value);
    return glGetError() == GL_NO_ERROR ? value : fallback;
}

// Walks the indexed extension list and compares whole names, so a name that is merely the
// beginning of a longer one does not match.
bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension != nullptr && std::string_view(extension) == name)
            return true;
    }
    return false;
}
} // namespace

void InitGraphicsCapsGLES30(GraphicsCaps& caps, GraphicsCapsGLES& gles)
{
    // The extension probes of OpenGL ES 2 first; then what OpenGL ES 3 has in its core.
    InitGraphicsCapsGLES20(caps, gles);
    // Reads hasMultisampledRenderToTexture, so it has to follow the ES 2 probe above.
    LoadGLES30EntryPoints(gles);
    gles.hasMultisample = true;
    // The render-to-texture extension's own sample limit (the IMG one has an enum of its own).
    if (!gles.hasMultisampledRenderToTexture)
        gles.maxSamplesQuery = GL_MAX_SAMPLES;
    // At least 1 even when the query fails or gives 0, so the value can be used directly as a
    // sample count.
    gles.maxSamples = std::max(1, GetInteger(gles.maxSamplesQuery, 1));
    // Matches the locations that ImmediateEnd() fills: position, colour and normal, then eight
    // texture coordinates, 3 + 8 = 11.
    gles.maxVertexAttribs = std::min(gles.maxVertexAttribs, 11);
    // The core enum has a different value from the one of the ES 2 half-float extension, so the
    // two cannot be interchanged.
    gles.halfVertexType = GL_HALF_FLOAT;
    gles.highpFragmentDefault = true;
    gles.useUniformBuffers = true;
    // Program binaries are core here: no extension is asked for.
    gles.useProgramBinaryCache = InitProgramBinaryCache(caps.rendererString, gles.isVivante);
    // Alpha tests are applied as given here, also "greater" at small references.
    gles.dropTrivialAlphaTest = false;
    gles.hasNVDrawBuffers = true;
    gles.hasMapBufferRange = true;
    gles.hasDiscardFramebuffer = true;
    gles.hasMipMaxLevel = true;
    gles.hasPackedDepthStencilRenderbuffer = gles.hasPackedDepthStencilTexture = true;
    gles.hasTwoSidedStencil = gles.hasDepthTexture = gles.hasStencilInDepthTexture = true;
    gles.hasShadowSamplers = gles.hasDepth24 = true;
    // On Adreno, mapping is used just when avoidBufferSubData is set; on other GPUs it is on
    // without conditions.
    gles.useBufferMapping = gles.isAdreno ? gles.avoidBufferSubData : true;
    gles.hasUniformBufferSkinning = !gles.isAdreno;
    // The fallbacks here and on the next line are the smallest limits an ES 3.0 implementation may
    // have, so they hold even if the query fails.
    gles.maxUniformBlockSize = GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE, 16384);
    gles.maxVertexUniformComponents = GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS, 1024);
    gles.isMaliEmulator = caps.rendererString.find("Mali OpenGL ES Emulator") != std::string::npos;
    // False in one case: the Mali emulator without a usable program binary cache.
    gles.programBinaryOrNoEmulator = gles.useProgramBinaryCache || !gles.isMaliEmulator;
    gles.hasTransformFeedbackSkinning = true;
    gles.disableMappedDynamicChunks = false;

    // The upper bound of 4 follows from the framebuffer keys and draw buffer lists, which have
    // room for four colour surfaces. A driver that reports 8 attachments still gives 4.
    caps.maxMRTs = std::clamp(GetInteger(GL_MAX_COLOR_ATTACHMENTS, 1), 1, 4);
    caps.hasBlendMinMax = true;
    caps.hasRenderTextureMips = false;
    caps.hasMultiSampleAA = true;
    caps.npotTextureSupport = caps.npotRenderTextureSupport = 2;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.hasRenderTargetStencil = caps.hasDepthStencilTexture = caps.hasTwoSidedStencil = true;
    caps.hasDepthTexture = caps.hasNativeDepthTexture = caps.hasNativeShadowMap = true;
    caps.hasDeferredLighting = true;
    caps.hasHalfVertexFormat = true;
    caps.has3DTexture = true;
    caps.hasSRGBReadWrite = gles.hasSRGB;

    // Render-texture formats: sized internal formats of the core, the float ones with the extensions
    // that make them renderable.
    bool* rf = caps.supportsRenderTextureFormat;
    for (int format : {0, 1, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19})
        rf[format] = true;
    rf[10] = false;
    const bool floatBuffers = HasExtension("GL_EXT_color_buffer_float");
    const bool halfBuffers = HasExtension("GL_EXT_color_buffer_half_float");
    // The full float extension turns on all seven formats. The half-float one alone turns on 2, 13
    // and 15 and leaves 9, 11, 12 and 14 off.
    for (int format : {2, 9, 11, 12, 13, 14, 15})
        rf[format] = floatBuffers || (halfBuffers && (format == 2 || format == 13 || format == 15));
    // Depends on the loop above: format 2 is the HDR default when it can be rendered to, otherwise
    // the default falls back to format 0.
    caps.defaultHDRRenderTextureFormat = rf[2] ? 2 : 0;
    rf[kRTFormatDefaultHDR] = rf[2];

    bool* tf = caps.supportsTextureFormat;
    tf[2] = false;
    tf[34] = true;
    for (int format = 41; format <= 47; ++format)
        tf[format] = true;
    const bool astc = HasExtension("GL_KHR_texture_compression_astc_ldr");
    // Formats 48 to 59 are switched together, since the single ASTC extension decides for the
    // whole range.
    for (int format = 48; format <= 59; ++format)
        tf[format] = astc;
}

GfxDeviceGLES30::GfxDeviceGLES30() : GfxDeviceGLES20("Creating OpenGL ES 3.0 graphics device\n", kGfxRendererOpenGLES30)
{
    // Placeholders stand for the display until the shell gives its surfaces; they take the size of the
    // framebuffer bound now, which is the display's.
    m_DummyColor = std::make_unique<DummyRenderSurfaceGLES30>(true, m_BackBufferColor.width, m_BackBufferColor.height, true);
    m_DummyDepth = std::make_unique<DummyRenderSurfaceGLES30>(false, m_BackBufferDepth.width, m_BackBufferDepth.height, true);
    SetBackBufferColorSurface(m_DummyColor->Handle());
    SetBackBufferDepthSurface(m_DummyDepth->Handle());
    m_BackBufferFramebuffer = InitialBackBufferRecord();
    m_ActiveSet = GLES2TargetSet();
    m_ActiveSet.colors[0] = m_DummyColor.get();
    m_ActiveSet.depth = m_DummyDepth.get();
    // The bound set starts equal to the active one, because the display's framebuffer is already
    // current when the device is made.
    m_BoundSet = m_ActiveSet;
}

// Teardown has to run while the context is current, since it deletes GL objects. Whatever holds
// pooled buffers lets go of them before the pool itself is cleared at the end.
GfxDeviceGLES30::~GfxDeviceGLES30()
{
    if (m_FramebufferCache)
        m_FramebufferCache->Clear();
    m_FramebufferCache.reset();
    // The sets hold raw pointers to the placeholder surfaces, which are owned by members of this
    // object and are destroyed before the base class destructor runs.
    m_ActiveSet = m_BoundSet = GLES2TargetSet();
    ClearTFSkinningPrograms(m_ContextState);
    m_DynamicVBO3.reset();
    if (m_ImmediateQuadIndices != nullptr)
        m_ImmediateQuadIndices->Release();
    m_ImmediateQuadIndices = nullptr;
    // The pooled GL buffers belong to this context: they go while it is current.
    m_ContextState.DataBuffers().Clear();
}

// Gives up the shared quad indices before the base class resets its state. The null pointer makes
// ImmediateEnd() fetch and fill a new buffer at the next quad batch.
void GfxDeviceGLES30::InvalidateState()
{
    if (m_ImmediateQuadIndices != nullptr)
        m_ImmediateQuadIndices->Release();
    m_ImmediateQuadIndices = nullptr;
    GfxDeviceGLES20::InvalidateState();
}

void GfxDeviceGLES30::SetConstantBufferInfo(int id, int size)
{
    m_UniformBuffers.Create(id, size);
}

void GfxDeviceGLES30::EndFrame()
{
    // The display's depth is not kept past the frame.
    if (m_ActiveFramebuffer == nullptr && m_ActiveSetBound)
    {
        // The depth enum depends on the binding: the default framebuffer takes GL_DEPTH, while a
        // display that sits in a framebuffer object with a non-zero name needs
        // GL_DEPTH_ATTACHMENT. The wrong one is a GL error.
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        const GLenum depth = bound == 0 ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT);
        glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &depth);
    }
    m_FinishedThisFrame = false;
    m_InFrame = false;
    m_ContextState.DataBuffers().AdvanceFrame();
}

void GfxDeviceGLES30::ResetDynamicResources()
{
    // The context was lost: every GL buffer name is gone. Buffers are dropped without GL calls and
    // made again from their CPU copies.
    m_ContextState.DataBuffers().ForgetAll();
    // The device holds this buffer itself, so it is forgotten and deleted here and not released as
    // in InvalidateState(): its GL name is gone. The null pointer also keeps the InvalidateState()
    // call at the end from touching it.
    if (m_ImmediateQuadIndices != nullptr)
        m_ImmediateQuadIndices->Forget();
    delete m_ImmediateQuadIndices;
    m_ImmediateQuadIndices = nullptr;
    // All vertex buffers are reset before new ones are made, since the new context may hand out
    // the same numbers as the dead names.
    ResetAllVBOs();
    RecreateAllVBOs();
    RecreateGfxResources(kRecreateAllGfxResources);
    m_ContextState.ClearFixedFunctionShaderCachesGLES();
    ForgetFramebufferRecords();
    InvalidateState();
}

ColorSurfaceFormatGLES GfxDeviceGLES30::GetColorSurfaceFormat(int format, uint32_t flags) const
{
    ColorSurfaceFormatGLES out;
    // The sRGB flag wins over the format: format 2 with flag 4 set still gives GL_SRGB8_ALPHA8.
    // Format and type are then derived from the internal format, so the three agree.
    out.internalFormat = (flags & 4) != 0 ? GL_SRGB8_ALPHA8 : RenderTextureFormatToGLES30(format);
    GetFormatAndTypeGLES30(out.internalFormat, out.format, out.type);
    // Sized internal formats serve textures and renderbuffers alike in ES 3, so one value fills
    // both fields.
    out.renderbufferFormat = out.internalFormat;
    return out;
}

VBO* GfxDeviceGLES30::CreateVBO()
{
    auto* buffer = new GLES3VBO(*this);
    // Registration lets the ResetAllVBOs() and RecreateAllVBOs() calls after a context loss reach
    // this buffer.
    RegisterVBO(*buffer);
    return buffer;
}

// Made on first use. Its larger chunks live in pooled buffers, which is why the destructor resets
// it before clearing the pool.
DynamicVBO& GfxDeviceGLES30::GetDynamicVBO()
{
    if (!m_DynamicVBO3)
        m_DynamicVBO3 = std::make_unique<DynamicGLES3VBO>(*this);
    return *m_DynamicVBO3;
}

void GfxDeviceGLES30::DisableAllVertexAttribs()
{
    DisableAllVertexAttribsGLES30(m_ContextState);
}

// Draws the collected immediate vertices and empties the list. The order is fixed: upload, state
// set-up in BeforeDrawCall(), attributes, draw, and then undoing the bindings before the vertex
// memory is reused.
void GfxDeviceGLES30::ImmediateEnd()
{
    std::vector<ImmediateVertexGLES>& vertices = m_Immediate.vertices;
    const uint32_t count = uint32_t(vertices.size());
    if (count == 0)
        return;
    const uint32_t bytes = count * uint32_t(sizeof(ImmediateVertexGLES));
    DataBufferGLES30* vertexBuffer = nullptr;
    // Small batches are drawn straight from the list's memory, larger ones from a pooled buffer.
    // The attributes set below span 28 + 8 * 12 = 124 bytes; at that vertex size 16 vertices (1984
    // bytes) stay in memory and 17 (2108 bytes) go to a buffer.
    if (bytes >= 2048)
    {
        vertexBuffer = m_ContextState.DataBuffers().Get(bytes, kDataBufferVertexDynamic);
        vertexBuffer->EnsureStorage(bytes);
        vertexBuffer->Update(0, bytes, vertices.data());
    }
    const int primitive = m_Immediate.primitive;
    if (primitive == kPrimitiveQuads && m_ImmediateQuadIndices == nullptr)
    {
        // Batches are flushed before 2048 vertices: 512 quads cover every batch.
        const std::vector<uint16_t> pattern = MakeQuadIndexPatternGLES(512);
        // Sizes are in bytes, two per 16-bit index. The buffer is kept across batches, so the
        // pattern is uploaded once until the pointer is reset.
        m_ImmediateQuadIndices = m_ContextState.DataBuffers().Get(uint32_t(pattern.size() * 2), kDataBufferIndexStatic);
        m_ImmediateQuadIndices->Upload(uint32_t(pattern.size() * 2), pattern.data());
    }
    const GLuint buffer = vertexBuffer != nullptr ? vertexBuffer->GetName() : 0;
    m_VertexColorsAvailable = true;
    // Quads count as triangles because they are drawn through the quad index pattern. Both members
    // are set ahead of BeforeDrawCall() so that it sees the values of this batch.
    m_PrimitiveType = primitive == kPrimitiveLines ? kPrimitiveLines : kPrimitiveTriangles;
    BeforeDrawCall();
    // Position, colour, normal and the coordinates of units 0-7 (while the locations last) of the
    // immediate vertices, in the pooled buffer or in the list's memory.
    const uint8_t* base = buffer != 0 ? nullptr : reinterpret_cast<const uint8_t*>(vertices.data());
    const uint32_t stride = uint32_t(sizeof(ImmediateVertexGLES));
    VertexAttribStateGLES30 record;
    record.perChannelBuffers = true;
    record.Set(0, buffer, VertexAttributePlace(base, 0), GL_FLOAT, 3, false, stride);
    // Locations do not follow memory order: colour is location 1 at byte 24, normal is location 2
    // at byte 12. Colour bytes are normalised, so 255 reaches the shader as 1.0.
    record.Set(1, buffer, VertexAttributePlace(base, 24), GL_UNSIGNED_BYTE, 4, true, stride);
    record.Set(2, buffer, VertexAttributePlace(base, 12), GL_FLOAT, 3, false, stride);
    // Unit 7 lands in location 10 at byte 28 + 12 * 7 = 112. With a limit of 8 attributes the loop
    // ends after unit 4, at location 7.
    for (int unit = 0; unit < 8 && 3 + unit < gGraphicsCapsGLES.maxVertexAttribs; ++unit)
        record.Set(3 + unit, buffer, VertexAttributePlace(base, 28 + 12 * size_t(unit)), GL_FLOAT, 3, false, stride);
    ApplyVertexAttribsGLES30(m_ContextState, record);
    if (primitive == kPrimitiveQuads)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ImmediateQuadIndices->GetName());
        m_ImmediateQuadIndices->MarkUsed();
    }
    DrawImmediatePrimitives(primitive, count);
    // With a buffer still bound, a later draw from CPU memory would have its pointers read as
    // offsets into that buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Client-memory pointers must not outlive the list they point into.
    m_ContextState.SetEnabledVertexAttribs(0);
    if (vertexBuffer != nullptr)
    {
        // The use is recorded while this method still holds the buffer, before it goes back to the
        // pool.
        vertexBuffer->MarkUsed();
        vertexBuffer->Release();
    }
    // Comes after the draw, because a small batch is read from this memory. The vector keeps its
    // capacity for the next batch.
    vertices.clear();
}

// Resolves one colour surface into another with a blit between their cached framebuffers, leaving
// the bound target as it was.
void GfxDeviceGLES30::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceGLES30* source = RenderSurfaceGLES30::FromHandle(sourceHandle);
    RenderSurfaceGLES30* destination = RenderSurfaceGLES30::FromHandle(destinationHandle);
    if (source == nullptr || destination == nullptr || !source->isColor || !destination->isColor)
    {
        ReportWarning("RenderTexture: Resolving non-color surfaces.", 0);
        return;
    }
    if (source->IsPlaceholder() || destination->IsPlaceholder())
    {
        ReportWarning("RenderTexture: Resolving NULL buffers.", 0);
        return;
    }
    // Applies target changes that are still waiting, so the binding saved below is that of the
    // current target and restoring it is correct.
    BindPendingTargets();
    // Both sides through their cached framebuffers, so the source need not be the bound target.
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = source;
    // Both names are looked up before the read and draw bindings are split, because making a
    // framebuffer sets the two bindings to the same name again.
    const GLuint read = GetFramebufferCache().GetOrCreate(key)->name;
    key.colors[0] = destination;
    const GLuint draw = GetFramebufferCache().GetOrCreate(key)->name;
    GLint previous = 0, readBuffer = GL_COLOR_ATTACHMENT0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    // The read buffer is state of the framebuffer object, so it is queried after the source is
    // bound for reading and restored below while it is still bound.
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    // A resolving blit cannot scale, so the area common to both surfaces is copied: 512x512 into
    // 256x256 takes the 256x256 corner at the origin.
    const int width = std::min(source->width, destination->width);
    const int height = std::min(source->height, destination->height);
    // Blits are scissored; the resolve covers the whole surface.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glReadBuffer(GLenum(readBuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

namespace
{
bool IsIntegerRenderFormat(int format) { return format >= 17 && format <= 19; }

// Channels and alpha of the render-texture formats that glCopyTexSubImage2D can take from an 8-bit
// display; 0 channels for the others.
struct FormatShape
{
    int channels;
    bool alpha;
};
FormatShape CopyShape(int format)
{
    switch (format)
    {
        case 0:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10: return {4, true};
        case 4: return {3, false};
        case 16: return {1, false};
        default: return {0, false};
    }
}

} // namespace

// Copies a region of the current target to the origin of a render texture. It tries the cheaper ES
// 2 texture copy first, then falls back to a blit, with a resolve in between when the target is
// multisampled.
void GfxDeviceGLES30::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depth, int x, int y,
                                            int width, int height)
{
    GLES2RenderSurface* destination = ToSurface(colorHandle);
    if (destination == nullptr || destination->isBackBuffer || width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    if (destination->samples > 1)
    {
        ReportError("GrabIntoRenderTexture(): Grabbing to MSAA RenderSurfaces is not supported", 0);
        return;
    }
    BindPendingTargets();
    const GLES2RenderSurface* source = m_ActiveSet.colors[0];
    const bool display = source == nullptr || source->isBackBuffer;
    const int sourceFormat = display ? m_DefaultColorFormat : source->format;
    // GL does not allow blits between integer and non-integer colour buffers, so the mix is
    // refused before any state changes.
    if (IsIntegerRenderFormat(sourceFormat) != IsIntegerRenderFormat(destination->format))
    {
        ReportError("GrabIntoRenderTexture(): Conversion between integer and non-integer RenderSurfaces is not "
                    "supported",
                    0);
        return;
    }
    // Asked after BindPendingTargets(), since for the display the count is read from the bound
    // framebuffer.
    const int samples = ActiveTargetSamples();
    const FormatShape from = CopyShape(sourceFormat), to = CopyShape(destination->format);
    // A texture copy may drop channels but not add them: format 0 (four channels) into format 4
    // (three) passes, while format 4 into format 0 goes on to the blit, as do multisampled or
    // off-screen sources.
    if (display && samples <= 1 && destination->textureID != 0 && destination->dimension == kTexDim2D &&
        from.channels != 0 && to.channels != 0 && to.channels <= from.channels && (!to.alpha || from.alpha))
    {
        GfxDeviceGLES20::GrabIntoRenderTexture(colorHandle, depth, x, y, width, height);
        return;
    }
    RenderSurfaceGLES30* target = RenderSurfaceGLES30::FromHandle(colorHandle);
    if (target->IsPlaceholder())
        return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    // A single-sampled target is read directly; the multisampled case below replaces this with the
    // resolved copy.
    GLuint readFramebuffer = GLuint(previous);
    if (samples > 1)
    {
        // A resolving blit copies an unscaled rectangle between equal formats: the source up to the
        // region is resolved into the cache's buffer of its format first.
        uint32_t storage = display ? DetectBackBufferFormatGLES30()
                                   : static_cast<const RenderSurfaceGLES30*>(source)->internalFormat;
        // When no format could be determined, RGBA8 is assumed.
        if (storage == 0)
            storage = GL_RGBA8;
        // The buffer reaches from the origin to the far corner of the region, so the second blit
        // can use the same coordinates: x 100 and width 200 make it 300 wide, and columns 100 to
        // 299 are read from it.
        readFramebuffer = GetFramebufferCache().GetForRenderBufferFormats(storage, 0, x + width, y + height)->name;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        glBlitFramebuffer(0, 0, x + width, y + height, 0, 0, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = target;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GetFramebufferCache().GetOrCreate(key)->name);
    // Set again after GetOrCreate(), which may have made a framebuffer and so changed the read
    // binding.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    // Source and destination rectangles have the same size, so nothing is scaled; the region moves
    // from (x, y) to the origin.
    glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

// A render texture knows its own count. For the display GL is asked about the bound framebuffer,
// so pending targets have to be bound first. GL reports 0 for a single-sampled framebuffer, which
// becomes 1 here.
int GfxDeviceGLES30::ActiveTargetSamples() const
{
    const GLES2RenderSurface* color = m_ActiveSet.colors[0];
    if (color != nullptr && !color->isBackBuffer)
        return color->samples;
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    return std::max(1, int(samples));
}

bool GfxDeviceGLES30::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0 || left < 0 || bottom < 0 || !ActiveTargetIsReadable())
        return false;
    BindPendingTargets();
    if (ActiveTargetSamples() <= 1)
        return GfxDeviceGLES20::CaptureScreenshot(left, bottom, width, height, rgba32);
    // Multisampled pixels cannot be read: the target is resolved into the cache's single-sampled buffer
    // of its format and size (a resolving blit copies an unscaled rectangle between equal formats) and
    // the region read from there.
    const GLES2RenderSurface* color = m_ActiveSet.colors[0];
    const GLES2RenderSurface& target = color != nullptr ? *color : m_BackBufferColor;
    // The buffer also covers a region that reaches past the target: on a 1920 wide target, left
    // 1900 and width 100 give 2000.
    const int resolveWidth = std::max(target.width, left + width), resolveHeight = std::max(target.height, bottom + height);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    uint32_t format = 0;
    if (color != nullptr && !color->isBackBuffer)
        format = static_cast<const RenderSurfaceGLES30*>(color)->internalFormat;
    else
        format = DetectBackBufferFormatGLES30();
    if (format == 0)
        format = GL_RGBA8;
    // Fetched before the read and draw bindings are set, because creating the framebuffer changes
    // them.
    const GLuint resolve = GetFramebufferCache().GetForRenderBufferFormats(format, 0, resolveWidth, resolveHeight)->name;
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    glBlitFramebuffer(0, 0, resolveWidth, resolveHeight, 0, 0, resolveWidth, resolveHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // Reading moves from the multisampled target to the resolved copy; glReadPixels on a
    // multisampled framebuffer is an error.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve);
    // Rows are written without padding, width * 4 bytes each, which is the layout ReadbackImage()
    // relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // An error raised by one of the binds, blits or the read above makes the result false.
    return glGetError() == GL_NO_ERROR;
}

void GfxDeviceGLES30::SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture,
                                 TextureDimension dimension, float bias)
{
    if (unit < 0 || unit >= 32 || int(dimension) == 1)
        return;
    const uint32_t name = m_ContextState.TextureNames().Get(texture);
    // A texture without a GL name is ignored, and so is one that the unit already holds, which
    // saves the redundant bind. The stage count is tested before the unit's entry is read.
    if (name == 0 || (unit < m_StageCount && m_Units[unit].glTexture == name))
        return;
    GfxDeviceGLES20::SetTexture(shaderType, unit, samplerUnit, texture, dimension, bias);
    // Infinity marks a call that brings no bias of its own, so nothing is stored for it here.
    if (bias != std::numeric_limits<float>::infinity())
        m_Units[unit].bias = bias;
}

bool GfxDeviceGLES30::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    // A region that does not fit the image at (destX, destY) would be written past it.
    if (image.IsEmpty() || width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX + width > image.GetWidth() ||
        destY + height > image.GetHeight())
        return false;
    // When the region fills whole rows of an RGBA32 image, the pixels go straight into the image.
    // For width 256 and destY 10 they start at byte 10 * 1024 = 10240.
    if (image.GetFormat() == kTexFormatRGBA32 && destX == 0 && image.GetRowBytes() == width * 4)
        return CaptureScreenshot(left, bottom, width, height,
                                 image.GetImageData() + size_t(destY) * size_t(image.GetRowBytes()));
    // Other formats, offsets and row sizes go through a packed RGBA buffer, which BlitImage() then
    // copies into the target rectangle of the image.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    if (!CaptureScreenshot(left, bottom, width, height, pixels.data()))
        return false;
    const ImageReference source(4, width, height, width * 4, pixels.data());
    const ImageReference region = image.ClipRect(destX, destY, width, height);
    region.BlitImage(source, kBlitClip);
    return true;
}

void GfxDeviceGLES30::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                      int dataSize, int width, int height, uint32_t format, int mipCount, uint32_t,
                                      int skipMipLevels, int, int colorSpace)
{
    // Negative sizes become 0 before the cast: as a size_t, -1 would turn into a huge length. The
    // other uploads below do the same.
    UploadTexture2DGLES30(*this, texture, dimension, data, size_t(std::max(dataSize, 0)), width, height, format,
                          mipCount, skipMipLevels, colorSpace);
}

void GfxDeviceGLES30::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, uint32_t format, int colorSpace)
{
    UploadTextureSubData2DGLES30(*this, texture, data, size_t(std::max(dataSize, 0)), mipLevel, x, y, width, height,
                                 format, colorSpace);
}

void GfxDeviceGLES30::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, uint32_t format, int mipCount, uint32_t, int colorSpace)
{
    // The size of a face is passed beside the total and clamped in the same way.
    UploadTextureCubeGLES30(*this, texture, data, size_t(std::max(dataSize, 0)), size_t(std::max(faceDataSize, 0)),
                            size, format, mipCount, colorSpace);
}

void GfxDeviceGLES30::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, uint32_t format, int mipCount, uint32_t)
{
    UploadTexture3DGLES30(*this, texture, data, size_t(std::max(dataSize, 0)), width, height, depth, format,
                          mipCount);
}

GPUSkinningInfo* GfxDeviceGLES30::CreateGPUSkinningInfo()
{
    // Callers have to expect null when transform feedback skinning is switched off.
    if (!gGraphicsCapsGLES.hasTransformFeedbackSkinning)
        return nullptr;
    return new TransformFeedbackSkinningInfo(*this);
}

void GfxDeviceGLES30::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    // Deleting null does nothing, so a null result of CreateGPUSkinningInfo() can be handed back
    // here.
    delete info;
}

void GfxDeviceGLES30::SkinOnGPU(GPUSkinningInfo* info, bool flush)
{
    // The cast gives null for a null pointer or for another kind of skinning info, and the call is
    // then skipped. The two update methods below do the same.
    if (auto* skin = dynamic_cast<TransformFeedbackSkinningInfo*>(info))
        skin->SkinMesh(flush);
    // The skinning passes bind uniform buffer 0 and clear it afterwards.
    if (flush)
        m_UniformBuffers.ForgetBoundBuffers();
}

void GfxDeviceGLES30::UpdateSkinSourceData(GPUSkinningInfo* info, const VertexData* vertices, const void* influences,
                                           bool dirty)
{
    auto* skin = dynamic_cast<TransformFeedbackSkinningInfo*>(info);
    if (skin != nullptr && vertices != nullptr)
        skin->UpdateSourceData(vertices->GetDataPtr(), influences, dirty);
}

void GfxDeviceGLES30::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* matrices)
{
    if (auto* skin = dynamic_cast<TransformFeedbackSkinningInfo*>(info))
        skin->UpdateSourceBones(boneCount, matrices);
}

GfxDevice* CreateGfxDeviceGLES30()
{
    // GL calls need a current context, so this is tested before the version string is asked for.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT)
    {
        ReportError("OpenGL ES device: no GL context is current", __LINE__);
        return nullptr;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    // "OpenGL ES 3.2" gives major 3 and passes. "OpenGL ES-CM 1.1" does not match the pattern, so
    // sscanf returns 0 and the context is refused.
    if (version == nullptr || std::sscanf(version, "OpenGL ES %d", &major) != 1 || major < 3)
    {
        ReportError("OpenGL ES 3.0 device: the current context is not OpenGL ES 3", __LINE__);
        return nullptr;
    }
    // The capability tables are filled before the device is constructed, since device code reads
    // them.
    InitGraphicsCapsGLES30(gGraphicsCaps, gGraphicsCapsGLES);
    return new GfxDeviceGLES30();
}

void InstallGfxDeviceGLES30()
{
    // The program constructor is the one both devices share.
    InstallGfxDeviceGLES20();
    // Just the factory is installed here; the context and version checks run when it is called.
    gGfxDeviceGLES30Factory.Install(&CreateGfxDeviceGLES30);
}
