#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The system-heap layer beneath the engine's heap allocators. Every block carries a 16-byte header
// whose first 32-bit word holds the requested size; the address handed out is 16 bytes into the
// system block, so it keeps the system heap's 16-byte alignment.
class LowLevelAllocator
{
public:
    enum { kHeaderSize = 16 };

    // Malloc and Free sit on the hot path of every heap allocator, so they are inline.
    static void* Malloc(size_t size)
    {
        if (size > SIZE_MAX - kHeaderSize)
            return nullptr;
        return StoreSizeHeader(malloc(size + kHeaderSize), size);
    }
    // count * size zeroed bytes; null when the product overflows.
    static void* Calloc(size_t count, size_t size);
    static void* Realloc(void* block, size_t size);
    static void Free(void* block)
    {
        if (block != nullptr)
            free(static_cast<char*>(block) - kHeaderSize);
    }

private:
    static void* StoreSizeHeader(void* systemBlock, size_t size)
    {
        if (systemBlock == nullptr)
            return nullptr;
        *static_cast<uint32_t*>(systemBlock) = static_cast<uint32_t>(size);
        return static_cast<char*>(systemBlock) + kHeaderSize;
    }
};
