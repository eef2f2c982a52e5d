#pragma once

// The Metal device's textures: the engine names every texture by a texture ID, which leads through a
// process-wide map to an entry holding the Metal texture and its sampling parameters. Uploads choose a
// Metal pixel format for each engine texture format (converting the pixels where Metal has no matching
// format); textures made elsewhere (render surfaces, the display, camera frames) are registered under
// IDs; sampler states are cached per sampling parameters.
//
// Everything runs on the thread that drives the device; the map and the placeholder have no lock.

#include "Platform/Metal/Metal.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>
#include <map>

struct TextureEntryMetal
{
    mtl::TexturePtr texture;
    // The sampler key: filter (0 point, 1 bilinear, 2 trilinear), wrap (0 repeat, 1 clamp), anisotropy
    // (0 = not set), flags (bit 0: the texture has mipmaps).
    uint8_t filter = 0;
    uint8_t wrap = 0;
    uint8_t anisotropy = 0;
    uint8_t flags = 0;

    uint32_t SamplerKey() const { return uint32_t(filter) | uint32_t(wrap) << 8 | uint32_t(anisotropy) << 16 | uint32_t(flags) << 24; }
};

// The Metal pixel format of an engine texture format, and in storageFormat the engine format the
// pixels are converted to before upload (the format itself when none is needed). 0 for formats Metal
// has none for.
uint32_t MapTextureFormatMetal(uint32_t format, bool srgb, uint32_t& storageFormat);
uint32_t GetRenderTextureFormatMetal(int format, bool srgb);
uint32_t GetDepthFormatMetal(int depthFormat);
uint32_t GetStencilFormatMetal(int depthFormat);

void SetMetalTextureForID(TextureID id, mtl::TexturePtr texture);
mtl::TexturePtr FindMetalTextureForID(TextureID id);
TextureEntryMetal* FindMetalTextureEntry(TextureID id);
// A fresh entry holding the texture, registered under no ID; freed with DestroyMetalTextureEntry.
TextureEntryMetal* CreateMetalTextureEntry(mtl::TexturePtr texture);
void DestroyMetalTextureEntry(TextureEntryMetal* entry);
void SetMetalPlaceholderTextureForID(TextureID id);
void SetTextureSamplingParamsMetal(TextureID id, int dimension, int filter, int wrap, int anisotropy, bool hasMipmaps);
void RemoveMetalTextureForID(TextureID id);
void DeleteTextureMetal(TextureID id);

// Uploads through the program device (GetMetalProgramDevice). An ID that has a texture of another
// size, format or mip count gets a new texture, so that no upload writes past the texture it has.
void UploadTexture2DMetal(TextureID id, const uint8_t* data, int width, int height, uint32_t format, int mipCount,
                          int colorSpace);
void UploadTextureSubData2DMetal(TextureID id, const uint8_t* data, int mipLevel, int x, int y, int width, int height,
                                 uint32_t format, int colorSpace);
void UploadTextureCubeMetal(TextureID id, const uint8_t* data, size_t faceDataSize, int size, uint32_t format,
                            int mipCount, int colorSpace);
// Mip levels of a 3D upload follow one another, each as its depth slices in order.
void UploadTexture3DMetal(TextureID id, const uint8_t* data, int width, int height, int depth, uint32_t format,
                          int mipCount);
// One image of a level: a slice of a cube, or the depth slice depthOffset of a 3D texture.
void UploadImageMetal(const uint8_t* data, uint32_t sourceFormat, int width, int height, mtl::Texture& texture,
                      uint32_t storageFormat, int mipLevel, int slice, int depthOffset);

class TexturesMetal
{
public:
    ~TexturesMetal() { ClearSamplers(); }
    const mtl::SamplerStatePtr& GetSamplerState(const TextureEntryMetal& entry);
    // Binds the ID's texture and its sampler on the encoder (stage 2 fragment; other stages bind
    // nothing: the stand-in samples in fragment functions only). False when the ID has no entry.
    bool BindTexture(mtl::RenderCommandEncoder* encoder, int stage, int unit, int samplerUnit, TextureID id);
    void ClearSamplers() { m_Samplers.clear(); }
    size_t GetSamplerCount() const { return m_Samplers.size(); }

private:
    std::map<uint32_t, mtl::SamplerStatePtr> m_Samplers;
};
