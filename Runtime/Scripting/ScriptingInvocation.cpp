/*
 * Collects the arguments of a managed call in fixed slots and runs managed methods with them,
 * turning a managed exception into a null result. The typed Add functions each fill one slot after
 * Reserve has granted it. Both kinds of invocation end in InvokeWith, the one place here that
 * calls the runtime, records the exception and logs it. Method, target and arguments have to be
 * set before the call. Nothing here clears the arguments afterwards, so a second Invoke starts
 * from the same list.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstring>

void ScriptingArguments::Clear()
{
    std::memset(m_Values, 0, sizeof(m_Values));
    std::memset(m_Arguments, 0, sizeof(m_Arguments));
    std::memset(m_Kinds, 0, sizeof(m_Kinds));
    m_Count = 0;
    m_Refused = false;
}

// AddBoolean, AddInt and AddFloat store a null pointer, so the array is complete only after this
// call. The result points into the list itself and is valid only while the list lives.
void** ScriptingArguments::GetArgumentPointers()
{
    // Value arguments point into this list's own slots, which move with a copy.
    for (int i = 0; i < m_Count; ++i)
        if (m_Kinds[i] == kBoolean || m_Kinds[i] == kInt || m_Kinds[i] == kFloat)
            m_Arguments[i] = &m_Values[i];
    return m_Arguments;
}

// Only tests for room; Add advances the count. It has to run before a slot is written, because
// with 10 arguments held m_Count is 10, one past the last slot. A refusal sticks until Clear.
bool ScriptingArguments::Reserve()
{
    if (m_Count < kMaxArguments)
        return true;
    m_Refused = true;
    ReportError("A managed call takes at most 10 arguments; the call is not made", __LINE__);
    return false;
}

// Has no bounds check of its own, so Reserve must have answered true. A value has to be in
// m_Values[m_Count] before this call, since the count moves on here.
void ScriptingArguments::Add(Kind kind, void* argument)
{
    m_Arguments[m_Count] = argument;
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

void ScriptingArguments::AddBoolean(bool value)
{
    if (!Reserve())
        return;
    m_Values[m_Count].integer = value ? 1 : 0;
    Add(kBoolean, nullptr);
}

void ScriptingArguments::AddInt(int32_t value)
{
    if (!Reserve())
        return;
    m_Values[m_Count].integer = value;
    Add(kInt, nullptr);
}

void ScriptingArguments::AddFloat(float value)
{
    if (!Reserve())
        return;
    m_Values[m_Count].real = value;
    Add(kFloat, nullptr);
}

void ScriptingArguments::AddString(const char* utf8)
{
    // The managed string is made only once a slot is granted, so a refused argument allocates
    // nothing.
    if (Reserve())
        Add(kString, ScriptingStringNew(utf8));
}

void ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    if (Reserve())
        Add(kObject, object);
}

void ScriptingArguments::AddValueTypePointer(void* value)
{
    if (Reserve())
        Add(kValueTypePointer, value);
}

void ScriptingArguments::AddPointer(void* pointer)
{
    if (Reserve())
        Add(kPointer, pointer);
}

bool ScriptingArguments::MatchesMethod(ScriptingMethodPtr method) const
{
    return m_Count == ScriptingMethodGetParameterCount(method);
}

void ScriptingArguments::AdjustToMethod(ScriptingMethodPtr method)
{
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    // Only the count shrinks: 3 arguments for a method with 1 parameter leave m_Count at 1. An
    // earlier refusal stays set, so dropping arguments does not make such a list callable.
    if (parameterCount < m_Count)
        m_Count = parameterCount;
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke(ScriptingExceptionPtr* exception)
{
    ScriptingArguments none;
    return InvokeWith(none, exception, false);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeNoExceptionOut()
{
    ScriptingExceptionPtr ignored = nullptr;
    // Invoke is virtual, so a ScriptingInvocation still passes its own arguments from here. The
    // caller sees only null, but the exception remains in the exception field.
    return Invoke(&ignored);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeWith(ScriptingArguments& arguments,
                                                         ScriptingExceptionPtr* exceptionOut, bool convert)
{
    // A caller that passes no place for the exception still gets it logged (and kept in exception).
    ScriptingExceptionPtr unused = nullptr;
    if (exceptionOut == nullptr)
        exceptionOut = &unused;
    *exceptionOut = nullptr;
    // The out value is already null here, so a call that is not made looks the same to the caller
    // as a method that returned null.
    if (method.IsNull() || arguments.HasRefusedArguments())
        return nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvokeWithArguments(method, object, arguments, exceptionOut, convert);
    if (*exceptionOut == nullptr)
        return result;
    // Written only on failure. A later successful call leaves the older exception in this field,
    // so judge a single call by its out parameter.
    exception = *exceptionOut;
    if (logException)
        LogScriptingException(exception, logContext, "");
    return nullptr;
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName)
    : ScriptingInvocationNoArgs(
          ScriptingClassGetMethodFromName(ScriptingClassFromName(assemblyName, nameSpace, className), methodName, -1))
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : ScriptingInvocationNoArgs(ScriptingClassGetMethodFromName(klass, methodName, -1))
{
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception)
{
    return InvokeImpl(exception, false);
}

bool ScriptingInvocation::Check()
{
    return arguments.MatchesMethod(method);
}

ScriptingObjectPtr ScriptingInvocation::InvokeImpl(ScriptingExceptionPtr* exception, bool convert)
{
    return InvokeWith(arguments, exception, convert);
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked()
{
    // A wrong argument count ends here without a log entry and without touching the exception
    // field.
    if (!Check())
        return nullptr;
    return InvokeNoExceptionOut();
}

bool ScriptingInvocation::InvokeReturnsBool()
{
    ScriptingExceptionPtr ignored = nullptr;
    return InvokeReturnsBoolWithException(&ignored);
}

bool ScriptingInvocation::InvokeReturnsBoolWithException(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    if (result == nullptr)
        return false;
    // Looked up on the first call that gets a result, then kept for the rest of the program.
    static ScriptingClassPtr const booleanClass = dorvan_class_from_name(ScriptingGetCorlibImage(), "System", "Boolean");
    // The class is compared before unboxing, because the cast below would read the first byte of a
    // boxed value of another type as if it were a boolean.
    if (ScriptingObjectGetClass(result) != booleanClass)
        return false;
    return *static_cast<const uint8_t*>(dorvan_object_unbox(ScriptingObjectToRuntimeObject(result))) != 0;
}
