#pragma once

// What every managed-call binding does the same way: the engine object behind a managed wrapper, native
// records, arrays and results lists of wrappers, and signed ranges without overflow.

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstdint>
#include <vector>

class Object;

// The engine object of class T (or derived) behind a wrapper: null for a null wrapper and for instance
// ID 0; else the cached native pointer or, without one, the instance ID resolved (loaded when it names a
// file object), either kept only when its class derives from T. A managed reference handed to a call
// that wants another class (a collider call on a rigid body) thus gives null, never a wrong cast.
template<class T>
T* ScriptingObjectToObject(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    const int instanceID = ScriptingWrapperGetInstanceID(wrapper);
    if (instanceID == 0)
        return nullptr;
    if (void* cached = ScriptingWrapperGetCachedPtr(wrapper))
        return ObjectAsClass<T>(static_cast<Object*>(cached));
    return PPtr<T>::Resolve(instanceID);
}

// The same; no object raises NullReferenceException without message.
template<class T>
T& ScriptingObjectToObjectOrThrow(ScriptingObjectPtr wrapper)
{
    T* object = ScriptingObjectToObject<T>(wrapper);
    if (object == nullptr)
        RaiseNullReferenceException(wrapper);
    return *object;
}

// The instance ID to keep for a reference given by a script: 0 for null, nothing resolved.
inline int ScriptingObjectToInstanceID(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? ScriptingWrapperGetInstanceID(wrapper) : 0;
}

// The native record pointer that a managed object owning a plain native record (an event, a gradient,
// a web request...) keeps in its first field, right after the object header.
void** ScriptingNativeRecordAddress(ScriptingObjectPtr object);
template<class T>
T*& ScriptingNativeRecord(ScriptingObjectPtr object)
{
    return *reinterpret_cast<T**>(ScriptingNativeRecordAddress(object));
}

// A managed array of elementClass with one wrapper per object.
ScriptingArrayPtr ScriptingArrayOfWrappers(ScriptingClassPtr elementClass, const std::vector<Object*>& objects);

// Fills a managed results list (the core library's generic list) with the wrappers of the objects: a
// null list raises ArgumentException "The results list cannot be null"; an items array shorter than the
// count is replaced by a new one of elementClass with exactly the count; elements past the count are set
// to null; the size becomes the count and the version steps by one.
void ScriptingFillResultsList(ScriptingObjectPtr list, ScriptingClassPtr elementClass,
                              const std::vector<Object*>& objects);

// b - a as an unsigned 32-bit distance (a <= b): the width of a signed range without signed overflow.
inline uint32_t Int32RangeWidth(int32_t a, int32_t b)
{
    return static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
}
