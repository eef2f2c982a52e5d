// ns per call of the hot maths paths, each beside a plain scalar baseline of the same work.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
// Inputs per iteration. Each batch benchmark multiplies its iterations by this, so the item rate
// is per call.
const int kBatch = 256;

// The same seed always gives the same matrices on a given library, so the two multiply benchmarks
// get identical inputs.
std::vector<Matrix4x4f> RandomMatrices(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<Matrix4x4f> matrices(kBatch);
    for (Matrix4x4f& m : matrices)
        for (float& e : m.m_Data)
            e = value(random);
    return matrices;
}

// The baseline: the textbook triple loop over rows, columns and the inner index.
__attribute__((noinline)) void ReferenceMultiply(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Matrices are stored by column: row r of column c is at c * 4 + r, so row 1 of column 2 is
    // element 9. The result is written while the inputs are still being read, so out must not be a
    // or b.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m_Data[k * 4 + r] * b.m_Data[c * 4 + k];
            out.m_Data[c * 4 + r] = sum;
        }
}

// Both versions are called through this pointer, so each carries the same call cost and the
// difference lies in the multiplication.
typedef void (*MultiplyFunction)(const Matrix4x4f&, const Matrix4x4f&, Matrix4x4f&);

void RunMultiplyBatch(benchmark::State& state, MultiplyFunction multiply)
{
    std::vector<Matrix4x4f> a = RandomMatrices(1), b = RandomMatrices(2), out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            multiply(a[i], b[i], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Matrix4x4Multiply(benchmark::State& state) { RunMultiplyBatch(state, MultiplyMatrices4x4); }
BENCHMARK(BM_Matrix4x4Multiply);

void BM_Matrix4x4MultiplyScalarBaseline(benchmark::State& state) { RunMultiplyBatch(state, ReferenceMultiply); }
BENCHMARK(BM_Matrix4x4MultiplyScalarBaseline);

void BM_QuaternionRotateVector(benchmark::State& state)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<Quaternionf> rotations(kBatch);
    std::vector<Vector3f> vectors(kBatch), out(kBatch);
    for (int i = 0; i < kBatch; ++i)
    {
        rotations[i] = Normalize(Quaternionf(value(random), value(random), value(random), value(random)));
        vectors[i] = Vector3f(value(random), value(random), value(random));
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            out[i] = RotateVectorByQuat(rotations[i], vectors[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QuaternionRotateVector);

// Keys sit at whole times from 0 to keys - 1. The remainder makes the values jump about in a
// repeatable way: 0, 4, 8, 1 and so on. Both ends get the same wrap mode.
AnimationCurve MakeCurve(int keys, int wrap)
{
    AnimationCurve curve;
    for (int i = 0; i < keys; ++i)
        curve.AddKey(Keyframe(float(i), float((i * 37) % 11), 0.5f, -0.25f));
    curve.m_PreInfinity = curve.m_PostInfinity = wrap;
    return curve;
}

// Playback: times advance by a frame step, so most calls hit the segment cache.
void BM_CurveEvaluatePlayback(benchmark::State& state)
{
    // Sixteen keys cover the times 0 to 15, and the benchmark argument picks the wrap mode.
    AnimationCurve curve = MakeCurve(16, int(state.range(0)));
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += 1.0f / 60.0f;
        // The sweep runs from -5 to 40, well beyond the keys on both sides, so each wrap mode is
        // exercised before, within and after the curve.
        if (t > 40.0f)
            t = -5.0f;
    }
}
BENCHMARK(BM_CurveEvaluatePlayback)->Arg(kCurveWrapClamp)->Arg(kCurveWrapRepeat)->Arg(kCurveWrapPingPong);

// Random access: every call misses the cache and searches.
void BM_CurveEvaluateRandomTimes(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve(16, kCurveWrapClamp);
    std::mt19937 random(4);
    // Times stay within the keys, so wrapping plays no part and the cost is that of finding and
    // evaluating a segment.
    std::uniform_real_distribution<float> time(0.0f, 15.0f);
    // Drawn in advance to keep the random generator out of the timed loop.
    std::vector<float> times(kBatch);
    for (float& t : times)
        t = time(random);
    for (auto _ : state)
        for (float t : times)
            benchmark::DoNotOptimize(curve.Evaluate(t));
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CurveEvaluateRandomTimes);
}
