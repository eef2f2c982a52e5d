/*
 * Supplies the script side of the legacy animation tests: handlers that record each call, and the
 * definitions that let the managed runtime find them by name. A handler turns its argument into
 * text and passes it to Handled, which logs the call and then runs the action a test may have set
 * for that method. The log, the actions and the kept events are shared by the whole process, so
 * they have to be cleared between tests. The classes can be used once
 * RegisterLegacyAnimationTestImage has run.
 */
#include "tests/Runtime/Animation/LegacyAnimationTestImage.h"

#include "Runtime/Animation/clip/AnimationEvent.h"

namespace legacyanimtest
{
// Created on first use and kept until the process ends, so entries outlive a test unless they are
// cleared.
std::vector<std::string>& EventLog()
{
    static std::vector<std::string> log;
    return log;
}
std::map<std::string, std::function<void()>>& EventActions()
{
    static std::map<std::string, std::function<void()>> actions;
    return actions;
}
// Holds plain pointers; clearing the list deletes no event.
std::vector<EngineAnimationEvent*>& KeptEvents()
{
    static std::vector<EngineAnimationEvent*> kept;
    return kept;
}

namespace
{
// Logs "WithFloat:0.5" for an argument, or the bare method name when the argument text is empty.
// The entry is written before the action runs, so calls that the action causes are logged after
// it.
void Handled(const std::string& method, const std::string& argument)
{
    EventLog().push_back(argument.empty() ? method : method + ":" + argument);
    auto found = EventActions().find(method);
    // The second test skips an empty std::function, which would throw when called.
    if (found != EventActions().end() && found->second)
        found->second();
}
std::string FloatText(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}
}  // namespace

void EventScript::Hit() { Handled("Hit", ""); }
void EventScript::Other() { Handled("Other", ""); }
void EventScript::Bounce() { Handled("Bounce", ""); }
void EventScript::Start0() { Handled("Start0", ""); }
void EventScript::End() { Handled("End", ""); }
void EventScript::WithFloat(float value) { Handled("WithFloat", FloatText(value)); }
void EventScript::WithInt(int32_t value) { Handled("WithInt", std::to_string(value)); }
// A null string is logged as "null", while an empty one leaves just the method name.
void EventScript::WithString(String* value) { Handled("WithString", value != nullptr ? dorvan::ToUtf8(value) : "null"); }
void EventScript::WithEvent(EngineAnimationEvent* event)
{
    // Kept before anything is read from it, so null events land in the list too.
    KeptEvents().push_back(event);
    // The managed object only wraps a native event through m_Ptr, which may itself be null; both
    // cases are logged as "null".
    const auto* record = event != nullptr ? static_cast<const AnimationEvent*>(event->m_Ptr) : nullptr;
    Handled("WithEvent", record != nullptr ? record->functionName : "null");
}
void EventScript::WithObject(EngineObject* object)
{
    Handled("WithObject", object != nullptr ? std::to_string(object->m_InstanceID) : "null");
}
// Logged as a number, so Busy appears as "WithMood:1".
void EventScript::WithMood(Mood mood) { Handled("WithMood", std::to_string(static_cast<int>(mood))); }
// Its values are not logged; an entry shows only that the call took place.
void EventScript::WithTwo(float, float) { Handled("WithTwo", ""); }
void EventScript::WithFarmer(Object*) { Handled("WithFarmer", ""); }
// The prefix separates this entry, and the key for its action, from those of the method with the
// same name in EventScript.
void SecondScript::WithFloat(float value) { Handled("Second.WithFloat", FloatText(value)); }
void MotionScript::OnAnimatorMove() { Handled("OnAnimatorMove", ""); }
void MotionScript::OnAnimatorIK(int32_t layer) { Handled("OnAnimatorIK", std::to_string(layer)); }

// The managed names lack the Engine prefix of the C++ classes. An empty body exposes no fields or
// methods.
DORVAN_DEFINE_CLASS(EngineObject, "VornaEngine", "Object", "VornaEngine", Object) {}
DORVAN_DEFINE_CLASS(EngineComponent, "VornaEngine", "Component", "VornaEngine", EngineObject) {}
DORVAN_DEFINE_CLASS(EngineBehaviour, "VornaEngine", "Behaviour", "VornaEngine", EngineComponent) {}
DORVAN_DEFINE_CLASS(EngineScriptBehaviour, "VornaEngine", "ScriptBehaviour", "VornaEngine", EngineBehaviour) {}
DORVAN_DEFINE_CLASS(EngineAnimation, "VornaEngine", "Animation", "VornaEngine", EngineBehaviour) {}
DORVAN_DEFINE_CLASS(EngineVornaException, "VornaEngine", "VornaException", "VornaEngine", dorvan::Exception) {}
DORVAN_DEFINE_CLASS(EngineAnimationState, "VornaEngine", "AnimationState", "VornaEngine", Object)
{
    c.Field("m_Ptr", &EngineAnimationState::m_Ptr, dorvan::kFieldPrivate);
}
DORVAN_DEFINE_CLASS(EngineAnimationEvent, "VornaEngine", "AnimationEvent", "VornaEngine", Object)
{
    c.Field("m_Ptr", &EngineAnimationEvent::m_Ptr, dorvan::kFieldPrivate);
    c.Field("m_Source", &EngineAnimationEvent::m_Source, dorvan::kFieldPrivate);
}
DORVAN_DEFINE_CLASS(EngineAnimationCurve, "VornaEngine", "AnimationCurve", "VornaEngine", Object)
{
    c.Field("m_Ptr", &EngineAnimationCurve::m_Ptr, dorvan::kFieldPrivate);
}
DORVAN_DEFINE_VALUE_TYPE(EngineKeyframe, "VornaEngine", "Keyframe", "VornaEngine")
{
    c.Field("time", &EngineKeyframe::time);
    c.Field("value", &EngineKeyframe::value);
    c.Field("inSlope", &EngineKeyframe::inSlope);
    c.Field("outSlope", &EngineKeyframe::outSlope);
}
}  // namespace legacyanimtest

// Stands outside the namespace, like its declaration in the header, which is why the namespace is
// closed and opened again. The numbers must match the C++ enum.
DORVAN_DEFINE_ENUM(legacyanimtest::Mood, "Game", "Mood", "Game")
{
    c.Constant("Calm", 0, dorvan::kFieldPublic);
    c.Constant("Busy", 1, dorvan::kFieldPublic);
}

namespace legacyanimtest
{
// The runtime finds a handler by the name given here, so a new one needs a line in this list as
// well as its declaration.
DORVAN_DEFINE_CLASS(EventScript, "Game", "EventScript", "Game", EngineScriptBehaviour)
{
    c.Method<&EventScript::Hit>("Hit");
    c.Method<&EventScript::Other>("Other");
    c.Method<&EventScript::Bounce>("Bounce");
    c.Method<&EventScript::Start0>("Start0");
    c.Method<&EventScript::End>("End");
    c.Method<&EventScript::WithFloat>("WithFloat");
    c.Method<&EventScript::WithInt>("WithInt");
    c.Method<&EventScript::WithString>("WithString");
    c.Method<&EventScript::WithEvent>("WithEvent");
    c.Method<&EventScript::WithObject>("WithObject");
    c.Method<&EventScript::WithMood>("WithMood");
    c.Method<&EventScript::WithTwo>("WithTwo");
    c.Method<&EventScript::WithFarmer>("WithFarmer");
}
DORVAN_DEFINE_CLASS(SecondScript, "Game", "SecondScript", "Game", EngineScriptBehaviour)
{
    // Registered under the plain name, so one event can reach both scripts; only the log entry
    // carries the prefix.
    c.Method<&SecondScript::WithFloat>("WithFloat");
    c.Field("speed", &SecondScript::speed);
    c.Field("ready", &SecondScript::ready);
    c.Field("count", &SecondScript::count);
    c.Field("player", &SecondScript::player);
}
DORVAN_DEFINE_CLASS(MotionScript, "Game", "MotionScript", "Game", EngineScriptBehaviour)
{
    c.Method<&MotionScript::OnAnimatorMove>("OnAnimatorMove");
    c.Method<&MotionScript::OnAnimatorIK>("OnAnimatorIK");
}

// A class defined above must also be listed here. Base classes stand before those derived from
// them, and the enum goes through ClassTraits because it has no StaticClass.
void RegisterLegacyAnimationTestImage()
{
    dorvan::RegisterClasses({&EngineObject::StaticClass, &EngineComponent::StaticClass, &EngineBehaviour::StaticClass,
                             &EngineScriptBehaviour::StaticClass, &EngineAnimation::StaticClass,
                             &EngineVornaException::StaticClass, &EngineAnimationState::StaticClass,
                             &EngineAnimationEvent::StaticClass, &EngineAnimationCurve::StaticClass, &EngineKeyframe::StaticClass,
                             &dorvan::ClassTraits<Mood>::Get, &EventScript::StaticClass, &SecondScript::StaticClass,
                             &MotionScript::StaticClass});
}
}  // namespace legacyanimtest
