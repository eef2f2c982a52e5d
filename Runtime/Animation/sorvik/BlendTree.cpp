/*
 * Turns the current blend parameters into a list of weighted clips and a blended duration.
 * EvaluateBlendTree resets the output and calls EvaluateBlendTreeNodes, which makes one forward
 * pass over the node array: the root has weight 1, an inner node splits its weight among its
 * children by a 1D or 2D rule, and a clip node with weight becomes a leaf while there is room.
 * This needs parents stored before children and a workspace made for at least the tree's node
 * count. GetBlendTreeMaxLeafCount gives a leaf bound for a tree, and outputs and workspaces must
 * go back to the allocator they came from.
 */
#include "Runtime/Animation/sorvik/BlendTree.h"

#include "Runtime/Animation/clip/ClipMuscleConstant.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

namespace sorvik
{
namespace
{
    constexpr float kBlendTreePi = 3.14159265358979323846f;

    // Returns null both for a count of 0 and for a failed allocation. The memory is only zeroed
    // and no constructors run, so T has to be a type for which zero bytes are a usable start.
    template<class T>
    T* AllocateZeroedScratch(uint32_t count, size_t alignment, memory::Allocator& allocator)
    {
        if (count == 0)
            return nullptr;
        void* address = allocator.Allocate(sizeof(T) * count, alignment);
        if (address != nullptr)
            std::memset(address, 0, sizeof(T) * count);
        return static_cast<T*>(address);
    }

    void FreeScratch(void* address, memory::Allocator& allocator)
    {
        if (address != nullptr)
            allocator.Deallocate(address);
    }

    // The test runs before the sum, so nothing wraps: UINT32_MAX - 1 plus 3 gives UINT32_MAX
    // instead of 1.
    uint32_t SaturatingAdd(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

    float BlendDot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
    bool IsOrigin(const Vector2f& v) { return v.x == 0.0f && v.y == 0.0f; }

    // Signed angle from the position to the point; 0 when either is the origin.
    float SignedAngle(const Vector2f& position, const Vector2f& point)
    {
        if (IsOrigin(position) || IsOrigin(point))
            return 0.0f;
        const float lengths = std::sqrt(BlendDot(position, position)) * std::sqrt(BlendDot(point, point));
        // Rounding can push the quotient slightly past 1, where acos returns NaN, hence the clamp.
        const float cosine = std::clamp(BlendDot(position, point) / lengths, -1.0f, 1.0f);
        const float angle = std::acos(cosine);
        // acos gives only the size of the angle, so the cross product supplies the sign: from (1,
        // 0) to (0, 1) is +pi/2, to (0, -1) is -pi/2.
        return position.x * point.y - position.y * point.x < 0.0f ? -angle : angle;
    }

    // Divides by the sum, or gives every child an equal share when nothing carries weight.
    void NormalizeBlendWeights(float* childWeights, uint32_t count)
    {
        float sum = 0.0f;
        for (uint32_t i = 0; i < count; ++i)
            sum += childWeights[i];
        if (sum > 0.0f)
        {
            for (uint32_t i = 0; i < count; ++i)
                childWeights[i] /= sum;
        }
        else
        {
            for (uint32_t i = 0; i < count; ++i)
                childWeights[i] = 1.0f / static_cast<float>(count);
        }
    }

    float LeafClipLength(const AnimationSet* animationSet, uint32_t clipEntry)
    {
        if (animationSet == nullptr || animationSet->m_ClipArray == nullptr || clipEntry >= animationSet->m_ClipCount)
            return 0.0f;
        const ClipMuscleConstant* clip = animationSet->m_ClipArray[clipEntry].m_Clip;
        return clip != nullptr ? clip->m_StopTime - clip->m_StartTime : 0.0f;
    }
}

BlendTreeMemory* NewBlendTreeMemory(memory::Allocator& allocator) { return allocator.Construct<BlendTreeMemory>(8); }

BlendTreeOutput* NewBlendTreeOutput(uint32_t capacity, memory::Allocator& allocator)
{
    BlendTreeOutput* output = allocator.Construct<BlendTreeOutput>(8);
    if (output == nullptr)
        return nullptr;
    output->m_Leaves = AllocateZeroedScratch<BlendTreeLeaf>(capacity, alignof(BlendTreeLeaf), allocator);
    // If the leaf array cannot be allocated, the output is still returned, with capacity 0, and
    // evaluation then writes no leaves to it.
    output->m_Capacity = output->m_Leaves != nullptr ? capacity : 0;
    return output;
}

void DeleteBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    FreeScratch(output->m_Leaves, allocator);
    allocator.Deallocate(output);
}

BlendTreeWorkspace* NewBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = allocator.Construct<BlendTreeWorkspace>(8);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_NodeWeights = AllocateZeroedScratch<float>(nodeCount, 4, allocator);
    workspace->m_ChildWeights = AllocateZeroedScratch<float>(nodeCount, 4, allocator);
    workspace->m_IndexScratch = AllocateZeroedScratch<uint32_t>(nodeCount, 4, allocator);
    workspace->m_PointScratch = AllocateZeroedScratch<Vector2f>(nodeCount, 4, allocator);
    const bool complete = workspace->m_NodeWeights != nullptr && workspace->m_ChildWeights != nullptr &&
                          workspace->m_IndexScratch != nullptr && workspace->m_PointScratch != nullptr;
    // All or nothing: if one array is null, the count is 0 and EvaluateBlendTreeNodes refuses the
    // workspace. Arrays that did succeed stay attached for DeleteBlendTreeWorkspace to free.
    workspace->m_NodeCount = complete ? nodeCount : 0;
    return workspace;
}

void DeleteBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    FreeScratch(workspace->m_NodeWeights, allocator);
    FreeScratch(workspace->m_ChildWeights, allocator);
    FreeScratch(workspace->m_IndexScratch, allocator);
    FreeScratch(workspace->m_PointScratch, allocator);
    allocator.Deallocate(workspace);
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const ValueArrayConstant& parameterConstant, const ValueArray& parameterValues,
                       BlendTreeOutput& output, BlendTreeWorkspace& workspace, const AnimationSet* animationSet, uint32_t firstLeafIndex)
{
    // All ones marks a slot as unused. The other fields keep values from an earlier call, so a
    // reader has to check m_ClipID first.
    for (uint32_t i = 0; i < output.m_Capacity; ++i)
        output.m_Leaves[i].m_ClipID = 0xFFFFFFFFu;
    // The node pass adds to the duration, so a direct caller of EvaluateBlendTreeNodes has to
    // clear it too.
    output.m_Duration = 0.0f;
    if (tree.m_NodeArray.m_Count != 0 &&
        EvaluateBlendTreeNodes(tree, parameterConstant, parameterValues, output, workspace, animationSet, firstLeafIndex) != 0)
        return;
    // Reached when no leaf was written: an empty tree, a workspace that is too small, or no
    // weighted clip that fits. The duration is then 1 rather than 0.
    output.m_Duration = 1.0f;
}

uint32_t EvaluateBlendTreeNodes(const BlendTreeConstant& tree, const ValueArrayConstant& parameterConstant, const ValueArray& parameterValues,
                                BlendTreeOutput& output, BlendTreeWorkspace& workspace, const AnimationSet* animationSet, uint32_t firstLeafIndex)
{
    const uint32_t nodeCount = tree.m_NodeArray.m_Count;
    // A workspace made for a smaller tree (or whose allocation failed) cannot hold this tree's weights.
    if (nodeCount == 0 || workspace.m_NodeCount < nodeCount)
        return 0;
    // Not cleared between calls. A child's entry is set during its parent's turn, which comes
    // earlier in the loop, so a value left from the last call is overwritten before it is read.
    float* weights = workspace.m_NodeWeights;
    weights[0] = 1.0f;
    uint32_t leafOrdinal = 0;
    uint32_t written = 0;
    for (uint32_t k = 0; k < nodeCount; ++k)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[k].Get();
        if (node.m_ClipID != 0xFFFFFFFFu)
        {
            if (weights[k] > 0.0f && written < output.m_Capacity)
            {
                BlendTreeLeaf& leaf = output.m_Leaves[written];
                leaf.m_Weight = weights[k];
                leaf.m_ClipID = node.m_ClipID;
                leaf.m_CycleOffset = node.m_CycleOffset;
                leaf.m_Mirror = node.m_Mirror;
                // The node's m_Duration scales the clip length, and a negative value means reverse
                // playback. A 2 second clip with -0.5 gives -1: the leaf is reversed and, at
                // weight 0.25, adds 0.25 to the output duration.
                const float length = LeafClipLength(animationSet, firstLeafIndex + leafOrdinal) * node.m_Duration;
                leaf.m_Reverse = length < 0.0f;
                output.m_Duration += std::fabs(length) * weights[k];
                ++written;
            }
            // Counts clip nodes whether or not they were written, because the ordinal selects the
            // animation set entry: with firstLeafIndex 10, the third clip node uses entry 12 even
            // if the first two had no weight.
            ++leafOrdinal;
            continue;
        }
        const uint32_t childCount = node.m_ChildIndices.m_Count;
        if (childCount == 0)
            continue;
        const int32_t xIndex = FindValueIndex(&parameterConstant, node.m_BlendEventID);
        if (node.m_BlendType != kBlendSimple1D)
        {
            const int32_t yIndex = FindValueIndex(&parameterConstant, node.m_BlendEventYID);
            if (xIndex >= 0 && yIndex >= 0)
            {
                // The lookup has two steps: FindValueIndex finds the parameter's entry in the
                // constant, and that entry's m_Index is the slot among the float values.
                const uint32_t xSlot = parameterConstant.m_ValueArray[xIndex].m_Index;
                const uint32_t ySlot = parameterConstant.m_ValueArray[yIndex].m_Index;
                if (xSlot < parameterValues.m_FloatValues.m_Count && ySlot < parameterValues.m_FloatValues.m_Count)
                    ComputeBlendWeights(node, workspace, workspace.m_ChildWeights, parameterValues.m_FloatValues[xSlot],
                                        parameterValues.m_FloatValues[ySlot]);
            }
        }
        else if (xIndex >= 0)
        {
            const uint32_t xSlot = parameterConstant.m_ValueArray[xIndex].m_Index;
            if (xSlot < parameterValues.m_FloatValues.m_Count)
                ComputeBlendWeights(node, workspace, workspace.m_ChildWeights, parameterValues.m_FloatValues[xSlot], 0.0f);
        }
        // The scratch weights are in child order, so c indexes both lists. Weights multiply down
        // the tree: a child at 0.4 under a node at 0.5 ends up with 0.2.
        for (uint32_t c = 0; c < childCount; ++c)
            weights[node.m_ChildIndices[c]] = workspace.m_ChildWeights[c] * weights[k];
    }
    return written;
}

void ComputeBlendWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y)
{
    if (node.m_BlendType == kBlendSimple1D)
    {
        if (!node.m_Blend1dData.IsNull())
            ComputeBlend1dWeights(*node.m_Blend1dData, childWeights, x);
        return;
    }
    if (node.m_Blend2dData.IsNull())
        return;
    const Blend2dDataConstant& data = *node.m_Blend2dData;
    switch (node.m_BlendType)
    {
        case kBlendSimpleDirectional2D: ComputeSimpleDirectionalWeights(data, childWeights, x, y); break;
        case kBlendFreeformDirectional2D:
            ComputeFreeformDirectionalWeights(data, childWeights, workspace.m_IndexScratch, workspace.m_PointScratch, x, y);
            break;
        case kBlendFreeformCartesian2D:
            ComputeFreeformCartesianWeights(data, childWeights, workspace.m_IndexScratch, workspace.m_PointScratch, x, y);
            break;
        default: break;
    }
}

void ComputeBlend1dWeights(const Blend1dDataConstant& data, float* childWeights, float x)
{
    const uint32_t count = data.m_ChildThresholdArray.m_Count;
    if (count == 0)
        return;
    const float* t = data.m_ChildThresholdArray.begin();
    // Thresholds are expected in ascending order. Clamping gives full weight to the first or last
    // child when x lies beyond the range.
    x = std::clamp(x, t[0], t[count - 1]);
    // For thresholds 0, 1, 3 and x = 2, child 0 is past its upper neighbour and gets 0, child 1
    // gets (2 - 3) / (1 - 3) = 0.5 and child 2 gets (2 - 1) / (3 - 1) = 0.5.
    for (uint32_t i = 0; i < count; ++i)
    {
        float weight;
        if (x >= t[i])
        {
            if (i + 1 == count)
                weight = 1.0f;
            else if (x > t[i + 1])
                weight = 0.0f;
            // Equal neighbouring thresholds (x sits on both): the later child takes the weight, so the pair
            // still sums to 1 without dividing by zero.
            else if (t[i] == t[i + 1])
                weight = 0.0f;
            else
                weight = (x - t[i + 1]) / (t[i] - t[i + 1]);
        }
        else
        {
            if (i == 0)
                weight = 1.0f;
            else if (x < t[i - 1])
                weight = 0.0f;
            else
                weight = (x - t[i - 1]) / (t[i] - t[i - 1]);
        }
        childWeights[i] = weight;
    }
}

void ComputeSimpleDirectionalWeights(const Blend2dDataConstant& data, float* childWeights, float x, float y)
{
    const uint32_t count = data.m_ChildPositionArray.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        childWeights[i] = 0.0f;
    if (count <= 1)
    {
        if (count == 1)
            childWeights[0] = 1.0f;
        return;
    }
    const Vector2f* positions = data.m_ChildPositionArray.begin();
    const Vector2f point{x, y};
    // A point at the origin has no direction to compare. A child placed there takes everything;
    // without one the children share equally.
    if (IsOrigin(point))
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (IsOrigin(positions[i]))
            {
                childWeights[i] = 1.0f;
                return;
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            childWeights[i] = 1.0f / static_cast<float>(count);
        return;
    }

    int32_t centre = -1;
    int32_t sideA = -1;
    int32_t sideB = -1;
    float scoreA = -100000.0f;
    float scoreB = -100000.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector2f& position = positions[i];
        if (IsOrigin(position))
        {
            if (centre >= 0)
                return;
            centre = static_cast<int32_t>(i);
            continue;
        }
        const float length = std::sqrt(BlendDot(position, position));
        const Vector2f direction{position.x / length, position.y / length};
        // The score is the point's length times the cosine of the angle to the child, so the
        // highest score is the child closest in angle, whatever its distance.
        const float score = BlendDot(direction, point);
        // The cross product splits the children by which side of them the point lies on. A child
        // exactly in line gives 0 and goes to side B.
        if (direction.x * point.y - direction.y * point.x > 0.0f)
        {
            if (score > scoreA)
            {
                scoreA = score;
                sideA = static_cast<int32_t>(i);
            }
        }
        else if (score > scoreB)
        {
            scoreB = score;
            sideB = static_cast<int32_t>(i);
        }
    }

    float centreWeight = 1.0f;
    if (sideA >= 0 && sideB >= 0)
    {
        const Vector2f& a = positions[sideA];
        const Vector2f& b = positions[sideB];
        const float det = a.x * b.y - a.y * b.x;
        float ta;
        float tb;
        if (det != 0.0f)
        {
            // Solves point = ta * a + tb * b. With a = (1, 0), b = (0, 1) and the point (0.25,
            // 0.5), det is 1, ta 0.25 and tb 0.5, which leaves 0.25 for the centre.
            ta = (b.y * point.x - b.x * point.y) / det;
            tb = (a.x * point.y - a.y * point.x) / det;
        }
        else
        {
            // Parallel children on both sides: the better-aligned one takes the projection of the point,
            // clamped so the weights stay within [0, 1] and still sum to 1.
            const bool useA = scoreA >= scoreB;
            const Vector2f& p = useA ? a : b;
            const float t = std::clamp(BlendDot(p, point) / BlendDot(p, p), 0.0f, 1.0f);
            ta = useA ? t : 0.0f;
            tb = useA ? 0.0f : t;
        }
        centreWeight = 1.0f - ta - tb;
        if (centreWeight < 0.0f)
        {
            // The point lies beyond the line from a to b: for (1, 1) in the same example ta and tb
            // are both 1, and dividing by their sum gives 0.5 each. The sum is above 1 here, so it
            // cannot be a zero divisor.
            centreWeight = 0.0f;
            const float sum = ta + tb;
            ta /= sum;
            tb /= sum;
        }
        else if (centreWeight > 1.0f)
        {
            // The point lies away from the pair: a = (1, -1), b = (-1, -1) and the point (0, 1)
            // give -0.5 for each, so the centre would get 2.
            centreWeight = 1.0f;
            ta = 0.0f;
            tb = 0.0f;
        }
        childWeights[sideA] = ta;
        childWeights[sideB] = tb;
    }
    if (centre < 0)
    {
        // No child sits at the centre, so its weight is spread over all children, the two side
        // children included, which is why this adds to what is already there.
        for (uint32_t i = 0; i < count; ++i)
            childWeights[i] += centreWeight / static_cast<float>(count);
    }
    else
        childWeights[centre] = centreWeight;
}

// Works in polar terms: a child is compared with its listed neighbours by angle and by distance
// from the origin, and keeps the smallest weight they leave it.
void ComputeFreeformDirectionalWeights(const Blend2dDataConstant& data, float* childWeights, uint32_t*, Vector2f* pointScratch, float x,
                                       float y)
{
    const uint32_t count = data.m_ChildPositionArray.m_Count;
    if (count == 0)
        return;
    const Vector2f* positions = data.m_ChildPositionArray.begin();
    const Vector2f point{x, y};
    const float pointLength = std::sqrt(BlendDot(point, point));
    // x is the angle from child to point, y how much farther out the point is than the child.
    // Filled for all children first, because the loop below also reads entry k.
    for (uint32_t i = 0; i < count; ++i)
        pointScratch[i] = Vector2f{SignedAngle(positions[i], point), pointLength - data.m_ChildMagnitudeArray[i]};

    for (uint32_t i = 0; i < count; ++i)
    {
        // Starts at 1 when the point is in the child's direction and falls to 0 in the opposite
        // one; a quarter turn gives 0.5.
        float weight = 1.0f - std::fabs(pointScratch[i].x) / kBlendTreePi;
        const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
        for (uint32_t n = 0; n < neighbours.m_NeighborArray.m_Count; ++n)
        {
            const uint32_t k = neighbours.m_NeighborArray[n];
            const Vector2f& pair = data.m_ChildPairVectorArray[i + k * count];
            const float averageInverse = data.m_ChildPairAvgMagInvArray[i + k * count];
            float e = pair.x;
            const float f = pair.y;
            float l = pointScratch[i].x;
            const float g = pointScratch[i].y;
            // A child at the origin has no direction, so the angle stored for the pair is replaced
            // by one measured to the point. Otherwise, when the stored angle is 0 or the point is
            // at the origin, l is set to e instead.
            if (IsOrigin(positions[i]))
                e = pointScratch[k].x;
            else if (IsOrigin(positions[k]))
                e = l;
            else if (e == 0.0f || IsOrigin(point))
                l = e;
            // The weight drops as the offset reaches along the pair vector. With f = 1,
            // averageInverse = 0.5, g = 1 and both angles 0, it is 1 - 0.5 / 1 = 0.5.
            const float denominator = f * f + e * e;
            // Two children at one place give no band between them.
            const float pairWeight = denominator != 0.0f ? 1.0f - (f * averageInverse * g + e * l) / denominator : 1.0f;
            if (pairWeight <= 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, pairWeight);
        }
        childWeights[i] = weight;
    }
    NormalizeBlendWeights(childWeights, count);
}

void ComputeFreeformCartesianWeights(const Blend2dDataConstant& data, float* childWeights, uint32_t*, Vector2f*, float x, float y)
{
    const uint32_t count = data.m_ChildPositionArray.m_Count;
    if (count == 0)
        return;
    const Vector2f* positions = data.m_ChildPositionArray.begin();
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector2f offset{x - positions[i].x, y - positions[i].y};
        float weight = 1.0f;
        const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
        for (uint32_t n = 0; n < neighbours.m_NeighborArray.m_Count; ++n)
        {
            const uint32_t k = neighbours.m_NeighborArray[n];
            if (k == i)
                continue;
            // Falls linearly from 1 at the child along the pair vector. With a pair of (2, 0) and
            // a factor of 0.25, an offset of (1, 0) leaves 0.5 and (2, 0) leaves 0.
            const float pairWeight =
                1.0f - data.m_ChildPairAvgMagInvArray[i + k * count] * BlendDot(offset, data.m_ChildPairVectorArray[i + k * count]);
            if (pairWeight < 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, pairWeight);
        }
        childWeights[i] = weight;
    }
    NormalizeBlendWeights(childWeights, count);
}

uint32_t GetBlendTreeMaxLeafCount(const BlendTreeConstant& tree)
{
    const uint32_t nodeCount = tree.m_NodeArray.m_Count;
    if (nodeCount == 0)
        return 0;
    // Children come after their parents, so a backward pass sees every child's count first.
    std::vector<uint32_t> counts(nodeCount, 0);
    for (uint32_t k = nodeCount; k-- > 0;)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[k].Get();
        if (node.m_ClipID != 0xFFFFFFFFu)
        {
            counts[k] = 1;
            continue;
        }
        const uint32_t childCount = node.m_ChildIndices.m_Count;
        uint32_t count = 0;
        for (uint32_t c = 0; c < childCount; ++c)
        {
            const uint32_t child = node.m_ChildIndices[c];
            // A child index outside the tree counts as no leaves rather than being read.
            const uint32_t childLeaves = child < nodeCount ? counts[child] : 0;
            // Saturating sums: a child shared by many parents must not wrap the count.
            if (node.m_BlendType != kBlendSimple1D)
                count = SaturatingAdd(count, childLeaves);
            else
            {
                // In 1D at most two neighbouring children have weight at once, so the largest sum
                // of an adjacent pair is enough: counts 1, 3, 2 give max(1, 4, 5) = 5, where a 2D
                // node needs 6.
                const uint32_t previous = c > 0 && node.m_ChildIndices[c - 1] < nodeCount ? counts[node.m_ChildIndices[c - 1]] : 0;
                count = std::max(count, SaturatingAdd(previous, childLeaves));
            }
        }
        counts[k] = count;
    }
    return counts[0];
}
}
