#pragma once

// Calls from native code into managed methods. An invocation carries the method, the target, the
// arguments and the logging policy; a managed exception is caught, kept in the invocation, logged with
// the log context's instance ID and turned into a null result, so it never reaches the native caller.
// Invocations are short-lived values on the caller's stack and are used on one thread.

#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// The arguments of one managed call, in a fixed block: preparing them allocates nothing apart from the
// managed strings that AddString makes (they belong to the collector).
class ScriptingArguments
{
public:
    static constexpr int kMaxArguments = 10;

    enum Kind : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kObject = 4,
        kValueTypePointer = 5,
        kPointer = 6,
    };

    ScriptingArguments() { Clear(); }

    // Each Add refuses an eleventh argument with an error report; an invocation with a refused
    // argument then invokes nothing.
    void AddBoolean(bool value);  // passed as 1 or 0
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddString(const char* utf8);
    void AddObject(ScriptingObjectPtr object);
    void AddValueTypePointer(void* value);  // the value passes by reference
    void AddPointer(void* pointer);

    void Clear();
    int GetCount() const { return m_Count; }
    Kind GetKind(int index) const { return static_cast<Kind>(m_Kinds[index]); }
    // What the runtime receives for each argument: the address of the value for booleans, integers and
    // floats; the object for strings and objects; the given pointer otherwise.
    void** GetArgumentPointers();
    bool HasRefusedArguments() const { return m_Refused; }

    // The argument count equals the method's parameter count.
    bool MatchesMethod(ScriptingMethodPtr method) const;
    // Drops the arguments beyond the method's parameter count; fewer arguments stay as they are.
    void AdjustToMethod(ScriptingMethodPtr method);

private:
    bool Reserve();
    void Add(Kind kind, void* argument);

    union Value
    {
        int32_t integer;
        float real;
    };
    Value m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count;
    bool m_Refused;
};

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs() = default;
    explicit ScriptingInvocationNoArgs(ScriptingMethodPtr method) : method(method) {}
    virtual ~ScriptingInvocationNoArgs() = default;

    // The result, or null after an exception (then also in *exception, unless exception is null, and in the
    // exception field).
    // A null method invokes nothing and gives null.
    virtual ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    virtual bool Check() { return true; }
    ScriptingObjectPtr InvokeNoExceptionOut();

    ScriptingMethodPtr method;
    ScriptingObjectPtr object = nullptr;  // the target; null for a static method
    int32_t logContext = 0;              // the instance ID an exception's log entry names
    bool logException = true;
    ScriptingExceptionPtr exception = nullptr;  // the last exception this invocation caught

protected:
    ScriptingObjectPtr InvokeWith(ScriptingArguments& arguments, ScriptingExceptionPtr* exception, bool convert);
};

class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation() = default;
    explicit ScriptingInvocation(ScriptingMethodPtr method) : ScriptingInvocationNoArgs(method) {}
    // The class by ScriptingClassFromName, then the method by name with any parameter count, base
    // classes searched; the null method when either is missing.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception) override;
    // The argument count equals the method's parameter count.
    bool Check() override;
    // convert: the arguments are objects that the runtime converts to the parameter types.
    ScriptingObjectPtr InvokeImpl(ScriptingExceptionPtr* exception, bool convert);
    // Null without invoking when Check fails.
    ScriptingObjectPtr InvokeChecked();
    // True only for a method that returned a boxed true; false for no result, a result of another type
    // and after an exception.
    bool InvokeReturnsBool();
    bool InvokeReturnsBoolWithException(ScriptingExceptionPtr* exception);
    void AdjustArgumentCount() { arguments.AdjustToMethod(method); }

    ScriptingArguments arguments;
};
