#include "Runtime/Particles/ParticleSorting.h"

#include "Runtime/Particles/ParticleArrays.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace
{
    // The key, moved to unsigned order, in the high half and the particle index in the low half: plain
    // integer order is key order, and equal keys stay in any order (the sort need not be stable).
    using SortEntry = uint64_t;

    inline SortEntry MakeSortEntry(uint32_t index, int32_t key)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(key) ^ 0x80000000u) << 32) | index;
    }
    inline size_t SortIndex(SortEntry entry) { return static_cast<size_t>(entry & 0xffffffffu); }
    inline void SetSortIndex(SortEntry& entry, size_t index)
    {
        entry = (entry & ~static_cast<uint64_t>(0xffffffffu)) | static_cast<uint32_t>(index);
    }

    // Up to this many entries stay on the stack (with room for alignment in under 2000 bytes).
    constexpr size_t kStackSortEntries = (1999 - 15) / sizeof(SortEntry);

    template<class T>
    void SwapEntries(T* values, size_t i, size_t j)
    {
        if (values != nullptr)
            std::swap(values[i], values[j]);
    }
}

int32_t ParticleSortKey(float value)
{
    const double scaled = 40000.0 * static_cast<double>(value);
    if (std::isnan(scaled))
        return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

void SortParticles(ParticleArrays& particles, int sortMode, const Matrix4x4f& particleToView,
                   const ParticleRenderArrays& attributes)
{
    const size_t count = particles.GetParticleCount();
    if (sortMode < 1 || sortMode > 3 || count < 2)
        return;
    SortEntry stackEntries[kStackSortEntries];
    std::unique_ptr<SortEntry[]> heapEntries;
    SortEntry* entries = stackEntries;
    if (count > kStackSortEntries)
    {
        heapEntries.reset(new SortEntry[count]);
        entries = heapEntries.get();
    }
    const float* m = particleToView.m_Data;
    for (size_t i = 0; i < count; ++i)
    {
        float value;
        if (sortMode == 1)
        {
            const Vector3f& p = particles.position[i];
            value = m[2] * p.x + m[6] * p.y + m[10] * p.z;
        }
        else
        {
            const float age = particles.startLifetime[i] - particles.remainingLifetime[i];
            value = sortMode == 2 ? age : -age;
        }
        entries[i] = MakeSortEntry(static_cast<uint32_t>(i), ParticleSortKey(value));
    }
    std::sort(entries, entries + count);

    // SortIndex(entries[i]) is the particle that belongs at i; follow each cycle of that permutation
    // with swaps, marking a slot done by pointing it at itself.
    for (size_t i = 0; i < count; ++i)
    {
        size_t j = i;
        while (SortIndex(entries[j]) != i)
        {
            const size_t k = SortIndex(entries[j]);
            particles.SwapParticles(j, k);
            SwapEntries(attributes.color, j, k);
            SwapEntries(attributes.size, j, k);
            SwapEntries(attributes.sheet, j, k);
            SetSortIndex(entries[j], j);
            j = k;
        }
        SetSortIndex(entries[j], j);
    }
}
