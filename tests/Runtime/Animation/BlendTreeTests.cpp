/*
 * Builds small blend trees by hand and checks the weights of their children, the leaves they
 * produce and the resulting duration. TreeFixture lays out nodes and blend data in one allocator,
 * and Parameters supplies three floats that nodes look up by ID. The first tests call the weight
 * functions directly; the later ones send whole trees through EvaluateBlendTree, which needs an
 * output and a workspace created before it and released through the same heap afterwards. A final
 * test checks the table of port names and their IDs.
 */
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/sorvik/BlendTree.h"
#include "Runtime/Animation/sorvik/PortTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

using namespace sorvik;

namespace
{
    // Builds blend trees, parameters and an animation set's clip entries in one chained allocator.
    struct TreeFixture
    {
        // Holds the tree constants, which the tests do not release one by one; they last as long
        // as the fixture. The heap below is for workspaces, outputs and memory records, which the
        // tests release themselves.
        memory::ChainedAllocator blob{memory::ChainedAllocator::kAssetBlockSize};
        memory::SorvikAllocator heap{kMemAnimation};

        template<class T>
        void Fill(OffsetPtrArray<T>& array, std::initializer_list<T> values)
        {
            // Copies the values into the blob and points the array at them. An empty list gives a
            // count of 0 and a null pointer, whatever the allocator returned.
            array.m_Count = static_cast<uint32_t>(values.size());
            T* elements = static_cast<T*>(blob.Allocate(sizeof(T) * values.size(), 16));
            uint32_t i = 0;
            for (const T& value : values)
                elements[i++] = value;
            array.m_Data.Set(values.size() != 0 ? elements : nullptr);
        }

        // Creates a tree with the given number of default nodes, linked to nothing. The caller
        // then shapes them by index with MakeLeaf, Make1d and Make2d; node 0 is the root.
        BlendTreeConstant* NewTree(uint32_t nodeCount)
        {
            BlendTreeConstant* tree = blob.Construct<BlendTreeConstant>(8);
            tree->m_NodeArray.m_Count = nodeCount;
            auto* slots = static_cast<OffsetPtr<BlendTreeNodeConstant>*>(blob.Allocate(sizeof(OffsetPtr<BlendTreeNodeConstant>) * nodeCount, 8));
            for (uint32_t i = 0; i < nodeCount; ++i)
            {
                // The allocated slots are raw memory, so each pointer is constructed in place
                // before it is set.
                new (&slots[i]) OffsetPtr<BlendTreeNodeConstant>();
                slots[i].Set(blob.Construct<BlendTreeNodeConstant>(8));
            }
            tree->m_NodeArray.m_Data.Set(slots);
            return tree;
        }

        BlendTreeNodeConstant& Node(BlendTreeConstant& tree, uint32_t index) { return *tree.m_NodeArray[index].Get(); }

        // A leaf is a node with a clip ID and no children. A negative duration makes the leaf play
        // in reverse, as the nested test checks.
        void MakeLeaf(BlendTreeNodeConstant& node, uint32_t clipID, float duration = 1.0f)
        {
            node.m_ClipID = clipID;
            node.m_Duration = duration;
        }

        // The parameter is an ID to be looked up, not a slot. Children are indices into the tree's
        // node array and pair up with the thresholds by position, so both lists need the same
        // length and the thresholds must ascend.
        void Make1d(BlendTreeNodeConstant& node, uint32_t parameter, std::initializer_list<uint32_t> children,
                    std::initializer_list<float> thresholds)
        {
            node.m_BlendType = kBlendSimple1D;
            node.m_BlendEventID = parameter;
            Fill(node.m_ChildIndices, children);
            node.m_Blend1dData.Set(blob.Construct<Blend1dDataConstant>(8));
            Fill(node.m_Blend1dData->m_ChildThresholdArray, thresholds);
        }

        // Reads x from the parameter with ID 1 and y from ID 2, which are float slots 0 and 1 in
        // Parameters. The data is returned because the freeform types also need pair vectors and
        // neighbour lists, which the caller fills in.
        Blend2dDataConstant& Make2d(BlendTreeNodeConstant& node, uint32_t type, std::initializer_list<uint32_t> children,
                                    std::initializer_list<Vector2f> positions)
        {
            node.m_BlendType = type;
            node.m_BlendEventID = 1;
            node.m_BlendEventYID = 2;
            Fill(node.m_ChildIndices, children);
            node.m_Blend2dData.Set(blob.Construct<Blend2dDataConstant>(8));
            Fill(node.m_Blend2dData->m_ChildPositionArray, positions);
            return *node.m_Blend2dData;
        }
    };

    // Float parameters with IDs 1, 2, 3 at float slots 0, 1, 2.
    struct Parameters
    {
        // Declared first because the initializer of constant already allocates from it; members
        // are initialized in the order of their declaration.
        memory::SorvikAllocator heap{kMemAnimation};
        ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, 3, heap);
        ValueArray* values = nullptr;
        Parameters()
        {
            // IDs start at 1, so the ID is one more than the slot; tests write slots, while tree
            // nodes name IDs.
            for (uint32_t i = 0; i < 3; ++i)
                constant->m_ValueArray[i].m_ID = i + 1;
            // The values are created from the constant after its IDs are set, and the destructor
            // releases them in the reverse order.
            values = CreateValueArray(constant, heap);
        }
        ~Parameters()
        {
            DestroyValueArray(values, heap);
            DestroyValueArrayConstant(constant, heap);
        }
    };

    // Returns one weight per threshold for the position x. The weights start at -1, a value no
    // check accepts, so an entry that the function left unwritten would show up.
    std::vector<float> Weights1d(std::initializer_list<float> thresholds, float x)
    {
        // The fixture owns the memory of the threshold array and therefore has to live until the
        // weights are computed.
        TreeFixture fixture;
        Blend1dDataConstant data;
        fixture.Fill(data.m_ChildThresholdArray, thresholds);
        std::vector<float> weights(thresholds.size(), -1.0f);
        ComputeBlend1dWeights(data, weights.data(), x);
        return weights;
    }

    // The two-dimensional counterpart of Weights1d, with the same -1 start value; the positions
    // stand in the order of the children.
    std::vector<float> WeightsSimpleDirectional(std::initializer_list<Vector2f> positions, float x, float y)
    {
        TreeFixture fixture;
        Blend2dDataConstant data;
        fixture.Fill(data.m_ChildPositionArray, positions);
        std::vector<float> weights(positions.size(), -1.0f);
        ComputeSimpleDirectionalWeights(data, weights.data(), x, y);
        return weights;
    }

    void ExpectWeights(const std::vector<float>& actual, std::vector<float> expected)
    {
        // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves this
        // helper but not the test that called it.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "child " << i;
    }

    // For cases where the exact split is not fixed but must stay a proper share. A NaN weight
    // fails too, since its comparisons are false.
    void ExpectUnitSumWithin01(const std::vector<float>& weights)
    {
        float sum = 0.0f;
        for (float weight : weights)
        {
            EXPECT_GE(weight, 0.0f);
            EXPECT_LE(weight, 1.0f);
            sum += weight;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
}

TEST(BlendTreeWeights, OneDimensional)
{
    // Between two thresholds the weight falls linearly: at 0.25 the lower child gets (1 - 0.25) /
    // (1 - 0) = 0.75.
    ExpectWeights(Weights1d({0, 1}, 0.25f), {0.75f, 0.25f});
    // Outside the range the nearest end child takes everything; nothing is extrapolated.
    ExpectWeights(Weights1d({0, 1}, -3.0f), {1, 0});
    ExpectWeights(Weights1d({0, 1}, 7.0f), {0, 1});
    // The thresholds need not be evenly spaced: 2 lies half-way between 1 and 3, and the child at
    // 0 gets nothing.
    ExpectWeights(Weights1d({0, 1, 3}, 2.0f), {0, 0.5f, 0.5f});
    // A lone child has weight 1 wherever x lies.
    ExpectWeights(Weights1d({5}, 0.0f), {1});
    // Equal neighbouring thresholds divide by nothing: weights stay in [0, 1] and sum to 1.
    for (float x : {-1.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f})
    {
        SCOPED_TRACE(x);
        ExpectUnitSumWithin01(Weights1d({0, 1, 1, 2}, x));
        ExpectUnitSumWithin01(Weights1d({1, 1}, x));
        ExpectUnitSumWithin01(Weights1d({1, 1, 1}, x));
    }
}

// Here a point is expressed as a mix of the two children whose directions enclose it. What their
// shares leave short of 1 goes to the centre child, and a sum above 1 is scaled back.
TEST(BlendTreeWeights, SimpleDirectional)
{
    const float kAll = 1.0f / 4.0f;
    // The origin goes to the centre child, or is shared by all without one.
    ExpectWeights(WeightsSimpleDirectional({{1, 0}, {0, 1}, {0, 0}, {-1, 0}}, 0, 0), {0, 0, 1, 0});
    // No child sits at the origin and no direction stands out there, so the four children get a
    // quarter each.
    ExpectWeights(WeightsSimpleDirectional({{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, 0, 0), {kAll, kAll, kAll, kAll});
    // Two children spanning the point: g = 0 shares nothing.
    ExpectWeights(WeightsSimpleDirectional({{1, 0}, {0, 1}}, 0.5f, 0.5f), {0.5f, 0.5f});
    // Inside the triangle with a centre child, the rest goes to the centre.
    ExpectWeights(WeightsSimpleDirectional({{0, 0}, {1, 0}, {0, 1}}, 0.25f, 0.25f), {0.5f, 0.25f, 0.25f});
    // Beyond the children: the two are renormalised.
    ExpectWeights(WeightsSimpleDirectional({{0, 0}, {1, 0}, {0, 1}}, 2.0f, 2.0f), {0, 0.5f, 0.5f});
    // A second centre child leaves every weight 0.
    ExpectWeights(WeightsSimpleDirectional({{0, 0}, {1, 0}, {0, 0}}, 1.0f, 1.0f), {0, 0, 0});
    // A single child takes the full weight even when the point lies in another direction.
    ExpectWeights(WeightsSimpleDirectional({{3, 3}}, 1.0f, 0.0f), {1});
    // Parallel children on opposite sides (zero determinant) still give a proper share.
    for (Vector2f point : {Vector2f{0.5f, 0.0f}, Vector2f{0.5f, 0.1f}, Vector2f{-2.0f, -0.1f}, Vector2f{0.0f, 1.0f}})
    {
        SCOPED_TRACE(point.x);
        // The positions (1, 0) and (-1, 0) have the determinant 1 x 0 - 0 x (-1) = 0, so the usual
        // solution for two directions would divide by zero. The points lie on the line, slightly
        // off it and at a right angle to it.
        ExpectUnitSumWithin01(WeightsSimpleDirectional({{1, 0}, {-1, 0}}, point.x, point.y));
        ExpectUnitSumWithin01(WeightsSimpleDirectional({{0, 0}, {1, 0}, {-1, 0}}, point.x, point.y));
    }
}

// The freeform functions read tables prepared per pair of children, which this test fills by hand.
// The scratch arrays come from a workspace for four nodes, enough for the one or two children used
// here.
TEST(BlendTreeWeights, FreeformDirectionalAndCartesian)
{
    TreeFixture fixture;
    BlendTreeConstant* tree = fixture.NewTree(1);
    BlendTreeWorkspace* workspace = NewBlendTreeWorkspace(4, fixture.heap);
    float weights[4];

    // A single child takes everything.
    Blend2dDataConstant& single = fixture.Make2d(fixture.Node(*tree, 0), kBlendFreeformDirectional2D, {0}, {{1, 0}});
    fixture.Fill(single.m_ChildMagnitudeArray, {1.0f});
    fixture.Fill(single.m_ChildPairVectorArray, {Vector2f{0, 0}});
    fixture.Fill(single.m_ChildPairAvgMagInvArray, {0.0f});
    single.m_ChildNeighborListArray.m_Count = 1;
    single.m_ChildNeighborListArray.m_Data.Set(fixture.blob.Construct<MotionNeighborList>(8));
    // The point has nothing to do with the child's direction, which shows that a single child does
    // not depend on it.
    ComputeFreeformDirectionalWeights(single, weights, workspace->m_IndexScratch, workspace->m_PointScratch, 0.3f, -2.0f);
    EXPECT_FLOAT_EQ(weights[0], 1.0f);

    // Cartesian: two children at (0, 0) and (1, 0), each the other's neighbour. Pair vector (i, k) is
    // p_k − p_i, its inverse squared length 1: half-way the two share evenly, beyond a child it takes all.
    BlendTreeConstant* cartesianTree = fixture.NewTree(1);
    Blend2dDataConstant& cartesian =
        fixture.Make2d(fixture.Node(*cartesianTree, 0), kBlendFreeformCartesian2D, {0, 1}, {{0, 0}, {1, 0}});
    // The pair (i, k) is stored at index i + k x count. With two children, (1, 0) is at index 1
    // and holds (0, 0) - (1, 0) = (-1, 0), while (0, 1) is at index 2 and holds (1, 0). The
    // diagonal entries stay zero.
    fixture.Fill(cartesian.m_ChildPairVectorArray, {Vector2f{0, 0}, Vector2f{-1, 0}, Vector2f{1, 0}, Vector2f{0, 0}});
    fixture.Fill(cartesian.m_ChildPairAvgMagInvArray, {0.0f, 1.0f, 1.0f, 0.0f});
    auto* lists = static_cast<MotionNeighborList*>(fixture.blob.Allocate(sizeof(MotionNeighborList) * 2, 8));
    new (&lists[0]) MotionNeighborList();
    new (&lists[1]) MotionNeighborList();
    // The neighbour lists tell the function which other children can limit a child's weight.
    fixture.Fill(lists[0].m_NeighborArray, {0u, 1u});
    fixture.Fill(lists[1].m_NeighborArray, {0u});
    cartesian.m_ChildNeighborListArray.m_Count = 2;
    cartesian.m_ChildNeighborListArray.m_Data.Set(lists);
    struct Case
    {
        float x, y, first, second;
    };
    // A child's weight is 1 minus the projection on its pair vector, kept between 0 and 1. For
    // (0.25, 3) the projection from child 0 is 0.25, so it gets 0.75, and y plays no part. For (2,
    // 0) it is 2, so child 0 drops to 0 and child 1 takes all.
    for (const Case& c : {Case{0.5f, 0.0f, 0.5f, 0.5f}, Case{0.25f, 3.0f, 0.75f, 0.25f}, Case{2.0f, 0.0f, 0.0f, 1.0f}, Case{-1.0f, 0.0f, 1.0f, 0.0f}})
    {
        ComputeFreeformCartesianWeights(cartesian, weights, workspace->m_IndexScratch, workspace->m_PointScratch, c.x, c.y);
        EXPECT_NEAR(weights[0], c.first, 1e-5f) << c.x;
        EXPECT_NEAR(weights[1], c.second, 1e-5f) << c.x;
    }

    // Freeform directional over two children at angles 0 and 90°, same magnitude: a point on the diagonal
    // at that magnitude shares evenly; a point on a child's direction gives that child everything.
    BlendTreeConstant* directionalTree = fixture.NewTree(1);
    Blend2dDataConstant& directional =
        fixture.Make2d(fixture.Node(*directionalTree, 0), kBlendFreeformDirectional2D, {0, 1}, {{1, 0}, {0, 1}});
    const float halfPi = 1.5707964f;
    fixture.Fill(directional.m_ChildMagnitudeArray, {1.0f, 1.0f});
    // Pair (i, k): (angle from i to k, magnitude difference), and the inverse average magnitude.
    fixture.Fill(directional.m_ChildPairVectorArray, {Vector2f{0, 0}, Vector2f{-halfPi, 0}, Vector2f{halfPi, 0}, Vector2f{0, 0}});
    fixture.Fill(directional.m_ChildPairAvgMagInvArray, {0.0f, 1.0f, 1.0f, 0.0f});
    auto* directionalLists = static_cast<MotionNeighborList*>(fixture.blob.Allocate(sizeof(MotionNeighborList) * 2, 8));
    new (&directionalLists[0]) MotionNeighborList();
    new (&directionalLists[1]) MotionNeighborList();
    fixture.Fill(directionalLists[0].m_NeighborArray, {1u});
    fixture.Fill(directionalLists[1].m_NeighborArray, {0u});
    directional.m_ChildNeighborListArray.m_Count = 2;
    directional.m_ChildNeighborListArray.m_Data.Set(directionalLists);
    // The point has length 1 and lies at 45 degrees, half of the 90 between the children, so each
    // gets 0.5.
    ComputeFreeformDirectionalWeights(directional, weights, workspace->m_IndexScratch, workspace->m_PointScratch, std::sqrt(0.5f), std::sqrt(0.5f));
    EXPECT_NEAR(weights[0], 0.5f, 1e-5f);
    EXPECT_NEAR(weights[1], 0.5f, 1e-5f);
    // This point lies exactly on child 1, a full 90 degrees from child 0, which leaves child 0
    // with nothing.
    ComputeFreeformDirectionalWeights(directional, weights, workspace->m_IndexScratch, workspace->m_PointScratch, 0.0f, 1.0f);
    EXPECT_NEAR(weights[0], 0.0f, 1e-5f);
    EXPECT_NEAR(weights[1], 1.0f, 1e-5f);

    DeleteBlendTreeWorkspace(workspace, fixture.heap);
}

TEST(BlendTreeWeights, NestedTreeWeighsLeavesByTheProductOfTheirAncestors)
{
    TreeFixture fixture;
    BlendTreeConstant* tree = fixture.NewTree(5);
    // The root blends leaf node 1 with node 2, itself a blend of leaf nodes 3 and 4. The parameter
    // with ID 1 steers the root and ID 2 the inner node.
    fixture.Make1d(fixture.Node(*tree, 0), 1, {1, 2}, {0, 1});
    fixture.MakeLeaf(fixture.Node(*tree, 1), 10);
    fixture.Make1d(fixture.Node(*tree, 2), 2, {3, 4}, {0, 1});
    fixture.MakeLeaf(fixture.Node(*tree, 3), 11, -1.0f);
    fixture.MakeLeaf(fixture.Node(*tree, 4), 12);
    fixture.Node(*tree, 4).m_Mirror = true;
    fixture.Node(*tree, 4).m_CycleOffset = 0.25f;
    // Two of the five nodes blend and three are leaves; the leaves alone count.
    EXPECT_EQ(GetBlendTreeMaxLeafCount(*tree), 3u);

    // Clip entries 0..2 play the leaves in order; their lengths are 2, 4 and 8 seconds.
    std::vector<ClipMuscleConstant*> clips;
    AnimationSet::Clip entries[3];
    for (int i = 0; i < 3; ++i)
    {
        clips.push_back(new ClipMuscleConstant());
        // Starting at 1 rather than 0 makes sure that a clip's length is taken as stop minus
        // start, which gives 2, 4 and 8.
        clips.back()->m_StartTime = 1.0f;
        clips.back()->m_StopTime = 1.0f + float(2 << i);
        entries[i].m_Clip = clips.back();
    }
    AnimationSet set;
    set.m_ClipCount = 3;
    // The set borrows the entries and the clips; the vector keeps the clip pointers so that they
    // can be deleted at the end.
    set.m_ClipArray = entries;

    Parameters parameters;
    parameters.values->m_FloatValues[0] = 0.5f;
    parameters.values->m_FloatValues[1] = 0.25f;
    // The capacity of 6 exceeds the three possible leaves, which leaves room for the end mark
    // checked below.
    BlendTreeOutput* output = NewBlendTreeOutput(6, fixture.heap);
    BlendTreeWorkspace* workspace = NewBlendTreeWorkspace(5, fixture.heap);
    EvaluateBlendTree(*tree, *parameters.constant, *parameters.values, *output, *workspace, &set, 0);
    const BlendTreeLeaf* leaves = output->m_Leaves;
    // The root splits 0.5 and 0.5, and the inner node passes its half on as 0.75 and 0.25: 0.5 x
    // 0.75 = 0.375 and 0.5 x 0.25 = 0.125.
    EXPECT_FLOAT_EQ(leaves[0].m_Weight, 0.5f);
    EXPECT_EQ(leaves[0].m_ClipID, 10u);
    EXPECT_FALSE(leaves[0].m_Reverse);
    EXPECT_FLOAT_EQ(leaves[1].m_Weight, 0.375f);
    EXPECT_EQ(leaves[1].m_ClipID, 11u);
    EXPECT_TRUE(leaves[1].m_Reverse);
    EXPECT_FLOAT_EQ(leaves[2].m_Weight, 0.125f);
    EXPECT_TRUE(leaves[2].m_Mirror);
    EXPECT_FLOAT_EQ(leaves[2].m_CycleOffset, 0.25f);
    // An ID of 0xFFFFFFFF marks the end of the list, so readers do not need a separate count.
    EXPECT_EQ(leaves[3].m_ClipID, 0xFFFFFFFFu);
    // The duration is the weighted mean of the clip lengths: 1 + 1.5 + 1 = 3.5 seconds.
    EXPECT_FLOAT_EQ(output->m_Duration, 2 * 0.5f + 4 * 0.375f + 8 * 0.125f);

    // Leaves of weight 0 are skipped but keep their clip entry.
    parameters.values->m_FloatValues[0] = 1.0f;
    parameters.values->m_FloatValues[1] = 1.0f;
    EvaluateBlendTree(*tree, *parameters.constant, *parameters.values, *output, *workspace, &set, 0);
    // Both parameters at 1 send all the weight to the last leaf, which moves to the front of the
    // output. The duration is still 8, the length of clip entry 2, so entries are matched by the
    // leaf's place in the tree and not in the output.
    EXPECT_EQ(leaves[0].m_ClipID, 12u);
    EXPECT_EQ(leaves[1].m_ClipID, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(output->m_Duration, 8.0f);
    DeleteBlendTreeWorkspace(workspace, fixture.heap);

    // A fresh workspace and parameters the tree does not find: no weight anywhere, duration 1.
    fixture.Node(*tree, 0).m_BlendEventID = 99;
    // The workspace is replaced so that its child weights start from zero, as the next test checks
    // for new workspaces.
    workspace = NewBlendTreeWorkspace(5, fixture.heap);
    EvaluateBlendTree(*tree, *parameters.constant, *parameters.values, *output, *workspace, &set, 0);
    EXPECT_EQ(leaves[0].m_ClipID, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(output->m_Duration, 1.0f);

    // A tree without nodes, and one leaf without clip constant (length 0).
    BlendTreeConstant empty;
    EvaluateBlendTree(empty, *parameters.constant, *parameters.values, *output, *workspace, &set, 0);
    EXPECT_FLOAT_EQ(output->m_Duration, 1.0f);
    EXPECT_EQ(GetBlendTreeMaxLeafCount(empty), 0u);
    BlendTreeConstant* single = fixture.NewTree(1);
    fixture.MakeLeaf(fixture.Node(*single, 0), 5);
    // With no set there is no clip to take a length from, so the duration is 0, although the leaf
    // itself says 1. A tree without usable leaves gave 1 instead.
    EvaluateBlendTree(*single, *parameters.constant, *parameters.values, *output, *workspace, nullptr, 0);
    EXPECT_EQ(leaves[0].m_ClipID, 5u);
    EXPECT_FLOAT_EQ(output->m_Duration, 0.0f);
    EXPECT_EQ(GetBlendTreeMaxLeafCount(*single), 1u);

    DeleteBlendTreeWorkspace(workspace, fixture.heap);
    DeleteBlendTreeOutput(output, fixture.heap);
    for (ClipMuscleConstant* clip : clips)
        delete clip;
}

TEST(BlendTreeWeights, TwoDimensionalNodesCountEveryChildAndRecordsStartZeroed)
{
    TreeFixture fixture;
    BlendTreeConstant* tree = fixture.NewTree(6);
    // The root has a centre child, a nested one-dimensional node and a leaf. The nested node reads
    // the parameter with ID 3, so its split does not depend on the position used by the root.
    fixture.Make2d(fixture.Node(*tree, 0), kBlendSimpleDirectional2D, {1, 2, 3}, {{0, 0}, {1, 0}, {0, 1}});
    fixture.MakeLeaf(fixture.Node(*tree, 1), 1);
    fixture.Make1d(fixture.Node(*tree, 2), 3, {4, 5}, {0, 1});
    fixture.MakeLeaf(fixture.Node(*tree, 3), 3);
    fixture.MakeLeaf(fixture.Node(*tree, 4), 4);
    fixture.MakeLeaf(fixture.Node(*tree, 5), 5);
    // The four leaf nodes are 1, 3, 4 and 5; the two blending nodes are not counted.
    EXPECT_EQ(GetBlendTreeMaxLeafCount(*tree), 4u);

    BlendTreeWorkspace* workspace = NewBlendTreeWorkspace(6, fixture.heap);
    // One place fewer than the tree has leaves, to show what happens when the output is full.
    BlendTreeOutput* output = NewBlendTreeOutput(3, fixture.heap);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(workspace->m_ChildWeights[i] + workspace->m_NodeWeights[i] + workspace->m_PointScratch[i].x, 0.0f);
    EXPECT_EQ(output->m_Leaves[2].m_Weight, 0.0f);
    EXPECT_EQ(output->m_Capacity, 3u);

    Parameters parameters;
    // At (0.25, 0.25) the children at (1, 0) and (0, 1) get 0.25 each and the centre keeps the
    // remaining 0.5. The nested node halves its share, which gives 0.125 for each of its leaves.
    parameters.values->m_FloatValues[0] = 0.25f;
    parameters.values->m_FloatValues[1] = 0.25f;
    parameters.values->m_FloatValues[2] = 0.5f;
    EvaluateBlendTree(*tree, *parameters.constant, *parameters.values, *output, *workspace, nullptr, 0);
    EXPECT_EQ(output->m_Leaves[0].m_ClipID, 1u);
    EXPECT_FLOAT_EQ(output->m_Leaves[0].m_Weight, 0.5f);
    // Clip 3 comes before clip 4 although its parent lists it after the nested node: leaves nearer
    // to the root are written first.
    EXPECT_EQ(output->m_Leaves[1].m_ClipID, 3u);
    EXPECT_FLOAT_EQ(output->m_Leaves[1].m_Weight, 0.25f);
    EXPECT_EQ(output->m_Leaves[2].m_ClipID, 4u);
    EXPECT_FLOAT_EQ(output->m_Leaves[2].m_Weight, 0.125f);  // the last leaf (clip 5) does not fit the capacity

    DeleteBlendTreeWorkspace(workspace, fixture.heap);
    DeleteBlendTreeOutput(output, fixture.heap);
    BlendTreeMemory* memory = NewBlendTreeMemory(fixture.heap);
    EXPECT_EQ(memory->m_Reserved, nullptr);
    // The memory record goes straight back to the heap it was created from.
    fixture.heap.Deallocate(memory);
}

TEST(NodePortTable, IdsAreTheCrcOfTheNamesAndTheTableIsBuiltOnce)
{
    // The standard check value of CRC-32: the digits 1 to 9 must give this number.
    EXPECT_EQ(ComputeNameCRC32("123456789"), 0xCBF43926u);
    EXPECT_EQ(GetNodePortID(kGravityWeightPort), 0x7d7fbe84u);
    EXPECT_EQ(GetNodePortID(kGravityWeightPort), ComputeNameCRC32("GravityWeight"));
    const NodePortName* table = GetNodePortNameTable();
    // A second call returns the same address, so the table is built once and pointers to it can be
    // kept.
    EXPECT_EQ(table, GetNodePortNameTable());
    // Names at the start, in the middle and near the end pin the order, since ports are used as
    // indices into this table.
    EXPECT_STREQ(table[0].m_Name, "T");
    EXPECT_STREQ(table[67].m_Name, "LeftFoot.WeightT");
    EXPECT_STREQ(table[102].m_Name, "DynamicCurve");
    for (uint32_t port = 0; port < kNodePortCount; ++port)
        EXPECT_EQ(table[port].m_ID, ComputeNameCRC32(table[port].m_Name)) << port;
}
