/*
 * Serves allocations by advancing through the last block of a list, and adds a block when the
 * aligned request does not fit; earlier blocks are not tried again.
 */
#include "Runtime/Core/Memory/LinearBlockAllocator.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <algorithm>
#include <cstdint>

void* LinearBlockAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (!m_Blocks.empty())
    {
        Block& block = m_Blocks.back();
        const uintptr_t current = reinterpret_cast<uintptr_t>(block.start) + block.used;
        // With 5 bytes used in a 16-aligned block and an alignment of 8, the gap is 3; a size of 4
        // then gives offset 8 and leaves used at 12.
        const size_t gap = size_t((alignment - current % alignment) % alignment);
        if (block.used + gap <= block.size && size <= block.size - block.used - gap)
        {
            block.used += gap + size;
            return block.start + block.used - size;
        }
    }
    return AddBlock(size);
}

void* LinearBlockAllocator::AddBlock(size_t size)
{
    const size_t blockSize = std::max(m_BlockSize, size);
    char* memory = static_cast<char*>(AllocateWithLabel(std::max<size_t>(blockSize, 1), 16, m_Label, kAllocateOptionNone, "", __LINE__));
    if (memory == nullptr)
        return nullptr;
    m_Blocks.push_back(Block{memory, size, blockSize, m_Label});
    return memory;
}

void LinearBlockAllocator::Reset(bool freeAll)
{
    // Without this return, keeping one block of an empty list would make resize add one with a
    // null start.
    if (m_Blocks.empty())
        return;
    const size_t keep = freeAll ? 0 : 1;
    for (size_t i = keep; i < m_Blocks.size(); ++i)
        FreeWithLabel(m_Blocks[i].start, m_Blocks[i].label);
    m_Blocks.resize(keep);
    if (keep == 1)
        m_Blocks[0].used = 0;
}
