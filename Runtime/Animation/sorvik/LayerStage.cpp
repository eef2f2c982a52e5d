/*
 * Steps an animator's state machines and turns the leaf clips of their current and next states
 * into one set of output values, a motion and human poses. EvaluateStateMachines has to run first,
 * because EvaluateLayers reads the state times, blend factors and leaf lists it leaves in the
 * state machine outputs. For each layer, EvaluateLayer samples the leaves into numbered slots and
 * blends the slots into one layer result, which EvaluateLayers then mixes into the output. The
 * layer mask, leaf mask, start and stop values and the clip output are scratch shared through the
 * workspace, so each must be used up before the next leaf or layer overwrites it. Values that no
 * layer has written take their defaults at the end.
 */
#include "Runtime/Animation/clip/Clip.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"
#include "Runtime/Animation/sorvik/ValueLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The state-machine stage and the layer stage of an animator's prepare job.
namespace sorvik
{
namespace
{
    // A lone leaf whose weight is closer to 1 than this is copied instead of blended: 0.9999995
    // counts as full weight, 0.9999 does not.
    constexpr float kSingleLeafTolerance = 1e-6f;

    bool IsFullWeight(float weight) { return std::fabs(weight - 1.0f) < kSingleLeafTolerance; }

    // Returns null both for a state without leaf lists and for a motion set out of range, so
    // callers treat the two alike, as a state with nothing to play.
    const StateLeafList* LeafListOf(const StateOutput& state, uint32_t motionSet, uint32_t motionSetCount)
    {
        return state.m_LeafLists != nullptr && motionSet < motionSetCount ? &state.m_LeafLists[motionSet] : nullptr;
    }

    uint32_t LeafListCount(const StateOutput& state, uint32_t motionSet, uint32_t motionSetCount)
    {
        const StateLeafList* list = LeafListOf(state, motionSet, motionSetCount);
        return list != nullptr ? list->m_Count : 0;
    }

    float4 LerpFloat4(const float4& a, const float4& b, float t) { return a + (b - a) * t; }

    // The layer mask OR the leaf mask for every part but the floats, part by part written out.
    void OrVectorAndIntMasks(ValueArrayMask& layer, const ValueArrayMask& leaf)
    {
        // Works on the bool arrays as bytes, several at a time, which needs a bool to be one byte
        // holding 0 or 1. The shorter array sets the length, so layer entries beyond the leaf's
        // count keep their value.
        auto orPart = [](OffsetPtrArray<bool>& to, const OffsetPtrArray<bool>& from) {
            lanes::CombineBytes(reinterpret_cast<uint8_t*>(to.m_Data.Get()), reinterpret_cast<const uint8_t*>(from.m_Data.Get()),
                                std::min(from.m_Count, to.m_Count), [](uint64_t a, uint64_t b) { return a | b; });
        };
        orPart(layer.m_BoolValues, leaf.m_BoolValues);
        orPart(layer.m_IntValues, leaf.m_IntValues);
        orPart(layer.m_PositionValues, leaf.m_PositionValues);
        orPart(layer.m_QuaternionValues, leaf.m_QuaternionValues);
        orPart(layer.m_ScaleValues, leaf.m_ScaleValues);
    }

    // The object reference an integer curve selects: the sampled value indexes the clip's mapping; anything
    // outside it (negative, too large, not finite) selects reference 0.
    int32_t ReadCurveReference(const AnimationSet::Clip& clip, int32_t stride, float sampled)
    {
        // The comparison is written as a negated "in range" test so that NaN, which fails every
        // comparison, also ends in reference 0. A stride below four bytes is refused because a
        // whole 32-bit word is read from each entry.
        if (clip.m_PPtrCurveMapping == nullptr || stride < int32_t(sizeof(int32_t)) ||
            !(sampled >= 0.0f && sampled < float(clip.m_PPtrCurveMappingCount)))
            return 0;
        // The fraction is dropped, so a sampled 2.9 selects entry 2.
        const uint32_t index = uint32_t(sampled);
        if (index >= clip.m_PPtrCurveMappingCount)
            return 0;
        int32_t word;
        // Entries are found by byte offset (index 3 with stride 8 starts at byte 24), and memcpy
        // lets that offset have any alignment. Only the first four bytes of a wider entry are
        // used.
        std::memcpy(&word, static_cast<const uint8_t*>(clip.m_PPtrCurveMapping) + size_t(index) * size_t(stride), sizeof(word));
        return word;
    }

    void BindLeafValues(const ValueArray& defaults, const float* sampled, const AnimationSet::Clip& clip, int32_t referenceStride,
                        ValueArray& destination, ValueArrayMask& leafMask, ValueArrayMask* layerMask, ClipFloatRuns* runs);

    // Bundles what both leaf passes of one EvaluateLayer call need. It holds references only, so
    // it must not outlive that call.
    struct LayerContext
    {
        const BindingEvaluationRecord& bindings;
        const AvatarInput& input;
        const ControllerConstant& controller;
        const LayerConstant& layer;
        const AnimationSet& set;
        ControllerMemory& controllerMemory;
        ControllerWorkspace& controllerWorkspace;
        AvatarWorkspace& workspace;
        StateMachineOutput& stateMachineOutput;
        ClipMemories& clipMemories;
        uint32_t layerIndex;
        uint32_t motionSet;
        bool humanoid;
        bool rootBone;
        bool additive;
    };

    // Raises the workspace's foot speeds to the fastest seen so far, so the result is a maximum
    // over the leaves and not a weighted mean. EvaluateLayers zeroes the speeds before the first
    // layer. The delta is a divisor here, and the caller skips the call when it is zero.
    void MeasureFootSpeeds(const MotionOutput& motion, const HumanPose& pose, float delta, AvatarWorkspace& workspace)
    {
        struct Foot
        {
            const HumanGoal& goal;
            const xform& previous;
            float& speedT;
            float& speedQ;
        };
        Foot feet[2] = {{pose.m_GoalArray[kLeftFootGoal], motion.m_PrevLeftFootX, workspace.m_LeftFootSpeedT, workspace.m_LeftFootSpeedQ},
                        {pose.m_GoalArray[kRightFootGoal], motion.m_PrevRightFootX, workspace.m_RightFootSpeedT, workspace.m_RightFootSpeedQ}};
        const xform& dx = motion.m_DX;
        for (Foot& foot : feet)
        {
            const xform& g = foot.goal.m_X;
            const xform& l = foot.previous;
            // Carries the foot goal through this step's root delta and then into the frame of the
            // previous foot. A planted foot cancels out: with no rotation and unit scale, a root
            // delta of 0.1 and a goal at -0.1 give 0, which matches a previous foot at 0. A
            // remaining offset of 0.05 over a delta of 0.02 is a speed of 2.5.
            const float4 moved = dx.t + QuatRotate(dx.q, dx.s * g.t);
            const float4 v = Reciprocal(l.s) * QuatRotate(QuatConj(l.q), moved - l.t);
            const float speedT = Length3(v) / delta;
            // The same comparison for rotation: what is left after undoing the previous foot's
            // rotation, turned into angles and divided by the delta.
            const float4 r = QuatNormalize(QuatMul(QuatConj(l.q), QuatNormalize(QuatMul(dx.q, g.q))));
            const float speedQ = Length3(QuatToAngleVector(r)) / delta;
            // Taking the maximum against a starting value of 0 also means that a negative delta,
            // which makes both speeds negative or zero, leaves the stored speeds unchanged.
            foot.speedT = std::max(foot.speedT, speedT);
            foot.speedQ = std::max(foot.speedQ, speedQ);
        }
    }

    // Samples the leaves of one state into the slots from counter onwards. The counter is shared
    // by the calls for the current and the next state, so the next state's leaves follow directly
    // after the current one's. Values, weight, motion and pose of a leaf all sit at the same slot
    // number.
    void EvaluateStateLeaves(const LayerContext& context, bool current, uint32_t& counter, float stateWeight, AvatarOutput* output)
    {
        const StateOutput& block = current ? context.stateMachineOutput.m_CurrentState : context.stateMachineOutput.m_NextState;
        const StateLeafList* list = LeafListOf(block, context.motionSet, context.stateMachineOutput.m_MotionSetCount);
        if (list == nullptr || list->m_Count == 0)
            return;
        ControllerWorkspace& cw = context.controllerWorkspace;
        LeafBlendBuffers& leaves = *cw.m_LeafBuffers;
        const AnimationSet& set = context.set;
        const ValueArray& defaults = *context.bindings.m_DefaultValues;
        // The loop also ends when the slots run out, and the leaves after that point are not
        // sampled.
        for (uint32_t j = 0; j < list->m_Count && counter < leaves.m_Capacity; ++j)
        {
            const uint32_t clipIndex = list->m_ClipIndexArray[j];
            // A clip index must be valid in both the animation set and the clip memories. A leaf
            // skipped here or just below takes no slot, so the slots stay dense, and its weight is
            // not handed to the other leaves.
            if (clipIndex >= set.m_ClipCount || clipIndex >= context.clipMemories.m_ClipCount)
                continue;
            const AnimationSet::Clip& entry = set.m_ClipArray[clipIndex];
            ClipMemory* clipMemory = context.clipMemories.m_ClipMemories[clipIndex];
            if (entry.m_Clip == nullptr || entry.m_Clip->m_Clip.IsNull() || clipMemory == nullptr || context.clipMemories.m_ClipOutput == nullptr)
                continue;
            const ClipMuscleConstant& clip = *entry.m_Clip;
            const uint32_t c = counter;
            const bool reverse = list->m_ReverseArray[j];
            const bool mirror = list->m_MirrorArray[j];
            const float cycleOffset = list->m_CycleOffsetArray[j];
            MotionOutput* motion = leaves.m_Motions != nullptr ? leaves.m_Motions[c] : nullptr;
            HumanPose* pose = leaves.m_HumanPoses != nullptr ? leaves.m_HumanPoses[c] : nullptr;

            ClipMuscleInput request;
            request.m_Time = block.m_StateTime;
            request.m_PreviousTime = block.m_PreviousStateTime;
            // The root and feet pass runs with this fixed target. The caller's target index and
            // time replace it further down, just before the human pose is computed.
            request.m_TargetIndex = 0;
            request.m_TargetTime = 1.0f;
            request.m_Reverse = reverse;
            request.m_Mirror = mirror;
            request.m_CycleOffset = cycleOffset;
            if (motion != nullptr)
            {
                // The humanoid case wins when an avatar has both. Generic root motion is computed
                // here from the clip, and is taken out of the bone values later by
                // RetargetRootMotionChain, once those values have been bound.
                if (context.humanoid)
                    GetClipPreviousRootAndFeet(clip, request, *motion, *clipMemory);
                else if (context.rootBone)
                    ComputeGenericRootMotion(clip, request, *motion, *clipMemory);
            }

            // Slot 0 may be filled by the next state when the current state has no usable leaf, so
            // the test is on the slot and not on the state. Sampling in place spares a copy when
            // this turns out to be the only leaf.
            ValueArray& destination = output != nullptr && c == 0 ? *output->m_Values : *leaves.m_Values[c];
            // The clip's own offset and the leaf's offset add up, and the same sum is used for the
            // current and the previous time so that the two can be compared.
            const float offset = clip.m_CycleOffset + cycleOffset;
            float normalized = 0.0f;
            const float time = ComputeClipTime(clip.m_LoopTime, reverse, normalized, block.m_StateTime, clip.m_StartTime, clip.m_StopTime, offset);
            // One sample buffer serves every leaf. Both the value binding and the human pose below
            // read it, so they must finish before the next leaf is evaluated.
            ClipOutput& sampled = *context.clipMemories.m_ClipOutput;
            EvaluateClip(*clip.m_Clip, time, *clipMemory, sampled);
            // Binds and, for the floats, ORs the leaf mask into the layer mask in the same pass.
            ClipFloatRuns* runs = context.clipMemories.m_FloatRuns != nullptr ? &context.clipMemories.m_FloatRuns[clipIndex] : nullptr;
            BindLeafValues(defaults, sampled.m_Values, entry, set.m_PPtrStride, destination, *cw.m_LeafMask, cw.m_LayerMask, runs);
            OrVectorAndIntMasks(*cw.m_LayerMask, *cw.m_LeafMask);

            const bool loopBlend = clip.m_LoopTime && clip.m_LoopBlend;
            // The start and stop values are needed only to subtract the clip's start (additive) or
            // to spread the loop difference. They must be fetched before RetargetRootMotionChain,
            // which rewrites them in the same way as the sampled values, so that all three stay
            // comparable.
            if (context.additive || loopBlend)
                GetClipStartStopValues(clip, entry, *cw.m_LeafMask, *cw.m_StartValues, *cw.m_StopValues);

            if (context.humanoid && motion != nullptr && pose != nullptr)
            {
                // The target index from the input is limited to 0 to 5, so -1 becomes 0 and 9
                // becomes 5.
                request.m_TargetIndex = std::clamp(context.input.m_TargetIndex, 0, 5);
                request.m_TargetTime = context.input.m_TargetTime;
                ComputeHumanClipPoseAndMotion(clip, request, sampled, *motion, *pose, *clipMemory);
                if (context.additive && context.workspace.m_HumanPose != nullptr)
                {
                    // An additive leaf has to hold a difference, so the clip's start pose is built
                    // in the workspace's human pose, used here as scratch, and subtracted from the
                    // sampled pose.
                    HumanPose& reference = *context.workspace.m_HumanPose;
                    GetHumanPoseFromStartValues(clip, clip.m_ValueArrayDelta, reference);
                    if (clip.m_Mirror)
                        HumanPoseMirror(reference);
                    // The root motion is folded into the pose's root before the subtraction, and
                    // has to be read before InitMotionOutput below resets the motion. From then on
                    // the pose alone carries the movement of an additive leaf.
                    pose->m_RootX = XformMul(motion->m_MotionX, pose->m_RootX);
                    HumanPoseSub(*pose, *pose, reference);
                    // Goals are not kept as differences: each is set to identity after the
                    // subtraction.
                    for (HumanGoal& goal : pose->m_GoalArray)
                        goal.m_X = IdentityXform();
                    InitMotionOutput(*motion);
                }
            }
            else if (context.rootBone && motion != nullptr)
            {
                // An additive leaf adds no root motion of its own, so the motion is reset and the
                // bone values are left as sampled.
                if (context.additive)
                    InitMotionOutput(*motion);
                else
                    RetargetRootMotionChain(context.bindings, *motion, destination, context.workspace);
            }
            // Set after the branches above, because they may reset the motion, and before the
            // subtraction and loop correction below, so that the weight is the value the clip was
            // sampled at and not a difference from its start.
            if (motion != nullptr)
            {
                const int32_t gravity = set.m_GravityWeightIndex;
                const ValueArrayMask& leafMask = *cw.m_LeafMask;
                // The float value is used only if this leaf really binds it. Otherwise the
                // destination holds just the default, and the clip's vertical loop setting decides
                // between 1 and 0.
                if (gravity >= 0 && uint32_t(gravity) < leafMask.m_FloatValues.m_Count && uint32_t(gravity) < destination.m_FloatValues.m_Count &&
                    leafMask.m_FloatValues[uint32_t(gravity)])
                    motion->m_GravityWeight = destination.m_FloatValues[uint32_t(gravity)];
                else
                    motion->m_GravityWeight = clip.m_LoopBlendPositionY ? 1.0f : 0.0f;
            }

            // Both corrections go through the leaf mask, so values that hold defaults because the
            // clip has no curve for them are not shifted.
            if (context.additive)
                SubtractValueArray(*cw.m_StartValues, destination, *cw.m_LeafMask);
            if (loopBlend)
                AddValueArrayDelta(*cw.m_StartValues, *cw.m_StopValues, destination, *cw.m_LeafMask, normalized);

            // The leaf's share within its state times the state's share in the transition: 0.5 in
            // a state that has 0.4 gives 0.2.
            leaves.m_Weights[c] = list->m_WeightArray[j] * stateWeight;
            // The records gather over all layers of one EvaluateLayers call and stop at capacity,
            // which affects the report only and not the blend. The weight stored does not include
            // the layer's own weight.
            if (cw.m_EvaluatedClipCount < cw.m_EvaluatedClipCapacity)
            {
                float previousNormalized = 0.0f;
                EvaluatedClipInfo& info = cw.m_EvaluatedClips[cw.m_EvaluatedClipCount++];
                info.m_ClipIndex = entry.m_ClipIndex;
                info.m_LayerIndex = int32_t(context.layerIndex);
                info.m_Weight = leaves.m_Weights[c];
                // The previous time goes through the same mapping as the current one, with a
                // separate variable taking the normalized result, which is not needed.
                info.m_PreviousTime = ComputeClipTime(clip.m_LoopTime, reverse, previousNormalized, block.m_PreviousStateTime, clip.m_StartTime,
                                                      clip.m_StopTime, offset);
                info.m_Time = time;
                info.m_Reverse = reverse;
            }
            ++counter;
        }
    }
}

// Gives twice the arctangent of each component over w. For a turn about one axis this is the exact
// angle: x and w both 0.7071 give 2 * atan(1), a quarter turn. Dividing by w also makes q and -q
// give the same vector. A w of zero is replaced by a tiny value, so a half turn comes out close to
// pi instead of dividing by zero.
float4 QuatToAngleVector(const float4& q)
{
    const float w = q.w == 0.0f ? 1e-6f : q.w;
    return {2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f};
}

void EvaluateStateMachines(const AvatarConstant*, const AvatarInput& input, AvatarOutput&, AvatarMemory& memory, AvatarWorkspace& workspace,
                           const ControllerConstant* controller, const AnimationSet* animationSet)
{
    if (controller == nullptr)
        return;
    // Cleared once here and then set if any state machine's current or next state asks for it.
    // Without a controller the function returns earlier and the flag keeps its old value.
    workspace.m_IKOnFeet = false;
    ControllerWorkspace* cw = workspace.m_ControllerWorkspace;
    ControllerMemory* cm = memory.m_ControllerMemory.Get();
    if (cw == nullptr || cm == nullptr)
        return;
    ValueArray* parameters = cm->m_Values.Get();
    // Limited to the bool parameters that exist, and zero without parameters, so the reset loop at
    // the end cannot index past them.
    const uint32_t triggers = parameters != nullptr ? std::min(cw->m_TriggerResetCount, parameters->m_BoolValues.m_Count) : 0;
    if (cw->m_TriggerResetFlags != nullptr)
        std::fill_n(cw->m_TriggerResetFlags, cw->m_TriggerResetCount, false);

    // The three counts come from separate objects, so the smallest one bounds the loop.
    const uint32_t stateMachines = std::min({cm->m_StateMachineCount, cw->m_StateMachineCount, controller->m_StateMachineArray.m_Count});
    const uint32_t layers = std::min(cm->m_LayerCount, controller->m_LayerArray.m_Count);
    const float* layerWeights = cm->m_LayerWeights.Get();
    for (uint32_t s = 0; s < stateMachines; ++s)
    {
        StateMachineMemory* smMemory = cm->m_StateMachineMemory.Get()[s].Get();
        StateMachineOutput* smOutput = cw->m_StateMachineOutputs[s];
        StateMachineWorkspace* smWorkspace = cw->m_StateMachineWorkspaces[s];
        if (smMemory == nullptr || smOutput == nullptr || smWorkspace == nullptr)
            continue;
        StateMachineGotoRequest* request = nullptr;
        // Collects what the layers driven by this state machine contribute to it: one weight for
        // each motion set, and the goto request. The weight array is shared by all state machines,
        // so it is filled right before the evaluation that reads it.
        for (uint32_t j = 0; j < layers; ++j)
        {
            const LayerConstant& layer = *controller->m_LayerArray[j];
            if (layer.m_StateMachineIndex != s)
                continue;
            const uint32_t k = layer.m_StateMachineMotionSetIndex;
            if (k >= cw->m_MotionSetWeightCount)
                continue;
            // Motion set 0 always has weight 1, and only its layer can bring a goto request. Other
            // sets count just when their layer is marked as affecting timing: a layer weight of
            // 0.3 then gives 0.3, and otherwise the set gets 0.
            if (k == 0)
            {
                cw->m_MotionSetWeights[0] = 1.0f;
                request = input.m_LayerRequests != nullptr ? &input.m_LayerRequests[j] : nullptr;
            }
            else
                cw->m_MotionSetWeights[k] = layer.m_SyncedLayerAffectsTiming && layerWeights != nullptr ? layerWeights[j] : 0.0f;
        }
        StateMachineInput smInput;
        smInput.m_DeltaTime = input.m_DeltaTime;
        smInput.m_Values = parameters;
        smInput.m_MotionSetWeights = cw->m_MotionSetWeights;
        smInput.m_GotoRequest = request;
        smWorkspace->m_ParameterConstant = controller->m_Values.Get();
        smWorkspace->m_TriggerResetFlags = cw->m_TriggerResetFlags;
        // The state machine is given the limited count and not the full length of the flag array.
        smWorkspace->m_TriggerResetCount = triggers;
        EvaluateStateMachine(*controller->m_StateMachineArray[s], smInput, *smOutput, *smMemory, *smWorkspace, animationSet);
        if (smOutput->m_CurrentState.m_IKOnFeet || smOutput->m_NextState.m_IKOnFeet)
            workspace.m_IKOnFeet = true;
    }
    // Used triggers are only flagged during the loop above and are cleared here, after the last
    // state machine. Clearing them earlier would hide a trigger from the state machines that come
    // later in the same step.
    for (uint32_t i = 0; i < triggers; ++i)
        if (cw->m_TriggerResetFlags[i])
            parameters->m_BoolValues[i] = false;
}

// Samples and blends one layer and returns how many slots were filled, 0 if something it needs is
// missing. When singleLeaf comes back true, the values are already in the output and the layer's
// blended values were not written. Motion and human pose go to layerBlending in either case. The
// output is passed for layer 0 only.
uint32_t EvaluateLayer(const BindingEvaluationRecord& bindings, const AvatarInput& input, uint32_t layerIndex, BlendingState& layerBlending,
                       AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput* output, ClipMemories& clipMemories, bool& singleLeaf)
{
    singleLeaf = false;
    const ControllerConstant* controller = bindings.m_ControllerConstant;
    ControllerMemory* cm = memory.m_ControllerMemory.Get();
    ControllerWorkspace* cw = workspace.m_ControllerWorkspace;
    if (controller == nullptr || cm == nullptr || cw == nullptr || bindings.m_AnimationSet == nullptr || bindings.m_DefaultValues == nullptr ||
        layerIndex >= cm->m_LayerCount || layerIndex >= controller->m_LayerArray.m_Count || cw->m_LeafBuffers == nullptr)
        return 0;
    const LayerConstant& layer = *controller->m_LayerArray[layerIndex];
    const uint32_t smIndex = layer.m_StateMachineIndex;
    if (smIndex >= cm->m_StateMachineCount || smIndex >= cw->m_StateMachineCount)
        return 0;
    StateMachineMemory* smMemory = cm->m_StateMachineMemory.Get()[smIndex].Get();
    StateMachineOutput* smOutput = cw->m_StateMachineOutputs[smIndex];
    if (smMemory == nullptr || smOutput == nullptr)
        return 0;
    const AvatarConstant* avatar = bindings.m_AvatarConstant;
    const bool humanoid = avatar != nullptr && AvatarIsHuman(*avatar);
    const bool rootBone = avatar != nullptr && AvatarHasRootMotionBone(*avatar);
    const uint64_t bodyMask = BodyMaskBits(layer.m_BodyMask);
    // Whether this layer may drive root motion is looked up per layer, and only matters for an
    // avatar with a root motion bone.
    const bool rootInMask = rootBone && bindings.m_RootInMask != nullptr && bindings.m_RootInMask[layerIndex] != 0;
    const LayerContext context{bindings, input, *controller, layer, *bindings.m_AnimationSet, *cm, *cw, workspace, *smOutput, clipMemories,
                               layerIndex, layer.m_StateMachineMotionSetIndex, humanoid, rootBone, layer.m_LayerBlendingMode == 1};
    // This snapshot is both read and written in one call. An interrupted transition copies it into
    // slot 0 first, and the blend at the end may then overwrite it, so the two steps cannot change
    // places.
    BlendingState& snapshot = cm->m_InteruptedTransitionsBlendingStateArray.Get()[layerIndex];
    LeafBlendBuffers& leaves = *cw->m_LeafBuffers;
    const float blendFactor = smOutput->m_BlendFactor;
    const uint32_t motionSets = smOutput->m_MotionSetCount;
    const uint32_t k = context.motionSet;

    // Each leaf ORs its bound values into this mask, so it has to start empty or values of the
    // previous layer would count as written.
    FillValueArrayMask(*cw->m_LayerMask, false);
    uint32_t counter = 0;
    // Leaf 0 of layer 0 is sampled straight into the output, unless it is the interruption snapshot.
    bool leafZeroInOutput = output != nullptr;
    // After an interruption, the pose saved at that moment takes the place of the current state's
    // leaves. With a blend factor of 0.25 the snapshot weighs 0.75 and the next state's leaves
    // share 0.25.
    if (smMemory->m_InInterruptedTransition && leaves.m_Capacity != 0 && !snapshot.m_DynamicValuesBlending.IsNull())
    {
        leafZeroInOutput = false;
        leaves.m_Weights[0] = 1.0f - blendFactor;
        // CopyValueArray takes the source first, while the mask, motion and pose copies below take
        // the destination first.
        CopyValueArray(*snapshot.m_DynamicValuesBlending, *leaves.m_Values[0]);
        if (!snapshot.m_DynamicValuesBlendingMask.IsNull())
        {
            CopyValueArrayMask(*cw->m_LeafMask, *snapshot.m_DynamicValuesBlendingMask);
            // The snapshot's values take part in the blend as any leaf's do.
            OrValueArrayMask(*cw->m_LayerMask, *cw->m_LeafMask);
        }
        if ((humanoid || rootBone) && leaves.m_Motions != nullptr && !snapshot.m_MotionBlending.IsNull())
            MotionOutputCopy(*leaves.m_Motions[0], *snapshot.m_MotionBlending, rootInMask, humanoid, bodyMask);
        if (humanoid && leaves.m_HumanPoses != nullptr && !snapshot.m_HumanPoseBlending.IsNull())
            HumanPoseCopy(*leaves.m_HumanPoses[0], *snapshot.m_HumanPoseBlending);
        // Slot 0 is taken, so the next state's leaves start at slot 1.
        counter = 1;
    }
    else
    {
        // The current state gives up weight only if the next state has leaves in this motion set.
        // With a factor of 0.3 the split is 0.7 to 0.3, but an empty next state leaves the current
        // one at 1 instead of letting the result fade.
        const float weight = LeafListCount(smOutput->m_NextState, k, motionSets) != 0 ? 1.0f - blendFactor : 1.0f;
        EvaluateStateLeaves(context, true, counter, weight, leafZeroInOutput ? output : nullptr);
    }
    // The mirror case: the next state gets full weight if nothing else plays. The snapshot of an
    // interrupted transition counts as playing even when the current state's own list is empty.
    const bool currentPlays = LeafListCount(smOutput->m_CurrentState, k, motionSets) != 0 || smMemory->m_InInterruptedTransition;
    EvaluateStateLeaves(context, false, counter, currentPlays ? blendFactor : 1.0f, leafZeroInOutput ? output : nullptr);

    const uint32_t n = counter;
    // While a transition runs, each step stores its blended result, so that an interruption in a
    // later step can continue from the last pose shown.
    const bool saveSnapshot = smMemory->m_InTransition;
    // Null if slot 0 holds the snapshot, because that one lives in the slot's own array and not in
    // the output.
    ValueArray* outputValues = leafZeroInOutput ? output->m_Values : nullptr;
    singleLeaf = BlendLayerValues(*bindings.m_DefaultValues, *cw->m_LayerMask, leaves.m_Values, leaves.m_Weights, n, *layerBlending.m_DynamicValuesBlending,
                                  saveSnapshot ? snapshot.m_DynamicValuesBlending.Get() : nullptr,
                                  saveSnapshot ? snapshot.m_DynamicValuesBlendingMask.Get() : nullptr, outputValues, context.additive);
    if ((humanoid || rootBone) && leaves.m_Motions != nullptr && !layerBlending.m_MotionBlending.IsNull())
        BlendLayerMotion(leaves.m_Motions, leaves.m_Weights, n, *layerBlending.m_MotionBlending, saveSnapshot ? snapshot.m_MotionBlending.Get() : nullptr,
                         rootInMask, humanoid, bodyMask);
    if (humanoid && leaves.m_HumanPoses != nullptr && !layerBlending.m_HumanPoseBlending.IsNull())
        BlendLayerHumanPose(leaves.m_HumanPoses, leaves.m_Weights, n, *layerBlending.m_HumanPoseBlending,
                            saveSnapshot ? snapshot.m_HumanPoseBlending.Get() : nullptr);
    // The speeds divide by the delta, so a step of zero length measures nothing. Each filled slot
    // is measured, whatever its weight.
    if (humanoid && input.m_DeltaTime != 0.0f && leaves.m_Motions != nullptr && leaves.m_HumanPoses != nullptr)
        for (uint32_t c = 0; c < n; ++c)
            MeasureFootSpeeds(*leaves.m_Motions[c], *leaves.m_HumanPoses[c], input.m_DeltaTime, workspace);
    return n;
}

// Runs the layers in order and mixes each onto the result of those before it, so layer order
// decides which layer has the last word. The foot pivot step at the end uses the finished motion
// and pose.
void EvaluateLayers(const BindingEvaluationRecord& bindings, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                    AvatarWorkspace& workspace, ClipMemories& clipMemories)
{
    const AvatarConstant* avatar = bindings.m_AvatarConstant;
    const bool humanoid = avatar != nullptr && AvatarIsHuman(*avatar);
    const bool rootBone = avatar != nullptr && AvatarHasRootMotionBone(*avatar);
    ControllerWorkspace* cw = workspace.m_ControllerWorkspace;
    if (cw != nullptr)
    {
        // True means that nobody has written the value yet. Entries still true after the last
        // layer are filled with defaults.
        if (cw->m_UnwrittenMask != nullptr)
            FillValueArrayMask(*cw->m_UnwrittenMask, true);
        cw->m_EvaluatedClipCount = 0;
    }
    if ((humanoid || rootBone) && output.m_Motion != nullptr)
        InitMotionOutput(*output.m_Motion);
    // MeasureFootSpeeds can only raise these, so without a reset they would keep the maximum of
    // earlier steps.
    if (humanoid)
        workspace.m_LeftFootSpeedT = workspace.m_LeftFootSpeedQ = workspace.m_RightFootSpeedT = workspace.m_RightFootSpeedQ = 0.0f;

    const ControllerConstant* controller = bindings.m_ControllerConstant;
    ControllerMemory* cm = memory.m_ControllerMemory.Get();
    if (controller != nullptr && cm != nullptr && cw != nullptr && cm->m_StateMachineCount != 0 && output.m_Values != nullptr &&
        bindings.m_DefaultValues != nullptr && bindings.m_AnimationSet != nullptr && cw->m_LayerBlending.m_DynamicValuesBlending.Get() != nullptr)
    {
        const AnimationSet& set = *bindings.m_AnimationSet;
        const uint32_t layers = std::min(cm->m_LayerCount, controller->m_LayerArray.m_Count);
        const Human* human = avatar != nullptr ? avatar->m_Human.Get() : nullptr;
        for (uint32_t i = 0; i < layers; ++i)
        {
            const LayerConstant& layer = *controller->m_LayerArray[i];
            if (layer.m_StateMachineIndex == 0xFFFFFFFFu || layer.m_StateMachineIndex >= cm->m_StateMachineCount)
                continue;
            // Layer 0 always has weight 1. For the others the set weight is multiplied by the
            // automatic weight of the layer's motion set, such as 0.8 * 0.5 = 0.4, and a missing
            // automatic weight counts as 0. A layer of weight 0 is still evaluated below, so its
            // clips are sampled and recorded as usual.
            float weight = 1.0f;
            if (i != 0)
            {
                const StateMachineMemory* smMemory = cm->m_StateMachineMemory.Get()[layer.m_StateMachineIndex].Get();
                const uint32_t k = layer.m_StateMachineMotionSetIndex;
                const float autoWeight = smMemory != nullptr && k < smMemory->m_MotionSetCount && !smMemory->m_MotionSetAutoWeightArray.IsNull()
                                             ? smMemory->m_MotionSetAutoWeightArray.Get()[k]
                                             : 0.0f;
                weight = cm->m_LayerWeights.Get()[i] * autoWeight;
            }
            bool single = false;
            const uint32_t n = EvaluateLayer(bindings, input, i, cw->m_LayerBlending, memory, workspace, i == 0 ? &output : nullptr, clipMemories, single);
            // Applied only after the leaves were blended, so it limits what the layer passes on,
            // while a snapshot saved inside EvaluateLayer keeps the unlimited mask.
            if (i < set.m_LayerCount && set.m_LayerMasks != nullptr && set.m_LayerMasks[i] != nullptr)
                AndValueArrayMask(*cw->m_LayerMask, *set.m_LayerMasks[i]);
            const bool additive = layer.m_LayerBlendingMode == 1;
            if (single)
            {
                // Happens for layer 0 only, so no earlier layer's marks are lost. The leaf was
                // sampled straight into the output, including values the layer may not drive, and
                // the inverted mask marks those as unwritten. If the leaf binds values 0 and 1 but
                // the layer mask allows only 0, value 1 is left to a later layer or to its
                // default.
                CopyValueArrayMask(*cw->m_UnwrittenMask, *cw->m_LayerMask);
                InvertValueArrayMask(*cw->m_UnwrittenMask);
            }
            else
                MixLayerValues(*bindings.m_DefaultValues, *cw->m_LayerBlending.m_DynamicValuesBlending, *cw->m_LayerMask, additive, *output.m_Values,
                               *cw->m_UnwrittenMask, weight);

            const uint64_t bodyMask = BodyMaskBits(layer.m_BodyMask);
            if ((humanoid || rootBone) && output.m_Motion != nullptr && !cw->m_LayerBlending.m_MotionBlending.IsNull())
            {
                // An empty base layer resets the motion instead of mixing in a blend of zero
                // leaves.
                if (n == 0 && i == 0)
                    InitMotionOutput(*output.m_Motion);
                else
                {
                    const bool rootInMask = rootBone && bindings.m_RootInMask != nullptr && bindings.m_RootInMask[i] != 0;
                    MixLayerMotion(*cw->m_LayerBlending.m_MotionBlending, i, additive, *output.m_Motion, rootInMask, humanoid, bodyMask, weight);
                }
            }
            if (humanoid && human != nullptr && output.m_FinalHumanPose != nullptr && output.m_BaseHumanPose != nullptr &&
                !cw->m_LayerBlending.m_HumanPoseBlending.IsNull())
            {
                // Likewise for the poses: both are cleared so that later layers start from a
                // defined state.
                if (n == 0 && i == 0)
                {
                    HumanPoseClear(*output.m_FinalHumanPose);
                    HumanPoseClear(*output.m_BaseHumanPose);
                }
                else
                    MixLayerHumanPose(*human, *cw->m_LayerBlending.m_HumanPoseBlending, bodyMask, i, additive, *output.m_FinalHumanPose,
                                      *output.m_BaseHumanPose, weight);
            }
        }
        // Has to follow the last layer, since any layer may still write a value that the ones
        // before it left open.
        CopyValueArrayMasked(*bindings.m_DefaultValues, *output.m_Values, *cw->m_UnwrittenMask);
        // Runs after the defaults are in place, so the parameter map works with finished values.
        if (bindings.m_BindingConstant != nullptr && !controller->m_Values.IsNull() && !cm->m_Values.IsNull())
            CopyValuesByParameterMap(*bindings.m_BindingConstant, *output.m_Values, *controller->m_Values, *cm->m_Values, set.m_ValueToCurveMap);
    }

    if (humanoid && output.m_Motion != nullptr && output.m_FinalHumanPose != nullptr)
    {
        MotionOutput& motion = *output.m_Motion;
        xform& dx = motion.m_DX;
        // Shifts the root delta so that the pivot between the feet stays where the last step left
        // it. On the first evaluation there is no stored pivot to compare with.
        if (!memory.m_FirstEval)
        {
            // Uses the weight stored by the last step, so this must come before the new weight and
            // pivot are saved below. With a stored pivot at x = 0.30, this point at 0.25, a factor
            // of 1 and an identity delta, the root moves by an extra 0.05.
            const float4 p = LerpFloat4(motion.m_PrevLeftFootX.t, motion.m_PrevRightFootX.t, memory.m_PivotWeight);
            float4 d = memory.m_Pivot - p;
            // Only the horizontal part is corrected, so foot height differences do not lift or
            // lower the body.
            d.y = 0.0f;
            d = d * input.m_FeetPivotFactor;
            dx.t = dx.t + QuatRotate(dx.q, dx.s * d);
        }
        const float left = workspace.m_LeftFootSpeedT;
        const float right = workspace.m_RightFootSpeedT;
        // The weight runs from the left foot (0) to the right foot (1) and grows with the left
        // foot's speed, so the pivot leans to the slower foot. Speeds of 1 left and 0 right give
        // 1.25 / 1.5, about 0.83. The added constants make two resting feet give 0.5 and keep the
        // divisor above zero.
        const float w = std::clamp((left + 0.25f) / (left + right + 0.5f), 0.0f, 1.0f);
        memory.m_PivotWeight = w;
        memory.m_Pivot = LerpFloat4(output.m_FinalHumanPose->m_GoalArray[kLeftFootGoal].m_X.t, output.m_FinalHumanPose->m_GoalArray[kRightFootGoal].m_X.t, w);
        // The scale is applied to a copy: the delta in the output stays unscaled, and only the
        // moved avatar transform includes the human's scale.
        xform scaled = dx;
        const Human* human = avatar->m_Human.Get();
        scaled.t = scaled.t * (human != nullptr ? human->m_Scale : 1.0f);
        workspace.m_MovedAvatarX = XformMul(memory.m_AvatarX, scaled);
    }
}

namespace
{
    // The runs of the first count entries of a float curve map.
    void ReadFloatRuns(const int16_t* map, uint32_t count, ClipFloatRuns& runs)
    {
        runs.m_Map = map;
        runs.m_ValueCount = count;
        runs.m_RunCount = 0;
        for (uint32_t i = 0; i < count;)
        {
            // All negative entries mean unbound, so they are treated as the same value and can
            // share a run.
            const int32_t curve = map[i] < 0 ? -1 : map[i];
            uint32_t end = i + 1;
            while (end < count && (curve < 0 ? map[end] < 0 : map[end] == curve + int32_t(end - i)))
                ++end;
            if (runs.m_RunCount == ClipFloatRuns::kCapacity)
            {
                // A count above capacity marks the map as too scattered, and the caller then binds
                // value by value. Map and value count are already stored, so the scan is not
                // repeated for each sample.
                runs.m_RunCount = ClipFloatRuns::kCapacity + 1;
                return;
            }
            runs.m_Runs[runs.m_RunCount++] = ClipFloatRuns::Run{i, end - i, curve};
            i = end;
        }
    }

    // BindClipValues, with the layer mask (when given) taking every value the leaf binds in the same pass,
    // and the floats (when runs are given) bound a run at a time.
    void BindLeafValues(const ValueArray& defaults, const float* sampled, const AnimationSet::Clip& clip, int32_t referenceStride,
                        ValueArray& destination, ValueArrayMask& leafMask, ValueArrayMask* layerMask, ClipFloatRuns* runs)
    {
    // Raw element pointers taken once; a leaf binds every value of the layout each time it is sampled.
    const int16_t* const* maps = clip.m_CurveMaps;
    {
        const uint32_t count = destination.m_FloatValues.m_Count;
        float* to = destination.m_FloatValues.m_Data.Get();
        const float* fallback = defaults.m_FloatValues.m_Data.Get();
        bool* mask = leafMask.m_FloatValues.m_Data.Get();
        const uint32_t masked = std::min(count, leafMask.m_FloatValues.m_Count);
        const int16_t* map = maps[AnimationSet::kFloatMap];
        // Without a float map the clip binds no floats: all take defaults, the leaf mask is
        // cleared and the layer mask keeps what other leaves set.
        if (map == nullptr)
        {
            if (count != 0)
                std::memcpy(to, fallback, sizeof(float) * count);
            if (masked != 0)
                std::memset(mask, 0, masked);
        }
        else
        {
            uint8_t* bytes = reinterpret_cast<uint8_t*>(mask);
            uint8_t* layerBytes = layerMask != nullptr ? reinterpret_cast<uint8_t*>(layerMask->m_FloatValues.m_Data.Get()) : nullptr;
            const uint32_t layerMasked = layerMask != nullptr ? std::min(masked, layerMask->m_FloatValues.m_Count) : 0;
            // The runs are kept between calls and rebuilt only if the map's address or the value
            // count differs. A map changed in place at the same address would therefore still be
            // read through its old runs.
            if (runs != nullptr && (runs->m_Map != map || runs->m_ValueCount != count))
                ReadFloatRuns(map, count, *runs);
            if (runs != nullptr && runs->m_RunCount <= ClipFloatRuns::kCapacity)
            {
                // A run's values, its mask entries and (for curves) the layer's entries, each in one move.
                auto clamped = [](uint32_t first, uint32_t n, uint32_t limit) { return first < limit ? std::min(n, limit - first) : 0u; };
                for (uint32_t r = 0; r < runs->m_RunCount; ++r)
                {
                    const ClipFloatRuns::Run& run = runs->m_Runs[r];
                    const bool bound = run.m_Curve >= 0;
                    std::memcpy(to + run.m_First, bound ? sampled + run.m_Curve : fallback + run.m_First, sizeof(float) * run.m_Count);
                    // The mask may be shorter than the values, so only the part of the run below
                    // its length is set: a run of 8 from entry 10 with a limit of 12 sets 2
                    // entries, and one starting at 12 sets none.
                    if (const uint32_t n = clamped(run.m_First, run.m_Count, masked))
                        std::memset(bytes + run.m_First, bound ? 1 : 0, n);
                    // Only ones are written to the layer's mask. Writing zeros for unbound runs
                    // would erase what earlier leaves of the layer bound.
                    if (const uint32_t n = bound ? clamped(run.m_First, run.m_Count, layerMasked) : 0u)
                        std::memset(layerBytes + run.m_First, 1, n);
                }
            }
            else
            {
                // Fallback for scattered maps or callers without runs, with the same result. Whole
                // steps of mask bytes come first and single entries finish the rest, so nothing is
                // written past the end of the mask.
                uint32_t i = 0;
                for (; i + lanes::kByteStep <= masked; i += lanes::kByteStep)
                    lanes::StoreBoundBytes(map + i, bytes + i);
                for (; i < masked; ++i)
                    bytes[i] = map[i] >= 0;
                if (layerBytes != nullptr)
                    lanes::CombineBytes(layerBytes, bytes, layerMasked, [](uint64_t a, uint64_t b) { return a | b; });
                for (i = 0; i < count; ++i)
                {
                    const int32_t m = map[i];
                    to[i] = m < 0 ? fallback[i] : sampled[m];
                }
            }
        }
    }
    // Positions, rotations and scales share this: a map entry names the first of 3 or 4
    // consecutive samples, so 12 reads 12, 13 and 14. With three lanes the fourth is a constant, 0
    // for positions and 1 for scales. A missing map counts as unbound throughout. Only the leaf
    // mask is set here, and OrVectorAndIntMasks passes it on to the layer.
    auto bindVectors = [&](OffsetPtrArray<float4>& values, const OffsetPtrArray<float4>& fallbacks, OffsetPtrArray<bool>& maskArray,
                           const int16_t* map, int lanes, float lastLane) {
        const uint32_t count = values.m_Count;
        float4* to = values.m_Data.Get();
        const float4* fallback = fallbacks.m_Data.Get();
        bool* mask = maskArray.m_Data.Get();
        const uint32_t masked = std::min(count, maskArray.m_Count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t m = map != nullptr ? map[i] : -1;
            if (m < 0)
                to[i] = fallback[i];
            else
                to[i] = float4{sampled[m], sampled[m + 1], sampled[m + 2], lanes == 4 ? sampled[m + 3] : lastLane};
            if (i < masked)
                mask[i] = m >= 0;
        }
    };
    bindVectors(destination.m_PositionValues, defaults.m_PositionValues, leafMask.m_PositionValues, maps[AnimationSet::kPositionMap], 3, 0.0f);
    bindVectors(destination.m_QuaternionValues, defaults.m_QuaternionValues, leafMask.m_QuaternionValues, maps[AnimationSet::kQuaternionMap], 4,
                0.0f);
    bindVectors(destination.m_ScaleValues, defaults.m_ScaleValues, leafMask.m_ScaleValues, maps[AnimationSet::kScaleMap], 3, 1.0f);
    const int16_t* intMap = maps[AnimationSet::kIntMap];
    for (uint32_t i = 0; i < destination.m_IntValues.m_Count; ++i)
    {
        const int32_t m = intMap != nullptr ? intMap[i] : -1;
        // The sampled float is not the value itself but selects an entry of the clip's reference
        // mapping.
        destination.m_IntValues[i] = m < 0 ? defaults.m_IntValues[i] : ReadCurveReference(clip, referenceStride, sampled[m]);
        if (i < leafMask.m_IntValues.m_Count)
            leafMask.m_IntValues[i] = m >= 0;
    }
}
}

// The plain form for callers that track no layer mask and keep no runs, so the floats are bound
// one at a time.
void BindClipValues(const ValueArray& defaults, const float* sampled, const AnimationSet::Clip& clip, int32_t referenceStride, ValueArray& destination,
                    ValueArrayMask& leafMask)
{
    BindLeafValues(defaults, sampled, clip, referenceStride, destination, leafMask, nullptr, nullptr);
}

// Reads the start and stop of each bound curve from the clip's delta table, using the same curve
// indices as the sampling. Unbound values, or curves that do not fit the table, keep whatever
// start and stop held before, so a reader should use the same leaf mask.
void GetClipStartStopValues(const ClipMuscleConstant& constant, const AnimationSet::Clip& clip, const ValueArrayMask& leafMask, ValueArray& start,
                            ValueArray& stop)
{
    const OffsetPtrArray<ValueDelta>& deltas = constant.m_ValueArrayDelta;
    const ValueDelta* d = deltas.m_Data.Get();
    auto curveOf = [&clip](int map, uint32_t i) -> int32_t { return clip.m_CurveMaps[map] != nullptr ? clip.m_CurveMaps[map][i] : -1; };
    // The curve and its lanes must lie within the clip's delta table.
    auto within = [&deltas](int32_t m, uint32_t lanes) { return m >= 0 && uint64_t(m) + lanes <= deltas.m_Count; };
    // Lanes that are not read stay 0, including the fourth lane of positions and scales.
    auto vector = [d](int32_t m, uint32_t lanes, bool stopPart) {
        float4 v{0.0f, 0.0f, 0.0f, 0.0f};
        float* lane[4] = {&v.x, &v.y, &v.z, &v.w};
        for (uint32_t l = 0; l < lanes; ++l)
            *lane[l] = stopPart ? d[m + l].m_Stop : d[m + l].m_Start;
        return v;
    };
    const uint32_t positions = std::min({start.m_PositionValues.m_Count, stop.m_PositionValues.m_Count, leafMask.m_PositionValues.m_Count});
    for (uint32_t i = 0; i < positions; ++i)
    {
        const int32_t m = curveOf(AnimationSet::kPositionMap, i);
        // With 10 deltas, a position curve at 7 fits (7, 8, 9), while one at 8 would need entry 10
        // and is skipped.
        if (leafMask.m_PositionValues[i] && within(m, 3))
            start.m_PositionValues[i] = vector(m, 3, false), stop.m_PositionValues[i] = vector(m, 3, true);
    }
    const uint32_t rotations = std::min({start.m_QuaternionValues.m_Count, stop.m_QuaternionValues.m_Count, leafMask.m_QuaternionValues.m_Count});
    for (uint32_t i = 0; i < rotations; ++i)
    {
        const int32_t m = curveOf(AnimationSet::kQuaternionMap, i);
        if (leafMask.m_QuaternionValues[i] && within(m, 4))
            start.m_QuaternionValues[i] = vector(m, 4, false), stop.m_QuaternionValues[i] = vector(m, 4, true);
    }
    const uint32_t scales = std::min({start.m_ScaleValues.m_Count, stop.m_ScaleValues.m_Count, leafMask.m_ScaleValues.m_Count});
    for (uint32_t i = 0; i < scales; ++i)
    {
        const int32_t m = curveOf(AnimationSet::kScaleMap, i);
        if (leafMask.m_ScaleValues[i] && within(m, 3))
            start.m_ScaleValues[i] = vector(m, 3, false), stop.m_ScaleValues[i] = vector(m, 3, true);
    }
    const uint32_t floats = std::min({start.m_FloatValues.m_Count, stop.m_FloatValues.m_Count, leafMask.m_FloatValues.m_Count});
    for (uint32_t i = 0; i < floats; ++i)
    {
        const int32_t m = curveOf(AnimationSet::kFloatMap, i);
        if (leafMask.m_FloatValues[i] && within(m, 1))
            start.m_FloatValues[i] = d[m].m_Start, stop.m_FloatValues[i] = d[m].m_Stop;
    }
    const uint32_t ints = std::min({start.m_IntValues.m_Count, stop.m_IntValues.m_Count, leafMask.m_IntValues.m_Count});
    for (uint32_t i = 0; i < ints; ++i)
    {
        const int32_t m = curveOf(AnimationSet::kIntMap, i);
        if (leafMask.m_IntValues[i] && within(m, 1))
        {
            // The bytes are copied as they are, with no conversion from float to integer.
            std::memcpy(&start.m_IntValues[i], &d[m].m_Start, sizeof(int32_t));
            std::memcpy(&stop.m_IntValues[i], &d[m].m_Stop, sizeof(int32_t));
        }
    }
}

// Blends the leaf values into layerValues, with shortcuts for no leaf and for one leaf at full
// weight. It returns true only in the case where a lone full-weight leaf already sits in the
// output; layerValues is then left alone and must not be read as this layer's result.
bool BlendLayerValues(const ValueArray& defaults, const ValueArrayMask& layerMask, ValueArray* const* leafValues, const float* weights, uint32_t count,
                      ValueArray& layerValues, ValueArray* snapshotValues, ValueArrayMask* snapshotMask, ValueArray* output, bool additive)
{
    bool wroteOutput = false;
    if (count == 0)
        CopyValueArrayMasked(defaults, layerValues, layerMask);
    else if (count == 1 && IsFullWeight(weights[0]))
    {
        if (output != nullptr)
            wroteOutput = true;
        else
            CopyValueArrayMasked(*leafValues[0], layerValues, layerMask);
    }
    else
    {
        // Leaf 0 of layer 0 was sampled into the output: it stands in for slot 0 through a swap of the
        // slot pointer, undone at once, so that nothing is allocated.
        ValueArray* const* arrays = leafValues;
        ValueArray** slots = const_cast<ValueArray**>(leafValues);
        ValueArray* slotZero = slots[0];
        // The output pointer is swapped in for the duration of the blend only. The slot array is
        // shared by all layers, so a pointer left behind would make the next layer sample its
        // first leaf over the output.
        if (output != nullptr)
            slots[0] = output;
        // An additive layer blends without defaults, because its leaves hold differences and a
        // default value mixed in would be added on top of the result.
        BlendValueArrays(additive ? nullptr : &defaults, layerValues, arrays, weights, count, layerMask);
        slots[0] = slotZero;
    }
    if (snapshotValues != nullptr)
    {
        // The source depends on where the values ended up, since layerValues holds nothing new
        // after the direct write. Only masked entries are copied, and the saved mask tells a later
        // step which of them are valid.
        CopyValueArrayMasked(wroteOutput ? *output : layerValues, *snapshotValues, layerMask);
        if (snapshotMask != nullptr)
            CopyValueArrayMask(*snapshotMask, layerMask);
    }
    return wroteOutput;
}

// Unlike the values, the motion is always written to layerMotion, even for a single leaf, so the
// snapshot can be taken from there in every case.
void BlendLayerMotion(MotionOutput* const* leafMotions, const float* weights, uint32_t count, MotionOutput& layerMotion, MotionOutput* snapshotMotion,
                      bool rootInMask, bool humanoid, uint64_t bodyMask)
{
    if (count == 1 && IsFullWeight(weights[0]))
        MotionOutputCopy(layerMotion, *leafMotions[0], rootInMask, humanoid, bodyMask);
    else
        MotionOutputBlend(layerMotion, leafMotions, weights, count, rootInMask, humanoid, bodyMask);
    if (snapshotMotion != nullptr)
        MotionOutputCopy(*snapshotMotion, layerMotion, rootInMask, humanoid, bodyMask);
}

// Same scheme as the motion: copy a lone full-weight leaf, blend otherwise, then save the layer's
// result if a snapshot is wanted.
void BlendLayerHumanPose(HumanPose* const* leafPoses, const float* weights, uint32_t count, HumanPose& layerPose, HumanPose* snapshotPose)
{
    if (count == 1 && IsFullWeight(weights[0]))
        HumanPoseCopy(layerPose, *leafPoses[0]);
    else
        HumanPoseBlend(layerPose, leafPoses, weights, count);
    if (snapshotPose != nullptr)
        HumanPoseCopy(*snapshotPose, layerPose);
}

void MixLayerHumanPose(const Human& human, const HumanPose& layerPose, uint64_t bodyMask, uint32_t layerIndex, bool additive, HumanPose& finalPose,
                       HumanPose& basePose, float weight)
{
    // The base layer replaces both poses within its body mask and ignores the weight.
    if (layerIndex == 0)
    {
        HumanPoseCopyMasked(basePose, layerPose, bodyMask);
        HumanPoseCopyMasked(finalPose, layerPose, bodyMask);
        return;
    }
    // Written this way so that a NaN weight is skipped along with zero and negative ones.
    if (!(weight > 0.0f))
        return;
    uint64_t mask = bodyMask;
    // A human without a hand has no hand pose to mix, so that part is dropped from the mask
    // whatever the layer allows.
    if (!human.m_HasLeftHand)
        mask &= ~HumanPoseMaskBit(kMaskLeftHandBit);
    if (!human.m_HasRightHand)
        mask &= ~HumanPoseMaskBit(kMaskRightHandBit);
    // The base pose follows a higher layer only if that layer's mask includes the root. Otherwise
    // the layer changes the final pose alone.
    const bool withBase = (mask & HumanPoseMaskBit(kMaskRootBit)) != 0;
    if (additive)
    {
        HumanPoseAddMasked(finalPose, layerPose, mask, weight);
        if (withBase)
            HumanPoseAddMasked(basePose, layerPose, mask, weight);
    }
    else
    {
        HumanPoseOverrideMasked(finalPose, layerPose, mask, weight);
        if (withBase)
            HumanPoseOverrideMasked(basePose, layerPose, mask, weight);
    }
}

// Takes the root motion out of the bone chain, so that the movement is not applied twice, once by
// the motion and once by the bones. The start, stop and current values are treated alike, so start
// and stop must already have been fetched if they are used afterwards. If any needed part is
// missing or too small, the values stay as sampled.
void RetargetRootMotionChain(const BindingEvaluationRecord& bindings, MotionOutput& motion, ValueArray& values, AvatarWorkspace& workspace)
{
    const AvatarConstant* avatar = bindings.m_AvatarConstant;
    ControllerWorkspace* cw = workspace.m_ControllerWorkspace;
    if (avatar == nullptr || cw == nullptr || bindings.m_SkeletonValueMap == nullptr || workspace.m_RootMotionPoseA == nullptr ||
        workspace.m_RootMotionPoseB == nullptr || avatar->m_RootMotionSkeleton.IsNull() || avatar->m_AvatarSkeletonPose.IsNull() ||
        avatar->m_AvatarSkeleton.IsNull())
        return;
    const Skeleton& chain = *avatar->m_RootMotionSkeleton;
    const uint32_t count = chain.GetNodeCount();
    const OffsetPtrArray<int32_t>& index = avatar->m_RootMotionSkeletonIndexArray;
    SkeletonPose& a = *workspace.m_RootMotionPoseA;
    SkeletonPose& b = *workspace.m_RootMotionPoseB;
    const SkeletonPose& avatarPose = *avatar->m_AvatarSkeletonPose;
    const uint32_t avatarNodes = std::min(avatar->m_AvatarSkeleton->GetNodeCount(), avatarPose.m_X.m_Count);
    if (count == 0 || index.m_Count < count || a.m_X.m_Count < count || b.m_X.m_Count < count)
        return;

    struct Pair
    {
        xform& x;
        ValueArray& values;
    };
    Pair pairs[3] = {{motion.m_MotionStartX, *cw->m_StartValues}, {motion.m_MotionStopX, *cw->m_StopValues}, {motion.m_MotionX, values}};
    for (Pair& pair : pairs)
    {
        ValueArray& v = pair.values;
        // Node 0 stands for the moving root and has no values of its own, so the loop starts at 1.
        // Parts without a value index take the avatar's stored pose.
        for (uint32_t node = 1; node < count; ++node)
        {
            const int32_t target = index[node];
            if (target < 0 || uint32_t(target) >= avatarNodes)
                continue;
            const SkeletonNodeValueIndices& entry = bindings.m_SkeletonValueMap[target];
            const xform& fallback = avatarPose.m_X[uint32_t(target)];
            xform& local = a.m_X[node];
            local.t = entry.m_PositionIndex >= 0 && uint32_t(entry.m_PositionIndex) < v.m_PositionValues.m_Count
                          ? v.m_PositionValues[uint32_t(entry.m_PositionIndex)]
                          : fallback.t;
            local.q = entry.m_RotationIndex >= 0 && uint32_t(entry.m_RotationIndex) < v.m_QuaternionValues.m_Count
                          ? v.m_QuaternionValues[uint32_t(entry.m_RotationIndex)]
                          : fallback.q;
            local.s = entry.m_ScaleIndex >= 0 && uint32_t(entry.m_ScaleIndex) < v.m_ScaleValues.m_Count ? v.m_ScaleValues[uint32_t(entry.m_ScaleIndex)]
                                                                                                          : fallback.s;
        }
        // First the whole chain is resolved without the motion, which records where the last node
        // really is.
        SkeletonPoseComputeGlobal(chain, a, b);
        // The motion is then put at the root and every node but the last is resolved again. The
        // last node's local transform is recomputed against its moved parent, so it keeps its
        // place. With two nodes, no rotation, a root starting at identity, a motion of x = 1 and a
        // bone at x = 1.5, the bone's local x becomes 0.5.
        a.m_X[0] = pair.x;
        if (avatar->m_RootMotionBoneIndex > 0 && count >= 2)
            SkeletonPoseComputeGlobal(chain, a, b, int32_t(count) - 2, 0);
        if (count >= 2)
            SkeletonPoseComputeLocal(chain, b, a, int32_t(count) - 1, int32_t(count) - 1);
        // The root returns to identity so that the next pair again starts its first pass without
        // motion.
        a.m_X[0] = IdentityXform();
        for (uint32_t node = 1; node < count; ++node)
        {
            const int32_t target = index[node];
            if (target < 0 || uint32_t(target) >= avatarNodes)
                continue;
            const SkeletonNodeValueIndices& entry = bindings.m_SkeletonValueMap[target];
            const xform& local = a.m_X[node];
            // Only parts that have a value are written back. Those read from the avatar's pose
            // have nowhere to go and are dropped.
            if (entry.m_PositionIndex >= 0 && uint32_t(entry.m_PositionIndex) < v.m_PositionValues.m_Count)
                v.m_PositionValues[uint32_t(entry.m_PositionIndex)] = local.t;
            if (entry.m_RotationIndex >= 0 && uint32_t(entry.m_RotationIndex) < v.m_QuaternionValues.m_Count)
                v.m_QuaternionValues[uint32_t(entry.m_RotationIndex)] = local.q;
            if (entry.m_ScaleIndex >= 0 && uint32_t(entry.m_ScaleIndex) < v.m_ScaleValues.m_Count)
                v.m_ScaleValues[uint32_t(entry.m_ScaleIndex)] = local.s;
        }
    }
}
}
