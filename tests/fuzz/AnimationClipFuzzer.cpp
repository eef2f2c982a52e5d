// A clip's muscle constant read from bytes, as it is read from a bundle, then its curves sampled forward,
// backward and far outside their range. Malformed input must end in an error report and an empty
// allocator, never a fault; a constant that is accepted must sample without reading outside itself.

#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DynamicArray<uint8_t> buffer;
    buffer.Assign(data, data + size);
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cacher, 0, size);
    sorvik::memory::ChainedAllocator blobs(sorvik::memory::ChainedAllocator::kAssetBlockSize);
    sorvik::ClipMuscleConstant* constant = sorvik::ReadClipMuscleConstant(transfer, blobs, size, "fuzz");
    transfer.GetCachedReader().End();
    if (constant == nullptr)
        return 0;

    const sorvik::Clip& clip = *constant->m_Clip;
    const uint32_t curveCount = sorvik::GetClipCurveCount(clip);
    sorvik::memory::SorvikAllocator heap(kMemAnimation);
    sorvik::ClipMemory* memory = sorvik::CreateClipMemory(clip, curveCount, heap);
    sorvik::ClipOutput* output = sorvik::CreateClipOutput(curveCount, heap);
    if (memory != nullptr && output != nullptr)
    {
        const float inf = std::numeric_limits<float>::infinity();
        for (float time : {0.0f, 0.5f, 1.0f, 0.25f, 1.0e9f, -1.0e9f, inf, -inf, std::nanf(""), 0.75f})
        {
            sorvik::EvaluateClip(clip, time, *memory, *output);
            if (curveCount > 0)
                sorvik::EvaluateClipAtIndex(clip, time, *memory, curveCount - 1);
        }
    }
    sorvik::DestroyClipMemory(memory, heap);
    sorvik::DestroyClipOutput(output, heap);
    return 0;
}
