/*
 * Describes the serialized layout of an animation controller as nested records, from the
 * controller down to single conditions. Each record has a templated Transfer that hands its fields
 * to a blob object in a fixed order, and the blob type passed in decides what is done with them.
 * Records hold their parts through offset pointers, but links such as a transition's destination
 * or a layer's state machine are plain integers. Those integers carry no bounds of their own, so
 * FindControllerConstantFault has to pass before they are followed.
 */
#pragma once

#include "Runtime/Animation/sorvik/BlendTreeConstant.h"
#include "Runtime/Animation/sorvik/ConstantBlob.h"

#include <cstdint>

// The controller constant: layers, state machines with their states, transitions and conditions, the
// states' blend trees, and the parameter table with its default values.
namespace sorvik
{
    // The four 32-bit fields make up the 16 bytes of kSerializedSize, so a field added here must
    // change that constant and Transfer together.
    struct ConditionConstant
    {
        static constexpr const char* kTypeName = "ConditionConstant";
        static constexpr size_t kSerializedSize = 16;

        uint32_t m_ConditionMode = 1;
        uint32_t m_EventID = 0;
        float m_EventThreshold = 0.0f;
        float m_ExitTime = 0.0f;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(m_ConditionMode, "m_ConditionMode");
            blob.Value(m_EventID, "m_EventID");
            blob.Value(m_EventThreshold, "m_EventThreshold");
            blob.Value(m_ExitTime, "m_ExitTime");
        }
    };

    struct TransitionConstant
    {
        static constexpr const char* kTypeName = "TransitionConstant";

        // May be empty, but an entry may not be null.
        OffsetPtrArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
        // Index into the states of the state machine that owns the transition, for any-state
        // transitions as well. It must be below that machine's state count.
        uint32_t m_DestinationState = 0;
        uint32_t m_ID = 0;
        uint32_t m_UserID = 0;
        float m_TransitionDuration = 0.0f;
        float m_TransitionOffset = 0.0f;
        bool m_Atomic = true;
        bool m_CanTransitionToSelf = false;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.PointerArray(m_ConditionConstantArray, "m_ConditionConstantArray", 4);
            blob.Value(m_DestinationState, "m_DestinationState");
            blob.Value(m_ID, "m_ID");
            blob.Value(m_UserID, "m_UserID");
            blob.Value(m_TransitionDuration, "m_TransitionDuration");
            blob.Value(m_TransitionOffset, "m_TransitionOffset");
            blob.Value(m_Atomic, "m_Atomic");
            blob.Value(m_CanTransitionToSelf, "m_CanTransitionToSelf");
            // Comes after the bools, which need not end on a word boundary. The records here that
            // end in a 32-bit field make no such call.
            blob.Align();
        }
    };

    // Belongs to one motion set of a state and sits at the same position as that set's entry in
    // m_BlendTreeConstantIndexArray.
    struct LeafInfoConstant
    {
        static constexpr const char* kTypeName = "LeafInfoConstant";

        // Needs at least as many entries as the motion set's blend tree has nodes with a clip.
        OffsetPtrArray<uint32_t> m_IDArray;
        uint32_t m_IndexOffset = 0;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(m_IDArray, "m_IDArray", 4);
            blob.Value(m_IndexOffset, "m_IndexOffset");
        }
    };

    // m_BlendTreeConstantIndexArray and m_LeafInfoArray share one count in the stream (written before each);
    // a loaded state whose two counts differ is refused by the controller's check.
    struct StateConstant
    {
        static constexpr const char* kTypeName = "StateConstant";

        OffsetPtrArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
        // One entry per motion set, either -1 for no tree or an index into
        // m_BlendTreeConstantArray. With {0, -1, 0}, sets 0 and 2 share tree 0 and set 1 has none.
        OffsetPtrArray<int32_t> m_BlendTreeConstantIndexArray;
        OffsetPtrArray<LeafInfoConstant> m_LeafInfoArray;
        // Its length is independent of the motion set count, since several sets may name one tree.
        // No entry may be null.
        OffsetPtrArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
        uint32_t m_NameID = 0;
        uint32_t m_PathID = 0;
        uint32_t m_TagID = 0;
        float m_Speed = 1.0f;
        float m_CycleOffset = 0.0f;
        bool m_IKOnFeet = true;
        bool m_Loop = false;
        bool m_Mirror = false;

        // The order of these calls is the order of the fields in the stream, so moving one changes
        // the layout even if the members stay where they are.
        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.PointerArray(m_TransitionConstantArray, "m_TransitionConstantArray", 8);
            blob.Array(m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray", 4);
            blob.Array(m_LeafInfoArray, "m_LeafInfoArray", 8);
            blob.PointerArray(m_BlendTreeConstantArray, "m_BlendTreeConstantArray", 8);
            blob.Value(m_NameID, "m_NameID");
            blob.Value(m_PathID, "m_PathID");
            blob.Value(m_TagID, "m_TagID");
            blob.Value(m_Speed, "m_Speed");
            blob.Value(m_CycleOffset, "m_CycleOffset");
            blob.Value(m_IKOnFeet, "m_IKOnFeet");
            blob.Value(m_Loop, "m_Loop");
            blob.Value(m_Mirror, "m_Mirror");
            blob.Align();
        }
    };

    struct StateMachineConstant
    {
        static constexpr const char* kTypeName = "StateMachineConstant";

        OffsetPtrArray<OffsetPtr<StateConstant>> m_StateConstantArray;
        // Destinations index m_StateConstantArray, so a machine without states can have no
        // transitions here.
        OffsetPtrArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
        // Must be a valid state index once there is at least one state; in an empty machine its
        // value is not looked at.
        uint32_t m_DefaultState = 0;
        // The length that both per-set arrays of each state must have. In a machine without states
        // it is bounded by the controller's layer count instead.
        uint32_t m_MotionSetCount = 0;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.PointerArray(m_StateConstantArray, "m_StateConstantArray", 8);
            blob.PointerArray(m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray", 8);
            blob.Value(m_DefaultState, "m_DefaultState");
            blob.Value(m_MotionSetCount, "m_MotionSetCount");
        }
    };

    // Two 32-bit words, which give the 8 bytes of kSerializedSize.
    struct HumanPoseMask
    {
        static constexpr const char* kTypeName = "HumanPoseMask";
        static constexpr size_t kSerializedSize = 8;

        uint32_t word0 = 0;
        uint32_t word1 = 0;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(word0, "word0");
            blob.Value(word1, "word1");
        }
    };

    // One weight with the path hash it goes with; the two 32-bit fields fill the 8 bytes of
    // kSerializedSize.
    struct SkeletonMaskElement
    {
        static constexpr const char* kTypeName = "SkeletonMaskElement";
        static constexpr size_t kSerializedSize = 8;

        uint32_t m_PathHash = 0;
        float m_Weight = 0.0f;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(m_PathHash, "m_PathHash");
            blob.Value(m_Weight, "m_Weight");
        }
    };

    struct SkeletonMask
    {
        static constexpr const char* kTypeName = "SkeletonMask";

        OffsetPtrArray<SkeletonMaskElement> m_Data;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(m_Data, "m_Data", 4);
        }
    };

    // Picks a state machine and one of its motion sets. Several layers can therefore share a
    // machine and its states while playing different motions.
    struct LayerConstant
    {
        static constexpr const char* kTypeName = "LayerConstant";

        // The default, with all bits set, means that the layer has no state machine; the motion
        // set index is then not examined.
        uint32_t m_StateMachineIndex = 0xFFFFFFFFu;
        // Must be below the chosen machine's m_MotionSetCount, unless that machine has no states.
        uint32_t m_StateMachineMotionSetIndex = 0;
        HumanPoseMask m_BodyMask;
        // FindControllerConstantFault does not look at this pointer, so a null one passes there
        // and has to be tested before use.
        OffsetPtr<SkeletonMask> m_SkeletonMask;
        uint32_t m_Binding = 0;
        int32_t m_LayerBlendingMode = 0;
        float m_DefaultWeight = 0.0f;
        bool m_IKPass = true;
        bool m_SyncedLayerAffectsTiming = false;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(m_StateMachineIndex, "m_StateMachineIndex");
            blob.Value(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
            blob.Record(m_BodyMask, "m_BodyMask");
            blob.Pointer(m_SkeletonMask, "m_SkeletonMask", 8);
            blob.Value(m_Binding, "m_Binding");
            // The name handed over includes the cast and is not the bare member name; a blob that
            // uses names sees exactly this text.
            blob.Value(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
            blob.Value(m_DefaultWeight, "m_DefaultWeight");
            blob.Value(m_IKPass, "m_IKPass");
            blob.Value(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
            blob.Align();
        }
    };

    // The root record. Layers refer to m_StateMachineArray by index, so reordering the machines
    // means renumbering the layers.
    struct ControllerConstant
    {
        static constexpr const char* kTypeName = "ControllerConstant";

        OffsetPtrArray<OffsetPtr<LayerConstant>> m_LayerArray;
        OffsetPtrArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
        // Required along with m_DefaultValues: the fault search stops at once if either is null,
        // and then demands that the two match.
        OffsetPtr<ValueArrayConstant> m_Values;
        OffsetPtr<ValueArray> m_DefaultValues;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.PointerArray(m_LayerArray, "m_LayerArray", 8);
            blob.PointerArray(m_StateMachineArray, "m_StateMachineArray", 8);
            blob.Pointer(m_Values, "m_Values", 8);
            blob.Pointer(m_DefaultValues, "m_DefaultValues", 8);
        }
    };

    // Null when every index of the constant lies within what it indexes (a layer's state machine and motion
    // set, default and destination states, blend-tree indices and leaf infos, blend-tree children and the
    // sizes of their blend data, the parameter table), else what is wrong.
    const char* FindControllerConstantFault(const ControllerConstant& constant);
    // Whether a blend tree's nodes and blend data are consistent (see above).
    const char* FindBlendTreeFault(const BlendTreeConstant& tree);
}
