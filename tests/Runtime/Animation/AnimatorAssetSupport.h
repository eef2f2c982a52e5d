/*
 * Lays out avatar, controller and clip data by hand and turns assets into bytes and back. The
 * builders construct each record in the allocator they are given and link it to its parent through
 * offset pointers, so the whole graph lives as long as that allocator's memory and no piece is
 * freed on its own. FillBlobArray and MakePointerArray do the low-level placement, and the larger
 * builders are stacked on them. Names become CRC32 hashes, and records refer to each other by hash
 * or by array index, so both must agree across a graph. WriteAsset and ReadAsset then carry a
 * finished asset through the binary transfer.
 */
#pragma once

// Builders of small avatars and controllers for the animator asset tests and the fuzz seeds.

#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/ClipBuilder.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/sorvik/ValueArray.h"
#include "Runtime/Animation/sorvik/PortTable.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace animator_test
{
    using Bytes = std::vector<uint8_t>;

    // Copies the values into the allocator and points the array at the copy, so the source vector
    // may be a temporary. An array filled before is simply repointed; its old elements stay in the
    // allocator. An empty vector gives count 0 and a null pointer without allocating.
    template<class T>
    void FillBlobArray(sorvik::memory::Allocator& allocator, sorvik::OffsetPtrArray<T>& array, const std::vector<T>& values)
    {
        array.m_Count = static_cast<uint32_t>(values.size());
        array.m_Data.Set(nullptr);
        if (values.empty())
            return;
        // The block is at least 4-byte aligned even for byte-sized elements. It is raw memory,
        // which is why the elements below are copy-constructed in place instead of assigned.
        T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), alignof(T) < 4 ? 4 : alignof(T)));
        for (size_t i = 0; i < values.size(); ++i)
            new (&elements[i]) T(values[i]);
        array.m_Data.Set(elements);
    }

    // The names are flat even where the nodes form a chain: node 3 hashes "Root/n3", not a path
    // that runs through its ancestors.
    inline uint32_t PathID(int node) { return sorvik::ComputeNameCRC32(("Root/n" + std::to_string(node)).c_str()); }

    // The two vectors run in parallel, entry i of each describing node i, and nothing here checks
    // that their lengths match. A parent of -1 marks a root.
    inline sorvik::Skeleton* MakeSkeleton(sorvik::memory::Allocator& allocator, const std::vector<int>& parents, const std::vector<uint32_t>& ids)
    {
        sorvik::Skeleton* skeleton = allocator.Construct<sorvik::Skeleton>(8);
        std::vector<sorvik::Node> nodes;
        for (int parent : parents)
            nodes.push_back(sorvik::Node{parent, -1});
        FillBlobArray(allocator, skeleton->m_Node, nodes);
        FillBlobArray(allocator, skeleton->m_ID, ids);
        return skeleton;
    }

    // The transforms are default-constructed, so a caller that depends on particular rotations or
    // positions writes them into m_X afterwards.
    inline sorvik::SkeletonPose* MakePose(sorvik::memory::Allocator& allocator, size_t count)
    {
        sorvik::SkeletonPose* pose = allocator.Construct<sorvik::SkeletonPose>(16);
        FillBlobArray(allocator, pose->m_X, std::vector<sorvik::xform>(count));
        return pose;
    }

    // Avatar nodes 0..16 in a chain; the human skeleton covers nodes 1..16 and maps the bones the pose code
    // needs (plus the chest) onto them; one axes record, a left hand and a collider.
    inline void BuildHumanoidAvatar(Avatar& avatar, bool withHumanIndexArray = true)
    {
        sorvik::memory::ChainedAllocator& allocator = avatar.GetAllocator();
        // Resetting first drops whatever this allocator held for the avatar, so pointers into an
        // earlier constant must not be used after this call.
        allocator.Reset();
        auto* constant = allocator.Construct<sorvik::AvatarConstant>(16);
        const int avatarNodes = 17;
        std::vector<int> parents;
        std::vector<uint32_t> ids;
        for (int i = 0; i < avatarNodes; ++i)
        {
            // Gives the parents -1, 0, 1 ... 15, so each parent comes before its child.
            parents.push_back(i - 1);
            ids.push_back(PathID(i));
        }
        sorvik::Skeleton* skeleton = MakeSkeleton(allocator, parents, ids);
        FillBlobArray(allocator, skeleton->m_AxesArray, std::vector<sorvik::Axes>(1));
        // Points node 3 at record 0, the only entry of the axes array filled just above.
        skeleton->m_Node[3].m_AxesId = 0;
        constant->m_AvatarSkeleton.Set(skeleton);
        constant->m_AvatarSkeletonPose.Set(MakePose(allocator, avatarNodes));
        constant->m_DefaultPose.Set(MakePose(allocator, avatarNodes));
        FillBlobArray(allocator, constant->m_SkeletonNameIDArray, ids);

        auto* human = allocator.Construct<sorvik::Human>(16);
        std::vector<int> humanParents;
        std::vector<uint32_t> humanIDs;
        std::vector<int32_t> humanToAvatar;
        // Avatar node 0 has no human counterpart and keeps the -1; the loop below overwrites the
        // other sixteen entries.
        std::vector<int32_t> avatarToHuman(avatarNodes, -1);
        // Human node i is avatar node i + 1. For i = 0 the human root takes the ID of avatar node
        // 1, humanToAvatar[0] becomes 1 and avatarToHuman[1] becomes 0; the last pass pairs human
        // node 15 with avatar node 16.
        for (int i = 0; i + 1 < avatarNodes; ++i)
        {
            humanParents.push_back(i - 1);
            humanIDs.push_back(ids[i + 1]);
            humanToAvatar.push_back(i + 1);
            avatarToHuman[i + 1] = i;
        }
        human->m_Skeleton.Set(MakeSkeleton(allocator, humanParents, humanIDs));
        human->m_SkeletonPose.Set(MakePose(allocator, humanParents.size()));
        // A bone's position in this list is its human node: hips 0, head 9, right hand 15. The
        // list length has to stay equal to the 16 in the loop below, and no entry may exceed the
        // last human node.
        const int mapped[] = {sorvik::kHips, sorvik::kLeftUpperLeg, sorvik::kRightUpperLeg, sorvik::kLeftLowerLeg, sorvik::kRightLowerLeg,
                              sorvik::kLeftFoot, sorvik::kRightFoot, sorvik::kSpine, sorvik::kChest, sorvik::kHead, sorvik::kLeftUpperArm,
                              sorvik::kRightUpperArm, sorvik::kLeftLowerArm, sorvik::kRightLowerArm, sorvik::kLeftHand, sorvik::kRightHand};
        for (int i = 0; i < 16; ++i)
            human->m_HumanBoneIndex[mapped[i]] = i;
        auto* hand = allocator.Construct<sorvik::Hand>(4);
        hand->m_HandBoneIndex[0] = 15;
        human->m_LeftHand.Set(hand);
        human->m_HasLeftHand = true;
        FillBlobArray(allocator, human->m_ColliderArray, std::vector<sorvik::Collider>(1));
        // Index 0 is the single collider record added above, attached to the head.
        human->m_ColliderIndex[sorvik::kHead] = 0;
        FillBlobArray(allocator, human->m_Handles, std::vector<sorvik::Handle>(1));
        human->m_Scale = 1.25f;
        constant->m_Human.Set(human);
        // Without the forward map the reverse map is still written, which gives an avatar that has
        // a human but only one of the two index arrays.
        if (withHumanIndexArray)
            FillBlobArray(allocator, constant->m_HumanSkeletonIndexArray, humanToAvatar);
        FillBlobArray(allocator, constant->m_HumanSkeletonReverseIndexArray, avatarToHuman);
        // Avatar node 1 is human node 0, the hips. The root motion skeleton below repeats avatar
        // nodes 0 and 1 with the same IDs, so its index array is simply {0, 1}.
        constant->m_RootMotionBoneIndex = 1;
        constant->m_RootMotionSkeleton.Set(MakeSkeleton(allocator, {-1, 0}, {ids[0], ids[1]}));
        constant->m_RootMotionSkeletonPose.Set(MakePose(allocator, 2));
        FillBlobArray(allocator, constant->m_RootMotionSkeletonIndexArray, std::vector<int32_t>{0, 1});
        avatar.SetAsset(constant);
        // Only two of the seventeen IDs get their text. Each text must be the exact string PathID
        // hashed, or the table would map an ID to a path with a different hash.
        avatar.GetTOS()[ids[1]] = "Root/n1";
        avatar.GetTOS()[ids[0]] = "Root/n0";
    }

    // count default records behind a pointer array; answers the first.
    template<class T>
    T* MakePointerArray(sorvik::memory::Allocator& allocator, sorvik::OffsetPtrArray<sorvik::OffsetPtr<T>>& array, uint32_t count)
    {
        array.m_Count = count;
        array.m_Data.Set(nullptr);
        if (count == 0)
            return nullptr;
        // The pointer slots and the records are separate blocks, and the records are contiguous.
        // That is what lets callers index the returned pointer like a plain array, as in states[s]
        // or nodes[i + 1].
        auto* slots = static_cast<sorvik::OffsetPtr<T>*>(allocator.Allocate(sizeof(sorvik::OffsetPtr<T>) * count, 8));
        T* records = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 8 ? 8 : alignof(T)));
        for (uint32_t i = 0; i < count; ++i)
        {
            // A slot is constructed before it is set, because the allocated memory holds no object
            // yet.
            new (&slots[i]) sorvik::OffsetPtr<T>();
            slots[i].Set(new (&records[i]) T());
        }
        array.m_Data.Set(slots);
        return records;
    }

    inline uint32_t NameID(const char* name) { return sorvik::ComputeNameCRC32(name); }

    // A leaf node playing the clip of the given ID.
    inline void MakeLeafNode(sorvik::BlendTreeNodeConstant& node, uint32_t clipID, uint32_t clipIndex)
    {
        node.m_ClipID = clipID;
        node.m_ClipIndex = clipIndex;
        node.m_Duration = 1.0f;
    }

    // A blend tree: a 1D root over parameter "Speed" with `leaves` leaf children (thresholds 0, 1, 2 ...)
    // playing clips firstClip, firstClip + 1, ...; a single leaf for leaves == 1.
    inline sorvik::BlendTreeConstant* MakeBlendTree1d(sorvik::memory::Allocator& allocator, uint32_t leaves, uint32_t firstClip)
    {
        auto* tree = allocator.Construct<sorvik::BlendTreeConstant>(8);
        // A lone leaf is itself node 0, with no blend parameter, children or thresholds.
        if (leaves == 1)
        {
            MakeLeafNode(*MakePointerArray(allocator, tree->m_NodeArray, 1), NameID("clip") + firstClip, firstClip);
            return tree;
        }
        // Node 0 is the root and leaf i sits at i + 1. With leaves = 2 and firstClip = 4, nodes 1
        // and 2 play clips 4 and 5 at thresholds 0 and 1.
        sorvik::BlendTreeNodeConstant* nodes = MakePointerArray(allocator, tree->m_NodeArray, leaves + 1);
        nodes[0].m_BlendEventID = NameID("Speed");
        std::vector<uint32_t> children;
        std::vector<float> thresholds;
        for (uint32_t i = 0; i < leaves; ++i)
        {
            children.push_back(i + 1);
            thresholds.push_back(float(i));
            // The clip number is added to the hash of "clip"; the text "clip4" is never hashed.
            // BuildControllerConstant repeats this sum for its leaf infos, so the two must change
            // together.
            MakeLeafNode(nodes[i + 1], NameID("clip") + firstClip + i, firstClip + i);
        }
        FillBlobArray(allocator, nodes[0].m_ChildIndices, children);
        // The data record has to be attached before its threshold array is filled through it.
        nodes[0].m_Blend1dData.Set(allocator.Construct<sorvik::Blend1dDataConstant>(8));
        FillBlobArray(allocator, nodes[0].m_Blend1dData->m_ChildThresholdArray, thresholds);
        return tree;
    }

    // A freeform cartesian tree over "Speed" and "Direction" with two leaves.
    inline sorvik::BlendTreeConstant* MakeBlendTree2d(sorvik::memory::Allocator& allocator, uint32_t firstClip)
    {
        auto* tree = allocator.Construct<sorvik::BlendTreeConstant>(8);
        sorvik::BlendTreeNodeConstant* nodes = MakePointerArray(allocator, tree->m_NodeArray, 3);
        nodes[0].m_BlendType = sorvik::kBlendFreeformCartesian2D;
        nodes[0].m_BlendEventID = NameID("Speed");
        nodes[0].m_BlendEventYID = NameID("Direction");
        FillBlobArray(allocator, nodes[0].m_ChildIndices, std::vector<uint32_t>{1, 2});
        auto* data = allocator.Construct<sorvik::Blend2dDataConstant>(8);
        FillBlobArray(allocator, data->m_ChildPositionArray, std::vector<sorvik::Vector2f>{{0, 0}, {1, 0}});
        FillBlobArray(allocator, data->m_ChildMagnitudeArray, std::vector<float>{0, 1});
        // One entry for each ordered pair of children, 2 x 2 = 4. Entries 1 and 2 are the
        // differences of the two positions, (0,0) - (1,0) = (-1,0) and (1,0) - (0,0) = (1,0);
        // entries 0 and 3 pair a child with itself and are zero. The next array uses the same
        // layout.
        FillBlobArray(allocator, data->m_ChildPairVectorArray, std::vector<sorvik::Vector2f>{{0, 0}, {-1, 0}, {1, 0}, {0, 0}});
        FillBlobArray(allocator, data->m_ChildPairAvgMagInvArray, std::vector<float>{0, 1, 1, 0});
        data->m_ChildNeighborListArray.m_Count = 2;
        auto* lists = static_cast<sorvik::MotionNeighborList*>(allocator.Allocate(sizeof(sorvik::MotionNeighborList) * 2, 8));
        new (&lists[0]) sorvik::MotionNeighborList();
        new (&lists[1]) sorvik::MotionNeighborList();
        // With two children, each is the other's only neighbour.
        FillBlobArray(allocator, lists[0].m_NeighborArray, std::vector<uint32_t>{1});
        FillBlobArray(allocator, lists[1].m_NeighborArray, std::vector<uint32_t>{0});
        data->m_ChildNeighborListArray.m_Data.Set(lists);
        nodes[0].m_Blend2dData.Set(data);
        MakeLeafNode(nodes[1], NameID("clip") + firstClip, firstClip);
        MakeLeafNode(nodes[2], NameID("clip") + firstClip + 1, firstClip + 1);
        return tree;
    }

    // Variations a caller can ask of BuildControllerConstant. The defaults give Move two leaves
    // and leave the second layer's skeleton mask empty.
    struct ControllerShape
    {
        uint32_t moveLeaves = 2;        // leaves of the "Move" state's 1D tree (0: no tree)
        bool withSkeletonMask = false;  // the second layer masks everything but "Root/n1"
    };

    // Parameters Speed (float), Direction (float), Jump (trigger), Stage (int); two layers on one state
    // machine (the second synchronized, its own motion set); states Idle (a single leaf), Move (1D tree),
    // Strafe (2D tree); transitions Idle -> Move on Speed > 0.1, any state -> Idle on Jump.
    inline sorvik::ControllerConstant* BuildControllerConstant(sorvik::memory::Allocator& allocator, const ControllerShape& shape = {})
    {
        auto* constant = allocator.Construct<sorvik::ControllerConstant>(8);
        auto* values = sorvik::CreateValueArrayConstant(sorvik::kFloatType, 4, allocator);
        // The last field is the slot within the array of the value's own type, not the position in
        // this list: Direction is float 1, while Jump and Stage each start again at 0. The
        // defaults below therefore address Speed as float 0 and Stage as integer 0.
        values->m_ValueArray[0] = sorvik::ValueConstant{NameID("Speed"), 0, sorvik::kFloatType, 0};
        values->m_ValueArray[1] = sorvik::ValueConstant{NameID("Direction"), 0, sorvik::kFloatType, 1};
        values->m_ValueArray[2] = sorvik::ValueConstant{NameID("Jump"), 0, sorvik::kTriggerType, 0};
        values->m_ValueArray[3] = sorvik::ValueConstant{NameID("Stage"), 0, sorvik::kIntType, 0};
        constant->m_Values.Set(values);
        // Created from the finished constant, so the types and slots above must be filled in
        // first.
        sorvik::ValueArray* defaults = sorvik::CreateValueArray(values, allocator);
        defaults->m_FloatValues[0] = 0.5f;
        defaults->m_IntValues[0] = 3;
        constant->m_DefaultValues.Set(defaults);

        sorvik::StateMachineConstant* stateMachine = MakePointerArray(allocator, constant->m_StateMachineArray, 1);
        stateMachine->m_MotionSetCount = 2;
        stateMachine->m_DefaultState = 0;
        sorvik::StateConstant* states = MakePointerArray(allocator, stateMachine->m_StateConstantArray, 3);
        const char* names[] = {"Idle", "Move", "Strafe"};
        // Next unused clip number, shared by all states and both motion sets. With the default
        // shape Idle takes 0 and 1, Move 2,3 and 4,5, and Strafe 6,7 and 8,9.
        uint32_t clipSlot = 0;
        for (uint32_t s = 0; s < 3; ++s)
        {
            sorvik::StateConstant& state = states[s];
            state.m_NameID = NameID(names[s]);
            state.m_PathID = NameID((std::string("Base.") + names[s]).c_str());
            state.m_Speed = 1.0f + float(s);
            // The count must equal the leaves the chosen tree builder really makes, since the leaf
            // IDs and the clip numbering below rely on it; for Strafe that is the fixed 2 of
            // MakeBlendTree2d.
            const uint32_t leaves = s == 0 ? 1 : s == 1 ? shape.moveLeaves : 2;
            if (leaves == 0)
            {
                // A state without a tree still has one entry per motion set: index -1 and an empty
                // leaf info for each. No clip numbers are used up.
                FillBlobArray(allocator, state.m_BlendTreeConstantIndexArray, std::vector<int32_t>{-1, -1});
                std::vector<sorvik::LeafInfoConstant> none(2);
                state.m_LeafInfoArray.m_Count = 2;
                auto* infos = static_cast<sorvik::LeafInfoConstant*>(allocator.Allocate(sizeof(sorvik::LeafInfoConstant) * 2, 8));
                new (&infos[0]) sorvik::LeafInfoConstant();
                new (&infos[1]) sorvik::LeafInfoConstant();
                state.m_LeafInfoArray.m_Data.Set(infos);
                continue;
            }
            // Motion set 0 plays tree 0; the synchronized layer's motion set 1 plays tree 1 (its own clips).
            state.m_BlendTreeConstantArray.m_Count = 2;
            auto* slots = static_cast<sorvik::OffsetPtr<sorvik::BlendTreeConstant>*>(allocator.Allocate(sizeof(void*) * 4, 8));
            new (&slots[0]) sorvik::OffsetPtr<sorvik::BlendTreeConstant>();
            new (&slots[1]) sorvik::OffsetPtr<sorvik::BlendTreeConstant>();
            std::vector<uint32_t> ids[2];
            for (int set = 0; set < 2; ++set)
            {
                sorvik::BlendTreeConstant* tree = s == 2 ? MakeBlendTree2d(allocator, clipSlot) : MakeBlendTree1d(allocator, leaves, clipSlot);
                slots[set].Set(tree);
                // Collects the same IDs the tree's leaves were given, so it has to run before
                // clipSlot moves on.
                for (uint32_t i = 0; i < leaves; ++i)
                    ids[set].push_back(NameID("clip") + clipSlot + i);
                clipSlot += leaves;
            }
            state.m_BlendTreeConstantArray.m_Data.Set(slots);
            FillBlobArray(allocator, state.m_BlendTreeConstantIndexArray, std::vector<int32_t>{0, 1});
            auto* infos = static_cast<sorvik::LeafInfoConstant*>(allocator.Allocate(sizeof(sorvik::LeafInfoConstant) * 2, 8));
            for (int set = 0; set < 2; ++set)
            {
                new (&infos[set]) sorvik::LeafInfoConstant();
                FillBlobArray(allocator, infos[set].m_IDArray, ids[set]);
                // clipSlot is already past both sets here, so the start of each is counted back
                // from it. For Move with two leaves clipSlot is 6, which gives 6 - 4 = 2 for set 0
                // and 6 - 2 = 4 for set 1.
                infos[set].m_IndexOffset = clipSlot - leaves * (2 - set);
            }
            state.m_LeafInfoArray.m_Count = 2;
            state.m_LeafInfoArray.m_Data.Set(infos);
        }
        sorvik::TransitionConstant* toMove = MakePointerArray(allocator, states[0].m_TransitionConstantArray, 1);
        toMove->m_DestinationState = 1;
        toMove->m_TransitionDuration = 0.25f;
        toMove->m_ID = 7;
        sorvik::ConditionConstant* faster = MakePointerArray(allocator, toMove->m_ConditionConstantArray, 1);
        faster->m_ConditionMode = 3;
        faster->m_EventID = NameID("Speed");
        // Speed defaults to 0.5, which is already above this threshold before a test sets any
        // parameter.
        faster->m_EventThreshold = 0.1f;
        sorvik::TransitionConstant* toIdle = MakePointerArray(allocator, stateMachine->m_AnyStateTransitionConstantArray, 1);
        toIdle->m_DestinationState = 0;
        // Idle is itself one of the "any" states, so this flag lets the transition start from Idle
        // as well.
        toIdle->m_CanTransitionToSelf = true;
        // Two records: the first names Jump and keeps its default mode, the second names no event
        // and carries an exit time of 0.9.
        sorvik::ConditionConstant* jump = MakePointerArray(allocator, toIdle->m_ConditionConstantArray, 2);
        jump[0].m_EventID = NameID("Jump");
        jump[1].m_ConditionMode = 5;
        jump[1].m_ExitTime = 0.9f;

        sorvik::LayerConstant* layers = MakePointerArray(allocator, constant->m_LayerArray, 2);
        for (uint32_t l = 0; l < 2; ++l)
        {
            layers[l].m_StateMachineIndex = 0;
            // Both layers share state machine 0 and differ in the motion set they pick, so layer 1
            // plays the second tree of each state that has trees.
            layers[l].m_StateMachineMotionSetIndex = l;
            layers[l].m_DefaultWeight = l == 0 ? 1.0f : 0.5f;
            // Each layer gets a mask object, empty by default, so the optional fill below always
            // has one to write into.
            layers[l].m_SkeletonMask.Set(allocator.Construct<sorvik::SkeletonMask>(8));
        }
        layers[1].m_LayerBlendingMode = 1;
        layers[1].m_BodyMask.word0 = 0xF0F0F0F0u;
        layers[1].m_SyncedLayerAffectsTiming = true;
        // Just two nodes are listed, "Root/n1" at weight 1 and "Root/n2" at weight 0; the others
        // have no entry.
        if (shape.withSkeletonMask)
            FillBlobArray(allocator, layers[1].m_SkeletonMask->m_Data,
                          std::vector<sorvik::SkeletonMaskElement>{{PathID(1), 1.0f}, {PathID(2), 0.0f}});
        return constant;
    }

    // An animator clip whose muscle constant has `dense` animated curves and the given constant curves, and
    // the generic bindings given (in curve order).
    inline void FillMuscleClip(AnimationClip& clip, uint32_t dense, const std::vector<float>& constants, const std::vector<GenericBinding>& bindings)
    {
        clip.m_AnimationType = AnimationClip::kGeneric;
        sorvik::memory::ChainedAllocator& allocator = clip.GetMuscleClipAllocator();
        // Drops the clip's earlier muscle data before the new constant is built in the same
        // memory.
        allocator.Reset();
        sorvik::ClipContent content;
        // Animated curves get two frames, one second apart at the sample rate of 1, and every
        // sample is 0.5. For dense = 3 that makes 6 samples; for dense = 0 both the frame count
        // and the samples are empty.
        content.denseFrameCount = dense != 0 ? 2 : 0;
        content.denseCurveCount = dense;
        content.denseSampleRate = 1.0f;
        content.denseSamples.assign(size_t(dense) * 2, 0.5f);
        content.constants = constants;
        auto* constant = allocator.Construct<sorvik::ClipMuscleConstant>(16);
        constant->m_Clip.Set(sorvik::CreateClip(content, allocator));
        clip.SetMuscleClip(constant);
        // Stored as given: the caller has to keep the bindings in step with the curves, as their
        // number is not checked against them.
        clip.m_GenericBindings = bindings;
    }

    // The path is a hash such as PathID(1). Fields not set here keep their GenericBinding
    // defaults.
    inline GenericBinding TransformBindingOf(uint32_t path, uint32_t attribute)
    {
        GenericBinding binding;
        binding.path = path;
        binding.attribute = attribute;
        binding.classID = 4;
        return binding;
    }

    // Path 0 addresses the animated root itself instead of a node below it.
    inline GenericBinding FloatBindingOf(uint32_t attribute, uint16_t classID = 137, uint8_t customType = 0)
    {
        GenericBinding binding;
        binding.path = 0;
        binding.attribute = attribute;
        binding.classID = classID;
        binding.customType = customType;
        return binding;
    }

    // Calls the asset's own TransferWrite with no transfer flags and returns a copy of the bytes,
    // independent of the local buffer.
    template<class Asset>
    Bytes WriteAsset(Asset& asset)
    {
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        asset.TransferWrite(transfer);
        // Writing is completed before the buffer is copied, so that the result is taken from
        // finished output.
        transfer.GetCachedWriter().CompleteWriting();
        return Bytes(buffer.begin(), buffer.end());
    }

    // Reads into an asset the caller has already created. Nothing is returned, so the outcome is
    // judged from the asset's state.
    template<class Asset>
    void ReadAsset(const Bytes& bytes, Asset& asset)
    {
        // Declared before the reader and the transfer, so it is destroyed after both and outlives
        // their use of it.
        DynamicArray<uint8_t> buffer;
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        asset.TransferRead(transfer);
        transfer.GetCachedReader().End();
    }
}
