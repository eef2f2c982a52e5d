#pragma once

// The Metal device's textures: the engine names every texture by a texture ID, which leads through a
// process-wide map to an entry holding the Metal texture and its sampling parameters. Uploads choose a
// Metal pixel format for each engine texture format (converting the pixels where Metal has no matching
// format); textures made elsewhere (render surfaces, the display, camera frames) are registered under
// IDs; sampler states are cached per sampling parameters.
//
// Everything runs on the thread that drives the device; the map and the placeholder have no lock.

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <algorithm>
#include <cstddef>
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

// Where the entries live: 4 KiB chunks of fixed-size slots, chained, each with its own free list (a free
// slot's first byte is the index of the next free one). The texture-ID map holds many small entries that
// come and go with textures; the general heap is not asked for each. An entry takes two words more than
// a bare texture pointer (the texture's strong reference is a shared pointer), so a chunk holds fewer
// than 255 slots.
class TextureEntryPoolMetal
{
public:
    static constexpr size_t kChunkBytes = 4096;
    static constexpr size_t kSlotBytes = (sizeof(TextureEntryMetal) + 15) & ~size_t(15);
    static constexpr size_t kSlotsPerChunk = std::min<size_t>(255, (kChunkBytes - sizeof(void*) - 2) / kSlotBytes);

    explicit TextureEntryPoolMetal(MemoryLabel label) : m_Label(label) {}
    ~TextureEntryPoolMetal() { Destroy(); }
    TextureEntryPoolMetal(const TextureEntryPoolMetal&) = delete;
    TextureEntryPoolMetal& operator=(const TextureEntryPoolMetal&) = delete;

    // Storage for one entry (not constructed); null only when the memory manager has none.
    void* Allocate();
    // Returns a slot that Allocate gave (already destroyed).
    void Free(void* slot);
    // Frees every chunk; slots still handed out become invalid.
    void Destroy();
    size_t GetChunkCount() const;

private:
    struct Chunk
    {
        alignas(16) uint8_t slots[kSlotsPerChunk * kSlotBytes];
        Chunk* next;
        uint8_t freeHead;
        uint8_t freeCount;
    };
    static_assert(sizeof(Chunk) <= kChunkBytes);

    Chunk* NewChunk();
    static bool Contains(const Chunk& chunk, const void* slot)
    {
        return slot >= chunk.slots && slot < chunk.slots + sizeof(chunk.slots);
    }

    Chunk* m_First = nullptr;
    Chunk* m_Current = nullptr;     // the chunk allocations are taken from
    Chunk* m_LastFreed = nullptr;   // looked at first when a slot comes back
    MemoryLabel m_Label;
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
// Entries come from the process-wide TextureEntryPoolMetal, made at engine start-up (or at the first
// entry, for code that runs without the engine) and freed at shutdown with every entry still registered.
TextureEntryMetal* CreateMetalTextureEntry(mtl::TexturePtr texture);
void DestroyMetalTextureEntry(TextureEntryMetal* entry);
void SetMetalPlaceholderTextureForID(TextureID id);
void SetTextureSamplingParamsMetal(TextureID id, int dimension, int filter, int wrap, int anisotropy, bool hasMipmaps);
void RemoveMetalTextureForID(TextureID id);
// As RemoveMetalTextureForID; a texture that an upload made also leaves the allocation record.
void DeleteTextureMetal(TextureID id);
// Textures made by uploads are in the allocation record (RegisterAllocationSite) until they go; those
// registered from elsewhere are not.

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
    // Binds the ID's texture and its sampler on the encoder (stage 1 vertex, 2 fragment; other stages
    // bind nothing; without an encoder nothing is bound). False when the ID has no entry.
    bool BindTexture(mtl::RenderCommandEncoder* encoder, int stage, int unit, int samplerUnit, TextureID id);
    void ClearSamplers() { m_Samplers.clear(); }
    size_t GetSamplerCount() const { return m_Samplers.size(); }

private:
    std::map<uint32_t, mtl::SamplerStatePtr> m_Samplers;
};
