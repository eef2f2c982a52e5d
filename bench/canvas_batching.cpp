// Re-batching a canvas of 2000 quads in 20 materials, partly overlapping (drawing depths from the
// overlaps, sorting, cutting into batches and writing the batched mesh), against a plain loop that sorts
// the same records by material and texture and writes their transformed vertices into one buffer, in the
// same run.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/UI/CanvasBatching.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Lays out a grid of jittered quads and times turning them into drawable data in two ways. Records
// sets up the engine classes and builds the quads on first use, before the timed loop, and both
// benchmarks then read the same records. One passes them to BuildCanvasBatches; the other sorts
// indices and writes transformed copies of the vertices, leaving the shared records unchanged.
const int kQuads = 2000;
const int kMaterials = 20;

struct CanvasRecords
{
    std::vector<UI::UIVertex> vertices;
    std::vector<UI::CanvasElement> elements;

    CanvasRecords()
    {
        // The order counts: this thread is named the main thread first, the registries are created
        // before classes are registered, and Mesh joins them before the classes are initialized.
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        RegisterAllClasses();
        Mesh::AddToClassRegistry();
        InitializeEngineClasses();

        std::mt19937 random(7);
        std::uniform_int_distribution<int> material(1, kMaterials);
        std::uniform_real_distribution<float> jitter(0.0f, 8.0f);
        // Sized in full before the loop, since each element keeps a raw pointer into this vector
        // and later growth would leave those pointers dangling.
        vertices.resize(static_cast<size_t>(kQuads) * 4);
        // A grid of 50 x 40 cells 20 units apart holding quads 16 units wide, each moved by up to 8 units:
        // a quad overlaps a neighbour where the two moves bring them together.
        for (int i = 0; i < kQuads; ++i)
        {
            // Quad 123 sits in column 23, row 2, so it starts at (460, 40) before its jitter.
            // Unmoved neighbours are 4 units apart, so two in a row can overlap only when their
            // moves differ by more than 4.
            const float x = (i % 50) * 20.0f + jitter(random), y = (i / 50) * 20.0f + jitter(random);
            const float xs[4] = {x, x, x + 16, x + 16}, ys[4] = {y, y + 16, y + 16, y};
            for (int v = 0; v < 4; ++v)
            {
                UI::UIVertex& vertex = vertices[static_cast<size_t>(i) * 4 + v];
                vertex = UI::UIVertex{};
                vertex.position = Vector3f(xs[v], ys[v], 0);
                vertex.normal = Vector3f(0, 0, -1);
                vertex.color[0] = vertex.color[1] = vertex.color[2] = vertex.color[3] = 255;
                vertex.tangent = Vector4f(1, 0, 0, -1);
            }
            UI::CanvasElement element;
            // Material IDs are the even numbers 2 to 40. The texture changes every seven quads and
            // cycles: quads 0 to 6 use 0, 7 to 13 use 1, 14 to 20 use 2, then 0 again.
            element.materialID = material(random) * 2;
            element.textureID = (i / 7) % 3;
            element.orderKey = i;
            element.matrix.SetTRS(Vector3f(3, 4, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
            // The rectangle is the quad after the matrix has moved it by (3, 4); change one and
            // the other must follow.
            element.rect = Rectf(x + 3, y + 4, 16, 16);
            element.vertices = &vertices[static_cast<size_t>(i) * 4];
            element.vertexCount = 4;
            elements.push_back(element);
        }
    }
};

CanvasRecords& Records()
{
    static CanvasRecords records;
    return records;
}

void BM_RebatchCanvas(benchmark::State& state)
{
    CanvasRecords& records = Records();
    UI::CanvasBatchSets sets;
    for (auto _ : state)
    {
        UI::BuildCanvasBatches(records.elements.data(), kQuads, sets, 1.0f);
        benchmark::DoNotOptimize(sets[0].GetBatchCount());
    }
    state.counters["batches"] = static_cast<double>(sets[0].GetBatchCount());
    for (auto& entry : sets)
        entry.second.Reset();
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_SortAndWriteBaseline(benchmark::State& state)
{
    CanvasRecords& records = Records();
    std::vector<int> order(kQuads);
    std::vector<UI::UIVertex> buffer(static_cast<size_t>(kQuads) * 4);
    for (auto _ : state)
    {
        // The order is refilled on each pass, or later passes would sort input that is already
        // sorted.
        for (int i = 0; i < kQuads; ++i)
            order[static_cast<size_t>(i)] = i;
        // Quads with equal material and texture compare equal and may land in either order;
        // orderKey and overlaps play no part here.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const UI::CanvasElement& ea = records.elements[static_cast<size_t>(a)];
            const UI::CanvasElement& eb = records.elements[static_cast<size_t>(b)];
            if (ea.materialID != eb.materialID)
                return ea.materialID < eb.materialID;
            return ea.textureID < eb.textureID;
        });
        size_t written = 0;
        for (int index : order)
        {
            const UI::CanvasElement& element = records.elements[static_cast<size_t>(index)];
            for (int v = 0; v < element.vertexCount; ++v)
            {
                // Works on a copy: transforming the shared vertex in place would move it again on
                // each pass.
                UI::UIVertex vertex = element.vertices[v];
                vertex.position = element.matrix.MultiplyPoint3(vertex.position);
                // 2000 elements of four vertices fill the 8000 slots exactly, so a larger
                // vertexCount would need a larger buffer.
                buffer[written++] = vertex;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

BENCHMARK(BM_RebatchCanvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortAndWriteBaseline)->Unit(benchmark::kMicrosecond);
}  // namespace
