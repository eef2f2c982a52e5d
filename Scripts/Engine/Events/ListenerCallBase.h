#pragma once

// The base of the listener calls of serialized events. Here: the argument-type check that the typed
// listener calls run on each argument, and the argument-less action delegate.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/Runtime.h"

#include <string>

namespace VornaEngine
{
// No arguments, no result; a combined one calls its members in the order they were combined.
using EventAction = dorvan::DelegateOf<void()>;

class ListenerCallBase : public dorvan::Object
{
    DORVAN_CLASS(ListenerCallBase)
public:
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
};
}  // namespace VornaEngine
