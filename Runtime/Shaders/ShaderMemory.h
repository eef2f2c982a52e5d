#pragma once

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <cstddef>
#include <new>

// Base of the shader system's runtime records (built shaders, subshaders, passes), so that they are
// allocated and counted under the "Shader" memory label.
struct AllocatedAsShader
{
    static void* operator new(size_t size)
    {
        if (void* storage = NewWithLabel(size, kMemShader, true, 16, "", __LINE__))
            return storage;
        throw std::bad_alloc();
    }
    static void operator delete(void* storage) { DeleteWithLabel(storage, kMemShader); }
};
