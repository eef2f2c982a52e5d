/*
 * Checks clip data and samples it at a given time, one float per curve. FindClipFault tests the
 * relations between counts and arrays that the samplers later rely on without testing, so it has
 * to pass before a clip from outside data is sampled. Streamed sampling is stateful: a
 * StreamedClipMemory keeps the last key of each curve and the read position, and SeekStreamedClip
 * moves both before values are computed. Dense and constant sampling read the clip alone.
 * EvaluateClip writes the three groups one after another, and EvaluateClipAtIndex splits an index
 * along the same boundaries.
 */
#include "Runtime/Animation/clip/Clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace sorvik
{
    namespace
    {
        constexpr uint32_t kFrameHeaderWords = 2;  // time, key count
        constexpr uint32_t kKeyWords = 5;          // curve index, c0, c1, c2, c3
        // The curve index of a key is not kept: the entry's place in the cache tells the curve,
        // and the frame time takes the freed slot.
        constexpr uint32_t kCacheEntryFloats = 5;  // key time, c0, c1, c2, c3

        // Copies the bits, since reading the word through a float pointer would break the aliasing
        // rules.
        float WordAsFloat(uint32_t word)
        {
            float value;
            std::memcpy(&value, &word, sizeof(value));
            return value;
        }

        // The key count of the frame at the word position, or 0 where no complete frame starts: the end
        // of the stream, whatever follows. The position is at most the word count.
        uint32_t CompleteFrameKeyCount(const uint32_t* words, uint32_t wordCount, uint32_t position)
        {
            if (wordCount - position < kFrameHeaderWords)
                return 0;
            const int32_t keys = static_cast<int32_t>(words[position + 1]);
            // The signed test rejects zero and counts with the top bit set. Dividing the room
            // left, rather than multiplying the count, cannot overflow: with 12 words left, (12 -
            // 2) / 5 = 2 keys fit, so a count of 3 ends the stream.
            if (keys < 1 || static_cast<uint32_t>(keys) > (wordCount - position - kFrameHeaderWords) / kKeyWords)
                return 0;
            return static_cast<uint32_t>(keys);
        }

        // Read positions are kept in bytes in a 32-bit signed field.
        constexpr uint32_t kMaximumStreamWords = std::numeric_limits<int32_t>::max() / sizeof(uint32_t);

        // Walks the frames with the same CompleteFrameKeyCount as SeekStreamedClip, so each key
        // that seeking can apply has been checked here. A change to one walk must be made to the
        // other.
        const char* FindStreamedClipFault(const StreamedClip& clip)
        {
            const uint32_t wordCount = clip.data.m_Count;
            if (wordCount > kMaximumStreamWords)
                return "the streamed key data is too large";
            const uint32_t* words = clip.data.begin();
            uint64_t keyCount = 0;
            // A frame with 2 keys takes 2 + 5 * 2 = 12 words, so the next one starts 12 words on.
            for (uint32_t position = 0, keys; (keys = CompleteFrameKeyCount(words, wordCount, position)) != 0;
                 position += kFrameHeaderWords + kKeyWords * keys)
            {
                for (uint32_t k = 0; k < keys; ++k)
                {
                    // Seeking uses this index to write into the cache without a test of its own; a
                    // larger one would write past the last entry.
                    if (words[position + kFrameHeaderWords + k * kKeyWords] >= clip.curveCount)
                        return "a streamed key names a curve beyond the streamed curve count";
                }
                keyCount += keys;
            }
            // Every streamed curve is keyed at least once, so the count cannot exceed the keys present.
            if (clip.curveCount > keyCount)
                return "the streamed curve count exceeds the keys of the stream";
            return nullptr;
        }

        const char* FindDenseClipFault(const DenseClip& clip)
        {
            // Tested first, because the cast to unsigned below would turn -1 into a huge count.
            if (clip.m_FrameCount < 0)
                return "the dense frame count is negative";
            // The product test below would accept this case, as 0 frames times any curve count
            // matches an empty sample array.
            if (clip.m_CurveCount != 0 && clip.m_FrameCount == 0)
                return "the dense curves have no frames";
            // Multiplied in 64 bits: 65536 frames of 65536 curves would wrap to 0 in 32 bits and
            // match an empty array.
            if (static_cast<uint64_t>(clip.m_FrameCount) * clip.m_CurveCount != clip.m_SampleArray.m_Count)
                return "the dense sample count is not the frame count times the curve count";
            return nullptr;
        }

        // Evaluates the cubic in nested form, with d measured from the key's own time. An entry of
        // time 1 and coefficients 0, 0, 2, 5 gives 2 * 0.5 + 5 = 6 at time 1.5.
        float EvaluateCacheEntry(const float* entry, float time)
        {
            const float d = time - entry[0];
            return ((entry[1] * d + entry[2]) * d + entry[3]) * d + entry[4];
        }

        // The two frame rows a dense sample blends and the blend factor.
        struct DenseFrames
        {
            const float* a;
            const float* b;
            float r;
        };

        // Needs at least one frame, or the last frame index would wrap; both callers handle an
        // empty clip first. With a begin time of 0 and 30 frames per second, time 0.05 is position
        // 1.5, so rows 1 and 2 are blended by 0.5.
        DenseFrames FindDenseFrames(const DenseClip& clip, float time)
        {
            const float position = (time - clip.m_BeginTime) * clip.m_SampleRate;
            float whole;
            const float r = std::modf(position, &whole);
            const uint32_t last = static_cast<uint32_t>(clip.m_FrameCount - 1);
            // Compared as floats before the conversion: a far or non-finite time must not overflow it, and
            // a whole frame below the (possibly rounded) last frame converts to at most the last frame.
            const auto clampFrame = [last](float frame) -> uint32_t {
                // Written as a negated test so that NaN, which fails every comparison, also lands
                // on frame 0.
                if (!(frame > 0.0f))
                    return 0;
                return frame >= static_cast<float>(last) ? last : static_cast<uint32_t>(frame);
            };
            const float* samples = clip.m_SampleArray.begin();
            // From the last frame on, both rows are the last one, so a finite blend factor no
            // longer changes the result. The row offsets fit in 32 bits because they stay below
            // the sample count.
            return {samples + clampFrame(whole) * clip.m_CurveCount, samples + clampFrame(whole + 1.0f) * clip.m_CurveCount, r};
        }
    }

    const char* FindClipFault(const Clip& clip)
    {
        if (const char* fault = FindStreamedClipFault(clip.m_StreamedClip))
            return fault;
        if (const char* fault = FindDenseClipFault(clip.m_DenseClip))
            return fault;
        // Summed in 64 bits, so the sum itself cannot wrap. GetClipCurveCount adds the same counts
        // in 32 bits and is exact only for clips that pass this test.
        const uint64_t curveCount = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.m_Count;
        if (curveCount > std::numeric_limits<uint32_t>::max())
            return "the clip has too many curves";
        return nullptr;
    }

    uint32_t GetClipCurveCount(const Clip& clip)
    {
        return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.m_Count;
    }

    // The start time of minus infinity makes the first seek to a finite time read forward from the
    // first frame. Without streamed curves the cache stays null, and that counts as success.
    bool CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& streamed, memory::Allocator& allocator)
    {
        const uint32_t curveCount = clip.curveCount;
        streamed.m_CurveCount = curveCount;
        streamed.m_Time = -std::numeric_limits<float>::infinity();
        streamed.m_ReadPosition = 0;
        streamed.m_Cache = nullptr;
        if (curveCount == 0)
            return true;
        const size_t bytes = size_t(curveCount) * kCacheEntryFloats * sizeof(float);
        streamed.m_Cache = static_cast<float*>(allocator.Allocate(bytes, 4));
        if (streamed.m_Cache == nullptr)
            return false;
        // A curve sampled before its first key reads 0 rather than whatever the memory held.
        std::memset(streamed.m_Cache, 0, bytes);
        return true;
    }

    // On failure nothing stays allocated: the record is given back when its cache cannot be made.
    ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, memory::Allocator& allocator)
    {
        ClipMemory* memory = allocator.Construct<ClipMemory>(8);
        if (memory == nullptr)
            return nullptr;
        if (!CreateStreamedClipMemory(clip.m_StreamedClip, memory->m_StreamedClipCache, allocator))
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        const uint32_t curveCount = clip.m_StreamedClip.curveCount;
        // Never more constants than the clip holds: the copy reads them from the clip.
        const uint64_t sampled = uint64_t(curveCount) + clip.m_DenseClip.m_CurveCount;
        // With 10 streamed, 5 dense and 4 constant curves, a total of 17 asks for 2 constants, 30
        // asks for 15 and is cut to 4, and 12 asks for none. The total limits constants only; the
        // streamed and dense curves are sampled in full even when it is smaller.
        const uint32_t requested = totalCurveCount > sampled ? static_cast<uint32_t>(totalCurveCount - sampled) : 0;
        memory->m_ConstantClipValueCount = std::min(requested, clip.m_ConstantClip.data.m_Count);
        return memory;
    }

    void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
    {
        if (memory == nullptr)
            return;
        // The cache goes first, since its pointer is stored in the record released next.
        allocator.Deallocate(memory->m_StreamedClipCache.m_Cache);
        allocator.Deallocate(memory);
    }

    // A count of 0 gives a record with null values, which is not a failure. The values are not set
    // here, so they must be evaluated before they are read.
    ClipOutput* CreateClipOutput(uint32_t valueCount, memory::Allocator& allocator)
    {
        ClipOutput* output = allocator.Construct<ClipOutput>(8);
        if (output == nullptr || valueCount == 0)
            return output;
        output->m_Values = static_cast<float*>(allocator.Allocate(size_t(valueCount) * sizeof(float), 4));
        if (output->m_Values == nullptr)
        {
            allocator.Deallocate(output);
            return nullptr;
        }
        return output;
    }

    void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
    {
        if (output == nullptr)
            return;
        allocator.Deallocate(output->m_Values);
        allocator.Deallocate(output);
    }

    // Brings the cache to the given time by applying the frames not yet read. With frames at 0, 1
    // and 2, a seek to 1.5 applies the first two and stops at the third; a following seek to 1.8
    // applies none, and one to 0.5 starts over.
    void SeekStreamedClip(const StreamedClip& clip, StreamedClipMemory& memory, float time)
    {
        if (time == memory.m_Time)
            return;
        // Frames can only be walked forward, so an earlier time replays the stream from its start.
        uint32_t position = time < memory.m_Time ? 0 : static_cast<uint32_t>(memory.m_ReadPosition) / sizeof(uint32_t);
        const uint32_t* words = clip.data.begin();
        const uint32_t wordCount = clip.data.m_Count;
        // A frame exactly at the time is applied, so a curve takes the new key's value at the
        // key's time.
        for (uint32_t keys; (keys = CompleteFrameKeyCount(words, wordCount, position)) != 0 && WordAsFloat(words[position]) <= time;
             position += kFrameHeaderWords + kKeyWords * keys)
        {
            const float frameTime = WordAsFloat(words[position]);
            const uint32_t* key = words + position + kFrameHeaderWords;
            for (uint32_t k = 0; k < keys; ++k, key += kKeyWords)
            {
                // Later frames overwrite earlier ones, which leaves each keyed curve with its
                // latest key. The index is trusted to be below the curve count, as FindClipFault
                // checks.
                float* entry = memory.m_Cache + size_t(key[0]) * kCacheEntryFloats;
                entry[0] = frameTime;
                std::memcpy(entry + 1, key + 1, 4 * sizeof(float));
            }
        }
        memory.m_Time = time;
        // Fits the signed field because FindClipFault limits the word count to
        // kMaximumStreamWords.
        memory.m_ReadPosition = static_cast<int32_t>(position * sizeof(uint32_t));
    }

    void SampleStreamedClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* output)
    {
        SeekStreamedClip(clip, memory, time);
        const float* entry = memory.m_Cache;
        for (uint32_t curve = 0; curve < memory.m_CurveCount; ++curve, entry += kCacheEntryFloats)
            output[curve] = EvaluateCacheEntry(entry, time);
    }

    // The seek applies the keys of all curves, so further queries at the same time cost one cubic
    // each. The index must be below the streamed curve count.
    float SampleStreamedClipAtIndex(const StreamedClip& clip, StreamedClipMemory& memory, float time, uint32_t index)
    {
        SeekStreamedClip(clip, memory, time);
        return EvaluateCacheEntry(memory.m_Cache + size_t(index) * kCacheEntryFloats, time);
    }

    void SampleDenseClip(const DenseClip& clip, float time, float* output)
    {
        // Curves without frames read 0; FindDenseFrames cannot be called for them.
        if (clip.m_FrameCount <= 0)
        {
            std::fill_n(output, clip.m_CurveCount, 0.0f);
            return;
        }
        const DenseFrames frames = FindDenseFrames(clip, time);
        for (uint32_t curve = 0; curve < clip.m_CurveCount; ++curve)
            output[curve] = frames.a[curve] + frames.r * (frames.b[curve] - frames.a[curve]);
    }

    float SampleDenseClipAtIndex(const DenseClip& clip, float time, uint32_t index)
    {
        if (clip.m_FrameCount <= 0)
            return 0.0f;
        const DenseFrames frames = FindDenseFrames(clip, time);
        return frames.a[index] + frames.r * (frames.b[index] - frames.a[index]);
    }

    // The count must not exceed the constants held; CreateClipMemory caps it for EvaluateClip.
    void CopyConstantClip(const ConstantClip& clip, uint32_t count, float* output)
    {
        std::copy_n(clip.data.begin(), count, output);
    }

    float CopyConstantClipAtIndex(const ConstantClip& clip, uint32_t index)
    {
        return clip.data[index];
    }

    // The memory must have been created for this clip, and the output needs room for all streamed
    // and dense curves plus the constants counted in the memory.
    void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
    {
        float* destination = output.m_Values;
        const uint32_t streamedCount = clip.m_StreamedClip.curveCount;
        if (streamedCount > 0)
        {
            SampleStreamedClip(clip.m_StreamedClip, memory.m_StreamedClipCache, time, destination);
            destination += streamedCount;
        }
        if (clip.m_DenseClip.m_CurveCount > 0)
        {
            SampleDenseClip(clip.m_DenseClip, time, destination);
            destination += clip.m_DenseClip.m_CurveCount;
        }
        if (memory.m_ConstantClipValueCount > 0)
            CopyConstantClip(clip.m_ConstantClip, memory.m_ConstantClipValueCount, destination);
    }

    // With 3 streamed and 2 dense curves, index 4 is dense curve 1 and index 6 is constant 1.
    // Constants come straight from the clip, so the memory's constant count does not limit them.
    float EvaluateClipAtIndex(const Clip& clip, float time, ClipMemory& memory, uint32_t index)
    {
        const uint32_t streamedCount = clip.m_StreamedClip.curveCount;
        if (index < streamedCount)
            return SampleStreamedClipAtIndex(clip.m_StreamedClip, memory.m_StreamedClipCache, time, index);
        const uint32_t denseIndex = index - streamedCount;
        if (denseIndex >= clip.m_DenseClip.m_CurveCount)
            return CopyConstantClipAtIndex(clip.m_ConstantClip, denseIndex - clip.m_DenseClip.m_CurveCount);
        return SampleDenseClipAtIndex(clip.m_DenseClip, time, denseIndex);
    }
}
