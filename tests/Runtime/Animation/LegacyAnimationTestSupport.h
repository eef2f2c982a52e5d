/*
 * Gives the legacy animation tests a scene built in code and a clock they move by hand. A test
 * makes objects with Node and clips with Clip, joins them with AddAnimation, and then calls
 * Advance to update one component or Tick to move the clock alone. The current time is held both
 * in m_Now and in the engine's time manager, and the two have to move together. Managed classes
 * are registered, and the logs of the handlers emptied, through the hooks of the base fixture.
 */
#pragma once

// The legacy animation suites' scene: game objects with transforms, clips made in code, Animation
// components, the managed image of LegacyAnimationTestImage.h and a clock the test moves by hand.

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/Transform.h"
#include "tests/Runtime/Animation/LegacyAnimationTestImage.h"
#include "tests/support/ScriptingSceneTest.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class LegacyAnimationTest : public ScriptingSceneTest
{
protected:
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll"}; }
    void RegisterManagedClasses() override
    {
        legacyanimtest::RegisterLegacyAnimationTestImage();
        // The three containers are static and would otherwise carry entries, actions and event
        // pointers over from the previous test.
        legacyanimtest::EventLog().clear();
        legacyanimtest::EventActions().clear();
        legacyanimtest::KeptEvents().clear();
    }
    void RegisterFixtureClasses() override { RegisterAnimationClasses(); }
    void SetUp() override
    {
        // Has to come first, as the time object used below belongs to the scene that the base
        // class sets up.
        ScriptingSceneTest::SetUp();
        // Starting at 10 keeps clock time and local time apart: a state that has just started is
        // at 0 while the clock is not.
        m_Now = 10.0;
        time->SetFrameTime(m_Now);
    }

    // A game object with a transform, under parent when given.
    GameObject& Node(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        // The transform has to exist before the parent is set, since SetParent is called on it.
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        gameObject->SetActive(true);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        return *gameObject;
    }

    // A legacy clip whose x position of the path goes linearly from `from` at `start` to `to` at `stop`.
    AnimationClip& Clip(const char* name, int wrapMode = 0, float start = 0.0f, float stop = 1.0f, float from = 0.0f,
                        float to = 1.0f, const char* path = "")
    {
        AnimationClip* clip = Produce<AnimationClip>();
        clip->SetName(name);
        clip->m_WrapMode = wrapMode;
        // With stop at or before start the clip gets no curve, which also avoids dividing by a
        // zero length.
        if (stop > start)
            AddPositionCurve(*clip, path, start, Vector3f(from, 0, 0), stop, Vector3f(to, 0, 0));
        // Run after the curve is added, so that loading sees the finished clip.
        clip->PostLoad(kAwakeFromCode);
        return *clip;
    }
    // Both keys get the slope of the straight line between them, which makes the curve linear:
    // from 0 at 1 to 1 at 3 the slope is 0.5. The two times must differ. PostLoad is left to the
    // caller.
    static void AddPositionCurve(AnimationClip& clip, const char* path, float t0, Vector3f v0, float t1, Vector3f v1)
    {
        Vector3Curve record;
        record.path = path;
        const Vector3f slope = (v1 - v0) / (t1 - t0);
        record.curve.m_Curve.push_back(KeyframeTpl<Vector3f>(t0, v0, slope, slope));
        record.curve.m_Curve.push_back(KeyframeTpl<Vector3f>(t1, v1, slope, slope));
        // The keys were pushed straight into the array, so the curve has to be told to drop what
        // it had cached.
        record.curve.InvalidateCache();
        clip.m_PositionCurves.push_back(record);
    }
    static void AddRotationCurve(AnimationClip& clip, const char* path, Quaternionf q)
    {
        QuaternionCurve record;
        record.path = path;
        const Quaternionf zero(0, 0, 0, 0);
        // Two equal keys with zero slopes hold the rotation at q from 0 to 1.
        record.curve.m_Curve.push_back(KeyframeTpl<Quaternionf>(0.0f, q, zero, zero));
        record.curve.m_Curve.push_back(KeyframeTpl<Quaternionf>(1.0f, q, zero, zero));
        record.curve.InvalidateCache();
        clip.m_RotationCurves.push_back(record);
    }
    static void AddFloatCurve(AnimationClip& clip, const char* path, int classID, const char* attribute, float v0,
                              float v1)
    {
        FloatCurve record;
        record.path = path;
        record.classID = classID;
        record.attribute = attribute;
        // The keys are one second apart, so the difference of the values is the slope: 2 to 5
        // gives 3.
        record.curve.m_Curve.push_back(Keyframe(0.0f, v0, v1 - v0, v1 - v0));
        record.curve.m_Curve.push_back(Keyframe(1.0f, v1, v1 - v0, v1 - v0));
        record.curve.InvalidateCache();
        clip.m_FloatCurves.push_back(record);
    }
    static void AddEvent(AnimationClip& clip, float time, const char* function, float floatParameter = 0.0f)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = function;
        event.floatParameter = floatParameter;
        clip.m_Events.push_back(event);
        // Loads the clip again after each added event. Events stay in the order in which they were
        // added here.
        clip.PostLoad(kAwakeFromCode);
    }

    // A script component of the managed class on an existing game object.
    ScriptBehaviour& Attach(GameObject& gameObject, ScriptingClassPtr klass)
    {
        ScriptBehaviour* behaviour = Produce<ScriptBehaviour>();
        // Script assets are shared: a second component of the same class finds the one made for
        // the first.
        ScriptAsset* script = manager->FindScriptAssetForClass(klass);
        if (script == nullptr)
            script = CreateScriptAssetForClass(klass);
        // The script is set before the behaviour joins the object, so it is never attached without
        // a class.
        behaviour->SetScript(script->GetInstanceID(), nullptr);
        gameObject.AddComponentInternal(behaviour);
        return *behaviour;
    }

    // The clips and the default clip are set only after the component has been added to the
    // object. A test that wants the default clip to start calls PostLoad itself.
    Animation& AddAnimation(GameObject& gameObject, std::initializer_list<AnimationClip*> clips,
                            AnimationClip* defaultClip = nullptr)
    {
        auto* animation = static_cast<Animation*>(AddComponentWithScriptClass(gameObject, Animation::kClassID));
        std::vector<PPtr<AnimationClip>> references;
        for (AnimationClip* clip : clips)
        {
            PPtr<AnimationClip> reference;
            // A null clip becomes instance ID 0, an empty reference, so tests can put a gap in the
            // list.
            reference.SetInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
            references.push_back(reference);
        }
        animation->SetClips(references);
        PPtr<AnimationClip> reference;
        reference.SetInstanceID(defaultClip != nullptr ? defaultClip->GetInstanceID() : 0);
        animation->SetDefaultClip(reference);
        return *animation;
    }

    // Moves the clock by dt and runs the component's update at the new time.
    void Advance(Animation& animation, double dt)
    {
        m_Now += dt;
        // The clock is set before the update, so code that reads the time manager sees the same
        // time as the argument. Other components are not updated.
        time->SetFrameTime(m_Now);
        animation.UpdateAnimation(m_Now);
    }
    // Moves the clock only (for states enabled afterwards).
    void Tick(double dt)
    {
        m_Now += dt;
        time->SetFrameTime(m_Now);
    }

    static float X(GameObject& gameObject) { return gameObject.GetTransform()->GetLocalPosition().x; }
    static std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> log;
        // Swapping empties the shared log, so the next call returns only what was logged since.
        log.swap(legacyanimtest::EventLog());
        return log;
    }

    // Absolute time in seconds; SetUp replaces the 0 before a test body runs.
    double m_Now = 0.0;
};
