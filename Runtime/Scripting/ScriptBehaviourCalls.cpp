/*
 * Runs script methods picked at run time, with no argument or one, and turns the outcome into a
 * result, a log entry or a coroutine. InvokeMethodWithArgument matches the boxed argument to the
 * parameter's type and falls back to a managed reflection helper when no direct form fits.
 * CallMethodOrCoroutine builds on it: it logs the exception and hands a returned object on to the
 * coroutine start. CallMethodByName looks a parameterless method up and leaves the call to
 * CallMethod, which needs no argument matching.
 */
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <cmath>

namespace
{
// The code comes from the object's own class, so a boxed float answers DORVAN_TYPE_SINGLE whatever
// the parameter expects.
int TypeCodeOfObject(ScriptingObjectPtr object)
{
    return ScriptingTypeGetTypeCode(ScriptingClassGetType(ScriptingObjectGetClass(object)));
}

// Nothing checks T against the box: the caller picks T from the type code, since a wrong T would
// misread the bytes.
template<class T>
T UnboxedValue(ScriptingObjectPtr boxed)
{
    return *static_cast<const T*>(dorvan_object_unbox(ScriptingObjectToRuntimeObject(boxed)));
}

// The value must point to storage laid out as klass, which is why ConvertPrimitive narrows into a
// float or int32_t variable before boxing.
ScriptingObjectPtr BoxValue(ScriptingClassPtr klass, const void* value)
{
    return dorvan_value_box(ScriptingGetDomain(), klass, value);
}

// The boxed argument converted to the primitive parameter type: the same type passes as it is; only the
// numeric conversions between int32, float and double exist (toward an int32, truncated toward zero).
ScriptingObjectPtr ConvertPrimitive(ScriptingObjectPtr argument, int argumentCode, int parameterCode,
                                    ScriptingClassPtr parameterClass)
{
    if (argumentCode == parameterCode)
        return argument;
    // Double is the common intermediate because it holds each int32 and each float exactly, so
    // only the final step toward the parameter type can lose digits.
    double value = 0.0;
    if (argumentCode == DORVAN_TYPE_INT32)
        value = UnboxedValue<int32_t>(argument);
    else if (argumentCode == DORVAN_TYPE_SINGLE)
        value = UnboxedValue<float>(argument);
    else if (argumentCode == DORVAN_TYPE_DOUBLE)
        value = UnboxedValue<double>(argument);
    else
        return nullptr;
    // A null answer means that no conversion exists, not that the call failed. A boxed int32 for a
    // bool parameter, for example, is read into value and then ends in the default case.
    switch (parameterCode)
    {
        case DORVAN_TYPE_DOUBLE:
            if (argumentCode == DORVAN_TYPE_SINGLE || argumentCode == DORVAN_TYPE_INT32)
                return BoxValue(parameterClass, &value);
            return nullptr;
        case DORVAN_TYPE_SINGLE:
        {
            if (argumentCode != DORVAN_TYPE_DOUBLE && argumentCode != DORVAN_TYPE_INT32)
                return nullptr;
            const float narrowed = static_cast<float>(value);
            return BoxValue(parameterClass, &narrowed);
        }
        case DORVAN_TYPE_INT32:
        {
            if (argumentCode != DORVAN_TYPE_DOUBLE && argumentCode != DORVAN_TYPE_SINGLE)
                return nullptr;
            // Truncation drops the fraction on both sides of zero: 2.7 becomes 2 and -2.7 becomes
            // -2.
            const int32_t truncated = static_cast<int32_t>(std::trunc(value));
            return BoxValue(parameterClass, &truncated);
        }
        default:
            return nullptr;
    }
}

// The detail is itself a format string and must take the method name (%s) and then the parameter
// count (%d), in that order. The error is reported against the behaviour's instance ID.
void ReportParameterCount(const ScriptBehaviour& behaviour, ScriptingMethodPtr method, const char* detail, int line)
{
    const char* name = ScriptingMethodGetName(method);
    const std::string message =
        FormatToString("Failed to call function %s of class %s\n", name, behaviour.GetScriptClassName().c_str()) +
        FormatToString(detail, name, ScriptingMethodGetParameterCount(method));
    ReportError(message.c_str(), line, behaviour.GetInstanceID());
}
}  // namespace

ScriptingObjectPtr ScriptBehaviour::InvokeMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                             ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.logContext = GetInstanceID();
    // The exception belongs to the caller, which decides how to log it; logging here too would
    // report it twice through CallMethodOrCoroutine.
    invocation.logException = false;
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    if (parameterCount == 0)
        return invocation.Invoke(exception);
    // A null argument counts as no argument, even for a method with a single reference parameter.
    // The method is not run, and the caller gets null with its exception variable left as it was.
    if (argument == nullptr)
    {
        ReportParameterCount(*this, method, "Calling function %s with no parameters but the function requires %d.", 893);
        return nullptr;
    }
    if (parameterCount > 1)
    {
        ReportParameterCount(*this, method, "Calling function %s with 1 parameter but the function requires %d.", 899);
        return nullptr;
    }

    ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
    ScriptingTypePtr parameterType = ScriptingMethodGetParameterType(method, 0);
    const int parameterCode = ScriptingTypeGetTypeCode(parameterType);
    ScriptingClassPtr parameterClass = ScriptingTypeGetClass(parameterType);
    const int argumentCode = TypeCodeOfObject(argument);
    // Each branch adds an argument only when it fits. A refused one adds nothing, and the argument
    // count tested after the branches then selects the reflection call.
    if (parameterCode >= int(DORVAN_TYPE_BOOLEAN) && parameterCode <= int(DORVAN_TYPE_DOUBLE))  // the primitive value types
    {
        if (ScriptingObjectPtr converted = ConvertPrimitive(argument, argumentCode, parameterCode, parameterClass))
            invocation.arguments.AddValueTypePointer(dorvan_object_unbox(ScriptingObjectToRuntimeObject(converted)));
    }
    else if (parameterCode == DORVAN_TYPE_STRING)
    {
        if (argumentCode == DORVAN_TYPE_STRING)
            invocation.arguments.AddObject(argument);
    }
    else if (parameterCode == DORVAN_TYPE_VALUETYPE)
    {
        // The classes must be identical because the callee reads the unboxed bytes with the
        // parameter's own layout.
        if (argumentClass == parameterClass)
            invocation.arguments.AddValueTypePointer(dorvan_object_unbox(ScriptingObjectToRuntimeObject(argument)));
    }
    else if (parameterCode == DORVAN_TYPE_CLASS)
    {
        if (ScriptingClassIsSubclassOf(argumentClass, parameterClass))
            invocation.arguments.AddObject(argument);
    }
    else if (parameterCode == DORVAN_TYPE_OBJECT)
        invocation.arguments.AddObject(argument);

    // The method has exactly one parameter at this point, so a count of 1 means that a direct form
    // was found.
    if (invocation.arguments.GetCount() == 1)
        return invocation.Invoke(exception);

    // No direct form: the managed reflection call converts the argument or raises its own exception.
    const DorvanManager* manager = GetDorvanManager();
    ScriptingInvocation reflection(manager != nullptr ? manager->GetCommonScriptingClasses().setupCoroutineInvokeMember
                                                      : kScriptingNullMethod);
    reflection.logContext = GetInstanceID();
    reflection.logException = false;
    // The helper gets no target object: the instance travels as the first argument, followed by
    // the method name and the value, and this order has to match the helper's parameters.
    reflection.arguments.AddObject(GetInstance());
    reflection.arguments.AddString(ScriptingMethodGetName(method));
    reflection.arguments.AddObject(argument);
    return reflection.Invoke(exception);
}

Coroutine* ScriptBehaviour::CallMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    // Kept before the call, because the checks after it must not read the instance from a
    // behaviour that the script may have destroyed.
    ScriptingObjectPtr instance = GetInstance();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeMethodWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        // Once the instance is unbound the exception is logged with ID 0, so the behaviour is not
        // read.
        LogScriptingException(exception, IsScriptInstanceBound(instance) ? GetInstanceID() : 0, nullptr);
        return nullptr;
    }
    if (result == nullptr || !IsScriptInstanceBound(instance))
        return nullptr;
    return StartCoroutineIfEnumerator(method, result);
}

// The answer tells whether the method exists, not whether it succeeded: a method that threw still
// gives true, because the result of CallMethod is dropped.
bool ScriptBehaviour::CallMethodByName(const char* name)
{
    ScriptingMethodPtr method = ScriptingFindMethodInHierarchy(GetClass(), name, kScriptingMethodNoParameters);
    if (method.IsNull())
        return false;
    CallMethod(method);
    return true;
}

bool ScriptBehaviour::CallMethod(ScriptingMethodPtr method)
{
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.logContext = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    // A method whose argument list does not pass the check is not run, and this counts as no
    // exception, hence true.
    if (!invocation.Check())
        return true;
    invocation.Invoke(&exception);
    return exception == nullptr;
}
