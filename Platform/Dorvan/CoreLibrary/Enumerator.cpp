/*
 * Registers the methods of both interfaces by name and signature as abstract, so the classes that
 * implement them supply the bodies.
 */
#include "Platform/Dorvan/CoreLibrary/Enumerator.h"

namespace dorvan
{
DORVAN_DEFINE_INTERFACE(IEnumerator, "System.Collections", "IEnumerator", kCoreLibraryName)
{
    c.AbstractMethod<bool()>("MoveNext");
    c.AbstractMethod<Object*()>("get_Current");
    c.AbstractMethod<void()>("Reset");
}

DORVAN_DEFINE_INTERFACE(IDisposable, "System", "IDisposable", kCoreLibraryName)
{
    c.AbstractMethod<void()>("Dispose");
}
}  // namespace dorvan
