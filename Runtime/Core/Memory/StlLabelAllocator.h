/*
 * Lets standard containers draw their storage from the labelled memory manager; a null block
 * becomes the std::bad_alloc that containers expect.
 */
#pragma once

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <new>

// A standard-library allocator that takes its memory from the memory manager under a fixed label.
template<class T, MemoryLabel Label>
class StlLabelAllocator
{
public:
    typedef T value_type;
    template<class U> struct rebind { typedef StlLabelAllocator<U, Label> other; };

    StlLabelAllocator() noexcept = default;
    template<class U> StlLabelAllocator(const StlLabelAllocator<U, Label>&) noexcept {}

    T* allocate(size_t count)
    {
        // Without this test the product could wrap: with a 64-bit size_t and 16-byte elements, a
        // count of 2^60 would request 0 bytes.
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void* block = AllocateWithLabel(count * sizeof(T), alignof(T), Label, kAllocateOptionNone, "", __LINE__);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { FreeWithLabel(block, Label); }

    // Instances hold no state, so a block from one may be released through another.
    template<class U> bool operator==(const StlLabelAllocator<U, Label>&) const noexcept { return true; }
    template<class U> bool operator!=(const StlLabelAllocator<U, Label>&) const noexcept { return false; }
};
