/*
 * Wraps the platform's texture cache so that image buffers become Metal or GL textures, with the
 * branch taken from one shared environment record. That record has to be set before a cache is
 * made, because creation reads the device or GL context from it. A cache then turns a pixel buffer
 * into a cache texture, and the accessors pull the native texture out of it. Failures come back as
 * null or 0, so results need checking.
 */
#include "Classes/Vorna/CVTextureCache.h"

#include "Classes/Vorna/RenderingAPI.h"
#include "Platform/Host/HostServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

namespace
{
// A function-local static is built on first use, so the record exists even for a caller that runs
// during static initialisation. Until it is set, it holds the defaults from the header.
CVTextureCacheEnvironment& CacheEnvironment()
{
    static CVTextureCacheEnvironment environment;
    return environment;
}

bool UsesMetal()
{
    return CacheEnvironment().renderingAPI == kRenderingAPIMetal;
}
}

// Replaces the whole record. Caches and textures made earlier are not converted, so a later change
// of interface would make the accessors below read them through the wrong branch.
void SetCVTextureCacheEnvironment(const CVTextureCacheEnvironment& environment)
{
    CacheEnvironment() = environment;
}

const CVTextureCacheEnvironment& GetCVTextureCacheEnvironment()
{
    return CacheEnvironment();
}

bool CanUseCVTextureCache()
{
    return gPlatformEnvironmentReady;
}

media::TextureCachePtr NewCVTextureCache()
{
    if (!CanUseCVTextureCache())
        return nullptr;
    media::TextureCachePtr cache;
    const platform::Status status = UsesMetal()
                                        ? media::TextureCache::CreateMetal(CacheEnvironment().metalDevice, cache)
                                        : media::TextureCache::CreateGL(CacheEnvironment().mainDisplayContext, cache);
    // The output pointer is not trusted after a failed status; callers get null and the reason
    // goes to the console.
    if (!status.IsOk())
    {
        PrintConsole("Error at CVOpenGLESTextureCacheCreate: %d", media::TextureCache::GetLastErrorValue());
        return nullptr;
    }
    return cache;
}

void FlushCVCache(const media::TextureCachePtr& cache)
{
    if (CanUseCVTextureCache() && cache != nullptr)
        cache->Flush();
}

media::CacheTexturePtr NewTextureFromCVImage(const media::TextureCachePtr& cache, const media::PixelBufferPtr& image,
                                             int width, int height)
{
    if (!CanUseCVTextureCache() || cache == nullptr || image == nullptr)
        return nullptr;
    media::CacheTexturePtr texture;
    if (!cache->CreateTextureFromImage(image, width, height, texture).IsOk())
    {
        PrintConsole("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d",
                     media::TextureCache::GetLastErrorValue());
        return nullptr;
    }
    return texture;
}

// Under Metal the assertion is reported first; if the handler returns, the lookup still goes on.
uint32_t GetGLTextureFromCVTextureCache(const media::CacheTexturePtr& texture)
{
    if (UsesMetal())
    {
        host::HandleAssertionFailure("GetGLTextureFromCVTextureCache", __FILE__, __LINE__,
                                     "VornaSelectedRenderingAPI() != apiMetal");
    }
    if (!CanUseCVTextureCache() || texture == nullptr)
        return 0;
    return texture->GetGLName();
}

mtl::TexturePtr GetMetalTextureFromCVTextureCache(const media::CacheTexturePtr& texture)
{
    if (!UsesMetal())
    {
        host::HandleAssertionFailure("GetMetalTextureFromCVTextureCache", __FILE__, __LINE__,
                                     "VornaSelectedRenderingAPI() == apiMetal");
    }
    return texture != nullptr ? texture->GetMetalTexture() : nullptr;
}

// Branches on the interface before calling an accessor, so neither accessor's assertion fires from
// here. The address form adds no reference: the caller must keep the cache texture alive while
// using it.
uintptr_t CVTextureHandle(const media::CacheTexturePtr& texture)
{
    if (texture == nullptr)
        return 0;
    if (UsesMetal())
        return reinterpret_cast<uintptr_t>(texture->GetMetalTexture().get());
    return GetGLTextureFromCVTextureCache(texture);
}

media::PixelBufferPtr CreateCVPixelBuffer(int width, int height)
{
    return media::CreatePixelBuffer(width, height);
}

// The pixel buffer is handed out even when the texture cannot be made, so test the returned
// texture and not outPixelBuffer.
media::CacheTexturePtr NewCVTargetTexture(const media::TextureCachePtr& cache, int width, int height,
                                          media::PixelBufferPtr& outPixelBuffer)
{
    outPixelBuffer = CreateCVPixelBuffer(width, height);
    return NewTextureFromCVImage(cache, outPixelBuffer, width, height);
}

bool IsCVTextureFlipped(const media::CacheTexturePtr& texture)
{
    return texture != nullptr && texture->IsFlipped();
}
