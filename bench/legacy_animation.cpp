// One frame of 200 legacy Animation components, each cross-fading between two clips of 30 transform
// curves (position, rotation and scale of ten transforms), against a plain loop in the same run that
// evaluates the same curves at the same wrapped times, blends them with the same weights, writes the same
// transforms and sends them the same change notification. The components should cost at most 1.5x the
// plain loop.

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// The frame loops run over this many components, and both benchmarks multiply their iterations by
// it, so the reported item rate is per component and not per frame or per curve.
const int kAnimations = 200;
const int kBonesPerAnimation = 10;  // 30 transform curves per clip
// RandomCurve places its last key at this time and the plain loop wraps at it, so the two must
// stay equal for the baseline to read the curves over their whole length.
const float kClipLength = 2.0f;
const double kFrame = 1.0 / 60.0;
// The cross-fade runs for far longer than the measurement, so the weights keep moving slowly.
const float kFadeLength = 1.0e6f;

// Divides by the length without a zero check, so callers must pass a non-zero quaternion. MakeClip
// does so with a w of 2, and the blend does so by aligning signs before it adds.
Quaternionf NormalizedQuaternion(Quaternionf q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Fills one curve with nine keys, at 0, 0.25 and so on up to 2.0. The small slack on the end test
// keeps the key at exactly 2.0. C++ leaves the order of the three make calls open, so the same
// seed can give different curves on different compilers.
template<class T, class Make>
AnimationCurveTpl<T> RandomCurve(std::mt19937& random, Make make)
{
    AnimationCurveTpl<T> curve;
    for (float time = 0.0f; time <= kClipLength + 0.001f; time += 0.25f)
        curve.m_Curve.push_back(KeyframeTpl<T>(time, make(random), make(random), make(random)));
    // The keys went straight into m_Curve, so whatever the curve has cached is dropped before
    // anyone evaluates it.
    curve.InvalidateCache();
    return curve;
}

// Builds a clip whose contents follow from the seed. Each pass of the bone loop adds one curve to
// each of the three lists, so index b in a list is the curve of bone b. The plain loop relies on
// that and never looks at the paths.
AnimationClip* MakeClip(const char* name, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto vector = [&](std::mt19937&) { return Vector3f(unit(random), unit(random), unit(random)); };
    auto rotation = [&](std::mt19937&) {
        // With w fixed at 2 the length is at least 2, so the division is sound. It also keeps all
        // keys in one hemisphere: before scaling, the dot product of two keys is above 4 - 3 = 1,
        // so neighbouring keys never have opposite signs.
        return NormalizedQuaternion(Quaternionf(unit(random), unit(random), unit(random), 2.0f));
    };
    auto* clip = static_cast<AnimationClip*>(ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->m_WrapMode = 2;
    for (int bone = 0; bone < kBonesPerAnimation; ++bone)
    {
        // The path must equal the name LegacyScene gives the child transform, since the name is
        // what ties a curve to its bone.
        const std::string path = "bone" + std::to_string(bone);
        Vector3Curve position;
        position.path = path;
        position.curve = RandomCurve<Vector3f>(random, vector);
        clip->m_PositionCurves.push_back(position);
        QuaternionCurve rotationCurve;
        rotationCurve.path = path;
        rotationCurve.curve = RandomCurve<Quaternionf>(random, rotation);
        clip->m_RotationCurves.push_back(rotationCurve);
        Vector3Curve scale;
        scale.path = path;
        scale.curve = RandomCurve<Vector3f>(random, vector);
        clip->m_ScaleCurves.push_back(scale);
    }
    // Comes last, once all 30 curves are in the clip and before any component receives it.
    clip->PostLoad(kAwakeFromCode);
    return clip;
}

// Holds the world both benchmarks work on. The two vectors run in parallel: bones[a] lists the ten
// child transforms of the object that carries animations[a], in curve order. The pointers are
// plain and nothing here destroys the objects.
struct LegacyScene
{
    AnimationClip* walk = nullptr;
    AnimationClip* run = nullptr;
    std::vector<Animation*> animations;
    std::vector<std::vector<Transform*>> bones;
    double time = 0.0;

    LegacyScene()
    {
        // The engine set-up from here to the tag tables has to finish before MakeClip produces the
        // first object and before any GameObject is created.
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

        // Both clips are shared by all the components, and the different seeds give them different
        // curves, so the blend has real work to do.
        walk = MakeClip("walk", 3);
        run = MakeClip("run", 5);
        for (int a = 0; a < kAnimations; ++a)
        {
            GameObject* root = CreateGameObjectWithFlags("Farmer", true, 0, {"Transform"});
            bones.emplace_back();
            for (int b = 0; b < kBonesPerAnimation; ++b)
            {
                const std::string name = "bone" + std::to_string(b);
                GameObject* bone = CreateGameObjectWithFlags(name.c_str(), true, 0, {"Transform"});
                // The bones are direct children of the root, so a bare name such as "bone3" is a
                // full path from the component's object.
                bone->GetTransform()->SetParent(root->GetTransform(), Transform::kLocalPositionStays);
                bones.back().push_back(bone->GetTransform());
            }
            auto* animation = static_cast<Animation*>(AddComponentWithScriptClass(*root, Animation::kClassID));
            animation->SetClips({PPtr<AnimationClip>(walk->GetInstanceID()), PPtr<AnimationClip>(run->GetInstanceID())});
            // "walk" starts first and "run" is then faded in over it, which leaves both states
            // active for the whole run.
            animation->Play("walk", Animation::kStopSameLayer);
            animation->CrossFadeState(*animation->GetState("run"), kFadeLength, Animation::kStopSameLayer, true);
            // Different phases, as a field of farmers would have.
            animation->GetState("walk")->SetTime(0.01 * a);
            // The offsets differ between the clips, so the two states are rarely at the same
            // point. The last component, a = 199, starts at 1.99 in "walk" and at 2.587 in "run",
            // which is already past the clip's end.
            animation->GetState("run")->SetTime(0.013 * a);
            animation->UpdateAnimation(time);
            animations.push_back(animation);
        }
    }
};

// The scene is built on the first call and then reused, so the global set-up happens once and both
// benchmarks write to the same transforms.
LegacyScene& TheScene()
{
    static LegacyScene scene;
    return scene;
}

void BM_LegacyAnimationCrossFadeFrame(benchmark::State& state)
{
    LegacyScene& scene = TheScene();
    for (auto _ : state)
    {
        // The clock lives in the scene because the library may call this function several times
        // while it settles on an iteration count. Time must carry on from the last call and not
        // jump back.
        scene.time += kFrame;
        for (Animation* animation : scene.animations)
            animation->UpdateAnimation(scene.time);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kAnimations));
}
BENCHMARK(BM_LegacyAnimationCrossFadeFrame)->Unit(benchmark::kMicrosecond);

// The plain loop: per component the two states' times advance, their weights fade, both clips' curves
// are evaluated at the wrapped times, blended with the normalised weights (rotations sign-aligned and
// normalised), written into the bones, and each bone is told of the change.
void BM_LegacyAnimationCrossFadeBaseline(benchmark::State& state)
{
    LegacyScene& scene = TheScene();
    // A private copy of what the loop advances, so the baseline leaves the components' own states
    // untouched.
    struct Player
    {
        double walkTime, runTime;
        float walkWeight, runWeight;
    };
    std::vector<Player> players;
    for (Animation* animation : scene.animations)
    {
        AnimationState* walk = animation->GetState("walk");
        AnimationState* run = animation->GetState("run");
        players.push_back({walk->GetTime(), run->GetTime(), walk->GetWeight(), run->GetWeight()});
    }
    AnimationClip& walk = *scene.walk;
    AnimationClip& run = *scene.run;
    const float fadeSpeed = 1.0f / kFadeLength;
    // Brings a time into the clip's range: 2.587 gives 2.587 - 2 * 1 = 0.587. Using floor rather
    // than truncation keeps negative times in range too, so -0.5 gives 1.5.
    auto wrap = [](double t) {
        const float local = static_cast<float>(t);
        return local - kClipLength * std::floor(local / kClipLength);
    };
    for (auto _ : state)
    {
        for (size_t a = 0; a < players.size(); ++a)
        {
            Player& player = players[a];
            player.walkTime += kFrame;
            player.runTime += kFrame;
            player.walkWeight -= fadeSpeed * float(kFrame);
            player.runWeight += fadeSpeed * float(kFrame);
            const float total = player.walkWeight + player.runWeight;
            // Dividing by the total makes the weights sum to 1. Weights of 0.9 and 0.3, for
            // example, become 0.75 and 0.25.
            const float w0 = player.walkWeight / total, w1 = player.runWeight / total;
            const float t0 = wrap(player.walkTime), t1 = wrap(player.runTime);
            std::vector<Transform*>& bones = scene.bones[a];
            for (int b = 0; b < kBonesPerAnimation; ++b)
            {
                Transform& bone = *bones[size_t(b)];
                const Vector3f p = walk.m_PositionCurves[size_t(b)].curve.Evaluate(t0) * w0 +
                                   run.m_PositionCurves[size_t(b)].curve.Evaluate(t1) * w1;
                const Quaternionf q0 = walk.m_RotationCurves[size_t(b)].curve.Evaluate(t0);
                const Quaternionf q1 = run.m_RotationCurves[size_t(b)].curve.Evaluate(t1);
                // A quaternion and its negative are the same rotation. When the dot product is
                // negative the second one is flipped, otherwise the two would partly cancel and
                // the blend would take the long way round.
                const float sign = (q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w) < 0.0f ? -1.0f : 1.0f;
                const Quaternionf q = NormalizedQuaternion(q0 * w0 + q1 * (w1 * sign));
                const Vector3f s = walk.m_ScaleCurves[size_t(b)].curve.Evaluate(t0) * w0 +
                                   run.m_ScaleCurves[size_t(b)].curve.Evaluate(t1) * w1;
                bone.SetLocalPositionInternal(p);
                bone.SetLocalRotationInternal(q);
                bone.SetLocalScaleInternal(s);
                // Follows the scale write because it has to see the new scale.
                bone.UpdateScaleKind();
            }
            // The notifications wait until all ten bones are written, and each bone gets one
            // message carrying all three flags instead of one message per property.
            for (Transform* bone : bones)
                bone->SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kAnimations));
}
BENCHMARK(BM_LegacyAnimationCrossFadeBaseline)->Unit(benchmark::kMicrosecond);
}  // namespace
