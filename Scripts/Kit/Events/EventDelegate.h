#pragma once

// The kit's storable callback. An entry names a behaviour and a method (as stored with a component,
// the method found by name on first use, arguments from EventDelegate.Parameter entries) or holds a
// delegate given at run time. Every event list of the kit is a List of entries run with Execute, which
// tolerates callbacks that change the list while it runs. Main thread only.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/Runtime.h"

namespace VornaEngine
{
class Object;
class ScriptBehaviour;
}  // namespace VornaEngine

namespace Kiru
{
// One argument of a call: a fixed value, or a property or field of an engine object read at call time.
class EventDelegateParameter : public dorvan::Object
{
    DORVAN_CLASS(EventDelegateParameter)
public:
    VornaEngine::Object* m_Source;
    dorvan::String* m_MemberName;
    dorvan::Object* m_FixedValue;
    dorvan::ReflectionType* m_ExpectedType;  // filled when the method is resolved
    bool m_Resolved;
    const dorvan::Method* m_PropertyGetter;
    const dorvan::Field* m_Field;

    static EventDelegateParameter* New();
    static EventDelegateParameter* New(VornaEngine::Object* source, dorvan::String* memberName);
    static EventDelegateParameter* New(dorvan::Object* value);
    void Ctor();

    // The fixed value, else the member's current value on the source, else the source itself.
    dorvan::Object* GetValue();
    void SetValue(dorvan::Object* value) { m_FixedValue = value; }
    dorvan::ReflectionType* GetValueType();
};

class EventDelegate : public dorvan::Object
{
    DORVAN_CLASS(EventDelegate)
public:
    using Callback = dorvan::DelegateOf<void()>;
    using Parameter = EventDelegateParameter;
    using EntryList = dorvan::List<EventDelegate*>;

    VornaEngine::ScriptBehaviour* m_Target;
    dorvan::String* m_MethodName;
    dorvan::Array<Parameter*>* m_Parameters;
    bool m_RunOnce;
    Callback* m_BoundCallback;
    bool m_IsRawDelegate;
    bool m_IsResolved;
    const dorvan::Method* m_Method;
    dorvan::Array<dorvan::Object*>* m_ArgumentBuffer;
    // The bound callback's own entry and target when it is one delegate bound in C++: a list run calls
    // it without going through the delegate.
    void* m_DirectEntry;
    dorvan::Object* m_DirectTarget;

    static EventDelegate* New();
    static EventDelegate* New(Callback* callback);
    static EventDelegate* New(VornaEngine::ScriptBehaviour* target, dorvan::String* methodName);
    void Ctor() {}

    VornaEngine::ScriptBehaviour* GetTarget() { return m_Target; }
    void SetTarget(VornaEngine::ScriptBehaviour* target);
    dorvan::String* GetMethodName() { return m_MethodName; }
    void SetMethodName(dorvan::String* methodName);
    dorvan::Array<Parameter*>* GetParameters();
    bool GetIsValid();
    bool GetIsEnabled();

    void Set(Callback* callback);
    void Set(VornaEngine::ScriptBehaviour* target, dorvan::String* methodName);
    void Clear();
    void Resolve();
    bool Execute();
    bool Equals(dorvan::Object* other);
    int32_t GetHashCode();
    dorvan::String* ToString();

    // The list forms.
    static void Execute(EntryList* list);
    static bool IsValid(EntryList* list);
    static EventDelegate* Set(EntryList* list, Callback* callback);
    static void Set(EntryList* list, EventDelegate* entry);
    static EventDelegate* Add(EntryList* list, Callback* callback, bool runOnce = false);
    static void Add(EntryList* list, EventDelegate* entry);
    static void Add(EntryList* list, EventDelegate* entry, bool runOnce);
    static bool Remove(EntryList* list, Callback* callback);
    static bool Remove(EntryList* list, EventDelegate* entry);
    static dorvan::String* MethodNameOf(Callback* callback);

private:
    void SetBoundCallback(Callback* callback);

public:
    static bool IsValid(Callback* callback);

};
}  // namespace Kiru
