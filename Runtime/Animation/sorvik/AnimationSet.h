#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Animation/sorvik/ValueArray.h"

#include <cstdint>

// What ties a controller constant to the clips it plays: one entry per clip with the maps from the set's
// animated values to the clip's curves, the parameter map, per-layer masks and the gravity-weight value.
// Built once per controller and shared read-only by every Animator that plays it.
namespace sorvik
{
    struct ClipMuscleConstant;
    struct ControllerConstant;

    struct AnimationSet
    {
        // Curve maps by value type, in this order.
        enum CurveMapType
        {
            kPositionMap,
            kQuaternionMap,
            kScaleMap,
            kFloatMap,
            kIntMap,
            kCurveMapCount
        };

        struct Clip
        {
            ClipMuscleConstant* m_Clip = nullptr;
            int32_t m_ClipIndex = -1;       // index in the controller's clip list
            int32_t m_TotalUsedCurves = 0;  // reduced curve count
            int16_t* m_CurveMaps[kCurveMapCount] = {};  // per value of the type, its curve or -1
            const void* m_PPtrCurveMapping = nullptr;
            // Entries at m_PPtrCurveMapping: an integer curve's sampled value is trusted only below it.
            uint32_t m_PPtrCurveMappingCount = 0;
        };

        uint32_t m_LeafCapacity = 2;
        uint32_t m_LayerCount = 0;
        uint32_t m_ClipCount = 0;
        Clip* m_ClipArray = nullptr;
        uint32_t m_ControllerValueCount = 0;
        int32_t* m_ValueToCurveMap = nullptr;
        ValueArrayConstant* m_AnimatedValues = nullptr;
        ValueArrayMask** m_LayerMasks = nullptr;
        int32_t m_GravityWeightIndex = -1;
        int32_t m_PPtrStride = -1;
    };
    static_assert(sizeof(AnimationSet::Clip) == 72);

    struct ClipMemory;
    struct ClipOutput;

    // How a clip's float curve map binds, read from the map the first time a leaf of the clip is bound:
    // the values in order as runs bound to consecutive curves (m_Curve the first) or to none (-1). A map
    // of more runs than fit is bound value by value.
    struct ClipFloatRuns
    {
        static constexpr uint32_t kCapacity = 8;
        struct Run
        {
            uint32_t m_First;
            uint32_t m_Count;
            int32_t m_Curve;
        };
        const int16_t* m_Map = nullptr;  // the map the runs were read from; null: none read yet
        uint32_t m_ValueCount = 0;
        uint32_t m_RunCount = 0;  // above kCapacity: too many runs
        Run m_Runs[kCapacity];
    };

    // An Animator's sampling caches for the clips of a set: one per clip entry with a clip constant, and
    // one output sized for the largest; and, per clip entry, its float runs.
    struct ClipMemories
    {
        uint32_t m_ClipCount = 0;
        ClipMemory** m_ClipMemories = nullptr;
        ClipOutput* m_ClipOutput = nullptr;
        ClipFloatRuns* m_FloatRuns = nullptr;
    };

    // Twice the most leaves one blend tree of any state of any layer can weigh at once, at least 2.
    uint32_t ComputeLeafCapacity(const ControllerConstant& constant);

    AnimationSet* CreateAnimationSet(const ControllerConstant& constant, uint32_t clipCount, memory::Allocator& allocator);
    void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);
    ClipMemories* CreateClipMemories(const AnimationSet& set, bool useReducedCounts, memory::Allocator& allocator);
    void DestroyClipMemories(ClipMemories* memories, memory::Allocator& allocator);
}
