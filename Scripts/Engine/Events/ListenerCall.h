#pragma once

// Listener calls: one delegate each, called with an event's argument array. ListenerCallOf<> is the
// argument-less "ListenerCall"; ListenerCallOf<T0, ...> the generic "ListenerCall`N" over the event's
// argument types (a reference type is named by its pointer, so that the argument check knows its class);
// CachedArgumentCall<T> calls with one fixed argument instead of the event's.

#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Registration.h"
#include "Scripts/Engine/Events/ListenerCallBase.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <string>
#include <type_traits>

namespace VornaEngine
{
namespace events_detail
{
// A generic definition ("ListenerCall`1") that the C++ instantiations register as instances of.
template<class Tag, int Arity>
class GenericDefinitionOf : public dorvan::Object
{
public:
    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        static const std::string name = std::string(Tag::kName) + "`" + std::to_string(Arity);
        return dorvan::detail::Describe<GenericDefinitionOf, dorvan::Object, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine", name.c_str(), kEngineAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<GenericDefinitionOf>& c) { c.GenericDefinition(); }
};

struct ListenerCallTag
{
    static constexpr const char* kName = "ListenerCall";
};
struct CachedArgumentCallTag
{
    static constexpr const char* kName = "CachedArgumentCall";
};
struct SerializedEventTag
{
    static constexpr const char* kName = "SerializedEvent";
};

template<class T>
T ConvertArgument(dorvan::Object* argument)
{
    if constexpr (std::is_pointer_v<T>)
        return dorvan::Cast<std::remove_pointer_t<T>>(argument);
    else
        return dorvan::UnboxValue<T>(argument);  // a null argument raises NullReferenceException
}

// Whether a value of class `argument` may be passed to a parameter of this type by a delegate call.
bool ParameterTakes(const dorvan::Type* parameter, dorvan::Class* argument);
// Raises ArgumentException unless the method, on the target, can be called with these argument classes.
void CheckMethodFits(dorvan::Object* target, const dorvan::Method* method, std::initializer_list<dorvan::Class*> arguments);
}  // namespace events_detail

template<class... T>
class ListenerCallOf : public ListenerCallBase
{
public:
    using Action = dorvan::DelegateOf<void(T...)>;
    static constexpr size_t kArity = sizeof...(T);

    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        const char* name = kArity == 0 ? "ListenerCall" : "ListenerCall`";
        static const std::string generic = std::string(name) + (kArity == 0 ? "" : std::to_string(kArity));
        return dorvan::detail::Describe<ListenerCallOf, ListenerCallBase, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine", generic.c_str(), kEngineAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<ListenerCallOf>& c)
    {
        if constexpr (kArity > 0)
            c.GenericInstance(events_detail::GenericDefinitionOf<events_detail::ListenerCallTag, kArity>::StaticClass(),
                              {dorvan::ClassOfValue<T>()...});
        c.Field("m_Delegate", &ListenerCallOf::m_Delegate, dorvan::kFieldPrivate);
    }

    Action* m_Delegate;

    static ListenerCallOf* New(dorvan::Object* target, const dorvan::Method* method)
    {
        auto* call = dorvan::New<ListenerCallOf>();
        call->CtorWithMethod(target, method);
        return call;
    }
    static ListenerCallOf* New(Action* action)
    {
        auto* call = dorvan::New<ListenerCallOf>();
        call->m_Delegate = dorvan::Combine<Action>(call->m_Delegate, action);
        return call;
    }

    // Makes a delegate of this call's action type bound to the target and method; raises
    // ArgumentException when the method cannot take this call's arguments.
    void CtorWithMethod(dorvan::Object* target, const dorvan::Method* method)
    {
        CheckTargetAndMethod(target, method);
        events_detail::CheckMethodFits(target, method, {dorvan::ClassOfValue<T>()...});
        Action* action = dorvan::New<Action>();
        action->m_Target = target;
        action->m_Method = method;
        m_Delegate = dorvan::Combine<Action>(m_Delegate, action);
    }

    void Invoke(ListenerArgumentArray* arguments) override
    {
        if constexpr (kArity == 0)
        {
            if (MayInvoke(m_Delegate))
                m_Delegate->Invoke();
        }
        else
        {
            if (arguments == nullptr || arguments->Length() != kArity)
                RaiseArgumentCountMismatch(kArity);
            CheckAll(arguments, std::index_sequence_for<T...>{});
            if (!MayInvoke(m_Delegate))
                return;
            CallWith(arguments, std::index_sequence_for<T...>{});
        }
    }

    bool Find(dorvan::Object* target, const dorvan::Method* method, void* function) override
    {
        dorvan::Delegate* single = m_Delegate;
        if (single == nullptr)
            return false;
        if (single->m_InvocationList != nullptr && single->m_InvocationList->Length() > 0)
            single = single->m_InvocationList->Data()[single->m_InvocationList->Length() - 1];
        return single->m_Target == target && single->m_Method == method && single->m_Function == function;
    }

private:
    template<size_t... I>
    void CheckAll(ListenerArgumentArray* arguments, std::index_sequence<I...>)
    {
        (CheckArgumentType<T>(arguments->Data()[I]), ...);
    }
    template<size_t... I>
    void CallWith(ListenerArgumentArray* arguments, std::index_sequence<I...>)
    {
        m_Delegate->Invoke(events_detail::ConvertArgument<T>(arguments->Data()[I])...);
    }
};

using ListenerCall = ListenerCallOf<>;

// Calls its method with one saved value, whatever the event passes.
template<class T>
class CachedArgumentCall : public ListenerCallOf<T>
{
public:
    static dorvan::Class* StaticClass()
    {
        static dorvan::Class klass;
        return dorvan::detail::Describe<CachedArgumentCall, ListenerCallOf<T>, dorvan::detail::kReferenceClass>(
            &klass, "VornaEngine", "CachedArgumentCall`1", kEngineAssemblyName);
    }
    static void DescribeClass(dorvan::ClassBuilder<CachedArgumentCall>& c)
    {
        c.GenericInstance(events_detail::GenericDefinitionOf<events_detail::CachedArgumentCallTag, 1>::StaticClass(),
                          {dorvan::ClassOfValue<T>()});
        c.Field("m_FixedArguments", &CachedArgumentCall::m_FixedArguments, dorvan::kFieldPrivate);
    }

    ListenerArgumentArray* m_FixedArguments;

    static CachedArgumentCall* New(dorvan::Object* target, const dorvan::Method* method, T value)
    {
        auto* call = dorvan::New<CachedArgumentCall>();
        call->m_FixedArguments = dorvan::NewArrayOf<dorvan::Object*>(1);
        call->CtorWithMethod(target, method);
        if constexpr (std::is_pointer_v<T>)
            call->m_FixedArguments->Data()[0] = value;
        else
            call->m_FixedArguments->Data()[0] = dorvan::BoxValue(value);
        return call;
    }

    void Invoke(ListenerArgumentArray*) override { ListenerCallOf<T>::Invoke(m_FixedArguments); }
};
}  // namespace VornaEngine
