#pragma once

// Builders of small avatars and controllers for the animator asset tests and the fuzz seeds.

#include "Runtime/Animation/animator/Avatar.h"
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

    template<class T>
    void FillBlobArray(sorvik::memory::Allocator& allocator, sorvik::OffsetPtrArray<T>& array, const std::vector<T>& values)
    {
        array.m_Count = static_cast<uint32_t>(values.size());
        array.m_Data.Set(nullptr);
        if (values.empty())
            return;
        T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), alignof(T) < 4 ? 4 : alignof(T)));
        for (size_t i = 0; i < values.size(); ++i)
            new (&elements[i]) T(values[i]);
        array.m_Data.Set(elements);
    }

    inline uint32_t PathID(int node) { return sorvik::ComputeNameCRC32(("Root/n" + std::to_string(node)).c_str()); }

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
        allocator.Reset();
        auto* constant = allocator.Construct<sorvik::AvatarConstant>(16);
        const int avatarNodes = 17;
        std::vector<int> parents;
        std::vector<uint32_t> ids;
        for (int i = 0; i < avatarNodes; ++i)
        {
            parents.push_back(i - 1);
            ids.push_back(PathID(i));
        }
        sorvik::Skeleton* skeleton = MakeSkeleton(allocator, parents, ids);
        FillBlobArray(allocator, skeleton->m_AxesArray, std::vector<sorvik::Axes>(1));
        skeleton->m_Node[3].m_AxesId = 0;
        constant->m_AvatarSkeleton.Set(skeleton);
        constant->m_AvatarSkeletonPose.Set(MakePose(allocator, avatarNodes));
        constant->m_DefaultPose.Set(MakePose(allocator, avatarNodes));
        FillBlobArray(allocator, constant->m_SkeletonNameIDArray, ids);

        auto* human = allocator.Construct<sorvik::Human>(16);
        std::vector<int> humanParents;
        std::vector<uint32_t> humanIDs;
        std::vector<int32_t> humanToAvatar;
        std::vector<int32_t> avatarToHuman(avatarNodes, -1);
        for (int i = 0; i + 1 < avatarNodes; ++i)
        {
            humanParents.push_back(i - 1);
            humanIDs.push_back(ids[i + 1]);
            humanToAvatar.push_back(i + 1);
            avatarToHuman[i + 1] = i;
        }
        human->m_Skeleton.Set(MakeSkeleton(allocator, humanParents, humanIDs));
        human->m_SkeletonPose.Set(MakePose(allocator, humanParents.size()));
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
        human->m_ColliderIndex[sorvik::kHead] = 0;
        FillBlobArray(allocator, human->m_Handles, std::vector<sorvik::Handle>(1));
        human->m_Scale = 1.25f;
        constant->m_Human.Set(human);
        if (withHumanIndexArray)
            FillBlobArray(allocator, constant->m_HumanSkeletonIndexArray, humanToAvatar);
        FillBlobArray(allocator, constant->m_HumanSkeletonReverseIndexArray, avatarToHuman);
        constant->m_RootMotionBoneIndex = 1;
        constant->m_RootMotionSkeleton.Set(MakeSkeleton(allocator, {-1, 0}, {ids[0], ids[1]}));
        constant->m_RootMotionSkeletonPose.Set(MakePose(allocator, 2));
        FillBlobArray(allocator, constant->m_RootMotionSkeletonIndexArray, std::vector<int32_t>{0, 1});
        avatar.SetAsset(constant);
        avatar.GetTOS()[ids[1]] = "Root/n1";
        avatar.GetTOS()[ids[0]] = "Root/n0";
    }

    template<class Asset>
    Bytes WriteAsset(Asset& asset)
    {
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        asset.TransferWrite(transfer);
        transfer.GetCachedWriter().CompleteWriting();
        return Bytes(buffer.begin(), buffer.end());
    }

    template<class Asset>
    void ReadAsset(const Bytes& bytes, Asset& asset)
    {
        DynamicArray<uint8_t> buffer;
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        asset.TransferRead(transfer);
        transfer.GetCachedReader().End();
    }
}
