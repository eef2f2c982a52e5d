/*
 * Adds zeroed and resized blocks to the size-header scheme, refusing sizes whose sum with the
 * header would wrap.
 */
#include "Runtime/Core/Memory/LowLevelAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    // If the system realloc fails, the result is null and the old block stays valid with its
    // header unchanged.
    return StoreSizeHeader(realloc(static_cast<char*>(block) - kHeaderSize, size + kHeaderSize), size);
}
