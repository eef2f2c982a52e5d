#pragma once

#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Animation/sorvik/BlendTreeConstant.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Animation/sorvik/ValueArray.h"

#include <cstdint>

// Blend-tree weights: from a blend tree and the controller's parameter values to the weighted clip leaves a
// state plays and their blended duration.
namespace sorvik
{
    struct BlendTreeLeaf
    {
        float m_Weight = 0.0f;
        uint32_t m_ClipID = 0;
        bool m_Reverse = false;
        bool m_Mirror = false;
        float m_CycleOffset = 0.0f;
    };

    struct BlendTreeMemory
    {
        void* m_Reserved = nullptr;
    };

    // The written leaves come first; readers stop at the first leaf whose clip ID is -1 or at the capacity.
    struct BlendTreeOutput
    {
        BlendTreeLeaf* m_Leaves = nullptr;
        uint32_t m_Capacity = 0;
        float m_Duration = 0.0f;
    };

    // Scratch of one blend tree's evaluation, sized for its node count and zeroed when made.
    struct BlendTreeWorkspace
    {
        uint32_t m_NodeCount = 0;
        float* m_NodeWeights = nullptr;
        float* m_ChildWeights = nullptr;
        uint32_t* m_IndexScratch = nullptr;
        Vector2f* m_PointScratch = nullptr;
    };

    BlendTreeMemory* NewBlendTreeMemory(memory::Allocator& allocator);
    BlendTreeOutput* NewBlendTreeOutput(uint32_t capacity, memory::Allocator& allocator);
    void DeleteBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
    BlendTreeWorkspace* NewBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator);
    void DeleteBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

    void EvaluateBlendTree(const BlendTreeConstant& tree, const ValueArrayConstant& parameterConstant, const ValueArray& parameterValues,
                           BlendTreeOutput& output, BlendTreeWorkspace& workspace, const AnimationSet* animationSet, uint32_t firstLeafIndex);
    uint32_t EvaluateBlendTreeNodes(const BlendTreeConstant& tree, const ValueArrayConstant& parameterConstant,
                                    const ValueArray& parameterValues, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                                    const AnimationSet* animationSet, uint32_t firstLeafIndex);

    void ComputeBlendWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y);
    void ComputeBlend1dWeights(const Blend1dDataConstant& data, float* childWeights, float x);
    void ComputeSimpleDirectionalWeights(const Blend2dDataConstant& data, float* childWeights, float x, float y);
    void ComputeFreeformDirectionalWeights(const Blend2dDataConstant& data, float* childWeights, uint32_t* indexScratch,
                                           Vector2f* pointScratch, float x, float y);
    void ComputeFreeformCartesianWeights(const Blend2dDataConstant& data, float* childWeights, uint32_t* indexScratch,
                                         Vector2f* pointScratch, float x, float y);

    // The most leaves of the tree that can carry weight at once.
    uint32_t GetBlendTreeMaxLeafCount(const BlendTreeConstant& tree);
}
