#pragma once

// A small managed image for the legacy animation suites: the engine assembly's classes that the
// animation calls and the event dispatch look up (objects, script behaviours, the Animation wrapper,
// AnimationState, AnimationEvent, AnimationCurve, VornaException) and a game script whose methods take
// every argument kind an event can pass. What a handler does is set by the test (plain C++ state).

#include "Platform/Dorvan/Runtime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace legacyanimtest
{
using dorvan::Object;
using dorvan::String;

class EngineObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(EngineObject)
};
class EngineComponent : public EngineObject
{
    DORVAN_CLASS(EngineComponent)
};
class EngineBehaviour : public EngineComponent
{
    DORVAN_CLASS(EngineBehaviour)
};
class EngineScriptBehaviour : public EngineBehaviour
{
    DORVAN_CLASS(EngineScriptBehaviour)
};
class EngineAnimation : public EngineBehaviour
{
    DORVAN_CLASS(EngineAnimation)
};
class EngineVornaException : public dorvan::Exception
{
    DORVAN_CLASS(EngineVornaException)
};
class EngineAnimationState : public Object
{
    DORVAN_CLASS(EngineAnimationState)
public:
    void* m_Ptr;
};
class EngineAnimationEvent : public Object
{
    DORVAN_CLASS(EngineAnimationEvent)
public:
    void* m_Ptr;
    int32_t m_Source;
};
class EngineAnimationCurve : public Object
{
    DORVAN_CLASS(EngineAnimationCurve)
public:
    void* m_Ptr;
};

// VornaEngine.Keyframe.
struct EngineKeyframe
{
    DORVAN_CLASS(EngineKeyframe)
public:
    float time, value, inSlope, outSlope;
};

enum class Mood : int32_t
{
    Calm,
    Busy
};

// What the handlers saw, one entry per call: "<method>:<argument>".
std::vector<std::string>& EventLog();
// Run by the handler of that method name after it logged (the test's script actions).
std::map<std::string, std::function<void()>>& EventActions();
// The AnimationEvent objects handed to WithEvent, kept as a script may keep them.
std::vector<EngineAnimationEvent*>& KeptEvents();

class EventScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(EventScript)
public:
    void Hit();
    void Other();
    void Bounce();
    void Start0();
    void End();
    void WithFloat(float value);
    void WithInt(int32_t value);
    void WithString(String* value);
    void WithEvent(EngineAnimationEvent* event);
    void WithObject(EngineObject* object);
    void WithMood(Mood mood);
    void WithTwo(float a, float b);
    void WithFarmer(Object* other);
};
// Declares a WithFloat of its own: both behaviours get the event, in component order. Its fields are
// what Animator curves bind in scripts: a float, a bool, an int and an engine-object reference.
class SecondScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(SecondScript)
public:
    void WithFloat(float value);

    float speed;
    bool ready;
    int32_t count;
    EngineAnimation* player;
};

// Takes an Animator's callbacks: "OnAnimatorMove" and "OnAnimatorIK" with the layer's index.
class MotionScript : public EngineScriptBehaviour
{
    DORVAN_CLASS(MotionScript)
public:
    void OnAnimatorMove();
    void OnAnimatorIK(int32_t layer);
};

void RegisterLegacyAnimationTestImage();
}  // namespace legacyanimtest

DORVAN_DECLARE_ENUM(legacyanimtest::Mood)
