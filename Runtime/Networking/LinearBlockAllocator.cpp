/*
 * Serves requests from the newest block only and opens another when one does not fit; space left
 * over in older blocks is not used again.
 */
#include "Runtime/Networking/LinearBlockAllocator.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <algorithm>

void* LinearBlockAllocator::Allocate(size_t size, size_t alignment)
{
    if (!m_Blocks.empty())
    {
        Block& last = m_Blocks.back();
        // The outer mask turns a full step into 0 when the position is already aligned. Position
        // 13 with alignment 8 gives 8 - 5 = 3, so the result starts at 16.
        const size_t gap = (alignment - (last.position & (alignment - 1))) & (alignment - 1);
        // The first test keeps the subtraction in the second from wrapping below zero.
        if (last.position + gap <= last.size && size <= last.size - last.position - gap)
        {
            void* result = last.start + last.position + gap;
            last.position += gap + size;
            return result;
        }
    }
    return AddBlock(size);
}

void* LinearBlockAllocator::AddBlock(size_t size)
{
    // A request larger than the usual block size gets a block of exactly its own size.
    const size_t blockSize = std::max(m_BlockSize, size);
    auto* memory = static_cast<uint8_t*>(AllocateWithLabel(blockSize, 16, m_Label, kAllocateMayFail, __FILE__, __LINE__));
    if (memory == nullptr)
        return nullptr;
    // The position starts after the request, which takes the block's beginning.
    m_Blocks.push_back(Block{memory, size, blockSize});
    return memory;
}

void LinearBlockAllocator::Reset(bool freeAll)
{
    if (m_Blocks.empty())
        return;
    const size_t keep = freeAll ? 0 : 1;
    for (size_t i = keep; i < m_Blocks.size(); ++i)
        FreeWithLabel(m_Blocks[i].start, m_Label);
    m_Blocks.resize(keep);
    if (!m_Blocks.empty())
        m_Blocks[0].position = 0;
}
