// A directional light's shadow casters among 100 000 renderers: the caster planes cull, the caster test
// (casts shadows, layer mask, layer distance) and the caster records, against a plain loop that tests the
// same boxes against the same caster planes. And sorting 10 000 caster keys against std::sort of them.

#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Makes two comparisons: shadow caster culling against a plain box and plane loop, and the caster
// key sort against std::sort. The culling pair shares one ShadowScene, whose constructor makes the
// renderers, nodes and boxes, then derives the shadow data and caster planes from a camera view.
// The sorting pair needs no scene: MakeKeys gives both the same unsorted keys, which are copied
// afresh before each timed sort. Fixed random seeds keep the input the same from run to run.
const int kRenderers = 100000;
const int kKeys = 10000;

// Exists so that nodes have a renderer to point at; nothing is drawn and its material is null. The
// layer it reports is 0, while the varied layers of the scene are stored in the nodes.
class CasterStandIn : public BaseRenderer
{
public:
    CasterStandIn() : BaseRenderer(1) {}
    void Render(int, const ChannelAssignments&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

// The members point into each other: nodes hold renderer addresses, lists holds the arrays of
// nodes and bounds, and context holds the address of data. Copying the scene or growing those
// vectors after construction would leave such pointers aimed at the wrong storage. The renderers
// sit behind unique_ptr, so their addresses survive growth of their own vector.
struct ShadowScene
{
    std::vector<std::unique_ptr<CasterStandIn>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters lists;
    ShadowCullData data;
    ShadowCasterPlanes planes;
    ShadowCasterContext context;

    ShadowScene()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-150.0f, 150.0f);
        std::uniform_real_distribution<float> size(0.1f, 4.0f);
        std::uniform_int_distribution<int> layer(0, 31);
        std::uniform_int_distribution<int> coin(0, 9);
        for (int i = 0; i < kRenderers; ++i)
        {
            renderers.push_back(std::make_unique<CasterStandIn>());
            // The coin gives 0 to 9 and just 0 turns casting off, so about nine in ten renderers
            // cast shadows.
            renderers.back()->SetCastShadows(coin(random) != 0);
            SceneNode node;
            node.renderer = renderers.back().get();
            node.layer = static_cast<uint32_t>(layer(random));
            nodes.push_back(node);
            // Centre first, then half sizes: an extent of 4 makes a box 8 units wide.
            bounds.emplace_back(Vector3f(position(random), position(random), position(random)),
                                Vector3f(size(random), size(random), size(random)));
        }
        // Taken after the loop because push_back can move the arrays. The whole scene goes in the
        // dynamic list; the other lists are not filled here.
        lists.nodes[kDynamicRenderers] = nodes.data();
        lists.bounds[kDynamicRenderers] = bounds.data();
        lists.counts[kDynamicRenderers] = kRenderers;

        ShadowCameraView view;
        view.nearPlane = 0.3f;
        view.farPlane = 1000.0f;
        // Mirroring z is its own inverse, so the same matrix serves as camera-to-world and
        // world-to-camera. The camera stands at the origin, in the middle of the scattered boxes.
        view.cameraToWorld.SetScale(Vector3f(1, 1, -1));
        view.worldToCamera.SetScale(Vector3f(1, 1, -1));
        view.nearFarProjection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        // The projection and the world-to-camera matrix must both be set by now, and the finished
        // view is what the shadow data is built from.
        MultiplyMatrices4x4(view.nearFarProjection, view.worldToCamera, view.worldToClip);
        SetupShadowCullData(view, 100.0f, 1, &lists, data);

        Vector3f corners[8];
        GetFrustumCorners(data.shadowClipToWorld, corners);
        // The share of the camera's depth range that shadows reach. With near 0.3, far 1000 and a
        // shadow far of 100, it would be 99.7 / 999.7, about 0.1.
        const float fraction = (data.shadowFar - data.cameraNear) / (data.cameraFar - data.cameraNear);
        for (int i = 0; i < 4; ++i)
            corners[i + 4] = corners[i] + (corners[i + 4] - corners[i]) * fraction;
        BuildShadowCasterCullingPlanes(data.shadowPlanes, corners, kShadowLightDirectional,
                                       Normalize(Vector3f(0.3f, -1.0f, 0.2f)), 0, planes);
        context.data = &data;
        // With the 32 bits set, the mask rejects none of the layers 0 to 31.
        context.cullingMask = 0xffffffffu;
    }
};

// The static is built in place and handed out by reference, so the scene's inner pointers stay
// valid.
ShadowScene& GetShadowScene()
{
    static ShadowScene scene;
    return scene;
}

void BM_CullAndCollectShadowCasters(benchmark::State& state)
{
    ShadowScene& scene = GetShadowScene();
    std::vector<int> visible[kCullListCount];
    std::vector<ShadowCasterData> casters;
    // Room for every renderer up front, so adding records does not reallocate during timing.
    casters.reserve(kRenderers);
    for (auto _ : state)
    {
        CullShadowCasterLists(scene.planes, scene.context, scene.lists, visible);
        casters.clear();
        for (int list = 0; list < kCullListCount; ++list)
            for (int index : visible[list])
            {
                // The visible lists hold indices, which apply to the node and box arrays of the
                // same list.
                ShadowCasterData caster;
                caster.node = &scene.lists.nodes[list][index];
                caster.worldBounds = scene.lists.bounds[list][index];
                casters.push_back(caster);
            }
        benchmark::DoNotOptimize(casters.data());
    }
    // The count from the last iteration. The baseline's "inside" count ignores whether a renderer
    // casts shadows, so the two numbers need not agree.
    state.counters["casters"] = static_cast<double>(casters.size());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

// Tests boxes against planes and nothing else: no casting flag, layer or distance test, and it
// stores bare indices instead of records.
void BM_PlainCasterPlaneLoopBaseline(benchmark::State& state)
{
    ShadowScene& scene = GetShadowScene();
    const CullPlane* planes = scene.planes.planes;
    const int count = scene.planes.count;
    std::vector<int> visible;
    visible.reserve(kRenderers);
    for (auto _ : state)
    {
        visible.clear();
        for (int i = 0; i < kRenderers; ++i)
        {
            const AABB& box = scene.bounds[static_cast<size_t>(i)];
            bool inside = true;
            // Stops at the first plane that has the box wholly behind it.
            for (int p = 0; p < count && inside; ++p)
            {
                const CullPlane& plane = planes[p];
                const float distance =
                    plane.a * box.m_Center.x + plane.b * box.m_Center.y + plane.c * box.m_Center.z + plane.d;
                // How far the box reaches along the plane's normal. For a plane with a = 1 and the
                // rest 0, a box centred at x = -3 with extent 4 gives -3 + 4 = 1 and stays; with
                // extent 2 the sum is -1 and it is out. A sum of exactly 0 counts as inside.
                const float radius = std::abs(plane.a) * box.m_Extents.x + std::abs(plane.b) * box.m_Extents.y +
                                     std::abs(plane.c) * box.m_Extents.z;
                inside = distance + radius >= 0.0f;
            }
            if (inside)
                visible.push_back(i);
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["inside"] = static_cast<double>(visible.size());
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

std::vector<ShadowCasterKey> MakeKeys()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> material(0, 40);
    std::uniform_int_distribution<uint32_t> mesh(0, 200);
    std::uniform_real_distribution<float> depth(0.0f, 1.0f);
    std::vector<ShadowCasterKey> keys(kKeys);
    // The third part cycles through 0 to 3, and the index i is kept beside the key, so an entry
    // can be traced to its origin after sorting.
    for (int i = 0; i < kKeys; ++i)
        keys[static_cast<size_t>(i)] = {MakeShadowCasterKey(material(random), mesh(random), i & 3, depth(random)), i};
    return keys;
}

void BM_SortShadowCasterKeys(benchmark::State& state)
{
    const std::vector<ShadowCasterKey> source = MakeKeys();
    std::vector<ShadowCasterKey> keys;
    for (auto _ : state)
    {
        // The sort works in place, so without a fresh copy later iterations would be given sorted
        // input. The copy is kept out of the timing.
        state.PauseTiming();
        keys = source;
        state.ResumeTiming();
        SortShadowCasterKeys(keys.data(), keys.size());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdSortKeysBaseline(benchmark::State& state)
{
    const std::vector<ShadowCasterKey> source = MakeKeys();
    std::vector<ShadowCasterKey> keys;
    for (auto _ : state)
    {
        state.PauseTiming();
        keys = source;
        state.ResumeTiming();
        // Compares the key alone. std::sort does not keep the order of equal keys, so entries that
        // tie may end up in a different order than from SortShadowCasterKeys.
        std::sort(keys.begin(), keys.end(),
                  [](const ShadowCasterKey& a, const ShadowCasterKey& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
}

BENCHMARK(BM_CullAndCollectShadowCasters);
BENCHMARK(BM_PlainCasterPlaneLoopBaseline);
BENCHMARK(BM_SortShadowCasterKeys);
BENCHMARK(BM_StdSortKeysBaseline);
