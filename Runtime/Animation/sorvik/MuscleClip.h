#pragma once

#include "Runtime/Animation/clip/Clip.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/sorvik/HumanPose.h"
#include "Runtime/Animation/sorvik/PoseMaths.h"

#include <cstdint>

// Reading a muscle clip by its named slots: the clip-time rule, the motion, root and goal transforms of a
// clip at a time, motion frames and root-motion deltas, and the humanoid step that turns a sampled frame
// into a human pose in motion space.
namespace sorvik
{
    // Slot groups of ClipMuscleConstant::m_IndexArray: seven slots each (translation x, y, z, rotation x,
    // y, z, w), then the body and finger muscles.
    constexpr int kMotionSlot = 0;
    constexpr int kRootSlot = 7;
    constexpr int kFirstGoalSlot = 14;
    constexpr int kFirstMuscleSlot = 42;
    constexpr int kLeftHandMuscleSlot = 94;
    constexpr int kRightHandMuscleSlot = 114;
    constexpr int kMuscleCurveNameSize = 128;

    // Root motion and feet of one clip leaf, blended by the layer stage.
    struct alignas(16) MotionOutput
    {
        xform m_DX;
        xform m_MotionX;
        xform m_MotionStartX;
        xform m_MotionStopX;
        xform m_PrevRootX;
        xform m_PrevLeftFootX;
        xform m_PrevRightFootX;
        xform m_TargetX;
        float m_GravityWeight = 0.0f;
    };
    void InitMotionOutput(MotionOutput& output);

    // The request of one clip leaf; times are normalized.
    struct ClipMuscleInput
    {
        float m_Time = 0.0f;
        float m_PreviousTime = 0.0f;
        int32_t m_TargetIndex = 0;  // 0 root motion, 1 body, 2 left foot, 3 right foot, 4 left hand, 5 right hand
        float m_TargetTime = 1.0f;
        bool m_Reverse = false;
        bool m_Mirror = false;
        float m_CycleOffset = 0.0f;
    };

    struct MuscleCurveID
    {
        uint32_t m_Slot;
        uint32_t m_ID;  // CRC-32 of the slot's name
    };

    // Fills the slot names and the (slot, ID) list sorted by ID; run once at start-up.
    void BuildMuscleCurveTable();
    // The slot's name; empty before the table is built.
    const char* GetMuscleCurveName(int slot);
    // kClipMuscleSlotCount entries, increasing ID.
    const MuscleCurveID* GetMuscleCurveIDs();

    // The clip time in seconds of a normalized time; writes the normalized value after the loop, clamp
    // and reverse rules.
    float ComputeClipTime(bool loop, bool reverse, float& normalizedValue, float normalizedTime, float startTime, float stopTime,
                          float cycleOffset);
    xform EvaluateClipMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
    xform EvaluateClipRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time);
    xform EvaluateClipGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, int goal, float time);
    uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
    bool ClipHasMotionCurves(const ClipMuscleConstant& constant);

    void ComputeGenericRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& output, ClipMemory& memory);

    void GetHumanPoseFromValues(const ClipMuscleConstant& constant, const ClipOutput& values, HumanPose& pose);
    void GetHumanPoseFromStartValues(const ClipMuscleConstant& constant, const OffsetPtrArray<ValueDelta>& deltas, HumanPose& pose);
    void GetClipPreviousRootAndFeet(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& output,
                                    ClipMemory& memory);
    void ComputeHumanClipPoseAndMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const ClipOutput& values,
                                       MotionOutput& output, HumanPose& pose, ClipMemory& memory);
}
