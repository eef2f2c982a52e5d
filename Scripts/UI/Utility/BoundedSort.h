#pragma once

// A stable sort that stays inside its range whatever the comparison answers: insertion-sorted runs, then
// bottom-up merges. Every index it touches is fixed by the run bounds alone, so a comparison that is no
// order (the hit comparison, whose camera key needs both cameras alive) can only give some permutation.
// The standard library's sorts may walk past the range for such a comparison.

#include <algorithm>
#include <cstdint>
#include <utility>

namespace VornaEngine::UI
{
// compare(a, b) < 0 puts a first. scratch has room for count items; it ends holding copies of some.
template<class T, class Compare>
void BoundedSort(T* data, int32_t count, T* scratch, Compare compare)
{
    constexpr int32_t kRun = 8;
    if (count < 2)
        return;
    for (int32_t start = 0; start < count; start += kRun)
    {
        const int32_t end = std::min(start + kRun, count);
        for (int32_t i = start + 1; i < end; ++i)
        {
            T moving = data[i];
            int32_t j = i;
            for (; j > start && compare(moving, data[j - 1]) < 0; --j)
                data[j] = data[j - 1];
            data[j] = moving;
        }
    }
    T* source = data;
    T* target = scratch;
    for (int32_t width = kRun; width < count; width *= 2)
    {
        for (int32_t left = 0; left < count; left += 2 * width)
        {
            const int32_t middle = std::min(left + width, count);
            const int32_t right = std::min(left + 2 * width, count);
            int32_t i = left, j = middle, k = left;
            while (i < middle && j < right)
                target[k++] = compare(source[j], source[i]) < 0 ? source[j++] : source[i++];
            while (i < middle)
                target[k++] = source[i++];
            while (j < right)
                target[k++] = source[j++];
        }
        std::swap(source, target);
    }
    if (source != data)
        std::copy(source, source + count, data);
}
}  // namespace VornaEngine::UI
