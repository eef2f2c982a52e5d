// 200 generic animators per frame through the state-machine and layer stages: 2 layers, each in a
// transition between two states that play a simple directional 2D blend tree of 4 clips of 40 curves.
// Beside it, the baseline: a plain loop that samples the same clips at the same times and blends their
// values with the same weights. The stages should cost at most 1.5x the baseline. 50 humanoid animators
// through the human, IK and retarget stages are reported beside them.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tests/Runtime/Animation/AnimatorRuntimeSupport.h"

namespace
{
using namespace sorvik;

const int kAnimatorCount = 200;
const int kHumanoidCount = 50;
const uint32_t kCurves = 40;
const float kDelta = 1.0f / 60.0f;

runtime_test::ControllerDesc BenchController()
{
    runtime_test::ControllerDesc desc;
    desc.extraFloats = kCurves;
    for (uint32_t c = 0; c < 16; ++c)
    {
        runtime_test::ClipDesc clip;
        clip.loop = true;
        for (uint32_t i = 0; i < kCurves; ++i)
        {
            clip.curves.push_back({float(c) + 0.01f * float(i), float(c) - 0.02f * float(i)});
            clip.extra.push_back(int16_t(i));
        }
        desc.clips.push_back(clip);
    }
    for (uint32_t m = 0; m < 2; ++m)
    {
        runtime_test::StateDesc a{{8 * m + 0, 8 * m + 1, 8 * m + 2, 8 * m + 3}};
        runtime_test::StateDesc b{{8 * m + 4, 8 * m + 5, 8 * m + 6, 8 * m + 7}};
        a.directional = b.directional = true;
        desc.stateMachines.push_back({a, b});
    }
    // A transition long enough to stay under way for the whole run.
    runtime_test::TransitionDesc move;
    move.from = 0;
    move.to = 1;
    move.duration = 1.0e6f;
    move.conditions = {runtime_test::Condition(3, "Speed", 0.1f)};
    desc.transitions = {move};
    runtime_test::LayerDesc second;
    second.stateMachine = 1;
    second.weight = 0.5f;
    desc.layers = {runtime_test::LayerDesc(), second};
    return desc;
}

std::vector<std::unique_ptr<runtime_test::Animator>> MakeAnimators()
{
    std::vector<std::unique_ptr<runtime_test::Animator>> animators;
    // One controller and its clips, shared by every animator.
    auto assets = std::make_shared<runtime_test::Assets>();
    assets->Build(BenchController());
    for (int i = 0; i < kAnimatorCount; ++i)
    {
        auto animator = std::make_unique<runtime_test::Animator>();
        animator->Attach(assets);
        animator->Parameters().m_FloatValues[0] = 0.5f;  // Speed: starts the transition of layer 0's machine
        animator->Parameters().m_FloatValues[1] = 0.5f;  // Blend
        animator->Frame(kDelta * float(i % 7));
        animator->Frame(kDelta);
        animators.push_back(std::move(animator));
    }
    return animators;
}

void BM_AnimatorStateMachineAndLayerStages(benchmark::State& state)
{
    auto animators = MakeAnimators();
    for (auto _ : state)
    {
        for (auto& animator : animators)
        {
            animator->Frame(kDelta);
            benchmark::DoNotOptimize(animator->output->m_Values->m_FloatValues[2]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnimatorCount);
}
BENCHMARK(BM_AnimatorStateMachineAndLayerStages);

// The same clips at the same times with the same weights, read back from the evaluated clips of the
// stages, sampled and blended value by value.
void BM_AnimatorPlainSamplingBaseline(benchmark::State& state)
{
    auto animators = MakeAnimators();
    std::vector<float> blended(kCurves + 2);
    for (auto _ : state)
    {
        for (auto& animator : animators)
        {
            const ControllerWorkspace& scratch = animator->Scratch();
            std::fill(blended.begin(), blended.end(), 0.0f);
            for (uint32_t e = 0; e < scratch.m_EvaluatedClipCount; ++e)
            {
                const EvaluatedClipInfo& info = scratch.m_EvaluatedClips[e];
                const AnimationSet::Clip& entry = animator->set->m_ClipArray[info.m_ClipIndex];
                ClipOutput& output = *animator->clipMemories->m_ClipOutput;
                EvaluateClip(*entry.m_Clip->m_Clip, info.m_Time, *animator->clipMemories->m_ClipMemories[info.m_ClipIndex], output);
                const int16_t* map = entry.m_CurveMaps[AnimationSet::kFloatMap];
                for (uint32_t v = 0; v < kCurves + 2; ++v)
                    if (map[v] >= 0)
                        blended[v] += info.m_Weight * output.m_Values[map[v]];
            }
            benchmark::DoNotOptimize(blended.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnimatorCount);
}
BENCHMARK(BM_AnimatorPlainSamplingBaseline);

void BM_AnimatorHumanIKAndRetargetStages(benchmark::State& state)
{
    std::vector<std::unique_ptr<runtime_test::HumanoidAvatar>> avatars;
    std::vector<std::unique_ptr<runtime_test::Animator>> animators;
    auto assets = std::make_shared<runtime_test::Assets>();
    assets->Build(BenchController());
    for (int i = 0; i < kHumanoidCount; ++i)
    {
        avatars.push_back(std::make_unique<runtime_test::HumanoidAvatar>());
        auto animator = std::make_unique<runtime_test::Animator>();
        animator->Attach(assets, avatars.back()->constant);
        animator->Frame(kDelta);
        HumanPose& pose = *animator->output->m_FinalHumanPose;
        for (int m = 0; m < kBodyMuscleCount; ++m)
            pose.m_DoFArray[m] = 0.3f * float((m + i) % 5) - 0.6f;
        animators.push_back(std::move(animator));
    }
    for (auto _ : state)
    {
        for (auto& a : animators)
        {
            HumanPose& pose = *a->output->m_FinalHumanPose;
            pose.m_GoalArray[kLeftHandGoal].m_WeightT = 1.0f;
            pose.m_GoalArray[kLeftHandGoal].m_X.t = {0.3f, 1.2f, 0.3f, 0.0f};
            pose.m_LookAtWeight = {1.0f, 0.5f, 0.5f, 0.5f};
            pose.m_LookAtPosition = {0.0f, 1.5f, 2.0f, 0.0f};
            EvaluateHumanPoseStage(a->avatar, *a->input, *a->output, *a->memory, *a->workspace, a->controller);
            EvaluateIKStage(a->avatar, *a->input, *a->output, *a->memory, *a->workspace, a->controller);
            EvaluateRetargetStage(a->avatar, *a->input, *a->output, *a->memory, *a->workspace, a->controller);
            benchmark::DoNotOptimize(a->output->m_SkeletonPose->m_X[3]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHumanoidCount);
}
BENCHMARK(BM_AnimatorHumanIKAndRetargetStages);
}
