/*
 * Forwards image allocations and frees to the labelled memory functions, and answers a zero size
 * with null before calling them.
 */
#include "Runtime/Graphics/Image/ImageMemory.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

void* AllocateImageMemory(size_t size, size_t alignment, MemoryLabel label)
{
    if (size == 0)
        return nullptr;
    return AllocateWithLabel(size, int(alignment), label, kAllocateOptionNone, "", __LINE__);
}

void FreeImageMemory(void* memory, MemoryLabel label)
{
    FreeWithLabel(memory, label);
}
