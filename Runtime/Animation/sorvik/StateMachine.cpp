/*
 * Runs an animator state machine for one time step, blending from a current state to a next one.
 * The current state is evaluated first, because exit-time conditions test the time span it has
 * just covered; then a goto request or the first firing transition may select a next state, which
 * is evaluated in turn. Progress, state indices and times persist in the memory object, clip
 * leaves and times go to the output object, and blend tree scratch data sits in a workspace that
 * both states reuse. When a transition completes, the next state's index and times become the
 * current ones.
 */
#include "Runtime/Animation/sorvik/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace sorvik
{
namespace
{
    // The zero fill leaves pointer arrays all null, which lets the clean-up code walk arrays that
    // were only partly filled. A count of 0 returns null just as a failed allocation does, so
    // callers test the count before they read null as failure.
    template<class T>
    T* AllocateStateArray(uint32_t count, size_t alignment, memory::Allocator& allocator)
    {
        if (count == 0)
            return nullptr;
        void* address = allocator.Allocate(sizeof(T) * count, alignment);
        if (address != nullptr)
            std::memset(address, 0, sizeof(T) * count);
        return static_cast<T*>(address);
    }

    void FreeStateArray(void* address, memory::Allocator& allocator)
    {
        if (address != nullptr)
            allocator.Deallocate(address);
    }

    // The pointers are left as they were, so the caller must reset the list or free its storage
    // afterwards; otherwise a second call would free the arrays again.
    void FreeLeafList(StateLeafList& list, memory::Allocator& allocator)
    {
        FreeStateArray(list.m_ClipIndexArray, allocator);
        FreeStateArray(list.m_WeightArray, allocator);
        FreeStateArray(list.m_ReverseArray, allocator);
        FreeStateArray(list.m_MirrorArray, allocator);
        FreeStateArray(list.m_CycleOffsetArray, allocator);
    }

    // The list ends up either complete or empty. Capacity 0 counts as success with null arrays,
    // and m_Capacity is set only once all the arrays exist, so a non-zero capacity means that they
    // can be written.
    bool MakeLeafList(StateLeafList& list, uint32_t capacity, memory::Allocator& allocator)
    {
        list = StateLeafList();
        if (capacity == 0)
            return true;
        list.m_ClipIndexArray = AllocateStateArray<uint32_t>(capacity, 4, allocator);
        list.m_WeightArray = AllocateStateArray<float>(capacity, 4, allocator);
        list.m_ReverseArray = AllocateStateArray<bool>(capacity, 1, allocator);
        list.m_MirrorArray = AllocateStateArray<bool>(capacity, 1, allocator);
        list.m_CycleOffsetArray = AllocateStateArray<float>(capacity, 4, allocator);
        if (list.m_ClipIndexArray == nullptr || list.m_WeightArray == nullptr || list.m_ReverseArray == nullptr ||
            list.m_MirrorArray == nullptr || list.m_CycleOffsetArray == nullptr)
        {
            // The arrays that did succeed are freed, then the list is cleared so that a later
            // FreeStateOutputLists finds nulls and does not free them twice.
            FreeLeafList(list, allocator);
            list = StateLeafList();
            return false;
        }
        list.m_Capacity = capacity;
        return true;
    }

    // The count must be the one the lists were allocated with, because the lists do not store
    // their own number.
    void FreeStateOutputLists(StateOutput& state, uint32_t count, memory::Allocator& allocator)
    {
        if (state.m_LeafLists == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
            FreeLeafList(state.m_LeafLists[i], allocator);
        allocator.Deallocate(state.m_LeafLists);
        state.m_LeafLists = nullptr;
    }

    // Only the counts are reset. The arrays and capacities stay, so evaluation refills the lists
    // without allocating.
    void EmptyLeafLists(StateOutput& state, uint32_t count)
    {
        if (state.m_LeafLists == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
            state.m_LeafLists[i].m_Count = 0;
    }

    // Missing lists and a motion set past the end both count as no leaves, so callers can loop
    // over the auto weights without a separate bounds check.
    uint32_t LeafCount(const StateOutput& state, uint32_t motionSet, uint32_t motionSetCount)
    {
        return state.m_LeafLists != nullptr && motionSet < motionSetCount ? state.m_LeafLists[motionSet].m_Count : 0;
    }

    // The largest node count over every blend tree of every state.
    uint32_t LargestBlendTreeNodeCount(const StateMachineConstant& constant)
    {
        uint32_t largest = 0;
        for (uint32_t s = 0; s < constant.m_StateConstantArray.m_Count; ++s)
        {
            const StateConstant& state = *constant.m_StateConstantArray[s];
            for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.m_Count; ++t)
            {
                const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
                if (tree != nullptr)
                    largest = std::max(largest, tree->m_NodeArray.m_Count);
            }
        }
        return largest;
    }

    // The parameter of a condition; null when the table has none of that ID.
    const ValueConstant* FindParameter(const ValueArrayConstant& parameters, uint32_t id)
    {
        const int32_t index = FindValueIndex(&parameters, id);
        return index < 0 ? nullptr : &parameters.m_ValueArray[uint32_t(index)];
    }

    // The return value tells whether the index was in range, not what the parameter holds; on
    // false, value is left untouched.
    bool ReadBool(const ValueArray& values, uint32_t index, bool& value)
    {
        if (index >= values.m_BoolValues.m_Count)
            return false;
        value = values.m_BoolValues[index];
        return true;
    }

    bool ReadInt(const ValueArray& values, uint32_t index, int32_t& value)
    {
        if (index >= values.m_IntValues.m_Count)
            return false;
        value = values.m_IntValues[index];
        return true;
    }

    // The exit-time rule; offset is the normalized time run past the exit time when it fires.
    bool ExitTimeReached(float exitTime, float previous, float current, float& offset)
    {
        // Exit times up to 1 recur on each loop, so only the fractional parts of the times are
        // compared, and a step that crosses a loop boundary is tested on both sides of it. From
        // 0.9 to 1.1 the fractions are 0.9 and 0.1: exit time 0.05 lies between 0.9 - 1 = -0.1 and
        // 0.1 and gives offset 0.05, while exit time 0.95 lies between 0.9 and 0.1 + 1 = 1.1 and
        // gives offset 0.15.
        if (exitTime <= 1.0f)
        {
            const float d = std::fmod(previous, 1.0f);
            const float e = std::fmod(current, 1.0f);
            const float low = d <= e ? d : d - 1.0f;
            if (low < exitTime && exitTime <= e)
            {
                offset = e - exitTime;
                return true;
            }
            const float high = d <= e ? e : e + 1.0f;
            if (d < exitTime && exitTime <= high)
            {
                offset = high - exitTime;
                return true;
            }
            return false;
        }
        // An exit time above 1 is compared with the unwrapped time, so 2.5 fires once, halfway
        // through the third loop. The lower bound is exclusive and the upper one inclusive, so two
        // adjoining steps cannot both fire on the same moment.
        if (previous < exitTime && exitTime <= current)
        {
            offset = current - exitTime;
            return true;
        }
        return false;
    }

    // Mode 5 tests the exit time and needs no parameter; it is also the one mode that can write
    // offset. The others look up a parameter: 1 and 2 test a bool for true or false, 3 and 4 test
    // for greater or less than the threshold, 6 and 7 test an int for equal or not equal. An
    // unknown mode, a missing parameter or an index out of range makes the condition false, even
    // for the negated modes 2 and 7.
    bool EvaluateCondition(const ConditionConstant& condition, const TransitionInput& input, const ValueArrayConstant& parameters, float& offset)
    {
        const uint32_t mode = condition.m_ConditionMode;
        if (mode == 5)
            return ExitTimeReached(condition.m_ExitTime, input.m_PreviousTime, input.m_CurrentTime, offset);
        if (mode == 0 || mode > 7 || input.m_Values == nullptr)
            return false;
        const ValueConstant* parameter = FindParameter(parameters, condition.m_EventID);
        if (parameter == nullptr)
            return false;
        const ValueArray& values = *input.m_Values;
        switch (mode)
        {
            case 1:
            case 2:
            {
                bool value = false;
                if (!ReadBool(values, parameter->m_Index, value))
                    return false;
                return mode == 1 ? value : !value;
            }
            case 3:
            case 4:
            {
                float value;
                // m_Index counts within the array of the parameter's own type, so the type decides
                // which array is read. Ints are converted because the threshold is a float.
                if (parameter->m_Type == kIntType)
                {
                    int32_t integer;
                    if (!ReadInt(values, parameter->m_Index, integer))
                        return false;
                    value = float(integer);
                }
                else if (parameter->m_Type == kFloatType)
                {
                    if (parameter->m_Index >= values.m_FloatValues.m_Count)
                        return false;
                    value = values.m_FloatValues[parameter->m_Index];
                }
                else
                    return false;
                return mode == 3 ? value > condition.m_EventThreshold : value < condition.m_EventThreshold;
            }
            // Only modes 6 and 7 arrive here, since 5 returned earlier and 0 and values above 7
            // were rejected.
            default:
            {
                int32_t integer;
                if (!ReadInt(values, parameter->m_Index, integer))
                    return false;
                const bool equal = float(integer) == condition.m_EventThreshold;
                return mode == 6 ? equal : !equal;
            }
        }
    }

    // Gives null both for an index out of range and for an empty slot, so callers need a single
    // test.
    const StateConstant* StateAt(const StateMachineConstant& constant, uint32_t index)
    {
        return index < constant.m_StateConstantArray.m_Count ? constant.m_StateConstantArray[index].Get() : nullptr;
    }

    // Triggers read by mode-1 conditions of the finished transition are cleared after every state machine
    // of the frame has seen them.
    void FlagConsumedTriggers(const TransitionConstant& transition, const StateMachineWorkspace& workspace)
    {
        if (workspace.m_ParameterConstant == nullptr || workspace.m_TriggerResetFlags == nullptr)
            return;
        for (uint32_t c = 0; c < transition.m_ConditionConstantArray.m_Count; ++c)
        {
            const ConditionConstant* condition = transition.m_ConditionConstantArray[c].Get();
            if (condition == nullptr || condition->m_ConditionMode != 1)
                continue;
            const ValueConstant* parameter = FindParameter(*workspace.m_ParameterConstant, condition->m_EventID);
            // The flags are indexed by the same m_Index that ReadBool uses for the trigger's
            // value. The value itself is not changed here.
            if (parameter != nullptr && parameter->m_Type == kTriggerType && parameter->m_Index < workspace.m_TriggerResetCount)
                workspace.m_TriggerResetFlags[parameter->m_Index] = true;
        }
    }
}

// The lowest index wins when several states match. Path and name are tested together for each
// state, so an earlier match by name comes before a later match by path.
int32_t StateMachineFindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateConstantArray.m_Count; ++i)
    {
        const StateConstant& state = *constant.m_StateConstantArray[i];
        if (state.m_PathID == id || state.m_NameID == id)
            return int32_t(i);
    }
    return -1;
}

// The index range selects the list: below kAnyStateTransitionBase it is the state's own, from
// there up to kGotoStateTransition it is the any-state list. Higher values, among them
// kGotoStateTransition itself, have no transition constant and give null.
const TransitionConstant* StateMachineGetTransition(const StateMachineConstant& constant, const StateConstant& state, uint32_t index)
{
    if (index < kAnyStateTransitionBase)
        return index < state.m_TransitionConstantArray.m_Count ? state.m_TransitionConstantArray[index].Get() : nullptr;
    if (index < kGotoStateTransition)
    {
        const uint32_t any = index - kAnyStateTransitionBase;
        return any < constant.m_AnyStateTransitionConstantArray.m_Count ? constant.m_AnyStateTransitionConstantArray[any].Get() : nullptr;
    }
    return nullptr;
}

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    StateMachineMemory* memory = allocator.Construct<StateMachineMemory>(8);
    if (memory == nullptr)
        return nullptr;
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    const uint32_t motionSets = constant.m_MotionSetCount;
    if (motionSets != 0)
    {
        // Cleared, so that snapshots copy defined bytes.
        float* weights = AllocateStateArray<float>(motionSets, 4, allocator);
        // The count is known to be non-zero here, so null can only mean failure, and the
        // half-built memory is given back.
        if (weights == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        memory->m_MotionSetAutoWeightArray.Set(weights);
        memory->m_MotionSetCount = motionSets;
    }
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    FreeStateArray(memory->m_MotionSetAutoWeightArray.Get(), allocator);
    allocator.Deallocate(memory);
}

// Both states get one leaf list per motion set, each with room for leafCapacity leaves. The result
// is complete or null.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t leafCapacity, memory::Allocator& allocator)
{
    StateMachineOutput* output = allocator.Construct<StateMachineOutput>(8);
    if (output == nullptr)
        return nullptr;
    const uint32_t count = constant.m_MotionSetCount;
    for (StateOutput* state : {&output->m_CurrentState, &output->m_NextState})
    {
        if (count == 0)
            continue;
        state->m_LeafLists = AllocateStateArray<StateLeafList>(count, 8, allocator);
        bool built = state->m_LeafLists != nullptr;
        for (uint32_t i = 0; built && i < count; ++i)
            built = MakeLeafList(state->m_LeafLists[i], leafCapacity, allocator);
        if (!built)
        {
            // The destroy function takes the number of lists from the output, so the count has to
            // be stored before it is called. Lists not yet built are still zeroed and release
            // nothing.
            output->m_MotionSetCount = count;
            DestroyStateMachineOutput(output, allocator);
            return nullptr;
        }
    }
    output->m_MotionSetCount = count;
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    FreeStateOutputLists(output->m_CurrentState, output->m_MotionSetCount, allocator);
    FreeStateOutputLists(output->m_NextState, output->m_MotionSetCount, allocator);
    allocator.Deallocate(output);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity, memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = allocator.Construct<StateMachineWorkspace>(8);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t count = constant.m_MotionSetCount;
    if (count == 0)
        return workspace;
    workspace->m_BlendTreeMemories = AllocateStateArray<BlendTreeMemory*>(count, 8, allocator);
    workspace->m_BlendTreeOutputs = AllocateStateArray<BlendTreeOutput*>(count, 8, allocator);
    workspace->m_BlendTreeWorkspaces = AllocateStateArray<BlendTreeWorkspace*>(count, 8, allocator);
    bool built = workspace->m_BlendTreeMemories != nullptr && workspace->m_BlendTreeOutputs != nullptr &&
                 workspace->m_BlendTreeWorkspaces != nullptr;
    if (built)
    {
        // The count is set only now because DestroyStateMachineWorkspace indexes the three arrays
        // with it; were it set earlier, a failed array allocation would make the clean-up read
        // through null.
        workspace->m_MotionSetCount = count;
        // One workspace per motion set serves whichever tree a state puts there, so each is sized
        // for the largest tree in the whole state machine.
        const uint32_t nodes = LargestBlendTreeNodeCount(constant);
        for (uint32_t i = 0; built && i < count; ++i)
        {
            workspace->m_BlendTreeMemories[i] = NewBlendTreeMemory(allocator);
            workspace->m_BlendTreeOutputs[i] = NewBlendTreeOutput(leafCapacity, allocator);
            workspace->m_BlendTreeWorkspaces[i] = NewBlendTreeWorkspace(nodes, allocator);
            built = workspace->m_BlendTreeMemories[i] != nullptr && workspace->m_BlendTreeOutputs[i] != nullptr &&
                    workspace->m_BlendTreeWorkspaces[i] != nullptr;
        }
    }
    if (!built)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_MotionSetCount; ++i)
    {
        FreeStateArray(workspace->m_BlendTreeMemories[i], allocator);
        DeleteBlendTreeOutput(workspace->m_BlendTreeOutputs[i], allocator);
        DeleteBlendTreeWorkspace(workspace->m_BlendTreeWorkspaces[i], allocator);
    }
    FreeStateArray(workspace->m_BlendTreeMemories, allocator);
    FreeStateArray(workspace->m_BlendTreeOutputs, allocator);
    FreeStateArray(workspace->m_BlendTreeWorkspaces, allocator);
    allocator.Deallocate(workspace);
}

// Speed 1 and IK on feet are set explicitly; without them, a zero speed would hold the state
// still. Null is returned when the allocation fails.
StateConstant* CreateStateConstant(memory::Allocator& allocator, size_t alignment)
{
    StateConstant* state = allocator.Construct<StateConstant>(alignment);
    if (state != nullptr)
    {
        state->m_Speed = 1.0f;
        state->m_IKOnFeet = true;
    }
    return state;
}

// All conditions must hold, and a transition without conditions does not fire. The loop stops at
// the first failure. Offset changes only through exit-time conditions, so with several of them the
// last one tested supplies the value.
TransitionResult EvaluateTransition(const TransitionConstant& transition, const TransitionInput& input, const ValueArrayConstant& parameters)
{
    TransitionResult result;
    result.m_Fires = transition.m_ConditionConstantArray.m_Count != 0;
    for (uint32_t c = 0; c < transition.m_ConditionConstantArray.m_Count && result.m_Fires; ++c)
    {
        const ConditionConstant* condition = transition.m_ConditionConstantArray[c].Get();
        float offset = result.m_Offset;
        result.m_Fires = condition != nullptr && EvaluateCondition(*condition, input, parameters, offset);
        if (result.m_Fires)
            result.m_Offset = offset;
    }
    return result;
}

// Evaluates one tree per motion set, copies its leaves to the state's output, combines the tree
// durations by weight and then advances the state's time. The flag current chooses which pair of
// time and duration fields in memory is read and updated. Times are normalized: 1 is one full
// duration, and they keep growing past 1 over repeated loops.
void EvaluateState(const ValueArrayConstant& parameters, const StateConstant& state, const StateMachineInput& input, StateMachineMemory& memory,
                   StateResult& result, StateMachineWorkspace& workspace, bool current, const AnimationSet* animationSet)
{
    StateOutput& output = *result.m_Output;
    const uint32_t motionSets = workspace.m_MotionSetCount;
    EmptyLeafLists(output, motionSets);
    output.m_IKOnFeet = state.m_IKOnFeet;

    const uint32_t trees = std::min({state.m_BlendTreeConstantIndexArray.m_Count, state.m_LeafInfoArray.m_Count, motionSets});
    const bool reversed = state.m_Speed < 0.0f;
    float duration = 0.0f;
    for (uint32_t i = 0; i < trees; ++i)
    {
        const int32_t treeIndex = state.m_BlendTreeConstantIndexArray[i];
        // A negative index marks a motion set for which this state has no tree. Its leaf list
        // stays empty and it adds nothing to the duration.
        if (treeIndex < 0 || uint32_t(treeIndex) >= state.m_BlendTreeConstantArray.m_Count)
            continue;
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[uint32_t(treeIndex)].Get();
        if (tree == nullptr || input.m_Values == nullptr)
            continue;
        const LeafInfoConstant& info = state.m_LeafInfoArray[i];
        BlendTreeOutput& treeOutput = *workspace.m_BlendTreeOutputs[i];
        EvaluateBlendTree(*tree, parameters, *input.m_Values, treeOutput, *workspace.m_BlendTreeWorkspaces[i], animationSet, info.m_IndexOffset);

        if (output.m_LeafLists != nullptr)
        {
            StateLeafList& list = output.m_LeafLists[i];
            // Leaves are matched to the ID array in a single forward pass, so both must be in the
            // same order. With IDs {7, 9, 9, 12}, leaves 9, 9, 12 map to 1, 2 and 3, plus the
            // index offset. A leaf that is not found ahead of the search position ends the copy,
            // and the leaves after it are dropped too.
            uint32_t search = 0;
            for (uint32_t l = 0; l < treeOutput.m_Capacity && list.m_Count < list.m_Capacity; ++l)
            {
                const BlendTreeLeaf& leaf = treeOutput.m_Leaves[l];
                // The all-ones ID marks the end of the used leaves, so the full capacity need not
                // be filled.
                if (leaf.m_ClipID == 0xFFFFFFFFu)
                    break;
                while (search < info.m_IDArray.m_Count && info.m_IDArray[search] != leaf.m_ClipID)
                    ++search;
                if (search >= info.m_IDArray.m_Count)
                    break;
                const uint32_t n = list.m_Count++;
                list.m_ClipIndexArray[n] = search + info.m_IndexOffset;
                list.m_WeightArray[n] = leaf.m_Weight;
                // Two reversals cancel out: a reversed leaf in a state with negative speed plays
                // forwards. Mirroring on the next line combines in the same way.
                list.m_ReverseArray[n] = leaf.m_Reverse != reversed;
                list.m_MirrorArray[n] = state.m_Mirror != leaf.m_Mirror;
                list.m_CycleOffsetArray[n] = leaf.m_CycleOffset + state.m_CycleOffset;
                // Stepping past the match gives a repeated clip ID its own slot instead of the
                // same index twice.
                ++search;
            }
        }

        // Later motion sets cover earlier ones by their weights.
        float weight = input.m_MotionSetWeights != nullptr ? input.m_MotionSetWeights[i] : (i == 0 ? 1.0f : 0.0f);
        // With weights 1 and 0.25, the first set counts 1 · (1 - 0.25) = 0.75 and the second 0.25,
        // so durations 2 and 4 combine to 1.5 + 1 = 2.5. A set without a tree in this state covers
        // nothing and is left out of the product. With no weight array, only the first set counts.
        for (uint32_t f = i + 1; f < trees; ++f)
        {
            const int32_t later = state.m_BlendTreeConstantIndexArray[f];
            if (later >= 0 && uint32_t(later) < state.m_BlendTreeConstantArray.m_Count && !state.m_BlendTreeConstantArray[uint32_t(later)].IsNull())
                weight *= 1.0f - (input.m_MotionSetWeights != nullptr ? input.m_MotionSetWeights[f] : 0.0f);
        }
        duration += treeOutput.m_Duration * weight;
    }
    // The sign of the speed was used above to reverse the leaves; only its size alters the
    // duration. A duration of 2 at speed -2 becomes 1.
    const float speed = std::fabs(state.m_Speed);
    // A still state (speed 0) never advances; 0 / 0 would make every later time NaN.
    if (speed == 0.0f)
        duration = duration == 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
    else
        duration /= speed;
    result.m_Duration = duration;

    // A duration of 0 would divide by zero, so the time then advances by the plain delta time. The
    // duration stored in memory stays 0.
    const float f = duration == 0.0f ? 1.0f : duration;
    float time;
    float previous;
    StateMachineGotoRequest* request = input.m_GotoRequest;
    // An ID of 0 in an active request means that the state now being evaluated takes its entry
    // time from it. A request with another ID still has to be resolved by EvaluateStateMachine and
    // is left alone here.
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID == 0)
    {
        // m_TimeOffset is in the unit of the delta time and is divided by this state's own
        // duration: a normalized time of 0.25 with offset 0.1 and duration 0.5 enters at 0.45. The
        // previous time is placed one step before that.
        time = request->m_NormalizedTime + request->m_TimeOffset / f;
        previous = time - input.m_DeltaTime / f;
        // Cleared so that the entry time applies once; the next call carries on from the time
        // stored in memory.
        memory.m_ActiveGotoState = false;
        request->m_TimeOffset = 0.0f;
    }
    else
    {
        previous = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
        time = previous + input.m_DeltaTime / f;
    }
    output.m_StateTime = time;
    output.m_PreviousStateTime = previous;
    if (current)
    {
        memory.m_CurrentStatePreviousTime = time;
        memory.m_CurrentStateDuration = duration;
    }
    else
    {
        memory.m_NextStatePreviousTime = time;
        memory.m_NextStateDuration = duration;
    }
}

// Without a valid current state or a parameter table, the outputs are emptied, the auto weights
// zeroed and the memory's state left as it was.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace, const AnimationSet* animationSet)
{
    const uint32_t motionSets = std::min(output.m_MotionSetCount, workspace.m_MotionSetCount);
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    const uint32_t autoCount = autoWeights != nullptr ? memory.m_MotionSetCount : 0;

    output.m_BlendFactor = 0.0f;
    // Both states are emptied up front because the next state is not evaluated when no transition
    // runs, and its leaves from the previous call would otherwise remain.
    EmptyLeafLists(output.m_CurrentState, output.m_MotionSetCount);
    EmptyLeafLists(output.m_NextState, output.m_MotionSetCount);

    const StateConstant* currentState = StateAt(constant, memory.m_CurrentStateIndex);
    if (constant.m_StateConstantArray.m_Count == 0 || currentState == nullptr || workspace.m_ParameterConstant == nullptr)
    {
        for (uint32_t i = 0; i < autoCount; ++i)
            autoWeights[i] = 0.0f;
        return;
    }
    const ValueArrayConstant& parameters = *workspace.m_ParameterConstant;

    StateResult currentResult{0.0f, &output.m_CurrentState};
    // This must come before the choice of a transition: it yields the time span for exit-time
    // conditions and stores the duration that converts their offset.
    EvaluateState(parameters, *currentState, input, memory, currentResult, workspace, true, animationSet);
    const float currentDuration = currentResult.m_Duration;

    const bool wasInTransition = memory.m_InTransition;
    const TransitionConstant* active =
        wasInTransition ? StateMachineGetTransition(constant, *currentState, memory.m_TransitionId) : nullptr;

    // First pass, as if no transition ran: a motion set weighs 1 if the current state plays leaves
    // in it, else 0. The pass after the blend corrects the sets that only one of the two states
    // uses.
    for (uint32_t i = 0; i < autoCount; ++i)
        autoWeights[i] = LeafCount(output.m_CurrentState, i, motionSets) != 0 ? 1.0f : 0.0f;

    bool started = false;
    bool gotoStarted = false;
    float lastOffset = 0.0f;
    StateMachineGotoRequest* request = input.m_GotoRequest;
    // Goto requests are handled ahead of the ordinary transitions and may replace a running one,
    // even an atomic one. If the ID matches no state, the flag stays set and the ordinary
    // transitions are tried.
    if (memory.m_ActiveGotoState && request != nullptr)
    {
        const int32_t target = StateMachineFindStateIndex(constant, request->m_StateID);
        if (target >= 0)
        {
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_NextStateIndex = uint32_t(target);
            memory.m_TransitionId = kGotoStateTransition;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedTime;
            memory.m_TransitionTime = request->m_TransitionTime;
            // EvaluateState adds this call's step to the stored time, so the next state's start
            // position is put there as its previous time.
            memory.m_NextStatePreviousTime = request->m_TransitionTime + request->m_NormalizedTime;
            memory.m_InInterruptedTransition = wasInTransition;
            gotoStarted = true;
        }
    }

    // A running goto transition is not interrupted by ordinary ones; only another goto request can
    // replace it.
    if (!gotoStarted && memory.m_TransitionId != kGotoStateTransition)
    {
        // Which transitions may start: all when none runs; none while an atomic one runs; otherwise only
        // those ahead of the running one in its own list (any-state transitions lead the state's list).
        uint32_t anyCount = constant.m_AnyStateTransitionConstantArray.m_Count;
        uint32_t stateCount = currentState->m_TransitionConstantArray.m_Count;
        // If the state's transition 2 is running, all any-state transitions and the state's 0 and
        // 1 may start. If any-state transition 1 is running, only any-state transition 0 may.
        if (wasInTransition)
        {
            if (active == nullptr || active->m_Atomic)
                anyCount = stateCount = 0;
            else if (memory.m_TransitionId < kAnyStateTransitionBase)
                stateCount = std::min(stateCount, memory.m_TransitionId);
            else
            {
                anyCount = std::min(anyCount, memory.m_TransitionId - kAnyStateTransitionBase);
                stateCount = 0;
            }
        }
        const TransitionInput transitionInput{input.m_Values, output.m_CurrentState.m_StateTime, output.m_CurrentState.m_PreviousStateTime};
        // A single counter runs through the any-state list and then the state's own, so order is
        // priority. The first transition that fires and passes the checks below wins, while one
        // that fires but is rejected does not end the search.
        for (uint32_t k = 0; k < anyCount + stateCount && !started; ++k)
        {
            const bool any = k < anyCount;
            const uint32_t n = any ? k : k - anyCount;
            const TransitionConstant* transition =
                any ? constant.m_AnyStateTransitionConstantArray[n].Get() : currentState->m_TransitionConstantArray[n].Get();
            if (transition == nullptr)
                continue;
            const TransitionResult result = EvaluateTransition(*transition, transitionInput, parameters);
            lastOffset = result.m_Offset;
            if (!result.m_Fires)
                continue;
            if (!transition->m_CanTransitionToSelf && transition->m_DestinationState == memory.m_CurrentStateIndex)
                continue;
            if (StateAt(constant, transition->m_DestinationState) == nullptr)
                continue;
            started = true;
            // The current state remains the source even when a running transition is interrupted.
            // Only the destination changes, and progress restarts from 0.
            memory.m_InTransition = true;
            memory.m_NextStateIndex = transition->m_DestinationState;
            // Adding the base keeps the two lists apart in one number, which
            // StateMachineGetTransition decodes again while the transition runs and when it
            // finishes.
            memory.m_TransitionId = any ? kAnyStateTransitionBase + n : n;
            memory.m_TransitionDuration = transition->m_TransitionDuration;
            memory.m_TransitionOffset = transition->m_TransitionOffset;
            memory.m_TransitionTime = 0.0f;
            memory.m_InInterruptedTransition = wasInTransition;
            // A state machine that no layer owns has no request to carry the entry time.
            if (request != nullptr)
            {
                memory.m_ActiveGotoState = true;
                // The ID 0 directs the request to the evaluation of the next state further down,
                // which uses it up within this same call.
                request->m_StateID = 0;
                request->m_NormalizedTime = memory.m_TransitionOffset;
                // The overshoot is a fraction of the current state's duration and is turned back
                // into time, because the next state may have another length. An overshoot of 0.05
                // at duration 2 is 0.1, which EvaluateState divides by the next state's duration.
                request->m_TimeOffset = result.m_Offset * memory.m_CurrentStateDuration;
            }
        }
    }

    if (!memory.m_InTransition)
        return;
    const StateConstant* nextState = StateAt(constant, memory.m_NextStateIndex);
    // An index that leads to no state cancels the transition, and the current state plays on alone
    // with blend factor 0.
    if (nextState == nullptr)
    {
        memory.m_InTransition = false;
        return;
    }
    // Transition durations are fractions of the current state's duration. With delta time 0.1,
    // state duration 2, transition duration 0.25 and no overshoot, c is 0.05 and progress 0.2. A
    // transition that has just started advances by its exit-time overshoot alone, and a transition
    // duration of 0 completes at once.
    const float c = started ? 0.0f : input.m_DeltaTime / (currentDuration == 0.0f ? 1.0f : currentDuration);
    const float progress = memory.m_TransitionDuration == 0.0f ? 1.0f : (c + lastOffset) / memory.m_TransitionDuration;
    memory.m_TransitionTime += progress;
    // Only the output is clamped; the stored time may pass 1, which the completion test below
    // relies on.
    output.m_BlendFactor = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);

    StateResult nextResult{0.0f, &output.m_NextState};
    // This overwrites the blend tree outputs of the current state, whose leaves were already
    // copied into its own lists.
    EvaluateState(parameters, *nextState, input, memory, nextResult, workspace, false, animationSet);

    for (uint32_t i = 0; i < autoCount; ++i)
    {
        const bool inCurrent = LeafCount(output.m_CurrentState, i, motionSets) != 0;
        const bool inNext = LeafCount(output.m_NextState, i, motionSets) != 0;
        // A set used by one state alone fades with that state: at blend factor 0.3 it weighs 0.7
        // if only the current state has leaves in it, and 0.3 if only the next one has. Sets used
        // by both or by neither keep the 1 or 0 of the first pass.
        if (inCurrent && !inNext)
            autoWeights[i] = 1.0f - output.m_BlendFactor;
        else if (!inCurrent && inNext)
            autoWeights[i] = output.m_BlendFactor;
    }

    if (memory.m_TransitionTime >= 1.0f)
    {
        // The lookup needs the old state and transition ID, so it comes before the reset. A goto
        // transition has no constant and therefore flags no triggers.
        if (const TransitionConstant* finished = StateMachineGetTransition(constant, *currentState, memory.m_TransitionId))
            FlagConsumedTriggers(*finished, workspace);
        memory.m_InTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionId = 0;
        memory.m_TransitionDuration = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        memory.m_InInterruptedTransition = false;
        // The next state takes over with its time and duration, so it plays on without a jump in
        // the following call.
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        // In this call's output the finished state still sits in the next slot, so full weight
        // goes there. The following call evaluates it as the current state and starts again from
        // blend factor 0.
        output.m_BlendFactor = 1.0f;
    }
}
}
