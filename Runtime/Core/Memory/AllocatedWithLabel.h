#pragma once

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <cstddef>
#include <new>

// Base of a subsystem's runtime records, so that they are allocated and counted under its memory label.
template<MemoryLabel Label>
struct AllocatedWithLabel
{
    static void* operator new(size_t size)
    {
        if (void* storage = NewWithLabel(size, Label, true, 16, "", __LINE__))
            return storage;
        throw std::bad_alloc();
    }
    static void operator delete(void* storage) { DeleteWithLabel(storage, Label); }
};
