// One frame of the tree partition for 100 000 trees seen from above the terrain's corner: the walk from
// the camera (distance per tree in the leaves near the camera, whole leaves farther out) and the billboard
// vertices of every tree it hands out, against a plain loop in the same run that computes every tree's
// world position and distance and writes the same four billboard vertices. The partition should cost
// at most 1.5x the plain loop.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Graphics/Image/FloatBlitter.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBinaryTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
const int kSide = 316; // 99 856 trees
const Vector3f kPosition(0, 0, 0);
const Vector3f kSize(2000, 100, 2000);
// Squared like the distances it is compared with. The terrain's diagonal is about 2828 units, so
// no tree lies beyond 4000.
const float kMaxDistanceSqr = 4000.0f * 4000.0f;
const float kMeshRangeSqr = 55.0f * 55.0f;

// One prototype, a regular grid of instances and the partition built over them, shared by both
// benchmarks so that they work on the same trees.
struct TreeScene
{
    TreeDatabase database;
    std::unique_ptr<TreeBinaryTree> root;
    // The single atlas cell for the only prototype. The baseline writes the same 0 to 0.5 range
    // into its horizontal texture coordinates.
    std::vector<Rectf> cells{Rectf(0, 0, 0.5f, 0.5f)};
    Plane planes[6];

    TreeScene()
    {
        database.m_PrototypeRecords.emplace_back();
        TreeDatabase::Prototype& record = database.m_PrototypeRecords.back();
        // Centre and half-size: the box runs from 0 to 8 in height and from -2 to 2 across, in
        // line with the height and width set below.
        record.bounds = AABB(Vector3f(0, 4, 0), Vector3f(2, 4, 2));
        record.treeHeight = 8.0f;
        record.treeVisibleHeight = 8.0f;
        record.treeWidth = 4.0f;
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z)
            {
                TreeInstance instance;
                // Positions are fractions of the terrain size. The half step centres each tree in
                // its grid square, about 6.3 units wide, and 0.1 puts it at height 10.
                instance.position = Vector3f((float(x) + 0.5f) / kSide, 0.1f, (float(z) + 0.5f) / kSide);
                // Scales cycle through 1.0 to 1.4 in steps of 0.1, so billboard sizes differ from
                // tree to tree.
                instance.widthScale = 1.0f + float((x * 7 + z) % 5) * 0.1f;
                instance.heightScale = 1.0f + float((x + z * 3) % 5) * 0.1f;
                database.m_Instances.push_back(instance);
            }
        // Built only once all instances exist, because the leaves refer to trees by their index in
        // the database. Adding or reordering instances later would leave those indices stale.
        root = TreeBinaryTree::Build(database, kPosition, kSize, 500);
        // Upward planes pushed 1e9 units away keep the whole terrain on their positive side, so
        // the frustum test runs but rejects nothing.
        for (Plane& plane : planes)
            plane = Plane{Vector3f(0, 1, 0), 1e9f};
    }
};

TreeScene& TheScene()
{
    static TreeScene scene;
    return scene;
}

// Just outside the terrain's corner, so leaves range from very near to almost the full diagonal
// away.
const Vector3f kCamera(-5.0f, 30.0f, -5.0f);

// Each iteration is one frame: empty the lists, walk the partition, then write billboards for the
// single trees and for each whole leaf. The trees counter is overwritten every time and so reports
// the last frame, not a sum.
void BM_TreeWalkAndBillboards(benchmark::State& state)
{
    TreeScene& scene = TheScene();
    TreeCullOutput output;
    TreeBillboardGeometry singles;
    std::vector<TreeBillboardGeometry> leaves;
    size_t trees = 0;
    for (auto _ : state)
    {
        output.meshTrees.clear();
        output.singleBillboards.clear();
        output.billboardLeaves.clear();
        CullTreeBinaryTree(scene.root.get(), scene.planes, kCamera, kMaxDistanceSqr, kMeshRangeSqr, kPosition, kSize,
                           output);
        GenerateTreeBillboardGeometry(scene.database, output.singleBillboards, scene.cells, kPosition, kSize, false,
                                      true, singles);
        // One geometry per leaf, sized before the loop so that leaves[i] exists for each leaf
        // handed out.
        leaves.resize(output.billboardLeaves.size());
        trees = output.singleBillboards.size() + output.meshTrees.size();
        for (size_t i = 0; i < output.billboardLeaves.size(); ++i)
        {
            GenerateTreeBillboardGeometry(scene.database, output.billboardLeaves[i]->m_InstanceIndices, scene.cells,
                                          kPosition, kSize, false, false, leaves[i]);
            trees += output.billboardLeaves[i]->m_InstanceIndices.size();
        }
        benchmark::DoNotOptimize(singles.positions.data());
        benchmark::ClobberMemory();
    }
    state.counters["trees"] = double(trees);
    // Counts every instance in the database, however many the walk hands out, so the rate compares
    // directly with the baseline's.
    state.SetItemsProcessed(state.iterations() * int64_t(scene.database.m_Instances.size()));
}
BENCHMARK(BM_TreeWalkAndBillboards)->Unit(benchmark::kMillisecond);

void BM_TreeWalkBaseline(benchmark::State& state)
{
    TreeScene& scene = TheScene();
    const TreeDatabase::Prototype& record = scene.database.m_PrototypeRecords[0];
    const size_t count = scene.database.m_Instances.size();
    std::vector<Vector3f> positions(count * 4);
    std::vector<uint32_t> colors(count * 4);
    std::vector<float> uvs(count * 8), uvs2(count * 8);
    std::vector<float> distances(count);
    for (auto _ : state)
    {
        for (size_t k = 0; k < count; ++k)
        {
            const TreeInstance& instance = scene.database.m_Instances[k];
            const Vector3f p(instance.position.x * kSize.x, instance.position.y * kSize.y,
                             instance.position.z * kSize.z);
            // Horizontal distance only; the camera's height is left out. The first tree stands at
            // about 3.16 on both axes, which gives 8.16 squared twice, about 133.
            const float dx = kCamera.x - p.x, dz = kCamera.z - p.z;
            distances[k] = dx * dx + dz * dz;
            const ColorRGBA32 tint = ColorRGBA32::FromUInt32(instance.color.rgba);
            const ColorRGBA32 light = ColorRGBA32::FromUInt32(instance.lightmapColor.rgba);
            // Tint and lightmap colour are multiplied as 0..1 fractions, so a full 255 in one
            // leaves the other's channel as it is.
            const uint32_t color = ColorRGBA32(FloatToByte(tint.r / 255.0f * (light.r / 255.0f)),
                                               FloatToByte(tint.g / 255.0f * (light.g / 255.0f)),
                                               FloatToByte(tint.b / 255.0f * (light.b / 255.0f)),
                                               FloatToByte(tint.a / 255.0f * (light.a / 255.0f)))
                                       .GetUInt32();
            // The larger of height and width sets the vertical texture extent: max(8, 4) = 8, so
            // half is 4 at width scale 1.
            const float m = std::max(record.treeHeight, record.treeWidth);
            const float half = 0.5f * instance.widthScale * m;
            const float hw = 0.5f * record.treeWidth * instance.widthScale;
            const float top = instance.heightScale * record.treeVisibleHeight;
            const float uv[8] = {0, -half, 0.5f, -half, 0, half, 0.5f, half};
            // Corner offsets from the tree's base: 2 to each side and 8 up at scale 1, or 11.2 up
            // at height scale 1.4.
            const float uv2[8] = {-hw, 0, hw, 0, -hw, top, hw, top};
            for (size_t v = 0; v < 4; ++v)
            {
                // All four vertices carry the same base position; only the offsets in uvs2 tell
                // the corners apart.
                positions[k * 4 + v] = p;
                colors[k * 4 + v] = color;
            }
            std::copy(uv, uv + 8, uvs.begin() + std::ptrdiff_t(k * 8));
            std::copy(uv2, uv2 + 8, uvs2.begin() + std::ptrdiff_t(k * 8));
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(BM_TreeWalkBaseline)->Unit(benchmark::kMillisecond);
}
