#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"

#include <cstdint>

// The humanoid body as the runtime passes it between stages: the body root, look-at values, the four IK
// goals, both hands and the body muscle values. Plain, pointer-free and 16-byte aligned, so it is copied
// as a block.
namespace sorvik
{
    // Goal order of m_GoalArray.
    enum HumanGoalIndex
    {
        kLeftFootGoal = 0,
        kRightFootGoal,
        kLeftHandGoal,
        kRightHandGoal,
        kLastGoal
    };

    constexpr int kHandMuscleCount = 20;    // 5 fingers x 4 muscles: index 4 x finger + muscle
    constexpr int kBodyMuscleCount = 52;

    // Bits of a HumanPoseMask (bit n of the 64-bit mask): the root, the body muscles, the goals and each
    // hand's finger muscles; bits 59 to 63 name no part.
    constexpr int kMaskRootBit = 0;
    constexpr int kMaskFirstMuscleBit = 1;
    constexpr int kMaskFirstGoalBit = kMaskFirstMuscleBit + kBodyMuscleCount;
    constexpr int kMaskLeftHandBit = kMaskFirstGoalBit + kLastGoal;
    constexpr int kMaskRightHandBit = kMaskLeftHandBit + 1;
    constexpr uint64_t kFullHumanPoseMask = (uint64_t(1) << (kMaskRightHandBit + 1)) - 1;

    struct alignas(16) HumanGoal
    {
        static constexpr const char* kTypeName = "HumanGoal";
        static constexpr size_t kSerializedSize = xform::kSerializedSize + 8;

        xform m_X;
        float m_WeightT = 0.0f;
        float m_WeightR = 0.0f;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_X, "m_X");
            blob.Value(m_WeightT, "m_WeightT");
            blob.Value(m_WeightR, "m_WeightR");
        }
    };

    struct alignas(16) HandPose
    {
        static constexpr const char* kTypeName = "HandPose";

        xform m_GrabX;
        float m_DoFArray[kHandMuscleCount] = {};
        float m_Override = 0.0f;
        float m_CloseOpen = 0.0f;
        float m_InOut = 0.0f;
        float m_Grab = 0.0f;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_GrabX, "m_GrabX");
            blob.StaticVector(m_DoFArray, "m_DoFArray");
            blob.Value(m_Override, "m_Override");
            blob.Value(m_CloseOpen, "m_CloseOpen");
            blob.Value(m_InOut, "m_InOut");
            blob.Value(m_Grab, "m_Grab");
        }
    };

    // The default pose: root and goals identity with zero weights, look-at values zero, default hands and
    // every muscle 0.
    struct alignas(16) HumanPose
    {
        static constexpr const char* kTypeName = "HumanPose";

        xform m_RootX;
        float4 m_LookAtPosition{0.0f, 0.0f, 0.0f, 0.0f};
        float4 m_LookAtWeight{0.0f, 0.0f, 0.0f, 0.0f};
        HumanGoal m_GoalArray[kLastGoal];
        HandPose m_LeftHandPose;
        HandPose m_RightHandPose;
        float m_DoFArray[kBodyMuscleCount] = {};

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_RootX, "m_RootX");
            blob.Record(m_LookAtPosition, "m_LookAtPosition");
            blob.Record(m_LookAtWeight, "m_LookAtWeight");
            blob.StaticVector(m_GoalArray, "m_GoalArray");
            blob.Record(m_LeftHandPose, "m_LeftHandPose");
            blob.Record(m_RightHandPose, "m_RightHandPose");
            blob.StaticVector(m_DoFArray, "m_DoFArray");
        }
    };
}
