#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/clip/Clip.h"
#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Animation/sorvik/PortTable.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "tests/Runtime/Animation/AnimatorAssetSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Animation/AnimationTestFixtures.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace animator_test;

namespace
{
    class AnimationSetTest : public MessageHandlerTest<AnimationObjectTest>
    {
    protected:
        // Clips linked with controllers tell them of their destruction.
        void InitializeHandlerClasses() override { AnimatorController::InitializeClass(); }

        AnimationClip* NewClip(const char* name, uint32_t dense, const std::vector<float>& constants, const std::vector<GenericBinding>& bindings)
        {
            AnimationClip* clip = ProduceNamed<AnimationClip>(name);
            FillMuscleClip(*clip, dense, constants, bindings);
            return clip;
        }

        sorvik::ControllerAnimationSet* Build(const std::vector<PPtr<AnimationClip>>& clips, bool withSkeletonMask = true)
        {
            ControllerShape shape;
            shape.withSkeletonMask = withSkeletonMask;
            m_Constant = BuildControllerConstant(m_Blob, shape);
            return sorvik::BuildControllerAnimationSet(m_Constant, clips, m_Heap);
        }

        static int16_t Map(const sorvik::ControllerAnimationSet& set, uint32_t clip, int map, uint32_t index)
        {
            return set.m_AnimationSet->m_ClipArray[clip].m_CurveMaps[map][index];
        }

        // The index of the value of that ID and type inside its typed part.
        static uint32_t IndexOf(const sorvik::ControllerAnimationSet& set, uint32_t id, uint32_t type)
        {
            for (const sorvik::ValueConstant& value : set.m_AnimationSet->m_AnimatedValues->m_ValueArray)
                if (value.m_ID == id && value.m_Type == type)
                    return value.m_Index;
            ADD_FAILURE() << "no value " << id;
            return 0;
        }

        sorvik::memory::ChainedAllocator m_Blob{4096};
        sorvik::memory::SorvikAllocator m_Heap{kMemAnimation};
        sorvik::ControllerConstant* m_Constant = nullptr;
    };

    const uint32_t kSpeed = NameID("Speed");
}

TEST_F(AnimationSetTest, BindingsMergeIntoAnimatedThenConstantValuesWithPerClipCurveMaps)
{
    const uint32_t gravity = sorvik::GetNodePortID(sorvik::kGravityWeightPort);
    GenericBinding sprite = FloatBindingOf(0, 212);
    sprite.isPPtrCurve = 1;
    // A: p1 animated (dense 0-2); p2 constant (1, 2, 3); the Speed parameter curve; the gravity weight; a
    // parameter curve of custom type 8; a sprite reference curve.
    AnimationClip* a = NewClip("A", 3, {1, 2, 3, 0.5f, 0.25f, 0.75f, 2.0f},
                               {TransformBindingOf(PathID(1), 1), TransformBindingOf(PathID(2), 1), FloatBindingOf(kSpeed, 95),
                                FloatBindingOf(gravity, 95), FloatBindingOf(NameID("Jump"), 95, 8), sprite});
    // B: p2 with the same constants; p3 constant (9, 9, 9).
    AnimationClip* b = NewClip("B", 0, {1, 2, 3, 9, 9, 9}, {TransformBindingOf(PathID(2), 1), TransformBindingOf(PathID(3), 1)});
    // C: p3 with other constants, so p3 is animated.
    AnimationClip* c = NewClip("C", 0, {4, 5, 6}, {TransformBindingOf(PathID(3), 1)});
    // D: a binding naming more curves than the clip holds contributes nothing.
    AnimationClip* d = NewClip("D", 1, {}, {FloatBindingOf(77), TransformBindingOf(PathID(4), 1)});
    AnimationClip* legacy = Produce<AnimationClip>();
    sorvik::ControllerAnimationSet* set = Build({a, b, c, d, legacy, PPtr<AnimationClip>()});
    ASSERT_NE(set, nullptr);
    const sorvik::AnimationSet& animation = *set->m_AnimationSet;

    // Transforms: animated p1, p3 first, then the constant p2 with its values.
    ASSERT_EQ(set->m_TransformBindingCount, 3u);
    EXPECT_EQ(set->m_AnimatedTransformCount, 2u);
    // Within each group in path-hash order.
    const bool p1First = PathID(1) < PathID(3);
    EXPECT_EQ(set->m_TransformBindings[0].m_Path, p1First ? PathID(1) : PathID(3));
    EXPECT_EQ(set->m_TransformBindings[1].m_Path, p1First ? PathID(3) : PathID(1));
    EXPECT_EQ(set->m_TransformBindings[2].m_Path, PathID(2));
    const uint32_t p1 = IndexOf(*set, PathID(1), sorvik::kPositionType);
    const uint32_t p2 = IndexOf(*set, PathID(2), sorvik::kPositionType);
    const uint32_t p3 = IndexOf(*set, PathID(3), sorvik::kPositionType);
    EXPECT_EQ(p2, 2u);
    ASSERT_EQ(set->m_ConstantValueCount, 3u);
    EXPECT_EQ(set->m_ConstantValues[2], 3.0f);
    // Floats: the two Animator curves (custom type 8 gets no value) and D's float; one reference binding.
    ASSERT_EQ(set->m_FloatBindingCount, 3u);
    ASSERT_EQ(set->m_ReferenceBindingCount, 1u);
    EXPECT_EQ(set->m_ReferenceBindings[0].classID, 212);
    for (uint64_t i = 0; i < set->m_FloatBindingCount; ++i)
        EXPECT_NE(set->m_FloatBindings[i].customType, 8);

    // The value constant: floats, the integer, then the transforms in list order.
    const sorvik::ValueArrayConstant& values = *animation.m_AnimatedValues;
    ASSERT_EQ(values.m_ValueArray.m_Count, 7u);
    EXPECT_EQ(values.m_ValueArray[3].m_Type, sorvik::kIntType);
    EXPECT_EQ(values.m_ValueArray[4].m_ID, set->m_TransformBindings[0].m_Path);
    EXPECT_EQ(values.m_ValueArray[6].m_ID, PathID(2));
    EXPECT_EQ(values.m_ValueArray[6].m_Index, 2u);

    // Curve maps: each clip's own curve index, -1 where it does not animate the value.
    using Maps = sorvik::AnimationSet;
    EXPECT_EQ(Map(*set, 0, Maps::kPositionMap, p1), 0);
    EXPECT_EQ(Map(*set, 0, Maps::kPositionMap, p3), -1);
    EXPECT_EQ(Map(*set, 0, Maps::kPositionMap, p2), 3);
    EXPECT_EQ(Map(*set, 1, Maps::kPositionMap, p1), -1);
    EXPECT_EQ(Map(*set, 1, Maps::kPositionMap, p3), 3);
    EXPECT_EQ(Map(*set, 1, Maps::kPositionMap, p2), 0);
    EXPECT_EQ(Map(*set, 2, Maps::kPositionMap, p3), 0);
    EXPECT_EQ(Map(*set, 0, Maps::kIntMap, 0), 9);
    EXPECT_EQ(Map(*set, 3, Maps::kPositionMap, 0), -1);
    EXPECT_EQ(Map(*set, 1, Maps::kFloatMap, 0), -1);
    EXPECT_EQ(animation.m_ClipArray[4].m_Clip, nullptr);
    EXPECT_EQ(animation.m_ClipArray[4].m_CurveMaps[0], nullptr);
    EXPECT_EQ(animation.m_ClipArray[5].m_ClipIndex, 5);
    // Curve counts to evaluate: up to the last animated binding.
    EXPECT_EQ(animation.m_ClipArray[1].m_TotalUsedCurves, 6);
    EXPECT_EQ(animation.m_ClipArray[2].m_TotalUsedCurves, 3);
    EXPECT_EQ(animation.m_ClipArray[3].m_TotalUsedCurves, 1);
    EXPECT_EQ(animation.m_PPtrStride, 4);

    // The Speed parameter is driven by its float; the gravity weight is found.
    int32_t speedFloat = -1;
    int32_t gravityFloat = -1;
    for (uint32_t i = 0; i < set->m_FloatBindingCount; ++i)
    {
        if (set->m_FloatBindings[i].attribute == kSpeed)
            speedFloat = int32_t(i);
        if (set->m_FloatBindings[i].attribute == gravity)
            gravityFloat = int32_t(i);
    }
    ASSERT_GE(speedFloat, 0);
    EXPECT_EQ(animation.m_ValueToCurveMap[0], speedFloat);
    EXPECT_EQ(animation.m_ValueToCurveMap[1], -1);
    EXPECT_EQ(animation.m_GravityWeightIndex, gravityFloat);
    EXPECT_EQ(Map(*set, 0, Maps::kFloatMap, uint32_t(speedFloat)), 6);

    // Layer 0 has no skeleton mask: everything. Layer 1 keeps floats and p1 (weight 1) only.
    const sorvik::ValueArrayMask& all = *animation.m_LayerMasks[0];
    const sorvik::ValueArrayMask& masked = *animation.m_LayerMasks[1];
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(all.m_PositionValues[i]);
    EXPECT_TRUE(all.m_IntValues[0]);
    EXPECT_TRUE(masked.m_PositionValues[p1]);
    EXPECT_FALSE(masked.m_PositionValues[p3]);
    EXPECT_FALSE(masked.m_PositionValues[p2]);  // weight 0
    EXPECT_TRUE(masked.m_FloatValues[0]);
    EXPECT_FALSE(masked.m_IntValues[0]);

    // Clip memories follow the entries: one per clip constant, one output for the largest.
    sorvik::ClipMemories* memories = sorvik::CreateClipMemories(animation, false, m_Heap);
    EXPECT_NE(memories->m_ClipMemories[0], nullptr);
    EXPECT_EQ(memories->m_ClipMemories[4], nullptr);
    sorvik::DestroyClipMemories(memories, m_Heap);
    sorvik::DestroyControllerAnimationSet(set, m_Heap);
}

TEST_F(AnimationSetTest, NoClipsGiveEmptyListsAndANullConstantGivesNoSet)
{
    sorvik::ControllerAnimationSet* set = Build({});
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_FloatBindingCount + set->m_ReferenceBindingCount + set->m_TransformBindingCount, 0u);
    EXPECT_EQ(set->m_AnimationSet->m_AnimatedValues->m_ValueArray.m_Count, 0u);
    EXPECT_EQ(set->m_AnimationSet->m_GravityWeightIndex, -1);
    EXPECT_EQ(set->m_AnimationSet->m_LayerCount, 2u);
    sorvik::ClipMemories* memories = sorvik::CreateClipMemories(*set->m_AnimationSet, true, m_Heap);
    EXPECT_EQ(memories->m_ClipMemories, nullptr);
    EXPECT_NE(memories->m_ClipOutput, nullptr);
    sorvik::DestroyClipMemories(memories, m_Heap);
    sorvik::DestroyControllerAnimationSet(set, m_Heap);
    EXPECT_EQ(sorvik::BuildControllerAnimationSet(nullptr, {}, m_Heap), nullptr);
    sorvik::DestroyControllerAnimationSet(nullptr, m_Heap);
    sorvik::DestroyClipMemories(nullptr, m_Heap);
}

TEST_F(AnimationSetTest, CurveIndicesBeyondTheMapsKeepMinusOneWithAReport)
{
    // 8192 rotations take curves 0-32767; the float after them sits at 32768.
    std::vector<GenericBinding> bindings;
    for (int i = 0; i < 8192; ++i)
        bindings.push_back(TransformBindingOf(PathID(100 + i), 2));
    bindings.push_back(FloatBindingOf(kSpeed, 95));
    AnimationClip* big = NewClip("Big", 32769, {}, bindings);
    ConsoleCapture console;
    sorvik::ControllerAnimationSet* set = Build({big});
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Map(*set, 0, sorvik::AnimationSet::kQuaternionMap, IndexOf(*set, PathID(100 + 8191), sorvik::kQuaternionType)), 32764);
    EXPECT_EQ(Map(*set, 0, sorvik::AnimationSet::kFloatMap, 0), -1);
    EXPECT_TRUE(console.Contains("The animation clip 'Big' has more curves than an animator controller can map"));
    sorvik::DestroyControllerAnimationSet(set, m_Heap);
}

TEST_F(AnimationSetTest, ALoadedControllerBuildsItsSetFromItsClips)
{
    AnimationClip* a = NewClip("A", 3, {}, {TransformBindingOf(PathID(1), 1)});
    AnimatorController* controller = Produce<AnimatorController>();
    controller->SetControllerConstant(BuildControllerConstant(controller->GetAllocator()));
    controller->m_AnimationClips = {a, a};
    AnimatorController* copy = Produce<AnimatorController>();
    ReadAsset(WriteAsset(*controller), *copy);
    copy->PostLoad(3);
    const sorvik::ControllerAnimationSet* set = copy->GetAnimationSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_AnimationSet->m_ClipCount, 2u);
    EXPECT_EQ(set->m_AnimatedTransformCount, 1u);
    EXPECT_EQ(set->m_AnimationSet->m_LeafCapacity, 4u);
    // Linked with each listed clip, the repeated one twice.
    EXPECT_EQ(a->GetUserList().GetUserCount(), 2);
    copy->PostLoad(3);
    EXPECT_EQ(copy->GetAnimationSet(), set);
}
