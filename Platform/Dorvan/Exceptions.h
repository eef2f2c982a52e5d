#pragma once

// Managed exceptions. Raising one throws a C++ ManagedThrow that holds the exception object through a
// strong GC handle, so a collection while the native frames unwind cannot free it; every invoke
// boundary catches it and hands the object out through the exception-out argument.

#include "Platform/Dorvan/Registration.h"

#include <string>

namespace dorvan
{
// System.Exception.
class Exception : public Object
{
    DORVAN_CLASS(Exception)
public:
    String* m_Message;
    String* m_StackTrace;  // filled where it is first raised, from the shadow stack
    Exception* m_InnerException;

    String* GetMessage() const { return m_Message; }
    String* GetStackTrace() const { return m_StackTrace; }
    Exception* GetInnerException() const { return m_InnerException; }
    void Ctor() {}
};

// What a raise throws through the native frames.
class ManagedThrow
{
public:
    explicit ManagedThrow(Exception* exception);
    ManagedThrow(const ManagedThrow& other);
    ManagedThrow& operator=(const ManagedThrow&) = delete;
    ~ManagedThrow();
    Exception* Get() const;

private:
    uint32_t m_Handle;
};

// The standard exception classes of the core library; each carries only the base fields.
#define DORVAN_EXCEPTION_CLASS(Name, Parent) \
    class Name : public Parent \
    { \
        DORVAN_CLASS(Name) \
    };
DORVAN_EXCEPTION_CLASS(SystemException, Exception)
DORVAN_EXCEPTION_CLASS(NullReferenceException, SystemException)
DORVAN_EXCEPTION_CLASS(IndexOutOfRangeException, SystemException)
DORVAN_EXCEPTION_CLASS(InvalidCastException, SystemException)
DORVAN_EXCEPTION_CLASS(ArgumentException, SystemException)
DORVAN_EXCEPTION_CLASS(ArgumentNullException, ArgumentException)
DORVAN_EXCEPTION_CLASS(ArgumentOutOfRangeException, ArgumentException)
DORVAN_EXCEPTION_CLASS(InvalidOperationException, SystemException)
DORVAN_EXCEPTION_CLASS(ArithmeticException, SystemException)
DORVAN_EXCEPTION_CLASS(OverflowException, ArithmeticException)
DORVAN_EXCEPTION_CLASS(MissingMethodException, SystemException)
DORVAN_EXCEPTION_CLASS(NotSupportedException, SystemException)
DORVAN_EXCEPTION_CLASS(NotImplementedException, SystemException)
DORVAN_EXCEPTION_CLASS(OutOfMemoryException, SystemException)
DORVAN_EXCEPTION_CLASS(KeyNotFoundException, SystemException)
DORVAN_EXCEPTION_CLASS(SecurityException, SystemException)
DORVAN_EXCEPTION_CLASS(FormatException, SystemException)
DORVAN_EXCEPTION_CLASS(AmbiguousMatchException, SystemException)
#undef DORVAN_EXCEPTION_CLASS

// An exception of the class (which must derive from System.Exception) with the message; null when the
// class is unknown or is no exception class.
Exception* CreateException(Class* klass, const char* message);
Exception* CreateExceptionByName(const Image* image, const char* nameSpace, const char* name, const char* message);

[[noreturn]] void Raise(Exception* exception);
template<class E>
[[noreturn]] void Raise(const char* message)
{
    Raise(CreateException(ClassOf<E>(), message));
}
[[noreturn]] void RaiseNullReference();
[[noreturn]] void RaiseInvalidCast(const Class* from, const Class* to);
[[noreturn]] void RaiseArgumentNull(const char* parameterName);
[[noreturn]] void RaiseArgumentOutOfRange(const char* parameterName);
[[noreturn]] void RaiseMissingMethod(const char* name);

template<class T>
T* NullCheck(T* reference)
{
    if (!reference)
        RaiseNullReference();
    return reference;
}

// The per-thread shadow stack of invoked managed methods that stack traces are made from.
class MethodFrame
{
public:
    explicit MethodFrame(const Method* method);
    ~MethodFrame();
    MethodFrame(const MethodFrame&) = delete;
    MethodFrame& operator=(const MethodFrame&) = delete;
};

// Whether the calling thread is inside an invoked managed method.
bool InsideManagedMethod();

// Innermost frame first, one line a frame: "Farm.Crop:Grow(System.Int32)".
std::string CurrentStackTraceText();
}  // namespace dorvan
