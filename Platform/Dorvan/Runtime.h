#pragma once

// The C++ side of the runtime for managed code: allocation, strings, boxing, checked casts and GC
// handles. See Platform/Dorvan/README.md for where managed references may live.

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Registration.h"

#ifndef GC_THREADS
#define GC_THREADS
#endif
#ifndef GC_NO_THREAD_REDIRECTS
#define GC_NO_THREAD_REDIRECTS
#endif
#include <gc/gc_allocator.h>

#include <string>
#include <string_view>
#include <vector>

namespace dorvan
{
// A zeroed object of the class with its C++ object placed; no managed constructor runs.
Object* NewObject(Class* klass);
// place, when given, puts the typed C++ array object (Array<T>) in the memory; without it the array
// is the typed array that C++ code names its class with (ClassOf<Array<T>>, a field of type Array<T>*),
// or an untyped ArrayBase while no C++ code has named it.
ArrayBase* NewArray(Class* elementClass, size_t length, void (*place)(void*) = nullptr);
String* NewString(std::u16string_view units);
String* NewStringUtf8(std::string_view utf8);  // lenient: ill-formed sequences become U+FFFD
std::string ToUtf8(const String* string);       // null gives ""; lone surrogates become U+FFFD
inline std::u16string_view View(const String* string)
{
    return string ? std::u16string_view(string->Chars(), string->Length()) : std::u16string_view();
}
void* UnboxChecked(Object* boxed, Class* klass);  // raises NullReference or InvalidCast

template<class T>
T* New()
{
    return static_cast<T*>(NewObject(ClassOf<T>()));
}

template<class T>
Array<T>* NewArrayOf(size_t length)
{
    return static_cast<Array<T>*>(NewArray(ClassOfValue<T>(), length, &detail::ObjectAccess::Construct<Array<T>>));
}

template<class T>
Object* BoxValue(const T& value)
{
    return Box(ClassOfValue<T>(), &value);
}

template<class T>
T UnboxValue(Object* boxed)
{
    return *static_cast<T*>(UnboxChecked(boxed, ClassOfValue<T>()));
}

bool IsInstanceOf(const Object* object, const Class* klass);

// null stays null; an object of another class raises InvalidCastException.
template<class T>
T* Cast(Object* object)
{
    if (object && !IsInstanceOf(object, ClassOf<T>()))
        RaiseInvalidCast(object->GetClass(), ClassOf<T>());
    return static_cast<T*>(object);
}

// null for null and for an object of another class.
template<class T>
T* As(Object* object)
{
    return object && IsInstanceOf(object, ClassOf<T>()) ? static_cast<T*>(object) : nullptr;
}

// GC handles: a strong handle keeps its object alive (and in place); a weak one reads null once the
// object is unreachable, or with trackResurrection only after its finaliser has run.
uint32_t NewHandle(Object* object, bool pinned = true);
uint32_t NewWeakHandle(Object* object, bool trackResurrection = false);
Object* HandleTarget(uint32_t handle);
void FreeHandle(uint32_t handle);

// How native code holds a managed object: a strong handle, freed with the holder.
template<class T = Object>
class Handle
{
public:
    Handle() = default;
    explicit Handle(T* object) : m_Handle(object ? NewHandle(object) : 0) {}
    Handle(Handle&& other) noexcept : m_Handle(other.m_Handle) { other.m_Handle = 0; }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_Handle = other.m_Handle;
            other.m_Handle = 0;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }

    T* Get() const { return static_cast<T*>(HandleTarget(m_Handle)); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return m_Handle != 0; }
    void Reset()
    {
        if (m_Handle)
            FreeHandle(m_Handle);
        m_Handle = 0;
    }

private:
    uint32_t m_Handle = 0;
};

// Native containers that hold managed references must use this allocator: their storage is scanned
// by the collector wherever the container itself lives (also inside malloc'd native objects), and is
// freed by the container as usual.
template<class T>
using GcAllocator = traceable_allocator<T>;
template<class T>
using GcVector = std::vector<T, GcAllocator<T>>;

void CollectGarbage();
bool HeapCollects();  // false on the arena back end, which never frees
int RunPendingFinalizers();  // main thread, once per frame; returns how many ran

// Calls a managed method by its descriptor from C++; a managed exception propagates as ManagedThrow.
Object* Invoke(const Method* method, void* target, void** arguments);

// Calls by name, as reflection does: the arguments are objects (value types boxed, null giving a zero
// value) converted to the method's parameters; a wrong count or type raises ArgumentException.
Object* InvokeBoxed(const Method* method, void* target, Object** arguments, int argumentCount);
// Whether the object (null included) can be passed where the class is expected.
bool BoxedValueFits(const Object* argument, const Class* klass);

// A property is the pair of its accessors: "get_<name>" without parameters and "set_<name>" with one,
// found on the class or its base classes (the nearest of each). Its type is the getter's result, else
// the setter's parameter. With publicOnly, accessors registered as private are not seen.
struct Property
{
    const Method* getter = nullptr;
    const Method* setter = nullptr;
    const Type* type = nullptr;
    explicit operator bool() const { return getter || setter; }
};
Property FindProperty(const Class* klass, const char* name, bool publicOnly);

// A field's value on an object (its class or a subclass): value types boxed. Static fields ignore the
// object.
Object* GetFieldValue(Object* target, const Field* field);
// Stores a value into the field: null gives a zero value type or a null reference; a value of
// another type raises ArgumentException.
void SetFieldValue(Object* target, const Field* field, Object* value);
}  // namespace dorvan
