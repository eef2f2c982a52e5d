/*
 * Supplies the allocator interface's defaults: a unique number for each allocator, no resizing, a
 * release that asks Contains first, and a resize by way of a second block.
 */
#include "Runtime/Core/Memory/BaseAllocator.h"

#include "Runtime/Core/Threads/AtomicOps.h"

#include <algorithm>
#include <cstring>

// Allocator identifiers count up from 17; the numbers below are kept for the engine's own uses.
static volatile int gNextAllocatorIdentifier = 16;

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(AtomicAdd32(&gNextAllocatorIdentifier, 1))
{
}

void* BaseAllocator::Reallocate(void* block, size_t size, int alignment)
{
    return nullptr;
}

bool BaseAllocator::TryDeallocate(void* block)
{
    if (!Contains(block))
        return false;
    Deallocate(block);
    return true;
}

void* BaseAllocator::MoveToNewBlock(void* block, size_t oldSize, size_t size, int alignment)
{
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // The smaller size keeps both blocks in bounds: going from 100 to 40 bytes copies 40.
    memcpy(moved, block, std::min(oldSize, size));
    Deallocate(block);
    return moved;
}
