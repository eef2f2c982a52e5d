#pragma once

// Serialized events: the observer object of managed code. An event holds saved (persistent) listeners,
// which name an engine object, a method by name and how the method gets its argument, and run-time
// listeners added by code. The persistent listeners become listener calls on the first invocation after
// the event was made or loaded; every invocation calls the persistent calls first, then the run-time
// ones, each in the order of addition.
//
// Saved data chooses what runs, and it may come from downloaded bundles: a saved listener reaches only
// instance methods of its receiver's own class chain, and a saved type name that names a value type is
// not taken (the object call carries a reference).

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Events/ListenerCall.h"
#include "Scripts/Engine/Objects/EngineObject.h"

#include <vector>

namespace VornaEngine
{
enum class ListenerMode : int32_t
{
    FromEvent = 0,
    NoArgument = 1,
    FixedObject = 2,
    FixedInt = 3,
    FixedFloat = 4,
    FixedString = 5,
    FixedBool = 6,
};

enum class ListenerCallState : int32_t
{
    Disabled = 0,
    Enabled = 1,
    EnabledInPlayer = 2,
};
}  // namespace VornaEngine

DORVAN_DECLARE_ENUM(VornaEngine::ListenerMode)
DORVAN_DECLARE_ENUM(VornaEngine::ListenerCallState)

namespace VornaEngine
{
class SerializedEventBase;

// A bool field as stored data fills it: the field reader copies a byte, and any byte but 0 is true.
inline bool StoredFlag(const bool& field)
{
    return *reinterpret_cast<const unsigned char*>(&field) != 0;
}

// The fixed argument values of one saved listener; the mode says which one is used.
class ListenerArguments : public dorvan::Object
{
    DORVAN_CLASS(ListenerArguments)
public:
    VornaEngine::Object* m_ObjectValue;
    dorvan::String* m_ObjectValueTypeName;  // assembly-qualified name of the method's parameter type
    int32_t m_IntValue;
    float m_FloatValue;
    dorvan::String* m_StringValue;
    bool m_BoolValue;

    static ListenerArguments* New() { return dorvan::New<ListenerArguments>(); }
};

class ListenerCallList : public dorvan::Object
{
    DORVAN_CLASS(ListenerCallList)
public:
    dorvan::List<ListenerCallBase*>* m_PersistentCalls;
    dorvan::List<ListenerCallBase*>* m_RuntimeCalls;
    dorvan::List<ListenerCallBase*>* m_ExecutingCalls;  // the snapshot of the invocation that runs

    void Ctor();
    void AddPersistentCall(ListenerCallBase* call);
    void AddRuntimeCall(ListenerCallBase* call);
    // Removes every run-time call bound to this target and method; persistent calls stay.
    void RemoveRuntimeCalls(dorvan::Object* target, const dorvan::Method* method, void* function);
    void DropPersistentCalls();
    void Invoke(ListenerArgumentArray* arguments);
};

// One saved listener.
class PersistentListener : public dorvan::Object
{
    DORVAN_CLASS(PersistentListener)
public:
    VornaEngine::Object* m_Receiver;
    dorvan::String* m_Function;
    ListenerMode m_ListenerMode;
    ListenerArguments* m_ArgumentValues;
    ListenerCallState m_State;

    void Ctor();
    static PersistentListener* New();

    bool IsComplete();
    // The listener call for this saved listener on the event, or null when none can be made.
    ListenerCallBase* CreateCall(SerializedEventBase* event);
    const dorvan::Method* ResolveMethod(SerializedEventBase* event);
    static ListenerCallBase* CreateObjectArgumentCall(VornaEngine::Object* target, const dorvan::Method* method,
                                                      ListenerArguments* arguments);

    VornaEngine::Object* GetReceiver() { return m_Receiver; }
    dorvan::String* GetFunction() { return m_Function; }
    ListenerMode GetMode() { return m_ListenerMode; }
    // A listener saved without an argument set reads as a fresh default set.
    ListenerArguments* GetArguments();
};

class PersistentListenerGroup : public dorvan::Object
{
    DORVAN_CLASS(PersistentListenerGroup)
public:
    dorvan::List<PersistentListener*>* m_Entries;

    void Ctor();
    void BuildCalls(ListenerCallList* calls, SerializedEventBase* event);
};

class SerializedEventBase : public dorvan::Object
{
    DORVAN_CLASS(SerializedEventBase)
public:
    ListenerCallList* m_CallList;
    PersistentListenerGroup* m_SavedListeners;
    dorvan::String* m_EventTypeName;
    bool m_PersistentCallsStale;

    // The base constructor: stale, with an empty call list and no saved listeners.
    void CtorBase();

    dorvan::String* ToString();
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();

    // The method that suits this event's own argument types, and a listener call of those types.
    virtual const dorvan::Method* FindListenerMethod(dorvan::String* name, dorvan::Object* target) = 0;
    virtual ListenerCallBase* CreateListenerCall(dorvan::Object* target, const dorvan::Method* method) = 0;

    const dorvan::Method* ResolveListenerMethod(dorvan::String* name, dorvan::Object* target, ListenerMode mode,
                                                dorvan::Class* parameterType);
    // An instance method of the target's class chain (up to, not including, the root object class) with
    // this name whose parameters take the given classes; static methods are never found.
    static const dorvan::Method* FindInstanceMethod(dorvan::Object* target, dorvan::String* name,
                                                    const std::vector<dorvan::Class*>& parameters);
    // The parameter type of the object mode: the engine object class unless the saved name names a
    // registered engine object class. Nothing is loaded to find it.
    static dorvan::Class* ResolveObjectParameterType(dorvan::String* typeName);

    void MarkPersistentCallsStale();
    void RefreshPersistentCalls();
    void AddRuntimeCall(ListenerCallBase* call);
    void RemoveRuntimeCalls(dorvan::Object* target, const dorvan::Method* method, void* function);
    void Invoke(ListenerArgumentArray* arguments);

    // Listeners of the saved kind, as a scene or a bundle stores them; for code that builds events.
    PersistentListenerGroup* GetSavedListeners() { return m_SavedListeners; }
};

// The events over 0 to 4 argument types: "SerializedEvent" and "SerializedEvent`N".
template<class... T>
class SerializedEventOf : public SerializedEventBase
{
public:
    using Call = ListenerCallOf<T...>;
    using Action = typename Call::Action;
    static constexpr size_t kArity = sizeof...(T);

    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        static const std::string name = kArity == 0 ? std::string("SerializedEvent") : "SerializedEvent`" + std::to_string(kArity);
        return dorvan::detail::Describe<SerializedEventOf, SerializedEventBase, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine", name.c_str(), kEngineAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<SerializedEventOf>& c)
    {
        if constexpr (kArity > 0)
            c.GenericInstance(events_detail::GenericDefinitionOf<events_detail::SerializedEventTag, kArity>::StaticClass(),
                              {dorvan::ClassOfValue<T>()...});
        c.Flags(dorvan::kTypeSerializable);
        c.Field("m_InvokeArguments", &SerializedEventOf::m_InvokeArguments, dorvan::kFieldPrivate);
        c.template Constructor<&SerializedEventOf::Ctor>();
    }

    ListenerArgumentArray* m_InvokeArguments;

    static SerializedEventOf* New()
    {
        auto* event = dorvan::New<SerializedEventOf>();
        event->Ctor();
        return event;
    }
    void Ctor()
    {
        m_InvokeArguments = dorvan::NewArrayOf<dorvan::Object*>(kArity);
        CtorBase();
    }

    void AddListener(Action* action) { AddRuntimeCall(WrapAction(action)); }
    void RemoveListener(Action* action)
    {
        if (action == nullptr)
            return;
        dorvan::Delegate* single = action;
        if (single->m_InvocationList != nullptr && single->m_InvocationList->Length() > 0)
            single = single->m_InvocationList->Data()[single->m_InvocationList->Length() - 1];
        RemoveRuntimeCalls(single->m_Target, single->m_Method, single->m_Function);
    }

    void Invoke(T... arguments)
    {
        Store(std::index_sequence_for<T...>{}, arguments...);
        SerializedEventBase::Invoke(m_InvokeArguments);
    }

    const dorvan::Method* FindListenerMethod(dorvan::String* name, dorvan::Object* target) override
    {
        return FindInstanceMethod(target, name, {dorvan::ClassOfValue<T>()...});
    }
    ListenerCallBase* CreateListenerCall(dorvan::Object* target, const dorvan::Method* method) override
    {
        return Call::New(target, method);
    }
    // A new listener call holding the action.
    static Call* WrapAction(Action* action) { return Call::New(action); }

private:
    template<size_t... I>
    void Store(std::index_sequence<I...>, T... arguments)
    {
        (StoreOne(I, arguments), ...);
    }
    template<class A>
    void StoreOne(size_t index, A argument)
    {
        if constexpr (std::is_pointer_v<A>)
            m_InvokeArguments->Data()[index] = argument;
        else
            m_InvokeArguments->Data()[index] = dorvan::BoxValue(argument);
    }
};

using SerializedEvent = SerializedEventOf<>;

void RegisterEventClasses();
}  // namespace VornaEngine
