#pragma once

// System.Collections.IEnumerator and System.IDisposable: the interfaces that managed iterators implement
// (coroutines are enumerators driven by the engine). A class implements them by listing them with
// Implements<>() and registering its MoveNext, get_Current and Dispose methods as virtual.

#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
struct IEnumerator
{
    DORVAN_CLASS(IEnumerator)
};

struct IDisposable
{
    DORVAN_CLASS(IDisposable)
};
}  // namespace dorvan
