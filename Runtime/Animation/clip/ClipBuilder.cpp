/*
 * Turns keyed curves into a key stream and assembles clips from ready-made parts.
 * BuildStreamedKeys flattens the curves into one list of keys, sorts it by time and writes each
 * run of equal times as a frame. The result can be placed in a ClipContent, which CreateClip
 * copies into a new clip as given, without checking that its counts and arrays agree.
 */
#include "Runtime/Animation/clip/ClipBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sorvik
{
    namespace
    {
        struct StreamedKey
        {
            float time;
            uint32_t curve;
            float coefficients[4];
        };

        uint32_t FloatAsWord(float value)
        {
            uint32_t word;
            std::memcpy(&word, &value, sizeof(word));
            return word;
        }

        // The count is set before the allocation, so after a failure the array claims elements it
        // does not have and must not be read.
        template<class T>
        bool CopyArray(OffsetPtrArray<T>& array, const std::vector<T>& source, memory::Allocator& allocator)
        {
            array.m_Count = static_cast<uint32_t>(source.size());
            if (source.empty())
                return true;
            T* elements = static_cast<T*>(allocator.Allocate(source.size() * sizeof(T), 4));
            if (elements == nullptr)
                return false;
            std::copy(source.begin(), source.end(), elements);
            array.m_Data.Set(elements);
            return true;
        }
    }

    std::vector<uint32_t> BuildStreamedKeys(AnimationCurve* curves, uint32_t curveCount)
    {
        std::vector<StreamedKey> keys;
        for (uint32_t curve = 0; curve < curveCount; ++curve)
        {
            AnimationCurve& source = curves[curve];
            const int keyCount = source.GetKeyCount();
            for (int key = 0; key < keyCount; ++key)
            {
                // Starts as a constant: only c3 is set, so the cubic yields the key's value at any
                // distance. The last key of a curve keeps this form, the others take the
                // coefficients of their segment.
                StreamedKey streamed{source.GetKey(key).time, curve, {0.0f, 0.0f, 0.0f, source.GetKey(key).value}};
                if (key + 1 < keyCount)
                {
                    AnimationCurve::Cache segment;
                    source.CalculateCacheData(segment, key, key + 1, 0.0f);
                    std::copy_n(segment.coeff, 4, streamed.coefficients);
                }
                keys.push_back(streamed);
            }
        }
        // The sort is stable, so keys of equal time stay in curve order and the output is the same
        // for the same input.
        std::stable_sort(keys.begin(), keys.end(), [](const StreamedKey& a, const StreamedKey& b) { return a.time < b.time; });

        std::vector<uint32_t> words;
        // Keys at 0 and 1 on curve 0 and one at 0 on curve 1 give a frame of 2 keys and a frame of
        // 1: 12 + 7 words, and 21 with the end frame. Times are grouped only when exactly equal.
        for (size_t first = 0; first < keys.size();)
        {
            size_t last = first;
            while (last < keys.size() && keys[last].time == keys[first].time)
                ++last;
            words.push_back(FloatAsWord(keys[first].time));
            words.push_back(static_cast<uint32_t>(last - first));
            for (size_t k = first; k < last; ++k)
            {
                words.push_back(keys[k].curve);
                for (float coefficient : keys[k].coefficients)
                    words.push_back(FloatAsWord(coefficient));
            }
            first = last;
        }
        words.push_back(FloatAsWord(std::numeric_limits<float>::infinity()));
        // A key count of 0 also stops the reader by itself. Without any keys, these two words are
        // the whole stream.
        words.push_back(0);
        return words;
    }

    Clip* CreateClip(const ClipContent& content, memory::Allocator& allocator)
    {
        Clip* clip = allocator.Construct<Clip>(8);
        if (clip == nullptr)
            return nullptr;
        clip->m_StreamedClip.curveCount = content.streamedCurveCount;
        clip->m_DenseClip.m_FrameCount = content.denseFrameCount;
        clip->m_DenseClip.m_CurveCount = content.denseCurveCount;
        clip->m_DenseClip.m_SampleRate = content.denseSampleRate;
        clip->m_DenseClip.m_BeginTime = content.denseBeginTime;
        clip->m_Binding.Set(allocator.Construct<ValueArrayConstant>(8));
        // Stops at the first allocation that fails. The records made until then are not released
        // here; they stay with the allocator.
        const bool complete = !clip->m_Binding.IsNull() &&
                              CopyArray(clip->m_StreamedClip.data, content.streamedKeys, allocator) &&
                              CopyArray(clip->m_DenseClip.m_SampleArray, content.denseSamples, allocator) &&
                              CopyArray(clip->m_ConstantClip.data, content.constants, allocator);
        return complete ? clip : nullptr;
    }
}
