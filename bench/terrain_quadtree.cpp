// The per-camera frame of a 1025 x 1025 terrain under a moving camera: LOD selection, the neighbour-level
// fix-up, stitch masks and the one-frame node renderers queued on the camera, against a plain recursive
// walk of the same quad tree in the same run that makes the same split decisions from the same errors
// and bounds. The frame should cost at most 1.5x the plain walk.

#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"
#include "tests/support/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
const int kLevels = 6; // 16 x 64 + 1 = 1025 samples a side
const float kLODScale = 600.0f;
const int kPathSteps = 64;

class QuadTreeBenchScene : public CameraSceneTest
{
public:
    QuadTreeBenchScene()
    {
        SetUp();
        TerrainData* data = Produce<TerrainData>();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(kLevels, Vector3f(1.0f, 200.0f, 1.0f));
        for (int x = 0; x < map.GetWidth(); ++x)
            for (int z = 0; z < map.GetHeight(); ++z)
            {
                const float hills = std::sin(float(x) * 0.013f) * std::cos(float(z) * 0.021f) +
                                    0.25f * std::sin(float(x + z) * 0.11f);
                map.SetStoredHeight(x, z, int16_t(16000.0f + 12000.0f * hills));
            }
        std::vector<int> recomputed;
        map.RecomputeInvalidPatches(recomputed);
        camera = &MakeCamera(Vector3f(0, 50, 0));
        renderer = std::make_unique<TerrainQuadTreeRenderer>(data->GetInstanceID(), Vector3f(0, 0, 0), -1);
        heightmap = &map;
    }
    void TestBody() override {}
    void RegisterMoreClasses() override
    {
        RegisterTerrainClasses();
        PhysicMaterial::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
    }

    // The camera's place at a step of its path: a loop over the terrain 50 m above the ground.
    static Vector3f PathPoint(int step)
    {
        const float angle = float(step) / float(kPathSteps) * 6.2831853f;
        return Vector3f(512.0f + 380.0f * std::cos(angle), 150.0f, 512.0f + 380.0f * std::sin(angle));
    }

    Camera* camera = nullptr;
    Heightmap* heightmap = nullptr;
    std::unique_ptr<TerrainQuadTreeRenderer> renderer;
};

QuadTreeBenchScene& Scene()
{
    static QuadTreeBenchScene* scene = new QuadTreeBenchScene();
    return *scene;
}

void BM_TerrainQuadTreeFrame(benchmark::State& state)
{
    QuadTreeBenchScene& scene = Scene();
    ConsoleCapture console; // no terrain shaders here: the base map's material is reported missing once
    int step = 0;
    int64_t drawn = 0;
    for (auto _ : state)
    {
        const Vector3f position = QuadTreeBenchScene::PathPoint(step++ % kPathSteps);
        scene.renderer->PrepareForView(position, 0, kLODScale, 0.0f);
        scene.renderer->SetNeighbors(nullptr, nullptr, nullptr, nullptr);
        scene.renderer->EnforceNeighbourLevels();
        scene.renderer->Render(scene.camera, 0, true, nullptr);
        drawn += scene.camera->GetIntermediateRenderers().GetCount();
        scene.camera->ClearIntermediateRenderers();
    }
    state.counters["patches/frame"] = double(drawn) / double(state.iterations());
}
BENCHMARK(BM_TerrainQuadTreeFrame)->Unit(benchmark::kMicrosecond);

// The plain walk: the same tree in the same layout, split while the squared distance to the patch bounds
// is within (LOD scale x error)^2 and the level is above 0, collecting the drawn patches.
struct PlainNode
{
    AABB bounds;
    float error;
};

void Walk(const std::vector<PlainNode>& nodes, const std::vector<int>& levelStart, const Vector3f& camera, int x,
          int z, int level, std::vector<int>& drawn)
{
    const int index = levelStart[size_t(level)] + x + z * (1 << (kLevels - level));
    const PlainNode& node = nodes[size_t(index)];
    float d2 = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float c = camera[axis];
        const float lo = node.bounds.m_Center[axis] - node.bounds.m_Extents[axis];
        const float hi = node.bounds.m_Center[axis] + node.bounds.m_Extents[axis];
        const float excess = c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
        d2 += excess * excess;
    }
    const float limit = kLODScale * node.error;
    if (d2 > limit * limit || level == 0)
    {
        drawn.push_back(index);
        return;
    }
    for (int child = 0; child < 4; ++child)
        Walk(nodes, levelStart, camera, x * 2 + (child & 1), z * 2 + (child >> 1), level - 1, drawn);
}

void BM_TerrainQuadTreeFrameBaseline(benchmark::State& state)
{
    QuadTreeBenchScene& scene = Scene();
    std::vector<PlainNode> nodes;
    std::vector<int> levelStart;
    for (int level = 0; level <= kLevels; ++level)
    {
        levelStart.push_back(int(nodes.size()));
        const int n = 1 << (kLevels - level);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                nodes.push_back({scene.heightmap->GetPatchBounds(x, z, level), scene.heightmap->GetPatchError(x, z, level)});
    }
    std::vector<int> drawn;
    int step = 0;
    int64_t total = 0;
    for (auto _ : state)
    {
        drawn.clear();
        Walk(nodes, levelStart, QuadTreeBenchScene::PathPoint(step++ % kPathSteps), 0, 0, kLevels, drawn);
        benchmark::DoNotOptimize(drawn.data());
        total += int64_t(drawn.size());
    }
    state.counters["patches/frame"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_TerrainQuadTreeFrameBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
