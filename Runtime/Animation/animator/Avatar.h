#pragma once

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Player/ObjectUserList.h"
#include "Runtime/Player/NamedObject.h"

#include <cstdint>
#include <map>
#include <string>

// The transform hierarchy an Animator drives: one constant blob with the skeleton, its poses and axes and,
// for a humanoid, the human description; plus the names of the hashes used in it.
class Avatar : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Avatar)

    explicit Avatar(MemoryLabel label);
    ~Avatar() override;

    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;

    // Null while the avatar holds no constant (never loaded, or its constant was refused).
    const sorvik::AvatarConstant* GetAsset() const { return m_Avatar; }
    // A constant whose human skeleton has nodes and maps every bone the pose code reads.
    bool IsHuman() const;

    // Takes a constant built in this avatar's allocator (GetAllocator) and records its stream size.
    void SetAsset(sorvik::AvatarConstant* constant);
    sorvik::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }

    std::map<uint32_t, std::string>& GetTOS() { return m_TOS; }
    ObjectUserList& GetUserList() { return m_Users; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

private:
    void ReadConstant(BinaryReadTransfer& transfer);

    sorvik::memory::ChainedAllocator m_Allocator;
    sorvik::AvatarConstant* m_Avatar = nullptr;
    std::map<uint32_t, std::string> m_TOS;
    uint32_t m_AvatarSize = 0;
    ObjectUserList m_Users;
};

void RegisterAnimatorAssetClasses();
