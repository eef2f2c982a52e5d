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

    // Per goal, the human bone it stands for and the limb chain that IK bends for it (upper, middle, end),
    // as human bone numbers.
    struct HumanGoalChain
    {
        int bone;
        int upper;
        int middle;
        int end;
    };
    constexpr HumanGoalChain kHumanGoalChains[kLastGoal] = {{5, 1, 3, 5}, {6, 2, 4, 6}, {17, 13, 15, 17}, {18, 14, 16, 18}};

    // The body muscles in m_DoFArray order; also the curve names of the muscles. Groups: 0-5 spine and chest,
    // 6-11 neck and head, 12-15 eyes, 16-17 jaw, 18-25 left leg, 26-33 right leg, 34-42 left arm, 43-51
    // right arm (each right side in the order of its left).
    constexpr const char* kBodyMuscleNames[kBodyMuscleCount] = {
        "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
        "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right",
        "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out",
        "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back",
        "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch",
        "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
        "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
        "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
        "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up",
        "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out",
        "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back",
        "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch",
        "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out",
    };

    // Bits of a HumanPoseMask (bit n of the 64-bit mask): the root, the body muscles, the goals and each
    // hand's finger muscles; bits 59 to 63 name no part.
    constexpr int kMaskRootBit = 0;
    constexpr int kMaskFirstMuscleBit = 1;
    constexpr int kMaskFirstGoalBit = kMaskFirstMuscleBit + kBodyMuscleCount;
    constexpr int kMaskLeftHandBit = kMaskFirstGoalBit + kLastGoal;
    constexpr int kMaskRightHandBit = kMaskLeftHandBit + 1;
    constexpr uint64_t kFullHumanPoseMask = (uint64_t(1) << (kMaskRightHandBit + 1)) - 1;
    constexpr uint64_t HumanPoseMaskBit(int bit) { return uint64_t(1) << bit; }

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
        void TransferRead(BlobReader& pass);
        void TransferWrite(BlobWriter& pass);
        void TransferTypeTree(BlobTypeTree& pass);
    };
}
