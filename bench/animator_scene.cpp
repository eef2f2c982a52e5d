// One frame of 200 Animators, each playing a controller whose clip animates the positions of 30 bound
// transforms, through UpdateAnimators (prepare and evaluate phases), against a plain loop in the same
// run that calls the same evaluation stages directly on the same runtime records and writes and
// notifies the same transforms. UpdateAnimators should cost at most 1.3x the plain loop with workers
// off; the same frame with workers on is reported beside it.

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/animator/AnimatorManager.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/sorvik/ValueArray.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/Runtime/Animation/AnimatorAssetSupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
const int kAnimators = 200;
const int kBones = 30;
const float kFrame = 1.0f / 60.0f;

// bones[a] holds the transforms under animators[a]. The baseline indexes both lists with the same
// number, so they must be filled in step.
struct AnimatorScene
{
    std::vector<Animator*> animators;
    std::vector<std::vector<Transform*>> bones;

    AnimatorScene()
    {
        // The thread that first asks for the scene becomes the main thread. Registries come first,
        // then class registration, then initialization, and objects are produced only once all of
        // that is done.
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        CreateObjectEventPool();
        CreateFieldRenameRegistry();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterAnimationClasses();
        InitializeEngineClasses();
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        CreateTagAndLayerTables();

        using namespace animator_test;
        auto* clip = static_cast<AnimationClip*>(ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<GenericBinding> bindings;
        // Bindings run from 1 to kBones, the same numbering the bone names n1 to n30 use further
        // down, so the two loops have to change together.
        for (int b = 1; b <= kBones; ++b)
            bindings.push_back(TransformBindingOf(PathID(b), 1));
        // Three curves per bound position, x, y and z, which makes 90 for 30 bones.
        FillMuscleClip(*clip, 3 * kBones, {}, bindings);
        auto* controller =
            static_cast<AnimatorController*>(ProduceObject(AnimatorController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        sorvik::ControllerConstant* constant = BuildControllerConstant(controller->GetAllocator());
        // The weight is set before the controller receives the constant, so the second layer
        // already starts at zero when the animators are attached.
        constant->m_LayerArray[1]->m_DefaultWeight = 0.0f;
        controller->SetControllerConstant(constant);
        // All ten clip slots point at the one clip, so whichever slot a state plays, the same 30
        // positions are animated.
        controller->m_AnimationClips = std::vector<PPtr<AnimationClip>>(10, PPtr<AnimationClip>(clip));
        controller->PostLoad(kAwakeFromCode);

        for (int a = 0; a < kAnimators; ++a)
        {
            // Each animator gets a holder, a root under it and 30 bones under the root: 32 game
            // objects, or 6400 for the scene. The Animator itself sits on the holder, two levels
            // above the bones.
            GameObject* holder = CreateGameObjectWithFlags("Farmer", true, 0, {"Transform"});
            GameObject* root = CreateGameObjectWithFlags("Root", true, 0, {"Transform"});
            root->GetTransform()->SetParent(holder->GetTransform(), Transform::kLocalPositionStays);
            bones.emplace_back();
            for (int b = 1; b <= kBones; ++b)
            {
                const std::string name = "n" + std::to_string(b);
                GameObject* bone = CreateGameObjectWithFlags(name.c_str(), true, 0, {"Transform"});
                bone->GetTransform()->SetParent(root->GetTransform(), Transform::kLocalPositionStays);
                // Bone b lands at index b - 1, and the baseline writes position value b - 1 into
                // it.
                bones.back().push_back(bone->GetTransform());
            }
            auto* animator = static_cast<Animator*>(AddComponentWithScriptClass(*holder, Animator::kClassID));
            animator->SetController(PPtr<RuntimeAnimatorController>(controller));
            animator->PostLoad(kAwakeFromCode);
            // Builds the runtime records during set-up, so no timed frame pays for it and the
            // baseline can read the evaluation set straight away.
            animator->EnsureRuntime();
            animators.push_back(animator);
        }
        // One untimed frame with both flags on, so first-update work stays out of the
        // measurements.
        UpdateAnimators(animators.data(), animators.size(), true, true, kFrame, kFrame);
    }
};

AnimatorScene& TheScene()
{
    // Built on the first call and shared by all the benchmarks here, so animator state carries
    // over from one to the next. Callers fetch it before their timed loop, which keeps
    // construction out of the timing.
    static AnimatorScene scene;
    return scene;
}

void RunFrames(benchmark::State& state)
{
    AnimatorScene& scene = TheScene();
    for (auto _ : state)
    {
        // The two flags are split over two calls, so the first call has returned for all 200
        // animators before the second begins.
        UpdateAnimators(scene.animators.data(), scene.animators.size(), true, false, kFrame, kFrame);
        UpdateAnimators(scene.animators.data(), scene.animators.size(), false, true, kFrame, kFrame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kAnimators));
}

void BM_AnimatorSceneUpdateWorkersOff(benchmark::State& state)
{
    // Done before RunFrames, which may be what builds the scene, so neither set-up nor frames have
    // a scheduler to hand work to.
    DestroyJobScheduler();
    RunFrames(state);
}
BENCHMARK(BM_AnimatorSceneUpdateWorkersOff)->Unit(benchmark::kMicrosecond);

void BM_AnimatorSceneUpdateWorkersOn(benchmark::State& state)
{
    // Created and destroyed outside the timed loop, so starting and stopping workers is not
    // counted.
    CreateJobScheduler();
    RunFrames(state);
    DestroyJobScheduler();
}
BENCHMARK(BM_AnimatorSceneUpdateWorkersOn)->Unit(benchmark::kMicrosecond);

// The plain loop: the state-machine and layer stages on each animator's own records, then the 30
// positions written into the bones and each bone told of the change.
void BM_AnimatorSceneBaseline(benchmark::State& state)
{
    AnimatorScene& scene = TheScene();
    DestroyJobScheduler();
    for (auto _ : state)
    {
        for (size_t a = 0; a < scene.animators.size(); ++a)
        {
            const AnimatorEvaluationSet& e = scene.animators[a]->GetEvaluationSet();
            // The stages are called directly here, so the loop has to supply the frame time
            // itself.
            e.avatarInput->m_DeltaTime = kFrame;
            sorvik::EvaluateStateMachines(e.avatarConstant, *e.avatarInput, *e.avatarOutput, *e.avatarMemory, *e.avatarWorkspace,
                                          e.controllerConstant, e.animationSet->m_AnimationSet);
            // Runs after the state machines because it is handed the same memory and workspace
            // they have just worked on.
            sorvik::EvaluateLayers(*e.genericBindings->evaluation, *e.avatarInput, *e.avatarOutput, *e.avatarMemory,
                                   *e.avatarWorkspace, *e.clipMemories);
            const sorvik::ValueArray& values = *e.avatarOutput->m_Values;
            std::vector<Transform*>& bones = scene.bones[a];
            // Stops at the shorter of the two lists. With fewer than 30 position values the
            // remaining bones keep their old position, yet the loop below still notifies them.
            for (size_t b = 0; b < bones.size() && b < values.m_PositionValues.m_Count; ++b)
            {
                const sorvik::float4& p = values.m_PositionValues[b];
                bones[b]->SetLocalPositionInternal(Vector3f(p.x, p.y, p.z));
            }
            // A separate pass, so whatever reacts to a notification finds all of this animator's
            // bones already at their new positions.
            for (Transform* bone : bones)
                bone->SendTransformChanged(kPositionChanged);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kAnimators));
}
BENCHMARK(BM_AnimatorSceneBaseline)->Unit(benchmark::kMicrosecond);
}  // namespace
