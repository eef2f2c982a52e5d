#include "Runtime/Core/Memory/LowLevelAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static void* StoreSizeHeader(void* systemBlock, size_t size)
{
    if (systemBlock == nullptr)
        return nullptr;
    *static_cast<uint32_t*>(systemBlock) = static_cast<uint32_t>(size);
    return static_cast<char*>(systemBlock) + LowLevelAllocator::kHeaderSize;
}

void* LowLevelAllocator::Malloc(size_t size)
{
    if (size > SIZE_MAX - kHeaderSize)
        return nullptr;
    return StoreSizeHeader(malloc(size + kHeaderSize), size);
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    if (size != 0 && count > (SIZE_MAX - kHeaderSize) / size)
        return nullptr;
    const size_t bytes = count * size;
    return StoreSizeHeader(calloc(1, bytes + kHeaderSize), bytes);
}

void* LowLevelAllocator::Realloc(void* block, size_t size)
{
    if (block == nullptr)
        return Malloc(size);
    if (size > SIZE_MAX - kHeaderSize)
        return nullptr;
    return StoreSizeHeader(realloc(static_cast<char*>(block) - kHeaderSize, size + kHeaderSize), size);
}

void LowLevelAllocator::Free(void* block)
{
    if (block != nullptr)
        free(static_cast<char*>(block) - kHeaderSize);
}
