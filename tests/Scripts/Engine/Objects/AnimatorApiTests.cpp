// The managed Animator against doubles of its managed calls: names are hashed before they reach the
// engine, the name-only Play passes layer -1 and minus infinity exactly, and state records answer
// name and tag questions by hash; handle references compare by their native handle.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Animation/Animator.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
namespace VE = VornaEngine;

// A stand-in hash: the text's length times 10 plus its first letter (0 for null).
int32_t HashDouble(dorvan::String* name)
{
    if (name == nullptr)
        return 0;
    const std::string text = dorvan::ToUtf8(name);
    return static_cast<int32_t>(text.size() * 10 + (text.empty() ? 0 : text[0]));
}

struct PlayArguments
{
    int32_t hash = 0;
    int32_t layer = 0;
    float time = 0.0f;
};
PlayArguments g_Played;
void PlayDouble(VE::Animator*, int32_t hash, int32_t layer, float time)
{
    g_Played = PlayArguments{hash, layer, time};
}

class AnimatorApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const InternalCallBinding doubles[] = {
            {"VornaEngine.Animator::StringToHash", reinterpret_cast<const void*>(&HashDouble)},
            {"VornaEngine.Animator::Play", reinterpret_cast<const void*>(&PlayDouble)},
        };
        RegisterInternalCalls(doubles);
    }
};
}  // namespace

TEST_F(AnimatorApiTest, PlayByNameHashesAndPassesItsDefaultsBitForBit)
{
    auto* animator = dorvan::New<VE::Animator>();
    dorvan::String* idle = dorvan::NewStringUtf8("Idle");
    animator->Play(idle);
    EXPECT_EQ(g_Played.hash, HashDouble(idle));
    EXPECT_EQ(g_Played.layer, -1);
    const float minusInfinity = -INFINITY;
    EXPECT_EQ(std::memcmp(&g_Played.time, &minusInfinity, sizeof(float)), 0);
    animator->Play(idle, 2, 0.5f);
    EXPECT_EQ(g_Played.layer, 2);
    EXPECT_EQ(g_Played.time, 0.5f);
}

TEST_F(AnimatorApiTest, StateRecordsAnswerByNamePathAndTagHash)
{
    dorvan::String* shortName = dorvan::NewStringUtf8("Walk");
    dorvan::String* fullPath = dorvan::NewStringUtf8("Base.Walk");
    dorvan::String* tag = dorvan::NewStringUtf8("Move");
    VE::AnimatorStateInfo info{};
    info.m_NameHash = HashDouble(shortName);
    info.m_PathHash = HashDouble(fullPath);
    info.tagHash = HashDouble(tag);
    EXPECT_TRUE(VE::AnimatorStateInfoIsName(info, shortName));
    EXPECT_TRUE(VE::AnimatorStateInfoIsName(info, fullPath));
    EXPECT_FALSE(VE::AnimatorStateInfoIsName(info, tag));
    EXPECT_TRUE(VE::AnimatorStateInfoIsTag(info, tag));
    EXPECT_FALSE(VE::AnimatorStateInfoIsTag(info, shortName));

    VE::AnimatorTransitionInfo transition{};
    transition.m_NameHash = HashDouble(shortName);
    transition.m_CustomNameHash = HashDouble(tag);
    EXPECT_TRUE(VE::AnimatorTransitionInfoIsName(transition, shortName));
    EXPECT_FALSE(VE::AnimatorTransitionInfoIsName(transition, tag));
    EXPECT_TRUE(VE::AnimatorTransitionInfoIsCustomName(transition, tag));
    EXPECT_FALSE(VE::AnimatorTransitionInfoIsCustomName(transition, shortName));
}

TEST(HandleReferenceTest, EqualityFollowsTheHandle)
{
    int records[2] = {};
    auto* first = dorvan::New<VE::HandleReference>();
    auto* second = dorvan::New<VE::HandleReference>();
    auto* state = dorvan::New<VE::AnimationState>();
    first->m_Ptr = &records[0];
    second->m_Ptr = &records[0];
    state->m_Ptr = &records[1];

    // Different managed objects with one handle are equal, whatever their class.
    EXPECT_TRUE(VE::HandleReference::OpEquality(first, second));
    EXPECT_TRUE(first->Equals(second));
    EXPECT_EQ(first->GetHashCode(), second->GetHashCode());
    EXPECT_FALSE(VE::HandleReference::OpEquality(first, state));
    EXPECT_TRUE(VE::HandleReference::OpInequality(first, state));
    state->m_Ptr = &records[0];
    EXPECT_TRUE(state->Equals(first));
    EXPECT_FALSE(VE::HandleReference::OpEquality(first, nullptr));

    // A reference whose record is gone equals null and every other null-like reference.
    second->m_Ptr = nullptr;
    EXPECT_TRUE(VE::HandleReference::OpEquality(second, nullptr));
    EXPECT_TRUE(VE::HandleReference::OpEquality(nullptr, second));
    EXPECT_TRUE(VE::HandleReference::OpEquality(nullptr, nullptr));
    EXPECT_TRUE(second->Equals(nullptr));
    EXPECT_EQ(second->GetHashCode(), 0);
    EXPECT_FALSE(first->Equals(second));

    // An object of another class compares as null.
    dorvan::Object* text = dorvan::NewStringUtf8("not a reference");
    EXPECT_FALSE(first->Equals(text));
    EXPECT_TRUE(second->Equals(text));
}

TEST(HandleReferenceTest, HashIsTheHandleTruncatedTo32Bits)
{
    auto* reference = dorvan::New<VE::HandleReference>();
    const uintptr_t handle = static_cast<uintptr_t>(0x12345678u) | (sizeof(void*) > 4 ? (uintptr_t{0x9a} << 32) : 0);
    reference->m_Ptr = reinterpret_cast<void*>(handle);
    EXPECT_EQ(reference->GetHashCode(), 0x12345678);
}
