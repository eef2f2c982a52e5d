#include "Runtime/Graphics/Image/ImageMemory.h"

#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstdio>
#include <cstdlib>

void* AllocateImageMemory(size_t size, size_t alignment, int label)
{
    if (size == 0)
        return nullptr;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // aligned_alloc wants the size to be a multiple of the alignment.
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    void* memory = rounded >= size ? std::aligned_alloc(alignment, rounded) : nullptr;
    if (memory == nullptr)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %d",
                      size, alignment, label);
        ReportError(message, __LINE__);
    }
    return memory;
}

void FreeImageMemory(void* memory, int /*label*/)
{
    std::free(memory);
}
