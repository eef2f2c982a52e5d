/*
 * Keeps a process-wide map from texture IDs to small pooled entries, each holding a Metal texture
 * and its sampling parameters. An upload picks a Metal pixel format, gets a texture that fits from
 * TextureForUpload, and sends the pixels image by image through UploadImageMetal, converting them
 * first when the storage format differs. Binding goes the other way: the ID leads to the entry,
 * the entry's parameters to a cached sampler, and both go to the encoder. Sampling parameters live
 * in the entry, so an ID must be registered before they can be set. Map, pool and placeholder are
 * shared without locks.
 */
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/Graphics/Compression/PVRTCDecoder.h"
#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/PixelFormat.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace
{
// The map is allocated once and never destroyed, so the shutdown callback can still walk it
// whatever the order of static destructors. It holds plain pointers: the entries' storage belongs
// to the pool, and erasing a map element frees no entry.
std::unordered_map<TextureID, TextureEntryMetal*>& TextureEntries()
{
    static auto* entries = new std::unordered_map<TextureID, TextureEntryMetal*>();
    return *entries;
}

// Gives a reference to the pointer itself, so that CreateEntryPool and DestroyEntryPool can set
// and reset it.
TextureEntryPoolMetal*& EntryPool()
{
    static TextureEntryPoolMetal* pool = nullptr;
    return pool;
}

// Does nothing when the pool exists, because both the start-up callback and NewEntry call it, in
// either order.
void CreateEntryPool()
{
    if (EntryPool() == nullptr)
        EntryPool() = new TextureEntryPoolMetal(kMemGfxDevice);
}

TextureEntryMetal* NewEntry(mtl::TexturePtr texture)
{
    CreateEntryPool();
    void* slot = EntryPool()->Allocate();
    if (slot == nullptr)
        return nullptr;
    // The slot is raw memory whose first byte served as a free-list link, so the entry is
    // constructed in place before its fields are touched.
    auto* entry = new (slot) TextureEntryMetal();
    entry->texture = std::move(texture);
    return entry;
}

// The destructor runs first because it releases the texture reference; Free then overwrites the
// slot's first byte with the free-list link. The other order would corrupt the pointer the
// destructor has yet to read.
void DeleteEntry(TextureEntryMetal* entry)
{
    entry->~TextureEntryMetal();
    EntryPool()->Free(entry);
}

// At shutdown every entry still registered goes (its texture released), then the pool.
void DestroyEntryPool()
{
    auto& entries = TextureEntries();
    for (auto& [id, entry] : entries)
    {
        if (entry->texture != nullptr)
            UnregisterAllocationSite(entry->texture.get(), "", __LINE__);
        DeleteEntry(entry);
    }
    // The map still holds pointers to the deleted entries at this point, so it is emptied before
    // anything can look one up.
    entries.clear();
    // This frees the chunks of entries from CreateMetalTextureEntry too, though they are in no
    // map, so their holders must have destroyed them by now.
    delete EntryPool();
    // With the pointer back at null, a later NewEntry makes a new pool instead of using the
    // deleted one.
    EntryPool() = nullptr;
}

// The constructor of the global object registers the pair of callbacks during static
// initialization, before the engine starts up.
struct RegisterEntryPool
{
    RegisterEntryPool() { RegisterStartupAndShutdownCallbacks(this, &CreateEntryPool, &DestroyEntryPool, 0); }
} gRegisterEntryPool;

// The allocation record's size of a texture an upload made: its top level (all faces or slices), a
// third more for a mipmap chain.
void RecordUploadTexture(const mtl::Texture& texture, size_t topLevelBytes, int mipCount)
{
    // Each mip level has a quarter of the pixels of the one above, and 1 + 1/4 + 1/16 + ...
    // approaches 4/3. A top level of 1000 bytes is thus recorded as 1330 with mipmaps; the factor
    // is the same for short chains, so this is an estimate.
    RegisterAllocationSite(&texture, size_t(double(topLevelBytes) * (mipCount > 1 ? 1.33 : 1.0)), nullptr, "", __LINE__);
}

// Takes an engine format number, not a Metal one: these are the four that MapTextureFormatMetal
// maps to PVRTC pixel formats.
bool IsPvrtcStorage(uint32_t format)
{
    return format >= 30 && format <= 33;
}

// The engine's PVRTC decoder, handed to the stand-in, which has none of its own.
bool DecodePvrtcForStandIn(const uint8_t* data, size_t size, uint32_t width, uint32_t height, bool twoBitsPerPixel,
                           uint8_t* rgba)
{
    return DecompressPVRTC(data, size, int(width), int(height), twoBitsPerPixel, rgba, int(width));
}

void InstallPvrtcDecoder()
{
    // The initializer of a local static runs once, so repeated uploads install the decoder a
    // single time.
    static const bool installed = [] {
        mtl::gPvrtcDecoder.Install(&DecodePvrtcForStandIn);
        return true;
    }();
    (void)installed;
}

// A texture for an upload to the ID: its own when it matches, else a new one registered in its place and
// put into the allocation record with the given size.
mtl::TexturePtr TextureForUpload(TextureID id, const mtl::TextureDescriptor& descriptor, size_t topLevelBytes,
                                 int mipCount)
{
    InstallPvrtcDecoder();
    if (TextureEntryMetal* entry = FindMetalTextureEntry(id); entry != nullptr && entry->texture != nullptr)
    {
        // A match keeps the texture object, and with it the allocation record, so repeated uploads
        // of the same shape only replace pixels. Depth is compared as well, for 3D textures.
        const mtl::TextureDescriptor& existing = entry->texture->GetDescriptor();
        if (existing.textureType == descriptor.textureType && existing.pixelFormat == descriptor.pixelFormat &&
            existing.width == descriptor.width && existing.height == descriptor.height && existing.depth == descriptor.depth &&
            existing.mipmapLevelCount == descriptor.mipmapLevelCount)
            return entry->texture;
        // The old texture leaves the record while the entry still holds it; SetMetalTextureForID
        // below drops that reference, after which the address may belong to something else.
        UnregisterAllocationSite(entry->texture.get(), "", __LINE__);
    }
    const mtl::DevicePtr& device = GetMetalProgramDevice();
    mtl::TexturePtr texture = device != nullptr ? device->NewTexture(descriptor) : nullptr;
    if (texture != nullptr)
        RecordUploadTexture(*texture, topLevelBytes, mipCount);
    // Registered also without a texture (an unmapped format): the ID then samples nothing.
    SetMetalTextureForID(id, texture);
    return texture;
}

// One texture shared by the IDs that have no image of their own; the holder is never destroyed, so
// no static destructor releases it.
mtl::TexturePtr& PlaceholderTexture()
{
    static auto* texture = new mtl::TexturePtr();
    return *texture;
}
} // namespace

// The result describes the texture, storageFormat the bytes to be sent to it, and the two must be
// used together. Format 3, for example, gives an RGBA8 pixel format and storage format 4, so the
// uploads convert the pixels from 3 to 4 first. The srgb flag changes the result only for formats
// with an sRGB case here; for the others it is ignored.
uint32_t MapTextureFormatMetal(uint32_t format, bool srgb, uint32_t& storageFormat)
{
    // Set before the switch, so that cases without a conversion, and unmapped formats too, leave
    // the caller with a defined value.
    storageFormat = format;
    switch (format)
    {
        case 1: return mtl::kPixelFormatA8Unorm;
        case 2:
            storageFormat = 13;
            return mtl::kPixelFormatABGR4Unorm;
        case 3:
        case 5:
        case 8:
            storageFormat = 4;
            return srgb ? mtl::kPixelFormatRGBA8Unorm_sRGB : mtl::kPixelFormatRGBA8Unorm;
        case 4: return srgb ? mtl::kPixelFormatRGBA8Unorm_sRGB : mtl::kPixelFormatRGBA8Unorm;
        case 6: return mtl::kPixelFormatRGBA32Float;
        case 7: return mtl::kPixelFormatB5G6R5Unorm;
        case 9: return 20;   // R16Unorm
        case 13: return mtl::kPixelFormatABGR4Unorm;
        case 14: return srgb ? mtl::kPixelFormatBGRA8Unorm_sRGB : mtl::kPixelFormatBGRA8Unorm;
        case 17: return mtl::kPixelFormatRGBA16Float;
        case 30: return srgb ? 161 : mtl::kPixelFormatPVRTC_RGB_2BPP;
        case 31: return srgb ? 165 : mtl::kPixelFormatPVRTC_RGBA_2BPP;
        case 32: return srgb ? 163 : mtl::kPixelFormatPVRTC_RGB_4BPP;
        case 33: return srgb ? 167 : mtl::kPixelFormatPVRTC_RGBA_4BPP;
        case 41: return mtl::kPixelFormatEAC_R11Unorm;
        case 42: return 172;
        case 43: return mtl::kPixelFormatEAC_RG11Unorm;
        case 44: return 176;
        case 45: return srgb ? 181 : mtl::kPixelFormatETC2_RGB8;
        case 46: return srgb ? 183 : mtl::kPixelFormatETC2_RGB8A1;
        case 47: return srgb ? 179 : mtl::kPixelFormatEAC_RGBA8;
        default: return 0;
    }
}

uint32_t GetRenderTextureFormatMetal(int format, bool srgb)
{
    // Indexed by the render texture format; a 0 in the table means the same as a format out of
    // range, namely no Metal format.
    static const uint32_t kFormats[21] = {80, 0, 115, 0, 40, 42, 41, 70, 90, 92, 0, 125, 105, 65, 55, 25, 10, 123, 103, 53, 80};
    if (format < 0 || format > 20)
        return 0;
    // For these four formats Metal numbers the sRGB variant one above the linear one: format 0
    // gives 80, or 81 with srgb, and format 7 gives 70 or 71. Other formats keep their linear
    // value.
    if (srgb && (format == 0 || format == 7 || format == 16 || format == 20))
        return kFormats[format] + 1;
    return kFormats[format];
}

uint32_t GetDepthFormatMetal(int depthFormat)
{
    return depthFormat == 0 ? 0 : mtl::kPixelFormatDepth32Float;
}

// Only depth format 2 brings a stencil, in a pixel format of its own beside the 32-bit float
// depth, so the two are separate textures rather than one packed format.
uint32_t GetStencilFormatMetal(int depthFormat)
{
    return depthFormat == 2 ? mtl::kPixelFormatStencil8 : 0;
}

TextureEntryMetal* FindMetalTextureEntry(TextureID id)
{
    auto& entries = TextureEntries();
    const auto found = entries.find(id);
    return found != entries.end() ? found->second : nullptr;
}

void SetMetalTextureForID(TextureID id, mtl::TexturePtr texture)
{
    auto& entries = TextureEntries();
    if (const auto found = entries.find(id); found != entries.end())
    {
        // Only the texture changes. The entry stays at its address with its sampling parameters,
        // so pointers from FindMetalTextureEntry stay good across a re-upload.
        found->second->texture = std::move(texture);
        return;
    }
    // When the pool can give no slot the ID stays unregistered, and later lookups return null.
    if (TextureEntryMetal* entry = NewEntry(std::move(texture)))
        entries.emplace(id, entry);
}

// Returns a strong reference of its own, so the texture outlives a removal of the ID while the
// caller holds it. Null can mean an unknown ID or an entry without a texture;
// FindMetalTextureEntry tells the two apart.
mtl::TexturePtr FindMetalTextureForID(TextureID id)
{
    const TextureEntryMetal* entry = FindMetalTextureEntry(id);
    return entry != nullptr ? entry->texture : nullptr;
}

TextureEntryMetal* CreateMetalTextureEntry(mtl::TexturePtr texture)
{
    return NewEntry(std::move(texture));
}

// Meant for entries from CreateMetalTextureEntry. An entry that is registered under an ID must go
// through RemoveMetalTextureForID, or the map would keep a pointer to a freed slot.
void DestroyMetalTextureEntry(TextureEntryMetal* entry)
{
    if (entry != nullptr)
        DeleteEntry(entry);
}

void SetMetalPlaceholderTextureForID(TextureID id)
{
    mtl::TexturePtr& placeholder = PlaceholderTexture();
    const mtl::DevicePtr& device = GetMetalProgramDevice();
    // Made at the first call that finds a device. Before that the ID is registered without a
    // texture, and the next call tries again.
    if (placeholder == nullptr && device != nullptr)
        placeholder = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, 4, 4, false));
    SetMetalTextureForID(id, placeholder);
    // Must follow the registration, since parameters for an ID without an entry are dropped. The
    // values mean bilinear filtering, clamping, anisotropy 1 and no mipmaps.
    SetTextureSamplingParamsMetal(id, 2, 1, 1, 1, false);
}

void SetTextureSamplingParamsMetal(TextureID id, int, int filter, int wrap, int anisotropy, bool hasMipmaps)
{
    TextureEntryMetal* entry = FindMetalTextureEntry(id);
    if (entry == nullptr)
        return;
    entry->filter = uint8_t(filter);
    entry->wrap = uint8_t(wrap);
    // The sampler key has one byte for this, so the value is clamped before the cast: 300 becomes
    // 255, where a bare cast would leave 44. GetSamplerState lowers it further, to 16 at most.
    entry->anisotropy = uint8_t(std::clamp(anisotropy, 0, 255));
    // Replaces bit 0 alone and keeps the other flag bits.
    entry->flags = uint8_t((entry->flags & ~1u) | (hasMipmaps ? 1u : 0u));
}

void RemoveMetalTextureForID(TextureID id)
{
    auto& entries = TextureEntries();
    const auto found = entries.find(id);
    if (found == entries.end())
        return;
    // A texture an upload made leaves the record here too: another texture may come at its address.
    if (found->second->texture != nullptr)
        UnregisterAllocationSite(found->second->texture.get(), "", __LINE__);
    // The entry is deleted while the iterator is still valid; erasing first would lose the pointer
    // to it.
    DeleteEntry(found->second);
    entries.erase(found);
}

void DeleteTextureMetal(TextureID id)
{
    RemoveMetalTextureForID(id);
}

// Looks in the current chunk, then in the chain from the oldest chunk on, and asks for new memory
// only when no chunk has a free slot. Slots freed in older chunks are so used again before the
// pool grows.
void* TextureEntryPoolMetal::Allocate()
{
    Chunk* chunk = m_Current != nullptr && m_Current->freeCount > 0 ? m_Current : nullptr;
    for (Chunk* candidate = m_First; chunk == nullptr && candidate != nullptr; candidate = candidate->next)
        if (candidate->freeCount > 0)
            chunk = candidate;
    if (chunk == nullptr && (chunk = NewChunk()) == nullptr)
        return nullptr;
    m_Current = chunk;
    uint8_t* slot = chunk->slots + size_t(chunk->freeHead) * kSlotBytes;
    // The slot's first byte names the next free slot. In a fresh chunk slot 0 is handed out and
    // the head becomes 1. Once freeCount reaches 0 the head means nothing, which is why the count
    // is tested and not the head.
    chunk->freeHead = slot[0];
    --chunk->freeCount;
    return slot;
}

// Finds the owning chunk by address range, since a slot carries no pointer back to it. A pointer
// from outside the chunks is ignored. Each slot may come back only once per Allocate, or the free
// list would link to itself.
void TextureEntryPoolMetal::Free(void* slot)
{
    if (slot == nullptr)
        return;
    Chunk* chunk = m_LastFreed != nullptr && Contains(*m_LastFreed, slot) ? m_LastFreed : nullptr;
    for (Chunk* candidate = m_First; chunk == nullptr && candidate != nullptr; candidate = candidate->next)
        if (Contains(*candidate, slot))
            chunk = candidate;
    if (chunk == nullptr)
        return;
    auto* bytes = static_cast<uint8_t*>(slot);
    bytes[0] = chunk->freeHead;
    // The freed slot goes to the front of the list. With head 2, freeing slot 5 stores 2 in its
    // first byte and makes 5 the head, so the next allocations from this chunk give 5 and then 2.
    chunk->freeHead = uint8_t((bytes - chunk->slots) / ptrdiff_t(kSlotBytes));
    ++chunk->freeCount;
    m_LastFreed = chunk;
}

TextureEntryPoolMetal::Chunk* TextureEntryPoolMetal::NewChunk()
{
    // The 16-byte alignment is the one Chunk declares for its slots, and slot sizes are multiples
    // of 16, so every slot is aligned alike.
    void* memory = AllocateWithLabel(kChunkBytes, 16, m_Label, kAllocateOptionNone, "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    auto* chunk = static_cast<Chunk*>(memory);
    // Links each slot to the one after it. The last link holds kSlotsPerChunk, which is no slot;
    // it fits a byte because the count is capped at 255, and it is not followed because freeCount
    // is 0 by then.
    for (size_t i = 0; i < kSlotsPerChunk; ++i)
        chunk->slots[i * kSlotBytes] = uint8_t(i + 1);
    chunk->next = nullptr;
    chunk->freeHead = 0;
    chunk->freeCount = uint8_t(kSlotsPerChunk);
    // Walking the address of the link lets an empty chain and a filled one be extended by the same
    // assignment.
    Chunk** last = &m_First;
    while (*last != nullptr)
        last = &(*last)->next;
    *last = chunk;
    return chunk;
}

// Frees memory only and runs no entry destructors, so entries that still hold textures must be
// deleted first, as DestroyEntryPool does. The pool is empty afterwards and could allocate again.
void TextureEntryPoolMetal::Destroy()
{
    for (Chunk* chunk = m_First; chunk != nullptr;)
    {
        // Read before the chunk is freed, because the link lies inside it.
        Chunk* next = chunk->next;
        FreeWithLabel(chunk, m_Label);
        chunk = next;
    }
    m_First = m_Current = m_LastFreed = nullptr;
}

size_t TextureEntryPoolMetal::GetChunkCount() const
{
    size_t count = 0;
    for (const Chunk* chunk = m_First; chunk != nullptr; chunk = chunk->next)
        ++count;
    return count;
}

void UploadImageMetal(const uint8_t* data, uint32_t sourceFormat, int width, int height, mtl::Texture& texture,
                      uint32_t storageFormat, int mipLevel, int slice, int depthOffset)
{
    if (data == nullptr || width <= 0 || height <= 0 || depthOffset < 0)
        return;
    const uint8_t* upload = data;
    // Declared outside the conversion block because upload may point into it until ReplaceRegion
    // has run.
    std::vector<uint8_t> converted;
    size_t rowBytes = CalculateImageSize(width, 1, sourceFormat);
    if (storageFormat != sourceFormat)
    {
        // Both the pitch and the buffer follow the storage format from here on, as the texture
        // receives the converted pixels; the source image keeps the pitch of its own format.
        rowBytes = CalculateImageSize(width, 1, storageFormat);
        converted.resize(CalculateImageSize(width, height, storageFormat));
        BlitImage source;
        source.Init(width, height, int32_t(CalculateImageSize(width, 1, sourceFormat)), GetFormatMaskDescription(sourceFormat),
                    const_cast<uint8_t*>(data));
        BlitImage destination;
        destination.Init(width, height, int32_t(rowBytes), GetFormatMaskDescription(storageFormat), converted.data());
        BlitImageWithConversion(destination, source, kBlitClip);
        upload = converted.data();
    }
    // PVRTC takes whole levels with no row pitch.
    if (IsPvrtcStorage(storageFormat))
        rowBytes = 0;
    // The stand-in addresses a 3D texture's depth images as its slices.
    if (texture.GetDescriptor().textureType == mtl::kTextureType3D)
        slice = depthOffset;
    texture.ReplaceRegion(uint32_t(mipLevel), uint32_t(slice), 0, 0, uint32_t(width), uint32_t(height), upload, rowBytes);
}

// The levels lie one after another without gaps, largest first. For 8x4 and three levels the
// images are 8x4, 4x2 and 2x1.
void UploadTexture2DMetal(TextureID id, const uint8_t* data, int width, int height, uint32_t format, int mipCount,
                          int colorSpace)
{
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return;
    uint32_t storage = format;
    // Colour space 1 asks for the sRGB variant. The call also fills storage, which the level loop
    // needs.
    const uint32_t pixelFormat = MapTextureFormatMetal(format, colorSpace == 1, storage);
    mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(mtl::PixelFormat(pixelFormat), uint32_t(width),
                                                                          uint32_t(height), false);
    descriptor.mipmapLevelCount = uint32_t(mipCount);
    const mtl::TexturePtr texture = TextureForUpload(id, descriptor, CalculateImageSize(width, height, format), mipCount);
    if (texture == nullptr)
        return;
    for (int level = 0; level < mipCount; ++level)
    {
        UploadImageMetal(data, format, width, height, *texture, storage, level, 0, 0);
        // Advances by the size in the source format, even when the pixels were converted, since
        // data points at the caller's bytes.
        data += CalculateImageSize(width, height, format);
        // Halves with rounding down but never below 1, so a narrow image keeps a side of 1 while
        // the other still shrinks.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}

// Writes a rectangle into a texture that already exists and never creates one, so a full upload
// has to come first. The format should be the one used there, since the conversion is chosen from
// it alone.
void UploadTextureSubData2DMetal(TextureID id, const uint8_t* data, int mipLevel, int x, int y, int width, int height,
                                 uint32_t format, int colorSpace)
{
    const mtl::TexturePtr texture = FindMetalTextureForID(id);
    if (texture == nullptr || data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0)
        return;
    uint32_t storage = format;
    // Called for storage alone; the pixel format was fixed when the texture was made.
    MapTextureFormatMetal(format, colorSpace == 1, storage);
    const uint8_t* upload = data;
    std::vector<uint8_t> converted;
    if (storage != format)
    {
        converted.resize(CalculateImageSize(width, height, storage));
        BlitImage source;
        source.Init(width, height, int32_t(CalculateImageSize(width, 1, format)), GetFormatMaskDescription(format),
                    const_cast<uint8_t*>(data));
        BlitImage destination;
        destination.Init(width, height, int32_t(CalculateImageSize(width, 1, storage)), GetFormatMaskDescription(storage),
                         converted.data());
        BlitImageWithConversion(destination, source, kBlitClip);
        upload = converted.data();
    }
    texture->ReplaceRegion(uint32_t(mipLevel), 0, uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), upload,
                           CalculateImageSize(width, 1, storage));
}

void UploadTextureCubeMetal(TextureID id, const uint8_t* data, size_t faceDataSize, int size, uint32_t format,
                            int mipCount, int colorSpace)
{
    if (size <= 0 || mipCount <= 0 || data == nullptr)
        return;
    // The smallest levels, below one block, are not uploaded.
    const int block = format == 32 || format == 33 ? 16 : GetBlockSizeOfFormat(format);
    const int blockLevels = CalculateMipMapCount(block, block, 1);
    // A 16-pixel block has the five levels 16, 8, 4, 2 and 1. Nine levels of a 256-pixel face thus
    // become 9 + 1 - 5 = 5, ending at 16. A chain shorter than the block's own still uploads its
    // top level.
    const int levels = blockLevels > mipCount ? 1 : mipCount + 1 - blockLevels;
    uint32_t storage = format;
    const uint32_t pixelFormat = MapTextureFormatMetal(format, colorSpace == 1, storage);
    mtl::TextureDescriptor descriptor;
    descriptor.textureType = mtl::kTextureTypeCube;
    descriptor.pixelFormat = mtl::PixelFormat(pixelFormat);
    descriptor.width = descriptor.height = uint32_t(size);
    descriptor.mipmapLevelCount = uint32_t(levels);
    const mtl::TexturePtr texture = TextureForUpload(id, descriptor, 6 * CalculateImageSize(size, size, format), mipCount);
    if (texture == nullptr)
        return;
    for (int face = 0; face < 6; ++face)
    {
        // Each face starts faceDataSize after the last and holds its whole mip chain, so levels
        // left out at the end of one face do not shift the next.
        const uint8_t* faceData = data + size_t(face) * faceDataSize;
        int s = size;
        for (int level = 0; level < levels; ++level)
        {
            UploadImageMetal(faceData, format, s, s, *texture, storage, level, face, 0);
            faceData += CalculateImageSize(s, s, format);
            s = std::max(s / 2, 1);
        }
    }
}

void UploadTexture3DMetal(TextureID id, const uint8_t* data, int width, int height, int depth, uint32_t format,
                          int mipCount)
{
    if (width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0 || data == nullptr)
        return;
    uint32_t storage = format;
    // There is no colour space argument, so 3D textures get the linear format.
    const uint32_t pixelFormat = MapTextureFormatMetal(format, false, storage);
    mtl::TextureDescriptor descriptor;
    descriptor.textureType = mtl::kTextureType3D;
    descriptor.pixelFormat = mtl::PixelFormat(pixelFormat);
    descriptor.width = uint32_t(width);
    descriptor.height = uint32_t(height);
    descriptor.depth = uint32_t(depth);
    descriptor.mipmapLevelCount = uint32_t(mipCount);
    const mtl::TexturePtr texture =
        TextureForUpload(id, descriptor, size_t(depth) * CalculateImageSize(width, height, format), mipCount);
    if (texture == nullptr)
        return;
    for (int level = 0; level < mipCount; ++level)
    {
        // The slice count halves with the other sides: a 4x4x4 texture with three levels is read
        // as 4, 2 and 1 slices, seven images in all.
        for (int z = 0; z < depth; ++z)
        {
            UploadImageMetal(data, format, width, height, *texture, storage, level, 0, z);
            data += CalculateImageSize(width, height, format);
        }
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        depth = std::max(depth / 2, 1);
    }
}

const mtl::SamplerStatePtr& TexturesMetal::GetSamplerState(const TextureEntryMetal& entry)
{
    // A new key inserts a null sampler that is filled in below. References into a std::map survive
    // later insertions, so the returned one holds until ClearSamplers. Trilinear, clamped,
    // anisotropy 4 with mipmaps has the key 0x01040102.
    mtl::SamplerStatePtr& sampler = m_Samplers[entry.SamplerKey()];
    if (sampler != nullptr)
        return sampler;
    mtl::SamplerDescriptor descriptor;
    descriptor.minFilter = descriptor.magFilter =
        entry.filter == 0 ? mtl::kSamplerMinMagFilterNearest : mtl::kSamplerMinMagFilterLinear;
    // Without mipmaps the texture has one level, which any mip filter reads.
    descriptor.mipFilter = entry.filter == 2 ? mtl::kSamplerMipFilterLinear : mtl::kSamplerMipFilterNearest;
    // Zero means not set and leaves the descriptor's default; 16 is the highest anisotropy Metal
    // accepts.
    if (entry.anisotropy > 0)
        descriptor.maxAnisotropy = std::min<uint32_t>(entry.anisotropy, 16);
    const mtl::SamplerAddressMode wrap = entry.wrap == 0 ? mtl::kSamplerAddressModeRepeat : mtl::kSamplerAddressModeClampToEdge;
    descriptor.sAddressMode = descriptor.tAddressMode = descriptor.rAddressMode = wrap;
    const mtl::DevicePtr& device = GetMetalProgramDevice();
    // Without a device a plain state object is cached, so callers still get a sampler that is not
    // null.
    sampler = device != nullptr ? device->NewSamplerState(descriptor) : std::make_shared<mtl::SamplerState>(descriptor);
    return sampler;
}

bool TexturesMetal::BindTexture(mtl::RenderCommandEncoder* encoder, int stage, int unit, int samplerUnit, TextureID id)
{
    const TextureEntryMetal* entry = FindMetalTextureEntry(id);
    if (entry == nullptr)
        return false;
    // Fetched before the encoder is checked, so the sampler enters the cache even when nothing is
    // bound.
    const mtl::SamplerStatePtr& sampler = GetSamplerState(*entry);
    if (encoder == nullptr || unit < 0 || samplerUnit < 0)
        return true;
    if (stage == 2)
    {
        encoder->SetFragmentTexture(entry->texture, uint32_t(unit));
        encoder->SetFragmentSamplerState(sampler, uint32_t(samplerUnit));
    }
    else if (stage == 1)
    {
        encoder->SetVertexTexture(entry->texture, uint32_t(unit));
        encoder->SetVertexSamplerState(sampler, uint32_t(samplerUnit));
    }
    return true;
}
