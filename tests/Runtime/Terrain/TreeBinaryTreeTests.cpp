#include "Runtime/Terrain/TreeBinaryTree.h"

#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
const Vector3f kTerrainPosition(100, 5, -50);
const Vector3f kTerrainSize(1000, 100, 1000);

class TreeBinaryTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database.m_PrototypeRecords.emplace_back();
        database.m_PrototypeRecords.back().bounds = AABB(Vector3f(0, 4, 0), Vector3f(1, 4, 1));
    }
    void AddTree(float x, float z, float widthScale = 1.0f)
    {
        TreeInstance instance;
        instance.position = Vector3f(x, 0.0f, z);
        instance.widthScale = widthScale;
        database.m_Instances.push_back(instance);
    }
    static void CollectLeaves(const TreeBinaryTree& node, std::vector<const TreeBinaryTree*>& leaves)
    {
        if (node.IsLeaf())
        {
            leaves.push_back(&node);
            return;
        }
        CollectLeaves(*node.m_PositiveChild, leaves);
        CollectLeaves(*node.m_OtherChild, leaves);
    }

    TreeDatabase database;
};

TEST_F(TreeBinaryTreeTest, AStripOf1200TreesSplitsThroughTheCentreUntilLeavesHoldAtMost500)
{
    for (int i = 0; i < 1200; ++i)
        AddTree((float(i) + 0.5f) / 1200.0f, 0.5f);
    auto root = TreeBinaryTree::Build(database, kTerrainPosition, kTerrainSize, 500);
    ASSERT_FALSE(root->IsLeaf());
    EXPECT_EQ(root->m_SplitNormal.x, 1.0f);
    EXPECT_NEAR(-root->m_SplitDistance, kTerrainPosition.x + 500.0f, 1e-2f);
    EXPECT_TRUE(root->m_InstanceIndices.empty());

    std::vector<const TreeBinaryTree*> leaves;
    CollectLeaves(*root->m_PositiveChild, leaves);
    size_t positiveCount = 0;
    for (const TreeBinaryTree* leaf : leaves)
        positiveCount += leaf->m_InstanceIndices.size();
    EXPECT_EQ(positiveCount, 600u);
    EXPECT_FALSE(root->m_PositiveChild->IsLeaf());
    EXPECT_FALSE(root->m_OtherChild->IsLeaf());

    leaves.clear();
    CollectLeaves(*root, leaves);
    std::vector<int> seen;
    for (const TreeBinaryTree* leaf : leaves)
    {
        EXPECT_LE(leaf->m_InstanceIndices.size(), 500u);
        EXPECT_TRUE(std::is_sorted(leaf->m_InstanceIndices.begin(), leaf->m_InstanceIndices.end()));
        seen.insert(seen.end(), leaf->m_InstanceIndices.begin(), leaf->m_InstanceIndices.end());
    }
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 1200u);
    for (int i = 0; i < 1200; ++i)
        EXPECT_EQ(seen[size_t(i)], i);

    // The root box holds every tree's scaled box: x from the first position minus 1 to the last plus 1,
    // y from the ground to the top of the 8-high trees.
    EXPECT_NEAR(root->m_Bounds.GetMin().x, kTerrainPosition.x + 1000.0f / 2400.0f - 1.0f, 1e-3f);
    EXPECT_NEAR(root->m_Bounds.GetMax().x, kTerrainPosition.x + 1000.0f - 1000.0f / 2400.0f + 1.0f, 1e-3f);
    EXPECT_NEAR(root->m_Bounds.GetMin().y, kTerrainPosition.y, 1e-4f);
    EXPECT_NEAR(root->m_Bounds.GetMax().y, kTerrainPosition.y + 8.0f, 1e-4f);
}

TEST_F(TreeBinaryTreeTest, TreesAtOnePointStayInOneLeafAndInsertionStopsAtTwiceTheLimit)
{
    for (int i = 0; i < 800; ++i)
        AddTree(0.25f, 0.75f);
    auto root = TreeBinaryTree::Build(database, kTerrainPosition, kTerrainSize, 500);
    ASSERT_TRUE(root->IsLeaf());
    EXPECT_EQ(root->m_InstanceIndices.size(), 800u);

    for (int i = 0; i < 200; ++i)
    {
        AddTree(0.25f, 0.75f);
        ASSERT_TRUE(root->InsertTree(kTerrainPosition, kTerrainSize, 500)) << i;
    }
    EXPECT_EQ(root->m_InstanceIndices.size(), 1000u);
    EXPECT_EQ(root->m_LastSortRegion, -1);
    AddTree(0.25f, 0.75f);
    EXPECT_FALSE(root->InsertTree(kTerrainPosition, kTerrainSize, 500));
    EXPECT_EQ(root->m_InstanceIndices.size(), 1000u);

    root = TreeBinaryTree::Build(database, kTerrainPosition, kTerrainSize, 500);
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_EQ(root->m_InstanceIndices.size(), 1001u);
    AddTree(0.25f, 0.75f);
    EXPECT_FALSE(root->InsertTree(kTerrainPosition, kTerrainSize, 500));
}

TEST_F(TreeBinaryTreeTest, InsertionFollowsTheSplitPlanesAndGrowsTheBoxes)
{
    // An empty database gives an empty leaf; the first insertion fills it and sets its box.
    auto root = TreeBinaryTree::Build(database, kTerrainPosition, kTerrainSize, 2);
    ASSERT_TRUE(root->IsLeaf());
    EXPECT_TRUE(root->m_InstanceIndices.empty());
    AddTree(0.5f, 0.5f, 2.0f);
    ASSERT_TRUE(root->InsertTree(kTerrainPosition, kTerrainSize, 2));
    EXPECT_EQ(root->m_InstanceIndices, std::vector<int>{0});
    EXPECT_NEAR(root->m_Bounds.m_Center.x, kTerrainPosition.x + 500.0f, 1e-3f);
    EXPECT_NEAR(root->m_Bounds.m_Extents.x, 2.0f, 1e-4f);

    // Three trees along z split into two leaves; a tree far out on the +z side lands in the positive
    // leaf and widens both boxes on its path.
    database.m_Instances.clear();
    AddTree(0.5f, 0.1f);
    AddTree(0.5f, 0.2f);
    AddTree(0.5f, 0.9f);
    root = TreeBinaryTree::Build(database, kTerrainPosition, kTerrainSize, 2);
    ASSERT_FALSE(root->IsLeaf());
    EXPECT_EQ(root->m_SplitNormal.z, 1.0f);
    EXPECT_EQ(root->m_PositiveChild->m_InstanceIndices, std::vector<int>{2});
    EXPECT_EQ(root->m_OtherChild->m_InstanceIndices, (std::vector<int>{0, 1}));
    AddTree(0.6f, 0.95f);
    ASSERT_TRUE(root->InsertTree(kTerrainPosition, kTerrainSize, 2));
    EXPECT_EQ(root->m_PositiveChild->m_InstanceIndices, (std::vector<int>{2, 3}));
    EXPECT_NEAR(root->m_PositiveChild->m_Bounds.GetMax().z, kTerrainPosition.z + 951.0f, 1e-3f);
    EXPECT_NEAR(root->m_Bounds.GetMax().z, kTerrainPosition.z + 951.0f, 1e-3f);
}

TEST_F(TreeBinaryTreeTest, CameraRegionsAndTheBackToFrontQuadOrder)
{
    const AABB leaf(Vector3f(0, 0, 0), Vector3f(10, 5, 10));
    struct
    {
        Vector3f camera;
        int region;
    } cases[] = {
        {Vector3f(-20, 0, 20), 0}, {Vector3f(0, 0, 20), 1},  {Vector3f(20, 0, 20), 2},
        {Vector3f(-20, 0, 0), 3},  {Vector3f(0, 99, 0), 4},  {Vector3f(20, 0, 0), 5},
        {Vector3f(-20, 0, -20), 6}, {Vector3f(0, 0, -20), 7}, {Vector3f(20, 0, -20), 8},
        {Vector3f(10, 0, 10), 4}, // on the edges counts as inside
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeTreeBillboardSortRegion(leaf, c.camera), c.region)
            << c.camera.x << "," << c.camera.z;

    AddTree(0.2f, 0.9f); // z - x 0.7
    AddTree(0.8f, 0.1f); // -0.7
    AddTree(0.5f, 0.5f); // 0
    AddTree(0.1f, 0.4f); // 0.3
    const std::vector<int> indices = {0, 1, 2, 3};
    std::vector<int> order;
    ComputeTreeBillboardOrder(database, indices, 4, order);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    ComputeTreeBillboardOrder(database, indices, 0, order);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
    ComputeTreeBillboardOrder(database, indices, 8, order); // x - z: the reverse
    EXPECT_EQ(order, (std::vector<int>{0, 3, 2, 1}));
    ComputeTreeBillboardOrder(database, {3, 1}, 5, order); // by x: 0.1 then 0.8
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

TEST_F(TreeBinaryTreeTest, TheWalkSortsTreesIntoMeshesSingleBillboardsAndWholeLeaves)
{
    // Four leaves of 300 trees, each 250 m of a west-east strip; the camera stands 10 m west of it.
    for (int i = 0; i < 1200; ++i)
        AddTree((float(i) + 0.5f) / 1200.0f, 0.5f);
    auto root = TreeBinaryTree::Build(database, kTerrainPosition, kTerrainSize, 300);
    const Vector3f camera(kTerrainPosition.x - 10.0f, 20.0f, kTerrainPosition.z + 500.0f);
    Plane everything[6];
    for (Plane& plane : everything)
        plane = Plane{Vector3f(0, 1, 0), 1e9f};

    // Mesh range 55, tree distance 600.
    TreeCullOutput out;
    CullTreeBinaryTree(root.get(), everything, camera, 600.0f * 600.0f, 55.0f * 55.0f, kTerrainPosition, kTerrainSize,
                       out);
    ASSERT_EQ(out.meshTrees.size(), 54u); // x + 10 < 55
    for (size_t i = 0; i < out.meshTrees.size(); ++i)
        EXPECT_EQ(out.meshTrees[i], int(i));
    ASSERT_EQ(out.singleBillboards.size(), 246u);
    EXPECT_EQ(out.singleBillboards.front(), 54);
    EXPECT_EQ(out.singleBillboards.back(), 299);
    ASSERT_EQ(out.sqrDistances.size(), 1200u);
    EXPECT_NEAR(out.sqrDistances[0], (10.0f + 1000.0f / 2400.0f) * (10.0f + 1000.0f / 2400.0f), 1e-2f);

    // Whole leaves in the billboard range, the far one first; the last quarter is beyond 600 m.
    ASSERT_EQ(out.billboardLeaves.size(), 2u);
    EXPECT_EQ(out.billboardLeaves[0]->m_InstanceIndices.front(), 600);
    EXPECT_EQ(out.billboardLeaves[1]->m_InstanceIndices.front(), 300);
    EXPECT_EQ(out.billboardLeaves[0]->m_SortRegion, 3); // west of the leaf, within its z range

    // A view that ends 400 m along the strip drops the third leaf but keeps the second.
    Plane westOf400[6];
    for (Plane& plane : westOf400)
        plane = Plane{Vector3f(-1, 0, 0), kTerrainPosition.x + 400.0f};
    TreeCullOutput narrow;
    CullTreeBinaryTree(root.get(), westOf400, camera, 600.0f * 600.0f, 55.0f * 55.0f, kTerrainPosition, kTerrainSize,
                       narrow);
    ASSERT_EQ(narrow.billboardLeaves.size(), 1u);
    EXPECT_EQ(narrow.billboardLeaves[0]->m_InstanceIndices.front(), 300);
    EXPECT_EQ(narrow.singleBillboards.size(), 246u);

    // Nothing within the tree distance: nothing at all.
    TreeCullOutput none;
    CullTreeBinaryTree(root.get(), everything, Vector3f(-5000, 0, 0), 600.0f * 600.0f, 55.0f * 55.0f, kTerrainPosition,
                       kTerrainSize, none);
    EXPECT_TRUE(none.meshTrees.empty() && none.singleBillboards.empty() && none.billboardLeaves.empty());
}

TEST_F(TreeBinaryTreeTest, BillboardVerticesCoverTheImposterCellAndTheTreeBox)
{
    TreeDatabase::Prototype& tall = database.m_PrototypeRecords[0];
    tall.treeHeight = 8.0f;
    tall.treeVisibleHeight = 8.0f;
    tall.treeWidth = 3.8f;
    database.m_PrototypeRecords.emplace_back();
    TreeDatabase::Prototype& wide = database.m_PrototypeRecords[1];
    wide.treeHeight = 4.0f;
    wide.treeVisibleHeight = 3.0f;
    wide.treeWidth = 6.0f;

    TreeInstance a;
    a.position = Vector3f(0.5f, 0.1f, 0.25f);
    a.widthScale = 1.5f;
    a.heightScale = 2.0f;
    a.color.rgba = ColorRGBA32(255, 128, 0, 255).GetUInt32();
    a.lightmapColor.rgba = ColorRGBA32(127, 255, 255, 255).GetUInt32();
    TreeInstance b;
    b.position = Vector3f(0.1f, 0.0f, 0.9f);
    b.index = 1;
    database.m_Instances = {a, b};
    const std::vector<Rectf> cells = {Rectf(0.25f, 0.0f, 0.125f, 0.5f), Rectf(0.5f, 0.0f, 0.25f, 0.5f)};

    TreeBillboardGeometry g;
    GenerateTreeBillboardGeometry(database, {1, 0}, cells, kTerrainPosition, kTerrainSize, false, true, g);
    ASSERT_EQ(g.positions.size(), 8u);
    const Vector3f pa(kTerrainPosition.x + 500.0f, kTerrainPosition.y + 10.0f, kTerrainPosition.z + 250.0f);
    for (int v = 4; v < 8; ++v)
    {
        EXPECT_FLOAT_EQ(g.positions[size_t(v)].x, pa.x);
        EXPECT_FLOAT_EQ(g.positions[size_t(v)].y, pa.y);
        EXPECT_EQ(g.colors[size_t(v)], ColorRGBA32(127, 128, 0, 255).GetUInt32());
    }
    EXPECT_EQ(g.colors[0], ColorRGBA32(255, 255, 255, 255).GetUInt32());

    // Tall tree (second in the list): square of side 8 scaled by 1.5, corners from the base up 16.
    const float wantUv[8] = {0.25f, -6.0f, 0.375f, -6.0f, 0.25f, 6.0f, 0.375f, 6.0f};
    const float wantUv2[8] = {-2.85f, 0.0f, 2.85f, 0.0f, -2.85f, 16.0f, 2.85f, 16.0f};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(g.uvs[size_t(8 + i)], wantUv[i], 1e-5f) << i;
        EXPECT_NEAR(g.uvs2[size_t(8 + i)], wantUv2[i], 1e-5f) << i;
    }
    // Wide tree: the square is 6 high, padded by 1 above and below the 4-high tree whose top is at 3.
    EXPECT_NEAR(g.uvs2[1], -2.0f, 1e-5f);
    EXPECT_NEAR(g.uvs2[5], 4.0f, 1e-5f);
    EXPECT_NEAR(g.uvs[2], 0.75f, 1e-5f);

    EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    // Bounds: the tall tree's box reaches 16 above its base; the wide tree's spans x +-3 at x 100 + 100.
    EXPECT_NEAR(g.bounds.GetMax().y, pa.y + 16.0f, 1e-3f);
    EXPECT_NEAR(g.bounds.GetMin().x, kTerrainPosition.x + 100.0f - 3.0f, 1e-3f);
    EXPECT_NEAR(g.bounds.GetMax().z, kTerrainPosition.z + 903.0f, 1e-3f);

    // Linear colour space converts the tint's r, g and b but not a; no indices when not asked for.
    GenerateTreeBillboardGeometry(database, {0}, cells, kTerrainPosition, kTerrainSize, true, false, g);
    const ColorRGBA32 linear = ColorRGBA32::FromUInt32(g.colors[0]);
    EXPECT_EQ(linear.r, uint8_t(GammaToLinearSpace(255.0f / 255.0f * (127.0f / 255.0f)) * 255.0f + 0.5f));
    EXPECT_EQ(linear.g, uint8_t(GammaToLinearSpace(128.0f / 255.0f) * 255.0f + 0.5f));
    EXPECT_EQ(linear.a, 255);
    EXPECT_TRUE(g.indices.empty());

    // No trees: empty arrays and an empty box.
    GenerateTreeBillboardGeometry(database, {}, cells, kTerrainPosition, kTerrainSize, false, true, g);
    EXPECT_TRUE(g.positions.empty() && g.indices.empty());
}
} // namespace
