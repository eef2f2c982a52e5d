// Invocation of managed methods from native code and the internal-call registry.

#include "Platform/Dorvan/CoreLibrary/AppDomain.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace dorvan
{
namespace
{
std::mutex& InternalCallMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, const void*>& InternalCalls()
{
    static std::map<std::string, const void*> calls;
    return calls;
}

// Native exceptions that leave managed code become managed ones at the boundary.
Exception* TranslateNativeException()
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return CreateException(OutOfMemoryException::StaticClass(), "Out of memory.");
    }
    catch (const std::exception& error)
    {
        return CreateException(SystemException::StaticClass(), error.what());
    }
}
}  // namespace

Object* Invoke(const Method* method, void* target, void** arguments)
{
    if (!method)
        RaiseArgumentNull("method");
    if (!method->invoker)
        RaiseMissingMethod(MethodSignature(method).c_str());
    void* self = nullptr;
    if (!method->IsStatic())
    {
        Class* declaring = method->declaringClass;
        if (!target)
            RaiseNullReference();
        // Value-type methods receive the value itself; reference methods an object of their class,
        // checked here because the body would otherwise read another class's fields.
        if (!declaring->valueType)
        {
            Object* object = static_cast<Object*>(target);
            if (!IsSubclassOf(object->GetClass(), declaring, true))
                RaiseInvalidCast(object->GetClass(), declaring);
        }
        self = target;
    }
    MethodFrame frame(method);
    return method->invoker(method, self, arguments);
}

const void* ResolveInternalCall(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> lock(InternalCallMutex());
    auto& calls = InternalCalls();
    auto it = calls.find(name);
    if (it != calls.end())
        return it->second;
    if (const char* parenthesis = std::strchr(name, '('))
    {
        it = calls.find(std::string(name, parenthesis));
        if (it != calls.end())
            return it->second;
    }
    return nullptr;
}

const void* ResolveInternalCallOrRaise(const char* name)
{
    const void* function = ResolveInternalCall(name);
    if (!function)
        RaiseMissingMethod(name);
    return function;
}
}  // namespace dorvan

using namespace dorvan;

void dorvan_register_internal_call(const char* name, const void* function)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> lock(InternalCallMutex());
    InternalCalls()[name] = function;
}

const void* dorvan_codegen_resolve_internal_call(const char* name)
{
    return ResolveInternalCall(name);
}

namespace
{
[[noreturn]] void RaiseNotConvertible(const Object* argument, const Class* klass)
{
    std::string message = "Object of type '" + argument->GetClass()->FullName() + "' cannot be converted to type '" +
                          klass->FullName() + "'.";
    Raise<ArgumentException>(message.c_str());
}

bool BoxMatches(const Class* actual, const Class* wanted)
{
    return actual == wanted || (actual->isEnum && actual->elementClass == wanted) ||
           (wanted->isEnum && wanted->elementClass == actual);
}

}  // namespace

namespace dorvan
{
bool BoxedValueFits(const Object* argument, const Class* klass)
{
    if (!argument)
        return true;
    return klass->valueType ? BoxMatches(argument->GetClass(), klass) : IsInstanceOf(argument, klass);
}

// Builds the parameter array from objects: value-type parameters receive the boxed payload (a null
// argument gives a zero value), reference parameters the object, by-reference parameters the
// argument's slot (or its payload), so that results written through them land in the arguments.
Object* InvokeBoxed(const Method* method, void* object, Object** arguments, int argumentCount)
{
    if (!method)
        RaiseArgumentNull("method");
    if (argumentCount < 0 || static_cast<size_t>(argumentCount) != method->parameters.size() ||
        (argumentCount > 0 && !arguments))
        Raise<ArgumentException>("Parameter count mismatch.");
    std::vector<void*> slots(method->parameters.size());
    std::vector<std::unique_ptr<unsigned char[]>> zeroValues;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const Type* type = method->parameters[i];
        Class* klass = type->klass;
        Object* argument = arguments[i];
        if (klass->valueType)
        {
            if (!argument)
            {
                zeroValues.emplace_back(new unsigned char[klass->valueSize + 1]());
                slots[i] = zeroValues.back().get();
                continue;
            }
            if (!BoxMatches(argument->GetClass(), klass))
                RaiseNotConvertible(argument, klass);
            slots[i] = Unbox(argument);
        }
        else
        {
            if (argument && !IsInstanceOf(argument, klass))
                RaiseNotConvertible(argument, klass);
            slots[i] = type->byRef ? static_cast<void*>(&arguments[i]) : static_cast<void*>(argument);
        }
    }
    return Invoke(method, object, slots.data());
}
}  // namespace dorvan

namespace
{
void ReportUnhandled(Exception* exception)
{
    std::string message = "Unhandled managed exception: ";
    if (exception)
        message += exception->GetClass()->FullName() + ": " + ToUtf8(exception->GetMessage());
    ReportDiagnostic(platform::StatusCode::kFailed, message);
    AppDomain::RaiseUnhandledException(exception, false);
}

// The invoke boundary: a managed exception is caught and handed out through *exception, the result
// is then null. Without an out argument it goes on to the managed caller; with none (a native caller
// that asked for no exception) it is reported as unhandled instead of ending the process.
template<class Body>
Object* InvokeAtBoundary(DorvanException** exception, Body body)
{
    DorvanException* unhandled = nullptr;
    if (!exception)
    {
        if (InsideManagedMethod())
            return body();
        exception = &unhandled;
    }
    *exception = nullptr;
    try
    {
        return body();
    }
    catch (const ManagedThrow& thrown)
    {
        *exception = thrown.Get();
    }
    catch (const std::exception&)
    {
        *exception = TranslateNativeException();
    }
    if (exception == &unhandled)
        ReportUnhandled(static_cast<Exception*>(unhandled));
    return nullptr;
}
}  // namespace

DorvanObject* dorvan_runtime_invoke(DorvanMethod* method, void* object, void** parameters, DorvanException** exception)
{
    return InvokeAtBoundary(exception, [&] { return Invoke(method, object, parameters); });
}

DorvanObject* dorvan_runtime_invoke_convert_args(DorvanMethod* method, void* object, DorvanObject** arguments,
                                                 int argumentCount, DorvanException** exception)
{
    return InvokeAtBoundary(exception, [&] { return InvokeBoxed(method, object, arguments, argumentCount); });
}
