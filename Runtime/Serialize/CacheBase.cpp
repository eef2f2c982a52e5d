/*
 * Holds what block sources and sinks have in common: the fallbacks for those without contiguous
 * memory, the handling of short reads, and a copy that works on any source through its block
 * interface alone. The two zero-fill helpers turn a byte count into the success result and clear
 * what was not delivered, one reporting the loss and the other staying silent. ReadFromCacher
 * picks between reporting and silence according to whether a block lock already failed.
 */
#include "Runtime/Serialize/CacheBase.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

void* CacheReaderBase::GetAddressOfMemory()
{
    ReportError("GetAddressOfMemory called on CacheReaderBase which does not support it", __LINE__);
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ReportError("GetAddressOfMemory called on CacheWriterBase which does not support it", __LINE__);
    return nullptr;
}

bool ZeroFillRest(void* destination, uint64_t size, uint64_t count)
{
    if (count >= size)
        return true;
    std::memset(static_cast<uint8_t*>(destination) + count, 0, size - count);
    return false;
}

bool ZeroFillShortRead(void* destination, uint64_t size, uint64_t count, const std::string& sourceName,
                       uint64_t position)
{
    if (ZeroFillRest(destination, size, count))
        return true;
    const std::string message = FormatToString(
        "Could not read '%s' completely: %llu of %llu bytes at position %llu were read, the rest reads as zeros.",
        sourceName.c_str(), static_cast<unsigned long long>(count), static_cast<unsigned long long>(size),
        static_cast<unsigned long long>(position));
    ReportError(message.c_str(), __LINE__);
    return false;
}

bool ReadFromCacher(CacheReaderBase& source, void* destination, uint64_t position, uint64_t size)
{
    // An empty request has no last byte: at position 0 the requestEnd - 1 below would wrap.
    if (size == 0)
        return true;
    const uint64_t blockSize = source.GetCacheSize();
    const uint64_t requestEnd = position + size;
    const int firstBlock = static_cast<int>(position / blockSize);
    // Takes the block of the last byte, not of the end. With 8-byte blocks, position 4 and size 12
    // end at 16, and 15 / 8 gives block 1; 16 / 8 would lock a block the request does not touch.
    const int lastBlock = static_cast<int>((requestEnd - 1) / blockSize);
    uint8_t* out = static_cast<uint8_t*>(destination);
    bool blocksWhole = true;
    // The bytes copied so far, all from the request's start: blocks are contiguous, so the first one
    // that ends early ends the bytes there are.
    uint64_t copied = 0;
    for (int block = firstBlock; block <= lastBlock; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        // The lock stands left of && so that it still runs after an earlier block has failed; the
        // unlock at the end of each pass needs its matching lock.
        blocksWhole = source.LockCacheBlock(block, &begin, &end) && blocksWhole;
        const uint64_t blockStart = static_cast<uint64_t>(block) * blockSize;
        const uint64_t blockEnd = blockStart + static_cast<uint64_t>(end - begin);
        const uint64_t from = std::max(position, blockStart);
        const uint64_t to = std::min(requestEnd, blockEnd);
        // The last test stops copying after a gap. If block 0 of 8 bytes yields only 5, copied
        // stays 5 while block 1 starts at 8, so nothing from block 1 is taken.
        if (begin != nullptr && to > from && from == position + copied)
        {
            std::memcpy(out + (from - position), begin + (from - blockStart), to - from);
            copied += to - from;
        }
        source.UnlockCacheBlock(block);
    }
    // A block that could not be read has already been reported (its missing bytes are zeros); a range
    // past the source's end is reported here.
    if (!blocksWhole)
    {
        std::memset(out + copied, 0, size - copied);
        return false;
    }
    return ZeroFillShortRead(destination, size, copied, source.GetPathName(), position);
}
