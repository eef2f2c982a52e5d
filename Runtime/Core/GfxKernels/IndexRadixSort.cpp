#include "Runtime/Core/GfxKernels/IndexRadixSort.h"

#include <cstring>
#include <numeric>

const uint32_t* IndexRadixSort::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    // Ranks left by a sort of another length would index outside these keys.
    if (count != m_Count || m_Ranks.size() < count)
    {
        m_Ranks.resize(count);
        m_ScatterRanks.resize(count);
        std::iota(m_Ranks.begin(), m_Ranks.end(), 0u);
        m_Count = count;
    }
    if (count == 0)
        return m_Ranks.data();

    // One pass gathers the byte histograms and tells whether the current order is already sorted.
    uint32_t histograms[4][256];
    std::memset(histograms, 0, sizeof(histograms));
    bool alreadySorted = true;
    uint32_t previous = keys[m_Ranks[0]];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t key = keys[m_Ranks[i]];
        ++histograms[0][key & 0xff];
        ++histograms[1][(key >> 8) & 0xff];
        ++histograms[2][(key >> 16) & 0xff];
        ++histograms[3][key >> 24];
        if (alreadySorted)
            alreadySorted = signedKeys ? static_cast<int32_t>(previous) <= static_cast<int32_t>(key) : previous <= key;
        previous = key;
    }
    if (alreadySorted)
        return m_Ranks.data();

    for (int byteIndex = 0; byteIndex < 4; ++byteIndex)
    {
        const int shift = byteIndex * 8;
        const uint32_t* histogram = histograms[byteIndex];
        if (histogram[(keys[0] >> shift) & 0xff] == count)
            continue;  // every key shares this byte: the pass would not move anything

        uint32_t offsets[256];
        uint32_t offset = 0;
        if (signedKeys && byteIndex == 3)
        {
            // Two's complement: 0x80-0xff are the negative keys and come first.
            for (int value = 128; value < 256; ++value)
            {
                offsets[value] = offset;
                offset += histogram[value];
            }
            for (int value = 0; value < 128; ++value)
            {
                offsets[value] = offset;
                offset += histogram[value];
            }
        }
        else
        {
            for (int value = 0; value < 256; ++value)
            {
                offsets[value] = offset;
                offset += histogram[value];
            }
        }

        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t rank = m_Ranks[i];
            m_ScatterRanks[offsets[(keys[rank] >> shift) & 0xff]++] = rank;
        }
        m_Ranks.swap(m_ScatterRanks);
    }
    return m_Ranks.data();
}
