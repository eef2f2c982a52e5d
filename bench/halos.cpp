// Writing the halo strips of 3000 halos, and the camera-facing strip of a 10 000-point line, each beside a
// plain loop that transforms the same positions and writes the same vertices into the same memory.
#include <benchmark/benchmark.h>

#include "Runtime/Camera/FlaresAndHalos/Halo.h"
#include "Runtime/Graphics/GeometryUtilities.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
const int kHalos = 3000;

// The fixed seed gives the halo benchmark and its baseline the same positions. x and y lie between
// -20 and 20, and z between -40 and -20, because the spread is halved before it is added to -30.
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

// The identity leaves positions unchanged, but both benchmarks still pass through a camera matrix.
Matrix4x4f HaloCamera()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

void BM_HaloVertices(benchmark::State& state)
{
    const std::vector<HaloEntry> halos = MakeHalos();
    // Room for the full vertex count of each halo, allocated before the loop so that the timing
    // leaves out the allocation.
    std::vector<LineStripVertex> vertices(halos.size() * HaloManager::kVerticesPerHalo);
    const Matrix4x4f camera = HaloCamera();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(WriteHaloVertices(halos.data(), kHalos, camera, ~0u, vertices.data()));
        benchmark::ClobberMemory();
    }
    // Counting halos rather than iterations makes the items-per-second figure directly comparable
    // with the baseline's.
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
            // Writes as many vertices per halo as the strip has room for, from one transformed
            // centre. x just alternates between p.x and p.x + 1, so this measures the transform
            // and the memory writes, not real halo geometry.
            for (int k = 0; k < HaloManager::kVerticesPerHalo; ++k)
                *out++ = LineStripVertex{Vector3f(p.x + float(k & 1), p.y, p.z), halo.color, Vector2f(0.5f, 0.5f)};
        }
        // Exposes the pointer to the compiler, and the clobber then counts as a possible read of
        // the memory behind it. Without the pair the vertex writes could be dropped as dead.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHalos);
}
BENCHMARK(BM_HaloVerticesBaseline);

const int kLinePoints = 10000;

// A sine wave of height 1 along x, with points 0.01 apart and about 126 points to a period, so the
// direction of the line keeps changing.
std::vector<Vector3f> MakeLinePoints()
{
    std::vector<Vector3f> points;
    for (int i = 0; i < kLinePoints; ++i)
        points.push_back(Vector3f(float(i) * 0.01f, std::sin(float(i) * 0.05f), -10.0f));
    return points;
}

void BM_LineStripVertices(benchmark::State& state)
{
    const std::vector<Vector3f> points = MakeLinePoints();
    std::vector<LineStripVertex> vertices(points.size() * 2);
    MinMaxAABB bounds;
    // The empty braces initialise the fields not assigned below. The output and bounds pointers
    // refer to locals that must outlive the calls in the loop.
    LineStripParams params{};
    params.output = vertices.data();
    params.bounds = &bounds;
    params.gradient = nullptr;
    params.m_StartColor = ColorRGBA32(255, 0, 0, 255);
    params.m_EndColor = ColorRGBA32(0, 0, 255, 255);
    params.matrix.SetIdentity();
    // The baseline repeats these two widths as literals in its half-width formula; change them
    // together.
    params.startWidth = 0.2f;
    params.endWidth = 0.1f;
    for (auto _ : state)
    {
        BuildLineStripVertices(params, points.data(), kLinePoints);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLinePoints);
}
BENCHMARK(BM_LineStripVertices);

// Two vertices per point, offset across the line by the interpolated half width, the colour blended.
void BM_LineStripVerticesBaseline(benchmark::State& state)
{
    const std::vector<Vector3f> points = MakeLinePoints();
    std::vector<LineStripVertex> vertices(points.size() * 2);
    Matrix4x4f camera;
    camera.SetIdentity();
    for (auto _ : state)
    {
        LineStripVertex* out = vertices.data();
        for (int i = 0; i < kLinePoints; ++i)
        {
            const Vector3f p = camera.MultiplyPoint3(points[size_t(i)]);
            // Dividing by the count minus one makes t exactly 0 at the first point and 1 at the
            // last. It needs at least two points.
            const float t = float(i) / float(kLinePoints - 1);
            // Goes from 0.1 at t = 0 to 0.05 at t = 1; halfway it is 0.5 * 0.15 = 0.075.
            const float half = 0.5f * (0.2f + (0.1f - 0.2f) * t);
            // The casts truncate: t = 0.25 gives r = 191 from 191.25 and b = 63 from 63.75. With t
            // between 0 and 1 both values fit a byte.
            const uint8_t r = uint8_t(255.0f * (1.0f - t)), b = uint8_t(255.0f * t);
            *out++ = LineStripVertex{Vector3f(p.x, p.y + half, p.z), ColorRGBA32(r, 0, b, 255), Vector2f(t, 1.0f)};
            *out++ = LineStripVertex{Vector3f(p.x, p.y - half, p.z), ColorRGBA32(r, 0, b, 255), Vector2f(t, 0.0f)};
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLinePoints);
}
BENCHMARK(BM_LineStripVerticesBaseline);
}
