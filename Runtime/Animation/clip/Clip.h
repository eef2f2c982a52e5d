#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"
#include "Runtime/Animation/sorvik/Memory.h"

#include <cstdint>
#include <limits>

// The sampled curves of an Animator clip: streamed curves (piecewise cubics in a time-ordered key stream),
// dense curves (values at a fixed sample rate) and constant values. Curves are numbered streamed first,
// then dense, then constant; sampling writes them in that order.
namespace sorvik
{
    // Key stream, as 32-bit words: frames in ascending time, each a time (float), a key count K and K keys
    // of five words (curve index, then c0 ... c3: the curve's value from the frame's time T until its next
    // key is c3 + d (c2 + d (c1 + d c0)), d = t - T). An end frame, later than every sampled time, closes
    // the stream; its keys are never read. A frame without keys or whose keys do not fit in the data ends
    // the stream as well.
    struct StreamedClip
    {
        static constexpr const char* kTypeName = "StreamedClip";

        OffsetPtrArray<uint32_t> data;
        uint32_t curveCount = 0;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(data, "data", 4);
            blob.Value(curveCount, "curveCount");
        }
    };

    // m_SampleArray holds m_FrameCount x m_CurveCount values, frame-major.
    struct DenseClip
    {
        static constexpr const char* kTypeName = "DenseClip";

        int m_FrameCount = 0;
        uint32_t m_CurveCount = 0;
        float m_SampleRate = 0.0f;  // frames per second
        float m_BeginTime = 0.0f;   // seconds, time of frame 0
        OffsetPtrArray<float> m_SampleArray;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(m_FrameCount, "m_FrameCount");
            blob.Value(m_CurveCount, "m_CurveCount");
            blob.Value(m_SampleRate, "m_SampleRate");
            blob.Value(m_BeginTime, "m_BeginTime");
            blob.Array(m_SampleArray, "m_SampleArray", 4);
        }
    };

    struct ConstantClip
    {
        static constexpr const char* kTypeName = "ConstantClip";

        OffsetPtrArray<float> data;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(data, "data", 4);
        }
    };

    struct Clip
    {
        static constexpr const char* kTypeName = "Clip";

        StreamedClip m_StreamedClip;
        DenseClip m_DenseClip;
        ConstantClip m_ConstantClip;
        // One value constant per curve, in curve order.
        OffsetPtr<ValueArrayConstant> m_Binding;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_StreamedClip, "m_StreamedClip");
            blob.Record(m_DenseClip, "m_DenseClip");
            blob.Record(m_ConstantClip, "m_ConstantClip");
            blob.Pointer(m_Binding, "m_Binding", 8);
        }
    };

    // Where a clip's data contradicts itself in a way that would make sampling read outside it: null when
    // the clip is sound, else a short description. Run on every clip read from outside data.
    const char* FindClipFault(const Clip& clip);

    // The per-animator cache of a streamed clip: one entry of five floats (key time, c0 ... c3) per curve.
    struct StreamedClipMemory
    {
        float* m_Cache = nullptr;
        uint32_t m_CurveCount = 0;
        float m_Time = -std::numeric_limits<float>::infinity();  // the time last sought
        int32_t m_ReadPosition = 0;  // byte offset of the next unread frame
    };

    struct ClipMemory
    {
        StreamedClipMemory m_StreamedClipCache;
        uint32_t m_ConstantClipValueCount = 0;
    };

    struct ClipOutput
    {
        float* m_Values = nullptr;
    };

    uint32_t GetClipCurveCount(const Clip& clip);

    // totalCurveCount is the number of values the caller samples: the clip's curve count, or a count the
    // caller keeps for the clip. Null when the allocator fails.
    ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, memory::Allocator& allocator);
    // The streamed part of a clip memory: the cache of one entry per streamed curve, nothing sought yet.
    // False when the allocator fails.
    bool CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory, memory::Allocator& allocator);
    void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
    ClipOutput* CreateClipOutput(uint32_t valueCount, memory::Allocator& allocator);
    void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

    // Fills the output with the values of the streamed, dense and constant curves at the time.
    void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
    // The value of one curve; index below the clip's curve count.
    float EvaluateClipAtIndex(const Clip& clip, float time, ClipMemory& memory, uint32_t index);

    // The store samplers behind the two operations above.
    void SeekStreamedClip(const StreamedClip& clip, StreamedClipMemory& memory, float time);
    void SampleStreamedClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* output);
    float SampleStreamedClipAtIndex(const StreamedClip& clip, StreamedClipMemory& memory, float time, uint32_t index);
    void SampleDenseClip(const DenseClip& clip, float time, float* output);
    float SampleDenseClipAtIndex(const DenseClip& clip, float time, uint32_t index);
    void CopyConstantClip(const ConstantClip& clip, uint32_t count, float* output);
    float CopyConstantClipAtIndex(const ConstantClip& clip, uint32_t index);
}
