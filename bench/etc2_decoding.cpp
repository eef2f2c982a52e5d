// Software ETC2 / EAC decoding of a 1024 x 1024 image in each of the three formats, in megapixels per
// second, beside a memcpy of the decoded size as the baseline.
#include "BenchBaselines.h"
#include "Runtime/Graphics/Compression/ETC2Decoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kSide = 1024;

// Random blocks exercise every mode: the mode follows from the random base and difference bits.
std::vector<uint8_t> RandomBlocks(int blockBytes)
{
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * blockBytes);
    std::mt19937 random(3);
    for (uint8_t& b : blocks)
        b = uint8_t(random());
    return blocks;
}

template <void (*Decode)(uint8_t*, const uint8_t*, int, int, int, int)>
void DecodeImage(benchmark::State& state, int blockBytes)
{
    const std::vector<uint8_t> source = RandomBlocks(blockBytes);
    std::vector<uint8_t> destination(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        Decode(destination.data(), source.data(), kSide, kSide, kSide, kSide);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

void BM_ETC2_RGB(benchmark::State& state) { DecodeImage<DecompressETC2RGBToRGBA32>(state, 8); }
void BM_ETC2_RGBA1(benchmark::State& state) { DecodeImage<DecompressETC2RGBA1ToRGBA32>(state, 8); }
void BM_ETC2_RGBA8(benchmark::State& state) { DecodeImage<DecompressETC2RGBA8ToRGBA32>(state, 16); }

void BM_MemcpyBaseline(benchmark::State& state)
{
    MemcpyPixelsBaseline(state, kSide, kSide);
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_MemcpyBaseline);
BENCHMARK(BM_ETC2_RGB);
BENCHMARK(BM_ETC2_RGBA1);
BENCHMARK(BM_ETC2_RGBA8);
