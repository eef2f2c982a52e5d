/*
 * Creates the GL storage behind render targets and attaches it to whichever framebuffer is bound
 * to GL_FRAMEBUFFER. Texture surfaces allocate through the device's texture binding and look their
 * GL name up by texture ID at each attach, while renderbuffer surfaces hold their GL name
 * themselves. A cube of renderbuffers forwards to six single ones, and the placeholder only
 * carries a description. Constructors, attach calls and the destructors that delete GL objects
 * need the owning context to be current.
 */
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"

#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceFormatsGLES30.h"
#include "Runtime/Graphics/Device/GfxDevice.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <limits>

namespace
{
// Decides whether an attach also fills the stencil point, for textures and renderbuffers alike.
bool HasStencil(uint32_t format) { return format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8; }
// The six face enums are consecutive from POSITIVE_X, so face 2 is POSITIVE_Y; a face of 9 is
// clamped to 5, NEGATIVE_Z.
GLenum CubeFaceTarget(int face) { return GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(face, 0, 5)); }
// Passed to SetTexture as the mip bias, where infinity means that the texture's own bias stays.
constexpr float kKeepBias = std::numeric_limits<float>::infinity();

// Attaches mip level 0 of the texture to the bound framebuffer. The index picks the colour
// attachment and is ignored for depth.
void AttachTexture(GLenum target, uint32_t name, uint32_t format, int index, bool color)
{
    if (color)
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + index), target, name, 0);
        return;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, name, 0);
    // A packed format has to be attached at both points, or stencil tests would run without a
    // stencil buffer.
    if (HasStencil(format))
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, name, 0);
}

// Sampling a render texture without mipmaps must not depend on the GL defaults, which ask for them.
void SetPlainSampling(GLenum target)
{
    // These calls change the texture bound to the target on the active unit, so the texture must
    // be bound first. Nearest filtering also suits depth and 32-bit float formats, which core ES
    // 3.0 doesn't filter linearly.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
} // namespace

RenderSurfaceGLES30::RenderSurfaceGLES30(uint32_t surfaceKind, uint32_t format, int surfaceWidth, int surfaceHeight,
                                         int sampleCount)
    : kind(surfaceKind), internalFormat(format)
{
    // Size and sample count belong to the base record, so they are assigned here and not in the
    // initialiser list. A sample count of 0 or less is stored as 1.
    width = surfaceWidth;
    height = surfaceHeight;
    samples = std::max(1, sampleCount);
}

RenderTexture2DGLES30::RenderTexture2DGLES30(GfxDevice* device, TextureIdMapGLES& textureNames, TextureID texture,
                                             uint32_t format, int width, int height, int samples, uint32_t creationFlags)
    : RenderSurfaceGLES30(kSurfaceKind2DTexture, format, width, height, samples), m_Device(device),
      m_TextureNames(textureNames)
{
    // Set before the early return, because attaching and deleting find the texture by this ID even
    // when it was made elsewhere.
    textureID = texture;
    if ((creationFlags & 1) != 0 || device == nullptr)
        return;
    // The GL name has to exist before the bind, and the bind has to precede the sampling and
    // storage calls, which act on the bound texture.
    m_TextureNames.GetOrCreate(texture);
    device->SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, kKeepBias);
    uint32_t unsizedFormat = 0, type = 0;
    GetFormatAndTypeGLES30(format, unsizedFormat, type);
    SetPlainSampling(GL_TEXTURE_2D);
    // The null pointer reserves storage with undefined contents. The storage is single-sampled
    // whatever the sample count; multisampling comes in at AttachColor.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, unsizedFormat, type, nullptr);
}

RenderTexture2DGLES30::~RenderTexture2DGLES30()
{
    // A surface built without a device doesn't own its texture and leaves it alone.
    if (m_Device != nullptr && textureID != 0)
        m_Device->DeleteTexture(textureID);
}

void RenderTexture2DGLES30::AttachColor(int index, int)
{
    const uint32_t name = m_TextureNames.Get(textureID);
    // With the extension the driver renders multisampled and resolves into the ordinary texture by
    // itself. Both the capability and the function pointer are needed; otherwise the texture is
    // attached with one sample.
    if (samples > 1 && gGraphicsCapsGLES.hasMultisampledRenderToTexture &&
        gGLESFunctions.framebufferTexture2DMultisample != nullptr)
    {
        gGLESFunctions.framebufferTexture2DMultisample(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + index),
                                                       GL_TEXTURE_2D, name, 0, samples);
        return;
    }
    AttachTexture(GL_TEXTURE_2D, name, internalFormat, index, true);
}

void RenderTexture2DGLES30::AttachDepth(int)
{
    AttachTexture(GL_TEXTURE_2D, m_TextureNames.Get(textureID), internalFormat, 0, false);
}

RenderTextureCubeGLES30::RenderTextureCubeGLES30(GfxDevice& device, TextureIdMapGLES& textureNames, TextureID texture,
                                                 uint32_t format, int width, int height)
    : RenderSurfaceGLES30(kSurfaceKindCubeTexture, format, width, height, 1), m_Device(device),
      m_TextureNames(textureNames)
{
    textureID = texture;
    dimension = kTexDimCube;
    // Same order as for the 2D texture: name, bind, then parameters and storage.
    m_TextureNames.GetOrCreate(texture);
    device.SetTexture(kShaderFragment, 0, 0, texture, kTexDimCube, kKeepBias);
    uint32_t unsizedFormat = 0, type = 0;
    GetFormatAndTypeGLES30(format, unsizedFormat, type);
    SetPlainSampling(GL_TEXTURE_CUBE_MAP);
    // Every face gets the same size and format, since GL treats a cube map with differing or
    // missing faces as incomplete.
    for (int face = 0; face < 6; ++face)
        glTexImage2D(CubeFaceTarget(face), 0, GLint(format), width, height, 0, unsizedFormat, type, nullptr);
}

RenderTextureCubeGLES30::~RenderTextureCubeGLES30()
{
    if (textureID != 0)
        m_Device.DeleteTexture(textureID);
}

void RenderTextureCubeGLES30::AttachColor(int index, int face)
{
    AttachTexture(CubeFaceTarget(face), m_TextureNames.Get(textureID), internalFormat, index, true);
}

void RenderTextureCubeGLES30::AttachDepth(int face)
{
    AttachTexture(CubeFaceTarget(face), m_TextureNames.Get(textureID), internalFormat, 0, false);
}

RenderBufferGLES30::RenderBufferGLES30(uint32_t format, int width, int height, int samples, uint32_t existingName,
                                       bool ownsName)
    : RenderSurfaceGLES30(kSurfaceKindRenderBuffer, format, width, height, samples), m_OwnsName(ownsName)
{
    // A name handed in is taken as it is: no storage is allocated, and the format and size given
    // must describe what it already has.
    if (existingName != 0)
    {
        renderbuffer = existingName;
        return;
    }
    // A name generated here is deleted by this surface, even if the caller passed ownsName as
    // false.
    m_OwnsName = true;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // Tests the member, which the base constructor raised to at least 1, and not the parameter of
    // the same name. Counts of 0 and 1 both get plain storage.
    if (this->samples < 2)
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    else if (gGraphicsCapsGLES.hasMultisampledRenderToTexture && gGLESFunctions.renderbufferStorageMultisample != nullptr)
        gGLESFunctions.renderbufferStorageMultisample(GL_RENDERBUFFER, this->samples, format, width, height);
    else
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, this->samples, format, width, height);
}

RenderBufferGLES30::~RenderBufferGLES30()
{
    // The name is 0 after ForgetName, so a surface that outlives its context deletes nothing.
    if (renderbuffer != 0 && m_OwnsName)
        glDeleteRenderbuffers(1, &renderbuffer);
}

void RenderBufferGLES30::AttachColor(int index, int)
{
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + index), GL_RENDERBUFFER, renderbuffer);
}

void RenderBufferGLES30::AttachDepth(int)
{
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    if (HasStencil(internalFormat))
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
}

RenderBufferCubeGLES30::RenderBufferCubeGLES30(uint32_t format, int width, int height, int samples)
    : RenderSurfaceGLES30(kSurfaceKindCubeRenderBuffer, format, width, height, samples)
{
    dimension = kTexDimCube;
    // The existing name of 0 makes each face generate and own its renderbuffer, so deleting the
    // faces frees the GL objects.
    for (RenderBufferGLES30*& face : m_Faces)
        face = new RenderBufferGLES30(format, width, height, samples, 0);
}

RenderBufferCubeGLES30::~RenderBufferCubeGLES30()
{
    for (RenderBufferGLES30* face : m_Faces)
        delete face;
}

void RenderBufferCubeGLES30::AttachColor(int index, int face)
{
    // Clamped like the texture faces, which also keeps the array index in range. The face object
    // itself has no use for a face number.
    m_Faces[std::clamp(face, 0, 5)]->AttachColor(index, 0);
}

void RenderBufferCubeGLES30::AttachDepth(int face)
{
    m_Faces[std::clamp(face, 0, 5)]->AttachDepth(0);
}

// The format is 0 and the kind is the placeholder, which is what IsPlaceholder tests.
DummyRenderSurfaceGLES30::DummyRenderSurfaceGLES30(bool color, int width, int height, bool backBuffer)
    : RenderSurfaceGLES30(kSurfaceKindPlaceholder, 0, width, height, 1)
{
    isColor = color;
    isBackBuffer = backBuffer;
}
