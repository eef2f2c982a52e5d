#pragma once

// The base of the listener calls of serialized events: the argument-type check that the typed listener
// calls run on each argument, the argument-less action delegate, and the test whether a delegate may run.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/Runtime.h"

#include <string>

namespace VornaEngine
{
// No arguments, no result; a combined one calls its members in the order they were combined.
using EventAction = dorvan::DelegateOf<void()>;

// The argument array every listener call receives: one shared array per invocation.
using ListenerArgumentArray = dorvan::Array<dorvan::Object*>;

class ListenerCallBase : public dorvan::Object
{
    DORVAN_CLASS(ListenerCallBase)
public:
    // The argument-less constructor leaves nothing to check; this one refuses a null target or method
    // (the target first, by a plain reference test).
    static void CheckTargetAndMethod(dorvan::Object* target, const dorvan::Method* method);

    virtual void Invoke(ListenerArgumentArray* arguments) = 0;
    // Whether this call's delegate is bound to exactly this target object and this method (a method
    // descriptor for delegates made by reflection, a native entry for those bound in C++).
    virtual bool Find(dorvan::Object* target, const dorvan::Method* method, void* function) = 0;

    // True when the delegate's method is static or its target is not a null reference (a destroyed
    // engine object still counts as a target).
    static bool MayInvoke(dorvan::Delegate* delegate);

    // A null argument and one that is a T pass; anything else raises ArgumentException naming the
    // argument's class and T, in that order.
    template<class T>
    static void CheckArgumentType(dorvan::Object* argument)
    {
        if (argument == nullptr || dorvan::IsInstanceOf(argument, dorvan::ClassOfValue<T>()))
            return;
        RaiseArgumentTypeMismatch(argument->GetClass(), dorvan::ClassOfValue<T>());
    }

    [[noreturn]] static void RaiseArgumentTypeMismatch(dorvan::Class* actual, dorvan::Class* expected);
    [[noreturn]] static void RaiseArgumentCountMismatch(size_t expected);
};
}  // namespace VornaEngine
