/*
 * Fires the events of a clip as a state's time moves over them and turns them into calls on script
 * behaviours. FireStateEvents places or reuses the state's event cursor, walks it one way until an
 * event lies beyond the end time, and passes what it meets to DispatchAnimationEvent. That
 * function looks for behaviours with a matching method and lets CallEventMethod choose the
 * argument from the method's signature. Scripts may change the state while they run, so after a
 * call the walk reads the state's cursor condition to learn whether it may go on.
 */
#include "Runtime/Animation/legacy/AnimationEvents.h"

#include "Runtime/Animation/clip/AnimationEvent.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <string>

namespace
{

// Zero and NaN both give 0, which FireStateEvents treats as a stopped state.
int SignOf(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// Restores the immediate-destruction setting and clears the event's state when the call is done.
class EventCallScope
{
public:
    // The old setting is read before the body turns it on, so an event call nested inside another
    // restores true and leaves the outer call's ban in place.
    EventCallScope(AnimationEvent& event, AnimationState* state)
        : m_Event(event), m_WasForbidden(IsImmediateDestroyForbidden())
    {
        SetImmediateDestroyForbidden(true);
        m_Event.state = state;
    }
    ~EventCallScope()
    {
        m_Event.state = nullptr;
        SetImmediateDestroyForbidden(m_WasForbidden);
    }

private:
    AnimationEvent& m_Event;
    bool m_WasForbidden;
};

// Sends the event to one behaviour; false when the method's signature cannot take an event argument.
bool CallEventMethod(ScriptBehaviour& behaviour, ScriptingMethodPtr method, AnimationEvent& event,
                     AnimationState* state)
{
    const DorvanManager* manager = GetDorvanManager();
    ScriptingInvocation invocation(method);
    invocation.object = behaviour.GetInstance();
    invocation.logException = true;
    invocation.logContext = behaviour.GetInstanceID();
    ScriptingObjectPtr eventWrapper = nullptr;

    // The signature is settled before anything runs: when this function returns false, no script
    // has been called.
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    if (parameterCount == 1)
    {
        ScriptingClassPtr parameter = ScriptingTypeGetClass(ScriptingMethodGetParameterType(method, 0));
        // Without a manager there are no known classes to compare with; a method with an enum
        // parameter or with none can still be called.
        const CommonScriptingClasses* classes = manager != nullptr ? &manager->GetCommonScriptingClasses() : nullptr;
        // A class that is null matches nothing, even when the parameter's own class is null too.
        auto is = [&](ScriptingClassPtr klass) { return klass != nullptr && parameter == klass; };
        if (classes != nullptr && is(classes->systemSingle))
            invocation.arguments.AddFloat(event.floatParameter);
        else if (classes != nullptr && is(classes->systemInt32))
            invocation.arguments.AddInt(event.intParameter);
        else if (classes != nullptr && is(classes->systemString))
            invocation.arguments.AddString(event.data.c_str());
        else if (classes != nullptr && is(classes->animationEvent))
        {
            eventWrapper = ScriptingObjectNew(classes->animationEvent);
            // The script object points at the event itself, not at a copy, which is why the
            // pointer has to be cleared after the call.
            if (eventWrapper != nullptr)
                ScriptingNativeRecord<AnimationEvent>(eventWrapper) = &event;
            invocation.arguments.AddObject(eventWrapper);
        }
        else if (classes != nullptr && parameter != nullptr && classes->object != nullptr &&
                 ScriptingClassIsSubclassOf(parameter, classes->object))
            invocation.arguments.AddObject(
                GetOrCreateScriptingWrapper(PPtr<Object>::Resolve(event.objectReferenceParameter.GetInstanceID())));
        else if (parameter != nullptr && ScriptingClassIsEnum(parameter))
            invocation.arguments.AddInt(event.intParameter);
        else
            return false;
    }
    else if (parameterCount != 0)
        return false;

    ScriptingObjectPtr result = nullptr;
    {
        // The inner block ends the scope before the result is used, so the ban and the event's
        // state are already undone when a coroutine starts.
        EventCallScope scope(event, state);
        result = invocation.Invoke(nullptr);
    }
    // A kept argument must not reach the clip's record once the call is over.
    if (eventWrapper != nullptr)
        ScriptingNativeRecord<AnimationEvent>(eventWrapper) = nullptr;
    if (result != nullptr && IsScriptInstanceBound(invocation.object))
        behaviour.StartCoroutineIfEnumerator(method, result);
    return true;
}
}  // namespace

void DispatchAnimationEvent(AnimationEvent& event, AnimationState* state, Component& target)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Indexed: a called script may add components (destruction is refused meanwhile).
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentClassIDAtIndex(i) != kClassIDScriptBehaviour)
            continue;
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->IsScriptComponent())
            continue;
        ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(*component);
        if (behaviour.GetInstance() == nullptr)
            continue;
        ScriptingMethodPtr method = behaviour.FindMethod(event.functionName.c_str());
        if (method.IsNull())
            continue;
        // A refused signature is reported and the loop goes on, so one unsuitable method does not
        // keep the event from the other behaviours.
        if (!CallEventMethod(behaviour, method, event, state))
        {
            const std::string message = FormatToString(
                "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and "
                "the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                ScriptingMethodGetName(method), behaviour.GetScriptClassName().c_str());
            ReportError(message.c_str(), __LINE__, behaviour.GetInstanceID());
        }
    }
}

// True means that the walk is finished and the caller may place the cursor for its next stretch. A
// missing clip and a cursor with nothing ahead also count as finished, so a step that wraps still
// gets its second walk.
bool FireStateEvents(AnimationState& state, bool forward, Component& target, bool mirrored, float endTime,
                     float originClipTime, double originStateTime)
{
    AnimationClip* clip = state.GetClip();
    if (clip == nullptr)
        return true;
    // Taken before any script runs, so that comparing with them later shows what a script changed.
    // The wrapped time is still the one from before the step, because UpdateState stores the new
    // one after the events.
    const float entryWrapped = state.GetWrappedTime();
    const int entrySpeedSign = SignOf(state.GetEffectiveSpeed());
    // A reference, so the steps made below stay in the state for the next update.
    int32_t& cursor = state.EventCursor();

    if (state.GetCursorCondition() == AnimationState::kCursorReseek)
    {
        const std::vector<AnimationEvent>& events = clip->m_Events;
        const int count = static_cast<int>(events.size());
        int found = -1;
        // Relies on the events being sorted by time. With events at 0.2, 0.5 and 0.8 and a wrapped
        // time of 0.3, a forward walk starts at index 1 and a backward one at index 0. An event
        // exactly at the current time is included either way.
        if (forward)
        {
            for (int i = 0; i < count && found < 0; ++i)
                if (events[static_cast<size_t>(i)].time >= entryWrapped)
                    found = i;
        }
        else
        {
            for (int i = count - 1; i >= 0 && found < 0; --i)
                if (events[static_cast<size_t>(i)].time <= entryWrapped)
                    found = i;
        }
        if (found >= 0)
        {
            cursor = found;
            state.SetCursorCondition(0);
        }
        else
            state.SetCursorCondition(AnimationState::kCursorNotFound);
    }
    // Nothing lies ahead in this direction (until a wrap places the cursor again): a cursor left from an
    // earlier walk must not fire events behind the state.
    if (cursor < 0 || state.GetCursorCondition() == AnimationState::kCursorNotFound)
        return true;

    // The event list is read again after every call: the clip stays (destruction is refused while scripts
    // run), but nothing is held across a call.
    while (state.GetClip() != nullptr && cursor < static_cast<int32_t>(state.GetClip()->m_Events.size()))
    {
        AnimationEvent& event = state.GetClip()->m_Events[static_cast<size_t>(cursor)];
        // Copied because the time is needed after the call, when the event is not read again.
        const float t = event.time;
        // The end is inclusive: an event exactly at endTime fires now, and the cursor then moves
        // past it, so the next update does not repeat it.
        if (forward ? t > endTime : t < endTime)
            return true;
        DispatchAnimationEvent(event, &state, target);
        // SetTime, Stop and a SetSpeed that changes the sign ask for a new search, so this
        // condition shows that the script interfered.
        if (state.GetCursorCondition() == AnimationState::kCursorReseek)
        {
            const int speedSign = SignOf(state.GetEffectiveSpeed());
            // The script moved the time or kept the direction: its values stand, and the next walk
            // searches from them.
            if (speedSign == entrySpeedSign || state.GetWrappedTime() != entryWrapped)
                return false;
            // The script reversed or stopped the speed without moving the time: continue from the event.
            const double offset = static_cast<double>(t) - static_cast<double>(originClipTime);
            // With an origin clip time of 0 and an origin state time of 2.0, an event at 0.25 puts
            // the state at 2.25, or at 1.75 when mirrored.
            state.SetTimeRaw(mirrored ? originStateTime - offset : originStateTime + offset);
            state.SetWrappedTimeRaw(t);
            // At speed zero the cursor stays on the fired event, and this condition makes SetSpeed
            // step off it in whichever direction the state resumes.
            if (speedSign == 0)
                state.SetCursorCondition(AnimationState::kCursorMask);
            else
            {
                // Steps off the fired event in the new direction, so that it does not fire a
                // second time.
                cursor += forward ? -1 : 1;
                state.SetCursorCondition(0);
            }
            return false;
        }
        cursor += forward ? 1 : -1;
        // A cursor of -1 would pass the loop's size test and index outside the list, so a backward
        // walk has to end here.
        if (cursor < 0)
            return true;
    }
    return true;
}
