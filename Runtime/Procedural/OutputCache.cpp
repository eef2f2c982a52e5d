/*
 * Keeps a material's generated outputs on disk and reads them back. ReadCache opens the folder
 * named by m_Hash, parses one file per resolved texture, hands the pixels to the SubstanceSystem
 * and fills a set with the package UIDs it could read. WriteCache takes such a set and writes only
 * the outputs outside it. Past their early exits, both finish in SaveCacheInfo, which records the
 * list of usable file names. Serialising and parsing both size the pixels with CachedChainSize, so
 * the two sides agree on the byte count.
 */
#include "Runtime/Procedural/OutputCache.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/DownloadCache/DownloadCache.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// 20 bytes: the 16-byte record and the 32-bit count. Writer and parser both place the pixels at
// this offset.
constexpr size_t kCacheHeaderSize = sizeof(SubstanceOutputData) + sizeof(uint32_t);

// The byte size of the record's mip chain in the format, with a mip count of 0 meaning the full chain;
// 0 when the record does not describe one.
size_t CachedChainSize(const SubstanceOutputData& record, uint32_t textureFormat, int* mips)
{
    if (record.width == 0 || record.height == 0)
        return 0;
    const int fullChain = CalculateMipMapCount(record.width, record.height, 1);
    const int count = record.mipCount == 0 ? fullChain : record.mipCount;
    // More levels than the dimensions allow means a damaged record. A 4x4 image has three levels
    // (4, 2, 1), so a count of 4 is refused.
    if (count > fullChain)
        return 0;
    *mips = count;
    return CalculateMipChainSize(record.width, record.height, textureFormat, count);
}

void RemoveCacheFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}
} // namespace

std::string MakeOutputCacheKey(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string key;
    key.reserve(32);
    for (uint8_t byte : hash.bytes)
    {
        key.push_back(kDigits[byte >> 4]);
        key.push_back(kDigits[byte & 15]);
    }
    return key;
}

std::string SerializeCachedOutput(const SubstanceOutputData& output, uint32_t textureFormat)
{
    int mips = 0;
    const size_t size = CachedChainSize(output, textureFormat, &mips);
    // The count field on disk is 32 bits wide, so a larger chain could not be recorded.
    if (size == 0 || size > UINT32_MAX || output.pixels == nullptr)
        return std::string();
    SubstanceOutputData record = output;
    // The address is cleared in the copy so that the file's bytes do not depend on where the
    // pixels were in memory.
    record.pixels = nullptr;
    // The resolved count is stored, so a 0 in the output reaches the file as the full chain's
    // number.
    record.mipCount = uint8_t(mips);
    const uint32_t count = uint32_t(size);
    std::string bytes(kCacheHeaderSize + size, '\0');
    std::memcpy(bytes.data(), &record, sizeof(record));
    std::memcpy(bytes.data() + sizeof(record), &count, sizeof(count));
    std::memcpy(bytes.data() + kCacheHeaderSize, output.pixels, size);
    return bytes;
}

bool ParseCachedOutput(const uint8_t* bytes, size_t size, uint32_t textureFormat, SubstanceOutputData* output,
                       SubstanceMallocCallback allocate)
{
    // The header check also keeps the subtraction of kCacheHeaderSize further down from wrapping
    // around.
    if (bytes == nullptr || size < kCacheHeaderSize || output == nullptr || allocate == nullptr)
        return false;
    SubstanceOutputData record;
    uint32_t count = 0;
    std::memcpy(&record, bytes, sizeof(record));
    std::memcpy(&count, bytes + sizeof(record), sizeof(count));
    record.pixels = nullptr;
    int mips = 0;
    const size_t expected = CachedChainSize(record, textureFormat, &mips);
    // The stored count and the bytes that really follow must both match the size worked out from
    // the record. If the chain needs 100 bytes, the file must say 100 and be exactly 120 bytes
    // long; trailing bytes are refused as well as missing ones.
    if (expected == 0 || count != expected || size - kCacheHeaderSize != expected)
        return false;
    // Allocation waits until every check has passed, so a rejected file leaves nothing to free. On
    // success the block belongs to the caller through output.
    void* pixels = allocate(expected, 16);
    if (pixels == nullptr)
        return false;
    std::memcpy(pixels, bytes + kCacheHeaderSize, expected);
    record.pixels = pixels;
    record.mipCount = uint8_t(mips);
    *output = record;
    return true;
}

bool ReadCachedOutput(const std::string& path, std::map<ProceduralTexture*, SubstanceOutputData>& outputs,
                      ProceduralTexture& texture, SubstanceMallocCallback allocate)
{
    // Stays empty when the file cannot be opened; the parser then refuses it for being shorter
    // than a header.
    std::vector<uint8_t> bytes;
    {
        // The inner scope closes the stream before the file may be removed, which Windows would
        // refuse while it is open.
        std::ifstream file(path, std::ios::binary);
        if (file)
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    SubstanceOutputData record = {};
    if (!ParseCachedOutput(bytes.data(), bytes.size(), texture.GetTextureFormat(), &record, allocate))
    {
        RemoveCacheFile(path);
        return false;
    }
    outputs[&texture] = record;
    return true;
}

bool WriteCachedOutput(const std::string& path, const ProceduralTexture& texture, const SubstanceOutputData& output,
                       bool (*room)(uint64_t bytes, void* userData), void* userData)
{
    std::error_code ignored;
    const int state = texture.GetState();
    if ((state == ProceduralTexture::kStateBaked || state == ProceduralTexture::kStateGenerated) &&
        std::filesystem::exists(path, ignored))
        return true;
    const std::string bytes = SerializeCachedOutput(output, texture.GetTextureFormat());
    if (bytes.empty())
        return false;
    // Room is asked for before the file is opened, because opening truncates it; a refusal leaves
    // an existing file's contents alone.
    if (room != nullptr && !room(bytes.size(), userData))
        return false;
    bool written = false;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (file)
        {
            file.write(bytes.data(), std::streamsize(bytes.size()));
            // Closing flushes the buffered bytes, so the stream state is tested afterwards to
            // catch a full disk that write alone may not report.
            file.close();
            written = !file.fail();
        }
    }
    if (!written)
    {
        RemoveCacheFile(path);
        return false;
    }
    ExcludeFromBackup(path.c_str());
    return true;
}

std::string ProceduralMaterial::GetCacheFolder() const
{
    return DownloadCache::Get().EntryPath(MakeOutputCacheKey(m_Hash), false);
}

namespace
{
bool MaterialUsesOutputCache(const ProceduralMaterial& material)
{
    return material.GetLoadingBehavior() == 4 || material.GetLoadingBehavior() == 5;
}

std::string CacheFileName(uint32_t packageUID)
{
    // The largest UID gives "4294967295.cache", 16 characters and a terminator, so 24 bytes are
    // enough.
    char name[24];
    std::snprintf(name, sizeof(name), "%u.cache", packageUID);
    return name;
}

void* AllocateCachedPixels(size_t size, size_t alignment)
{
    // The label must match the one ReadCache frees with. A failed allocation comes back as null,
    // which the parser turns into a failed read.
    return AllocateWithLabel(size, int(alignment), kMemSubstance, kAllocateMayFail, "", 0);
}

bool ReleaseCacheRoom(uint64_t bytes, void*)
{
    DownloadCache::Folder* folder = DownloadCache::Get().GetActiveFolder();
    return folder != nullptr && folder->ReleaseSpace(bytes);
}

void SaveCacheInfo(const std::string& folder, const std::vector<std::string>& names)
{
    std::error_code error;
    // With no usable file left the whole entry goes, rather than staying behind with an empty
    // list.
    if (names.empty())
    {
        std::filesystem::remove_all(folder, error);
        return;
    }
    const int64_t now = DownloadCache::Get().Now();
    DownloadCache::WriteInfoFile(folder, names, now);
    if (DownloadCache::Folder* active = DownloadCache::Get().GetActiveFolder())
        active->UpdateEntryTime(folder, now);
}
} // namespace

// Answers true only when every non-null resolved texture was read. A partial read still counts:
// with three textures and one truncated file, cached gets two UIDs and the answer is false, and a
// WriteCache given that set writes just the third.
bool ProceduralMaterial::ReadCache(std::set<uint32_t>& cached)
{
    if (!MaterialUsesOutputCache(*this) || IsFlagSet(kFlagInputsChanged))
        return false;
    const std::string folder = GetCacheFolder();
    if (folder.empty())
        return false;
    std::vector<std::string> names;
    if (!DownloadCache::ReadInfoFile(folder, nullptr, &names) || names.empty())
        return false;
    std::map<ProceduralTexture*, SubstanceOutputData> outputs;
    bool every = true;
    for (ProceduralTexture* texture : m_ResolvedTextures)
    {
        if (texture == nullptr)
            continue;
        const std::string name = CacheFileName(texture->GetPackageUID());
        if (ReadCachedOutput(folder + "/" + name, outputs, *texture, &AllocateCachedPixels))
            cached.insert(texture->GetPackageUID());
        else
        {
            // The failed file has already been deleted, so its name must leave the list too. The
            // loop goes on so that the other outputs are still used.
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
            every = false;
        }
    }
    // The pixels were allocated here and need a taker; without a system they are freed at once
    // with their own label.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetCurrentJobOutputs(outputs);
    else
        for (auto& [texture, output] : outputs)
            FreeWithLabel(output.pixels, kMemSubstance);
    SaveCacheInfo(folder, names);
    return !names.empty() && every;
}

void ProceduralMaterial::WriteCache(const std::map<ProceduralTexture*, SubstanceOutputData>& outputs,
                                    const std::set<uint32_t>& cached)
{
    if (!MaterialUsesOutputCache(*this) || IsFlagSet(kFlagCacheWritten) || IsFlagSet(kFlagInputsChanged))
        return;
    const std::string folder = DownloadCache::Get().EntryPath(MakeOutputCacheKey(m_Hash), true);
    std::error_code error;
    // create_directories also answers false when the folder already exists, so only false together
    // with an error code is a failure.
    if (folder.empty() || (!std::filesystem::create_directories(folder, error) && error))
        return;
    std::vector<std::string> names;
    // Starts from the names already listed, so files written earlier stay in the list when it is
    // rewritten.
    DownloadCache::ReadInfoFile(folder, nullptr, &names);
    for (const auto& [texture, output] : outputs)
    {
        if (cached.count(texture->GetPackageUID()) != 0)
            continue;
        const std::string name = CacheFileName(texture->GetPackageUID());
        if (WriteCachedOutput(folder + "/" + name, *texture, output, &ReleaseCacheRoom, nullptr))
        {
            // A rewritten output is already listed, and a second entry would duplicate its name.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        else
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
    }
    SaveCacheInfo(folder, names);
    // Later calls return early once this is set. When nothing could be stored the flag stays
    // clear, so the next call tries again.
    if (!names.empty())
        m_Flags |= kFlagCacheWritten;
}
