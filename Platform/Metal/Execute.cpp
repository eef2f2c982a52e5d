/*
 * Replays recorded Metal-style commands on an OpenGL ES context. ExecuteCommands walks a command
 * buffer and hands what lies inside a render pass to a PassExecutor, which records state and
 * applies it at each draw; copies and mipmap generation run directly. PrepareTexture brings host
 * texels into GL when the host version has moved on, DownloadTexture brings them back, and
 * gpuNewer marks textures whose latest contents are in GL. CompileShader and LinkPipeline make the
 * programs and fix the uniform locations and texture units that the draws rely on.
 */
#include "Platform/Metal/Execute.h"

#include "Platform/Base/StatusSink.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Metal/GpuThread.h"
#include "Platform/Metal/ShaderTranslator.h"
#include "Platform/Metal/TextureState.h"

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <cstring>

namespace mtl::gpu
{
namespace
{
// Reporting does not stop execution: callers skip the command or step that failed and the rest of
// the command buffer goes on.
void ReportExecution(const std::string& message)
{
    PLATFORM_REPORT_STATUS(platform::Status(platform::StatusCode::kInvalidOperation, "GPU stand-in: " + message));
}

// ---- pixel conversions between host texels and what GL takes ----

// Packed 16-bit formats: the first-named channel sits in the lowest bits.
struct PackedLayout
{
    // The position of each channel's lowest bit. In BGR5A1, blue starts at bit 0, green at 5, red
    // at 10 and alpha at 15.
    uint8_t shift[4];   // r, g, b, a
    uint8_t bits[4];    // 0 bits: the channel is 1
};

// The result doubles as the test for whether a format is packed; for other formats the layout is
// left as it was, so it must not be read after false.
bool PackedLayoutOf(PixelFormat format, PackedLayout& layout)
{
    switch (format)
    {
        case kPixelFormatABGR4Unorm:
            layout = {{12, 8, 4, 0}, {4, 4, 4, 4}};
            return true;
        case kPixelFormatB5G6R5Unorm:
            layout = {{11, 5, 0, 0}, {5, 6, 5, 0}};
            return true;
        case kPixelFormatA1BGR5Unorm:
            layout = {{11, 6, 1, 0}, {5, 5, 5, 1}};
            return true;
        case kPixelFormatBGR5A1Unorm:
            layout = {{10, 5, 0, 15}, {5, 5, 5, 1}};
            return true;
        default:
            return false;
    }
}

// The range test relies on the PVRTC values lying next to each other in the enum. The + 1 takes in
// the value right after RGBA_4BPP.
bool IsPvrtcFormat(PixelFormat format)
{
    return format >= kPixelFormatPVRTC_RGB_2BPP && format <= kPixelFormatPVRTC_RGBA_4BPP + 1;
}

// How texels are described to GL on upload. With compressed set, format and type are not used and
// the texture's internal format is passed instead.
struct GLUpload
{
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    bool compressed = false;
};

// The answer has to agree with what ToGLTexels returns: formats it turns into RGBA8 fall to the
// default, while the listed ones pass through byte for byte. Depth and stencil formats need no
// case, because PrepareTexture uploads only what HostTexelsUsable accepts.
GLUpload UploadFormat(PixelFormat format)
{
    switch (format)
    {
        case kPixelFormatA8Unorm:
        case kPixelFormatR8Unorm:
            return {GL_RED, GL_UNSIGNED_BYTE};
        case kPixelFormatRG8Unorm:
            return {GL_RG, GL_UNSIGNED_BYTE};
        case kPixelFormatR16Float:
            return {GL_RED, GL_HALF_FLOAT};
        case kPixelFormatRG16Float:
            return {GL_RG, GL_HALF_FLOAT};
        case kPixelFormatRGBA16Float:
            return {GL_RGBA, GL_HALF_FLOAT};
        case kPixelFormatR32Float:
            return {GL_RED, GL_FLOAT};
        case kPixelFormatRGBA32Float:
            return {GL_RGBA, GL_FLOAT};
        case kPixelFormatEAC_R11Unorm:
        case kPixelFormatEAC_RG11Unorm:
        case kPixelFormatEAC_RGBA8:
        case kPixelFormatETC2_RGB8:
        case kPixelFormatETC2_RGB8A1:
            return {0, 0, true};
        default:
            return {GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

// Host texels of one image → the bytes handed to GL (RGBA8 for swizzled, packed and PVRTC formats).
std::vector<uint8_t> ToGLTexels(PixelFormat format, const std::vector<uint8_t>& image, uint32_t width, uint32_t height)
{
    const size_t pixels = size_t(width) * height;
    PackedLayout layout;
    if (format == kPixelFormatBGRA8Unorm || format == kPixelFormatBGRA8Unorm_sRGB)
    {
        std::vector<uint8_t> rgba(image);
        // The bound on i + 3 keeps the swap inside the vector even if its size is not a multiple
        // of 4.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            std::swap(rgba[i], rgba[i + 2]);
        return rgba;
    }
    if (PackedLayoutOf(format, layout))
    {
        std::vector<uint8_t> rgba(pixels * 4);
        for (size_t i = 0; i < pixels; ++i)
        {
            // The 16-bit value is stored low byte first, and FromGLTexels writes it back in the
            // same order.
            const uint32_t value = image[i * 2] | (uint32_t(image[i * 2 + 1]) << 8);
            for (int c = 0; c < 4; ++c)
            {
                // A channel without bits gives max 0, so the test for zero bits has to come before
                // the division. Otherwise the value is scaled to 0..255 and truncated: 31 of 31
                // becomes 255, and 16 of 31 becomes 131.
                const uint32_t max = (1u << layout.bits[c]) - 1;
                rgba[i * 4 + c] = layout.bits[c] == 0
                                      ? 255
                                      : static_cast<uint8_t>(((value >> layout.shift[c]) & max) * 255 / max);
            }
        }
        return rgba;
    }
    if (IsPvrtcFormat(format))
    {
        std::vector<uint8_t> rgba(pixels * 4);
        // The decoder is looked up for each image. If there is none, or it fails, the problem is
        // reported and the buffer is still returned at full size, so the upload that follows has
        // enough bytes to read.
        PvrtcDecoder* decoder = gPvrtcDecoder.Get();
        const bool twoBits = format == kPixelFormatPVRTC_RGB_2BPP || format == kPixelFormatPVRTC_RGBA_2BPP;
        if (decoder == nullptr || !decoder(image.data(), image.size(), width, height, twoBits, rgba.data()))
            ReportExecution("PVRTC texels could not be decoded");
        return rgba;
    }
    // The remaining formats already have the layout that UploadFormat names for them.
    return image;
}

// Moves the exponent from a bias of 127 to one of 15 and keeps the top 10 mantissa bits, cutting
// the rest off without rounding. For 1.0 the exponent becomes 127 - 127 + 15 = 15, which gives
// 0x3C00.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    // Infinity keeps an empty mantissa. A NaN gets one bit set, since its payload could vanish in
    // the shift and turn it into an infinity.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return static_cast<uint16_t>(sign | 0x7C00 | (mantissa != 0 ? 0x200 : 0));
    // Values too large for a half become infinity: 65536 is 2 to the 16th, so its exponent comes
    // out as 16 + 15 = 31.
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00);
    if (exponent <= 0)
    {
        // Below this the shift would push out every mantissa bit, so the result is a zero that
        // keeps its sign.
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        // Subnormal halves have no implied leading 1, so it is written into the mantissa before
        // shifting. For 2 to the -15th the exponent is 0 and the shift 14, which gives 0x200, or
        // 512 steps of 2 to the -24th.
        mantissa |= 0x800000;
        return static_cast<uint16_t>(sign | (mantissa >> (14 - exponent)));
    }
    return static_cast<uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

// RGBA8 or RGBA float texels read from GL → host texels of the format.
void FromGLTexels(PixelFormat format, const uint8_t* rgba8, const float* rgbaf, size_t pixels, uint8_t* out)
{
    PackedLayout layout;
    for (size_t i = 0; i < pixels; ++i)
    {
        // The caller passes one of the two sources and null for the other, and the format's case
        // decides which is read. Float formats read f and the others read p.
        const uint8_t* p = rgba8 != nullptr ? rgba8 + i * 4 : nullptr;
        const float* f = rgbaf != nullptr ? rgbaf + i * 4 : nullptr;
        switch (format)
        {
            case kPixelFormatA8Unorm:
            case kPixelFormatR8Unorm:
                out[i] = p[0];
                break;
            case kPixelFormatRG8Unorm:
                out[i * 2] = p[0];
                out[i * 2 + 1] = p[1];
                break;
            case kPixelFormatBGRA8Unorm:
            case kPixelFormatBGRA8Unorm_sRGB:
                // Undoes the red and blue swap that ToGLTexels made on the way in.
                out[i * 4] = p[2];
                out[i * 4 + 1] = p[1];
                out[i * 4 + 2] = p[0];
                out[i * 4 + 3] = p[3];
                break;
            case kPixelFormatR16Float:
            case kPixelFormatRG16Float:
            case kPixelFormatRGBA16Float:
            {
                // GL hands back four floats per texel; the format keeps the first one, two or four
                // of them.
                const int channels = format == kPixelFormatR16Float ? 1 : format == kPixelFormatRG16Float ? 2 : 4;
                for (int c = 0; c < channels; ++c)
                {
                    const uint16_t half = FloatToHalf(f[c]);
                    std::memcpy(out + (i * channels + c) * 2, &half, 2);
                }
                break;
            }
            case kPixelFormatR32Float:
                std::memcpy(out + i * 4, f, 4);
                break;
            case kPixelFormatRGBA32Float:
                std::memcpy(out + i * 16, f, 16);
                break;
            default:
                if (PackedLayoutOf(format, layout))
                {
                    uint32_t value = 0;
                    for (int c = 0; c < 4; ++c)
                    {
                        if (layout.bits[c] == 0)
                            continue;
                        const uint32_t max = (1u << layout.bits[c]) - 1;
                        // Adding 127 rounds to the nearest step, which brings back the value that
                        // ToGLTexels cut off when it widened it: 16 of 31 went out as 131, and
                        // (131 * 31 + 127) / 255 is 16 again.
                        value |= ((p[c] * max + 127) / 255) << layout.shift[c];
                    }
                    out[i * 2] = static_cast<uint8_t>(value);
                    out[i * 2 + 1] = static_cast<uint8_t>(value >> 8);
                }
                else
                    std::memcpy(out + i * 4, p, 4);
                break;
        }
    }
}

// DownloadTexture uses this to choose between a float and a byte read, so the list has to match
// the cases in FromGLTexels that read floats. A format missing here would reach such a case with a
// null pointer.
bool IsFloatFormat(PixelFormat format)
{
    return format == kPixelFormatR16Float || format == kPixelFormatRG16Float || format == kPixelFormatRGBA16Float ||
           format == kPixelFormatR32Float || format == kPixelFormatRGBA32Float;
}

// GL numbers the six cube faces one after another, so a slice from 0 to 5 is added to the first
// face. For the other types the slice does not change the target.
GLenum ImageTarget(const Texture& texture, uint32_t slice)
{
    const TextureType type = texture.GetDescriptor().textureType;
    if (type == kTextureTypeCube)
        return GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice;
    if (type == kTextureType2DMultisample || texture.GetDescriptor().sampleCount > 1)
        return GL_TEXTURE_2D_MULTISAMPLE;
    if (type == kTextureType3D)
        return GL_TEXTURE_3D;
    return GL_TEXTURE_2D;
}

// Attaches one level and slice of a texture to a framebuffer attachment point (a 3D slice as a layer).
void AttachImage(GLenum framebuffer, GLenum point, Texture& texture, GLuint name, uint32_t level, uint32_t slice)
{
    // GL has no two-dimensional image target for a slice of a 3D texture, so the slice is attached
    // as a layer.
    if (texture.GetDescriptor().textureType == kTextureType3D)
        glFramebufferTextureLayer(framebuffer, point, name, GLint(level), GLint(slice));
    else
        glFramebufferTexture2D(framebuffer, point, ImageTarget(texture, slice), name, GLint(level));
}

// These two framebuffers are made on first use and kept. Their users detach the images afterwards,
// because an attached texture's storage would stay alive after its name is deleted.
GLuint gReadFramebuffer = 0;
GLuint gDrawFramebuffer = 0;

// Makes one image the source for glReadPixels and the framebuffer copies by leaving it attached to
// the bound read framebuffer. The texture must already have its GL name, and DetachRead ends the
// use.
void AttachForRead(Texture& texture, uint32_t level, uint32_t slice)
{
    if (gReadFramebuffer == 0)
        glGenFramebuffers(1, &gReadFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gReadFramebuffer);
    const PixelFormatInfo info = GetPixelFormatInfo(texture.GetPixelFormat());
    // The attachment point has to suit the image's format, or the framebuffer would not be
    // complete.
    const GLenum attachment = info.depth && info.stencil ? GL_DEPTH_STENCIL_ATTACHMENT
                              : info.depth               ? GL_DEPTH_ATTACHMENT
                              : info.stencil             ? GL_STENCIL_ATTACHMENT
                                                         : GL_COLOR_ATTACHMENT0;
    AttachImage(GL_READ_FRAMEBUFFER, attachment, texture, texture.GetState().glName, level, slice);
    if (attachment == GL_COLOR_ATTACHMENT0)
        glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// Clears each kind of attachment that AttachForRead can make, so the next image, which may be of
// another kind or size, does not meet a leftover one.
void DetachRead()
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gReadFramebuffer);
    for (GLenum attachment : {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT})
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// The table is indexed by the enum's value, so its order must follow CompareFunction. A value past
// the end becomes GL_ALWAYS instead of reading outside the table. The stencil, blend factor and
// blend operation tables below work the same way, each with its own fallback.
GLenum CompareToGL(CompareFunction function)
{
    static const GLenum kTable[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function <= kCompareFunctionAlways ? kTable[function] : GL_ALWAYS;
}

// An unknown operation keeps the stored stencil value.
GLenum StencilOpToGL(StencilOperation operation)
{
    static const GLenum kTable[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return operation <= kStencilOperationDecrementWrap ? kTable[operation] : GL_KEEP;
}

// The four constant entries near the end use the colour that ApplyFixedState passes to
// glBlendColor.
GLenum BlendFactorToGL(BlendFactor factor)
{
    static const GLenum kTable[] = {GL_ZERO,
                                    GL_ONE,
                                    GL_SRC_COLOR,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_COLOR,
                                    GL_ONE_MINUS_DST_COLOR,
                                    GL_DST_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_SRC_ALPHA_SATURATE,
                                    GL_CONSTANT_COLOR,
                                    GL_ONE_MINUS_CONSTANT_COLOR,
                                    GL_CONSTANT_ALPHA,
                                    GL_ONE_MINUS_CONSTANT_ALPHA};
    return factor <= kBlendFactorOneMinusBlendAlpha ? kTable[factor] : GL_ONE;
}

// Min and max ignore the blend factors in GL, so the factors set beside them have no effect.
GLenum BlendOpToGL(BlendOperation operation)
{
    static const GLenum kTable[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return operation <= kBlendOperationMax ? kTable[operation] : GL_FUNC_ADD;
}

// One vertex format in glVertexAttribPointer's terms. The bytes field is the size of one value in
// the buffer; it serves as the stride when the layout gives none and helps work out how much of a
// buffer a draw reads.
struct VertexFormatGL
{
    GLint size = 0;
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;
    uint32_t bytes = 0;
};

// Integer values reach the shader as floats: a byte of 255 arrives as 1.0 from a normalized format
// and as 255.0 from a plain one. Formats not listed get size 0 and 0 bytes.
VertexFormatGL VertexFormatToGL(VertexFormat format)
{
    switch (format)
    {
        case kVertexFormatUChar2: return {2, GL_UNSIGNED_BYTE, GL_FALSE, 2};
        case kVertexFormatUChar3: return {3, GL_UNSIGNED_BYTE, GL_FALSE, 3};
        case kVertexFormatUChar4: return {4, GL_UNSIGNED_BYTE, GL_FALSE, 4};
        case kVertexFormatUChar2Normalized: return {2, GL_UNSIGNED_BYTE, GL_TRUE, 2};
        case kVertexFormatUChar3Normalized: return {3, GL_UNSIGNED_BYTE, GL_TRUE, 3};
        case kVertexFormatUChar4Normalized: return {4, GL_UNSIGNED_BYTE, GL_TRUE, 4};
        case kVertexFormatHalf2: return {2, GL_HALF_FLOAT, GL_FALSE, 4};
        case kVertexFormatHalf3: return {3, GL_HALF_FLOAT, GL_FALSE, 6};
        case kVertexFormatHalf4: return {4, GL_HALF_FLOAT, GL_FALSE, 8};
        case kVertexFormatFloat: return {1, GL_FLOAT, GL_FALSE, 4};
        case kVertexFormatFloat2: return {2, GL_FLOAT, GL_FALSE, 8};
        case kVertexFormatFloat3: return {3, GL_FLOAT, GL_FALSE, 12};
        case kVertexFormatFloat4: return {4, GL_FLOAT, GL_FALSE, 16};
        default: return {};
    }
}

// The inverse of FloatToHalf. A normal value gets its implied leading 1 back: 0x3C00 has exponent
// 15 and mantissa 0, so it is 1024 * 2 to the -10th, or 1.0. Exponent 0 means steps of 2 to the
// -24th without that leading 1.
float HalfToFloat(uint16_t half)
{
    const uint32_t sign = (half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa == 0 ? INFINITY : NAN;
    else
        value = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    return sign != 0 ? -value : value;
}

// One attribute's value read on the host (for the constant step function).
void DecodeAttribute(VertexFormat format, const uint8_t* data, float out[4])
{
    // Components that the format does not have read as 0, 0, 0, 1, as GL fills them for an
    // attribute fetched from a buffer.
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    const VertexFormatGL gl = VertexFormatToGL(format);
    for (GLint c = 0; c < gl.size; ++c)
    {
        // The values are copied out with memcpy because the data need not be aligned for a float.
        if (gl.type == GL_FLOAT)
            std::memcpy(&out[c], data + c * 4, 4);
        else if (gl.type == GL_HALF_FLOAT)
        {
            uint16_t half;
            std::memcpy(&half, data + c * 2, 2);
            out[c] = HalfToFloat(half);
        }
        else
            out[c] = gl.normalized ? data[c] / 255.0f : float(data[c]);
    }
}

// Copies the stencil of one depth-stencil image into another of the same size. Multisampled images cannot
// take a copy in GL ES, so their separate stencil lives within a pass only.
void CopyStencil(Texture& source, Texture& destination)
{
    // Images that cannot be copied are passed over without a report, and the destination keeps its
    // contents.
    if (source.GetDescriptor().sampleCount > 1 || destination.GetDescriptor().sampleCount > 1 ||
        source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight())
        return;
    const GLuint sourceName = PrepareTexture(source);
    const GLuint destinationName = PrepareTexture(destination);
    if (sourceName == 0 || destinationName == 0)
        return;
    if (gReadFramebuffer == 0)
        glGenFramebuffers(1, &gReadFramebuffer);
    if (gDrawFramebuffer == 0)
        glGenFramebuffers(1, &gDrawFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gReadFramebuffer);
    // GLInternalFormat makes depth and stencil textures combined images, so the combined
    // attachment point fits both sides.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, sourceName, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gDrawFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, destinationName, 0);
    // A blit is clipped by the scissor rectangle, and one left over from a draw would let just a
    // part of the stencil through.
    glDisable(GL_SCISSOR_TEST);
    glStencilMask(0xFF);
    const GLint width = GLint(source.GetWidth());
    const GLint height = GLint(source.GetHeight());
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    // Detaching lets go of the textures. The function ends with framebuffer 0 bound, so a caller
    // in the middle of setting up a pass has to bind its own again, as Begin does.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Whether the context copies images between textures (OpenGL ES 3.2).
bool HasCopyImage()
{
    // The version is asked for once and the answer kept, so a context must be current at the first
    // call. Version 3.1 gives false; 3.2 gives true.
    static const bool has = [] {
        GLint major = 0;
        GLint minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        return major > 3 || (major == 3 && minor >= 2);
    }();
    return has;
}

// Copies the depth texture's whole image, stencil with depth, into a stencil-only texture: the depth
// half of a stencil texture's GL image is never read, and an image copy is a plain copy of memory where
// a stencil blit is drawn pixel by pixel in the software rasterizer. False where it cannot be done so.
bool CopyWholeStencilImage(Texture& depth, Texture& stencil)
{
    // The destination has to be a pure stencil texture, because the copy overwrites its depth half
    // too. A combined depth-stencil destination is refused here and goes through the blit in
    // CopyStencil, which leaves depth alone.
    if (stencil.GetPixelFormat() != kPixelFormatStencil8 || depth.GetDescriptor().sampleCount > 1 ||
        stencil.GetDescriptor().sampleCount > 1 || depth.GetWidth() != stencil.GetWidth() ||
        depth.GetHeight() != stencil.GetHeight() || !HasCopyImage())
        return false;
    const GLuint depthName = PrepareTexture(depth);
    const GLuint stencilName = PrepareTexture(stencil);
    // The copy names both images as plain 2D textures at level 0, so other targets are turned
    // away.
    if (depthName == 0 || stencilName == 0 || depth.GetState().glTarget != GL_TEXTURE_2D ||
        stencil.GetState().glTarget != GL_TEXTURE_2D)
        return false;
    // Errors from earlier calls are drained first, so the check after the copy speaks for the copy
    // alone.
    while (glGetError() != GL_NO_ERROR) {}
    glCopyImageSubData(depthName, GL_TEXTURE_2D, 0, 0, 0, 0, stencilName, GL_TEXTURE_2D, 0, 0, 0, 0,
                       GLsizei(depth.GetWidth()), GLsizei(depth.GetHeight()), 1);
    return glGetError() == GL_NO_ERROR;
}

// What is bound at one index: a buffer with an offset, or a block of bytes with no buffer. If both
// are present the buffer is used, and with neither Data gives null and 0 bytes.
struct BufferBindingState
{
    BufferPtr buffer;
    std::shared_ptr<std::vector<uint8_t>> bytes;
    size_t offset = 0;

    // Bytes from the bound offset to the end of what is bound.
    const uint8_t* Data(size_t& available) const
    {
        if (buffer != nullptr)
        {
            // An offset past the end gives 0 bytes and a pointer to the end, so neither the
            // subtraction nor the pointer runs out of range. With length 256 and offset 300,
            // nothing is available and the pointer stands at 256.
            available = offset <= buffer->GetLength() ? buffer->GetLength() - offset : 0;
            return static_cast<const uint8_t*>(buffer->Contents()) + std::min(offset, buffer->GetLength());
        }
        if (bytes != nullptr)
        {
            // The offset applies to buffers; a block of bytes is read from its start.
            available = bytes->size();
            return bytes->data();
        }
        available = 0;
        return nullptr;
    }
};

// The GL objects the executor keeps between command buffers.
struct Scratch
{
    // The vertex array and buffers are made by the first draw that needs them and refilled by
    // later ones. There is one array buffer for each vertex buffer index, so that the buffers of a
    // single draw do not overwrite each other.
    GLuint vertexArray = 0;
    GLuint arrayBuffers[kMaxBufferBindings] = {};
    GLuint elementBuffer = 0;
    // Stands in for the fragment stage in pipelines without a fragment function; LinkPipeline
    // makes it when it first needs it.
    GLuint emptyFragmentShader = 0;
};
Scratch gScratch;

// Runs the render passes of one command buffer: Begin, Apply for each command, End, and after the
// last pass Finish. Setting commands just record values, and Draw turns them into GL state, so the
// order in which they come before a draw does not matter. The framebuffer and a stencil waiting to
// be stored live on from pass to pass, while Begin resets the rest. Whoever runs commands between
// passes must call StoreStencil first.
class PassExecutor
{
public:
    // Resets the recorded state, settles a waiting stencil, reuses or builds the framebuffer and
    // carries out the load actions. The pass is kept by pointer, so it must stay alive until End.
    // If the attachments do not work together, m_Valid stays false and the draws of the pass are
    // dropped.
    void Begin(const RenderPassDescriptor& pass)
    {
        m_Pass = &pass;
        m_Valid = false;
        m_Pipeline = nullptr;
        m_DepthStencil = nullptr;
        m_StencilReference = 0;
        m_Cull = kCullModeNone;
        m_Winding = kWindingClockwise;
        m_FillMode = kTriangleFillModeFill;
        m_ScissorSet = false;
        m_DepthBias[0] = m_DepthBias[1] = 0.0f;
        for (float& value : m_BlendColor)
            value = 0.0f;
        for (BufferBindingState& binding : m_Vertex)
            binding = {};
        for (BufferBindingState& binding : m_Fragment)
            binding = {};
        for (TexturePtr* textures : {m_Textures, m_VertexTextures})
            std::fill(textures, textures + kMaxBufferBindings, nullptr);
        for (SamplerStatePtr* samplers : {m_Samplers, m_VertexSamplers})
            std::fill(samplers, samplers + 16, nullptr);

        // A pass into the same images as the one before it draws through the same framebuffer, which the
        // software rasterizer then keeps drawing into without storing and loading the images in between.
        const FramebufferImages images = ImagesOf(pass);
        // The test for a framebuffer is needed in the first pass, when there is nothing to reuse
        // whatever m_Images holds.
        const bool sameImages = m_Framebuffer != 0 && images == m_Images;
        // The stencil the pass before stored is still only in the depth texture's image. It may stay there
        // when this pass draws into the same images and stores the stencil again; otherwise it goes to the
        // stencil texture now, before this pass changes the image or draws elsewhere.
        const bool samePair = pass.depthAttachment.texture == m_DepthHoldingStencil &&
                              pass.stencilAttachment.texture == m_StencilToStore;
        // A pass that does not store its stencil may still change it in the shared image. The
        // earlier result has to be saved before that, or the stencil texture would receive values
        // that were meant to be thrown away.
        const bool storesStencil = pass.stencilAttachment.storeAction == kStoreActionStore ||
                                   pass.stencilAttachment.storeAction == kStoreActionStoreAndMultisampleResolve;
        // Two passes in a row that draw into the same images and store the same stencil therefore
        // cost no copy between them, and one copy follows later.
        if (!(sameImages && samePair && storesStencil))
            StoreStencil();
        if (!sameImages)
        {
            // Starting from a new framebuffer makes sure that no attachment of the previous pass
            // stays behind at a point this pass does not use.
            if (m_Framebuffer != 0)
                glDeleteFramebuffers(1, &m_Framebuffer);
            glGenFramebuffers(1, &m_Framebuffer);
            m_Images = images;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        m_Width = 0;
        m_Height = 0;
        GLenum drawBuffers[kMaxColorAttachments];
        GLsizei drawBufferCount = 0;
        // Each texture is prepared even when the framebuffer is reused, since its host texels may
        // have changed since the last pass. The drawing area shrinks to the smallest attached
        // level: level 1 of a 256 x 128 texture gives 128 x 64.
        auto attach = [this, sameImages](const RenderPassAttachmentDescriptor& attachment, GLenum point) {
            Texture& texture = *attachment.texture;
            const GLuint name = PrepareTexture(texture);
            if (name == 0)
                return;
            // Halving stops at 1: a 4 x 1 texture has a level 1 of 2 x 1.
            const uint32_t levelWidth = std::max(texture.GetWidth() >> attachment.level, 1u);
            const uint32_t levelHeight = std::max(texture.GetHeight() >> attachment.level, 1u);
            if (m_Width == 0 || levelWidth < m_Width)
                m_Width = levelWidth;
            if (m_Height == 0 || levelHeight < m_Height)
                m_Height = levelHeight;
            if (!sameImages)
                AttachImage(GL_FRAMEBUFFER, point, texture, name, attachment.level, attachment.slice);
        };
        for (uint32_t i = 0; i < kMaxColorAttachments; ++i)
        {
            const RenderPassColorAttachmentDescriptor& color = pass.colorAttachments[i];
            // GL ES lets entry i name attachment i or nothing, so gaps are filled with GL_NONE and
            // the count runs to the last one in use. Attachments 0 and 2 give three entries with
            // the middle one empty.
            drawBuffers[i] = GL_NONE;
            if (color.texture == nullptr)
                continue;
            attach(color, GL_COLOR_ATTACHMENT0 + i);
            drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
            drawBufferCount = GLsizei(i + 1);
        }
        glDrawBuffers(drawBufferCount, drawBuffers);
        m_HasDepth = pass.depthAttachment.texture != nullptr;
        m_HasStencil = pass.stencilAttachment.texture != nullptr;
        // Every depth and stencil texture is a combined depth-stencil image in GL, which takes no separate
        // depth and stencil attachments: a pass with both draws into the depth texture's image and moves
        // the stencil texture's contents in and out of it.
        m_SeparateStencil = m_HasDepth && m_HasStencil && pass.depthAttachment.texture != pass.stencilAttachment.texture;
        if (m_HasDepth)
            attach(pass.depthAttachment, GL_DEPTH_STENCIL_ATTACHMENT);
        else if (m_HasStencil)
            attach(pass.stencilAttachment, GL_DEPTH_STENCIL_ATTACHMENT);
        // Brings the stencil texture's contents into the image this pass draws into. If a stencil
        // is still waiting to be stored at this point, StoreStencil was skipped above because that
        // image already holds the right contents. CopyStencil leaves framebuffer 0 bound, hence
        // the bind after it.
        if (m_SeparateStencil && pass.stencilAttachment.loadAction == kLoadActionLoad && m_StencilToStore == nullptr)
        {
            CopyStencil(*pass.stencilAttachment.texture, *pass.depthAttachment.texture);
            glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        }
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // A width of 0 means that no attachment could be prepared.
        if (status != GL_FRAMEBUFFER_COMPLETE || m_Width == 0)
        {
            char text[96];
            std::snprintf(text, sizeof(text), "render pass attachments are not usable together (GL status 0x%04X)", status);
            ReportExecution(text);
            return;
        }
        m_Valid = true;
        // Until a command sets another one, the viewport covers the whole drawing area with depth
        // from 0 to 1.
        m_Viewport = {0.0, 0.0, double(m_Width), double(m_Height), 0.0, 1.0};

        // Load actions.
        glDisable(GL_SCISSOR_TEST);
        // Clears obey the scissor test and the write masks, and an earlier draw may have left
        // these narrowed. They are opened up before each clear, or parts of the image or some
        // channels would keep old contents.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        for (uint32_t i = 0; i < kMaxColorAttachments; ++i)
        {
            const RenderPassColorAttachmentDescriptor& color = pass.colorAttachments[i];
            if (color.texture == nullptr || color.loadAction != kLoadActionClear)
                continue;
            const GLfloat value[4] = {GLfloat(color.clearColor[0]), GLfloat(color.clearColor[1]),
                                      GLfloat(color.clearColor[2]), GLfloat(color.clearColor[3])};
            // The number passed here is an entry of the draw buffer list, which Begin set up so
            // that entry i is attachment i.
            glClearBufferfv(GL_COLOR, GLint(i), value);
        }
        if (m_HasDepth && pass.depthAttachment.loadAction == kLoadActionClear)
        {
            glDepthMask(GL_TRUE);
            const GLfloat depth = GLfloat(pass.depthAttachment.clearDepth);
            glClearBufferfv(GL_DEPTH, 0, &depth);
        }
        if (m_HasStencil && pass.stencilAttachment.loadAction == kLoadActionClear)
        {
            glStencilMask(0xFF);
            const GLint stencil = GLint(pass.stencilAttachment.clearStencil);
            glClearBufferiv(GL_STENCIL, 0, &stencil);
        }
    }

    // Resolves multisampled colours, marks the textures whose latest contents are now in GL, and
    // notes a stencil that still has to be stored. A pass that never became valid skips all of
    // this, since nothing was drawn.
    void End()
    {
        const RenderPassDescriptor& pass = *m_Pass;
        if (m_Valid)
        {
            for (uint32_t i = 0; i < kMaxColorAttachments; ++i)
            {
                const RenderPassColorAttachmentDescriptor& color = pass.colorAttachments[i];
                if (color.texture == nullptr || color.resolveTexture == nullptr ||
                    (color.storeAction != kStoreActionMultisampleResolve &&
                     color.storeAction != kStoreActionStoreAndMultisampleResolve))
                    continue;
                Texture& resolve = *color.resolveTexture;
                const GLuint resolveName = PrepareTexture(resolve);
                if (resolveName == 0)
                    continue;
                if (gDrawFramebuffer == 0)
                    glGenFramebuffers(1, &gDrawFramebuffer);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
                // A blit reads a single colour buffer, so it is chosen anew for each attachment.
                glReadBuffer(GL_COLOR_ATTACHMENT0 + i);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gDrawFramebuffer);
                AttachImage(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, resolve, resolveName, color.resolveLevel,
                            color.resolveSlice);
                const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
                glDrawBuffers(1, &drawBuffer);
                glDisable(GL_SCISSOR_TEST);
                // Blitting from a multisampled framebuffer to a single-sampled one is what
                // averages the samples in GL. Both rectangles have the same size, as a resolve
                // cannot scale.
                glBlitFramebuffer(0, 0, GLint(m_Width), GLint(m_Height), 0, 0, GLint(m_Width), GLint(m_Height),
                                  GL_COLOR_BUFFER_BIT, GL_NEAREST);
                // The draw framebuffer is kept for later use, so the resolve texture is taken off
                // it again.
                glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
                MarkDrawn(resolve);
            }
            for (const RenderPassColorAttachmentDescriptor& color : pass.colorAttachments)
                if (color.texture != nullptr)
                    MarkDrawn(*color.texture);
            // The stored stencil is copied out of the depth texture's image when a later pass or command
            // could see the difference (StoreStencil): a stencil blit is slow in the software rasterizer,
            // and the display's depth and stencil textures go through several passes of each frame.
            if (m_SeparateStencil && (pass.stencilAttachment.storeAction == kStoreActionStore ||
                                      pass.stencilAttachment.storeAction == kStoreActionStoreAndMultisampleResolve))
            {
                // Both textures are held here until StoreStencil runs, so the copy can still be
                // made after the pass descriptor is gone.
                m_DepthHoldingStencil = pass.depthAttachment.texture;
                m_StencilToStore = pass.stencilAttachment.texture;
            }
        }
        m_Pass = nullptr;
    }

    // Copies a stencil kept in the depth texture's image since its pass ended into its own texture.
    void StoreStencil()
    {
        if (m_StencilToStore == nullptr)
            return;
        // The members are emptied before the copy, so a stored stencil is copied once and a second
        // call returns at the top.
        const TexturePtr depth = std::move(m_DepthHoldingStencil);
        const TexturePtr stencil = std::move(m_StencilToStore);
        m_DepthHoldingStencil = nullptr;
        m_StencilToStore = nullptr;
        // The quick image copy is tried first, and the blit covers pairs it refuses. The blit
        // leaves framebuffer 0 bound, which is why Begin calls this function before it binds its
        // own framebuffer.
        if (!CopyWholeStencilImage(*depth, *stencil))
            CopyStencil(*depth, *stencil);
    }

    // After the command buffer's last pass: the framebuffer goes, and with it the hold on its textures.
    void Finish()
    {
        // A waiting stencil is known to this executor alone, and the next command buffer gets a
        // new one, so it has to reach its own texture now.
        StoreStencil();
        if (m_Framebuffer == 0)
            return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_Framebuffer);
        m_Framebuffer = 0;
        m_Images = {};
    }

    // Records state for later draws. Draws run only if Begin found the attachments usable, and
    // kinds not listed are ignored.
    void Apply(const Command& command)
    {
        switch (command.kind)
        {
            case Command::kSetRenderPipelineState: m_Pipeline = command.pipeline; break;
            case Command::kSetDepthStencilState: m_DepthStencil = command.depthStencil; break;
            case Command::kSetStencilReference: m_StencilReference = command.values[0]; break;
            case Command::kSetCullMode: m_Cull = CullMode(command.values[0]); break;
            case Command::kSetFrontFacingWinding: m_Winding = Winding(command.values[0]); break;
            case Command::kSetTriangleFillMode: m_FillMode = TriangleFillMode(command.values[0]); break;
            case Command::kSetViewport: m_Viewport = command.viewport; break;
            case Command::kSetScissorRect:
                m_Scissor = command.scissor;
                m_ScissorSet = true;
                break;
            case Command::kSetDepthBias:
                m_DepthBias[0] = command.floats[0];
                m_DepthBias[1] = command.floats[1];
                break;
            case Command::kSetBlendColor: std::copy(command.floats, command.floats + 4, m_BlendColor); break;
            case Command::kSetVertexBuffer:
            case Command::kSetFragmentBuffer:
                // An index past the table is ignored, which keeps the write inside the array. The
                // texture and sampler cases below do the same.
                if (command.index < kMaxBufferBindings)
                {
                    BufferBindingState& binding =
                        (command.kind == Command::kSetVertexBuffer ? m_Vertex : m_Fragment)[command.index];
                    // The whole binding is replaced. A buffer left over from an earlier command
                    // would otherwise win over newly set bytes, as Data looks at the buffer first.
                    binding = {command.buffer, command.bytes, command.offset};
                }
                break;
            case Command::kSetFragmentTexture:
            case Command::kSetVertexTexture:
                if (command.index < kMaxBufferBindings)
                    (command.kind == Command::kSetVertexTexture ? m_VertexTextures : m_Textures)[command.index] =
                        command.texture;
                break;
            case Command::kSetFragmentSamplerState:
            case Command::kSetVertexSamplerState:
                if (command.index < 16)
                    (command.kind == Command::kSetVertexSamplerState ? m_VertexSamplers : m_Samplers)[command.index] =
                        command.sampler;
                break;
            case Command::kDraw:
            case Command::kDrawIndexed:
                if (m_Valid)
                    Draw(command);
                break;
            default:
                break;
        }
    }

private:
    // Notes that GL now holds newer contents than the host copy. Depth, stencil and multisampled
    // textures are passed over because their texels are not exchanged with the host. The flag is
    // shared state, so it is set under the texture's mutex.
    static void MarkDrawn(Texture& texture)
    {
        if (!HostTexelsUsable(texture))
            return;
        std::lock_guard<std::mutex> lock(texture.GetState().mutex);
        texture.GetState().gpuNewer = true;
    }

    // Writes the recorded state to GL in full for each draw and switches off what is not wanted,
    // so settings left behind by earlier draws, clears or blits do not matter. It reads the
    // pipeline without a check; Draw has made sure there is one.
    void ApplyFixedState()
    {
        // GL takes whole pixels here, so the sides are rounded: a width of 99.5 becomes 100. As
        // clip-space y is flipped, row 0 of the image is the top row, and viewport and scissor
        // rectangles need no conversion.
        glViewport(GLint(std::lround(m_Viewport.originX)), GLint(std::lround(m_Viewport.originY)),
                   GLsizei(std::lround(m_Viewport.width)), GLsizei(std::lround(m_Viewport.height)));
        glDepthRangef(GLfloat(m_Viewport.znear), GLfloat(m_Viewport.zfar));
        if (m_ScissorSet)
        {
            glEnable(GL_SCISSOR_TEST);
            glScissor(GLint(m_Scissor.x), GLint(m_Scissor.y), GLsizei(m_Scissor.width), GLsizei(m_Scissor.height));
        }
        else
            glDisable(GL_SCISSOR_TEST);
        if (m_Cull == kCullModeNone)
            glDisable(GL_CULL_FACE);
        else
        {
            glEnable(GL_CULL_FACE);
            glCullFace(m_Cull == kCullModeFront ? GL_FRONT : GL_BACK);
        }
        // Clip-space y is flipped on the way into GL, which turns the winding around.
        glFrontFace(m_Winding == kWindingClockwise ? GL_CCW : GL_CW);
        if (m_DepthBias[0] != 0.0f || m_DepthBias[1] != 0.0f)
        {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // glPolygonOffset takes the slope factor first and the constant part second, so the
            // two stored values are passed in reverse order.
            glPolygonOffset(m_DepthBias[1], m_DepthBias[0]);
        }
        else
            glDisable(GL_POLYGON_OFFSET_FILL);

        // Without a depth-stencil state the default descriptor applies, so the tests below need no
        // null case.
        static const DepthStencilDescriptor kDefault;
        const DepthStencilDescriptor& depthStencil = m_DepthStencil != nullptr ? m_DepthStencil->GetDescriptor() : kDefault;
        // A test that passes everything and writes nothing is left off: the software rasterizer then
        // does not touch the depth-stencil image for the draw.
        if (m_HasDepth &&
            (depthStencil.depthCompareFunction != kCompareFunctionAlways || depthStencil.depthWriteEnabled))
        {
            // GL writes depth only while the depth test is on. A draw that passes everything but
            // writes depth therefore still needs the test enabled, with GL_ALWAYS as its function.
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareToGL(depthStencil.depthCompareFunction));
            glDepthMask(depthStencil.depthWriteEnabled ? GL_TRUE : GL_FALSE);
        }
        else
            glDisable(GL_DEPTH_TEST);
        // A face does nothing if its test passes everything and it cannot change the stored value,
        // either because the write mask is 0 or because each operation keeps it.
        auto stencilIsNoOp = [](const StencilDescriptor& stencil) {
            return stencil.stencilCompareFunction == kCompareFunctionAlways &&
                   (stencil.writeMask == 0 || (stencil.stencilFailureOperation == kStencilOperationKeep &&
                                               stencil.depthFailureOperation == kStencilOperationKeep &&
                                               stencil.depthStencilPassOperation == kStencilOperationKeep));
        };
        // A depth texture of a combined format brings a stencil along even when the pass names no
        // stencil attachment.
        const bool hasStencil =
            m_HasStencil || (m_HasDepth && GetPixelFormatInfo(m_Pass->depthAttachment.texture->GetPixelFormat()).stencil);
        // The test is switched on for both faces together, so it may stay off only when neither
        // face has work to do.
        if (hasStencil && !(stencilIsNoOp(depthStencil.frontFaceStencil) && stencilIsNoOp(depthStencil.backFaceStencil)))
        {
            glEnable(GL_STENCIL_TEST);
            for (const auto& [face, stencil] :
                 {std::pair{GL_FRONT, &depthStencil.frontFaceStencil}, std::pair{GL_BACK, &depthStencil.backFaceStencil}})
            {
                glStencilFuncSeparate(face, CompareToGL(stencil->stencilCompareFunction), GLint(m_StencilReference),
                                      stencil->readMask);
                glStencilOpSeparate(face, StencilOpToGL(stencil->stencilFailureOperation),
                                    StencilOpToGL(stencil->depthFailureOperation),
                                    StencilOpToGL(stencil->depthStencilPassOperation));
                glStencilMaskSeparate(face, stencil->writeMask);
            }
        }
        else
            glDisable(GL_STENCIL_TEST);

        // These GL calls apply to the draw buffers together, so the first colour attachment's
        // blending and write mask serve for the whole draw.
        const RenderPipelineColorAttachmentDescriptor& blend = m_Pipeline->GetDescriptor().colorAttachments[0];
        if (blend.blendingEnabled)
        {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(BlendFactorToGL(blend.sourceRGBBlendFactor), BlendFactorToGL(blend.destinationRGBBlendFactor),
                                BlendFactorToGL(blend.sourceAlphaBlendFactor),
                                BlendFactorToGL(blend.destinationAlphaBlendFactor));
            glBlendEquationSeparate(BlendOpToGL(blend.rgbBlendOperation), BlendOpToGL(blend.alphaBlendOperation));
            glBlendColor(m_BlendColor[0], m_BlendColor[1], m_BlendColor[2], m_BlendColor[3]);
        }
        else
            glDisable(GL_BLEND);
        glColorMask((blend.writeMask & kColorWriteMaskRed) != 0, (blend.writeMask & kColorWriteMaskGreen) != 0,
                    (blend.writeMask & kColorWriteMaskBlue) != 0, (blend.writeMask & kColorWriteMaskAlpha) != 0);
    }

    // Uploads the vertex buffers that the vertex function reads and points its attributes at them.
    // maxVertex is the highest vertex number the draw fetches, and instances must not be 0;
    // together they decide how many bytes are uploaded. False means that a buffer is missing or
    // the range is too large, and the draw must then be skipped.
    bool BindVertexData(uint32_t maxVertex, uint32_t instances)
    {
        const RenderPipelineDescriptor& descriptor = m_Pipeline->GetDescriptor();
        if (gScratch.vertexArray == 0)
        {
            glGenVertexArrays(1, &gScratch.vertexArray);
            glGenBuffers(GLsizei(kMaxBufferBindings), gScratch.arrayBuffers);
            glGenBuffers(1, &gScratch.elementBuffer);
        }
        glBindVertexArray(gScratch.vertexArray);
        // The vertex array remembers what earlier draws enabled. Switching everything off first
        // keeps this draw from fetching attributes it does not use, and a disabled attribute is
        // also what makes GL take the constant value set below.
        for (GLuint location = 0; location < 16; ++location)
            glDisableVertexAttribArray(location);
        bool uploaded[kMaxBufferBindings] = {};
        for (const shader::AttributeBinding& attribute : descriptor.vertexFunction->GetEntry().attributes)
        {
            // The attribute's index picks its entry in the vertex descriptor and is also its
            // location in the GL program.
            const VertexAttributeDescriptor& source = descriptor.vertexDescriptor->attributes[attribute.index];
            const VertexBufferLayoutDescriptor& layout = descriptor.vertexDescriptor->layouts[source.bufferIndex];
            const VertexFormatGL format = VertexFormatToGL(source.format);
            size_t available = 0;
            const uint8_t* data = m_Vertex[source.bufferIndex].Data(available);
            if (layout.stepFunction == kVertexStepFunctionConstant)
            {
                float value[4];
                // The value is read through a zero-filled copy, so a short buffer is not read past
                // its end. A Float4 at offset 8 with 16 bytes bound copies 8 bytes, which fills x
                // and y and leaves z and w at 0.
                std::vector<uint8_t> padded(format.bytes, 0);
                if (data != nullptr)
                    std::memcpy(padded.data(), data + std::min<size_t>(source.offset, available),
                                std::min<size_t>(format.bytes, available > source.offset ? available - source.offset : 0));
                DecodeAttribute(source.format, padded.data(), value);
                glVertexAttrib4fv(attribute.index, value);
                continue;
            }
            if (data == nullptr)
            {
                ReportExecution("draw without a buffer at vertex buffer index " + std::to_string(source.bufferIndex));
                return false;
            }
            // A layout without a stride is taken as tightly packed values of this attribute's
            // format.
            const uint32_t stride = layout.stride != 0 ? layout.stride : format.bytes;
            // Attributes that share a buffer index share one upload, made for the first of them.
            if (!uploaded[source.bufferIndex])
            {
                uploaded[source.bufferIndex] = true;
                // What any attribute of this buffer may read, zero-filled past the end of what is bound.
                uint32_t reach = 0;
                // The reach is the end of the furthest attribute within one element. A Float3 at
                // offset 0 and a normalized UChar4 at offset 12 give 16.
                for (const VertexAttributeDescriptor& other : descriptor.vertexDescriptor->attributes)
                    if (other.format != kVertexFormatInvalid && other.bufferIndex == source.bufferIndex)
                        reach = std::max(reach, other.offset + VertexFormatToGL(other.format).bytes);
                // Per-instance data advances once every stepRate instances, rounded up: 5
                // instances at a rate of 2 need (5 + 2 - 1) / 2 = 3 elements. Other data needs one
                // element for each vertex number from 0 to maxVertex.
                const uint64_t elements = layout.stepFunction == kVertexStepFunctionPerInstance
                                              ? (instances + std::max(layout.stepRate, 1u) - 1) / std::max(layout.stepRate, 1u)
                                              : uint64_t(maxVertex) + 1;
                // The last element needs just its reach and not a whole stride: 4 vertices with
                // stride 32 and reach 16 take 3 * 32 + 16 = 112 bytes. The sum is done in 64 bits
                // because a large index times the stride can pass 32.
                const uint64_t needed = (elements - 1) * stride + reach;
                // A stray index such as 0xFFFFFFFF would otherwise ask for an enormous upload.
                if (needed > (uint64_t(1) << 31))
                {
                    ReportExecution("draw reads too far into vertex buffer " + std::to_string(source.bufferIndex));
                    return false;
                }
                glBindBuffer(GL_ARRAY_BUFFER, gScratch.arrayBuffers[source.bufferIndex]);
                // When enough is bound it is uploaded straight from its place. Otherwise a
                // zero-filled copy of the full length is made, so vertices past the end read zeros
                // and GL stays inside its buffer.
                if (available >= needed)
                    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(needed), data, GL_STREAM_DRAW);
                else
                {
                    std::vector<uint8_t> padded(needed, 0);
                    std::memcpy(padded.data(), data, available);
                    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(needed), padded.data(), GL_STREAM_DRAW);
                }
            }
            // glVertexAttribPointer remembers the array buffer bound at the time of the call. The
            // bind is therefore repeated for each attribute, including those whose buffer was
            // uploaded earlier in the loop.
            glBindBuffer(GL_ARRAY_BUFFER, gScratch.arrayBuffers[source.bufferIndex]);
            glEnableVertexAttribArray(attribute.index);
            // The offset given here is the attribute's own. The binding's offset is already
            // accounted for, as the upload began at it.
            glVertexAttribPointer(attribute.index, format.size, format.type, format.normalized, GLsizei(stride),
                                  reinterpret_cast<const void*>(uintptr_t(source.offset)));
            // The divisor is also remembered by the vertex array, so it is set back to 0 for
            // per-vertex data.
            glVertexAttribDivisor(attribute.index,
                                  layout.stepFunction == kVertexStepFunctionPerInstance ? std::max(layout.stepRate, 1u) : 0);
        }
        return true;
    }

    void BindConstants()
    {
        // Stage 0 is the vertex function and stage 1 the fragment function, in the order
        // LinkPipeline used to fill bufferLocations.
        for (int stage = 0; stage < 2; ++stage)
        {
            const FunctionPtr& function =
                stage == 0 ? m_Pipeline->GetDescriptor().vertexFunction : m_Pipeline->GetDescriptor().fragmentFunction;
            if (function == nullptr)
                continue;
            const std::vector<shader::BufferBinding>& buffers = function->GetEntry().buffers;
            for (size_t b = 0; b < buffers.size(); ++b)
            {
                const GLint location = m_Pipeline->bufferLocations[stage][b];
                // A location of -1 means the linked program does not use this uniform.
                if (location < 0)
                    continue;
                size_t available = 0;
                const uint8_t* data = (stage == 0 ? m_Vertex : m_Fragment)[buffers[b].index].Data(available);
                // The array has the size the shader declares and starts out as zeros. With a
                // vec4Count of 4, that is 64 bytes, and 48 bound bytes, the last vector stays 0;
                // bytes beyond 64 are left out.
                std::vector<GLuint> words(size_t(buffers[b].vec4Count) * 4, 0);
                if (data != nullptr)
                    std::memcpy(words.data(), data, std::min(available, words.size() * 4));
                // The words are passed as unsigned integers so that GL hands over their bits
                // unchanged, whatever type they stand for. Uniforms go to the program in use,
                // which Draw has set before.
                glUniform4uiv(location, GLsizei(buffers[b].vec4Count), words.data());
            }
        }
    }

    // The fragment function's textures on the first GL units, the vertex function's on the units after
    // them (as the pipeline's sampler uniforms name them).
    void BindTextures()
    {
        const RenderPipelineDescriptor& descriptor = m_Pipeline->GetDescriptor();
        GLuint unit = 0;
        for (const auto& [function, textures, samplers] :
             {std::tuple{descriptor.fragmentFunction.get(), m_Textures, m_Samplers},
              std::tuple{descriptor.vertexFunction.get(), m_VertexTextures, m_VertexSamplers}})
        {
            if (function == nullptr)
                continue;
            for (const shader::TextureBinding& binding : function->GetEntry().textures)
            {
                glActiveTexture(GL_TEXTURE0 + unit);
                const GLenum target = binding.cube ? GL_TEXTURE_CUBE_MAP : binding.volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
                Texture* texture = binding.textureIndex < kMaxBufferBindings ? textures[binding.textureIndex].get() : nullptr;
                // The name stays 0 when nothing is bound or the texture's kind does not fit the
                // shader's sampler. Binding 0 then also clears what an earlier draw left on this
                // unit.
                GLuint name = 0;
                if (texture != nullptr && (texture->GetDescriptor().textureType == kTextureTypeCube) == binding.cube &&
                    (texture->GetDescriptor().textureType == kTextureType3D) == binding.volume &&
                    texture->GetDescriptor().sampleCount <= 1)
                    name = PrepareTexture(*texture);
                // PrepareTexture may use this same unit and target and leaves the target unbound,
                // so the texture is bound after it has run.
                glBindTexture(target, name);
                SamplerState* sampler = binding.samplerIndex < 16 ? samplers[binding.samplerIndex].get() : nullptr;
                // Sampler 0 makes GL fall back to the texture's own sampling parameters.
                glBindSampler(unit, sampler != nullptr ? PrepareSampler(*sampler) : 0);
                // The unit moves on even if nothing was bound, so the textures after it stay on
                // the units LinkPipeline gave them.
                ++unit;
            }
        }
        glActiveTexture(GL_TEXTURE0);
    }

    // Makes the GL sampler on first use and stores its name in the sampler state. Later calls
    // return that name without looking at the descriptor again.
    static GLuint PrepareSampler(SamplerState& sampler)
    {
        if (sampler.glName != 0)
            return sampler.glName;
        const SamplerDescriptor& d = sampler.GetDescriptor();
        glGenSamplers(1, &sampler.glName);
        const GLuint name = sampler.glName;
        const bool linearMin = d.minFilter == kSamplerMinMagFilterLinear;
        // GL folds the filter within a level and the one between levels into a single value.
        // Linear minification with a nearest mip filter gives GL_LINEAR_MIPMAP_NEAREST; without a
        // mip filter just the base level is sampled.
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        if (d.mipFilter == kSamplerMipFilterNearest)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (d.mipFilter == kSamplerMipFilterLinear)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, d.magFilter == kSamplerMinMagFilterLinear ? GL_LINEAR : GL_NEAREST);
        // Address modes other than the two repeating ones clamp to the edge.
        auto wrap = [](SamplerAddressMode mode) -> GLint {
            switch (mode)
            {
                case kSamplerAddressModeRepeat: return GL_REPEAT;
                case kSamplerAddressModeMirrorRepeat: return GL_MIRRORED_REPEAT;
                default: return GL_CLAMP_TO_EDGE;
            }
        };
        glSamplerParameteri(name, GL_TEXTURE_WRAP_S, wrap(d.sAddressMode));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_T, wrap(d.tAddressMode));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_R, wrap(d.rAddressMode));
        glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, d.lodMinClamp);
        glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, d.lodMaxClamp);
        // The anisotropy parameter exists only with the extension, and without it the call would
        // raise a GL error.
        if (d.maxAnisotropy > 1 && host::CurrentGLHasExtension("GL_EXT_texture_filter_anisotropic"))
            glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(d.maxAnisotropy, 16u)));
        return name;
    }

    // Works out the highest vertex number, applies the recorded state, binds the inputs and issues
    // the draw. In command.values, 0 is the primitive type and 3 the instance count. A plain draw
    // has its first vertex in 1 and its vertex count in 2; an indexed draw has its index count in
    // 1 and its index type in 2.
    void Draw(const Command& command)
    {
        if (m_Pipeline == nullptr || m_Pipeline->glProgram == 0)
        {
            ReportExecution("draw without a render pipeline state");
            return;
        }
        static const GLenum kModes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
        // The table follows the order of the primitive types, and an unknown one is drawn as
        // triangles.
        const GLenum mode = command.values[0] <= kPrimitiveTypeTriangleStrip ? kModes[command.values[0]] : GL_TRIANGLES;
        const uint32_t instances = command.kind == Command::kDraw ? command.values[3] : command.values[3];
        // Besides saving work, this keeps the element count in BindVertexData at 1 or more, from
        // which it subtracts 1.
        if (instances == 0)
            return;
        uint32_t maxVertex = 0;
        std::vector<uint8_t> indices;
        GLenum indexType = GL_UNSIGNED_SHORT;
        if (command.kind == Command::kDraw)
        {
            if (command.values[2] == 0)
                return;
            // With first vertex 10 and 6 vertices the highest is 15. The count is known not to be
            // 0 here, so the subtraction does not wrap.
            maxVertex = command.values[1] + command.values[2] - 1;
        }
        else
        {
            const size_t indexSize = command.values[2] == kIndexTypeUInt32 ? 4 : 2;
            indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
            const size_t bytes = size_t(command.values[1]) * indexSize;
            // The offset is compared with the length first, because the unsigned subtraction after
            // it would wrap for an offset past the end.
            if (command.buffer == nullptr || command.offset > command.buffer->GetLength() ||
                command.buffer->GetLength() - command.offset < bytes)
            {
                ReportExecution("indexed draw reads past the end of its index buffer");
                return;
            }
            if (bytes == 0)
                return;
            const uint8_t* source = static_cast<const uint8_t*>(command.buffer->Contents()) + command.offset;
            // The copy serves both the upload to the element buffer and the search for edges in
            // DrawTriangleEdges.
            indices.assign(source, source + bytes);
            for (size_t i = 0; i < command.values[1]; ++i)
            {
                // Looks for the largest index, which tells BindVertexData how far the vertex
                // buffers are read: the indices 0, 1, 2, 2, 1, 3 give 3. They are copied out with
                // memcpy as the offset need not be aligned.
                uint32_t index;
                if (indexSize == 4)
                    std::memcpy(&index, source + i * 4, 4);
                else
                {
                    uint16_t shortIndex;
                    std::memcpy(&shortIndex, source + i * 2, 2);
                    index = shortIndex;
                }
                maxVertex = std::max(maxVertex, index);
            }
        }
        // The program has to be in use before BindConstants sets uniforms.
        glUseProgram(m_Pipeline->glProgram);
        ApplyFixedState();
        if (!BindVertexData(maxVertex, instances))
            return;
        BindConstants();
        BindTextures();
        // Points and lines have no inside to leave empty, so line fill changes nothing for them.
        if (m_FillMode == kTriangleFillModeLines && (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP))
        {
            DrawTriangleEdges(command, mode, indices, indexType, instances);
            return;
        }
        if (command.kind == Command::kDraw)
            glDrawArraysInstanced(mode, GLint(command.values[1]), GLsizei(command.values[2]), GLsizei(instances));
        else
        {
            // The element buffer binding belongs to the vertex array, so it is made after
            // BindVertexData has bound that array. The null pointer in the draw then means offset
            // 0 in this buffer.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gScratch.elementBuffer);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size()), indices.data(), GL_STREAM_DRAW);
            glDrawElementsInstanced(mode, GLsizei(command.values[1]), indexType, nullptr, GLsizei(instances));
        }
    }

    // The host's GL has no polygon mode: each triangle of the draw becomes its three edges as lines.
    void DrawTriangleEdges(const Command& command, GLenum mode, const std::vector<uint8_t>& indices, GLenum indexType,
                           uint32_t instances)
    {
        // Both kinds of draw are first brought to a plain list of vertex numbers, so the edges are
        // built in one way. A plain draw lists its range, and an indexed draw lists its indices
        // widened to 32 bits.
        std::vector<uint32_t> vertices;
        if (command.kind == Command::kDraw)
            for (uint32_t i = 0; i < command.values[2]; ++i)
                vertices.push_back(command.values[1] + i);
        else
            for (size_t i = 0; i < command.values[1]; ++i)
            {
                uint32_t index = 0;
                if (indexType == GL_UNSIGNED_INT)
                    std::memcpy(&index, indices.data() + i * 4, 4);
                else
                {
                    uint16_t shortIndex;
                    std::memcpy(&shortIndex, indices.data() + i * 2, 2);
                    index = shortIndex;
                }
                vertices.push_back(index);
            }
        std::vector<uint32_t> lines;
        // A list of 7 vertices holds 2 whole triangles and the last vertex is dropped. A strip of
        // 5 holds 3, and the test for at least 3 keeps the subtraction from wrapping.
        const size_t triangles = mode == GL_TRIANGLES ? vertices.size() / 3 : (vertices.size() >= 3 ? vertices.size() - 2 : 0);
        for (size_t t = 0; t < triangles; ++t)
        {
            const size_t first = mode == GL_TRIANGLES ? t * 3 : t;
            const uint32_t a = vertices[first], b = vertices[first + 1], c = vertices[first + 2];
            // A strip over the vertices 0 to 3 yields the triangles 0 1 2 and 1 2 3, so the edge
            // they share is listed twice. The order of corners within a triangle does not matter
            // for lines.
            lines.insert(lines.end(), {a, b, b, c, c, a});
        }
        if (lines.empty())
            return;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gScratch.elementBuffer);
        // The edge indices are 32 bits wide whatever the draw used, since the vertex numbers of a
        // plain draw may not fit in 16.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(uint32_t)), lines.data(), GL_STREAM_DRAW);
        glDrawElementsInstanced(GL_LINES, GLsizei(lines.size()), GL_UNSIGNED_INT, nullptr, GLsizei(instances));
    }

    // The images a pass's framebuffer has attached: each colour attachment's, then the depth-stencil one.
    struct FramebufferImage
    {
        // Holding the texture itself keeps its address from being given to a new texture while
        // m_Images is still compared with later passes.
        TexturePtr texture;
        uint32_t level = 0;
        uint32_t slice = 0;
        // Level and slice count too, so a pass into another mip level of the same texture gets a
        // framebuffer of its own.
        bool operator==(const FramebufferImage&) const = default;
    };
    using FramebufferImages = std::array<FramebufferImage, kMaxColorAttachments + 1>;
    static FramebufferImages ImagesOf(const RenderPassDescriptor& pass)
    {
        FramebufferImages images;
        auto image = [](const RenderPassAttachmentDescriptor& attachment) {
            return attachment.texture != nullptr
                       ? FramebufferImage{attachment.texture, attachment.level, attachment.slice}
                       : FramebufferImage{};
        };
        for (uint32_t i = 0; i < kMaxColorAttachments; ++i)
            images[i] = image(pass.colorAttachments[i]);
        // Mirrors the choice in Begin, where the depth texture is attached if there is one and the
        // stencil texture otherwise. A separate stencil texture does not show up here, which is
        // why Begin compares the stencil pair on its own.
        images[kMaxColorAttachments] = pass.depthAttachment.texture != nullptr ? image(pass.depthAttachment)
                                                                               : image(pass.stencilAttachment);
        return images;
    }

    // Set from Begin to End and null in between.
    const RenderPassDescriptor* m_Pass = nullptr;
    // Whether the current pass has a usable framebuffer; Apply and End check it.
    bool m_Valid = false;
    GLuint m_Framebuffer = 0;
    FramebufferImages m_Images;
    // The drawing area shared by the attachments, which is also the size End uses for resolves.
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    bool m_HasDepth = false;
    bool m_HasStencil = false;
    // Decided in Begin and read in End, where it tells whether a stored stencil sits in the wrong
    // texture's image.
    bool m_SeparateStencil = false;
    // A stored stencil not yet copied out of the depth texture's image.
    TexturePtr m_DepthHoldingStencil;
    TexturePtr m_StencilToStore;
    RenderPipelineStatePtr m_Pipeline;
    DepthStencilStatePtr m_DepthStencil;
    uint32_t m_StencilReference = 0;
    CullMode m_Cull = kCullModeNone;
    TriangleFillMode m_FillMode = kTriangleFillModeFill;
    Winding m_Winding = kWindingClockwise;
    Viewport m_Viewport;
    ScissorRect m_Scissor;
    // Until a scissor command arrives in the pass, the scissor test stays off and m_Scissor is not
    // read.
    bool m_ScissorSet = false;
    float m_DepthBias[2] = {};
    float m_BlendColor[4] = {};
    BufferBindingState m_Vertex[kMaxBufferBindings];
    BufferBindingState m_Fragment[kMaxBufferBindings];
    TexturePtr m_Textures[kMaxBufferBindings];
    SamplerStatePtr m_Samplers[16];
    TexturePtr m_VertexTextures[kMaxBufferBindings];
    SamplerStatePtr m_VertexSamplers[16];
};

// Copies one rectangle between textures by reading the source through a framebuffer. The command's
// scissor field is the source rectangle; values 0 and 1 are the source slice and level, 4 and 5
// the destination slice and level, and 6 and 7 the destination corner.
void CopyTexture(const Command& command)
{
    Texture& source = *command.texture;
    Texture& destination = *command.texture2;
    // The GL formats have to match, not the Metal ones, so A8 and R8 can be copied into each other
    // as both are GL_R8. Compressed textures are refused because they cannot be attached to a
    // framebuffer.
    if (!HostTexelsUsable(source) || !HostTexelsUsable(destination) ||
        GLInternalFormat(source.GetPixelFormat()) != GLInternalFormat(destination.GetPixelFormat()) ||
        UploadFormat(source.GetPixelFormat()).compressed)
    {
        ReportExecution("texture copy between textures that cannot be copied");
        return;
    }
    const GLuint sourceName = PrepareTexture(source);
    const GLuint destinationName = PrepareTexture(destination);
    if (sourceName == 0 || destinationName == 0)
        return;
    const ScissorRect& region = command.scissor;
    // The copy calls below take their pixels from the read framebuffer, so the source is attached
    // there while the destination is bound as a texture.
    AttachForRead(source, command.values[1], command.values[0]);
    const GLenum target = destination.GetState().glTarget;
    glBindTexture(target, destinationName);
    // For a 3D destination the slice is passed as the z offset, and for the others it goes into
    // the target.
    if (target == GL_TEXTURE_3D)
        glCopyTexSubImage3D(GL_TEXTURE_3D, GLint(command.values[5]), GLint(command.values[6]), GLint(command.values[7]),
                            GLint(command.values[4]), GLint(region.x), GLint(region.y), GLsizei(region.width),
                            GLsizei(region.height));
    else
        glCopyTexSubImage2D(ImageTarget(destination, command.values[4]), GLint(command.values[5]), GLint(command.values[6]),
                            GLint(command.values[7]), GLint(region.x), GLint(region.y), GLsizei(region.width),
                            GLsizei(region.height));
    glBindTexture(target, 0);
    DetachRead();
    // The lock is taken this late because PrepareTexture locks the same mutex, and a std::mutex
    // must not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(destination.GetState().mutex);
    destination.GetState().gpuNewer = true;
}
} // namespace

// The storage that goes with UploadFormat and ToGLTexels. Formats that are expanded on upload,
// such as the packed 16-bit and PVRTC ones, fall to the default and are stored as RGBA8. The
// invalid format gives 0.
uint32_t GLInternalFormat(PixelFormat format)
{
    switch (format)
    {
        case kPixelFormatA8Unorm:
        case kPixelFormatR8Unorm: return GL_R8;
        case kPixelFormatRG8Unorm: return GL_RG8;
        case kPixelFormatR16Float: return GL_R16F;
        case kPixelFormatRG16Float: return GL_RG16F;
        case kPixelFormatRGBA16Float: return GL_RGBA16F;
        case kPixelFormatR32Float: return GL_R32F;
        case kPixelFormatRGBA32Float: return GL_RGBA32F;
        case kPixelFormatRGBA8Unorm_sRGB:
        case kPixelFormatBGRA8Unorm_sRGB: return GL_SRGB8_ALPHA8;
        case kPixelFormatEAC_R11Unorm: return GL_COMPRESSED_R11_EAC;
        case kPixelFormatEAC_RG11Unorm: return GL_COMPRESSED_RG11_EAC;
        case kPixelFormatEAC_RGBA8: return GL_COMPRESSED_RGBA8_ETC2_EAC;
        case kPixelFormatETC2_RGB8: return GL_COMPRESSED_RGB8_ETC2;
        case kPixelFormatETC2_RGB8A1: return GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2;
        // Depth and stencil textures are all combined images (see PassExecutor::Begin).
        case kPixelFormatDepth16Unorm:
        case kPixelFormatDepth32Float:
        case kPixelFormatStencil8:
        case kPixelFormatDepth32Float_Stencil8: return GL_DEPTH32F_STENCIL8;
        case kPixelFormatInvalid: return 0;
        default: return GL_RGBA8;
    }
}

// True for single-sampled colour textures, whose texels can travel between host and GL. Others
// live in GL alone: PrepareTexture gives them storage but uploads nothing, and MarkDrawn does not
// flag them.
bool HostTexelsUsable(const Texture& texture)
{
    const TextureDescriptor& descriptor = texture.GetDescriptor();
    const PixelFormatInfo info = GetPixelFormatInfo(descriptor.pixelFormat);
    return !info.depth && !info.stencil && descriptor.sampleCount <= 1 && descriptor.textureType != kTextureType2DMultisample;
}

// Returns the texture's GL name, first making its storage if there is none and uploading the host
// texels if they changed. It gives 0 when GL is not available. The texture's mutex is taken
// inside, so the caller must not hold it.
uint32_t PrepareTexture(Texture& texture)
{
    if (!EnsureGL())
        return 0;
    TextureState& state = texture.GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const TextureDescriptor& descriptor = texture.GetDescriptor();
    const GLenum internal = GLInternalFormat(descriptor.pixelFormat);
    if (state.glName == 0)
    {
        glGenTextures(1, &state.glName);
        const bool multisample = descriptor.textureType == kTextureType2DMultisample || descriptor.sampleCount > 1;
        state.glTarget = multisample ? GL_TEXTURE_2D_MULTISAMPLE
                         : descriptor.textureType == kTextureTypeCube ? GL_TEXTURE_CUBE_MAP
                         : descriptor.textureType == kTextureType3D   ? GL_TEXTURE_3D
                                                                      : GL_TEXTURE_2D;
        glBindTexture(state.glTarget, state.glName);
        // Old errors are drained, so the check after the storage calls reports on those calls
        // alone.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        if (multisample)
            glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, GLsizei(descriptor.sampleCount), internal,
                                      GLsizei(descriptor.width), GLsizei(descriptor.height), GL_TRUE);
        else
        {
            if (state.glTarget == GL_TEXTURE_3D)
                glTexStorage3D(GL_TEXTURE_3D, GLsizei(descriptor.mipmapLevelCount), internal, GLsizei(descriptor.width),
                               GLsizei(descriptor.height), GLsizei(descriptor.depth));
            else
                glTexStorage2D(state.glTarget, GLsizei(descriptor.mipmapLevelCount), internal, GLsizei(descriptor.width),
                               GLsizei(descriptor.height));
            glTexParameteri(state.glTarget, GL_TEXTURE_MAX_LEVEL, GLint(descriptor.mipmapLevelCount - 1));
            // Alpha-only texels are kept in the red channel. The swizzle makes the shader read
            // them as 0, 0, 0 and alpha.
            if (descriptor.pixelFormat == kPixelFormatA8Unorm)
            {
                glTexParameteri(state.glTarget, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
                glTexParameteri(state.glTarget, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
                glTexParameteri(state.glTarget, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
                glTexParameteri(state.glTarget, GL_TEXTURE_SWIZZLE_A, GL_RED);
            }
        }
        // A failure is reported, but the name stays in the state, so later calls do not try to
        // make the storage again.
        if (glGetError() != GL_NO_ERROR)
            ReportExecution("texture storage could not be made for pixel format " + std::to_string(descriptor.pixelFormat));
        glBindTexture(state.glTarget, 0);
    }
    // glVersion remembers which host version GL has. While the two are equal the upload is
    // skipped, which makes repeated calls in each draw cheap.
    if (HostTexelsUsable(texture) && state.glVersion != state.hostVersion)
    {
        const GLUpload upload = UploadFormat(descriptor.pixelFormat);
        glBindTexture(state.glTarget, state.glName);
        // Host rows follow each other without padding. With GL's default alignment of 4, a row of
        // 5 one-byte texels would be read as 8 bytes and the image would shear.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (uint32_t slice = 0; slice < texture.GetSliceCount(); ++slice)
        {
            const GLenum target = ImageTarget(texture, slice);
            for (uint32_t level = 0; level < descriptor.mipmapLevelCount; ++level)
            {
                // The number of slices can differ between levels, as in a 3D texture whose depth
                // shrinks along with its sides.
                if (slice >= texture.GetSliceCount(level))
                    continue;
                const uint32_t width = std::max(descriptor.width >> level, 1u);
                const uint32_t height = std::max(descriptor.height >> level, 1u);
                // The images are stored slice by slice, with the levels of a slice side by side:
                // with 4 levels, slice 2 and level 1 are at 2 * 4 + 1 = 9.
                const std::vector<uint8_t>& image = state.images[slice * descriptor.mipmapLevelCount + level];
                // Compressed blocks go to GL as they are stored, described by the internal format
                // and their byte count.
                if (upload.compressed)
                    glCompressedTexSubImage2D(target, GLint(level), 0, 0, GLsizei(width), GLsizei(height), internal,
                                              GLsizei(image.size()), image.data());
                else
                {
                    const std::vector<uint8_t> texels = ToGLTexels(descriptor.pixelFormat, image, width, height);
                    if (target == GL_TEXTURE_3D)
                        glTexSubImage3D(target, GLint(level), 0, 0, GLint(slice), GLsizei(width), GLsizei(height), 1,
                                        upload.format, upload.type, texels.data());
                    else
                        glTexSubImage2D(target, GLint(level), 0, 0, GLsizei(width), GLsizei(height), upload.format,
                                        upload.type, texels.data());
                }
            }
        }
        glBindTexture(state.glTarget, 0);
        // The versions are matched once every level is up, so the next call finds nothing to do
        // until the host version moves again.
        state.glVersion = state.hostVersion;
    }
    return state.glName;
}

// Reads each level and slice back from GL into the host images. The images must already have their
// full size, because FromGLTexels writes into them without growing them. The flag is cleared even
// if there is no GL texture to read.
void DownloadTexture(Texture& texture)
{
    TextureState& state = texture.GetState();
    state.gpuNewer = false;
    if (state.glName == 0 || !EnsureGL())
        return;
    const TextureDescriptor& descriptor = texture.GetDescriptor();
    const bool floats = IsFloatFormat(descriptor.pixelFormat);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (uint32_t slice = 0; slice < texture.GetSliceCount(); ++slice)
    {
        for (uint32_t level = 0; level < descriptor.mipmapLevelCount; ++level)
        {
            if (slice >= texture.GetSliceCount(level))
                continue;
            const uint32_t width = std::max(descriptor.width >> level, 1u);
            const uint32_t height = std::max(descriptor.height >> level, 1u);
            AttachForRead(texture, level, slice);
            const size_t pixels = size_t(width) * height;
            std::vector<uint8_t>& image = state.images[slice * descriptor.mipmapLevelCount + level];
            if (floats)
            {
                std::vector<float> rgba(pixels * 4);
                // Whatever the number of channels, the texels are read as four floats each, the
                // combination GL ES provides for float framebuffers. FromGLTexels then keeps the
                // channels the format has.
                glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_FLOAT, rgba.data());
                FromGLTexels(descriptor.pixelFormat, nullptr, rgba.data(), pixels, image.data());
            }
            else
            {
                std::vector<uint8_t> rgba(pixels * 4);
                glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
                FromGLTexels(descriptor.pixelFormat, rgba.data(), nullptr, pixels, image.data());
            }
        }
    }
    DetachRead();
    // Host and GL now hold the same texels, so the next PrepareTexture does not upload what was
    // just read.
    state.glVersion = state.hostVersion;
}

// Compiles the entry point's GLSL. On success the caller owns the shader in name; when compilation
// fails the shader is deleted, name is 0 and messages holds GL's log after the function's name.
bool CompileShader(const shader::EntryPoint& entry, uint32_t& name, std::string& messages)
{
    if (!EnsureGL())
    {
        messages = "program_source: error: " + GLFailure();
        return false;
    }
    name = glCreateShader(entry.stage == shader::Stage::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = entry.glsl.c_str();
    glShaderSource(name, 1, &text, nullptr);
    glCompileShader(name);
    GLint compiled = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return true;
    GLint length = 0;
    glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
    // GL may report a length of 0, so the buffer gets at least one character to write the
    // terminator into.
    std::string log(size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(name, GLsizei(log.size()), nullptr, log.data());
    // The reported length counts the terminator, which is cut off here so that it does not end up
    // inside the message.
    log.resize(std::strlen(log.c_str()));
    messages = "program_source: error: function '" + entry.name + "' could not be compiled: " + log;
    glDeleteShader(name);
    name = 0;
    return false;
}

// Links the pipeline's functions into a program and records where its uniforms are. The pipeline
// is left untouched on failure, and the message then says why. The shaders are not deleted here,
// as they belong to the functions.
bool LinkPipeline(RenderPipelineState& pipeline, std::string& message)
{
    if (!EnsureGL())
    {
        message = GLFailure();
        return false;
    }
    const RenderPipelineDescriptor& descriptor = pipeline.GetDescriptor();
    const GLuint program = glCreateProgram();
    glAttachShader(program, descriptor.vertexFunction->GetGLShader());
    if (descriptor.fragmentFunction != nullptr)
        glAttachShader(program, descriptor.fragmentFunction->GetGLShader());
    else
    {
        // GL ES does not link a program without a fragment shader, so pipelines without a fragment
        // function share one that does nothing.
        if (gScratch.emptyFragmentShader == 0)
        {
            gScratch.emptyFragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
            const char* text = "#version 300 es\nvoid main() {}\n";
            glShaderSource(gScratch.emptyFragmentShader, 1, &text, nullptr);
            glCompileShader(gScratch.emptyFragmentShader);
        }
        glAttachShader(program, gScratch.emptyFragmentShader);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        message = "the pipeline's functions could not be linked: " + log;
        glDeleteProgram(program);
        return false;
    }
    // From here on the pipeline holds the program, and Draw takes a name other than 0 as the sign
    // that it can be used.
    pipeline.glProgram = program;
    // glUniform1i below sets uniforms of the program in use.
    glUseProgram(program);
    for (int stage = 0; stage < 2; ++stage)
    {
        const FunctionPtr& function = stage == 0 ? descriptor.vertexFunction : descriptor.fragmentFunction;
        if (function == nullptr)
            continue;
        // Locations of -1 are stored as well, so entry b of this list belongs to entry b of the
        // function's buffers, as BindConstants expects.
        for (const shader::BufferBinding& buffer : function->GetEntry().buffers)
            pipeline.bufferLocations[stage].push_back(glGetUniformLocation(program, buffer.uniform.c_str()));
    }
    GLint unit = 0;
    // The fragment function comes first, in the same order as BindTextures. Two fragment textures
    // and one vertex texture get the units 0, 1 and 2.
    for (const FunctionPtr* function : {&descriptor.fragmentFunction, &descriptor.vertexFunction})
    {
        if (*function == nullptr)
            continue;
        for (const shader::TextureBinding& texture : (*function)->GetEntry().textures)
        {
            const GLint location = glGetUniformLocation(program, texture.uniform.c_str());
            pipeline.textureLocations.push_back(location);
            if (location >= 0)
                glUniform1i(location, unit);
            // Counted even when the uniform was dropped by the linker, because BindTextures counts
            // each binding too.
            ++unit;
        }
    }
    glUseProgram(0);
    return true;
}

// Runs a whole command buffer in order. One executor serves its passes, so consecutive passes can
// share a framebuffer; without GL the commands are dropped.
void ExecuteCommands(const std::vector<Command>& commands)
{
    if (!EnsureGL())
        return;
    PassExecutor pass;
    bool inPass = false;
    for (const Command& command : commands)
    {
        // A command between passes may read or write the stencil texture.
        if (!inPass && command.kind != Command::kBeginRenderPass)
            pass.StoreStencil();
        switch (command.kind)
        {
            case Command::kBeginRenderPass:
                pass.Begin(*command.pass);
                inPass = true;
                break;
            case Command::kEndRenderPass:
                // An end without a begin is ignored, since End needs the pass that Begin recorded.
                if (inPass)
                    pass.End();
                inPass = false;
                break;
            case Command::kGenerateMipmaps:
            {
                Texture& texture = *command.texture;
                // Generating levels needs a format GL can draw into, so compressed textures are
                // refused along with those that have no host texels.
                if (!HostTexelsUsable(texture) || UploadFormat(texture.GetPixelFormat()).compressed)
                {
                    ReportExecution("mipmaps cannot be generated for this texture");
                    break;
                }
                // Preparing the texture first makes sure the base level in GL is up to date before
                // the smaller levels are made from it.
                const GLuint name = PrepareTexture(texture);
                if (name == 0)
                    break;
                glBindTexture(texture.GetState().glTarget, name);
                glGenerateMipmap(texture.GetState().glTarget);
                glBindTexture(texture.GetState().glTarget, 0);
                // The new levels exist in GL alone, so the host copy is marked as older.
                std::lock_guard<std::mutex> lock(texture.GetState().mutex);
                texture.GetState().gpuNewer = true;
                break;
            }
            case Command::kCopyTextureToTexture:
                CopyTexture(command);
                break;
            case Command::kCopyBufferToTexture:
            {
                const ScissorRect& region = command.scissor;
                const size_t rows = region.height;
                // Whole rows are asked for, the last one included: 4 rows of 256 bytes need 1024.
                const size_t needed = rows == 0 ? 0 : (rows - 1) * command.values[2] + command.values[2];
                // The order of these tests matters. The offset is checked before it is subtracted,
                // and ReplaceRegion runs only after the buffer is known to hold the rows. The copy
                // goes through the texture's own method and makes no GL call here.
                if (command.buffer == nullptr || command.offset > command.buffer->GetLength() ||
                    command.buffer->GetLength() - command.offset < needed ||
                    !command.texture->ReplaceRegion(command.values[1], command.values[0], region.x, region.y,
                                                    region.width, region.height,
                                                    static_cast<const uint8_t*>(command.buffer->Contents()) + command.offset,
                                                    command.values[2]))
                    ReportExecution("buffer-to-texture copy outside its buffer or texture");
                break;
            }
            default:
                // State and draw commands outside a pass have nothing to act on and are dropped.
                if (inPass)
                    pass.Apply(command);
                break;
        }
    }
    // A command buffer that stops inside a pass still gets its resolves done and its textures
    // marked.
    if (inPass)
        pass.End();
    pass.Finish();
    // Sends the work on its way without waiting for it to finish.
    glFlush();
}

// Names can be deleted only while GL is available; otherwise the call does nothing. The three
// functions below follow the same rule.
void DeleteTexture(uint32_t name)
{
    if (EnsureGL())
        glDeleteTextures(1, &name);
}

void DeleteSampler(uint32_t name)
{
    if (EnsureGL())
        glDeleteSamplers(1, &name);
}

void DeleteShader(uint32_t name)
{
    if (EnsureGL())
        glDeleteShader(name);
}

void DeleteProgram(uint32_t name)
{
    if (EnsureGL())
        glDeleteProgram(name);
}
} // namespace mtl::gpu
