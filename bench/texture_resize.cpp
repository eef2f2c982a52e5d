// The photo screen's bilinear resize of a 3000 x 2000 picture to 1024 x 682: sliced over the
// processors this process may run on (the engine's job scheduler plus the calling thread), beside a
// plain single-threaded bilinear loop over the same pixels. The target: resize time at most 1.5 x
// (plain time / slices used); the slices used are reported as the counter "slices".

#include <benchmark/benchmark.h>

#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Scripting/Jobs/JobInternalCalls.h"
#include "Scripts/Game/Photos/TextureResizer.h"

#include <sched.h>

#include <cmath>
#include <vector>

namespace
{
using VornaEngine::Color;

constexpr int kSourceWidth = 3000, kSourceHeight = 2000, kTargetWidth = 1024, kTargetHeight = 682;

const std::vector<Color>& Source()
{
    static const std::vector<Color> pixels = [] {
        std::vector<Color> p(size_t(kSourceWidth) * kSourceHeight);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = Color(float(i % 251) / 251.0f, float(i % 241) / 241.0f, float(i % 239) / 239.0f, 1.0f);
        return p;
    }();
    return pixels;
}

int AvailableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return CPU_COUNT(&set);
}

void BM_ResizeSliced(benchmark::State& state)
{
    static const bool ready = [] {
        RegisterInternalCalls(kJobInternalCalls);
        if (GetJobScheduler() == nullptr)
            CreateJobScheduler();
        return true;
    }();
    (void)ready;
    const std::vector<Color>& source = Source();
    std::vector<Color> target(size_t(kTargetWidth) * kTargetHeight);
    const int processors = state.range(0) > 0 ? int(state.range(0)) : AvailableProcessors();
    const FarmGame::ResizeJob job = FarmGame::TextureResizer::MakeJob(
        source.data(), kSourceWidth, kSourceHeight, target.data(), kTargetWidth, kTargetHeight, true);
    for (auto _ : state)
    {
        FarmGame::TextureResizer::ResizePixels(job, processors);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["slices"] = double(FarmGame::TextureResizer::Slices(kTargetHeight, processors).size());
}

// The baseline: the same bilinear sampling as one straight loop on one thread.
void BM_ResizePlainLoop(benchmark::State& state)
{
    const std::vector<Color>& source = Source();
    std::vector<Color> target(size_t(kTargetWidth) * kTargetHeight);
    const float rx = float(kSourceWidth - 1) / float(kTargetWidth);
    const float ry = float(kSourceHeight - 1) / float(kTargetHeight);
    for (auto _ : state)
    {
        for (int y = 0; y < kTargetHeight; ++y)
        {
            const float sy = float(y) * ry;
            const int y0 = int(sy);
            const float ty = sy - float(y0);
            const Color* r1 = &source[size_t(y0) * kSourceWidth];
            const Color* r2 = &source[size_t(y0 + 1) * kSourceWidth];
            for (int x = 0; x < kTargetWidth; ++x)
            {
                const float sx = float(x) * rx;
                const int x0 = int(sx);
                const float tx = sx - float(x0);
                Color& out = target[size_t(y) * kTargetWidth + x];
                const auto mix = [&](float Color::*c) {
                    const float upper = r1[x0].*c + (r1[x0 + 1].*c - r1[x0].*c) * tx;
                    const float lower = r2[x0].*c + (r2[x0 + 1].*c - r2[x0].*c) * tx;
                    return upper + (lower - upper) * ty;
                };
                out = Color(mix(&Color::r), mix(&Color::g), mix(&Color::b), mix(&Color::a));
            }
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// Argument 0: every available processor; 1: one slice on the calling thread.
BENCHMARK(BM_ResizeSliced)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizePlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
