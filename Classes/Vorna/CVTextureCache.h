#pragma once

// The texture cache layer: turns image buffers (camera frames, movie frames, pixel buffers made for an
// offscreen target) into textures of the rendering interface chosen at launch, through the media
// stand-ins' texture cache. Objects handed out are shared pointers owned by the caller. Main thread.

#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/TextureCache.h"

#include <cstdint>

namespace host
{
class GLContext;
}

// What the layer works against: the rendering interface code, the main display's GL context and the
// Metal device made at start. The shell sets it once its rendering interface exists.
struct CVTextureCacheEnvironment
{
    int renderingAPI = 0;
    host::GLContext* mainDisplayContext = nullptr;
    mtl::DevicePtr metalDevice;
};
void SetCVTextureCacheEnvironment(const CVTextureCacheEnvironment& environment);
const CVTextureCacheEnvironment& GetCVTextureCacheEnvironment();

// Whether the cache can be used: the flag platform set-up sets.
bool CanUseCVTextureCache();

media::TextureCachePtr NewCVTextureCache();
void FlushCVCache(const media::TextureCachePtr& cache);
media::CacheTexturePtr NewTextureFromCVImage(const media::TextureCachePtr& cache, const media::PixelBufferPtr& image,
                                             int width, int height);
uint32_t GetGLTextureFromCVTextureCache(const media::CacheTexturePtr& texture);
mtl::TexturePtr GetMetalTextureFromCVTextureCache(const media::CacheTexturePtr& texture);
// The engine's native texture for the cache texture: the Metal texture's address or the GL name.
uintptr_t CVTextureHandle(const media::CacheTexturePtr& texture);
media::PixelBufferPtr CreateCVPixelBuffer(int width, int height);
media::CacheTexturePtr NewCVTargetTexture(const media::TextureCachePtr& cache, int width, int height,
                                          media::PixelBufferPtr& outPixelBuffer);
bool IsCVTextureFlipped(const media::CacheTexturePtr& texture);
