// Particle drawing: sorting 100 000 particles by view depth (sort mode 1) against std::sort of the same
// keys followed by the same permutation gathered into every particle array (target: at most 1.5x).
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSorting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
constexpr size_t kSortParticles = 100000;

ParticleArrays MakeUnsorted()
{
    ParticleArrays particles;
    particles.SetParticleCount(kSortParticles);
    uint32_t state = 12345u;
    for (size_t i = 0; i < kSortParticles; ++i)
    {
        state = state * 1664525u + 1013904223u;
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
        state.PauseTiming();
        CopyParticles(unsorted, particles);
        state.ResumeTiming();
        SortParticles(particles, 1, view, ParticleRenderArrays());
        benchmark::DoNotOptimize(particles.position.begin());
    }
}
BENCHMARK(BM_SortByDepth)->Unit(benchmark::kMicrosecond);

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
        for (size_t i = 0; i < kSortParticles; ++i)
            order[i] = {static_cast<int32_t>(40000.0f * particles.position[i].z), static_cast<uint32_t>(i)};
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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
}
