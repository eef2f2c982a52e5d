// An animation clip read from its stored bytes, as it is read from a bundle: checked, loaded, its range
// taken, its keyed curves evaluated, its muscle constant's curves sampled forward, backward and far
// outside their range, and the clip written back. Malformed input must end in error reports and a clip
// that is safe to use, never a fault; an accepted constant must sample without reading outside itself.

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    const float kTimes[] = {0.0f, 0.5f, 1.0f, 0.25f, 1.0e9f, -1.0e9f, kInfinity, -kInfinity, std::nanf(""), 0.75f};

    void SampleMuscleClip(const sorvik::ClipMuscleConstant& constant)
    {
        const sorvik::Clip& clip = *constant.m_Clip;
        const uint32_t curveCount = sorvik::GetClipCurveCount(clip);
        sorvik::memory::SorvikAllocator heap(kMemAnimation);
        sorvik::ClipMemory* memory = sorvik::CreateClipMemory(clip, curveCount, heap);
        sorvik::ClipOutput* output = sorvik::CreateClipOutput(curveCount, heap);
        if (memory != nullptr && output != nullptr)
        {
            for (float time : kTimes)
            {
                sorvik::EvaluateClip(clip, time, *memory, *output);
                if (curveCount > 0)
                    sorvik::EvaluateClipAtIndex(clip, time, *memory, curveCount - 1);
            }
        }
        sorvik::DestroyClipMemory(memory, heap);
        sorvik::DestroyClipOutput(output, heap);
    }

    template<class Record>
    void EvaluateCurves(std::vector<Record>& records)
    {
        for (Record& record : records)
        {
            for (float time : kTimes)
                record.curve.Evaluate(time);
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationClip clip(kMemAnimation);
    fuzz::ReadObject(clip, data, size);
    clip.CheckConsistency();
    clip.PostLoad(3);

    clip.GetRange();
    EvaluateCurves(clip.m_RotationCurves);
    EvaluateCurves(clip.m_PositionCurves);
    EvaluateCurves(clip.m_ScaleCurves);
    EvaluateCurves(clip.m_FloatCurves);
    if (const sorvik::ClipMuscleConstant* constant = clip.GetMuscleClipConstant())
        SampleMuscleClip(*constant);

    DynamicArray<uint8_t> written;
    fuzz::WriteObject(clip, written);
    return 0;
}
