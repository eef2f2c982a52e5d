// Writing the halo strips of 3000 halos, beside a plain loop that transforms each halo's position and
// writes the same 21 vertices into the same memory.
#include <benchmark/benchmark.h>

#include "Runtime/Camera/Halo.h"
#include "Runtime/Graphics/GeometryUtilities.h"

#include <random>
#include <vector>

namespace
{
const int kHalos = 3000;

std::vector<HaloEntry> MakeHalos()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
    std::vector<HaloEntry> halos;
    for (int i = 0; i < kHalos; ++i)
        halos.push_back({Vector3f(spread(random), spread(random), -30.0f + spread(random) * 0.5f),
                         ColorRGBA32(200, 180, 160, 255), 1.0f, i + 1, 1});
    return halos;
}

Matrix4x4f HaloCamera()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

void BM_HaloVertices(benchmark::State& state)
{
    const std::vector<HaloEntry> halos = MakeHalos();
    std::vector<LineStripVertex> vertices(halos.size() * HaloManager::kVerticesPerHalo);
    const Matrix4x4f camera = HaloCamera();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(WriteHaloVertices(halos.data(), kHalos, camera, ~0u, vertices.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHalos);
}
BENCHMARK(BM_HaloVertices);

void BM_HaloVerticesBaseline(benchmark::State& state)
{
    const std::vector<HaloEntry> halos = MakeHalos();
    std::vector<LineStripVertex> vertices(halos.size() * HaloManager::kVerticesPerHalo);
    const Matrix4x4f camera = HaloCamera();
    for (auto _ : state)
    {
        LineStripVertex* out = vertices.data();
        for (const HaloEntry& halo : halos)
        {
            const Vector3f p = camera.MultiplyPoint3(halo.position);
            for (int k = 0; k < HaloManager::kVerticesPerHalo; ++k)
                *out++ = LineStripVertex{Vector3f(p.x + float(k & 1), p.y, p.z), halo.color, Vector2f(0.5f, 0.5f)};
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHalos);
}
BENCHMARK(BM_HaloVerticesBaseline);
}

