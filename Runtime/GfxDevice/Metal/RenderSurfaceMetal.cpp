/*
 * Builds, registers and deletes the records for colour and depth surfaces. The two
 * Create...SurfaceMetal entry points for colour and depth pick a pixel format, have
 * CreateRenderSurfaceMetal fill a new record, then have CreateRenderSurfaceTextureMetal make the
 * main texture from it and map it to the record's ID. The descriptor that call returns is altered
 * and reused for the second texture, so the main texture has to come first. Placeholders leave
 * this path once the record is filled. The only state shared between calls here is the texture ID
 * allocator.
 */
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"

#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/Graphics/Image/ImageSize.h"

#include <algorithm>
#include <atomic>

namespace
{
// Null until an allocator is installed; until then SetRenderSurfaceTextureMetal can give no new ID
// and returns 0.
std::atomic<TextureIDAllocatorMetal*> gTextureIDAllocator{nullptr};

// Clears the record's identity and flags, leaving its textures.
void ResetRecord(RenderSurfaceMetal& surface)
{
    surface.textureID = 0;
    surface.width = 0;
    surface.height = 0;
    surface.samples = 1;
    surface.flags = 0;
    surface.loadFlag = 0;
    surface.storeFlag = 0;
    surface.colour = 0;
    surface.external = 0;
}
} // namespace

// Passing null uninstalls the allocator. The store is atomic, so a concurrent reader sees either
// the old or the new pointer.
void SetTextureIDAllocatorMetal(TextureIDAllocatorMetal* allocator)
{
    gTextureIDAllocator.store(allocator);
}

// Makes a placeholder record: its ID stays 0 and its sample count is 1 whatever the description
// asks for.
RenderSurfaceMetal* AllocRenderSurfaceMetal(bool colour, const RenderSurfaceDescriptionMetal& description)
{
    auto* surface = new RenderSurfaceMetal();
    surface->samples = 1;
    surface->colour = colour ? 1 : 0;
    surface->width = int32_t(description.width);
    surface->height = int32_t(description.height);
    surface->external = description.external != 0 ? 1 : 0;
    surface->flags = RenderSurfaceMetal::kPlaceholder;
    return surface;
}

// The dimension and pixel format are accepted but unused, since no texture is made here. A record
// passed in is reset in place and returned, still holding its old textures until a caller replaces
// them.
RenderSurfaceMetal* CreateRenderSurfaceMetal(RenderSurfaceMetal* surface, bool colour, int, TextureID id, uint32_t,
                                             uint32_t flags, const RenderSurfaceDescriptionMetal& description)
{
    if (flags & RenderSurfaceMetal::kPlaceholder)
    {
        if (surface == nullptr)
            return AllocRenderSurfaceMetal(colour, description);
        // The placeholder branch keeps neither the ID nor the other flags: 0x44 (placeholder and
        // sRGB) is stored as 0x40.
        ResetRecord(*surface);
        surface->samples = 1;
        surface->colour = colour ? 1 : 0;
        surface->width = int32_t(description.width);
        surface->height = int32_t(description.height);
        surface->external = description.external != 0 ? 1 : 0;
        surface->flags = RenderSurfaceMetal::kPlaceholder;
        return surface;
    }
    if (surface == nullptr)
        surface = new RenderSurfaceMetal();
    ResetRecord(*surface);
    surface->colour = colour ? 1 : 0;
    surface->width = int32_t(description.width);
    surface->height = int32_t(description.height);
    surface->flags = flags;
    // Out-of-range counts are pulled in rather than refused: 0 becomes 1 and 8 becomes 4.
    surface->samples = std::clamp(description.samples, 1, 4);
    surface->external = description.external != 0 ? 1 : 0;
    surface->textureID = id;
    return surface;
}

// Reads size, flags and samples from the record, so the record must be filled first. The
// descriptor is returned even when no texture could be made.
mtl::TextureDescriptor CreateRenderSurfaceTextureMetal(RenderSurfaceMetal& surface, int dimension, uint32_t pixelFormat)
{
    mtl::TextureDescriptor descriptor;
    // The type comes from the dimension first: a multisampled cube surface is a plain cube.
    descriptor.textureType = dimension == 4 ? mtl::kTextureTypeCube
                             : surface.samples < 2 ? mtl::kTextureType2D
                                                   : mtl::kTextureType2DMultisample;
    // Clamping before the cast matters: -1 cast directly to unsigned would ask for 4294967295
    // pixels.
    descriptor.width = uint32_t(std::max(surface.width, 0));
    descriptor.height = uint32_t(std::max(surface.height, 0));
    descriptor.pixelFormat = mtl::PixelFormat(pixelFormat);
    descriptor.mipmapLevelCount = (surface.flags & RenderSurfaceMetal::kMipmaps)
                                      ? uint32_t(CalculateMipMapCount(surface.width, surface.height, 1))
                                      : 1;
    // Must agree with the texture type chosen above: a cube takes 1 sample even if the record says
    // 4, while a 2D surface with 4 samples is multisampled with 4.
    descriptor.sampleCount = dimension == 4 ? 1 : uint32_t(std::min(surface.samples, 4));
    const mtl::DevicePtr& device = GetMetalProgramDevice();
    surface.texture = device != nullptr ? device->NewTexture(descriptor) : nullptr;
    // ID 0 means unregistered. A failed creation leaves whatever the ID was mapped to before.
    if (surface.textureID != 0 && surface.texture != nullptr)
        SetMetalTextureForID(surface.textureID, surface.texture);
    return descriptor;
}

RenderSurfaceMetal* CreateRenderColorSurfaceMetal(int format, TextureID id, int dimension, uint32_t flags,
                                                  const RenderSurfaceDescriptionMetal& description)
{
    const uint32_t pixelFormat = GetRenderTextureFormatMetal(format, (flags & RenderSurfaceMetal::kSRGB) != 0);
    RenderSurfaceMetal* surface = CreateRenderSurfaceMetal(nullptr, true, dimension, id, pixelFormat, flags, description);
    if (IsPlaceholderSurfaceMetal(surface))
        return surface;
    mtl::TextureDescriptor descriptor = CreateRenderSurfaceTextureMetal(*surface, dimension, pixelFormat);
    surface->secondTexture = nullptr;
    // The same condition that made the main texture multisampled. With 4 samples in 2D, the main
    // texture has 4 and this one, of equal size, format and mip count, has 1 to resolve into; a
    // cube gets none.
    if (surface->samples > 1 && dimension != 4)
    {
        descriptor.sampleCount = 1;
        descriptor.textureType = mtl::kTextureType2D;
        const mtl::DevicePtr& device = GetMetalProgramDevice();
        surface->secondTexture = device != nullptr ? device->NewTexture(descriptor) : nullptr;
    }
    return surface;
}

// A depth format that maps to pixel format 0 still yields a record, but with neither texture.
RenderSurfaceMetal* CreateRenderDepthSurfaceMetal(int depthFormat, TextureID id, int dimension, uint32_t flags,
                                                  const RenderSurfaceDescriptionMetal& description)
{
    const uint32_t pixelFormat = GetDepthFormatMetal(depthFormat);
    RenderSurfaceMetal* surface = CreateRenderSurfaceMetal(nullptr, false, dimension, id, pixelFormat, flags, description);
    if (IsPlaceholderSurfaceMetal(surface))
        return surface;
    mtl::TextureDescriptor descriptor;
    if (pixelFormat != 0)
        descriptor = CreateRenderSurfaceTextureMetal(*surface, dimension, pixelFormat);
    surface->secondTexture = nullptr;
    // The stencil texture takes its size, type and sample count from the depth descriptor, so both
    // attachments match; only the format differs. Without a depth format that descriptor was never
    // filled in, hence the second test.
    if (GetStencilFormatMetal(depthFormat) != 0 && pixelFormat != 0)
    {
        descriptor.pixelFormat = mtl::kPixelFormatStencil8;
        const mtl::DevicePtr& device = GetMetalProgramDevice();
        surface->secondTexture = device != nullptr ? device->NewTexture(descriptor) : nullptr;
    }
    return surface;
}

// Only changes what the ID maps to; the surface's own texture fields stay as they are. An existing
// surface uses its ID, even with a null texture. Without a surface, a non-null texture gets a new
// ID. A result of 0 means nothing was registered.
TextureID SetRenderSurfaceTextureMetal(RenderSurfaceMetal* surface, const mtl::TexturePtr& texture)
{
    TextureID id = 0;
    if (surface != nullptr)
        id = surface->textureID;
    else if (texture != nullptr)
    {
        TextureIDAllocatorMetal* allocator = gTextureIDAllocator.load();
        id = allocator != nullptr ? allocator() : 0;
    }
    if (id != 0)
        SetMetalTextureForID(id, texture);
    return id;
}

void DestroyRenderSurfaceMetal(RenderSurfaceMetal* surface)
{
    if (surface == nullptr)
        return;
    // The ID is read from the record, so its texture and mapping are dropped before the record is
    // deleted.
    if (surface->textureID != 0)
    {
        DeleteTextureMetal(surface->textureID);
        RemoveMetalTextureForID(surface->textureID);
    }
    delete surface;
}

// Deletes the record without touching the ID's mapping, unlike DestroyRenderSurfaceMetal. Null is
// allowed.
void FreeRenderSurfaceMetal(RenderSurfaceMetal* surface)
{
    delete surface;
}

bool IsPlaceholderSurfaceMetal(const RenderSurfaceMetal* surface)
{
    return surface != nullptr && (surface->flags & RenderSurfaceMetal::kPlaceholder) != 0;
}
