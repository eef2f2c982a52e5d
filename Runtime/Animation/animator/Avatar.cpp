/*
 * Loads, saves and checks the constant blob of an avatar, which lives in the avatar's own chained
 * allocator. TransferFields moves the recorded size, the blob and the hash names in that order;
 * reading goes through ReadConstant, which replaces the blob or leaves the avatar without one.
 * m_Avatar points into m_Allocator, so it has to be dropped before the allocator is reset. Users
 * hear kDidModifyAvatar after a load and again before the avatar goes away.
 */
#include "Runtime/Animation/animator/Avatar.h"

#include "Runtime/Animation/animator/AssetConstant.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/FieldRenames.h"

Avatar::Avatar(MemoryLabel label)
    : NamedObject(label), m_Allocator(sorvik::memory::ChainedAllocator::kAssetBlockSize), m_Users(*this)
{
}

Avatar::~Avatar()
{
    // Users are told while the constant is still whole, since GetAsset hands out pointers into it;
    // the reset below frees that memory.
    m_Users.SendMessageToUsers(kDidModifyAvatar);
    m_Users.Clear();
    m_Avatar = nullptr;
    m_Allocator.Reset();
}

void Avatar::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Avatar::RegisterClass, &Avatar::InitializeClass, nullptr, nullptr);
}

void Avatar::RegisterClass()
{
    if (GetClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    RegisterClassAfterBase<Avatar, NamedObject>(&ProduceObjectOfClass<Avatar>, false);
}

void Avatar::InitializeClass()
{
    RegisterFieldRename(sorvik::AvatarConstant::kTypeName, "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename(sorvik::AvatarConstant::kTypeName, "m_SkeletonPose", "m_AvatarSkeletonPose");
}

void Avatar::PostLoad(int)
{
    m_Users.SendMessageToUsers(kDidModifyAvatar);
}

bool Avatar::IsHuman() const
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return false;
    const sorvik::Human& human = *m_Avatar->m_Human;
    return !human.m_Skeleton.IsNull() && human.m_Skeleton->m_Node.m_Count > 0 && sorvik::HasRequiredHumanBones(human);
}

// Rebuilds the table from human skeleton nodes to avatar skeleton nodes, but only when its length
// differs from the human node count. With human IDs {7, 9} and avatar IDs {9, 4} the table becomes
// {-1, 0}, where -1 marks a node the avatar skeleton lacks.
void Avatar::CheckConsistency()
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull() || m_Avatar->m_Human->m_Skeleton.IsNull())
        return;
    const sorvik::Skeleton& humanSkeleton = *m_Avatar->m_Human->m_Skeleton;
    const uint32_t count = humanSkeleton.m_Node.m_Count;
    if (count == 0 || m_Avatar->m_HumanSkeletonIndexArray.m_Count == count)
        return;
    // Taken from the allocator that owns the constant, so the same Reset releases both. When it
    // fails, the old table stays in place.
    auto* indices = static_cast<int32_t*>(m_Allocator.Allocate(sizeof(int32_t) * count, 4));
    if (indices == nullptr)
        return;
    const sorvik::Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
    const uint32_t avatarNodes = avatarSkeleton != nullptr ? avatarSkeleton->m_ID.m_Count : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        indices[i] = -1;
        for (uint32_t j = 0; j < avatarNodes; ++j)
        {
            if (avatarSkeleton->m_ID[j] == humanSkeleton.m_ID[i])
            {
                indices[i] = static_cast<int32_t>(j);
                break;
            }
        }
    }
    m_Avatar->m_HumanSkeletonIndexArray.m_Data.Set(indices);
    m_Avatar->m_HumanSkeletonIndexArray.m_Count = count;
}

void Avatar::SetAsset(sorvik::AvatarConstant* constant)
{
    m_Avatar = constant;
    // Measured by writing the constant to a buffer, so this counts stream bytes, not the room
    // taken in memory.
    m_AvatarSize = constant != nullptr ? animator_detail::MeasureAssetConstant(m_Allocator, *constant) : 0;
}

void Avatar::ReadConstant(BinaryReadTransfer& transfer)
{
    // ReadAssetConstant resets the allocator before it reads, which would leave the old pointer
    // dangling.
    m_Avatar = nullptr;
    m_Avatar = animator_detail::ReadAssetConstant<sorvik::AvatarConstant>(
        transfer, m_Allocator, m_AvatarSize, "m_Avatar", "avatar", GetName(), GetInstanceID(), [](const sorvik::AvatarConstant& constant) {
            return sorvik::FindAvatarConstantFault(constant);
        });
    if (m_Avatar == nullptr)
    {
        m_AvatarSize = 0;
        return;
    }
    const sorvik::Human* human = m_Avatar->m_Human.Get();
    if (human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Node.m_Count > 0 && !sorvik::HasRequiredHumanBones(*human))
    {
        const std::string message = FormatToString(
            "The avatar '%s' lacks a human bone the pose computations need (hips, legs, feet, spine, head, arms or hands); it animates as a "
            "generic avatar.",
            GetName());
        LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeWarning, GetInstanceID(), 0);
    }
}

IMPLEMENT_OBJECT_TRANSFER(Avatar)

template<class TransferFunction>
void Avatar::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    NamedObject::TransferFields(transfer);
    // The size must precede the blob, as the reader opens its first block from it. With 10 bytes
    // left in the stream a size up to 160 is used and 161 is ignored.
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    if constexpr (TransferFunction::IsReading())
        ReadConstant(transfer);
    else if constexpr (TransferFunction::IsWriting())
        animator_detail::WriteAssetConstant(transfer, m_Allocator, m_Avatar, m_AvatarSize, "m_Avatar");
    else if constexpr (TransferFunction::IsTypeTree())
    {
        sorvik::AvatarConstant sample;
        sorvik::BlobTypeTree(transfer).Record(sample, "m_Avatar");
    }
    transfer.Transfer(m_TOS, "m_TOS");
}
