#pragma once

#include <cstddef>

// The system-heap layer beneath the engine's heap allocators. Every block carries a 16-byte header
// whose first 32-bit word holds the requested size; the address handed out is 16 bytes into the
// system block, so it keeps the system heap's 16-byte alignment.
class LowLevelAllocator
{
public:
    enum { kHeaderSize = 16 };

    static void* Malloc(size_t size);
    // count * size zeroed bytes; null when the product overflows.
    static void* Calloc(size_t count, size_t size);
    static void* Realloc(void* block, size_t size);
    static void Free(void* block);
};
