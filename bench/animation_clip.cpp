// Sampling a clip of 200 streamed curves at 10 000 increasing times, beside the baseline of evaluating
// the same 200 keyed curves one by one at the same times. The clip should cost at most 1.5x the baseline.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Animation/clip/ClipBuilder.h"

namespace
{
const int kCurveCount = 200;
const int kSampleCount = 10000;
const float kDuration = 10.0f;

std::vector<AnimationCurve> MakeCurves()
{
    // The fixed seed makes each call return identical curves, so the clip and its baseline work on
    // the same keys although each builds its own set.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_real_distribution<float> gap(0.05f, 0.5f);
    std::vector<AnimationCurve> curves(kCurveCount);
    for (AnimationCurve& curve : curves)
    {
        // Gaps of 0.05 to 0.5 s give a curve roughly 20 to 200 keys, about 36 at the mean gap of
        // 0.275 s. C++ leaves the order of the three draws in one call open, so another compiler
        // may build different curves.
        for (float time = 0.0f; time < kDuration; time += gap(random))
            curve.AddKey(Keyframe(time, value(random), value(random), value(random)));
        // The loop stops short of kDuration, so this key comes last and every curve spans the
        // whole sampled range.
        curve.AddKey(Keyframe(kDuration, value(random), 0.0f, 0.0f));
    }
    return curves;
}

// Sample 5000 gives 5.0 s and the last one, 9999, gives 9.999 s, so the end key's own time is
// never reached.
float SampleTime(int sample) { return kDuration * float(sample) / float(kSampleCount); }

void BM_ClipSampleStreamed(benchmark::State& state)
{
    std::vector<AnimationCurve> curves = MakeCurves();
    sorvik::ClipContent content;
    content.streamedKeys = sorvik::BuildStreamedKeys(curves.data(), kCurveCount);
    content.streamedCurveCount = kCurveCount;
    sorvik::memory::ChainedAllocator blobs(sorvik::memory::ChainedAllocator::kAssetBlockSize);
    sorvik::memory::SorvikAllocator heap(kMemAnimation);
    const sorvik::Clip* clip = sorvik::CreateClip(content, blobs);
    // Made once and kept across iterations, so time only runs forward within an iteration and
    // jumps from 9.999 s back to 0 when the next one starts.
    sorvik::ClipMemory* memory = sorvik::CreateClipMemory(*clip, kCurveCount, heap);
    sorvik::ClipOutput* output = sorvik::CreateClipOutput(kCurveCount, heap);
    for (auto _ : state)
    {
        for (int sample = 0; sample < kSampleCount; ++sample)
        {
            sorvik::EvaluateClip(*clip, SampleTime(sample), *memory, *output);
            // Together with the clobber below, this forces the values of every sample to be
            // written, not just those of the last.
            benchmark::DoNotOptimize(output->m_Values);
            benchmark::ClobberMemory();
        }
    }
    // Two million curve evaluations per iteration, counted the same way in the baseline, so the
    // two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * int64_t(kSampleCount) * kCurveCount);
    sorvik::DestroyClipMemory(memory, heap);
    sorvik::DestroyClipOutput(output, heap);
}
BENCHMARK(BM_ClipSampleStreamed)->Unit(benchmark::kMillisecond);

void BM_ClipSampleCurvesBaseline(benchmark::State& state)
{
    std::vector<AnimationCurve> curves = MakeCurves();
    std::vector<float> values(kCurveCount);
    for (auto _ : state)
    {
        for (int sample = 0; sample < kSampleCount; ++sample)
        {
            const float time = SampleTime(sample);
            for (int curve = 0; curve < kCurveCount; ++curve)
                values[curve] = curves[curve].EvaluateClamped(time);
            benchmark::DoNotOptimize(values.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSampleCount) * kCurveCount);
}
BENCHMARK(BM_ClipSampleCurvesBaseline)->Unit(benchmark::kMillisecond);
}  // namespace
