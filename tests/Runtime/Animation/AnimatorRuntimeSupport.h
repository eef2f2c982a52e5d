/*
 * Turns plain description structs into the constants and runtime records that the animation
 * evaluator reads. A ControllerDesc passes through BuildController, BuildClip and
 * BuildBindingConstant into Assets, which adds the curve maps, layer masks and default values that
 * tie clip curves to bound values. Animator::Attach then allocates one animator's input, output,
 * memory and workspace around those Assets, and Frame runs the state machines followed by the
 * layers. Attach must come before Frame and the accessors. GenericAvatar and HumanoidAvatar supply
 * optional avatar constants, which stay owned by those structs and must outlive an Animator using
 * them.
 */
#pragma once

// Small controllers, clips and animation sets built by hand, and one animator's runtime records around them,
// for the evaluation tests and the evaluation bench.

#include "Runtime/Animation/clip/ClipBuilder.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/PortTable.h"
#include "tests/Runtime/Animation/HumanRigSupport.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace runtime_test
{
    inline uint32_t ID(const std::string& name) { return sorvik::ComputeNameCRC32(name.c_str()); }
    // Hashes a name made from the clip's index, so ClipID(3) is the hash of "clip3". Tree leaves
    // and the leaf lists of the states both take their ids from here and therefore agree on them.
    inline uint32_t ClipID(uint32_t clip) { return ID("clip" + std::to_string(clip)); }

    // Copies the values into memory taken from the allocator and points the array at the copy, so
    // the vector may be a temporary. An empty vector gives count 0 and a null data pointer without
    // an allocation. Elements are aligned to at least 8 bytes, more when T asks for it.
    template<class T>
    void Fill(sorvik::memory::Allocator& allocator, sorvik::OffsetPtrArray<T>& array, const std::vector<T>& values)
    {
        array.m_Count = uint32_t(values.size());
        array.m_Data.Set(nullptr);
        if (values.empty())
            return;
        T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), alignof(T) < 8 ? 8 : alignof(T)));
        // The allocation is raw memory, so the elements are copy-constructed in place rather than
        // assigned.
        for (size_t i = 0; i < values.size(); ++i)
            new (&elements[i]) T(values[i]);
        array.m_Data.Set(elements);
    }

    // Builds an array of pointers together with the records they point to. The records are
    // default-constructed in one contiguous block, so a caller can fill them by indexing the
    // returned pointer instead of going through the slots. With count 0 it returns null and leaves
    // m_Data as it was, so callers must not index the result then.
    template<class T>
    T* PointerArray(sorvik::memory::Allocator& allocator, sorvik::OffsetPtrArray<sorvik::OffsetPtr<T>>& array, uint32_t count)
    {
        array.m_Count = count;
        if (count == 0)
            return nullptr;
        auto* slots = static_cast<sorvik::OffsetPtr<T>*>(allocator.Allocate(sizeof(sorvik::OffsetPtr<T>) * count, 8));
        T* records = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 8 ? 8 : alignof(T)));
        for (uint32_t i = 0; i < count; ++i)
        {
            // The slot has to exist as an object before Set is called on it, since Allocate
            // returned raw memory.
            new (&slots[i]) sorvik::OffsetPtr<T>();
            slots[i].Set(new (&records[i]) T());
        }
        array.m_Data.Set(slots);
        return records;
    }

    // The animated values every clip here binds: floats F0 and F1, integer I0 and position P0.
    enum BoundValue
    {
        kF0,
        kF1,
        kI0,
        kP0
    };

    // Dense curves, each linear from its first to its second value over one second, and which values they
    // drive (curve index, -1 = none; P0 takes three curves from its index on).
    struct ClipDesc
    {
        // The first number is the sample at frame 0 and the second the sample at frame 1. A pair
        // {2, 6} therefore passes through 4 at half a second.
        std::vector<std::pair<float, float>> curves;
        // With p0 = 2 the position reads curves 2, 3 and 4, so curves needs at least five entries.
        int16_t f0 = -1, f1 = -1, i0 = -1, p0 = -1;
        bool loop = false;
        bool loopBlend = false;
        // Assets::Build copies these and points the clip's entry at the copy, so the description
        // itself may go away afterwards.
        std::vector<int32_t> references;
        // Entry i belongs to Ei. A list shorter than ControllerDesc::extraFloats is filled up with
        // -1, which leaves the remaining extras without a curve.
        std::vector<int16_t> extra;  // curves of the extra floats
    };

    // One transition of state machine 0. BuildController sorts these by source and keeps their
    // relative order within one source, so the order of the descriptions is the order in the built
    // arrays.
    struct TransitionDesc
    {
        // A value of zero or more is used directly as a state index and must be below the state
        // count of machine 0.
        int from = 0;  // -1: an any-state transition
        uint32_t to = 0;
        std::vector<sorvik::ConditionConstant> conditions;
        float duration = 0.0f;
        float offset = 0.0f;
        bool atomic = true;
        bool toSelf = false;
    };

    // One state. An empty clip list makes a state without a blend tree, for which BuildController
    // writes tree index -1 in its motion sets.
    struct StateDesc
    {
        // The numbers index ControllerDesc::clips.
        std::vector<uint32_t> clips;  // one leaf, or a 1D tree over "Blend" with thresholds 0, 1, ...
        float speed = 1.0f;
        bool mirror = false;
        bool ikOnFeet = false;
        // BuildDirectionalTree reads clips[0] to clips[3], so the list must hold at least four
        // entries. This flag also takes precedence over the 1D form.
        bool directional = false;  // four clips on a simple directional 2D tree over Speed and Blend
    };

    struct LayerDesc
    {
        uint32_t stateMachine = 0;
        // Picks one of the motion sets of the machine named above, so a value of 1 needs a
        // motionSetCounts entry of at least 2 for that machine.
        uint32_t motionSet = 0;
        int32_t blending = 0;
        float weight = 1.0f;
        bool syncedTiming = false;
        uint64_t bodyMask = sorvik::kFullHumanPoseMask;
    };

    struct ControllerDesc
    {
        std::vector<std::vector<StateDesc>> stateMachines;
        // The list may be shorter than stateMachines: with {2} and two machines, the first gets
        // two motion sets and the second gets one.
        std::vector<uint32_t> motionSetCounts;  // per state machine, 1 when absent
        std::vector<TransitionDesc> transitions;  // of state machine 0
        std::vector<LayerDesc> layers;
        std::vector<ClipDesc> clips;
        uint32_t extraFloats = 0;  // bound floats E0, E1, ... after F0 and F1
    };

    // Parameters: Speed (float 0), Blend (float 1), Jump (trigger, bool 0), Flag (bool 1), Stage (int 0).
    inline sorvik::ValueArrayConstant* BuildParameters(sorvik::memory::Allocator& a)
    {
        // The array is created with five float entries, and each entry is then replaced as a
        // whole, type included. The last field of an entry is its index among values of the same
        // storage: Speed and Blend are floats 0 and 1, while Jump and Flag share the bool
        // numbering although Jump is a trigger.
        auto* values = sorvik::CreateValueArrayConstant(sorvik::kFloatType, 5, a);
        values->m_ValueArray[0] = sorvik::ValueConstant{ID("Speed"), 0, sorvik::kFloatType, 0};
        values->m_ValueArray[1] = sorvik::ValueConstant{ID("Blend"), 0, sorvik::kFloatType, 1};
        values->m_ValueArray[2] = sorvik::ValueConstant{ID("Jump"), 0, sorvik::kTriggerType, 0};
        values->m_ValueArray[3] = sorvik::ValueConstant{ID("Flag"), 0, sorvik::kBoolType, 1};
        values->m_ValueArray[4] = sorvik::ValueConstant{ID("Stage"), 0, sorvik::kIntType, 0};
        return values;
    }

    // Lays the tree out as a flat node array. One clip gives a single leaf at node 0. Several
    // clips put the blend node at 0 and the leaves behind it, so clips {4, 7} give three nodes:
    // the blend, clip 4 at threshold 0 and clip 7 at threshold 1. The caller must pass at least
    // one clip.
    inline sorvik::BlendTreeConstant* BuildTree(sorvik::memory::Allocator& a, const std::vector<uint32_t>& clips)
    {
        auto* tree = a.Construct<sorvik::BlendTreeConstant>(8);
        const uint32_t leaves = uint32_t(clips.size());
        const uint32_t nodeCount = leaves == 1 ? 1 : leaves + 1;
        sorvik::BlendTreeNodeConstant* nodes = PointerArray(a, tree->m_NodeArray, nodeCount);
        // Index of the first leaf: 0 when the leaf is itself the root, 1 when the blend node comes
        // before it.
        const uint32_t first = leaves == 1 ? 0 : 1;
        for (uint32_t i = 0; i < leaves; ++i)
        {
            nodes[first + i].m_ClipID = ClipID(clips[i]);
            nodes[first + i].m_ClipIndex = clips[i];
            nodes[first + i].m_Duration = 1.0f;
        }
        if (leaves > 1)
        {
            nodes[0].m_BlendEventID = ID("Blend");
            std::vector<uint32_t> children;
            std::vector<float> thresholds;
            for (uint32_t i = 0; i < leaves; ++i)
                children.push_back(i + 1), thresholds.push_back(float(i));
            // Children are node indices, not clip indices, hence the i + 1 that skips the blend
            // node.
            Fill(a, nodes[0].m_ChildIndices, children);
            nodes[0].m_Blend1dData.Set(a.Construct<sorvik::Blend1dDataConstant>(8));
            Fill(a, nodes[0].m_Blend1dData->m_ChildThresholdArray, thresholds);
        }
        return tree;
    }

    // Builds five nodes: the blend at 0 and four leaves at 1 to 4. Speed is the x parameter and
    // Blend the y parameter.
    inline sorvik::BlendTreeConstant* BuildDirectionalTree(sorvik::memory::Allocator& a, const std::vector<uint32_t>& clips)
    {
        auto* tree = a.Construct<sorvik::BlendTreeConstant>(8);
        sorvik::BlendTreeNodeConstant* nodes = PointerArray(a, tree->m_NodeArray, 5);
        nodes[0].m_BlendType = sorvik::kBlendSimpleDirectional2D;
        nodes[0].m_BlendEventID = ID("Speed");
        nodes[0].m_BlendEventYID = ID("Blend");
        Fill(a, nodes[0].m_ChildIndices, std::vector<uint32_t>{1, 2, 3, 4});
        auto* data = a.Construct<sorvik::Blend2dDataConstant>(8);
        // Positions follow the order of the clips: clips[0] sits at the origin, clips[1] at Speed
        // 1, clips[2] at Blend 1 and clips[3] at Speed -1. There is no clip on the negative Blend
        // side.
        Fill(a, data->m_ChildPositionArray, std::vector<sorvik::Vector2f>{{0, 0}, {1, 0}, {0, 1}, {-1, 0}});
        nodes[0].m_Blend2dData.Set(data);
        for (uint32_t i = 0; i < 4; ++i)
        {
            nodes[i + 1].m_ClipID = ClipID(clips[i]);
            nodes[i + 1].m_ClipIndex = clips[i];
            nodes[i + 1].m_Duration = 1.0f;
        }
        return tree;
    }

    // Builds in dependency order: parameters and their defaults, then machines with their states
    // and trees, then the transitions of machine 0, which are attached to states that must already
    // exist, and last the layers. Everything is allocated from the given allocator, and nothing in
    // the result points back into the description.
    inline sorvik::ControllerConstant* BuildController(sorvik::memory::Allocator& a, const ControllerDesc& desc)
    {
        auto* controller = a.Construct<sorvik::ControllerConstant>(8);
        sorvik::ValueArrayConstant* parameters = BuildParameters(a);
        controller->m_Values.Set(parameters);
        sorvik::ValueArray* defaults = sorvik::CreateValueArray(parameters, a);
        defaults->m_FloatValues[0] = 0.0f;
        // Stage starts at 3, so a condition on it is tested against 3 until the test writes
        // another value through Animator::Parameters.
        defaults->m_IntValues[0] = 3;
        controller->m_DefaultValues.Set(defaults);

        const uint32_t clipCount = uint32_t(desc.clips.size());
        std::vector<uint32_t> allClipIDs;
        for (uint32_t c = 0; c < clipCount; ++c)
            allClipIDs.push_back(ClipID(c));

        sorvik::StateMachineConstant* machines = PointerArray(a, controller->m_StateMachineArray, uint32_t(desc.stateMachines.size()));
        for (uint32_t m = 0; m < desc.stateMachines.size(); ++m)
        {
            sorvik::StateMachineConstant& machine = machines[m];
            const uint32_t motionSets = m < desc.motionSetCounts.size() ? desc.motionSetCounts[m] : 1;
            machine.m_MotionSetCount = motionSets;
            const std::vector<StateDesc>& stateDescs = desc.stateMachines[m];
            sorvik::StateConstant* states = PointerArray(a, machine.m_StateConstantArray, uint32_t(stateDescs.size()));
            for (uint32_t s = 0; s < stateDescs.size(); ++s)
            {
                sorvik::StateConstant& state = states[s];
                // Names depend on the state index alone, so state 0 of each machine shares the ids
                // of "S0" and "Base.S0".
                state.m_NameID = ID("S" + std::to_string(s));
                state.m_PathID = ID("Base.S" + std::to_string(s));
                state.m_Speed = stateDescs[s].speed;
                state.m_Mirror = stateDescs[s].mirror;
                state.m_IKOnFeet = stateDescs[s].ikOnFeet;
                // Every motion set plays the same tree.
                if (!stateDescs[s].clips.empty())
                {
                    sorvik::BlendTreeConstant* tree = stateDescs[s].directional ? BuildDirectionalTree(a, stateDescs[s].clips)
                                                                                : BuildTree(a, stateDescs[s].clips);
                    state.m_BlendTreeConstantArray.m_Count = 1;
                    // PointerArray would construct a new tree of its own, while this one is
                    // already built, so the single slot is made by hand and pointed at it.
                    auto* slot = static_cast<sorvik::OffsetPtr<sorvik::BlendTreeConstant>*>(a.Allocate(16, 8));
                    new (slot) sorvik::OffsetPtr<sorvik::BlendTreeConstant>();
                    slot->Set(tree);
                    state.m_BlendTreeConstantArray.m_Data.Set(slot);
                }
                // One tree index per motion set. With two motion sets a state with clips gets {0,
                // 0}, both naming the single tree above, and a state without clips gets {-1, -1}.
                Fill(a, state.m_BlendTreeConstantIndexArray, std::vector<int32_t>(motionSets, stateDescs[s].clips.empty() ? -1 : 0));
                state.m_LeafInfoArray.m_Count = motionSets;
                auto* infos = static_cast<sorvik::LeafInfoConstant*>(a.Allocate(sizeof(sorvik::LeafInfoConstant) * motionSets, 8));
                for (uint32_t i = 0; i < motionSets; ++i)
                {
                    new (&infos[i]) sorvik::LeafInfoConstant();
                    // Lists the ids of all clips of the controller, whether or not this state
                    // plays them, so the lists are the same in every state and motion set.
                    Fill(a, infos[i].m_IDArray, allClipIDs);
                }
                state.m_LeafInfoArray.m_Data.Set(infos);
            }
        }
        if (!desc.stateMachines.empty())
        {
            sorvik::StateMachineConstant& machine = machines[0];
            // Transitions are grouped first because PointerArray needs the final count of each
            // array before it allocates. The groups hold pointers into desc.transitions, which
            // stays unchanged while they are in use.
            std::vector<std::vector<const TransitionDesc*>> perState(machine.m_StateConstantArray.m_Count);
            std::vector<const TransitionDesc*> any;
            for (const TransitionDesc& t : desc.transitions)
                (t.from < 0 ? any : perState[uint32_t(t.from)]).push_back(&t);
            // Turns one group into transition constants. For an empty group PointerArray returns
            // null, and the loop below then has nothing to index; the same holds for a transition
            // without conditions.
            auto build = [&a](sorvik::OffsetPtrArray<sorvik::OffsetPtr<sorvik::TransitionConstant>>& array,
                              const std::vector<const TransitionDesc*>& list) {
                sorvik::TransitionConstant* transitions = PointerArray(a, array, uint32_t(list.size()));
                for (size_t i = 0; i < list.size(); ++i)
                {
                    sorvik::TransitionConstant& t = transitions[i];
                    t.m_DestinationState = list[i]->to;
                    t.m_TransitionDuration = list[i]->duration;
                    t.m_TransitionOffset = list[i]->offset;
                    t.m_Atomic = list[i]->atomic;
                    t.m_CanTransitionToSelf = list[i]->toSelf;
                    sorvik::ConditionConstant* conditions = PointerArray(a, t.m_ConditionConstantArray, uint32_t(list[i]->conditions.size()));
                    for (size_t c = 0; c < list[i]->conditions.size(); ++c)
                        conditions[c] = list[i]->conditions[c];
                }
            };
            for (uint32_t s = 0; s < perState.size(); ++s)
                build(machine.m_StateConstantArray[s]->m_TransitionConstantArray, perState[s]);
            build(machine.m_AnyStateTransitionConstantArray, any);
        }
        sorvik::LayerConstant* layers = PointerArray(a, controller->m_LayerArray, uint32_t(desc.layers.size()));
        for (uint32_t l = 0; l < desc.layers.size(); ++l)
        {
            layers[l].m_StateMachineIndex = desc.layers[l].stateMachine;
            layers[l].m_StateMachineMotionSetIndex = desc.layers[l].motionSet;
            layers[l].m_LayerBlendingMode = desc.layers[l].blending;
            layers[l].m_DefaultWeight = desc.layers[l].weight;
            layers[l].m_SyncedLayerAffectsTiming = desc.layers[l].syncedTiming;
            // The 64-bit mask is split into its low and high halves: 0x100000002 becomes word0 = 2
            // and word1 = 1.
            layers[l].m_BodyMask.word0 = uint32_t(desc.layers[l].bodyMask);
            layers[l].m_BodyMask.word1 = uint32_t(desc.layers[l].bodyMask >> 32);
        }
        return controller;
    }

    // Makes a condition by parameter name. Pass a null name for one that refers to no parameter;
    // its parameter id is then 0. The name must match one in BuildParameters for the id to be
    // found there.
    inline sorvik::ConditionConstant Condition(uint32_t mode, const char* parameter, float threshold = 0.0f, float exitTime = 0.0f)
    {
        return sorvik::ConditionConstant{mode, parameter != nullptr ? ID(parameter) : 0u, threshold, exitTime};
    }

    // The binding values of the clips: F0, F1 (floats), I0 (integer), P0 (position).
    inline sorvik::ValueArrayConstant* BuildBindingConstant(sorvik::memory::Allocator& a, uint32_t extraFloats = 0)
    {
        auto* values = sorvik::CreateValueArrayConstant(sorvik::kFloatType, 4 + extraFloats, a);
        values->m_ValueArray[0] = sorvik::ValueConstant{ID("F0"), 0, sorvik::kFloatType, 0};
        values->m_ValueArray[1] = sorvik::ValueConstant{ID("F1"), 0, sorvik::kFloatType, 1};
        values->m_ValueArray[2] = sorvik::ValueConstant{ID("I0"), 0, sorvik::kIntType, 0};
        values->m_ValueArray[3] = sorvik::ValueConstant{ID("P0"), 0, sorvik::kPositionType, 0};
        // Extras come after the four fixed entries in the array but directly after F1 among the
        // floats. E1 is thus array entry 5 and float 3. Assets::Build lists its float curves in
        // this same order, so the two must change together.
        for (uint32_t i = 0; i < extraFloats; ++i)
            values->m_ValueArray[4 + i] = sorvik::ValueConstant{ID("E" + std::to_string(i)), 0, sorvik::kFloatType, 2 + i};
        return values;
    }

    // Builds a clip of two dense frames at one sample per second, which makes it last from 0 to 1.
    // Its curves are anonymous here; the curve maps made in Assets::Build decide which values they
    // drive.
    inline sorvik::ClipMuscleConstant* BuildClip(sorvik::memory::Allocator& a, const ClipDesc& desc)
    {
        sorvik::ClipContent content;
        content.denseFrameCount = 2;
        content.denseCurveCount = uint32_t(desc.curves.size());
        content.denseSampleRate = 1.0f;
        // Samples are stored frame by frame, not curve by curve: curves {0, 1} and {5, 7} give 0,
        // 5, 1, 7.
        for (int frame = 0; frame < 2; ++frame)
            for (const auto& curve : desc.curves)
                content.denseSamples.push_back(frame == 0 ? curve.first : curve.second);
        auto* constant = new (a.Allocate(sizeof(sorvik::ClipMuscleConstant), 16)) sorvik::ClipMuscleConstant();
        constant->m_Clip.Set(sorvik::CreateClip(content, a));
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = 1.0f;
        constant->m_LoopTime = desc.loop;
        constant->m_LoopBlend = desc.loopBlend;
        std::vector<sorvik::ValueDelta> deltas;
        // Records the start and stop value of each curve, in curve order. They equal the first and
        // last frame because the clip spans exactly those two samples.
        for (const auto& curve : desc.curves)
            deltas.push_back(sorvik::ValueDelta{curve.first, curve.second});
        Fill(a, constant->m_ValueArrayDelta, deltas);
        return constant;
    }

    // Copies the entries into a bare array that carries no length. Its reader has to know the
    // count from the binding: two floats plus the extras, one integer and one position.
    inline int16_t* CurveMap(sorvik::memory::Allocator& a, std::vector<int16_t> entries)
    {
        auto* map = static_cast<int16_t*>(a.Allocate(sizeof(int16_t) * entries.size(), 8));
        std::copy(entries.begin(), entries.end(), map);
        return map;
    }

    // A controller with its clips, animation set, binding layout and default values; shared read-only by
    // every animator built on it, as the assets of a scene are.
    struct Assets
    {
        human_rig::Arena arena;
        sorvik::ControllerConstant* controller = nullptr;
        sorvik::AnimationSet* set = nullptr;
        sorvik::ValueArrayConstant* binding = nullptr;
        sorvik::ValueArray* defaults = nullptr;
        // Owns the reference lists that the clip entries of the set point into. The inner vectors
        // must not be resized or replaced after Build, or those pointers would dangle.
        std::vector<std::vector<int32_t>> references;

        // constants: where the controller constant goes (the arena when null).
        void Build(const ControllerDesc& desc, sorvik::memory::Allocator* constants = nullptr)
        {
            sorvik::memory::Allocator& a = constants != nullptr ? *constants : static_cast<sorvik::memory::Allocator&>(arena);
            controller = BuildController(a, desc);
            set = sorvik::CreateAnimationSet(*controller, uint32_t(desc.clips.size()), arena);
            set->m_PPtrStride = 4;
            binding = BuildBindingConstant(arena, desc.extraFloats);
            references.resize(desc.clips.size());
            for (uint32_t c = 0; c < desc.clips.size(); ++c)
            {
                const ClipDesc& clip = desc.clips[c];
                sorvik::AnimationSet::Clip& entry = set->m_ClipArray[c];
                entry.m_Clip = BuildClip(arena, clip);
                // The same index that the tree leaves carry in m_ClipIndex, so entry c of the set
                // has to hold clip c.
                entry.m_ClipIndex = int32_t(c);
                std::vector<int16_t> floats{clip.f0, clip.f1};
                // With extraFloats = 2 and extra = {3} the float map becomes {f0, f1, 3, -1}.
                for (uint32_t i = 0; i < desc.extraFloats; ++i)
                    floats.push_back(i < clip.extra.size() ? clip.extra[i] : int16_t(-1));
                entry.m_CurveMaps[sorvik::AnimationSet::kFloatMap] = CurveMap(arena, floats);
                entry.m_CurveMaps[sorvik::AnimationSet::kIntMap] = CurveMap(arena, {clip.i0});
                entry.m_CurveMaps[sorvik::AnimationSet::kPositionMap] = CurveMap(arena, {clip.p0});
                if (!clip.references.empty())
                {
                    references[c] = clip.references;
                    entry.m_PPtrCurveMapping = references[c].data();
                    entry.m_PPtrCurveMappingCount = uint32_t(references[c].size());
                }
            }
            for (uint32_t l = 0; l < set->m_LayerCount; ++l)
            {
                set->m_LayerMasks[l] = sorvik::CreateValueArrayMask(binding, arena);
                // Each layer's mask lets every bound value through, so no layer is restricted by
                // value here.
                sorvik::FillValueArrayMask(*set->m_LayerMasks[l], true);
            }
            defaults = sorvik::CreateValueArray(binding, arena);
            // F0, F1, I0 and P0 get defaults that differ from zero: -1, -2, 7 and (5, 5, 5). Extra
            // floats keep what CreateValueArray gave them.
            defaults->m_FloatValues[0] = -1.0f;
            defaults->m_FloatValues[1] = -2.0f;
            defaults->m_IntValues[0] = 7;
            defaults->m_PositionValues[0] = {5.0f, 5.0f, 5.0f, 0.0f};
        }
    };

    // One animator's records over shared assets; the records come from the heap and are freed through
    // their destroyers, so that a leak check covers them.
    struct Animator
    {
        // Keeps the controller, set, binding and defaults alive. The destructor's body runs before
        // this member is released, so the destroyers can still reach them.
        std::shared_ptr<Assets> assets;
        sorvik::memory::SorvikAllocator heap{kMemAnimation};
        sorvik::ControllerConstant* controller = nullptr;
        sorvik::AnimationSet* set = nullptr;
        sorvik::AvatarConstant* avatar = nullptr;
        bool ownsAvatar = false;
        sorvik::AvatarInput* input = nullptr;
        sorvik::AvatarOutput* output = nullptr;
        sorvik::AvatarMemory* memory = nullptr;
        sorvik::AvatarWorkspace* workspace = nullptr;
        sorvik::ClipMemories* clipMemories = nullptr;
        sorvik::BindingEvaluationRecord bindings;

        // avatarConstant null: the runtime constant of an Animator without avatar.
        void Build(const ControllerDesc& desc, sorvik::AvatarConstant* avatarConstant = nullptr, sorvik::memory::Allocator* constants = nullptr)
        {
            auto built = std::make_shared<Assets>();
            built->Build(desc, constants);
            Attach(built, avatarConstant);
        }

        // Allocates the records from the heap in order of need: the avatar comes before the input,
        // output, memory and workspace created from it, and the controller parts are hung into the
        // memory and workspace once those exist. Call it once per Animator, since it replaces the
        // pointers without freeing what they held.
        void Attach(std::shared_ptr<Assets> shared, sorvik::AvatarConstant* avatarConstant = nullptr)
        {
            assets = std::move(shared);
            controller = assets->controller;
            set = assets->set;
            sorvik::ValueArrayConstant* binding = assets->binding;
            clipMemories = sorvik::CreateClipMemories(*set, false, heap);
            if (avatarConstant == nullptr)
            {
                avatar = sorvik::BuildRuntimeAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, sorvik::xform(), heap);
                // Tells the destructor to destroy this constant; one passed in by the caller is
                // left alone.
                ownsAvatar = true;
            }
            else
                avatar = avatarConstant;
            input = sorvik::NewAvatarInput(avatar, heap);
            const uint32_t layers = controller->m_LayerArray.m_Count;
            // One request record per layer, constructed in raw memory. A controller without layers
            // gets no array.
            if (layers != 0)
            {
                input->m_LayerRequests = static_cast<sorvik::StateMachineGotoRequest*>(heap.Allocate(sizeof(sorvik::StateMachineGotoRequest) * layers, 4));
                for (uint32_t l = 0; l < layers; ++l)
                    new (&input->m_LayerRequests[l]) sorvik::StateMachineGotoRequest();
            }
            output = sorvik::NewAvatarOutput(avatar, true, heap);
            // The output values are laid out by the binding constant, so F0 is read back as float
            // 0 and I0 as integer 0.
            output->m_Values = sorvik::CreateValueArray(binding, heap);
            memory = sorvik::NewAvatarMemory(avatar, heap);
            memory->m_ControllerMemory.Set(sorvik::NewControllerMemory(controller, avatar, set, binding, heap));
            workspace = sorvik::NewAvatarWorkspace(avatar, heap);
            workspace->m_ControllerWorkspace = sorvik::NewControllerWorkspace(controller, avatar, set, binding, heap);
            bindings.m_BindingConstant = binding;
            bindings.m_DefaultValues = assets->defaults;
            bindings.m_AvatarConstant = avatar;
            bindings.m_ControllerConstant = controller;
            bindings.m_AnimationSet = set;
        }

        // Frees the controller parts before the memory and workspace that hold their pointers, and
        // the avatar last because the other records were created from it. The two null checks
        // guard the dereferences when the Animator was never attached.
        ~Animator()
        {
            if (workspace != nullptr)
                sorvik::DeleteControllerWorkspace(workspace->m_ControllerWorkspace, heap);
            sorvik::DeleteAvatarWorkspace(workspace, heap);
            if (memory != nullptr)
                sorvik::DeleteControllerMemory(memory->m_ControllerMemory.Get(), heap);
            sorvik::DeleteAvatarMemory(memory, heap);
            sorvik::DeleteAvatarOutput(output, heap);
            sorvik::DeleteAvatarInput(input, heap);
            sorvik::DestroyClipMemories(clipMemories, heap);
            if (ownsAvatar)
                sorvik::DestroyRuntimeAvatarConstant(avatar, heap);
        }

        // This and the accessors below dereference without checks, so they need an attached
        // Animator and an index within the controller's machines.
        sorvik::ControllerMemory& Controller() { return *memory->m_ControllerMemory; }
        sorvik::ControllerWorkspace& Scratch() { return *workspace->m_ControllerWorkspace; }
        sorvik::StateMachineMemory& Machine(uint32_t i = 0) { return *Controller().m_StateMachineMemory.Get()[i]; }
        sorvik::StateMachineOutput& MachineOutput(uint32_t i = 0) { return *Scratch().m_StateMachineOutputs[i]; }
        sorvik::ValueArray& Parameters() { return *Controller().m_Values; }

        // Advances the animator by one step. The state machines run first and the layers second,
        // over the same input, output, memory and workspace, so the layers work with the states of
        // this step and not those of the step before.
        void Frame(float delta)
        {
            input->m_DeltaTime = delta;
            sorvik::EvaluateStateMachines(avatar, *input, *output, *memory, *workspace, controller, set);
            sorvik::EvaluateLayers(bindings, *input, *output, *memory, *workspace, *clipMemories);
        }
    };

    // A generic avatar: a chain root -> hips -> bone whose last node carries root motion.
    struct GenericAvatar
    {
        human_rig::Arena arena;
        sorvik::AvatarConstant* constant = nullptr;

        GenericAvatar()
        {
            using namespace sorvik;
            Skeleton* skeleton = arena.Construct<Skeleton>(16);
            Fill(arena, skeleton->m_Node, std::vector<Node>{{-1, -1}, {0, -1}, {1, -1}});
            Fill(arena, skeleton->m_ID, std::vector<uint32_t>{10, 11, 12});
            SkeletonPose* pose = arena.Construct<SkeletonPose>(16);
            Fill(arena, pose->m_X, std::vector<xform>(3));
            // The second skeleton repeats the first two nodes with the same ids, 10 and 11. Index
            // 1, passed below, is therefore the node with id 11 in both skeletons, and the node
            // with id 12 lies outside the shorter chain.
            Skeleton* chain = arena.Construct<Skeleton>(16);
            Fill(arena, chain->m_Node, std::vector<Node>{{-1, -1}, {0, -1}});
            Fill(arena, chain->m_ID, std::vector<uint32_t>{10, 11});
            constant = BuildRuntimeAvatarConstant(skeleton, pose, pose, nullptr, chain, 1, xform(), arena);
        }
    };

    // A humanoid avatar: an extra node above the rig's skeleton, which carries the human skeleton.
    struct HumanoidAvatar
    {
        std::unique_ptr<human_rig::Rig> rig = human_rig::MakeRig();
        sorvik::AvatarConstant* constant = nullptr;
        sorvik::SkeletonPose* avatarPose = nullptr;

        HumanoidAvatar()
        {
            using namespace sorvik;
            human_rig::Arena& arena = rig->arena;
            // Node 0 is the added one, with no parent and id 999. It moves the rig's nodes up by
            // one index.
            std::vector<Node> nodes{{-1, -1}};
            std::vector<uint32_t> ids{999};
            std::vector<xform> pose(1);
            for (int i = 0; i < rig->nodeCount; ++i)
            {
                // Parents shift along with the nodes: rig node 3 under parent 2 becomes node 4
                // under parent 3. The rig's root has parent -1, which becomes 0 and so hangs it
                // under the added node.
                nodes.push_back(Node{rig->skeleton->m_Node[i].m_ParentId + 1, -1});
                ids.push_back(rig->skeleton->m_ID[i]);
                pose.push_back(rig->defaultPose->m_X[i]);
            }
            // Index 1 is the rig's first node. Its translation is replaced so that the human
            // skeleton stands away from the added root; this has to follow the loop that appends
            // the entry. The rig's own default pose keeps its value, as the vector holds copies.
            pose[1].t = {0.5f, 0.0f, 0.25f, 0.0f};
            Skeleton* skeleton = arena.Construct<Skeleton>(16);
            Fill(arena, skeleton->m_Node, nodes);
            Fill(arena, skeleton->m_ID, ids);
            avatarPose = arena.Construct<SkeletonPose>(16);
            Fill(arena, avatarPose->m_X, pose);
            // The human is still owned by the rig, and the new records live in the rig's arena, so
            // the constant is valid only while rig exists.
            constant = BuildRuntimeAvatarConstant(skeleton, avatarPose, avatarPose, rig->human.get(), nullptr, -1, xform(), arena);
        }
    };
}
