/*
 * Writes avatars to bytes, reads them into fresh objects and checks what survives, what is
 * repaired and what is refused. Most tests follow one path: BuildHumanoidAvatar fills an avatar,
 * the test edits its constant or its bytes, and Reload reads the result and runs CheckConsistency,
 * where the outcome shows in GetAsset, IsHuman and the console. The edits go through const_cast
 * because GetAsset hands out a const constant. The last tests cover the type tree and the messages
 * sent to an avatar's users.
 */
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Animation/AnimatorAssetSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Animation/AnimationTestFixtures.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace animator_test;

namespace
{
    // Fixture for creating and reloading avatars. The default name matters: console checks look
    // for 'Farmer', and one test computes a byte offset from its length.
    class AvatarTest : public AnimationObjectTest
    {
    protected:
        Avatar* NewAvatar(const char* name = "Farmer") { return ProduceNamed<Avatar>(name); }

        // Reads the bytes into a new avatar and then runs CheckConsistency, the step after which a
        // test can judge the constant. The source avatar is left alone, so both can be compared.
        Avatar* Reload(const Bytes& bytes)
        {
            Avatar* copy = NewAvatar();
            ReadAsset(bytes, *copy);
            copy->CheckConsistency();
            return copy;
        }
    };
}

// Compares single fields after a reload and then writes the copy again: equal bytes also cover the
// fields that are not checked by name.
TEST_F(AvatarTest, AHumanoidAvatarRoundTripsByteForByte)
{
    Avatar* avatar = NewAvatar();
    BuildHumanoidAvatar(*avatar);
    EXPECT_TRUE(avatar->IsHuman());
    EXPECT_GT(avatar->GetAvatarSize(), 0u);
    const Bytes bytes = WriteAsset(*avatar);

    Avatar* copy = Reload(bytes);
    ASSERT_NE(copy->GetAsset(), nullptr);
    EXPECT_TRUE(copy->IsHuman());
    EXPECT_EQ(copy->GetAvatarSize(), avatar->GetAvatarSize());
    // The recorded size opened the first block.
    EXPECT_EQ(copy->GetAllocator().GetFirstBlockCapacity(), avatar->GetAvatarSize());
    const sorvik::AvatarConstant& constant = *copy->GetAsset();
    EXPECT_EQ(constant.m_AvatarSkeleton->m_Node.m_Count, 17u);
    EXPECT_EQ(constant.m_AvatarSkeleton->m_Node[3].m_AxesId, 0);
    EXPECT_EQ(constant.m_Human->m_HumanBoneIndex[sorvik::kChest], 8);
    EXPECT_EQ(constant.m_Human->m_LeftHand->m_HandBoneIndex[0], 15);
    // The right hand has no finger bones here; -1 is a valid entry that means no bone.
    EXPECT_EQ(constant.m_Human->m_RightHand->m_HandBoneIndex[0], -1);
    EXPECT_FLOAT_EQ(constant.m_Human->m_Scale, 1.25f);
    EXPECT_EQ(constant.m_RootMotionBoneIndex, 1);
    EXPECT_EQ(copy->GetTOS().size(), 2u);
    EXPECT_EQ(WriteAsset(*copy), bytes);
}

// CheckConsistency leaves an avatar without a constant as it is, while writing creates a default
// constant and stores it in the avatar. That is why GetAsset is null before WriteAsset and set
// after it.
TEST_F(AvatarTest, ANeverLoadedAvatarWritesACompleteDefaultConstantAndKeepsIt)
{
    Avatar* avatar = NewAvatar();
    EXPECT_EQ(avatar->GetAsset(), nullptr);
    EXPECT_FALSE(avatar->IsHuman());
    avatar->CheckConsistency();
    EXPECT_EQ(avatar->GetAsset(), nullptr);

    const Bytes bytes = WriteAsset(*avatar);
    ASSERT_NE(avatar->GetAsset(), nullptr);
    const sorvik::Human& human = *avatar->GetAsset()->m_Human;
    float total = 0.0f;
    for (float mass : human.m_HumanBoneMass)
        total += mass;
    EXPECT_NEAR(total, 1.0f, 1e-5f);
    // Masses are stored as shares of the total 82.5, so the chest holds 24 / 82.5, about 0.291,
    // and the shares add up to 1.
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[sorvik::kChest], 24.0f / 82.5f);
    EXPECT_EQ(avatar->GetAsset()->m_RootMotionBoneIndex, -1);

    Avatar* copy = Reload(bytes);
    ASSERT_NE(copy->GetAsset(), nullptr);
    // A human record with an empty skeleton: not humanoid.
    EXPECT_FALSE(copy->IsHuman());
    EXPECT_EQ(WriteAsset(*copy), bytes);
}

TEST_F(AvatarTest, TheRepairRebuildsTheHumanIndexArrayFromNodeIDs)
{
    Avatar* avatar = NewAvatar();
    BuildHumanoidAvatar(*avatar, false);
    // A human node whose ID names no avatar node maps to -1.
    sorvik::AvatarConstant* constant = const_cast<sorvik::AvatarConstant*>(avatar->GetAsset());
    // Changed before writing, so the reload meets a human skeleton node whose ID it cannot match.
    constant->m_Human->m_Skeleton->m_ID[4] = 12345;
    Avatar* copy = Reload(WriteAsset(*avatar));
    ASSERT_NE(copy->GetAsset(), nullptr);
    const sorvik::AvatarConstant& repaired = *copy->GetAsset();
    ASSERT_EQ(repaired.m_HumanSkeletonIndexArray.m_Count, 16u);
    // Human node i belongs to avatar node i + 1 in this skeleton: 0 maps to 1 and 15 to 16. Node 4
    // would map to 5 but for its changed ID.
    EXPECT_EQ(repaired.m_HumanSkeletonIndexArray[0], 1);
    EXPECT_EQ(repaired.m_HumanSkeletonIndexArray[4], -1);
    EXPECT_EQ(repaired.m_HumanSkeletonIndexArray[15], 16);
    EXPECT_EQ(repaired.m_HumanSkeletonReverseIndexArray.m_Count, 17u);
    // The reverse direction still leads from avatar node 5 to human node 4, although the forward
    // entry is now -1.
    EXPECT_EQ(repaired.m_HumanSkeletonReverseIndexArray[5], 4);
}

TEST_F(AvatarTest, NamesAreWrittenInIdOrderAndARepeatedIdKeepsItsFirstName)
{
    Avatar* avatar = NewAvatar();
    // Inserted in descending order on purpose, so the ascending order in the bytes cannot come
    // from the order of insertion.
    avatar->GetTOS()[9] = "nine";
    avatar->GetTOS()[2] = "two";
    Bytes bytes = WriteAsset(*avatar);
    // The last entries: count, (2, "two"), (9, "nine"); every string is aligned to 4 bytes.
    const size_t secondEntry = bytes.size() - 12;
    uint32_t id = 0;
    std::memcpy(&id, &bytes[secondEntry], 4);
    ASSERT_EQ(id, 9u);
    uint32_t firstID = 0;
    std::memcpy(&firstID, &bytes[secondEntry - 12], 4);
    EXPECT_EQ(firstID, 2u);
    const uint32_t repeated = 2;
    // The data now holds ID 2 twice, first as "two" and then as "nine"; the map must end up with
    // one entry.
    std::memcpy(&bytes[secondEntry], &repeated, 4);
    Avatar* copy = Reload(bytes);
    ASSERT_EQ(copy->GetTOS().size(), 1u);
    EXPECT_EQ(copy->GetTOS()[2], "two");
}

// A missing foot is a milder case than a bad index: the constant is kept and the avatar merely
// stops being human, with a console message on reload.
TEST_F(AvatarTest, AnAvatarWithoutABoneThePoseCodeNeedsAnimatesAsGeneric)
{
    Avatar* avatar = NewAvatar();
    BuildHumanoidAvatar(*avatar);
    const_cast<sorvik::AvatarConstant*>(avatar->GetAsset())->m_Human->m_HumanBoneIndex[sorvik::kLeftFoot] = -1;
    EXPECT_FALSE(avatar->IsHuman());
    // The capture has to exist before Reload, which is where the message is written.
    ConsoleCapture console;
    Avatar* copy = Reload(WriteAsset(*avatar));
    ASSERT_NE(copy->GetAsset(), nullptr);
    EXPECT_FALSE(copy->IsHuman());
    EXPECT_TRUE(console.Contains("The avatar 'Farmer' lacks a human bone"));
}

TEST_F(AvatarTest, ConstantsWithIndicesOutsideTheirArraysAreRefused)
{
    using Constant = sorvik::AvatarConstant;
    // Each entry breaks one rule in an otherwise valid avatar. With 17 avatar nodes and 16 human
    // nodes, the indices 17 and 16 are the first ones out of range. Parents must come before their
    // children, and -1 means none, so -7 and -2 test the other end. Shortened counts test arrays
    // that must match the number of nodes.
    const std::pair<const char*, std::function<void(Constant&)>> faults[] = {
        {"child before parent", [](Constant& c) { c.m_AvatarSkeleton->m_Node[2].m_ParentId = 5; }},
        {"self parent", [](Constant& c) { c.m_AvatarSkeleton->m_Node[2].m_ParentId = 2; }},
        {"negative parent", [](Constant& c) { c.m_AvatarSkeleton->m_Node[2].m_ParentId = -7; }},
        {"axes", [](Constant& c) { c.m_AvatarSkeleton->m_Node[4].m_AxesId = 1; }},
        {"id count", [](Constant& c) { c.m_AvatarSkeleton->m_ID.m_Count = 16; }},
        {"pose count", [](Constant& c) { c.m_DefaultPose->m_X.m_Count = 3; }},
        {"human pose count", [](Constant& c) { c.m_Human->m_SkeletonPose->m_X.m_Count = 3; }},
        {"human parent", [](Constant& c) { c.m_Human->m_Skeleton->m_Node[0].m_ParentId = 3; }},
        {"human bone", [](Constant& c) { c.m_Human->m_HumanBoneIndex[sorvik::kJaw] = 16; }},
        {"collider", [](Constant& c) { c.m_Human->m_ColliderIndex[sorvik::kHips] = 1; }},
        {"finger", [](Constant& c) { c.m_Human->m_LeftHand->m_HandBoneIndex[14] = 99; }},
        {"human index", [](Constant& c) { c.m_HumanSkeletonIndexArray[3] = 17; }},
        {"reverse index", [](Constant& c) { c.m_HumanSkeletonReverseIndexArray[3] = 16; }},
        {"reverse count", [](Constant& c) { c.m_HumanSkeletonReverseIndexArray.m_Count = 5; }},
        {"root motion bone", [](Constant& c) { c.m_RootMotionBoneIndex = 17; }},
        {"root motion index", [](Constant& c) { c.m_RootMotionSkeletonIndexArray[1] = -2; }},
        {"name ids", [](Constant& c) { c.m_SkeletonNameIDArray.m_Count = 4; }},
    };
    for (const auto& [name, fault] : faults)
    {
        SCOPED_TRACE(name);
        // A new avatar per entry keeps one fault from hiding the next.
        Avatar* avatar = NewAvatar();
        BuildHumanoidAvatar(*avatar);
        fault(*const_cast<Constant*>(avatar->GetAsset()));
        ConsoleCapture console;
        Avatar* copy = Reload(WriteAsset(*avatar));
        EXPECT_EQ(copy->GetAsset(), nullptr);
        EXPECT_FALSE(copy->IsHuman());
        // Refusal also gives back the memory: the allocator holds no block, so no part of the
        // constant stays behind.
        EXPECT_EQ(copy->GetAllocator().GetBlockCount(), 0);
        EXPECT_TRUE(console.Contains("The avatar 'Farmer' cannot be loaded"));
    }
}

TEST_F(AvatarTest, TruncatedDataAndAnImplausibleSizeAreHandled)
{
    Avatar* avatar = NewAvatar();
    BuildHumanoidAvatar(*avatar);
    const Bytes bytes = WriteAsset(*avatar);
    // The cuts fall near the start, in the middle and shortly before the end, so reading stops in
    // different parts of the data.
    for (size_t length : {size_t(20), bytes.size() / 2, bytes.size() - 40})
    {
        ConsoleCapture console;
        Avatar* copy = Reload(Bytes(bytes.begin(), bytes.begin() + length));
        EXPECT_EQ(copy->GetAsset(), nullptr) << length;
    }
    // m_AvatarSize follows the name ("Farmer": length, 6 characters, 2 padding).
    Bytes huge = bytes;
    const uint32_t size = 0x7FFFFFFF;
    std::memcpy(&huge[12], &size, 4);
    // The data itself is complete and the size is just a hint for the first block, so the avatar
    // loads, with that block below 1 MiB (1 << 20 bytes).
    Avatar* copy = Reload(huge);
    ASSERT_NE(copy->GetAsset(), nullptr);
    EXPECT_LT(copy->GetAllocator().GetFirstBlockCapacity(), 1u << 20);
}

TEST_F(AvatarTest, TheTypeTreeNamesTheConstantsRecords)
{
    Avatar* avatar = NewAvatar();
    TypeTree root;
    GenerateTypeTree(*avatar, root, 0);
    EXPECT_EQ(root.m_Type, "Avatar");
    EXPECT_EQ(root.m_Version, 1);
    // An OffsetPtr adds a "data" level to the path and an array adds "Array.data"; paths that
    // leave these out would not be found.
    const std::pair<const char*, const char*> fields[] = {
        {"m_AvatarSize", "unsigned int"},
        {"m_Avatar", "AvatarConstant"},
        {"m_Avatar.m_AvatarSkeleton", "OffsetPtr"},
        {"m_Avatar.m_AvatarSkeleton.data", "Skeleton"},
        {"m_Avatar.m_AvatarSkeleton.data.m_AxesArray.Array.data", "Axes"},
        {"m_Avatar.m_AvatarSkeleton.data.m_AxesArray.Array.data.m_Limit", "Limit"},
        {"m_Avatar.m_Human.data.m_HumanBoneMass", "staticvector"},
        {"m_Avatar.m_Human.data.m_LeftHand.data", "Hand"},
        {"m_Avatar.m_RootMotionBoneX", "xform"},
        {"m_Avatar.m_RootMotionSkeletonIndexArray", "vector"},
        {"m_TOS", "map"},
    };
    for (const auto& [path, type] : fields)
    {
        const TypeTree* node = TypeTree::FindChildByPath(root, path);
        ASSERT_NE(node, nullptr) << path;
        EXPECT_EQ(node->m_Type, type) << path;
    }
    EXPECT_EQ(TypeTree::FindChildByPath(root, "m_Avatar")->m_Version, 3);
}

namespace
{
    // Runs the avatar fixture with message recording; the override selects the message the
    // recording user listens for.
    class AvatarUsersTest : public MessageHandlerTest<AvatarTest>
    {
    protected:
        const MessageIdentifier* ClipUserMessage() const override { return &kDidModifyAvatar; }
    };
}

TEST_F(AvatarUsersTest, UsersHearOfALoadAndOfTheDestruction)
{
    Avatar* avatar = NewAvatar();
    AnimationClip* user = Produce<AnimationClip>();
    ObjectUserList::AddUser(user->GetUserList(), avatar->GetUserList());
    avatar->PostLoad(3);
    // Loading sends one message. Destroying the avatar sends a second one and also removes the
    // link, which leaves the user's own list empty.
    EXPECT_EQ(Received(), std::vector<Object*>{user});
    DestroySingleObject(avatar);
    EXPECT_EQ(Received().size(), 2u);
    EXPECT_EQ(user->GetUserList().GetUserCount(), 0);
}
