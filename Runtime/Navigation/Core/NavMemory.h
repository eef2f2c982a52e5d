/*
 * Forwards allocations to the labelled allocator with 16-byte alignment and does small
 * power-of-two arithmetic.
 */
#pragma once

#include <cstddef>

#include "Runtime/Core/Memory/MemoryFunctions.h"

// Allocations of the navigation core: label "Navigation", may fail (callers turn null into
// NAV_NO_MEMORY or a refused operation).
inline void* navAllocate(size_t size)
{
    return AllocateWithLabel(size, 16, kMemNavigation, kAllocateMayFail, "", __LINE__);
}

inline void* navReallocate(void* pointer, size_t size)
{
    return ReallocateWithLabel(pointer, size, 16, kMemNavigation, kAllocateMayFail, "", __LINE__);
}

inline void navFree(void* pointer) { FreeWithLabel(pointer, kMemNavigation); }

template<class T>
T* navAllocateArray(size_t count)
{
    // A count of zero still asks for one byte. The elements are left unconstructed.
    return static_cast<T*>(navAllocate(count * sizeof(T) + (count == 0 ? 1 : 0)));
}

// Fills the bits below the top bit of v - 1: 5 gives 4, 7, then 8.
inline unsigned int navNextPow2(unsigned int v)
{
    v--;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Rounds down, so 9 gives 3; 0 gives 0.
inline unsigned int navLog2(unsigned int v)
{
    unsigned int r = 0;
    while (v > 1)
    {
        v >>= 1;
        ++r;
    }
    return r;
}
