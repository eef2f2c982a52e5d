#pragma once
// Baselines that the image benchmarks measure themselves against in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Copies width x height 32-bit pixels with memcpy, counting pixels as items.
inline void MemcpyPixelsBaseline(benchmark::State& state, int width, int height)
{
    std::vector<uint8_t> source(size_t(width) * height * 4, 1), destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}
