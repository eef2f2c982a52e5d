#pragma once

#include <cstdint>
#include <vector>

// Least-significant-byte radix sort of 32-bit keys that produces a permutation (ranks) instead of moving
// the keys. Every sort is stable and starts from the ranks the previous sort of the same number of keys
// left, so sorting the same records by key C, then B, then A orders them by A, then B, then C.
class IndexRadixSort
{
public:
    IndexRadixSort() : m_Count(0) {}

    // Returns the ranks: ranks[i] is the index of the key in place i of the sorted order. Signed keys put
    // negative values first. A count other than the previous sort's starts again from the identity.
    const uint32_t* Sort(const uint32_t* keys, uint32_t count, bool signedKeys = false);

    const uint32_t* GetRanks() const { return m_Ranks.data(); }

private:
    std::vector<uint32_t> m_Ranks;
    std::vector<uint32_t> m_ScatterRanks;
    uint32_t m_Count;
};
