// Dedicated pixel kernels against the generic shift-and-mask blitter on the same 1024 x 1024 images,
// with a plain memcpy of the source as the baseline. Every dedicated kernel should run at least
// twice as fast as its generic counterpart.
#include "BenchBaselines.h"
#include "Runtime/Graphics/Image/Blitter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
const int kSide = 1024;
const int kScaledSide = 1000; // destination side of the scaling kinds
// Indexed by the known-format constants, so the order must follow theirs.
const char* const kNames[] = {"L8", "RGB332", "RGB565", "RGB888", "ARGB1555", "ARGB4444", "ARGB8888"};

// Pixel storage with an image view onto it. The view points into the vector, so the bytes must not
// be resized after construction.
struct Buffer
{
    std::vector<uint8_t> bytes;
    BlitImage view;
    Buffer(int known, int side)
    {
        const PixelFormat& format = GetKnownFormat(known);
        // The size_t cast widens the product before it is multiplied out. The 16 extra bytes lie
        // beyond the last row, outside the image.
        bytes.resize(size_t(side) * side * format.GetBytesPerPixel() + 16);
        // The fixed seed gives the dedicated and generic runs identical source pixels.
        std::mt19937 random(1);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        view.Init(side, side, side * int(format.GetBytesPerPixel()), format, bytes.data());
    }
};

// Both variants share everything except the setup call, which is made before the loop so that only
// the blit is timed.
void RunBlit(benchmark::State& state, int destination, int source, uint32_t kind, bool dedicated)
{
    const bool scaled = (kind & kBlitKindScale) != 0;
    Buffer in(source, kSide), out(destination, scaled ? kScaledSide : kSide);
    Blitter blitter;
    if (dedicated)
        Blitter::Setup(blitter, out.view.format, in.view.format, kind);
    else
        Blitter::SetupGeneric(blitter, out.view.format, in.view.format, kind);
    for (auto _ : state)
    {
        RunBlitter(blitter, out.view, in.view);
        // Without these two lines the compiler could treat the written pixels as unused.
        benchmark::DoNotOptimize(out.bytes.data());
        benchmark::ClobberMemory();
    }
    // Items are destination pixels: 1,000,000 for a scaled blit and 1,048,576 otherwise.
    state.SetItemsProcessed(state.iterations() * int64_t(out.view.width) * out.view.height);
}

int RegisterAll()
{
    benchmark::RegisterBenchmark("Baseline/memcpy_ARGB8888", [](benchmark::State& state) { MemcpyPixelsBaseline(state, kSide, kSide); });
    const char* const kinds[] = {"Convert", "ScaledConvert"};
    for (int k = 0; k < 2; ++k)
    {
        const uint32_t kind = k == 0 ? uint32_t(kBlitKindConvert) : uint32_t(kBlitKindConvert | kBlitKindScale);
        for (int d = kKnownRGB332; d < kKnownFormatCount; ++d)
            for (int s = kKnownRGB332; s < kKnownFormatCount; ++s)
            {
                // Equal formats need no conversion.
                if (d == s)
                    continue;
                // This gives names such as ScaledConvert/RGB565_to_ARGB8888, to which the variant
                // is added.
                const std::string name = std::string(kinds[k]) + "/" + kNames[s] + "_to_" + kNames[d];
                // The lambdas capture by value because they run long after these loop variables
                // are gone.
                for (bool dedicated : {true, false})
                    benchmark::RegisterBenchmark((name + (dedicated ? "/dedicated" : "/generic")).c_str(),
                                                 [=](benchmark::State& state) { RunBlit(state, d, s, kind, dedicated); });
            }
    }
    // Filtered scaling is measured within one format, so source and destination are the same.
    for (int f : {kKnownRGB565, kKnownRGB888, kKnownARGB1555, kKnownARGB4444, kKnownARGB8888})
        for (bool dedicated : {true, false})
            benchmark::RegisterBenchmark((std::string("Bilinear/") + kNames[f] + (dedicated ? "/dedicated" : "/generic")).c_str(),
                                         [=](benchmark::State& state) {
                                             RunBlit(state, f, f, kBlitKindScale | kBlitKindFilter, dedicated);
                                         });
    return 0;
}
// Initializing this constant registers the benchmarks before main starts; the value itself carries
// no meaning.
const int kRegistered = RegisterAll();
} // namespace
