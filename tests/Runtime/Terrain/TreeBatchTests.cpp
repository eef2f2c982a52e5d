/*
 * Drives the billboard batch of one tree leaf through a run of frames and checks the mesh it owns.
 * Each simulated frame brackets the draw between BeginTreeBatchFrame and EndTreeBatchFrame, with
 * the visible and previous lists carrying the drawn leaves from one frame to the next. The leaf's
 * m_BatchState, m_BatchMesh and sort region show whether its mesh was kept, reordered, destroyed
 * or built anew.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBinaryTree.h"

#include <gtest/gtest.h>

namespace
{
class TreeBatchTest : public CameraSceneTest
{
protected:
    TreeDatabase database;
    const std::vector<Rectf> cells{Rectf(0, 0, 0.5f, 0.5f)};
};

TEST_F(TreeBatchTest, BatchMeshesLiveWhileTheirLeafIsDrawnAndReorderOnRegionChange)
{
    database.m_PrototypeRecords.emplace_back();
    const float xs[3] = {0.2f, 0.8f, 0.5f};
    const float zs[3] = {0.9f, 0.1f, 0.5f};
    for (int i = 0; i < 3; ++i)
    {
        TreeInstance instance;
        instance.position = Vector3f(xs[i], 0, zs[i]);
        database.m_Instances.push_back(instance);
    }
    // Three trees are far below the limit of 500, so the root stays a leaf and can be batched
    // directly.
    auto root = TreeBinaryTree::Build(database, Vector3f(0, 0, 0), Vector3f(100, 10, 100), 500);
    ASSERT_TRUE(root->IsLeaf());

    std::vector<TreeBinaryTree*> visible, previous;
    root->m_SortRegion = 4; // camera inside: list order
    BeginTreeBatchFrame(visible, previous);
    DrawTreeBatch(*root, cells, Vector3f(0, 0, 0), Vector3f(100, 10, 100), false, visible);
    EndTreeBatchFrame(previous);
    Mesh* mesh = root->m_BatchMesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(root->m_BatchState, 1);
    // Four vertices per tree: 3 * 4 = 12.
    EXPECT_EQ(mesh->GetVertexCount(), 12u);
    std::vector<int32_t> triangles;
    triangles.clear();
    mesh->GetTriangles(triangles, 0);
    EXPECT_EQ(triangles, (std::vector<int32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));

    // Drawn again from region 0 (ascending z - x): same mesh, quads 1, 2, 0.
    root->m_SortRegion = 0;
    BeginTreeBatchFrame(visible, previous);
    // Beginning a frame marks a leaf drawn last time as -1; drawing it again before the end is
    // what saves its mesh.
    EXPECT_EQ(root->m_BatchState, -1);
    DrawTreeBatch(*root, cells, Vector3f(0, 0, 0), Vector3f(100, 10, 100), false, visible);
    EndTreeBatchFrame(previous);
    EXPECT_EQ(root->m_BatchMesh, mesh);
    triangles.clear();
    mesh->GetTriangles(triangles, 0);
    // The keys z - x are 0.7, -0.7 and 0 for trees 0, 1 and 2. Tree i keeps vertices 4i to 4i + 3,
    // so a region change reorders indices alone.
    EXPECT_EQ(triangles, (std::vector<int32_t>{4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11, 0, 1, 2, 2, 1, 3}));
    EXPECT_NEAR(mesh->GetBounds().m_Center.x, 50.0f, 1e-3f);

    // A frame without the leaf destroys its mesh; seen again it gets a new one in the current order.
    const int oldID = mesh->GetInstanceID();
    BeginTreeBatchFrame(visible, previous);
    EndTreeBatchFrame(previous);
    EXPECT_EQ(root->m_BatchState, 0);
    EXPECT_EQ(root->m_BatchMesh, nullptr);
    EXPECT_TRUE(visible.empty());
    BeginTreeBatchFrame(visible, previous);
    DrawTreeBatch(*root, cells, Vector3f(0, 0, 0), Vector3f(100, 10, 100), false, visible);
    EndTreeBatchFrame(previous);
    ASSERT_NE(root->m_BatchMesh, nullptr);
    EXPECT_NE(root->m_BatchMesh->GetInstanceID(), oldID);
    triangles.clear();
    root->m_BatchMesh->GetTriangles(triangles, 0);
    // The region is still 0, so tree 1 comes first and its quad starts at vertex 4.
    EXPECT_EQ(triangles.front(), 4);

    // Inserting a tree into the leaf drops its batch; the tree destroys whatever mesh is left.
    TreeInstance extra;
    extra.position = Vector3f(0.3f, 0, 0.3f);
    database.m_Instances.push_back(extra);
    // InsertTree is given no index: it takes the database's last instance, so the push_back must
    // come first.
    ASSERT_TRUE(root->InsertTree(Vector3f(0, 0, 0), Vector3f(100, 10, 100), 500));
    EXPECT_EQ(root->m_BatchMesh, nullptr);
    EXPECT_EQ(root->m_LastSortRegion, -1);
    DrawTreeBatch(*root, cells, Vector3f(0, 0, 0), Vector3f(100, 10, 100), false, visible);
    EXPECT_EQ(root->m_BatchMesh->GetVertexCount(), 16u);
    root.reset();
}
} // namespace
