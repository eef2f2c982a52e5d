#pragma once

// Delegates: System.Delegate, System.MulticastDelegate and the typed delegate classes that managed C++
// code declares as dorvan::DelegateOf<R(A...)> (the "Action"/"Func" family of the core library).
//
//   using GrowHandler = dorvan::DelegateOf<void(int32_t)>;
//   GrowHandler* handler = GrowHandler::Bind<&Crop::OnGrow>(crop);
//   m_OnGrow = dorvan::Combine(m_OnGrow, handler);   // a field registered in the class's block
//   if (m_OnGrow) m_OnGrow->Invoke(3);
//
// A multicast delegate calls its delegates in the order they were combined and returns the last
// result; an exception from one stops the rest, as in managed code.

#include "Platform/Dorvan/Runtime.h"

#include <type_traits>

namespace dorvan
{
class Delegate : public Object
{
    DORVAN_CLASS(Delegate)
public:
    Object* m_Target;     // null for static methods
    const Method* m_Method;  // for delegates made from a method descriptor
    void* m_Function;     // the typed native entry for delegates bound in C++
    Array<Delegate*>* m_InvocationList;  // the single delegates of a multicast one, else null

    Object* GetTarget() const { return m_Target; }
};

class MulticastDelegate : public Delegate
{
    DORVAN_CLASS(MulticastDelegate)
};

// Combining: null combines to the other; both sides must be of the same delegate class.
Delegate* CombineDelegates(Delegate* a, Delegate* b);
// Removes the last occurrence of b's invocation list from a's; null when nothing is left.
Delegate* RemoveDelegates(Delegate* a, Delegate* b);
// The class of the generic delegate definition ("Action`N" or "Func`N"), made on first use.
Class* DelegateDefinition(bool returnsValue, size_t parameterCount);

// The registered method a single delegate calls: its method descriptor, or, for a delegate bound in
// C++ to a member function that its class registers, that method. Null for a static C++ function, an
// unregistered member function, a multicast delegate's list or a null delegate.
const Method* DelegateMethod(const Delegate* delegate);

namespace detail
{
// Bind records which registered method each C++ entry stands for, found lazily by its invoker.
void RecordBoundEntry(void* entry, Class* (*owner)(), Invoker invoker);
}  // namespace detail

template<class D>
D* Combine(D* a, D* b)
{
    return static_cast<D*>(CombineDelegates(a, b));
}

template<class D>
D* Remove(D* a, D* b)
{
    return static_cast<D*>(RemoveDelegates(a, b));
}

template<class Signature>
class DelegateOf;

template<class R, class... A>
class DelegateOf<R(A...)> : public MulticastDelegate
{
public:
    using Entry = R (*)(Object* target, A... arguments);

    static Class* StaticClass()
    {
        static Class klass;
        constexpr bool kFunc = !std::is_void_v<R>;
        constexpr size_t kArity = sizeof...(A) + (kFunc ? 1 : 0);
        static const std::string name = kArity == 0 ? "Action" : (kFunc ? "Func`" : "Action`") + std::to_string(kArity);
        return detail::Describe<DelegateOf, MulticastDelegate, detail::kReferenceClass>(&klass, "System", name.c_str(), kCoreLibraryName);
    }

    static void DescribeClass(ClassBuilder<DelegateOf>& c)
    {
        c.Flags(kTypeSealed);
        if constexpr (std::is_void_v<R>)
        {
            if constexpr (sizeof...(A) > 0)
                c.GenericInstance(DelegateDefinition(false, sizeof...(A)), {ClassOfValue<A>()...});
        }
        else
            c.GenericInstance(DelegateDefinition(true, sizeof...(A)), {ClassOfValue<A>()..., ClassOfValue<R>()});
        c.template Method<&DelegateOf::Invoke>("Invoke", kMethodVirtual);
    }

    // A delegate to a member function of the target's class.
    template<auto Fn>
    static DelegateOf* Bind(Object* target)
    {
        using C = typename detail::Thunk<Fn>::Self;
        if (!target)
            RaiseArgumentNull("target");
        Cast<C>(target);
        static const bool s_Recorded = (detail::RecordBoundEntry(reinterpret_cast<void*>(&MemberEntry<Fn>), &ClassOf<C>,
                                                                 &detail::Thunk<Fn>::Invoke),
                                        true);
        (void)s_Recorded;
        return Make(target, nullptr, reinterpret_cast<void*>(&MemberEntry<Fn>));
    }

    // A delegate to a static function.
    template<auto Fn>
    static DelegateOf* Bind()
    {
        return Make(nullptr, nullptr, reinterpret_cast<void*>(&StaticEntry<Fn>));
    }

    // A delegate to a registered method whose parameters match this delegate's.
    static DelegateOf* FromMethod(Object* target, const Method* method)
    {
        NullCheck(method);
        std::vector<const Type*> parameters = detail::ParameterTypes<A...>::Get();
        if (method->parameters != parameters || method->returnType != TypeOf<R>())
            Raise<ArgumentException>("Method's signature does not match the delegate's.");
        if (!method->IsStatic() && !target)
            RaiseArgumentNull("target");
        return Make(target, method, nullptr);
    }

    R Invoke(A... arguments)
    {
        if (!m_InvocationList)
            return InvokeSingle(arguments...);
        size_t count = m_InvocationList->Length();
        for (size_t i = 0; i + 1 < count; ++i)
            static_cast<DelegateOf*>(m_InvocationList->Data()[i])->InvokeSingle(arguments...);
        return static_cast<DelegateOf*>(m_InvocationList->Data()[count - 1])->InvokeSingle(arguments...);
    }

private:
    static DelegateOf* Make(Object* target, const Method* method, void* function)
    {
        DelegateOf* delegate = New<DelegateOf>();
        delegate->m_Target = target;
        delegate->m_Method = method;
        delegate->m_Function = function;
        return delegate;
    }

    template<auto Fn>
    static R MemberEntry(Object* target, A... arguments)
    {
        using C = typename detail::Thunk<Fn>::Self;
        return (static_cast<C*>(target)->*Fn)(arguments...);
    }

    template<auto Fn>
    static R StaticEntry(Object*, A... arguments)
    {
        return Fn(arguments...);
    }

    template<class P>
    static void* Slot(P& argument)
    {
        if constexpr (std::is_pointer_v<std::remove_reference_t<P>>)
            return const_cast<void*>(static_cast<const void*>(argument));
        else
            return const_cast<void*>(static_cast<const void*>(&argument));
    }

    R InvokeSingle(A... arguments)
    {
        if (m_Function)
            return reinterpret_cast<Entry>(m_Function)(m_Target, arguments...);
        void* slots[sizeof...(A) + 1] = {Slot(arguments)..., nullptr};
        Object* result = dorvan::Invoke(m_Method, m_Target, slots);
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R> && std::is_base_of_v<Object, std::remove_pointer_t<R>>)
            return static_cast<R>(result);
        else
            return UnboxValue<R>(result);
    }
};
}  // namespace dorvan
