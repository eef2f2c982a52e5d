// The Animator in a scene: building its runtime from a controller, the manager's lists, the two update
// phases writing evaluated values into the bound transforms, culling, the transform copy into the
// avatar's root record and the stored format.

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/animator/AnimatorManager.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/Runtime/Animation/AnimatorAssetSupport.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

using namespace animator_test;

class AnimatorComponentTest : public LegacyAnimationTest
{
protected:
    void TearDown() override
    {
        AnimationBindings::ClearScriptFieldTables();
        LegacyAnimationTest::TearDown();
    }

    // A controller whose every clip slot plays one clip that holds "Root/n1" at (0.5, 0.5, 0.5).
    // With speedCurve the clip also drives the "Speed" parameter (at 0.5).
    AnimatorController& Controller(bool speedCurve = false)
    {
        if (m_Controller != nullptr)
            return *m_Controller;
        AnimationClip* clip = Produce<AnimationClip>();
        clip->SetName("Hold");
        if (speedCurve)
            FillMuscleClip(*clip, 4, {}, {TransformBindingOf(PathID(1), 1), FloatBindingOf(NameID("Speed"), Animator::kClassID)});
        else
            FillMuscleClip(*clip, 3, {}, {TransformBindingOf(PathID(1), 1)});
        m_Controller = Produce<AnimatorController>();
        sorvik::ControllerConstant* constant = BuildControllerConstant(m_Controller->GetAllocator());
        // Only the base layer plays, so the clip's value reaches the scene unchanged.
        constant->m_LayerArray[1]->m_DefaultWeight = 0.0f;
        m_Controller->SetControllerConstant(constant);
        m_Controller->m_AnimationClips = std::vector<PPtr<AnimationClip>>(10, PPtr<AnimationClip>(clip));
        m_Controller->PostLoad(kAwakeFromCode);
        return *m_Controller;
    }

    // holder / Root / n1, with an Animator on holder.
    Animator& Figure(bool withController = true, int cullingMode = 0)
    {
        m_Holder = &Node("holder");
        GameObject& root = Node("Root", m_Holder);
        m_Bone = &Node("n1", &root);
        Animator* animator = static_cast<Animator*>(AddComponentWithScriptClass(*m_Holder, Animator::kClassID));
        animator->SetCullingMode(cullingMode);
        if (withController)
            animator->SetController(PPtr<RuntimeAnimatorController>(&Controller()));
        animator->PostLoad(kAwakeFromCode);
        return *animator;
    }

    static void Update(Animator& animator, float delta = 0.1f)
    {
        Animator* list[] = {&animator};
        UpdateAnimators(list, 1, true, true, delta, 0.0f);
    }

    AnimatorController* m_Controller = nullptr;
    GameObject* m_Holder = nullptr;
    GameObject* m_Bone = nullptr;
};

// The runtime is built from the controller, the animator joins the frame list, and an update writes
// the clip's value into the bound transform.
TEST_F(AnimatorComponentTest, AnUpdateWritesTheControllersValuesIntoTheScene)
{
    Animator& animator = Figure();
    ASSERT_NE(GetAnimatorManager(), nullptr);
    EXPECT_EQ(GetAnimatorManager()->GetFrameList(), std::vector<Animator*>{&animator});
    ASSERT_TRUE(animator.EnsureRuntime());
    EXPECT_TRUE(animator.IsVisible()) << "culling mode 0 forces visible";
    const GenericBindingSet* set = animator.GetEvaluationSet().genericBindings;
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->transformCount, 1u);
    EXPECT_EQ(set->transformTargets[0].targetObject, m_Bone->GetTransform());

    Update(animator);
    EXPECT_NEAR(m_Bone->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5f);
    EXPECT_NEAR(m_Bone->GetTransform()->GetLocalPosition().z, 0.5f, 1e-5f);
    EXPECT_EQ(m_Bone->GetTransform()->GetPendingChangeMask(), 0) << "notified on the main thread";
    // Without avatar there is no root motion: the deltas stay at rest.
    EXPECT_EQ(animator.GetDeltaPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(animator.GetDeltaRotation().w, 1.0f);

    // A controller change clears the runtime; the next update rebuilds it.
    animator.ClearRuntime();
    EXPECT_EQ(animator.GetEvaluationSet().avatarMemory, nullptr);
    m_Bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 0));
    Update(animator);
    EXPECT_NEAR(m_Bone->GetTransform()->GetLocalPosition().y, 0.5f, 1e-5f);
}

// Without controller reference the animator is never listed nor updated; deactivation leaves the list
// and clears the runtime; removal moves the last animator into the gap.
TEST_F(AnimatorComponentTest, ManagerListsFollowControllerActivationAndRemoval)
{
    Animator& bare = Figure(false);
    EXPECT_FALSE(bare.IsInManagerList());
    EXPECT_FALSE(bare.EnsureRuntime());
    Update(bare);
    EXPECT_EQ(m_Bone->GetTransform()->GetLocalPosition().x, 0.0f);

    Animator& first = Figure();
    GameObject* firstHolder = m_Holder;
    Animator& second = Figure();
    Animator& third = Figure();
    AnimatorManager& manager = *GetAnimatorManager();
    EXPECT_EQ(manager.GetFrameList(), (std::vector<Animator*>{&first, &second, &third}));
    firstHolder->SetActive(false);
    EXPECT_EQ(manager.GetFrameList(), (std::vector<Animator*>{&third, &second}));
    EXPECT_EQ(third.FrameListIndex(), 0);
    EXPECT_EQ(first.FrameListIndex(), -1);
    EXPECT_EQ(first.GetEvaluationSet().avatarMemory, nullptr);

    // Changing the update mode and re-running the load hook moves the animator to the fixed list.
    second.SetUpdateMode(Animator::UpdateModeFixed);
    second.PostLoad(kAwakeFromCode);
    EXPECT_EQ(manager.GetFrameList(), std::vector<Animator*>{&third});
    EXPECT_EQ(manager.GetFixedList(), std::vector<Animator*>{&second});
}

// Culling by renderers with no renderer below: never visible, so only the prepare phase runs and the
// pose is not written.
TEST_F(AnimatorComponentTest, CulledAnimatorsKeepTheirPose)
{
    Animator& animator = Figure(true, Animator::CullingByRenderers);
    EXPECT_FALSE(animator.IsVisible());
    EXPECT_TRUE(animator.GetCullingRenderers().empty());
    Update(animator);
    EXPECT_EQ(m_Bone->GetTransform()->GetLocalPosition().x, 0.0f);
    animator.SetCullingMode(Animator::CullingNone);
    EXPECT_TRUE(animator.IsVisible());
    Update(animator);
    EXPECT_NEAR(m_Bone->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5f);
}

// The transform change flags pick what is copied into the avatar's root record.
TEST_F(AnimatorComponentTest, TransformChangesCopyIntoTheRootRecord)
{
    Animator& animator = Figure();
    ASSERT_TRUE(animator.EnsureRuntime());
    sorvik::AvatarMemory& memory = *animator.GetEvaluationSet().avatarMemory;
    Transform& transform = *m_Holder->GetTransform();
    const struct
    {
        int flags;
        bool position, rotation, scale;
    } cases[] = {{4, false, false, false}, {1, true, false, false}, {2, false, true, false}, {11, true, true, true}};
    for (const auto& c : cases)
    {
        memory.m_AvatarX.t = sorvik::float4{0, 0, 0, 0};
        memory.m_AvatarX.q = sorvik::float4{0, 0, 0, 1};
        memory.m_AvatarX.s = sorvik::float4{1, 1, 1, 1};
        transform.SetLocalPositionInternal(Vector3f(1, 2, 3));
        transform.SetLocalRotationInternal(Quaternionf(0, 1, 0, 0));
        transform.SetLocalScaleInternal(Vector3f(2, 2, 2));
        transform.UpdateScaleKind();
        transform.MarkHierarchyChanged();
        animator.OnTransformChanged(c.flags);
        EXPECT_EQ(memory.m_AvatarX.t.y, c.position ? 2.0f : 0.0f) << c.flags;
        EXPECT_EQ(memory.m_AvatarX.q.y, c.rotation ? 1.0f : 0.0f) << c.flags;
        EXPECT_EQ(memory.m_AvatarX.s.x, c.scale ? 2.0f : 1.0f) << c.flags;
        EXPECT_EQ(memory.m_AvatarX.s.w, 1.0f) << c.flags;
    }
}

// The stored fields and their flags: the root-motion and hierarchy flags are not animatable, and a
// written animator reads back the same.
TEST_F(AnimatorComponentTest, StoredFormat)
{
    Animator& animator = Figure();
    animator.SetUpdateMode(2);
    animator.SetApplyRootMotion(false);
    animator.SetAllowConstantClipSamplingOptimization(false);
    TypeTree tree;
    GenerateTypeTree(animator, tree, 0);
    const char* order[] = {"m_GameObject", "m_Enabled", "m_Avatar", "m_Controller", "m_CullingMode", "m_UpdateMode", "m_ApplyRootMotion",
                           "m_HasTransformHierarchy", "m_AllowConstantClipSamplingOptimization"};
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    EXPECT_EQ(names, std::vector<std::string>(std::begin(order), std::end(order)));
    EXPECT_EQ(TypeTree::FindChildByPath(tree, "m_ApplyRootMotion")->m_MetaFlag & 0x800000, 0x800000u);
    EXPECT_EQ(TypeTree::FindChildByPath(tree, "m_HasTransformHierarchy")->m_MetaFlag & 0x800000, 0x800000u);
    EXPECT_EQ(TypeTree::FindChildByPath(tree, "m_AllowConstantClipSamplingOptimization")->m_MetaFlag & 0x800000, 0u);

    Animator* copy = static_cast<Animator*>(AddComponentWithScriptClass(Node("copy"), Animator::kClassID));
    ReadAsset(WriteAsset(animator), *copy);
    EXPECT_EQ(copy->GetUpdateMode(), 2);
    EXPECT_FALSE(copy->GetApplyRootMotion());
    EXPECT_FALSE(copy->GetAllowConstantClipSamplingOptimization());
    EXPECT_EQ(copy->GetControllerReference().GetInstanceID(), Controller().GetInstanceID());
    copy->ResetToDefaults();
    EXPECT_TRUE(copy->GetApplyRootMotion());
    EXPECT_EQ(copy->GetUpdateMode(), 0);
}

// The frame list runs while time runs, or while paused with unscaled time running.
TEST(AnimatorManagerRules, FrameListUpdatesWhileTimeOrPausedUnscaledTimeRuns)
{
    const struct
    {
        float delta, unscaled, scale;
        bool update;
    } cases[] = {{0.1f, 0.1f, 1.0f, true}, {0.0f, 0.1f, 1.0f, false}, {0.0f, 0.1f, 0.0f, true}, {0.0f, 0.0f, 0.0f, false},
                 {-0.1f, 0.1f, 0.5f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(AnimatorManager::ShouldUpdateFrameList(c.delta, c.unscaled, c.scale), c.update) << c.delta << " " << c.scale;
}

// Parameter writes answer their result codes; the names of failed writes are reported as warnings by
// the managed calls.
TEST_F(AnimatorComponentTest, ParameterWritesAnswerResultCodes)
{
    Controller(true);
    Animator& animator = Figure();
    Animator& bare = Figure(false);
    ASSERT_TRUE(animator.EnsureRuntime());
    const struct
    {
        const char* name;
        Animator* animator;
        int (*write)(Animator&, uint32_t);
        int result;
    } cases[] = {
        {"Stage", &animator, [](Animator& a, uint32_t id) { return a.SetInteger(id, 7); }, 0},
        {"Stage", &animator, [](Animator& a, uint32_t id) { return a.SetTrigger(id); }, 1},
        {"Jump", &animator, [](Animator& a, uint32_t id) { return a.SetTrigger(id); }, 0},
        {"Jump", &animator, [](Animator& a, uint32_t id) { return a.SetInteger(id, 1); }, 1},
        {"Direction", &animator, [](Animator& a, uint32_t id) { return a.SetInteger(id, 1); }, 1},
        {"Missing", &animator, [](Animator& a, uint32_t id) { return a.ResetTrigger(id); }, 2},
        {"Stage", &bare, [](Animator& a, uint32_t id) { return a.SetInteger(id, 7); }, 3},
        {"Speed", &animator, [](Animator& a, uint32_t id) { return a.SetTrigger(id); }, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.write(*c.animator, Animator::StringToHash(c.name)), c.result) << c.name;
    const sorvik::ValueArray& values = *animator.GetEvaluationSet().avatarMemory->m_ControllerMemory->m_Values;
    EXPECT_EQ(values.m_IntValues[0], 7);
    EXPECT_TRUE(values.m_BoolValues[0]) << "the trigger stays set until consumed";

    ConsoleCapture capture;
    AnimatorParameterErrorReport(animator, Animator::kParameterDrivenByCurve, "Speed");
    AnimatorParameterErrorReport(animator, Animator::kParameterMissing, "Missing");
    AnimatorParameterErrorReport(animator, Animator::kParameterTypeMismatch, "Stage");
    AnimatorParameterErrorReport(animator, Animator::kParameterNoRuntime, "Stage");
    EXPECT_EQ(capture.Reports().size(), 3u);
    EXPECT_TRUE(capture.HasReport("Parameter 'Speed' is controlled by a curve."));
    EXPECT_TRUE(capture.HasReport("Parameter 'Missing' does not exist."));
    EXPECT_TRUE(capture.HasReport("Parameter type 'Stage' does not match."));
    EXPECT_EQ(Animator::StringToHash(nullptr), 0u);
    EXPECT_EQ(Animator::StringToHash(""), 0u);
}

// State jumps by hash, the state records of the current and next state, and the layer checks.
TEST_F(AnimatorComponentTest, StatesJumpAndReport)
{
    Animator& animator = Figure();
    Update(animator);
    AnimatorStateInfo info{};
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, true, info));
    EXPECT_EQ(static_cast<uint32_t>(info.nameHash), NameID("Idle"));
    EXPECT_EQ(static_cast<uint32_t>(info.pathHash), NameID("Base.Idle"));
    // "Speed" starts at 0.5, above the 0.1 of the transition to "Move".
    EXPECT_TRUE(animator.IsInTransition(0));
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, false, info));
    EXPECT_EQ(static_cast<uint32_t>(info.nameHash), NameID("Move"));

    // Minus infinity on the state that already plays does nothing.
    animator.GotoState(0, NameID("Idle"), -INFINITY, 0, 0);
    EXPECT_FALSE(animator.GetEvaluationSet().avatarInput->m_LayerRequests[0].m_StateID == NameID("Idle"));

    animator.GotoState(-1, NameID("Base.Strafe"), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(animator.GetEvaluationSet().avatarInput->m_LayerRequests[0].m_StateID, NameID("Base.Strafe"));
    Update(animator);
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, true, info));
    EXPECT_EQ(static_cast<uint32_t>(info.nameHash), NameID("Strafe"));

    ConsoleCapture capture;
    animator.GotoState(-1, NameID("Nowhere"), 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(capture.HasReport("Animator.GotoState: State could not be found"));
    EXPECT_TRUE(capture.HasReport("Invalid Layer Index"));
    AnimatorStateInfo untouched{};
    EXPECT_FALSE(animator.GetAnimatorStateInfo(5, true, untouched));
    EXPECT_EQ(capture.CountReports("Invalid Layer Index"), 2);
    EXPECT_EQ(untouched.nameHash, 0);
    // The second layer shares the state machine through motion set 1: a synchronized layer.
    animator.GotoState(1, NameID("Idle"), 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(capture.HasReport("Calling Animator.GotoState on Synchronize layer"));
}

namespace
{
// A generic avatar: node 0 the root, 1 "Root", 2 "Root/n1"; both poses put each node 1 above its parent.
Avatar& MakeGenericAvatar(Avatar& avatar)
{
    sorvik::memory::ChainedAllocator& allocator = avatar.GetAllocator();
    allocator.Reset();
    auto* constant = allocator.Construct<sorvik::AvatarConstant>(16);
    const std::vector<uint32_t> ids = {0, NameID("Root"), PathID(1)};
    constant->m_AvatarSkeleton.Set(MakeSkeleton(allocator, {-1, 0, 1}, ids));
    for (sorvik::OffsetPtr<sorvik::SkeletonPose>* slot : {&constant->m_AvatarSkeletonPose, &constant->m_DefaultPose})
    {
        sorvik::SkeletonPose* pose = MakePose(allocator, 3);
        for (uint32_t i = 0; i < 3; ++i)
        {
            pose->m_X[i].t = sorvik::float4{0, i == 0 ? 0.0f : 1.0f, 0, 0};
            pose->m_X[i].q = sorvik::float4{0, 0, 0, 1};
            pose->m_X[i].s = sorvik::float4{1, 1, 1, 1};
        }
        slot->Set(pose);
    }
    FillBlobArray(allocator, constant->m_SkeletonNameIDArray, ids);
    avatar.SetAsset(constant);
    return avatar;
}
}  // namespace

// An optimized animator gives skinned meshes their bones from its skeleton: the mapping by bone hash,
// the default pose at the game object before the first evaluation, the evaluated global pose after it,
// and the job that applies root matrix and bind poses.
TEST_F(AnimatorComponentTest, OptimizedAnimatorsFeedSkinMatrices)
{
    IAnimation* bridge = GetIAnimation();
    ASSERT_NE(bridge, nullptr);
    Avatar& avatar = MakeGenericAvatar(*Produce<Avatar>());
    avatar.SetName("Figure");

    Animator& full = Figure();
    uint16_t indices[2] = {};
    const uint32_t hashes[2] = {PathID(1), NameID("Root")};
    {
        ConsoleCapture capture;
        EXPECT_FALSE(bridge->MapBonesToSkeleton(full, hashes, 2, indices)) << "its bones are its transforms";
        EXPECT_TRUE(capture.Reports().empty());
    }

    Animator& animator = Figure();
    m_Holder->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    animator.SetHasTransformHierarchy(false);
    animator.SetAvatar(PPtr<Avatar>(&avatar));
    ASSERT_TRUE(bridge->MapBonesToSkeleton(animator, hashes, 2, indices));
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 1);
    {
        ConsoleCapture capture;
        const uint32_t unknown[2] = {NameID("Root"), NameID("nowhere")};
        EXPECT_FALSE(bridge->MapBonesToSkeleton(animator, unknown, 2, indices));
        EXPECT_TRUE(capture.Contains("The input bones do not match the skeleton of the Avatar(Figure)."));
        EXPECT_EQ(indices[0], 1) << "bones before the failing one stay mapped";
    }

    Matrix4x4f matrices[2];
    const uint16_t bones[2] = {2, 1};
    EXPECT_EQ(bridge->GetAnimatorAvatarData(animator), nullptr);
    ASSERT_TRUE(bridge->CalculateSkinMatrices(animator, bones, 2, matrices));
    EXPECT_NEAR(matrices[0].GetPosition().x, 10.0f, 1e-5f);
    EXPECT_NEAR(matrices[0].GetPosition().y, 2.0f, 1e-5f);

    Update(animator);
    const void* pose = bridge->GetAnimatorAvatarData(animator);
    ASSERT_NE(pose, nullptr);
    ASSERT_TRUE(bridge->CalculateSkinMatrices(animator, bones, 2, matrices));
    EXPECT_NEAR(matrices[0].GetPosition().x, 10.5f, 1e-5f) << "the clip moves Root/n1 to (0.5, 0.5, 0.5)";
    EXPECT_NEAR(matrices[0].GetPosition().y, 1.5f, 1e-5f);
    EXPECT_NEAR(matrices[1].GetPosition().y, 1.0f, 1e-5f);
    EXPECT_EQ(m_Bone->GetTransform()->GetLocalPosition().x, 0.0f) << "optimized: the transform is not written";

    Matrix4x4f bind[2], output[2];
    bind[0].SetIdentity();
    bind[1].SetTranslate(Vector3f(0, -1, 0));
    AnimatorSkinMatricesJob job;
    job.avatarData = pose;
    job.skeletonIndices = bones;
    job.rootMatrix.SetTranslate(Vector3f(-10, 0, 0));
    job.boneCount = 2;
    job.bindPoses = bind;
    job.output = output;
    bridge->GetSkinMatricesJob()(&job);
    EXPECT_NEAR(output[0].GetPosition().x, 0.5f, 1e-5f);
    EXPECT_NEAR(output[1].GetPosition().y, 0.0f, 1e-5f);
}

// The recorder: a ring of three keeps the last three of five frames; lookups by time; recording
// without a prepared capacity is refused with its report.
TEST_F(AnimatorComponentTest, RecorderRingAndPlayback)
{
    Animator& animator = Figure();
    ASSERT_TRUE(animator.EnsureRuntime());
    const sorvik::AvatarMemory& memory = *animator.GetEvaluationSet().avatarMemory;
    AvatarPlayback& playback = animator.GetPlayback();
    EXPECT_EQ(playback.CursorTime(), -1.0f);
    EXPECT_EQ(playback.LastFrameTime(), -1.0f);
    {
        ConsoleCapture capture;
        playback.RecordFrame(memory, 0.1f);
        const std::vector<ConsoleCapture::Report> reports = capture.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, "Could not record Animator. Frame allocation has failed.");
        EXPECT_EQ(reports[0].mode, static_cast<uint32_t>(kLogModeWarning));
        EXPECT_EQ(playback.GetStartIndex(), -1);
    }
    playback.SetFrameCapacity(3);
    for (int i = 0; i < 5; ++i)
        playback.RecordFrame(memory, 1.0f);  // times 0, 1, 2, 3, 4
    EXPECT_EQ(playback.GetStartIndex(), 2);
    EXPECT_EQ(playback.GetLastIndex(), 1);
    EXPECT_EQ(playback.LastFrameTime(), 4.0f);
    const struct
    {
        float time;
        float frame;
    } lookups[] = {{0.5f, 2.0f}, {2.0f, 2.0f}, {3.5f, 3.0f}, {9.0f, 4.0f}};
    for (const auto& l : lookups)
    {
        float frameTime = -1.0f;
        EXPECT_NE(playback.PlayFrame(l.time, frameTime), nullptr);
        EXPECT_EQ(frameTime, l.frame) << l.time;
        EXPECT_EQ(playback.CursorTime(), l.frame);
    }
    // Cleared, the ring still has its slots for the next frame.
    playback.Clear();
    playback.RecordFrame(memory, 1.0f);
    EXPECT_EQ(playback.GetFrames().size(), 3u);

    // Playback turns the memory into one block and leaves the rest of the step to the next evaluation.
    playback.SetFrameCapacity(0);
    playback.RecordFrame(memory, 0.0f);
    playback.RecordFrame(memory, 0.5f);
    animator.PlaybackToTime(0.75f);
    EXPECT_NE(animator.GetEvaluationSet().snapshotSize, 0u);
    EXPECT_FLOAT_EQ(animator.GetPlaybackDelta(), 0.25f);
    animator.SetRecorderMode(Animator::RecorderPlayback);
    EXPECT_EQ(animator.SetTrigger(Animator::StringToHash("Jump")), Animator::kParameterRecorderPlayback);
    Update(animator);
    EXPECT_EQ(animator.GetPlaybackDelta(), 0.0f);
    EXPECT_NEAR(m_Bone->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5f);
    animator.ClearRuntime();
}

// Two animators on one game object write the same transform: the manager marks both, so their
// writes run in one job in list order, and the later one's value stands.
TEST_F(AnimatorComponentTest, AnimatorsSharingATransformAreMarked)
{
    Animator& first = Figure();
    Animator* second = static_cast<Animator*>(AddComponentWithScriptClass(*m_Holder, Animator::kClassID));
    if (second == nullptr || second == &first)
        GTEST_SKIP() << "one Animator per game object";
    second->SetController(PPtr<RuntimeAnimatorController>(&Controller()));
    second->PostLoad(kAwakeFromCode);
    Animator& other = Figure();
    const std::vector<Animator*>& list = GetAnimatorManager()->GetFrameList();
    ASSERT_EQ(list.size(), 3u);
    UpdateAnimators(list.data(), list.size(), true, true, 0.1f, 0.0f);
    EXPECT_TRUE(first.SharesWrittenTransforms());
    EXPECT_TRUE(second->SharesWrittenTransforms());
    EXPECT_FALSE(other.SharesWrittenTransforms());
    EXPECT_NEAR(m_Bone->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5f);
}

// A script on the animator's game object gets "OnAnimatorMove" in the prepare phase and "OnAnimatorIK"
// in the evaluate phase, once for each layer that asks for an IK pass, with that layer's index. A
// handler that clears the runtime ends the layer walk there; the next update rebuilds it. A disabled
// script gets neither.
TEST_F(AnimatorComponentTest, ScriptsReceiveAnimatorMoveAndIK)
{
    using legacyanimtest::EventActions;
    using legacyanimtest::EventLog;
    using Log = std::vector<std::string>;
    auto take = [] {
        Log log = EventLog();
        EventLog().clear();
        return log;
    };
    auto* constant = const_cast<sorvik::ControllerConstant*>(Controller().GetControllerConstant());
    constant->m_LayerArray[0]->m_IKPass = false;
    constant->m_LayerArray[1]->m_IKPass = true;
    // IK passes run for humanoid avatars only.
    Avatar& avatar = *Produce<Avatar>();
    BuildHumanoidAvatar(avatar);
    Animator& animator = Figure();
    animator.SetAvatar(PPtr<Avatar>(&avatar));
    ScriptBehaviour& script = Attach(*m_Holder, legacyanimtest::MotionScript::StaticClass());
    take();

    Update(animator);
    EXPECT_EQ(take(), (Log{"OnAnimatorMove", "OnAnimatorIK:1"}));
    Animator* list[] = {&animator};
    UpdateAnimators(list, 1, true, false, 0.1f, 0.0f);
    EXPECT_EQ(take(), Log{"OnAnimatorMove"}) << "prepare phase only";
    UpdateAnimators(list, 1, false, true, 0.1f, 0.0f);
    EXPECT_EQ(take(), Log{"OnAnimatorIK:1"}) << "evaluate phase only";

    constant->m_LayerArray[0]->m_IKPass = true;
    Update(animator);
    EXPECT_EQ(take(), (Log{"OnAnimatorMove", "OnAnimatorIK:0", "OnAnimatorIK:1"}));

    EventActions()["OnAnimatorIK"] = [&animator] { animator.ClearRuntime(); };
    Update(animator);
    EXPECT_EQ(take(), (Log{"OnAnimatorMove", "OnAnimatorIK:0"}));
    EXPECT_FALSE(animator.HasControllerMemory());
    EventActions().clear();
    Update(animator);
    EXPECT_EQ(take(), (Log{"OnAnimatorMove", "OnAnimatorIK:0", "OnAnimatorIK:1"}));
    EXPECT_NEAR(m_Bone->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5f) << "the rebuilt runtime still writes";

    // A human description without a bone the pose code needs makes a generic avatar: no IK passes.
    const_cast<sorvik::AvatarConstant*>(avatar.GetAsset())->m_Human->m_HumanBoneIndex[sorvik::kLeftFoot] = -1;
    animator.ClearRuntime();
    EXPECT_FALSE(animator.IsHuman());
    Update(animator);
    EXPECT_EQ(take(), Log{"OnAnimatorMove"});

    script.SetEnabled(false);
    Update(animator);
    EXPECT_TRUE(take().empty());
}
