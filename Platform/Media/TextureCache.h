#pragma once

// The texture cache stand-in: turns pixel buffers into textures of the rendering interface in use, a
// GL texture of the current context (OpenGL ES) or a texture of the Metal stand-in. The platform shares
// the buffer's memory with the texture; here the pixels are uploaded (GL) or copied (Metal) once when
// the texture is made, which callers cannot tell apart as long as they make one texture per frame.
// Main thread; GL caches need their context current whenever a texture is made or dropped.

#include "Platform/Base/Status.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Metal/Metal.h"

#include <cstdint>
#include <memory>

namespace host
{
class GLContext;
}

namespace media
{
class CacheTexture
{
public:
    CacheTexture(uint32_t glName, mtl::TexturePtr metal, int width, int height, bool flipped)
        : m_GLName(glName), m_Metal(std::move(metal)), m_Width(width), m_Height(height), m_Flipped(flipped) {}
    ~CacheTexture();
    CacheTexture(const CacheTexture&) = delete;
    CacheTexture& operator=(const CacheTexture&) = delete;

    uint32_t GetGLName() const { return m_GLName; }
    const mtl::TexturePtr& GetMetalTexture() const { return m_Metal; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // Whether the texture's rows run bottom-up against the interface's texture origin: GL textures hold
    // the buffer's top row at t = 0, so they are flipped; Metal's origin is the top row, so they are not.
    bool IsFlipped() const { return m_Flipped; }

private:
    uint32_t m_GLName;
    mtl::TexturePtr m_Metal;
    int m_Width;
    int m_Height;
    bool m_Flipped;
};
using CacheTexturePtr = std::shared_ptr<CacheTexture>;

class TextureCache
{
public:
    // A cache for the GL context (null context: failure) or the Metal device (null device: failure).
    static platform::Status CreateGL(host::GLContext* context, std::shared_ptr<TextureCache>& out);
    static platform::Status CreateMetal(mtl::DevicePtr device, std::shared_ptr<TextureCache>& out);

    // A texture of `width` x `height` from the image, which must be at least that large.
    platform::Status CreateTextureFromImage(const PixelBufferPtr& image, int width, int height,
                                            CacheTexturePtr& out);
    // Lets go of textures no longer used; the stand-in only counts the calls.
    void Flush() { ++m_FlushCount; }

    bool IsMetal() const { return m_Device != nullptr; }
    int GetFlushCount() const { return m_FlushCount; }
    // Pixel copies made (one per texture).
    int GetUploadCount() const { return m_UploadCount; }

    // Test hook: the next creation of a cache or a texture fails with a status value the platform uses.
    static void FailNextCreation(int status);
    // The status value of the last failed creation (the platform's error numbers), 0 after success.
    static int GetLastErrorValue();

private:
    host::GLContext* m_Context = nullptr;
    mtl::DevicePtr m_Device;
    int m_FlushCount = 0;
    int m_UploadCount = 0;
};
using TextureCachePtr = std::shared_ptr<TextureCache>;
}
