/*
 * Walks a loaded controller constant and returns the text of the first inconsistency it meets, or
 * null when it finds none. The parameter table comes first, then each state machine with its
 * transitions, states and blend trees, and last the layers, which refer back to state machines
 * already examined. The order matters, because later steps dereference pointers and index arrays
 * that earlier steps have tested. Nothing is modified, and the returned texts are string literals,
 * so a caller has nothing to free.
 */
#include "Runtime/Animation/sorvik/ControllerConstant.h"

#include "Runtime/Animation/sorvik/ValueArray.h"

namespace sorvik
{
namespace
{
    // Marks an unused index: a node whose m_ClipID has this value holds no clip, and a layer whose
    // m_StateMachineIndex has it names no state machine.
    constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

    // childCount is 64 bits wide so that the square cannot wrap: 65536 children would square to 0
    // in 32 bits and match an empty table.
    bool HasPairTable(const OffsetPtrArray<float>& table, uint64_t childCount) { return table.m_Count == childCount * childCount; }
    bool HasPairTable(const OffsetPtrArray<Vector2f>& table, uint64_t childCount) { return table.m_Count == childCount * childCount; }

    bool HasNeighbourLists(const Blend2dDataConstant& data, uint32_t childCount)
    {
        // Tested first because the loop below indexes the outer array up to childCount. The lists
        // themselves may be empty or differ in length.
        if (data.m_ChildNeighborListArray.m_Count != childCount)
            return false;
        for (uint32_t i = 0; i < childCount; ++i)
        {
            const OffsetPtrArray<uint32_t>& neighbours = data.m_ChildNeighborListArray[i].m_NeighborArray;
            for (uint32_t n = 0; n < neighbours.m_Count; ++n)
                if (neighbours[n] >= childCount)
                    return false;
        }
        return true;
    }

    // Compares the sizes of a blend node's data with childCount, looking only at the tables its
    // blend type calls for. The caller has already bounded childCount by the number of nodes in
    // the tree.
    const char* FindBlendDataFault(const BlendTreeNodeConstant& node, uint32_t childCount)
    {
        if (node.m_BlendType == kBlendSimple1D)
        {
            if (node.m_Blend1dData.IsNull() || node.m_Blend1dData->m_ChildThresholdArray.m_Count != childCount)
                return "a blend node does not have one threshold per child";
            return nullptr;
        }
        // Types above kBlendFreeformCartesian2D pass without their blend data being looked at, so
        // a null pointer is accepted for them.
        if (node.m_BlendType > kBlendFreeformCartesian2D)
            return nullptr;
        if (node.m_Blend2dData.IsNull() || node.m_Blend2dData->m_ChildPositionArray.m_Count != childCount)
            return "a blend node does not have one position per child";
        const Blend2dDataConstant& data = *node.m_Blend2dData;
        if (node.m_BlendType == kBlendFreeformDirectional2D && data.m_ChildMagnitudeArray.m_Count != childCount)
            return "a blend node does not have one magnitude per child";
        // The pair tables hold one entry per ordered pair, so three children need nine entries in
        // each. Simple directional nodes are let through without them.
        if (node.m_BlendType != kBlendSimpleDirectional2D &&
            (!HasPairTable(data.m_ChildPairVectorArray, childCount) || !HasPairTable(data.m_ChildPairAvgMagInvArray, childCount) ||
             !HasNeighbourLists(data, childCount)))
            return "a blend node's pair tables or neighbour lists do not match its children";
        return nullptr;
    }

    // Counts the nodes that hold a clip. It dereferences every node without a null test, so the
    // tree must have passed FindBlendTreeFault first.
    uint32_t CountLeafNodes(const BlendTreeConstant& tree)
    {
        uint32_t leaves = 0;
        for (uint32_t k = 0; k < tree.m_NodeArray.m_Count; ++k)
            if (tree.m_NodeArray[k]->m_ClipID != kNoIndex)
                ++leaves;
        return leaves;
    }

    // Serves a state's own transitions and the any-state ones alike. With a stateCount of 0 any
    // transition is a fault, since no destination can be valid. Conditions are tested for null
    // only, not for their contents.
    const char* FindTransitionFault(const OffsetPtrArray<OffsetPtr<TransitionConstant>>& transitions, uint32_t stateCount)
    {
        for (uint32_t t = 0; t < transitions.m_Count; ++t)
        {
            const TransitionConstant* transition = transitions[t].Get();
            if (transition == nullptr)
                return "a transition is missing";
            if (transition->m_DestinationState >= stateCount)
                return "a transition leads to a state that does not exist";
            for (uint32_t c = 0; c < transition->m_ConditionConstantArray.m_Count; ++c)
                if (transition->m_ConditionConstantArray[c].IsNull())
                    return "a condition is missing";
        }
        return nullptr;
    }

    const char* FindStateFault(const StateConstant& state, uint32_t stateCount, uint32_t motionSetCount)
    {
        if (const char* fault = FindTransitionFault(state.m_TransitionConstantArray, stateCount))
            return fault;
        if (state.m_BlendTreeConstantIndexArray.m_Count != state.m_LeafInfoArray.m_Count)
            return "a state's blend-tree indices and leaf infos differ in length";
        // Both arrays are read below with the same motion set number. As their lengths were just
        // found equal, comparing one of them with motionSetCount covers both.
        if (state.m_BlendTreeConstantIndexArray.m_Count != motionSetCount)
            return "a state does not have one motion per motion set";
        const uint32_t treeCount = state.m_BlendTreeConstantArray.m_Count;
        // Every tree is tested, even one that no motion set names, before the next loop counts
        // leaves through the node pointers.
        for (uint32_t t = 0; t < treeCount; ++t)
        {
            if (state.m_BlendTreeConstantArray[t].IsNull())
                return "a blend tree is missing";
            if (const char* fault = FindBlendTreeFault(*state.m_BlendTreeConstantArray[t]))
                return fault;
        }
        for (uint32_t set = 0; set < motionSetCount; ++set)
        {
            const int32_t tree = state.m_BlendTreeConstantIndexArray[set];
            // -1 means that the state has no motion for this set, so there is no tree to compare
            // the leaf info with.
            if (tree == -1)
                continue;
            if (tree < 0 || static_cast<uint32_t>(tree) >= treeCount)
                return "a state names a blend tree that does not exist";
            // Surplus ids are accepted: a tree with clips in three nodes needs at least three ids.
            if (state.m_LeafInfoArray[set].m_IDArray.m_Count < CountLeafNodes(*state.m_BlendTreeConstantArray[tree]))
                return "a state's leaf info has fewer clips than its blend tree has leaves";
        }
        return nullptr;
    }
}

const char* FindBlendTreeFault(const BlendTreeConstant& tree)
{
    const uint32_t nodeCount = tree.m_NodeArray.m_Count;
    for (uint32_t k = 0; k < nodeCount; ++k)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[k].Get();
        if (node == nullptr)
            return "a blend-tree node is missing";
        const uint32_t childCount = node->m_ChildIndices.m_Count;
        // A node with a clip counts as a leaf, so its child list is not examined even if it has
        // one.
        if (node->m_ClipID != kNoIndex || childCount == 0)
            continue;
        // Children come after their parent, so none is the root and there are fewer than the nodes.
        if (childCount >= nodeCount)
            return "a blend node has more children than the tree has nodes";
        // Requiring larger indices rules out cycles, so a walk from parent to child must end. In a
        // tree of five nodes, node 2 may name only 3 or 4.
        for (uint32_t c = 0; c < childCount; ++c)
            if (node->m_ChildIndices[c] <= k || node->m_ChildIndices[c] >= nodeCount)
                return "a blend node's child does not come after it in the tree";
        if (const char* fault = FindBlendDataFault(*node, childCount))
            return fault;
    }
    return nullptr;
}

const char* FindControllerConstantFault(const ControllerConstant& constant)
{
    if (constant.m_Values.IsNull() || constant.m_DefaultValues.IsNull())
        return "the parameter table is missing";
    if (!IsValueArrayConstantConsistent(*constant.m_Values))
        return "a parameter's index lies outside the values of its type";
    if (!ValueArrayMatchesConstant(*constant.m_DefaultValues, *constant.m_Values))
        return "the default values do not match the parameters";

    const uint32_t stateMachineCount = constant.m_StateMachineArray.m_Count;
    for (uint32_t m = 0; m < stateMachineCount; ++m)
    {
        const StateMachineConstant* stateMachine = constant.m_StateMachineArray[m].Get();
        if (stateMachine == nullptr)
            return "a state machine is missing";
        const uint32_t stateCount = stateMachine->m_StateConstantArray.m_Count;
        // Without states no default index could be valid, so the field is then ignored.
        if (stateCount != 0 && stateMachine->m_DefaultState >= stateCount)
            return "a state machine's default state does not exist";
        // Every motion set is a layer's; without states no state's arrays vouch for the count.
        if (stateCount == 0 && stateMachine->m_MotionSetCount > constant.m_LayerArray.m_Count)
            return "a state machine without states has more motion sets than the controller has layers";
        if (const char* fault = FindTransitionFault(stateMachine->m_AnyStateTransitionConstantArray, stateCount))
            return fault;
        for (uint32_t s = 0; s < stateCount; ++s)
        {
            if (stateMachine->m_StateConstantArray[s].IsNull())
                return "a state is missing";
            if (const char* fault = FindStateFault(*stateMachine->m_StateConstantArray[s], stateCount, stateMachine->m_MotionSetCount))
                return fault;
        }
    }
    for (uint32_t l = 0; l < constant.m_LayerArray.m_Count; ++l)
    {
        const LayerConstant* layer = constant.m_LayerArray[l].Get();
        if (layer == nullptr)
            return "a layer is missing";
        if (layer->m_StateMachineIndex == kNoIndex)
            continue;
        if (layer->m_StateMachineIndex >= stateMachineCount)
            return "a layer names a state machine that does not exist";
        // The pointer can be followed because the loop above has already rejected null state
        // machines.
        const StateMachineConstant& stateMachine = *constant.m_StateMachineArray[layer->m_StateMachineIndex];
        // A state machine without states has no motions to select, so any motion set index is
        // accepted for it.
        if (stateMachine.m_StateConstantArray.m_Count != 0 && layer->m_StateMachineMotionSetIndex >= stateMachine.m_MotionSetCount)
            return "a layer names a motion set its state machine does not have";
    }
    return nullptr;
}
}
