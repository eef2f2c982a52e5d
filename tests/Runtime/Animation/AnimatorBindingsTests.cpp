// An Animator's scene bindings: which transform bindings survive the constant-clip optimisation, where
// the root's own curves sit, the default values read from the scene, the write-back of values and the
// forgetting of destroyed objects; the skeleton node bindings of a humanoid avatar.

#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/ValueArray.h"
#include "tests/Runtime/Animation/AnimatorAssetSupport.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A controller binding set made by hand: transform bindings (animated first), their constants, float
// bindings, and the value constant laid out as the controller builds it (floats, integers, transforms).
struct HandMadeSet
{
    explicit HandMadeSet(sorvik::memory::Allocator& allocator) : heap(allocator) {}
    ~HandMadeSet()
    {
        sorvik::DestroyValueArrayConstant(animationSet.m_AnimatedValues, heap);
    }

    void Build(uint64_t animated)
    {
        set.m_AnimatedTransformCount = animated;
        set.m_TransformBindingCount = transforms.size();
        set.m_TransformBindings = transforms.data();
        set.m_ConstantValueCount = constants.size();
        set.m_ConstantValues = constants.data();
        set.m_FloatBindingCount = floats.size();
        set.m_FloatBindings = floats.data();
        const uint32_t count = static_cast<uint32_t>(floats.size() + transforms.size());
        animationSet.m_AnimatedValues = sorvik::CreateValueArrayConstant(sorvik::kFloatType, count, heap);
        sorvik::ValueConstant* values = animationSet.m_AnimatedValues->m_ValueArray.begin();
        uint32_t v = 0;
        for (uint32_t i = 0; i < floats.size(); ++i)
            values[v++] = sorvik::ValueConstant{floats[i].attribute, 0, sorvik::kFloatType, i};
        uint32_t counters[3] = {};
        for (const sorvik::TransformBinding& binding : transforms)
        {
            const int kind = binding.m_Attribute == 3 ? 2 : binding.m_Attribute == 2 ? 1 : 0;
            const uint32_t type = kind == 2 ? sorvik::kScaleType : kind == 1 ? sorvik::kQuaternionType : sorvik::kPositionType;
            values[v++] = sorvik::ValueConstant{binding.m_Path, 0, type, counters[kind]++};
        }
        set.m_AnimationSet = &animationSet;
    }

    sorvik::memory::Allocator& heap;
    std::vector<sorvik::TransformBinding> transforms;
    std::vector<float> constants;
    std::vector<GenericBinding> floats;
    sorvik::AnimationSet animationSet;
    sorvik::ControllerAnimationSet set;
};

uint32_t Path(const char* path)
{
    return AnimationBindings::HashText(path);
}
}  // namespace

class AnimatorBindingsTest : public LegacyAnimationTest
{
protected:
    void TearDown() override
    {
        AnimationBindings::ClearScriptFieldTables();
        LegacyAnimationTest::TearDown();
    }

    // root / arm / hand, plus "gone" below root, with the constant set:
    //   animated: root position, arm/hand position
    //   constant: arm rotation (identity), arm scale (1,1,1), "nowhere" position (no transform), gone position (0,0,0)
    void MakeScene(HandMadeSet& made)
    {
        m_Root = &Node("root");
        m_Arm = &Node("arm", m_Root);
        m_Hand = &Node("hand", m_Arm);
        m_Gone = &Node("gone", m_Root);
        made.transforms = {{0, 1}, {Path("arm/hand"), 1}, {Path("arm"), 2}, {Path("arm"), 3}, {Path("nowhere"), 1}, {Path("gone"), 1}};
        made.constants = {0, 0, 0, 1, /*scale*/ 1, 1, 1, /*nowhere*/ 5, 5, 5, /*gone*/ 0, 0, 0};
        GenericBinding x;
        x.path = Path("arm");
        x.attribute = AnimationBindings::HashText("m_LocalPosition.x");
        x.classID = 4;
        GenericBinding y = x;
        y.attribute = AnimationBindings::HashText("m_LocalPosition.y");
        GenericBinding missing = x;
        missing.path = Path("nowhere");
        made.floats = {x, y, missing};
        made.Build(2);
    }

    sorvik::memory::SorvikAllocator m_Heap{kMemAnimation};
    GameObject* m_Root = nullptr;
    GameObject* m_Arm = nullptr;
    GameObject* m_Hand = nullptr;
    GameObject* m_Gone = nullptr;
};

// With every constant binding already holding, only the animated ones stay and the constant-clip flag
// is set; one differing constant keeps every constant binding up to it. The root's position curve is
// recorded as the root position index.
TEST_F(AnimatorBindingsTest, ConstantBindingsThatHoldAreDroppedAndTheRootIsIndexed)
{
    HandMadeSet made(m_Heap);
    MakeScene(made);
    struct Case
    {
        const char* name;
        bool optimise;
        Vector3f armScale;
        uint32_t kept;
        uint8_t constantClip;
    };
    const Case cases[] = {
        {"all hold", true, Vector3f(1, 1, 1), 2, 1},
        {"scale differs", true, Vector3f(1, 1.0001f, 1), 4, 0},
        {"below tolerance", true, Vector3f(1, 1.000001f, 1), 2, 1},
        {"optimisation off", false, Vector3f(1, 1, 1), 6, 0},
    };
    for (const Case& c : cases)
    {
        m_Arm->GetTransform()->SetLocalScale(c.armScale);
        GenericBindingSet* set = AnimatorBindings::CreateGenericBindings(made.set, *m_Root->GetTransform(), nullptr, nullptr,
                                                                        c.optimise, m_Heap);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->transformCount, c.kept) << c.name;
        EXPECT_EQ(set->constantClip, c.constantClip) << c.name;
        EXPECT_EQ(set->rootPosition, 0) << c.name;
        EXPECT_EQ(set->rootRotation, -1) << c.name;
        EXPECT_EQ(set->transformBits, c.kept >= 4 ? 11 : 3) << c.name;
        ASSERT_NE(set->evaluation, nullptr);
        // The value layout: 3 floats then the kept transform values.
        EXPECT_EQ(set->evaluation->m_BindingConstant->m_ValueArray.m_Count, 3 + c.kept) << c.name;
        EXPECT_TRUE(AnimatorBindings::HasRootTransformBinding(*set));
        AnimatorBindings::DestroyGenericBindings(set, m_Heap);
    }
}

// Defaults come from the scene; float targets bind through the field tables; writes skip the root,
// leave notifications pending until NotifyTransformsChanged, and the root's curves go through
// WriteRootTransformValues.
TEST_F(AnimatorBindingsTest, DefaultsAndWriteBack)
{
    HandMadeSet made(m_Heap);
    MakeScene(made);
    m_Arm->GetTransform()->SetLocalPosition(Vector3f(0.25f, 0.5f, 0));
    m_Hand->GetTransform()->SetLocalPosition(Vector3f(0, 2, 0));
    m_Root->GetTransform()->SetLocalPosition(Vector3f(7, 0, 0));
    GenericBindingSet* set = AnimatorBindings::CreateGenericBindings(made.set, *m_Root->GetTransform(), nullptr, nullptr, false, m_Heap);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->floatTargets[0].bindType, kBoundFloatField);
    EXPECT_EQ(set->floatTargets[1].bindType, kBoundFloatField);
    EXPECT_EQ(set->floatTargets[2].bindType, kBoundUnbound) << "path without transform";
    EXPECT_EQ(set->transformTargets[4].targetObject, nullptr);

    sorvik::ValueArray& defaults = *set->evaluation->m_DefaultValues;
    EXPECT_FLOAT_EQ(defaults.m_FloatValues[0], 0.25f);
    EXPECT_FLOAT_EQ(defaults.m_FloatValues[1], 0.5f);
    EXPECT_FLOAT_EQ(defaults.m_PositionValues[0].x, 7.0f);
    EXPECT_FLOAT_EQ(defaults.m_PositionValues[1].y, 2.0f);
    EXPECT_FLOAT_EQ(defaults.m_QuaternionValues[0].w, 1.0f);

    sorvik::ValueArray* values = sorvik::CreateValueArray(set->evaluation->m_BindingConstant, m_Heap);
    sorvik::CopyValueArray(defaults, *values);
    values->m_PositionValues[0] = sorvik::float4{9, 9, 9, 0};
    values->m_PositionValues[1] = sorvik::float4{0, 3, 0, 0};
    values->m_QuaternionValues[0] = sorvik::float4{0, 0, 2, 0};  // normalised on write
    Transform& hand = *m_Hand->GetTransform();
    AnimatorBindings::WriteBoundTransformValues(*set, *values, m_Root->GetTransform());
    EXPECT_FLOAT_EQ(hand.GetLocalPosition().y, 3.0f);
    EXPECT_NE(hand.GetPendingChangeMask() & 1, 0);
    EXPECT_NEAR(m_Arm->GetTransform()->GetLocalRotation().z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m_Root->GetTransform()->GetLocalPosition().x, 7.0f) << "the root's curves are root motion's";
    AnimatorBindings::NotifyTransformsChanged(*m_Root->GetTransform(), set, nullptr);
    EXPECT_EQ(hand.GetPendingChangeMask(), 0);
    AnimatorBindings::WriteRootTransformValues(*set, *values, *m_Root->GetTransform());
    EXPECT_FLOAT_EQ(m_Root->GetTransform()->GetLocalPosition().x, 9.0f);
    EXPECT_EQ(m_Root->GetTransform()->GetPendingChangeMask(), 0);

    values->m_FloatValues[0] = 4.0f;
    AnimatorBindings::SetGenericFloatValues(*set, *values);
    EXPECT_FLOAT_EQ(m_Arm->GetTransform()->GetLocalPosition().x, 4.0f);
    sorvik::DestroyValueArray(values, m_Heap);
    AnimatorBindings::DestroyGenericBindings(set, m_Heap);
}

// A destroyed object is forgotten by every target that named it; the others keep working, and a
// destroyed set leaves no event behind on the objects that survive it.
TEST_F(AnimatorBindingsTest, DestroyedTargetsAreUnbound)
{
    HandMadeSet made(m_Heap);
    MakeScene(made);
    GenericBindingSet* set = AnimatorBindings::CreateGenericBindings(made.set, *m_Root->GetTransform(), nullptr, nullptr, false, m_Heap);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->transformTargets[5].targetObject, m_Gone->GetTransform());
    DestroyObjectImmediate(m_Gone);
    EXPECT_EQ(set->transformTargets[5].targetObject, nullptr);
    EXPECT_EQ(set->transformTargets[5].bindType, 0);
    DestroyObjectImmediate(m_Arm);  // with it the hand
    for (uint32_t i = 1; i < set->transformCount; ++i)
        EXPECT_EQ(set->transformTargets[i].targetObject, nullptr) << i;
    EXPECT_EQ(set->floatTargets[0].bindType, 0);
    EXPECT_EQ(set->floatTargets[1].targetObject, nullptr);
    EXPECT_EQ(set->transformTargets[0].targetObject, m_Root->GetTransform());

    sorvik::ValueArray* values = sorvik::CreateValueArray(set->evaluation->m_BindingConstant, m_Heap);
    AnimatorBindings::WriteBoundTransformValues(*set, *values, nullptr);
    AnimatorBindings::SetGenericFloatValues(*set, *values);
    sorvik::DestroyValueArray(values, m_Heap);
    AnimatorBindings::DestroyGenericBindings(set, m_Heap);
    // The root survived: a later destroy must not call into the freed set.
    DestroyObjectImmediate(m_Root);
}

// Skeleton bindings bind the human nodes and the chain from the first of them to the skeleton root;
// a non-humanoid avatar binds none. Node IDs are path hashes below the root.
TEST_F(AnimatorBindingsTest, SkeletonNodesBindHumanNodesAndTheirChain)
{
    m_Root = &Node("root");
    GameObject& hips = Node("hips", m_Root);
    GameObject& spine = Node("spine", &hips);
    GameObject& prop = Node("prop", m_Root);
    sorvik::memory::ChainedAllocator blobs(4096);
    sorvik::AvatarConstant avatar;
    // nodes: 0 root, 1 hips, 2 spine, 3 prop, 4 absent
    avatar.m_AvatarSkeleton.Set(animator_test::MakeSkeleton(blobs, {-1, 0, 1, 0, 0},
                                                            {0, Path("hips"), Path("hips/spine"), Path("prop"), Path("absent")}));
    animator_test::FillBlobArray<int32_t>(blobs, avatar.m_HumanSkeletonIndexArray, {2, -1, 4});
    TransformBindingSet* set = AnimatorBindings::CreateSkeletonTransformBindings(*m_Root->GetTransform(), &avatar, m_Heap);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nodeCount, 5u);
    EXPECT_EQ(set->nodeTransforms[0], m_Root->GetTransform());
    EXPECT_EQ(set->nodeTransforms[1], hips.GetTransform());
    EXPECT_EQ(set->nodeTransforms[2], spine.GetTransform());
    EXPECT_EQ(set->nodeTransforms[3], nullptr) << "not human, not on the chain";
    EXPECT_EQ(set->nodeTransforms[4], nullptr) << "human but absent from the scene";
    EXPECT_EQ(set->changedBits, 3);
    (void)prop;

    // The write skips node 0 and writes position and rotation.
    sorvik::SkeletonPose* pose = animator_test::MakePose(blobs, 5);
    for (sorvik::xform& x : pose->m_X)
        x.q = sorvik::float4{0, 0, 0, 1};
    pose->m_X[0].t = sorvik::float4{5, 5, 5, 0};
    pose->m_X[2].t = sorvik::float4{0, 1.5f, 0, 0};
    AnimatorBindings::WriteSkeletonPose(*set, *pose);
    EXPECT_FLOAT_EQ(spine.GetTransform()->GetLocalPosition().y, 1.5f);
    EXPECT_FLOAT_EQ(m_Root->GetTransform()->GetLocalPosition().x, 0.0f);

    DestroyObjectImmediate(&spine);
    EXPECT_EQ(set->nodeTransforms[2], nullptr);
    AnimatorBindings::DestroyTransformBindings(set, m_Heap);

    sorvik::AvatarConstant generic;
    generic.m_AvatarSkeleton.Set(avatar.m_AvatarSkeleton.Get());
    TransformBindingSet* none = AnimatorBindings::CreateSkeletonTransformBindings(*m_Root->GetTransform(), &generic, m_Heap);
    for (uint32_t i = 0; i < none->nodeCount; ++i)
        EXPECT_EQ(none->nodeTransforms[i], nullptr);
    EXPECT_EQ(none->changedBits, 0);
    AnimatorBindings::DestroyTransformBindings(none, m_Heap);
}
