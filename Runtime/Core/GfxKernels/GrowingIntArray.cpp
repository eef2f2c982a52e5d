/*
 * Grows, reads out and empties the chain of blocks that Add fills. Blocks and capacities are
 * parallel vectors, and each block but the last is full, so CopyTo can work from the capacities
 * and the total size alone.
 */
#include "Runtime/Core/GfxKernels/GrowingIntArray.h"

#include <algorithm>

namespace
{
const uint32_t kFirstBlockValues = 4096 / sizeof(uint32_t);
}

void GrowingIntArray::StartBlock()
{
    const uint32_t capacity = m_BlockCapacities.empty() ? kFirstBlockValues : m_BlockCapacities.back() * 2;
    m_Blocks.emplace_back(new uint32_t[capacity]);
    m_BlockCapacities.push_back(capacity);
    m_BlockUsed = 0;
}

void GrowingIntArray::CopyTo(uint32_t* destination) const
{
    uint32_t remaining = m_Size;
    for (size_t i = 0; i < m_Blocks.size() && remaining > 0; ++i)
    {
        // With 1500 values stored, the blocks yield 1024 and then min(476, 2048) = 476.
        const uint32_t count = std::min(remaining, m_BlockCapacities[i]);
        std::copy(m_Blocks[i].get(), m_Blocks[i].get() + count, destination);
        destination += count;
        remaining -= count;
    }
}

void GrowingIntArray::Clear()
{
    m_Blocks.clear();
    m_BlockCapacities.clear();
    m_Size = 0;
    m_BlockUsed = 0;
}
