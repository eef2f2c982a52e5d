/*
 * Creates managed exceptions, raises them and produces the stack trace text they carry. The raise
 * helpers compose a message, create the object through CreateException and end in
 * Raise(Exception*), which fills in the trace and throws a ManagedThrow. The trace comes from a
 * per-thread shadow stack that MethodFrame objects push to and pop from, so it is right only while
 * those frames nest strictly. The C entry points at the end put the same functions behind the
 * runtime's API.
 */
#include "Platform/Dorvan/Exceptions.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <vector>

namespace dorvan
{
namespace
{
// Innermost method at the back. Being thread-local, it needs no lock, and a trace covers the
// calling thread alone.
thread_local std::vector<const Method*> tShadowStack;
}  // namespace

DORVAN_DEFINE_CLASS(Exception, "System", "Exception", kCoreLibraryName, Object)
{
    c.Flags(kTypeSerializable);
    c.Field("_message", &Exception::m_Message, kFieldPrivate);
    c.Field("_stackTraceString", &Exception::m_StackTrace, kFieldPrivate);
    c.Field("_innerException", &Exception::m_InnerException, kFieldPrivate);
    c.Constructor<&Exception::Ctor>();
    c.Method<&Exception::GetMessage>("get_Message");
    c.Method<&Exception::GetStackTrace>("get_StackTrace");
    c.Method<&Exception::GetInnerException>("get_InnerException");
}

// The body is empty because these classes add no fields, and #Name makes the managed name equal
// the C++ identifier. Parent repeats the base class given in the header, so change both together.
#define DORVAN_DEFINE_EXCEPTION(Name, NameSpace, Parent) \
    DORVAN_DEFINE_CLASS(Name, NameSpace, #Name, kCoreLibraryName, Parent) {}
DORVAN_DEFINE_EXCEPTION(SystemException, "System", Exception)
DORVAN_DEFINE_EXCEPTION(NullReferenceException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(IndexOutOfRangeException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(InvalidCastException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(ArgumentException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(ArgumentNullException, "System", ArgumentException)
DORVAN_DEFINE_EXCEPTION(ArgumentOutOfRangeException, "System", ArgumentException)
DORVAN_DEFINE_EXCEPTION(InvalidOperationException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(ArithmeticException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(OverflowException, "System", ArithmeticException)
DORVAN_DEFINE_EXCEPTION(MissingMethodException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(NotSupportedException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(NotImplementedException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(OutOfMemoryException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(KeyNotFoundException, "System.Collections.Generic", SystemException)
DORVAN_DEFINE_EXCEPTION(SecurityException, "System.Security", SystemException)
DORVAN_DEFINE_EXCEPTION(FormatException, "System", SystemException)
DORVAN_DEFINE_EXCEPTION(AmbiguousMatchException, "System.Reflection", SystemException)
#undef DORVAN_DEFINE_EXCEPTION

void RegisterExceptionClasses()
{
    // A class added with the macro above must be listed here too, or this function does not
    // register it.
    RegisterClasses({&Exception::StaticClass, &SystemException::StaticClass, &NullReferenceException::StaticClass,
                     &IndexOutOfRangeException::StaticClass, &InvalidCastException::StaticClass,
                     &ArgumentException::StaticClass, &ArgumentNullException::StaticClass,
                     &ArgumentOutOfRangeException::StaticClass, &InvalidOperationException::StaticClass,
                     &ArithmeticException::StaticClass, &OverflowException::StaticClass,
                     &MissingMethodException::StaticClass, &NotSupportedException::StaticClass,
                     &NotImplementedException::StaticClass,
                     &OutOfMemoryException::StaticClass, &KeyNotFoundException::StaticClass,
                     &SecurityException::StaticClass, &FormatException::StaticClass,
                     &AmbiguousMatchException::StaticClass});
}

ManagedThrow::ManagedThrow(Exception* exception) : m_Handle(NewHandle(exception))
{
}

// Each copy takes a handle of its own, because every destructor frees one; a shared handle would
// be freed twice.
ManagedThrow::ManagedThrow(const ManagedThrow& other) : m_Handle(NewHandle(other.Get()))
{
}

ManagedThrow::~ManagedThrow()
{
    // From here the handle no longer keeps the exception alive, so a catcher that needs it longer
    // must hold its own reference.
    FreeHandle(m_Handle);
}

Exception* ManagedThrow::Get() const
{
    return static_cast<Exception*>(HandleTarget(m_Handle));
}

Exception* CreateException(Class* klass, const char* message)
{
    if (!klass || !IsSubclassOf(klass, Exception::StaticClass(), false))
        return nullptr;
    // The subclass check above is what makes this cast valid.
    Exception* exception = static_cast<Exception*>(NewObject(klass));
    if (message)
        exception->m_Message = NewStringUtf8(message);
    return exception;
}

Exception* CreateExceptionByName(const Image* image, const char* nameSpace, const char* name, const char* message)
{
    return CreateException(FindClass(image, nameSpace, name), message);
}

void Raise(Exception* exception)
{
    if (!exception)
        RaiseNullReference();  // raising null is itself a null dereference
    // Only the first raise writes the trace, so raising the same object again keeps the original
    // one. It must be read before the throw, since unwinding destroys the MethodFrames it is made
    // from.
    if (!exception->m_StackTrace)
        exception->m_StackTrace = NewStringUtf8(CurrentStackTraceText());
    throw ManagedThrow(exception);
}

void RaiseNullReference()
{
    Raise<NullReferenceException>("Object reference not set to an instance of an object.");
}

void RaiseIndexOutOfRange()
{
    Raise<IndexOutOfRangeException>("Index was outside the bounds of the array.");
}

void RaiseInvalidCast(const Class* from, const Class* to)
{
    std::string message = "Unable to cast object of type '" + from->FullName() + "' to type '" + to->FullName() + "'.";
    // The text is copied into a managed string before the throw unwinds this local.
    Raise<InvalidCastException>(message.c_str());
}

void RaiseArgumentNull(const char* parameterName)
{
    // parameterName must not be null, as appending a null char pointer is undefined. "klass" gives
    // a second line "Parameter name: klass".
    std::string message = std::string("Value cannot be null.\nParameter name: ") + parameterName;
    Raise<ArgumentNullException>(message.c_str());
}

void RaiseArgumentOutOfRange(const char* parameterName)
{
    std::string message =
        std::string("Argument is out of range.\nParameter name: ") + parameterName;
    Raise<ArgumentOutOfRangeException>(message.c_str());
}

void RaiseMissingMethod(const char* name)
{
    std::string message = std::string("Method not found: '") + name + "'.";
    Raise<MissingMethodException>(message.c_str());
}

MethodFrame::MethodFrame(const Method* method)
{
    tShadowStack.push_back(method);
}

MethodFrame::~MethodFrame()
{
    // Runs during unwinding as well, so a throw leaves the shadow stack matching the frames still
    // active.
    tShadowStack.pop_back();
}

bool InsideManagedMethod()
{
    return !tShadowStack.empty();
}

std::string CurrentStackTraceText()
{
    std::string text;
    // Walks from the back: pushing A and then B gives "B\nA\n", and an empty stack gives empty
    // text.
    for (auto it = tShadowStack.rbegin(); it != tShadowStack.rend(); ++it)
    {
        text += MethodSignature(*it);
        text += '\n';
    }
    return text;
}
}  // namespace dorvan

using namespace dorvan;

DorvanException* dorvan_create_exception_by_name(DorvanImage* image, const char* nameSpace, const char* name,
                                                 const char* message)
{
    // Creating the object or its message can itself raise, for example when memory runs out. The
    // caller then gets null, just as for an unknown class.
    try
    {
        return CreateExceptionByName(image, nameSpace, name, message);
    }
    catch (const ManagedThrow&)
    {
        return nullptr;
    }
}

void dorvan_raise_exception(DorvanException* exception)
{
    // An object that is not an exception raises InvalidCastException instead, which keeps the cast
    // below valid. Null skips this check and becomes a NullReferenceException in Raise.
    if (exception && !IsInstanceOf(exception, Exception::StaticClass()))
        RaiseInvalidCast(exception->GetClass(), Exception::StaticClass());
    Raise(static_cast<Exception*>(exception));
}

DorvanString* dorvan_stack_trace_current()
{
    return NewStringUtf8(CurrentStackTraceText());
}
