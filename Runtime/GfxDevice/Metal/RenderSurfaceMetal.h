#pragma once

// The record behind every colour or depth surface the Metal device renders into (render textures, the
// display's back buffer), with the Metal textures that back it.

#include "Platform/Metal/Metal.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>

struct alignas(16) RenderSurfaceMetal
{
    enum CreationFlags : uint32_t
    {
        kMipmaps = 0x02,
        kSRGB = 0x04,
        kPlaceholder = 0x40,      // no textures of its own; pipelines see no attachment format for it
        kAutoMipmaps = 0x80,      // mipmaps generated before a readback
    };

    TextureID textureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;          // 1 to 4
    uint32_t flags = 0;
    uint8_t loadFlag = 0;         // 2: the contents need not be loaded
    uint8_t storeFlag = 0;        // 1: the contents need not be stored
    uint8_t colour = 0;           // 1 colour, 0 depth
    uint8_t external = 0;         // the display's: the device's DestroyRenderSurface leaves it alone
    mtl::TexturePtr texture;      // colour: the render texture (multisampled above 1 sample); depth: depth
    mtl::TexturePtr secondTexture;// colour: the resolve texture; depth: the separate stencil texture
};

struct RenderSurfaceDescriptionMetal
{
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t samples = 1;
    uint32_t external = 0;
};

// Texture IDs for registered textures come from the device; tests and the device install the allocator.
using TextureIDAllocatorMetal = TextureID();
void SetTextureIDAllocatorMetal(TextureIDAllocatorMetal* allocator);

RenderSurfaceMetal* CreateRenderColorSurfaceMetal(int format, TextureID id, int dimension, uint32_t flags,
                                                  const RenderSurfaceDescriptionMetal& description);
RenderSurfaceMetal* CreateRenderDepthSurfaceMetal(int depthFormat, TextureID id, int dimension, uint32_t flags,
                                                  const RenderSurfaceDescriptionMetal& description);
// Creates (surface null) or resets the record only.
RenderSurfaceMetal* CreateRenderSurfaceMetal(RenderSurfaceMetal* surface, bool colour, int dimension, TextureID id,
                                             uint32_t pixelFormat, uint32_t flags,
                                             const RenderSurfaceDescriptionMetal& description);
RenderSurfaceMetal* AllocRenderSurfaceMetal(bool colour, const RenderSurfaceDescriptionMetal& description);
mtl::TextureDescriptor CreateRenderSurfaceTextureMetal(RenderSurfaceMetal& surface, int dimension, uint32_t pixelFormat);
TextureID SetRenderSurfaceTextureMetal(RenderSurfaceMetal* surface, const mtl::TexturePtr& texture);
void DestroyRenderSurfaceMetal(RenderSurfaceMetal* surface);
void FreeRenderSurfaceMetal(RenderSurfaceMetal* surface);
bool IsPlaceholderSurfaceMetal(const RenderSurfaceMetal* surface);
