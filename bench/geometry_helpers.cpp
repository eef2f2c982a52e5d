// The geometry helpers that renderers and cooking call per draw or per mesh, each beside a plain
// baseline of the same work in the same run.
#include <benchmark/benchmark.h>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/VertexWelding.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// Times building line strip vertices and welding duplicate vertices, each against a simple loop
// over equal input. StripPoints, StripCamera and MakeWeldInput use fixed seeds and constants, so a
// benchmark and its baseline get the same data although each builds its own. Inputs are made
// before the timed loops; the welding loops copy theirs again on each pass because welding changes
// the arrays.
const int kStripPoints = 10000;
// Must be even and at most 65536. Positions are made in pairs, so an odd count would leave the
// last index without a vertex, and indices are 16-bit, so 65536 itself would wrap to 0.
const int kWeldVertices = 60000;

std::vector<Vector3f> StripPoints()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> step(-1.0f, 1.0f);
    std::vector<Vector3f> points(kStripPoints);
    Vector3f p(0, 0, 20);
    for (Vector3f& point : points)
    {
        // A random walk: each point lies within 1 of the last in x and y and within 0.1 in z, so
        // the strip is connected rather than scattered.
        p = Vector3f(p.x + step(random), p.y + step(random), p.z + 0.1f * step(random));
        point = p;
    }
    return points;
}

Matrix4x4f StripCamera()
{
    Matrix4x4f m;
    // The quaternion has unit length: 0.01 + 0.04 + 0.95 = 1. Other values must keep that to
    // remain a pure rotation.
    m.SetTRInverse(Vector3f(1, 2, -30), Quaternionf(0.1f, 0.2f, 0.0f, 0.9746794f));
    return m;
}

void BM_LineStripVertices(benchmark::State& state)
{
    const std::vector<Vector3f> points = StripPoints();
    std::vector<LineStripVertex> vertices(points.size() * 2);
    MinMaxAABB bounds;
    // params points at vertices and bounds without owning them, so both are declared first and
    // outlive it. The buffer holds two vertices per point.
    LineStripParams params{vertices.data(), &bounds, nullptr, ColorRGBA32(255, 0, 0, 255),
                           ColorRGBA32(0, 0, 255, 128), StripCamera(), 1.0f, 0.1f};
    for (auto _ : state)
    {
        BuildLineStripVertices(params, points.data(), static_cast<int>(points.size()));
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStripPoints);
}
BENCHMARK(BM_LineStripVertices);

// The baseline: each point transformed by the same matrix and written as two vertices.
void BM_LineStripTransformBaseline(benchmark::State& state)
{
    const std::vector<Vector3f> points = StripPoints();
    std::vector<LineStripVertex> vertices(points.size() * 2);
    const Matrix4x4f matrix = StripCamera();
    const ColorRGBA32 white(255, 255, 255, 255);
    for (auto _ : state)
    {
        LineStripVertex* out = vertices.data();
        for (const Vector3f& point : points)
        {
            const Vector3f p = matrix.MultiplyPoint3(point);
            out[0] = LineStripVertex{p, white, Vector2f(0.0f, 1.0f)};
            out[1] = LineStripVertex{p, white, Vector2f(0.0f, 0.0f)};
            out += 2;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStripPoints);
}
BENCHMARK(BM_LineStripTransformBaseline);

// 60000 vertices, every position twice in shuffled order, and one index per vertex.
struct WeldInput
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
};

WeldInput MakeWeldInput()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    WeldInput input;
    for (int i = 0; i < kWeldVertices / 2; ++i)
    {
        const Vector3f p(coordinate(random), coordinate(random), coordinate(random));
        input.vertices.push_back(p);
        input.vertices.push_back(p);
    }
    // Shuffling pulls the two copies of a position apart, so looking at neighbouring vertices is
    // not enough to find duplicates.
    std::shuffle(input.vertices.begin(), input.vertices.end(), random);
    for (int i = 0; i < kWeldVertices; ++i)
        input.indices.push_back(static_cast<uint16_t>(i));
    std::shuffle(input.indices.begin(), input.indices.end(), random);
    return input;
}

void BM_WeldVertices(benchmark::State& state)
{
    const WeldInput input = MakeWeldInput();
    DynamicArray<Vector3f> vertices;
    DynamicArray<uint16_t> indices, remap;
    for (auto _ : state)
    {
        // Restores the unwelded input, as the last pass left the arrays welded. The copy is part
        // of the measured time here and in the baseline.
        vertices.Assign(input.vertices.data(), input.vertices.data() + input.vertices.size());
        indices.Assign(input.indices.data(), input.indices.data() + input.indices.size());
        benchmark::DoNotOptimize(WeldVerticesWithoutSkin(vertices, indices, remap));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWeldVertices);
}
BENCHMARK(BM_WeldVertices);

// Holds the bits of a position as integers, so equality is exact and agrees with the hash. Unlike
// a float comparison, it treats 0.0 and -0.0 as different.
struct PositionKey
{
    uint32_t x, y, z;
    bool operator==(const PositionKey&) const = default;
};

struct PositionKeyHash
{
    size_t operator()(const PositionKey& k) const
    {
        // Each axis has its own multiplier, so positions that merely swap coordinates usually hash
        // differently.
        return (size_t(k.x) * 73856093u) ^ (size_t(k.y) * 19349663u) ^ (size_t(k.z) * 83492791u);
    }
};

// The baseline: the same dedup, remap and index rewrite through a standard hash map.
void BM_WeldUnorderedMapBaseline(benchmark::State& state)
{
    const WeldInput input = MakeWeldInput();
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices, remap;
    for (auto _ : state)
    {
        vertices.assign(input.vertices.begin(), input.vertices.end());
        indices.assign(input.indices.begin(), input.indices.end());
        std::unordered_map<PositionKey, uint16_t, PositionKeyHash> seen;
        seen.reserve(vertices.size());
        remap.resize(vertices.size());
        size_t kept = 0;
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            PositionKey key;
            // Relies on Vector3f being three packed 32-bit floats, the same 12 bytes as the key.
            std::memcpy(&key, &vertices[i], sizeof(key));
            // emplace offers the next free slot but keeps the existing entry if the position was
            // seen. For positions A, B, A it gives 0, 1 and 0 again, so remap is {0, 1, 0} and
            // kept ends at 2.
            auto [it, inserted] = seen.emplace(key, static_cast<uint16_t>(kept));
            // Compacts in place: kept never exceeds i, so no vertex is overwritten before it has
            // been read.
            if (inserted)
                vertices[kept++] = vertices[i];
            remap[i] = it->second;
        }
        vertices.resize(kept);
        for (uint16_t& index : indices)
            index = remap[index];
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWeldVertices);
}
BENCHMARK(BM_WeldUnorderedMapBaseline);
} // namespace
