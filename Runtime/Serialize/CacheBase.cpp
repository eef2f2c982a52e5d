#include "Runtime/Serialize/CacheBase.h"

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

void ReadFromCacher(CacheReaderBase& source, void* destination, uint64_t position, uint64_t size)
{
    if (size == 0)
        return;
    const uint64_t blockSize = source.GetCacheSize();
    const uint64_t requestEnd = position + size;
    const int firstBlock = static_cast<int>(position / blockSize);
    const int lastBlock = static_cast<int>((requestEnd - 1) / blockSize);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int block = firstBlock; block <= lastBlock; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        source.LockCacheBlock(block, &begin, &end);
        const uint64_t blockStart = static_cast<uint64_t>(block) * blockSize;
        const uint64_t blockEnd = blockStart + static_cast<uint64_t>(end - begin);
        const uint64_t from = std::max(position, blockStart);
        const uint64_t to = std::min(requestEnd, blockEnd);
        if (begin != nullptr && to > from)
            std::memcpy(out + (from - position), begin + (from - blockStart), to - from);
        source.UnlockCacheBlock(block);
    }
}
