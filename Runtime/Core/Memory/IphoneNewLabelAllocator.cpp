#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Block layout: [ header area of max(16, alignment) bytes | user data ].
namespace
{
    // The 16 bytes in front of the user address: the requested size (64-bit), then the header area's
    // size, so the system block's start can be found again whatever the alignment was.
    struct BlockPrefix { uint64_t size; uint64_t headerBytes; };
    static_assert(sizeof(BlockPrefix) == 16, "prefix layout");

    inline BlockPrefix* PrefixOf(const void* user)
    {
        return reinterpret_cast<BlockPrefix*>(const_cast<char*>(static_cast<const char*>(user)) - sizeof(BlockPrefix));
    }

    inline size_t HeaderBytesFor(int alignment)
    {
        return alignment > 16 ? static_cast<size_t>(alignment) : 16;
    }

    void* SystemAllocate(size_t headerBytes, size_t size)
    {
        if (size > SIZE_MAX - headerBytes)
            return nullptr;
        if (headerBytes == 16)
            return malloc(headerBytes + size); // the system heap aligns to 16
        void* raw = nullptr;
        return posix_memalign(&raw, headerBytes, headerBytes + size) == 0 ? raw : nullptr;
    }
}

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
    , m_AddressMap(nullptr)
{
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int alignment)
{
    const size_t headerBytes = HeaderBytesFor(alignment);
    char* raw = static_cast<char*>(SystemAllocate(headerBytes, size));
    if (raw == nullptr)
        return nullptr;
    char* user = raw + headerBytes;
    *PrefixOf(user) = BlockPrefix{size, headerBytes};
    bool tracked;
    {
        Mutex::AutoLock lock(m_Mutex);
        tracked = m_AddressMap.Insert(user);
    }
    if (!tracked)
    {
        free(raw);
        return nullptr;
    }
    return user;
}

void IphoneNewLabelAllocator::ReleaseUntracked(void* block)
{
    free(static_cast<char*>(block) - PrefixOf(block)->headerBytes);
}

void IphoneNewLabelAllocator::Deallocate(void* block)
{
    TryDeallocate(block);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* block)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_AddressMap.Remove(block))
            return false;
    }
    ReleaseUntracked(block);
    return true;
}

// Always a new block and a copy: a system realloc could not keep a larger alignment, and a size of 0
// must give a block, not a release.
void* IphoneNewLabelAllocator::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    return MoveToNewBlock(block, PrefixOf(block)->size, size, alignment);
}

bool IphoneNewLabelAllocator::Contains(const void* pointer)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_AddressMap.Contains(pointer);
}

uint64_t IphoneNewLabelAllocator::GetPtrSize(const void* block) const
{
    return PrefixOf(block)->size;
}

uint64_t IphoneNewLabelAllocator::GetMallocSize(const void* block) const
{
    return PrefixOf(block)->size;
}
