// Culling 100 000 scene nodes against one camera's planes (the scene's cull pass: plane test, then the
// renderer filter of layer mask, pending removal and layer distance), against a plain loop that tests
// the same boxes against the same six planes in the same run.

#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Builds one random scene with a camera and times two ways of finding the boxes that reach into
// its view. GetScene makes the scene on first use and both benchmarks share it, so they test the
// same data. The cull benchmark completes its own copy of the parameters with the node and bounds
// arrays, while the baseline reads the planes directly. Both report a visible count, so their
// results can be compared.
const int kRenderers = 100000;

struct Scene
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters parameters;

    Scene()
    {
        // The fixed seed gives the same scene on each run, which keeps timings and visible counts
        // comparable.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> position(-500.0f, 500.0f);
        std::uniform_real_distribution<float> size(0.1f, 4.0f);
        std::uniform_int_distribution<int> layer(0, 31);
        // Node renderers are only compared with null by the cull pass.
        auto* anyRenderer = reinterpret_cast<BaseRenderer*>(uintptr_t(64));
        for (int i = 0; i < kRenderers; ++i)
        {
            // nodes and bounds are parallel arrays: entry i of both describes the same renderer,
            // so they must grow together.
            SceneNode node;
            node.renderer = anyRenderer;
            node.layer = static_cast<uint32_t>(layer(random));
            nodes.push_back(node);
            bounds.emplace_back(Vector3f(position(random), position(random), position(random)),
                                Vector3f(size(random), size(random), size(random)));
        }
        Matrix4x4f projection, view, worldToClip;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(projection, view, worldToClip);
        parameters.worldToClip = worldToClip;
        ExtractClipPlanes(worldToClip, parameters.planes);
        parameters.planeCount = 6;
        parameters.cullingMask = 0xffffffffu;
        for (int l = 0; l < 32; ++l)
        {
            // Each of the 32 layers gets the camera's own sixth plane as its far plane, so the
            // layer distance test is switched on but cuts no closer than that plane.
            parameters.layerFarPlanes[l] = parameters.planes[5];
            parameters.layerUsesFar[l] = true;
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_CullSceneNodes(benchmark::State& state)
{
    Scene& scene = GetScene();
    SceneCullingParameters parameters = scene.parameters;
    // These pointers borrow the vectors of the static scene, so the vectors must not be resized
    // while culling runs.
    parameters.nodes[0] = scene.nodes.data();
    parameters.bounds[0] = scene.bounds.data();
    parameters.counts[0] = kRenderers;
    CullResults results;
    for (auto _ : state)
    {
        FrustumCullRenderers(parameters, results);
        benchmark::DoNotOptimize(results.visible[0].data());
    }
    state.counters["visible"] = static_cast<double>(results.visible[0].size());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

void BM_PlainPlaneLoopBaseline(benchmark::State& state)
{
    Scene& scene = GetScene();
    const CullPlane* planes = scene.parameters.planes;
    std::vector<int> visible;
    // Room for all the boxes is taken up front, and clear keeps it, so push_back does not allocate
    // inside the timed loop.
    visible.reserve(kRenderers);
    for (auto _ : state)
    {
        visible.clear();
        for (int i = 0; i < kRenderers; ++i)
        {
            const AABB& box = scene.bounds[static_cast<size_t>(i)];
            bool inside = true;
            for (int p = 0; p < 6 && inside; ++p)
            {
                const CullPlane& plane = planes[p];
                const float distance =
                    plane.a * box.m_Center.x + plane.b * box.m_Center.y + plane.c * box.m_Center.z + plane.d;
                // The radius is the box's reach along the plane normal. For normal (1, 0, 0), d =
                // 0 and an x extent of 3, a centre at x = -2 gives -2 + 3 = 1 and stays, while x =
                // -4 gives -1 and is rejected. A box that just touches the plane stays.
                const float radius = std::abs(plane.a) * box.m_Extents.x + std::abs(plane.b) * box.m_Extents.y +
                                     std::abs(plane.c) * box.m_Extents.z;
                inside = distance + radius >= 0.0f;
            }
            if (inside)
                visible.push_back(i);
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
}

BENCHMARK(BM_CullSceneNodes);
BENCHMARK(BM_PlainPlaneLoopBaseline);
