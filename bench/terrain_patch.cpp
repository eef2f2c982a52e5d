// Building the 289 vertices of terrain patches (position, texture coordinate and a Sobel normal that reads
// across the terrain's neighbours) on a 513 x 513 heightmap, against a plain loop in the same run that
// computes the same values straight from the sample array. The heightmap should cost at most 1.5x the
// plain loop.

#include "Runtime/Terrain/Heightmap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
const int kLevels = 5;
const Vector3f kScale(2.0f, 600.0f, 3.0f);

// A terrain with a neighbour on every side, all sharing one heightmap.
struct Ring : TerrainNeighbourSource
{
    Heightmap* map = nullptr;
    TerrainNeighbourSource* GetNeighbour(int) const override { return const_cast<Ring*>(this); }
    Heightmap* GetNeighbourHeightmap() const override { return map; }
};

struct PatchScene
{
    Heightmap heightmap{nullptr};
    Ring ring;

    PatchScene()
    {
        heightmap.SetResolution(kLevels, kScale);
        std::mt19937 random(3);
        std::uniform_int_distribution<int> value(0, 32766);
        for (int x = 0; x < heightmap.GetWidth(); ++x)
            for (int z = 0; z < heightmap.GetHeight(); ++z)
                heightmap.SetStoredHeight(x, z, int16_t(value(random)));
        ring.map = &heightmap;
    }
};

PatchScene& TheScene()
{
    static PatchScene scene;
    return scene;
}

// Every level-0 patch along the diagonal, so that border patches (which read their neighbours) and
// inner ones both count.
void BM_TerrainPatchVertices(benchmark::State& state)
{
    PatchScene& scene = TheScene();
    std::vector<TerrainPatchVertex> vertices(289);
    const int patches = scene.heightmap.GetPatchCountPerSide(0);
    for (auto _ : state)
    {
        for (int p = 0; p < patches; ++p)
        {
            scene.heightmap.ComputePatchVertices(p, p, 0, &scene.ring, vertices.data());
            benchmark::DoNotOptimize(vertices.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(patches) * 289);
}
BENCHMARK(BM_TerrainPatchVertices)->Unit(benchmark::kMicrosecond);

void BM_TerrainPatchVerticesBaseline(benchmark::State& state)
{
    PatchScene& scene = TheScene();
    const Heightmap& map = scene.heightmap;
    const int width = map.GetWidth();
    const float toWorld = kScale.y / 32766.0f;
    std::vector<TerrainPatchVertex> vertices(289);
    const int patches = map.GetPatchCountPerSide(0);
    // The neighbours are the same grid: a sample beyond the border wraps onto the shared border row.
    auto height = [&](int x, int z) {
        if (x < 0)
            x += width - 1;
        else if (x >= width)
            x -= width - 1;
        if (z < 0)
            z += width - 1;
        else if (z >= width)
            z -= width - 1;
        return toWorld * float(map.GetStoredHeight(x, z));
    };
    for (auto _ : state)
    {
        for (int p = 0; p < patches; ++p)
        {
            for (int i = 0; i < 17; ++i)
                for (int j = 0; j < 17; ++j)
                {
                    const int x = p * 16 + i, z = p * 16 + j;
                    TerrainPatchVertex& v = vertices[size_t(i * 17 + j)];
                    v.position = Vector3f(float(x) * kScale.x, toWorld * float(map.GetStoredHeight(x, z)),
                                          float(z) * kScale.z);
                    v.uv = Vector2f(float(x) / float(width - 1), float(z) / float(width - 1));
                    const float gx = (height(x + 1, z + 1) + 2 * height(x + 1, z) + height(x + 1, z - 1) -
                                      height(x - 1, z + 1) - 2 * height(x - 1, z) - height(x - 1, z - 1)) / kScale.x;
                    const float gz = (height(x - 1, z + 1) + 2 * height(x, z + 1) + height(x + 1, z + 1) -
                                      height(x - 1, z - 1) - 2 * height(x, z - 1) - height(x + 1, z - 1)) / kScale.z;
                    const float length = std::sqrt(gx * gx + 64.0f + gz * gz);
                    v.normal = Vector3f(-gx / length, 8.0f / length, -gz / length);
                }
            benchmark::DoNotOptimize(vertices.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(patches) * 289);
}
BENCHMARK(BM_TerrainPatchVerticesBaseline)->Unit(benchmark::kMicrosecond);
}  // namespace
