// Particle drawing: writing 100 000 billboard quads against a plain loop writing the same 52-byte vertices
// (view-space centre, rotated corners, normal, colour, uv, tangent) into the same memory (target: at most
// 1.5x). Sorting 100 000 particles by view depth (sort mode 1) against std::sort of the same
// keys followed by the same permutation gathered into every particle array (target: at most 1.5x).
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSorting.h"
#include "Runtime/Particles/ParticleVertices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
// Compares the engine's particle sorting and quad writing with hand-written loops over identical
// input. MakeUnsorted generates the same particles for all four benchmarks. The two sorting
// benchmarks restore that order through CopyParticles before each timed pass, while the two quad
// benchmarks only read the particles and overwrite one output buffer.
constexpr size_t kSortParticles = 100000;

ParticleArrays MakeUnsorted()
{
    ParticleArrays particles;
    particles.SetParticleCount(kSortParticles);
    uint32_t state = 12345u;
    for (size_t i = 0; i < kSortParticles; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and repeats
        // exactly from the fixed starting value.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits convert to float exactly and scale to a depth from 0 down to just
        // above -100; 8388608, for example, gives -50.
        const float z = -static_cast<float>(state >> 8) * (100.0f / 16777216.0f);
        particles.position[i] = Vector3f(1.0f, 2.0f, z);
        particles.velocity[i] = Vector3f(0.0f, 1.0f, 0.0f);
        particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.rotation[i] = 0.0f;
        particles.size[i] = 1.0f;
        particles.color[i] = ColorRGBA32(255, 255, 255, 255);
        particles.seed[i] = state;
        particles.remainingLifetime[i] = 1.0f;
        particles.startLifetime[i] = 2.0f;
    }
    return particles;
}

// Sorting works in place, so each pass needs the generated order back; without this, later passes
// would measure input that is already sorted.
void CopyParticles(const ParticleArrays& from, ParticleArrays& to)
{
    to.SetParticleCount(0);
    to.SetParticleCount(from.GetParticleCount());
    to.AppendFrom(from, 0, false, false);
}

void BM_SortByDepth(benchmark::State& state)
{
    const ParticleArrays unsorted = MakeUnsorted();
    ParticleArrays particles;
    Matrix4x4f view;
    view.SetIdentity();
    for (auto _ : state)
    {
        // The copy is kept out of the measurement, leaving just the sort between ResumeTiming and
        // the end of the iteration.
        state.PauseTiming();
        CopyParticles(unsorted, particles);
        state.ResumeTiming();
        SortParticles(particles, 1, view, ParticleRenderArrays());
        benchmark::DoNotOptimize(particles.position.begin());
    }
}
BENCHMARK(BM_SortByDepth)->Unit(benchmark::kMicrosecond);

// Applies a sorted order to one array: slot i receives the element at order[i].second. With values
// a, b, c and source indices 2, 0, 1 the result is c, a, b. The scratch array is needed because
// writing straight into values would overwrite elements still to be read. It must have the same
// size as values, since all of it is copied back.
template<class Array>
void Gather(Array& values, const std::vector<std::pair<int32_t, uint32_t>>& order, Array& scratch)
{
    for (size_t i = 0; i < order.size(); ++i)
        scratch[i] = values[order[i].second];
    std::copy(scratch.begin(), scratch.end(), values.begin());
}

void BM_StdSortBaseline(benchmark::State& state)
{
    const ParticleArrays unsorted = MakeUnsorted();
    ParticleArrays particles, scratch;
    scratch.SetParticleCount(kSortParticles);
    std::vector<std::pair<int32_t, uint32_t>> order(kSortParticles);
    for (auto _ : state)
    {
        state.PauseTiming();
        CopyParticles(unsorted, particles);
        state.ResumeTiming();
        // Depth becomes an integer key by truncation: -50 gives -2000000, and the range down to
        // -100 stays near -4000000, well inside int32_t. The index beside it remembers where the
        // particle came from.
        for (size_t i = 0; i < kSortParticles; ++i)
            order[i] = {static_cast<int32_t>(40000.0f * particles.position[i].z), static_cast<uint32_t>(i)};
        // Ascending keys put the most negative z first. Particles with equal keys may end up in
        // any relative order, as std::sort is not stable.
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Every array must be gathered with the same order, or a particle's attributes would end
        // up spread over different slots. A field added to the particles needs its own call here.
        Gather(particles.position, order, scratch.position);
        Gather(particles.velocity, order, scratch.velocity);
        Gather(particles.stepVelocity, order, scratch.stepVelocity);
        Gather(particles.rotation, order, scratch.rotation);
        Gather(particles.size, order, scratch.size);
        Gather(particles.color, order, scratch.color);
        Gather(particles.seed, order, scratch.seed);
        Gather(particles.remainingLifetime, order, scratch.remainingLifetime);
        Gather(particles.startLifetime, order, scratch.startLifetime);
        benchmark::DoNotOptimize(particles.position.begin());
    }
}
BENCHMARK(BM_StdSortBaseline)->Unit(benchmark::kMicrosecond);

void BM_WriteBillboards(benchmark::State& state)
{
    const ParticleArrays particles = MakeUnsorted();
    // Colours and sizes are copied to plain vectors before timing, because the writer takes them
    // as separate pointers.
    std::vector<ColorRGBA32> colors(particles.color.begin(), particles.color.end());
    std::vector<float> sizes(particles.size.begin(), particles.size.end());
    // Four vertices per particle, so 400000 in all; the buffer is allocated once and reused by
    // every pass.
    std::vector<ParticleQuadVertex> out(4 * kSortParticles);
    Matrix4x4f view, world;
    view.SetIdentity();
    world.SetIdentity();
    const ParticleQuadParameters parameters =
        ParticleQuadParameters::Prepare(kParticleRenderBillboard, view, world, 1.0f, 1, 1);
    for (auto _ : state)
    {
        WriteParticleQuads(parameters, particles, colors.data(), sizes.data(), nullptr, 0, kSortParticles, out.data());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the written vertices as observed, so the stores cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteBillboards)->Unit(benchmark::kMicrosecond);

void BM_PlainBillboardBaseline(benchmark::State& state)
{
    const ParticleArrays particles = MakeUnsorted();
    std::vector<ColorRGBA32> colors(particles.color.begin(), particles.color.end());
    std::vector<float> sizes(particles.size.begin(), particles.size.end());
    std::vector<ParticleQuadVertex> out(4 * kSortParticles);
    Matrix4x4f view;
    view.SetIdentity();
    // Corners run top left, top right, bottom right, bottom left; the uv table below follows the
    // same order, and both are indexed by q.
    const float cornerX[4] = {-1, 1, 1, -1}, cornerY[4] = {1, 1, -1, -1};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (auto _ : state)
    {
        ParticleQuadVertex* v = out.data();
        for (size_t i = 0; i < kSortParticles; ++i, v += 4)
        {
            const Vector3f c = view.MultiplyPoint3(particles.position[i]);
            const float h = std::min(sizes[i], 1e30f) * 0.5f;
            // Sine and cosine already carry the half size, so the corner formula needs no further
            // scaling. Size 1 and rotation 0 give s = 0 and k = 0.5.
            const float s = std::sin(particles.rotation[i]) * h, k = std::cos(particles.rotation[i]) * h;
            for (int q = 0; q < 4; ++q)
            {
                // Rotates the corner in the view plane. Corner 0, (-1, 1), becomes (-0.5, 0.5)
                // unrotated and (-0.5, -0.5) after a quarter turn.
                const Vector3f offset(cornerX[q] * k - cornerY[q] * s, cornerX[q] * s + cornerY[q] * k, 0.0f);
                v[q].position = c + offset;
                v[q].normal = Vector3f(0.0f, 0.0f, 1.0f);
                v[q].color = colors[i];
                v[q].uv[0] = uvs[q][0];
                v[q].uv[1] = uvs[q][1];
                v[q].tangent[0] = uvs[q][0];
                v[q].tangent[1] = uvs[q][1];
                v[q].tangent[2] = 0.0f;
                v[q].tangent[3] = 0.0f;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBillboardBaseline)->Unit(benchmark::kMicrosecond);
}
