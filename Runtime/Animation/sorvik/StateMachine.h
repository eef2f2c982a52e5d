#pragma once

#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Animation/sorvik/BlendTree.h"
#include "Runtime/Animation/sorvik/ConstantBlob.h"
#include "Runtime/Animation/sorvik/ControllerConstant.h"
#include "Runtime/Animation/sorvik/Memory.h"

#include <cstdint>

// One frame of a controller state machine: the current state (and during a transition the next one)
// played through their blend trees, transitions tested, started, run and finished, GotoState requests
// carried out, and the weighted clip leaves of both states handed to the layer stage.
namespace sorvik
{
    // Transition indices kept in StateMachineMemory::m_TransitionId.
    constexpr uint32_t kAnyStateTransitionBase = 20000;
    constexpr uint32_t kGotoStateTransition = 30000;

    // Kept from frame to frame and copied whole into avatar memory snapshots: the layout is the one the
    // snapshot walks (count and pointer pairs, then scalars).
    struct StateMachineMemory
    {
        uint32_t m_MotionSetCount = 0;
        OffsetPtr<float> m_MotionSetAutoWeightArray;
        uint32_t m_CurrentStateIndex = 0;
        uint32_t m_NextStateIndex = 0;
        uint32_t m_TransitionId = 0;
        float m_CurrentStatePreviousTime = 0.0f;
        float m_NextStatePreviousTime = 0.0f;
        float m_CurrentStateDuration = 0.0f;
        float m_NextStateDuration = 0.0f;
        float m_ExitStateDuration = 0.0f;
        float m_TransitionTime = 0.0f;
        float m_TransitionDuration = 0.0f;
        float m_TransitionOffset = 0.0f;
        bool m_InInterruptedTransition = false;
        bool m_InTransition = false;
        bool m_ActiveGotoState = false;
    };

    // One per layer. State ID 0 marks the request a state machine writes itself when a transition starts;
    // the time offset is in seconds.
    struct StateMachineGotoRequest
    {
        uint32_t m_StateID = 0;
        float m_NormalizedTime = 0.0f;
        float m_TransitionDuration = 0.0f;
        float m_TransitionTime = 0.0f;
        float m_TimeOffset = 0.0f;
    };

    struct StateMachineInput
    {
        float m_DeltaTime = 0.0f;
        const ValueArray* m_Values = nullptr;
        const float* m_MotionSetWeights = nullptr;
        StateMachineGotoRequest* m_GotoRequest = nullptr;
    };

    // The clip leaves of one state for one motion set; the arrays hold m_Capacity entries.
    struct StateLeafList
    {
        uint32_t m_Count = 0;
        uint32_t m_Capacity = 0;
        uint32_t* m_ClipIndexArray = nullptr;
        float* m_WeightArray = nullptr;
        bool* m_ReverseArray = nullptr;
        bool* m_MirrorArray = nullptr;
        float* m_CycleOffsetArray = nullptr;
    };

    struct StateOutput
    {
        StateLeafList* m_LeafLists = nullptr;  // one per motion set
        float m_StateTime = 0.0f;
        float m_PreviousStateTime = 0.0f;
        bool m_IKOnFeet = false;
    };

    struct StateMachineOutput
    {
        float m_BlendFactor = 0.0f;
        StateOutput m_CurrentState;
        StateOutput m_NextState;
        uint32_t m_MotionSetCount = 0;
    };

    struct StateMachineWorkspace
    {
        uint32_t m_MotionSetCount = 0;
        BlendTreeMemory** m_BlendTreeMemories = nullptr;
        BlendTreeOutput** m_BlendTreeOutputs = nullptr;
        BlendTreeWorkspace** m_BlendTreeWorkspaces = nullptr;
        // Filled in by the state-machine stage before each evaluation.
        const ValueArrayConstant* m_ParameterConstant = nullptr;
        bool* m_TriggerResetFlags = nullptr;
        uint32_t m_TriggerResetCount = 0;
    };

    struct StateResult
    {
        float m_Duration = 0.0f;
        StateOutput* m_Output = nullptr;
    };

    struct TransitionInput
    {
        const ValueArray* m_Values = nullptr;
        float m_CurrentTime = 0.0f;
        float m_PreviousTime = 0.0f;
    };

    struct TransitionResult
    {
        bool m_Fires = false;
        float m_Offset = 0.0f;
    };

    int32_t StateMachineFindStateIndex(const StateMachineConstant& constant, uint32_t id);
    const TransitionConstant* StateMachineGetTransition(const StateMachineConstant& constant, const StateConstant& state, uint32_t index);

    StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
    void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
    StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t leafCapacity, memory::Allocator& allocator);
    void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);
    StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity, memory::Allocator& allocator);
    void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
    StateConstant* CreateStateConstant(memory::Allocator& allocator, size_t alignment);

    TransitionResult EvaluateTransition(const TransitionConstant& transition, const TransitionInput& input, const ValueArrayConstant& parameters);
    void EvaluateState(const ValueArrayConstant& parameters, const StateConstant& state, const StateMachineInput& input, StateMachineMemory& memory,
                       StateResult& result, StateMachineWorkspace& workspace, bool current, const AnimationSet* animationSet);
    void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                              StateMachineMemory& memory, StateMachineWorkspace& workspace, const AnimationSet* animationSet);
}
