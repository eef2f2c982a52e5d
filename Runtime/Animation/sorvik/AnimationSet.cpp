/*
 * Sizes, builds and frees the AnimationSet of a controller, and the ClipMemories that one Animator
 * samples its clips through. CreateAnimationSet gives back entries without clips and maps without
 * curves; these have to be filled in before CreateClipMemories, which skips entries that have no
 * clip constant. A failed array allocation leaves that array empty with a count of 0 and does not
 * fail the whole creation, so the destroy functions can walk whatever was built.
 */
#include "Runtime/Animation/sorvik/AnimationSet.h"

#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/sorvik/BlendTree.h"
#include "Runtime/Animation/sorvik/ControllerConstant.h"

#include <algorithm>

namespace sorvik
{
uint32_t ComputeLeafCapacity(const ControllerConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t l = 0; l < constant.m_LayerArray.m_Count; ++l)
    {
        const LayerConstant& layer = *constant.m_LayerArray[l];
        // A layer whose index lies past the state machine array has no states to count and must
        // not be used to read the array.
        if (layer.m_StateMachineIndex >= constant.m_StateMachineArray.m_Count)
            continue;
        const StateMachineConstant& stateMachine = *constant.m_StateMachineArray[layer.m_StateMachineIndex];
        for (uint32_t s = 0; s < stateMachine.m_StateConstantArray.m_Count; ++s)
        {
            const StateConstant& state = *stateMachine.m_StateConstantArray[s];
            for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.m_Count; ++t)
                largest = std::max(largest, GetBlendTreeMaxLeafCount(*state.m_BlendTreeConstantArray[t]));
        }
    }
    // Saturates instead of wrapping: 3 leaves give 6, more than 0x7FFFFFFF give UINT32_MAX, and a
    // controller without blend trees ends at the floor of 2 below.
    const uint32_t capacity = largest > UINT32_MAX / 2 ? UINT32_MAX : largest * 2;
    return std::max(capacity, 2u);
}

AnimationSet* CreateAnimationSet(const ControllerConstant& constant, uint32_t clipCount, memory::Allocator& allocator)
{
    AnimationSet* set = allocator.Construct<AnimationSet>(8);
    if (set == nullptr)
        return nullptr;
    set->m_LeafCapacity = ComputeLeafCapacity(constant);
    set->m_LayerCount = constant.m_LayerArray.m_Count;
    if (clipCount != 0)
    {
        set->m_ClipArray = static_cast<AnimationSet::Clip*>(allocator.Allocate(sizeof(AnimationSet::Clip) * clipCount, 8));
        if (set->m_ClipArray != nullptr)
        {
            for (uint32_t i = 0; i < clipCount; ++i)
                new (&set->m_ClipArray[i]) AnimationSet::Clip();
            // Set only after the entries are constructed, so the count stays 0 when the allocation
            // fails.
            set->m_ClipCount = clipCount;
        }
    }
    const uint32_t valueCount = constant.m_Values.IsNull() ? 0 : constant.m_Values->m_ValueArray.m_Count;
    if (valueCount != 0)
    {
        set->m_ValueToCurveMap = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * valueCount, 4));
        if (set->m_ValueToCurveMap != nullptr)
        {
            // Starts at -1 because 0 would already be a valid index.
            std::fill(set->m_ValueToCurveMap, set->m_ValueToCurveMap + valueCount, -1);
            set->m_ControllerValueCount = valueCount;
        }
    }
    // The layer count was set before this array exists, unlike the clip and value counts, so a
    // failed allocation has to take it back to 0.
    if (set->m_LayerCount != 0)
    {
        set->m_LayerMasks = static_cast<ValueArrayMask**>(allocator.Allocate(sizeof(ValueArrayMask*) * set->m_LayerCount, 8));
        if (set->m_LayerMasks != nullptr)
            std::fill(set->m_LayerMasks, set->m_LayerMasks + set->m_LayerCount, nullptr);
        else
            set->m_LayerCount = 0;
    }
    return set;
}

// Frees the curve maps, layer masks and animated values along with the set, so these must come
// from the same allocator. The clip constants and PPtr mappings that the entries point to are not
// freed here.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    if (set->m_LayerMasks != nullptr)
        for (uint32_t l = 0; l < set->m_LayerCount; ++l)
            DestroyValueArrayMask(set->m_LayerMasks[l], allocator);
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        int16_t** maps = set->m_ClipArray[i].m_CurveMaps;
        // Covers all five CurveMapType values; a new map type has to be added to this list or its
        // maps leak.
        for (int map : {3, 4, 0, 1, 2})
            if (maps[map] != nullptr)
                allocator.Deallocate(maps[map]);
    }
    if (set->m_ClipArray != nullptr)
        allocator.Deallocate(set->m_ClipArray);
    if (set->m_ValueToCurveMap != nullptr)
        allocator.Deallocate(set->m_ValueToCurveMap);
    if (set->m_LayerMasks != nullptr)
        allocator.Deallocate(set->m_LayerMasks);
    DestroyValueArrayConstant(set->m_AnimatedValues, allocator);
    allocator.Deallocate(set);
}

// Returns null only when the record itself cannot be allocated. The number and order of entries
// follow the set, so index i means the same clip in both.
ClipMemories* CreateClipMemories(const AnimationSet& set, bool useReducedCounts, memory::Allocator& allocator)
{
    ClipMemories* memories = allocator.Construct<ClipMemories>(8);
    if (memories == nullptr)
        return nullptr;
    if (set.m_ClipCount != 0)
    {
        memories->m_ClipMemories = static_cast<ClipMemory**>(allocator.Allocate(sizeof(ClipMemory*) * set.m_ClipCount, 8));
        if (memories->m_ClipMemories != nullptr)
        {
            // Slots start null because entries without a clip constant never get a memory, and
            // DestroyClipMemories tests each slot.
            std::fill(memories->m_ClipMemories, memories->m_ClipMemories + set.m_ClipCount, nullptr);
            memories->m_ClipCount = set.m_ClipCount;
            // Without room for the runs the leaves bind value by value.
            memories->m_FloatRuns = static_cast<ClipFloatRuns*>(allocator.Allocate(sizeof(ClipFloatRuns) * set.m_ClipCount, 8));
            if (memories->m_FloatRuns != nullptr)
                for (uint32_t i = 0; i < set.m_ClipCount; ++i)
                    new (&memories->m_FloatRuns[i]) ClipFloatRuns();
        }
    }
    uint32_t largest = 0;
    for (uint32_t i = 0; i < memories->m_ClipCount; ++i)
    {
        const AnimationSet::Clip& entry = set.m_ClipArray[i];
        if (entry.m_Clip == nullptr || entry.m_Clip->m_Clip.IsNull())
            continue;
        const Clip& clip = *entry.m_Clip->m_Clip;
        // A negative reduced count is raised to 0 before the cast; -1 would otherwise become
        // 4294967295 curves.
        const uint32_t count = useReducedCounts ? static_cast<uint32_t>(std::max(entry.m_TotalUsedCurves, 0)) : GetClipCurveCount(clip);
        memories->m_ClipMemories[i] = CreateClipMemory(clip, count, allocator);
        largest = std::max(largest, count);
    }
    // The clips share this one output, so it takes the largest count seen: clips of 12, 40 and 7
    // curves give room for 40.
    memories->m_ClipOutput = CreateClipOutput(largest, allocator);
    return memories;
}

void DestroyClipMemories(ClipMemories* memories, memory::Allocator& allocator)
{
    if (memories == nullptr)
        return;
    for (uint32_t i = 0; i < memories->m_ClipCount; ++i)
        if (memories->m_ClipMemories[i] != nullptr)
            DestroyClipMemory(memories->m_ClipMemories[i], allocator);
    if (memories->m_ClipMemories != nullptr)
        allocator.Deallocate(memories->m_ClipMemories);
    if (memories->m_FloatRuns != nullptr)
        allocator.Deallocate(memories->m_FloatRuns);
    DestroyClipOutput(memories->m_ClipOutput, allocator);
    allocator.Deallocate(memories);
}
}
