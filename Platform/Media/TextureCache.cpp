/*
 * Copies pixel buffers into textures, by the Metal path when the cache was made with a device and
 * by the GL path otherwise. Each creation call clears its output first and then takes any failure
 * planted by FailNextCreation, so a planted failure hits the next creation, be it a cache or a
 * texture. The outcome goes to gLastError, which the caches share: an error number on failure, 0
 * on success.
 */
#include "Platform/Media/TextureCache.h"

#include "Platform/Host/GLContext.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <vector>

namespace media
{
namespace
{
// The platform's error numbers for an invalid argument and for a failed allocation.
constexpr int kErrorInvalidArgument = -6661;
constexpr int kErrorAllocationFailed = -6662;

int gFailNext = 0;
int gLastError = 0;

// Taking a planted failure clears it, so the creation after that runs normally. A planted value of
// 0 counts as none.
bool TakeInjectedFailure()
{
    if (gFailNext == 0)
        return false;
    gLastError = gFailNext;
    gFailNext = 0;
    return true;
}

platform::Status Failure(int value, const char* detail)
{
    gLastError = value;
    return platform::Status(platform::StatusCode::kFailed, detail);
}
}

CacheTexture::~CacheTexture()
{
    // Metal textures carry the name 0 and have nothing to delete in GL.
    if (m_GLName != 0)
        glDeleteTextures(1, &m_GLName);
}

void TextureCache::FailNextCreation(int status) { gFailNext = status; }
int TextureCache::GetLastErrorValue() { return gLastError; }

platform::Status TextureCache::CreateGL(host::GLContext* context, std::shared_ptr<TextureCache>& out)
{
    out.reset();
    if (TakeInjectedFailure())
        return platform::Status(platform::StatusCode::kFailed, "texture cache creation refused");
    if (context == nullptr)
        return Failure(kErrorInvalidArgument, "no GL context");
    out = std::make_shared<TextureCache>();
    out->m_Context = context;
    gLastError = 0;
    return {};
}

platform::Status TextureCache::CreateMetal(mtl::DevicePtr device, std::shared_ptr<TextureCache>& out)
{
    out.reset();
    if (TakeInjectedFailure())
        return platform::Status(platform::StatusCode::kFailed, "texture cache creation refused");
    if (device == nullptr)
        return Failure(kErrorInvalidArgument, "no Metal device");
    out = std::make_shared<TextureCache>();
    out->m_Device = std::move(device);
    gLastError = 0;
    return {};
}

platform::Status TextureCache::CreateTextureFromImage(const PixelBufferPtr& image, int width, int height,
                                                      CacheTexturePtr& out)
{
    out.reset();
    if (TakeInjectedFailure())
        return platform::Status(platform::StatusCode::kFailed, "texture creation refused");
    // A larger image is accepted, and its top left width x height pixels are used.
    if (image == nullptr || width <= 0 || height <= 0 || width > image->GetWidth() || height > image->GetHeight())
        return Failure(kErrorInvalidArgument, "image missing or smaller than the texture");

    const size_t rowBytes = static_cast<size_t>(width) * 4;
    if (m_Device != nullptr)
    {
        mtl::TexturePtr texture = m_Device->NewTexture(
            mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, width, height, false));
        if (texture == nullptr)
            return Failure(kErrorAllocationFailed, "Metal texture not made");
        // The texture's rows are packed while the image's rows carry padding, so they are copied
        // one by one: at width 17, 68 bytes out of each 128-byte row.
        std::vector<uint8_t>& bytes = texture->GetBytes();
        bytes.resize(rowBytes * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(bytes.data() + rowBytes * y, image->GetRow(y), rowBytes);
        out = std::make_shared<CacheTexture>(0, std::move(texture), width, height, false);
    }
    else
    {
        if (host::GLContext::GetCurrent() == nullptr)
            return Failure(kErrorInvalidArgument, "no current GL context");
        // GLES takes RGBA only: the rows are packed and swizzled on the way.
        std::vector<uint8_t> rgba(rowBytes * height);
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* src = image->GetRow(y);
            uint8_t* dst = rgba.data() + rowBytes * y;
            for (int x = 0; x < width; ++x)
            {
                dst[x * 4 + 0] = src[x * 4 + 2];
                dst[x * 4 + 1] = src[x * 4 + 1];
                dst[x * 4 + 2] = src[x * 4 + 0];
                dst[x * 4 + 3] = src[x * 4 + 3];
            }
        }
        GLint previous = 0;
        // The caller's 2D binding is read here and put back after the upload, so making a texture
        // does not disturb its drawing state.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // A packed row is width * 4 bytes, which alignment 4 leaves without padding. Another value
        // left set by other code could skew the rows.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        if (name == 0 || glGetError() != GL_NO_ERROR)
        {
            // A name that got no usable image is deleted here, since no CacheTexture will own it.
            if (name != 0)
                glDeleteTextures(1, &name);
            return Failure(kErrorAllocationFailed, "GL texture not made");
        }
        out = std::make_shared<CacheTexture>(name, nullptr, width, height, true);
    }
    ++m_UploadCount;
    gLastError = 0;
    return {};
}
}
