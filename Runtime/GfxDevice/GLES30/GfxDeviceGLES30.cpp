#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include "Runtime/Graphics/GfxDeviceCreation.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdio>
#include <string_view>

namespace
{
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
void DiscardFramebufferGLES30(unsigned target, int count, const unsigned* attachments)
{
    glInvalidateFramebuffer(target, count, attachments);
}

int GetInteger(GLenum name, int fallback)
{
    GLint value = fallback;
    glGetIntegerv(name, &value);
    return glGetError() == GL_NO_ERROR ? value : fallback;
}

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
    gGLESFunctions.drawBuffers = &DrawBuffersGLES30;
    gGLESFunctions.renderbufferStorageMultisample = &RenderbufferStorageMultisampleGLES30;
    gGLESFunctions.mapBufferRange = &MapBufferRangeGLES30;
    gGLESFunctions.unmapBuffer = &UnmapBufferGLES30;
    gGLESFunctions.flushMappedBufferRange = &FlushMappedBufferRangeGLES30;
    gGLESFunctions.discardFramebuffer = &DiscardFramebufferGLES30;
    gles.hasMultisample = true;
    gles.maxSamplesQuery = GL_MAX_SAMPLES;
    gles.maxSamples = std::max(1, GetInteger(GL_MAX_SAMPLES, 1));
    gles.maxVertexAttribs = std::min(gles.maxVertexAttribs, 11);
    gles.halfVertexType = GL_HALF_FLOAT;
    gles.highpFragmentDefault = true;
    gles.hasNVDrawBuffers = true;
    gles.hasMapBufferRange = true;
    gles.hasDiscardFramebuffer = true;
    gles.hasMipMaxLevel = true;
    gles.hasPackedDepthStencilRenderbuffer = gles.hasPackedDepthStencilTexture = true;
    gles.hasTwoSidedStencil = gles.hasDepthTexture = gles.hasStencilInDepthTexture = true;
    gles.hasShadowSamplers = gles.hasDepth24 = true;

    caps.maxMRTs = std::clamp(GetInteger(GL_MAX_COLOR_ATTACHMENTS, 1), 1, 4);
    caps.hasBlendMinMax = true;
    caps.hasRenderTextureMips = false;
    caps.hasMultiSampleAA = true;
    caps.npotTextureSupport = caps.npotRenderTextureSupport = 2;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.hasRenderTargetStencil = caps.hasDepthStencilTexture = caps.hasTwoSidedStencil = true;
    caps.hasDepthTexture = caps.hasNativeDepthTexture = caps.hasNativeShadowMap = true;
    caps.hasHalfVertexFormat = true;

    bool* tf = caps.supportsTextureFormat;
    tf[2] = false;
    tf[34] = true;
    for (int format = 41; format <= 47; ++format)
        tf[format] = true;
    const bool astc = HasExtension("GL_KHR_texture_compression_astc_ldr");
    for (int format = 48; format <= 59; ++format)
        tf[format] = astc;
}

GfxDeviceGLES30::GfxDeviceGLES30() : GfxDeviceGLES20("Creating OpenGL ES 3.0 graphics device\n", kGfxRendererOpenGLES30)
{
}

GfxDeviceGLES30::~GfxDeviceGLES30()
{
    ClearTFSkinningPrograms();
}

void GfxDeviceGLES30::EndFrame()
{
    GfxDeviceGLES20::EndFrame();
    GetDataBufferPoolGLES30().AdvanceFrame();
}

void GfxDeviceGLES30::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    GLES2RenderSurface* source = ToSurface(sourceHandle);
    GLES2RenderSurface* destination = ToSurface(destinationHandle);
    if (source == nullptr || destination == nullptr || !source->isColor || !destination->isColor)
    {
        LogDiagnostic("RenderTexture: Resolving non-color surfaces.", 0, "", 0, kLogModeWarning, 0, 0);
        return;
    }
    const GLuint destinationTexture = GetGLTextureName(destination->textureID);
    const GLuint sourceTexture = GetGLTextureName(source->textureID);
    if (destinationTexture == 0 || (source->renderbuffer == 0 && sourceTexture == 0))
    {
        LogDiagnostic("RenderTexture: Resolving NULL buffers.", 0, "", 0, kLogModeWarning, 0, 0);
        return;
    }
    BindPendingTargets();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffers[2] = {};
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    if (source->renderbuffer != 0)
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source->renderbuffer);
    else
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sourceTexture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destinationTexture, 0);
    const int width = std::min(source->width, destination->width);
    const int height = std::min(source->height, destination->height);
    // Blits are scissored; the resolve covers the whole surface.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(2, framebuffers);
}

GPUSkinningInfo* GfxDeviceGLES30::CreateGPUSkinningInfo()
{
    return new TransformFeedbackSkinningInfo();
}

void GfxDeviceGLES30::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    delete info;
}

void GfxDeviceGLES30::SkinOnGPU(GPUSkinningInfo* info, bool flush)
{
    if (auto* skin = dynamic_cast<TransformFeedbackSkinningInfo*>(info))
        skin->SkinMesh(flush);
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
    if (eglGetCurrentContext() == EGL_NO_CONTEXT)
    {
        ReportError("OpenGL ES device: no GL context is current", __LINE__);
        return nullptr;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    if (version == nullptr || std::sscanf(version, "OpenGL ES %d", &major) != 1 || major < 3)
    {
        ReportError("OpenGL ES 3.0 device: the current context is not OpenGL ES 3", __LINE__);
        return nullptr;
    }
    InitGraphicsCapsGLES30(gGraphicsCaps, gGraphicsCapsGLES);
    return new GfxDeviceGLES30();
}

void InstallGfxDeviceGLES30()
{
    // The program constructor is the one both devices share.
    InstallGfxDeviceGLES20();
    gGfxDeviceGLES30Factory.Install(&CreateGfxDeviceGLES30);
}
