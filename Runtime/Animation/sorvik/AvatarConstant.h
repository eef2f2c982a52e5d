/*
 * Holds the records of an avatar: skeletons, poses, joint axes, hands, colliders and the human
 * bone mapping, linked by offset pointers from AvatarConstant down. A record lists its fields
 * once, in a Transfer template, and the Blob type passed in decides what is done with them, so the
 * order of the calls in Transfer fixes the order of the data. References between elements are
 * plain integer indices, which start at -1 or all ones until they are set. FindAvatarConstantFault
 * is the check to run on a constant before code follows those indices.
 */
#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"

#include <cstdint>

// The avatar constant: the skeleton an Animator drives with its poses and joint axes and, for a humanoid,
// the human description mapping the standard human bones onto skeleton nodes.
namespace sorvik
{
    // Human bones, the index into Human::m_HumanBoneIndex, m_HumanBoneMass and m_ColliderIndex.
    enum HumanBone
    {
        // The values are implicit and index the per-bone arrays of Human, whose contents are
        // transferred by position. Inserting or reordering a name would attach existing data to
        // the wrong bones: kHead is 10 and kLeftShoulder is 11 as long as nothing is added before
        // them.
        kHips, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kSpine, kChest, kNeck, kHead,
        kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand,
        kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw,
        kHumanBoneCount
    };
    // Finger bones: 3 × finger + phalanx.
    constexpr int kHandBoneCount = 15;

    const char* GetHumanBoneName(int bone);

    struct Node
    {
        static constexpr const char* kTypeName = "Node";

        // An index into the same skeleton's m_Node; -1 marks a node without a parent. Parents have
        // to come before their children in the array.
        int32_t m_ParentId = -1;
        int32_t m_AxesId = -1;

        // Not const, so that a Blob may fill the fields as well as read them; one field list can
        // then serve both directions.
        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(m_ParentId, "m_ParentId");
            blob.Value(m_AxesId, "m_AxesId");
        }
    };

    struct Limit
    {
        static constexpr const char* kTypeName = "Limit";

        // Min starts above max in each lane, 1 against -1, so a default Limit is an inverted range
        // that no value satisfies.
        float4 m_Min{1.0f, 1.0f, 1.0f, 1.0f};
        float4 m_Max{-1.0f, -1.0f, -1.0f, -1.0f};

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_Min, "m_Min");
            blob.Record(m_Max, "m_Max");
        }
    };

    struct alignas(16) Axes
    {
        static constexpr const char* kTypeName = "Axes";
        // Three float4s, a Limit of two more and two 4-byte values: 48 + 32 + 8 = 88. The live
        // struct is rounded up to 96 by alignas(16), so sizeof cannot stand in for this. Keep it
        // in step with Transfer.
        static constexpr size_t kSerializedSize = 88;

        float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
        float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
        float4 m_Sgn{1.0f, 1.0f, 1.0f, 1.0f};
        Limit m_Limit;
        float m_Length = 1.0f;
        uint32_t m_Type = 3;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_PreQ, "m_PreQ");
            blob.Record(m_PostQ, "m_PostQ");
            blob.Record(m_Sgn, "m_Sgn");
            blob.Record(m_Limit, "m_Limit");
            blob.Value(m_Length, "m_Length");
            blob.Value(m_Type, "m_Type");
        }
    };

    // m_Node and m_ID share one count in the stream (written before each); a loaded skeleton whose two
    // counts differ is refused by the avatar's check.
    struct Skeleton
    {
        static constexpr const char* kTypeName = "Skeleton";

        OffsetPtrArray<Node> m_Node;
        OffsetPtrArray<uint32_t> m_ID;
        OffsetPtrArray<Axes> m_AxesArray;

        // Reads the count of m_Node alone, so using it to bound m_ID relies on the two counts
        // being equal.
        uint32_t GetNodeCount() const { return m_Node.m_Count; }

        template<class Blob>
        void Transfer(Blob& blob)
        {
            // The last argument is the alignment of the element block: 4 for the integer records,
            // 16 for Axes to match its alignas.
            blob.Array(m_Node, "m_Node", 4);
            blob.Array(m_ID, "m_ID", 4);
            blob.Array(m_AxesArray, "m_AxesArray", 16);
        }
    };

    struct alignas(16) SkeletonPose
    {
        static constexpr const char* kTypeName = "SkeletonPose";

        // One transform per node of the skeleton the pose is used with. The pose keeps no link to
        // that skeleton, so the sizes have to be compared from outside.
        OffsetPtrArray<xform> m_X;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(m_X, "m_X", 16);
        }
    };

    struct Hand
    {
        static constexpr const char* kTypeName = "Hand";

        Hand()
        {
            // Unmapped fingers read as -1. Without this loop the array would hold indeterminate
            // values, since it has no initialiser.
            for (int32_t& index : m_HandBoneIndex)
                index = -1;
        }

        int32_t m_HandBoneIndex[kHandBoneCount];

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.StaticVector(m_HandBoneIndex, "m_HandBoneIndex");
        }
    };

    struct alignas(16) Handle
    {
        static constexpr const char* kTypeName = "Handle";
        // 48 bytes of xform plus two 4-byte fields give 56, while the aligned live struct takes
        // 64.
        static constexpr size_t kSerializedSize = 56;

        xform m_X;
        uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
        uint32_t m_ID = 0xFFFFFFFFu;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_X, "m_X");
            blob.Value(m_ParentHumanIndex, "m_ParentHumanIndex");
            blob.Value(m_ID, "m_ID");
        }
    };

    struct alignas(16) Collider
    {
        static constexpr const char* kTypeName = "Collider";
        // 48 bytes of xform and eight 4-byte fields: 48 + 32 = 80, already a multiple of 16, so
        // the live struct has no tail padding.
        static constexpr size_t kSerializedSize = 80;

        xform m_X;
        uint32_t m_Type = 1;
        uint32_t m_XMotionType = 0;
        uint32_t m_YMotionType = 0;
        uint32_t m_ZMotionType = 0;
        float m_MinLimitX = 0.0f;
        float m_MaxLimitX = 0.0f;
        float m_MaxLimitY = 0.0f;
        float m_MaxLimitZ = 0.0f;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_X, "m_X");
            blob.Value(m_Type, "m_Type");
            blob.Value(m_XMotionType, "m_XMotionType");
            blob.Value(m_YMotionType, "m_YMotionType");
            blob.Value(m_ZMotionType, "m_ZMotionType");
            blob.Value(m_MinLimitX, "m_MinLimitX");
            blob.Value(m_MaxLimitX, "m_MaxLimitX");
            blob.Value(m_MaxLimitY, "m_MaxLimitY");
            blob.Value(m_MaxLimitZ, "m_MaxLimitZ");
        }
    };

    struct alignas(16) Human
    {
        static constexpr const char* kTypeName = "Human";

        // The per-bone arrays below have no initialisers, so their starting values have to come
        // from this constructor.
        Human();

        xform m_RootX;
        // A separate link from AvatarConstant::m_AvatarSkeleton, so an index valid in one skeleton
        // need not be valid in the other.
        OffsetPtr<Skeleton> m_Skeleton;
        OffsetPtr<SkeletonPose> m_SkeletonPose;
        OffsetPtr<Hand> m_LeftHand;
        OffsetPtr<Hand> m_RightHand;
        OffsetPtrArray<Handle> m_Handles;
        OffsetPtrArray<Collider> m_ColliderArray;
        // Three parallel arrays read with the same HumanBone value: kLeftHand is 17, so its
        // entries are at element 17 of each.
        int32_t m_HumanBoneIndex[kHumanBoneCount];
        float m_HumanBoneMass[kHumanBoneCount];
        int32_t m_ColliderIndex[kHumanBoneCount];
        float m_Scale = 1.0f;
        float m_ArmTwist = 0.5f;
        float m_ForeArmTwist = 0.5f;
        float m_UpperLegTwist = 0.5f;
        float m_LegTwist = 0.5f;
        float m_ArmStretch = 0.05f;
        float m_LegStretch = 0.05f;
        float m_FeetSpacing = 0.0f;
        bool m_HasLeftHand = false;
        bool m_HasRightHand = false;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Record(m_RootX, "m_RootX");
            blob.Pointer(m_Skeleton, "m_Skeleton", 8);
            blob.Pointer(m_SkeletonPose, "m_SkeletonPose", 16);
            blob.Pointer(m_LeftHand, "m_LeftHand", 4);
            blob.Pointer(m_RightHand, "m_RightHand", 4);
            blob.Array(m_Handles, "m_Handles", 16);
            blob.Array(m_ColliderArray, "m_ColliderArray", 16);
            blob.StaticVector(m_HumanBoneIndex, "m_HumanBoneIndex");
            blob.StaticVector(m_HumanBoneMass, "m_HumanBoneMass");
            blob.StaticVector(m_ColliderIndex, "m_ColliderIndex");
            blob.Value(m_Scale, "m_Scale");
            blob.Value(m_ArmTwist, "m_ArmTwist");
            blob.Value(m_ForeArmTwist, "m_ForeArmTwist");
            blob.Value(m_UpperLegTwist, "m_UpperLegTwist");
            blob.Value(m_LegTwist, "m_LegTwist");
            blob.Value(m_ArmStretch, "m_ArmStretch");
            blob.Value(m_LegStretch, "m_LegStretch");
            blob.Value(m_FeetSpacing, "m_FeetSpacing");
            blob.Value(m_HasLeftHand, "m_HasLeftHand");
            blob.Value(m_HasRightHand, "m_HasRightHand");
            // The two flags above take less than a word, so the record is closed with an alignment
            // step for whatever follows it.
            blob.Align();
        }
    };

    struct alignas(16) AvatarConstant
    {
        static constexpr const char* kTypeName = "AvatarConstant";
        static constexpr int kVersion = 3;

        OffsetPtr<Skeleton> m_AvatarSkeleton;
        OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
        OffsetPtr<SkeletonPose> m_DefaultPose;
        OffsetPtrArray<uint32_t> m_SkeletonNameIDArray;
        OffsetPtr<Human> m_Human;
        OffsetPtrArray<int32_t> m_HumanSkeletonIndexArray;
        OffsetPtrArray<int32_t> m_HumanSkeletonReverseIndexArray;
        int32_t m_RootMotionBoneIndex = -1;
        xform m_RootMotionBoneX;
        OffsetPtr<Skeleton> m_RootMotionSkeleton;
        OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
        OffsetPtrArray<int32_t> m_RootMotionSkeletonIndexArray;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Pointer(m_AvatarSkeleton, "m_AvatarSkeleton", 8);
            blob.Pointer(m_AvatarSkeletonPose, "m_AvatarSkeletonPose", 16);
            blob.Pointer(m_DefaultPose, "m_DefaultPose", 16);
            blob.Array(m_SkeletonNameIDArray, "m_SkeletonNameIDArray", 4);
            blob.Pointer(m_Human, "m_Human", 16);
            blob.Array(m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray", 4);
            blob.Array(m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray", 4);
            blob.Value(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
            blob.Record(m_RootMotionBoneX, "m_RootMotionBoneX");
            blob.Pointer(m_RootMotionSkeleton, "m_RootMotionSkeleton", 8);
            blob.Pointer(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose", 16);
            blob.Array(m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray", 4);
            blob.Align();
        }
    };

    // Null when every index of the constant lies within what it indexes (parents before children, axes,
    // pose sizes, index arrays, human and hand bones), else what is wrong.
    const char* FindAvatarConstantFault(const AvatarConstant& constant);
    // Whether the human maps every bone the pose code reads (hips, legs, feet, spine, head, arms, hands).
    bool HasRequiredHumanBones(const Human& human);
}
