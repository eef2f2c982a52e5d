// Terrain data read from its stored bytes, as a bundle holds it, then its after-load step (which checks
// the heightmap's sizes and bakes the base map), patch recomputation, height, normal and vertex queries of every patch of the
// coarsest level and one of the finest, the physics samples, the detail patch meshes of the first patches
// in every render mode, and the data written back. Malformed input
// must end in error reports and an emptied heightmap, never a read outside the arrays.

#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    // The after-load step registers the base map it bakes, which the terrain data destroys with itself.
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TerrainData terrain(kMemBaseObject);
    fuzz::ReadObject(terrain, data, size);
    // The bake costs resolution^2 x splats: a small base map keeps a run short and still takes every path.
    SplatDatabase& splats = terrain.GetSplatDatabase();
    splats.m_BaseMapResolution = std::min(splats.m_BaseMapResolution, 32);
    if (splats.m_Splats.size() > 16)
        splats.m_Splats.resize(16);
    terrain.PostLoad(1);
    Heightmap& heightmap = terrain.GetHeightmap();
    for (float u : {-0.5f, 0.0f, 0.3f, 1.0f, 7.0f})
    {
        heightmap.GetInterpolatedHeight(u, 1.0f - u);
        heightmap.GetInterpolatedNormal(u, u);
    }
    if (heightmap.HasSamples())
    {
        std::vector<int> recomputed;
        heightmap.RecomputeInvalidPatches(recomputed);
        std::vector<TerrainPatchVertex> vertices(289);
        heightmap.ComputePatchVertices(0, 0, heightmap.GetLevels(), nullptr, vertices.data());
        const int last = heightmap.GetPatchCountPerSide(0) - 1;
        heightmap.ComputePatchVertices(last, last, 0, nullptr, vertices.data());
        heightmap.GetPatchBounds(last, last, 0);
        heightmap.BuildPhysicsSamples();
    }
    // Detail prototypes cannot resolve their textures here: each places a unit quad, so that the patches
    // read (after their check on load) are turned into meshes.
    DetailDatabase& details = terrain.GetDetailDatabase();
    for (DetailPrototype& prototype : details.m_DetailPrototypes)
    {
        prototype.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
        prototype.normals.assign(4, Vector3f(0, 1, 0));
        prototype.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
        prototype.colors.assign(4, ColorRGBA32(255, 255, 255, 255));
        prototype.triangles = {0, 1, 2, 2, 3, 0};
    }
    if (details.m_PatchCount > 0)
        for (size_t i = 0; i < std::min<size_t>(details.m_Patches.size(), 4); ++i)
            for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
            {
                const int x = int(i % size_t(details.m_PatchCount)), z = int(i / size_t(details.m_PatchCount));
                int vertexCount = 0, indexCount = 0;
                details.ComputePatchMeshSize(details.m_Patches[i], mode, 0.5f, vertexCount, indexCount);
                DetailPatchGeometry geometry;
                details.GeneratePatchGeometry(geometry, x, z, mode, heightmap.GetSize(), 0.5f, vertexCount, indexCount);
            }
    // The trees read are partitioned, walked from the terrain's corner and turned into billboards.
    TreeDatabase& trees = terrain.GetTreeDatabase();
    auto root = TreeBinaryTree::Build(trees, Vector3f(0, 0, 0), heightmap.GetSize(), 500);
    if (!trees.m_Instances.empty())
    {
        trees.m_Instances.push_back(trees.m_Instances.front());
        if (!root->InsertTree(Vector3f(0, 0, 0), heightmap.GetSize(), 500))
            root = TreeBinaryTree::Build(trees, Vector3f(0, 0, 0), heightmap.GetSize(), 500);
    }
    Plane everything[6];
    for (Plane& plane : everything)
        plane = Plane{Vector3f(0, 1, 0), 1e9f};
    TreeCullOutput culled;
    CullTreeBinaryTree(root.get(), everything, Vector3f(0, 0, 0), 1e6f, 2500.0f, Vector3f(0, 0, 0), heightmap.GetSize(),
                       culled);
    const std::vector<Rectf> cells(trees.m_PrototypeRecords.size(), Rectf(0, 0, 0.5f, 0.5f));
    TreeBillboardGeometry billboards;
    GenerateTreeBillboardGeometry(trees, culled.singleBillboards, cells, Vector3f(0, 0, 0), heightmap.GetSize(), true,
                                  true, billboards);
    if (!culled.billboardLeaves.empty())
        GenerateTreeBillboardGeometry(trees, culled.billboardLeaves.front()->m_InstanceIndices, cells,
                                      Vector3f(0, 0, 0), heightmap.GetSize(), false, false, billboards);
    DynamicArray<uint8_t> written;
    fuzz::WriteObject(terrain, written);
    return 0;
}
