#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// An append-only list of 32-bit values kept in a chain of blocks (4096 bytes, then each block twice the
// previous one), so that growing never copies what is already stored. CopyTo reads it out contiguously.
class GrowingIntArray
{
public:
    GrowingIntArray() : m_Size(0), m_BlockUsed(0) {}

    void Add(uint32_t value)
    {
        if (m_Blocks.empty() || m_BlockUsed == m_BlockCapacities.back())
            StartBlock();
        m_Blocks.back()[m_BlockUsed++] = value;
        ++m_Size;
    }

    uint32_t Size() const { return m_Size; }
    void CopyTo(uint32_t* destination) const;
    void Clear();

private:
    void StartBlock();

    std::vector<std::unique_ptr<uint32_t[]>> m_Blocks;
    std::vector<uint32_t> m_BlockCapacities;  // in values
    uint32_t m_Size;
    uint32_t m_BlockUsed;  // values written into the last block
};
